#pragma once
// Money rounding and lenient number reading.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace spa::core {

// Rounds to two decimals on the exact binary value; exact ties go to the even digit.
double Decimal(double x);
// Rounds to a whole amount: 1 down, 2 up, 3 half up, 4 towards zero; other modes keep x.
double CalcOddment(double x, int mode);
// An amount in whole fen, for comparing and summing amounts of money.
inline std::int64_t Fen(double yuan) { return std::llround(yuan * 100); }

// Lenient integer conversions: floats give their integer part, 64-bit integers their low
// 32 bits, texts their decimal value or 0.
std::int32_t ParseInt(double v);
std::int32_t ParseInt(float v);
std::int32_t ParseInt(std::int64_t v);
std::int32_t ParseInt(std::int32_t v);
std::int32_t ParseInt(std::string_view text);
inline std::int32_t ParseInt(const char* text) { return ParseInt(std::string_view(text)); }

// a,b,c -> 'a','b','c' (empty pieces dropped). For identifier lists from the shop's
// configuration only; a quote inside a piece is doubled so a piece stays one literal.
std::string FormatterStr(std::string_view text);

}  // namespace spa::core
