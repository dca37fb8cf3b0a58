/*
 * Builds a signature by turning a JSON record into one canonical text and hashing it with
 * OpenSSL's MD5. The order of the members in the record does not affect the result.
 */
#include "core/sign.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <vector>

namespace spa::core {

std::string Md5Hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    // High half first, two digits for each byte: 0x0A becomes "0a", so an MD5 digest gives 32
    // characters.
    out.push_back(kDigits[md[i] >> 4]);
    out.push_back(kDigits[md[i] & 0xF]);
  }
  return out;
}

std::string Getsign(const Json& record, std::string_view sign_key) {
  std::vector<std::string> parts;
  if (record.is_object()) {
    for (const auto& [k, v] : record.items()) {
      if (!v.is_string()) continue;
      const auto& s = v.get_ref<const std::string&>();
      if (s.empty()) continue;
      parts.push_back(k + "=" + s);
    }
  }
  // Whole "key=value" texts are sorted, not keys alone: "a1=x" comes before "a=y" because '1' is
  // below '='.
  std::sort(parts.begin(), parts.end());
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) text += '&';
    text += parts[i];
  }
  text += "&key=";
  text += sign_key;
  return Md5Hex(text);
}

}  // namespace spa::core
