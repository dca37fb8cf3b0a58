// The shop's wall clock is UTC+8: the date turns over at 16:00 UTC, and every "now" that
// records, business days and log files use is read as that wall-clock time.
#include "app/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace spa::app {
namespace clock_test {

using namespace std::chrono;

TEST(ShopClock, WallTimeIsUtcPlusEight) {
  struct Case {
    SysTime utc;
    const char* want;
  } cases[] = {
      {sys_days(year{2019} / 5 / 1) + hours(15) + minutes(59) + seconds(59), "2019-05-01 23:59:59"},
      // 17:00 UTC on 1 May is already 2 May in the shop.
      {sys_days(year{2019} / 5 / 1) + hours(17), "2019-05-02 01:00:00"},
      {sys_days(year{2019} / 12 / 31) + hours(16), "2020-01-01 00:00:00"},
  };
  for (const auto& c : cases) {
    ScopedClock clock(c.utc);
    EXPECT_EQ(core::FormatDateTime(WallNow()), c.want);
    EXPECT_EQ(core::FormatDateTime(ToShopTime(c.utc)), c.want);
  }
}

}  // namespace clock_test
}  // namespace spa::app
