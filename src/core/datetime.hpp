#pragma once
// Date and time values with the exact text forms terminals send and expect.
// Values hold wall-clock readings without zone: what the database stores, or what a
// terminal sent, taken as the shop's local time.
#include <chrono>
#include <compare>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace spa::core {

// Nanosecond ticks in 128 bits: 64-bit nanoseconds end in 2262, short of the years 1753 to
// 9999 that the shop database's datetime columns hold.
__extension__ typedef __int128 WallTicks;
using WallDuration = std::chrono::duration<WallTicks, std::nano>;
using WallTime = std::chrono::local_time<WallDuration>;

// The range the database's datetime columns hold: 1753-01-01 00:00:00 up to, not including,
// 10000-01-01. Every parse refuses a value outside it.
bool InStoredRange(WallTime t);
// Whether a parse failed only because the value lies outside that range (the request then
// gets the invalid-parameter answer, not the unreadable-body one).
bool IsOutOfRange(const Error& e);

// 2019-05-01 13:45:00, with ".fraction" (no trailing zeros) when the second has one.
class Datetime {
 public:
  Datetime() = default;
  explicit Datetime(WallTime t) : t_(t) {}
  WallTime Time() const { return t_; }
  std::string String() const;
  // The positional reading shared with LocalDatetime (see ParseWallPositional).
  static Result<Datetime> Parse(std::string_view text);
  auto operator<=>(const Datetime&) const = default;

 private:
  WallTime t_{};
};

// 2019-05-01T13:45:00, never a fraction.
class LocalDatetime {
 public:
  LocalDatetime() = default;
  explicit LocalDatetime(WallTime t) : t_(t) {}
  WallTime Time() const { return t_; }
  std::string String() const;
  static Result<LocalDatetime> Parse(std::string_view text);
  auto operator<=>(const LocalDatetime&) const = default;

 private:
  WallTime t_{};
};

// 2019-05-01; read strictly in that form, the value is local midnight.
class Date {
 public:
  Date() = default;
  explicit Date(std::chrono::local_days d) : d_(d) {}
  std::chrono::local_days Day() const { return d_; }
  std::string String() const;
  static Result<Date> Parse(std::string_view text);
  auto operator<=>(const Date&) const = default;

 private:
  std::chrono::local_days d_{};
};

// 08:30:00 on a 24-hour clock; read strictly in that form.
class LocalTime {
 public:
  LocalTime() = default;
  explicit LocalTime(std::chrono::seconds since_midnight) : s_(since_midnight) {}
  std::chrono::seconds SinceMidnight() const { return s_; }
  std::string String() const;
  static Result<LocalTime> Parse(std::string_view text);
  auto operator<=>(const LocalTime&) const = default;

 private:
  std::chrono::seconds s_{};
};

// Reads year 0-3, month 5-6, day 8-9, hours 11-12, minutes 14-15, seconds 17-18 and a
// fraction from 20 on, after removing every double quote. Separators are not looked at;
// out-of-range numbers roll over as calendar arithmetic does. A result outside the stored
// range (InStoredRange) is refused.
Result<WallTime> ParseWallPositional(std::string_view text);

// Formatting helpers for wall-clock values.
std::string FormatDate(WallTime t);           // 2019-05-01
std::string FormatDateTime(WallTime t);       // 2019-05-01 13:45:00 (no fraction)
// The same of a date-time that may be missing; "" when it is.
std::string FormatDateTime(const std::optional<Datetime>& t);
std::string FormatTimeOfDay(WallTime t);      // 13:45:00
// Reads 2019-05-01 13:45:00 (optionally .fraction) or 2019-05-01 strictly.
Result<WallTime> ParseDateTimeStrict(std::string_view text);

}  // namespace spa::core
