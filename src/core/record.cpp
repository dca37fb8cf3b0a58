/*
 * Builds the error text for JSON values of the wrong kind and counts UTF-8 characters.
 */
#include "core/record.hpp"

namespace spa::core {

std::string KindMismatch(const Json& v, std::string_view key, std::string_view type) {
  return "json: cannot unmarshal " + (v.is_number() ? "number " + v.dump() : std::string(v.type_name())) +
         " into field " + std::string(key) + " of type " + std::string(type);
}

std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  // Bytes of the form 10xxxxxx continue a character and are skipped.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace spa::core
