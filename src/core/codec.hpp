#pragma once
// Text codecs: hexadecimal, GBK (code page 936) and Base64.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace spa::core {

std::string HexEncodeUpper(std::string_view bytes);
// Accepts upper and lower case; an odd length or another character is an error.
Result<std::string> HexDecode(std::string_view hex);

Result<std::string> Utf8ToGbk(std::string_view utf8);
// Bytes that are not GBK become U+FFFD.
std::string GbkToUtf8(std::string_view gbk);

std::string Base64Encode(std::string_view bytes);
Result<std::string> Base64Decode(std::string_view text);

}  // namespace spa::core
