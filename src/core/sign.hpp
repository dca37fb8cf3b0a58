#pragma once
// The request signature checked by the chain's payment gateway.
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace spa::core {

// MD5 (lower-case hex) of the sorted "key=value" texts of the record's non-empty string
// members joined by "&", followed by "&key=" and the signing key.
std::string Getsign(const Json& record, std::string_view sign_key);

std::string Md5Hex(std::string_view data);

}  // namespace spa::core
