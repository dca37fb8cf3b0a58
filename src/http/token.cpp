#include "http/token.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdint>
#include <jwt/jwt.hpp>

#include "app/clock.hpp"
#include "core/codec.hpp"
#include "core/json.hpp"

namespace spa::http {
namespace {

std::string Base64Url(std::string_view bytes) {
  std::string s = core::Base64Encode(bytes);
  for (char& c : s) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!s.empty() && s.back() == '=') s.pop_back();
  return s;
}

}  // namespace

Result<std::string> GenerateToken(std::string_view username, std::string_view secret) {
  if (secret.empty()) return Fail(Error::Internal("token secret is empty"));
  auto now = std::chrono::duration_cast<std::chrono::seconds>(app::UtcNow().time_since_epoch()).count();
  Json claims;
  claims["username"] = username;
  claims["exp"] = static_cast<std::int64_t>(now + 86400);
  claims["iss"] = "vop-kelvo";
  std::string signing = Base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + Base64Url(claims.dump());
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(signing.data()), signing.size(), mac, &len)) {
    return Fail(Error::Internal("token signing failed"));
  }
  return signing + "." + Base64Url(std::string_view(reinterpret_cast<const char*>(mac), len));
}

TokenStatus CheckToken(std::string_view token, std::string_view secret, Claims* claims) {
  if (token.empty()) return TokenStatus::kInvalid;
  std::error_code ec;
  try {
    // The library would compare "exp" with the system clock; the leeway defers that check
    // to the comparison below with the server's own clock.
    auto obj = jwt::decode(jwt::string_view(token.data(), token.size()), jwt::params::algorithms({"HS256"}), ec,
                           jwt::params::secret(std::string(secret)), jwt::params::verify(true),
                           jwt::params::leeway(UINT32_MAX));
    if (ec) return TokenStatus::kInvalid;
    const auto& payload = obj.payload().create_json_obj();
    std::int64_t exp = 0;
    if (payload.contains("exp") && payload["exp"].is_number()) exp = payload["exp"].get<std::int64_t>();
    if (claims) {
      claims->exp = exp;
      if (payload.contains("username") && payload["username"].is_string()) claims->username = payload["username"];
      if (payload.contains("iss") && payload["iss"].is_string()) claims->iss = payload["iss"];
    }
    auto now = std::chrono::duration_cast<std::chrono::seconds>(app::UtcNow().time_since_epoch()).count();
    if (now > exp) return TokenStatus::kExpired;
    return TokenStatus::kOk;
  } catch (const std::exception&) {
    return TokenStatus::kInvalid;
  }
}

}  // namespace spa::http
