/*
 * Checks how the queue settings are filled from name and value rows, written as JSON, and turned
 * into a business window for the current time. The binding test starts from a preset record and
 * mixes good, bad, repeated and unknown rows. The window test fixes the clock and compares the
 * start and end texts.
 */
#include "queue/queue_parameter.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "app/clock.hpp"
#include "store/system_parameter.hpp"

namespace spa::queue {
namespace queue_parameter_test {
using namespace std::chrono;

store::WorkerQueuePara Row(std::string name, std::string value) {
  store::WorkerQueuePara r;
  r.id = std::move(name);
  r.value = std::move(value);
  r.shop_id = "0101";
  return r;
}

TEST(QueueParameter, BindsByNameIgnoringCase) {
  ShopWorkerQueueParameterDTO p;
  p.skip_minites_for_dynamic = 9;
  // A flag is switched on by the exact text 1, not by true or 01; a number that cannot be read
  // leaves the preset 9 in place.
  BindQueueParameter(p, {
                            Row("isusehEADSHIPmixed", "1"),
                            Row("WorkerQueueType", "3"),
                            Row("WORKERQUEUETYPE", "4"),  // the first row of a name wins
                            Row("SkipMinitesForDynamic", "abc"),
                            Row("IsFiltedRecordForDynamic", "true"),
                            Row("IsAddClockPrior", "01"),
                            Row("OneTurnPerOrderHeadShip", " 01,02 "),
                            Row("NoSuchParameter", "1"),
                        });
  EXPECT_TRUE(p.is_use_head_ship_mixed);
  EXPECT_EQ(p.worker_queue_type, 3);
  EXPECT_EQ(p.skip_minites_for_dynamic, 9);  // not a number: kept
  EXPECT_FALSE(p.is_filted_record_for_dynamic);
  EXPECT_FALSE(p.is_add_clock_prior);
  EXPECT_EQ(p.one_turn_per_order_head_ship, " 01,02 ");  // texts as they are
}

TEST(QueueParameter, JsonKeysInRecordOrderWithExceptions) {
  ASSERT_EQ(QueueParameterNames().size(), 513u);
  Json j = ToJson(ShopWorkerQueueParameterDTO{});
  ASSERT_EQ(j.size(), 513u);
  EXPECT_EQ(j.begin().key(), "customSchedeTimeForEarlyWork");
  const std::pair<const char*, const char*> keys[] = {
      {"VOPShortURL", "vopShortURL"}, {"SMSMonthFee", "smsMonthFee"}, {"SMSMonthFeeLimitMoney", "smsMonthFeeLimitMoney"},
      {"HTTPHost", "httpHost"},       {"HTTPPort", "httpPort"},       {"WorkerQueueType", "workerQueueType"},
  };
  for (auto [name, key] : keys) {
    // A leading run of capitals is lowered as one word: VOPShortURL becomes vopShortURL, not
    // vOPShortURL.
    EXPECT_EQ(QueueParameterJsonKey(name), key);
    EXPECT_TRUE(j.contains(key)) << key;
  }
  EXPECT_EQ(j["isUseHeadShipMixed"], false);
  EXPECT_EQ(j["workerQueueType"], 0);
  EXPECT_EQ(j["workerQueueStartTime"], "");
}

// Shop time is eight hours ahead of UTC: 01:30 on 2 May becomes 17:30 UTC on 1 May.
app::SysTime ShopInstant(int y, unsigned mo, unsigned d, int h, int mi) {
  return sys_days(year{y} / month{mo} / day{d}) + hours(h) + minutes(mi) - hours(8);
}

TEST(QueueBusinessWindow, QueueTimesOrShopTimes) {
  store::SystemParameterDTO system;
  system.business_start_time = "10:00:00";
  system.business_end_time = "02:00:00";
  ShopWorkerQueueParameterDTO own;
  own.is_user_worker_queue_time = true;
  own.worker_queue_start_time = "09:00:00";
  own.worker_queue_end_time = "21:00:00";
  ShopWorkerQueueParameterDTO shop;
  shop.worker_queue_start_time = "09:00:00";  // ignored without IsUserWorkerQueueTime
  // At 01:30 the 10:00 to 02:00 day that began on 1 May is still open, so its start lies a day
  // back. The 09:00 to 21:00 hours do not pass midnight, so the same moment gets the window of 2
  // May, still ahead.
  struct Case {
    const ShopWorkerQueueParameterDTO* p;
    app::SysTime now;
    const char *start, *end;
  } cases[] = {
      {&shop, ShopInstant(2019, 5, 2, 1, 30), "2019-05-01 10:00:00", "2019-05-02 02:00:00"},
      {&shop, ShopInstant(2019, 5, 2, 11, 0), "2019-05-02 10:00:00", "2019-05-03 02:00:00"},
      {&own, ShopInstant(2019, 5, 2, 1, 30), "2019-05-02 09:00:00", "2019-05-02 21:00:00"},
  };
  for (const auto& c : cases) {
    // QueueBusinessWindow is given no time and reads the clock, so the fixed clock has to stay
    // alive across the call.
    app::ScopedClock clock(c.now);
    auto [s, e] = QueueBusinessWindow(*c.p, system);
    EXPECT_EQ(s, c.start);
    EXPECT_EQ(e, c.end);
  }
}

}  // namespace queue_parameter_test
}  // namespace spa::queue
