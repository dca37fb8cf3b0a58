#include "http/login_throttle.hpp"

#include <gtest/gtest.h>

namespace spa::http {
namespace login_throttle_test {
using namespace std::chrono;
using V = LoginThrottle::Verdict;

class LoginThrottleTest : public ::testing::Test {
 protected:
  app::ScopedClock clock_{sys_days(year{2026} / 12 / 15)};
  LoginThrottle t_{LoginLimits{}};

  void FailTimes(const std::string& name, int n, seconds apart = seconds(1)) {
    for (int i = 0; i < n; ++i) {
      ASSERT_EQ(t_.Check(name), V::kAllowed) << "attempt " << i;
      t_.Failed(name);
      clock_.Advance(apart);
    }
  }
};

TEST_F(LoginThrottleTest, FiveWrongPasswordsLockTheNameForAMinute) {
  FailTimes("admin", 5);
  EXPECT_EQ(t_.Check("admin"), V::kRefused);       // logged once ...
  EXPECT_EQ(t_.Check("admin"), V::kRefusedQuiet);  // ... per lock
  EXPECT_EQ(t_.Check("other"), V::kAllowed);        // other names are not touched
  clock_.Advance(seconds(58));                      // 59 s after the fifth failure
  EXPECT_EQ(t_.Check("admin"), V::kRefusedQuiet);
  clock_.Advance(seconds(1));
  EXPECT_EQ(t_.Check("admin"), V::kAllowed);
  // A fresh count after the lock: one failure does not lock again.
  t_.Failed("admin");
  EXPECT_EQ(t_.Check("admin"), V::kAllowed);
}

TEST_F(LoginThrottleTest, OnlyFailuresWithinTheWindowCount) {
  FailTimes("admin", 4, seconds(15));  // at 0, 15, 30 and 45 s
  t_.Failed("admin");                  // at 60 s the first has left the window: four remain
  EXPECT_EQ(t_.Check("admin"), V::kAllowed);
  t_.Failed("admin");
  EXPECT_EQ(t_.Check("admin"), V::kRefused);
}

TEST_F(LoginThrottleTest, ASuccessClearsTheCount) {
  FailTimes("admin", 4);
  t_.Succeeded("admin");
  FailTimes("admin", 4);
  EXPECT_EQ(t_.Check("admin"), V::kAllowed);
}

}  // namespace login_throttle_test
}  // namespace spa::http
