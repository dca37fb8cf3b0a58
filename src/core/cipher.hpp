#pragma once
// The text cipher shared with the shop's other software: GBK text, zero fill to
// 8-byte blocks, single DES in ECB mode, upper-case hexadecimal.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace spa::core {

// The key's first eight bytes, zero-filled when shorter.
Result<std::string> LegacyEncryStr(std::string_view text, std::string_view key);
Result<std::string> LegacyDecryStr(std::string_view hex, std::string_view key);

// One DES-ECB pass over whole 8-byte blocks (exposed for the FIPS 46-3 vectors).
Result<std::string> DesEcb(std::string_view blocks, std::string_view key8, bool encrypt);

// The cipher under the deployment's AppSecret.
class TextCipher {
 public:
  explicit TextCipher(std::string key) : key_(std::move(key)) {}
  Result<std::string> EncryStr(std::string_view text) const { return LegacyEncryStr(text, key_); }
  Result<std::string> DecryStr(std::string_view hex) const { return LegacyDecryStr(hex, key_); }

 private:
  std::string key_;
};

}  // namespace spa::core
