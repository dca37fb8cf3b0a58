/*
 * Turns date and time texts into wall-clock values and back. There are two ways in:
 * ParseWallPositional picks numbers from fixed columns and lets Build roll excess values over,
 * while ParseDateTimeStrict, Date::Parse and LocalTime::Parse check separators and digits and
 * refuse impossible values. Results that contain a date must pass InStoredRange, and a failure
 * there carries a message prefix that IsOutOfRange recognises. On the way out, values with a date
 * go through Split, whose fields DateText and ClockText print.
 */
#include "core/datetime.hpp"

#include <cstdio>

namespace spa::core {
namespace {
using namespace std::chrono;

bool AllDigits(std::string_view s) {
  // Empty text counts as not numeric, so a missing part is never taken for a valid number.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A lenient integer: a signed decimal number, or 0 when the text is not one.
long long Lenient(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (!AllDigits(s)) return 0;
  // There is no overflow check: the callers here pass at most nine digits.
  long long v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return neg ? -v : v;
}

// Takes the half-open range from..to, clipped to the text; a start past the end gives an empty
// view, which Lenient reads as 0.
std::string_view Slice(std::string_view s, size_t from, size_t to) {
  if (from >= s.size()) return {};
  return s.substr(from, std::min(to, s.size()) - from);
}

// Rounds towards negative infinity where plain division rounds towards zero: FloorDiv(-1, 12) is
// -1, not 0. Build needs this for months below 1.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Normalises the month first, then adds the rest as durations to the first of that month, which is
// always a real date. Month 0 of 2019 gives m0 = -1, so December 2018; 2019-02-31 is February 1
// plus 30 days, so March 3.
WallTime Build(long long y, long long mo, long long d, long long h, long long mi, long long s, long long ns) {
  long long m0 = mo - 1;
  y += FloorDiv(m0, 12);
  m0 -= FloorDiv(m0, 12) * 12;
  local_days first{year{static_cast<int>(y)} / month{static_cast<unsigned>(m0 + 1)} / day{1}};
  return WallTime(first) + days(d - 1) + hours(h) + minutes(mi) + seconds(s) + nanoseconds(ns);
}

std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

struct Fields {
  int y, mo, d, h, mi, s;
  long long ns;
};

Fields Split(WallTime t) {
  // floor, not truncation, keeps the rest of the day non-negative before 1970: one hour before the
  // epoch is day -1 with 23 hours left.
  auto day = floor<days>(t);
  year_month_day ymd{day};
  auto rest = t - day;
  auto secs = duration_cast<seconds>(rest);
  return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())),
          int(secs.count() / 3600), int(secs.count() / 60 % 60), int(secs.count() % 60),
          static_cast<long long>((rest - secs).count())};
}

std::string DateText(const Fields& f) {
  char b[32];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d", f.y, f.mo, f.d);
  return b;
}

std::string ClockText(const Fields& f) { return Two(f.h) + ":" + Two(f.mi) + ":" + Two(f.s); }

// Besides being shown, this prefix is how IsOutOfRange tells a range failure from a format
// failure, so range errors must start with it.
constexpr std::string_view kOutOfRange = "时间超出范围(1753-01-01至9999-12-31): ";

Result<WallTime> InRange(WallTime t, std::string_view text) {
  if (!InStoredRange(t)) return Fail(Error::Validation(std::string(kOutOfRange) + std::string(text)));
  return t;
}

}  // namespace

bool InStoredRange(WallTime t) {
  static const WallTime kFirst{local_days{year{1753} / January / 1}};
  static const WallTime kEnd{local_days{year{10000} / January / 1}};
  return t >= kFirst && t < kEnd;
}

bool IsOutOfRange(const Error& e) { return e.message.starts_with(kOutOfRange); }

Result<WallTime> ParseWallPositional(std::string_view raw) {
  std::string text;
  for (char c : raw)
    if (c != '"') text.push_back(c);
  std::string_view t = text;
  if (t.size() < 19) return Fail(Error::Validation("时间格式错误: " + text));
  long long ns = 0;
  long long sec = 0;
  // A 20th character alone is ignored, as in "2019-05-01 13:45:00Z". From 21 characters on,
  // everything after it must be digits, so an offset such as "+08:00" is refused.
  if (t.size() > 20) {
    std::string_view frac = t.substr(20);
    if (!AllDigits(frac)) return Fail(Error::Validation("时间格式错误: " + text));
    // Nine digits are nanoseconds: "5" is padded to 500000000, and digits beyond the ninth are
    // dropped.
    std::string digits(frac.substr(0, 9));
    digits.resize(9, '0');
    ns = Lenient(digits);
    sec = Lenient(Slice(t, 17, 19));
  } else {
    std::string_view s = Slice(t, 17, 19);
    if (s.size() != 2 || !AllDigits(s)) return Fail(Error::Validation("时间格式错误: " + text));
    sec = Lenient(s);
  }
  // Parts that are not numbers count as 0, and large ones roll over: "2019-13-01 25:00:00" becomes
  // 2020-01-02 01:00:00. The range check therefore looks at the final value, not at the year in
  // the text.
  return InRange(Build(Lenient(Slice(t, 0, 4)), Lenient(Slice(t, 5, 7)), Lenient(Slice(t, 8, 10)),
                       Lenient(Slice(t, 11, 13)), Lenient(Slice(t, 14, 16)), sec, ns),
                 text);
}

std::string FormatDate(WallTime t) { return DateText(Split(t)); }
std::string FormatDateTime(WallTime t) {
  Fields f = Split(t);
  return DateText(f) + " " + ClockText(f);
}

std::string FormatDateTime(const std::optional<Datetime>& t) { return t ? FormatDateTime(t->Time()) : ""; }
std::string FormatTimeOfDay(WallTime t) { return ClockText(Split(t)); }

Result<WallTime> ParseDateTimeStrict(std::string_view s) {
  auto bad = [&] { return Fail(Error::Validation("时间格式错误: " + std::string(s))); };
  if (s.size() == 10) {
    auto d = Date::Parse(s);
    if (!d) return Fail(d.error());
    return InRange(WallTime(d->Day()), s);
  }
  // The length test comes first because the positions after it are indexed directly.
  if (s.size() < 19 || (s[10] != ' ' && s[10] != 'T') || s[13] != ':' || s[16] != ':') return bad();
  auto d = Date::Parse(s.substr(0, 10));
  if (!d) return Fail(d.error());
  auto clock = LocalTime::Parse(s.substr(11, 8));
  if (!clock) return Fail(clock.error());
  long long ns = 0;
  if (s.size() > 19) {
    if (s[19] != '.') return bad();
    std::string_view frac = s.substr(20);
    // A bare trailing dot is accepted and means no fraction.
    if (!frac.empty() && !AllDigits(frac)) return bad();
    std::string digits(frac.substr(0, 9));
    digits.resize(9, '0');
    ns = Lenient(digits);
  }
  return InRange(WallTime(d->Day()) + clock->SinceMidnight() + nanoseconds(ns), s);
}

std::string Datetime::String() const {
  Fields f = Split(t_);
  std::string out = DateText(f) + " " + ClockText(f);
  if (f.ns != 0) {
    char b[16];
    // Padding to nine digits keeps leading zeros: 50000000 ns prints as "050000000" and is trimmed
    // to ".05".
    std::snprintf(b, sizeof b, "%09lld", f.ns);
    std::string frac = b;
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    out += "." + frac;
  }
  return out;
}

Result<Datetime> Datetime::Parse(std::string_view text) {
  auto t = ParseWallPositional(text);
  if (!t) return Fail(t.error());
  return Datetime(*t);
}

std::string LocalDatetime::String() const {
  Fields f = Split(t_);
  return DateText(f) + "T" + ClockText(f);
}

Result<LocalDatetime> LocalDatetime::Parse(std::string_view text) {
  auto t = ParseWallPositional(text);
  if (!t) return Fail(t.error());
  return LocalDatetime(*t);
}

std::string Date::String() const { return DateText(Split(WallTime(d_))); }

Result<Date> Date::Parse(std::string_view s) {
  auto bad = [&] { return Fail(Error::Validation("日期格式错误: " + std::string(s))); };
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return bad();
  if (!AllDigits(s.substr(0, 4)) || !AllDigits(s.substr(5, 2)) || !AllDigits(s.substr(8, 2))) return bad();
  year_month_day ymd{year{int(Lenient(s.substr(0, 4)))}, month{unsigned(Lenient(s.substr(5, 2)))},
                     day{unsigned(Lenient(s.substr(8, 2)))}};
  // Rejects dates such as 2019-02-30 instead of rolling them over as Build would.
  if (!ymd.ok()) return bad();
  if (!InStoredRange(WallTime(local_days(ymd)))) return Fail(Error::Validation(std::string(kOutOfRange) + std::string(s)));
  return Date(local_days(ymd));
}

std::string LocalTime::String() const {
  // Hours are not wrapped at 24, so a value built from 90000 seconds prints as 25:00:00.
  long long v = s_.count();
  return Two(int(v / 3600)) + ":" + Two(int(v / 60 % 60)) + ":" + Two(int(v % 60));
}

Result<LocalTime> LocalTime::Parse(std::string_view s) {
  auto bad = [&] { return Fail(Error::Validation("时间格式错误: " + std::string(s))); };
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') return bad();
  if (!AllDigits(s.substr(0, 2)) || !AllDigits(s.substr(3, 2)) || !AllDigits(s.substr(6, 2))) return bad();
  long long h = Lenient(s.substr(0, 2)), m = Lenient(s.substr(3, 2)), sec = Lenient(s.substr(6, 2));
  // Refuses 24:00:00 and a leap second. 08:30:00 passes and is kept as 30600 seconds.
  if (h > 23 || m > 59 || sec > 59) return bad();
  return LocalTime(seconds(h * 3600 + m * 60 + sec));
}

}  // namespace spa::core
