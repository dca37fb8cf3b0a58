#pragma once
// The login token: a JWT signed with HS256 under JwtSecret, valid for 24 hours.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace spa::http {

struct Claims {
  std::string username;
  std::int64_t exp = 0;  // seconds since 1970 (UTC)
  std::string iss;
};

// Claims in the order username, exp, iss; exp is the clock's now plus 86400 seconds.
Result<std::string> GenerateToken(std::string_view username, std::string_view secret);

enum class TokenStatus { kOk, kInvalid, kExpired };
// Only HS256 is accepted; expiry is compared with the injectable clock.
TokenStatus CheckToken(std::string_view token, std::string_view secret, Claims* claims = nullptr);

}  // namespace spa::http
