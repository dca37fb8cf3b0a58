#pragma once
// Looking up a member of a request or cloud record whose key case varies between senders.
#include <string_view>

#include "core/json.hpp"

namespace spa::core {

// The member of an object under key, matched exactly or, failing that, ignoring ASCII case (the
// first such member); null when it is missing or null, or when obj is not an object.
const Json* FindMember(const Json& obj, std::string_view key);

}  // namespace spa::core
