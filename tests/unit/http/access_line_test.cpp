/*
 * Checks that FormatAccessLine writes the same bytes as a printf format for the same request.
 * Printf builds the reference line and Formatted calls the function under test, both with a
 * 512-byte buffer, and the test compares them over chosen edge cases and thousands of durations.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "http/middleware.hpp"

namespace spa::http {
namespace access_line_test {

// The line as printf wrote it before: the terminals' operators and log tools read this layout.
std::string Printf(const std::string& time, int status, double ms, std::string_view remote, std::string_view method,
                   std::string_view path) {
  char line[512];
  // The views need not end in NUL, so each precision bounds the read as well as cutting the text
  // to 64, 32 or 256 characters.
  int n = std::snprintf(line, sizeof line, "[HTTP] %s | %3d | %10.3fms | %15.*s | %-7.*s %.*s\n", time.c_str(), status,
                        ms, static_cast<int>(std::min<std::size_t>(remote.size(), 64)), remote.data(),
                        static_cast<int>(std::min<std::size_t>(method.size(), 32)), method.data(),
                        static_cast<int>(std::min<std::size_t>(path.size(), 256)), path.data());
  // snprintf returns the length the full line would have had, so it is limited to what the buffer
  // can hold.
  return std::string(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
}

std::string Formatted(const std::string& time, int status, double ms, std::string_view remote, std::string_view method,
                      std::string_view path) {
  char line[512];
  std::size_t n = FormatAccessLine(line, sizeof line, time, status, ms, remote, method, path);
  return std::string(line, n);
}

TEST(AccessLine, SameTextAsPrintf) {
  const std::string time = "2026-12-15 10:35:32";
  struct Case {
    int status;
    double ms;
    std::string remote, method, path;
  };
  // The rows cover rounding at half a thousandth, a carry that outgrows the column (9999999.9999
  // becomes 10000000.000), statuses narrower and wider than three digits, and texts beyond each
  // cut.
  std::vector<Case> cases = {
      {200, 0.0, "127.0.0.1", "GET", "/api/v1/auth-all"},
      {404, 0.0004999, "::1", "OPTIONS", "/"},
      {401, 0.0005001, "192.168.100.200", "POST", "/api/v1/consume-order/modify-consume"},
      {413, 0.9995, "10.0.0.1", "PROPFIND", ""},
      {500, 1.25, "2001:db8::ffff:1234:5678:9abc:def0", "DELETE", "/x"},
      {200, 12.3456789, "", "", "/a b"},
      {200, 9999999.9999, "127.0.0.1", std::string(40, 'M'), std::string(300, 'p')},
      {200, 123456789.123, std::string(80, 'r'), "GET", "/"},
      {200, 2e9, "127.0.0.1", "GET", "/huge"},       // past the plain range: printf writes it
      {200, -0.5, "127.0.0.1", "GET", "/negative"},  // never measured, still the same text
      {99, 0.001, "127.0.0.1", "GET", "/"},
      {1000, 0.001, "127.0.0.1", "GET", "/"},
      {200, 0.0015, "127.0.0.1", "GET", "/tie"},
      {200, 2.0005, "127.0.0.1", "GET", "/tie"},
  };
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 rng(20);
  std::uniform_real_distribution<double> small(0, 5), large(0, 100000);
  for (int i = 0; i < 2000; ++i) cases.push_back({200, i % 2 ? small(rng) : large(rng), "127.0.0.1", "GET", "/r"});
  // Few of these halves are exact in binary; the stored value lies just above or below, and
  // rounding must follow it.
  for (int i = 0; i < 2000; ++i) cases.push_back({200, i / 1000.0 + 0.0005, "127.0.0.1", "GET", "/half"});
  for (const Case& c : cases) {
    EXPECT_EQ(Formatted(time, c.status, c.ms, c.remote, c.method, c.path),
              Printf(time, c.status, c.ms, c.remote, c.method, c.path))
        << c.ms;
  }
}

}  // namespace access_line_test
}  // namespace spa::http
