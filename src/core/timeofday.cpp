/*
 * Answers questions about daily periods, mostly by comparing time texts directly, which works
 * because fixed-width, zero-padded times sort as text in time order. Distances need numbers, so
 * those go through seconds since midnight. A start later than the end means the period runs past
 * midnight.
 */
#include "core/timeofday.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "core/datetime.hpp"

namespace spa::core {
namespace {
constexpr std::int64_t kDay = 86400;

std::int64_t SecondsOf(std::string_view t, bool* ok) {
  auto v = LocalTime::Parse(t);
  *ok = v.has_value();
  return v ? v->SinceMidnight().count() : 0;
}
}  // namespace

bool IsMatchTime(std::string_view t, std::string_view start, std::string_view end) {
  if (t.empty()) return false;
  if (!start.empty() && end.empty()) return t >= start;
  // With 22:00:00 to 02:00:00, the time 01:00:00 matches through the second half of the test and
  // 12:00:00 matches neither.
  if (!start.empty() && !end.empty()) {
    if (start > end) return (t >= start && t <= "23:59:59") || (t >= "00:00:00" && t <= end);
    return t >= start && t <= end;
  }
  if (start.empty() && end.empty()) return true;
  return t <= end;
}

std::int64_t GetSecondDiffer(std::string_view a, std::string_view b) {
  bool ok_a = false, ok_b = false;
  std::int64_t sa = SecondsOf(a, &ok_a);
  std::int64_t sb = SecondsOf(b, &ok_b);
  if (!ok_b) return 0;
  return std::llabs(sa - sb);
}

bool IsNearStartTime(std::string_view t, std::string_view start, std::string_view end) {
  if (t.empty()) return false;
  std::int64_t d1 = GetSecondDiffer(t, start);
  std::int64_t d2 = GetSecondDiffer(t, end);
  if (start > end) return d1 < d2;
  // For 23:00 in 09:30-22:10, d1 is 48600 and becomes 37800 round the clock, while d2 is 3000, so
  // the answer is false. A tie is also false.
  return std::min(d1, kDay - d1) < std::min(d2, kDay - d2);
}

std::pair<std::string, std::string> GetBussinessDateTime(std::string_view start_time,
                                                         std::string_view end_time, WallTime now) {
  using namespace std::chrono;
  std::string today = FormatDate(now);
  std::string s(start_time), e(end_time);
  if (start_time > end_time) {
    // For 10:00:00 to 02:00:00, a now of 01:30 still belongs to the day that began yesterday at
    // 10:00; from 02:00:01 on, the day starting today is given.
    if (FormatTimeOfDay(now) <= end_time) {
      return {FormatDate(now - hours(24)) + " " + s, today + " " + e};
    }
    return {today + " " + s, FormatDate(now + hours(24)) + " " + e};
  }
  return {today + " " + s, today + " " + e};
}

}  // namespace spa::core
