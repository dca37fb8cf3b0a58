/*
 * Checks tokens made by GenerateToken and judged by CheckToken, with time taken from a ScopedClock
 * so that expiry can be tested to the second. PayloadOf opens a token to compare its claims as
 * text, which fixes their order too. Signed goes the other way and builds a correctly signed token
 * around any payload, so that unusual "exp" values get past the signature check and reach the
 * expiry check.
 */
#include "http/token.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "app/clock.hpp"
#include "core/codec.hpp"

namespace spa::http {
namespace token_test {
using namespace std::chrono;

// Takes the part between the two dots, maps the URL alphabet back to plain Base64 and restores the
// padding: a length of 22 gets two "=" to reach 24.
std::string PayloadOf(const std::string& token) {
  size_t a = token.find('.');
  size_t b = token.find('.', a + 1);
  std::string p = token.substr(a + 1, b - a - 1);
  for (char& c : p) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (p.size() % 4) p += '=';
  return *core::Base64Decode(p);
}

TEST(Token, ClaimsInOrderAndExpiryByTheClock) {
  app::ScopedClock clock(sys_days(year{2026} / 12 / 15) + hours(2));
  auto token = GenerateToken("管理员", "secret");
  ASSERT_TRUE(token.has_value());
  // Reads the same scoped clock the token was issued by, so the expected "exp" is exact: the issue
  // time plus 86400 s, one day.
  auto issued = duration_cast<seconds>(app::UtcNow().time_since_epoch()).count();
  EXPECT_EQ(PayloadOf(*token), R"({"username":"管理员","exp":)" + std::to_string(issued + 86400) + R"(,"iss":"vop-kelvo"})");

  Claims claims;
  EXPECT_EQ(CheckToken(*token, "secret", &claims), TokenStatus::kOk);
  EXPECT_EQ(claims.username, "管理员");
  clock.Advance(seconds(86400));
  EXPECT_EQ(CheckToken(*token, "secret"), TokenStatus::kOk);  // exactly at "exp" is still valid
  // The earlier advance brought the clock to "exp" itself; one second more is the first moment of
  // expiry.
  clock.Advance(seconds(1));
  EXPECT_EQ(CheckToken(*token, "secret"), TokenStatus::kExpired);
}

TEST(Token, RefusesForeignAndMalformedTokens) {
  auto token = GenerateToken("u", "secret");
  ASSERT_TRUE(token.has_value());
  // The cases are an empty string, text without dots, a token with its scheme word still in front,
  // a changed signature, and a token with an empty signature.
  const std::string cases[] = {
      "", "garbage", "Bearer " + *token, *token + "x",
      // alg "none" with the same claims
      "eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0." + token->substr(token->find('.') + 1, token->rfind('.') - token->find('.') - 1) + ".",
  };
  for (const auto& t : cases) EXPECT_EQ(CheckToken(t, "secret"), TokenStatus::kInvalid) << t;
  EXPECT_EQ(CheckToken(*token, "another secret"), TokenStatus::kInvalid);
}

}  // namespace token_test
}  // namespace spa::http

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace spa::http {
namespace token_test {

// Base64 in the URL alphabet without padding, the form a token's parts use; the inverse of the
// conversion in PayloadOf.
std::string B64Url(std::string_view s) {
  std::string b = core::Base64Encode(s);
  for (char& c : b) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!b.empty() && b.back() == '=') b.pop_back();
  return b;
}

// The signature covers the encoded header, the dot and the encoded payload, not the raw JSON, so
// both parts must be encoded before HMAC is called.
std::string Signed(const std::string& payload, const std::string& secret) {
  std::string signing = B64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + B64Url(payload);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(signing.data()), signing.size(), mac, &len);
  // HMAC sets len to the digest size, 32 bytes for SHA-256; the rest of mac is unused.
  return signing + "." + B64Url(std::string_view(reinterpret_cast<const char*>(mac), len));
}

// "exp" values that do not fit a 64-bit integer are clamped, never converted blindly.
TEST(Token, ExpiryOutsideTheIntegerRange) {
  // The fixed date gives the table its meaning: 1000000000 lies in 2001 and is past, 4102444800 is
  // the start of 2100 and still ahead.
  app::ScopedClock clock(sys_days(year{2026} / 12 / 15));
  // The largest signed 64-bit value is about 9.22e18, so 1e300, 1.8e19 and 18446744073709551615
  // all lie above it and count as far in the future, while -1e300 lies below the range and counts
  // as past.
  struct Case {
    const char* exp;
    TokenStatus want;
  } cases[] = {
      {"1e300", TokenStatus::kOk},
      {"-1e300", TokenStatus::kExpired},
      {"18446744073709551615", TokenStatus::kOk},
      {"1.8e19", TokenStatus::kOk},
      {"4102444800.5", TokenStatus::kOk},  // 2100, with a fraction
      {"1000000000", TokenStatus::kExpired},
      {"\"4102444800\"", TokenStatus::kExpired},  // not a number
      {"null", TokenStatus::kExpired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exp);
    // The value is pasted in as raw JSON text, so the parser sees the exact spelling, be it an
    // exponent, a fraction, a string or null.
    std::string token = Signed(std::string(R"({"username":"u","exp":)") + c.exp + "}", "secret");
    EXPECT_EQ(CheckToken(token, "secret"), c.want);
  }
}

}  // namespace token_test
}  // namespace spa::http
