/*
 * Makes and checks the signed login token. GenerateToken joins a fixed header and the claims, both
 * base64url, with a dot and appends an HMAC-SHA256 over that text. CheckToken goes the other way:
 * it splits and decodes the three parts, recomputes the HMAC with the same secret and reads the
 * claims once the signature has matched. Both take the time from app::UtcNow, and both refuse an
 * empty secret.
 */
#include "http/token.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdint>
#include <openssl/crypto.h>

#include <cmath>
#include <cstdint>

#include "app/clock.hpp"
#include "core/codec.hpp"
#include "core/json.hpp"

namespace spa::http {
namespace {

// Standard base64 with the URL alphabet's two characters swapped in and the padding cut: a 32-byte
// MAC encodes to 44 characters ending in one '=', which leaves 43.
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

namespace {

// Restores standard base64 for the shared decoder. Padding is added back, so 43 characters become
// 44; text that already has '=' or the standard alphabet is refused.
Result<std::string> FromBase64Url(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (c == '+' || c == '/' || c == '=') return Fail(Error::Validation("not base64url"));
  }
  while (s.size() % 4 != 0) s.push_back('=');
  return core::Base64Decode(s);
}

// "exp" as whole seconds. A number beyond the 64-bit range is clamped instead of converted
// (converting such a double is undefined); anything else reads as 0, which has expired.
std::int64_t ReadExp(const Json& payload) {
  auto it = payload.find("exp");
  if (it == payload.end()) return 0;
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (std::isnan(d)) return 0;
    // INT64_MAX is about 9.223e18, so this bound lies just below it and the cast further down
    // stays in range.
    if (d >= 9.2e18) return INT64_MAX;
    if (d <= -9.2e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

}  // namespace

// The token is checked here rather than by the JWT library, which reads "exp" through an
// unchecked conversion to an unsigned integer.
TokenStatus CheckToken(std::string_view token, std::string_view secret, Claims* claims) {
  if (token.empty() || secret.empty()) return TokenStatus::kInvalid;
  size_t dot1 = token.find('.');
  if (dot1 == std::string_view::npos) return TokenStatus::kInvalid;
  size_t dot2 = token.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos) {
    return TokenStatus::kInvalid;
  }
  auto header = FromBase64Url(token.substr(0, dot1));
  auto body = FromBase64Url(token.substr(dot1 + 1, dot2 - dot1 - 1));
  auto sig = FromBase64Url(token.substr(dot2 + 1));
  if (!header || !body || !sig) return TokenStatus::kInvalid;
  Json h = Json::parse(*header, nullptr, false);
  if (h.is_discarded() || !h.is_object()) return TokenStatus::kInvalid;
  auto alg = h.find("alg");
  // The token's "alg" is compared but selects nothing: the HMAC below is SHA-256 whatever the
  // header says.
  if (alg == h.end() || !alg->is_string() || alg->get<std::string>() != "HS256") return TokenStatus::kInvalid;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The MAC covers the first two parts as received; encoding the parsed JSON again could give
  // other bytes.
  std::string_view signing = token.substr(0, dot2);
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(signing.data()), signing.size(), mac, &len)) {
    return TokenStatus::kInvalid;
  }
  // The length is tested first because CRYPTO_memcmp reads len bytes from both buffers.
  if (sig->size() != len || CRYPTO_memcmp(sig->data(), mac, len) != 0) return TokenStatus::kInvalid;
  Json payload = Json::parse(*body, nullptr, false);
  if (payload.is_discarded() || !payload.is_object()) return TokenStatus::kInvalid;
  std::int64_t exp = ReadExp(payload);
  // Filled before the expiry test, so a kExpired result carries the claims too; kInvalid leaves
  // the struct untouched.
  if (claims) {
    claims->exp = exp;
    if (auto u = payload.find("username"); u != payload.end() && u->is_string()) claims->username = *u;
    if (auto i = payload.find("iss"); i != payload.end() && i->is_string()) claims->iss = *i;
  }
  auto now = std::chrono::duration_cast<std::chrono::seconds>(app::UtcNow().time_since_epoch()).count();
  // The second named by exp still passes: a token made at 1000 has exp 87400 and is expired from
  // 87401.
  if (now > exp) return TokenStatus::kExpired;
  return TokenStatus::kOk;
}

}  // namespace spa::http
