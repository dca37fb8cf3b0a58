#pragma once
// Looking up a member of a request or cloud record whose key case varies between senders.
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace spa::core {

// The member of an object under key, matched exactly or, failing that, ignoring ASCII case (the
// first such member); null when it is missing or null, or when obj is not an object.
const Json* FindMember(const Json& obj, std::string_view key);

// A text member of a request record into out: a missing or null member leaves out as it is;
// any other kind is refused.
Result<void> ReadTextMember(const Json& obj, std::string_view key, std::string& out);

}  // namespace spa::core
