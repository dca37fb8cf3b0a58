#pragma once
// Time-of-day tests against daily periods, and the shop's business day.
// Times of day are hours:minutes:seconds texts; an empty text means "absent".
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/datetime.hpp"

namespace spa::core {

// Whether t lies in the daily period [start, end] (both inclusive; past midnight when start > end).
bool IsMatchTime(std::string_view t, std::string_view start, std::string_view end);
// Whether t is nearer the period's start than its end. Distances go round the clock, so
// 23:00 is near the end of 09:30-22:10; periods past midnight compare plain distances.
bool IsNearStartTime(std::string_view t, std::string_view start, std::string_view end);
// Seconds between two times of day; 0 when b is unreadable, an unreadable a counts as 00:00:00.
std::int64_t GetSecondDiffer(std::string_view a, std::string_view b);

// Start and end of the business day ("2019-05-01 10:00:00") that holds now, the shop's
// wall-clock time, from the shop's business start and end times.
std::pair<std::string, std::string> GetBussinessDateTime(std::string_view start_time,
                                                         std::string_view end_time, WallTime now);

}  // namespace spa::core
