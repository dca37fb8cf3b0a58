/*
 * Rounds amounts of money, narrows numbers and texts to 32-bit integers, and quotes
 * comma-separated lists.
 */
#include "core/money.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace spa::core {

double Decimal(double x) {
  // printf rounds the exact binary value, with ties to even, which is the rule wanted.
  char buf[64];
  // 0.125 is an exact tie and gives 0.12; 2.675 is stored slightly below its decimal value and
  // gives 2.67.
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return std::strtod(buf, nullptr);
}

// Modes 1 and 4 differ for negative amounts: -1.5 becomes -2 with floor and -1 with trunc.
double CalcOddment(double x, int mode) {
  switch (mode) {
    case 1: return std::floor(x);
    case 2: return std::ceil(x);
    case 3: return std::floor(x + 0.5);
    case 4: return std::trunc(x);
    default: return x;
  }
}

std::int32_t ParseInt(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(static_cast<std::int64_t>(std::trunc(v)));
}
std::int32_t ParseInt(float v) { return ParseInt(static_cast<double>(v)); }
// Keeps the low 32 bits instead of clamping: 4294967297 becomes 1.
std::int32_t ParseInt(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
std::int32_t ParseInt(std::int32_t v) { return v; }
std::int32_t ParseInt(std::string_view text) {
  std::string_view s = text;
  // from_chars accepts a minus but no plus, so the plus is removed first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return 0;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be a number: "12a" and "1.5" both give 0.
  if (ec != std::errc() || p != s.data() + s.size()) return 0;
  return ParseInt(v);
}

std::string FormatterStr(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    bool last = comma == std::string_view::npos;
    std::string_view piece = text.substr(start, last ? std::string_view::npos : comma - start);
    // Empty pieces add neither quotes nor a comma, so "a,,b" gives 'a','b'.
    if (!piece.empty()) {
      out.push_back('\'');
      for (char c : piece) {
        if (c == '\'') out.push_back('\'');
        out.push_back(c);
      }
      out.push_back('\'');
      if (!last) out.push_back(',');
    }
    if (last) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace spa::core
