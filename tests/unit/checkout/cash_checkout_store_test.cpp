// Settlement on both SQLite backends (the ODBC one is the path SQL Server takes): the rows a
// checkout writes with its keys, the hooks that follow the commit, and concurrent checkouts
// of one group, of which exactly one commits.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/clock.hpp"
#include "checkout/cash_checkout.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::checkout {
namespace cash_checkout_store_test {

using store::Backend;

// Runs whole checkouts through CashCheckoutService on a seeded group of two bills that share pay
// id P1, one room and a balanced set of items and payments. Request builds the input with the
// seeded versions, and Hooks supplies callbacks that record room states and notices instead of
// acting on them. The tests then compare the returned receipt, the stored rows and those
// recordings. The recordings are shared between threads, so the callbacks write them under mu_.
class CashCheckoutStoreTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    clock_.emplace(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(6));
    // Two bills of one group in one room, each with an ended item; paid by cash.
    Exec(
        "INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_ROOMID, F_AMOUNT, F_VERSION, F_PAYID) VALUES "
        "('B1', '0101', 'R1', 1, 3, 'P1'), ('B2', '0101', 'R1', 1, 5, 'P1')");
    // Receivable is 50 + 30 = 80 and due is 45 + 30 = 75, a discount of 5. The payments below
    // bring 70 + 5 = 75, so the bill balances; changing one side alone would make the checkout
    // fail.
    Exec(
        "INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_RECEIVABLESUM, F_GATHERINGSUM, "
        "F_ENDDATETIME) VALUES ('C1', 'B1', 'G1', 1, 50, 45, '2026-03-01 14:00:00'), "
        "('C2', 'B2', 'G1', 1, 30, 30, '2026-03-01 14:00:00')");
    Exec(
        "INSERT INTO T_PROPAYMENTLIST (F_ID, F_PAYID, F_TYPE, F_MONEY, F_NAME, F_AVAILABLE, F_DATETIME) "
        "VALUES "
        "('L1', 'P1', 0, 70, '现金', 1, '2026-03-01 14:01:00'), ('L2', 'P1', 0, 5, '银行卡', 1, "
        "'2026-03-01 14:02:00')");
  }
  void TearDown() override {
    clock_.reset();
    StoreTest::TearDown();
  }

  CashCheckoutHooks Hooks() {
    CashCheckoutHooks h;
    h.set_room_state = [this](const std::string& room, std::string_view state, const std::string&,
                              const std::string&) -> Result<void> {
      // The concurrent test calls the service from several threads, so a callback may run on any
      // of them.
      std::lock_guard lock(mu_);
      rooms_.push_back(room + ":" + std::string(state));
      return {};
    };
    h.notice = [this](const std::string& shop, int flags) {
      std::lock_guard lock(mu_);
      notices_.push_back(shop + ":" + std::to_string(flags));
    };
    return h;
  }
  // The versions must match the seeded rows, or the checkout is refused as changed. Each call
  // builds a fresh request, so threads share no input.
  static CheckoutDTO Request() {
    return {.receives = {{"B1", 3}, {"B2", 5}}, .consume_ids = {}, .user_id = "U1", .shop_id = "0101"};
  }

  std::optional<app::ScopedClock> clock_;
  std::mutex mu_;
  std::vector<std::string> rooms_, notices_;
};

TEST_P(CashCheckoutStoreTest, WritesTheCheckoutWithConsecutiveKeysThenFreesTheRoomOnce) {
  CashCheckoutService service(db_, Hooks());
  auto r = service.AppendCheckout(Request());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->checkout_id, "0101-00000001");
  EXPECT_EQ(r->datetime, "2026-03-01 14:00:00");
  ASSERT_EQ(r->payments.size(), 2u);
  EXPECT_EQ(r->payments[0].payment.id, "0101-00000001");
  EXPECT_EQ(r->payments[1].payment.id, "0101-00000002");
  // The type text joins the names of L1 and L2 in line order, and the sums are the 80, 5 and 75 of
  // the seeded items.
  EXPECT_EQ(
      Count("SELECT COUNT(*) FROM T_CHECKOUT WHERE F_ID = '0101-00000001' AND F_RECEIVEID = 'B1 B2' AND "
            "F_TYPE = '现金|银行卡' AND F_CONSUME = 80 AND F_REBATEMONEY = 5 AND F_GATHERINGSUM = 75"),
      1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_CHECKOUTID = '0101-00000001'"), 2);
  EXPECT_EQ(Count("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = 'B2'"), 6);
  // Both bills stand in R1, yet the room is reported once.
  EXPECT_EQ(rooms_, std::vector<std::string>{"R1:已结账"});
  EXPECT_EQ(notices_, std::vector<std::string>{"0101:3"});

  // Settled: a second checkout with the new versions is refused and changes nothing.
  auto again = service.AppendCheckout(
      {.receives = {{"B1", 4}, {"B2", 6}}, .consume_ids = {}, .user_id = "U1", .shop_id = "0101"});
  // Versions 4 and 6 match the rows after the first checkout, so this refusal comes from the bills
  // being settled and not from a stale version.
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, kCheckoutRepeated);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CHECKOUT"), 1);
}

TEST_P(CashCheckoutStoreTest, OfConcurrentCheckoutsOfOneGroupExactlyOneCommits) {
  CashCheckoutService service(db_, Hooks());
  std::atomic<int> ok{0};
  std::vector<std::string> errors;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      auto r = service.AppendCheckout(Request());
      // Taken only after AppendCheckout has returned: the hooks lock the same mutex, and
      // std::mutex is not recursive, so holding it across the call would deadlock.
      std::lock_guard lock(mu_);
      if (r) {
        ++ok;
      } else {
        errors.push_back(r.error().message);
      }
    });
  }
  // After the joins no other thread runs, so errors and notices_ can be read below without the
  // lock.
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 1);
  // Which text a loser gets depends on timing: it may find the version moved on or the bill
  // already settled.
  for (const auto& e : errors) EXPECT_TRUE(e == kBillChanged || e == kCheckoutRepeated) << e;
  // These are the row counts of a single checkout; a loser that left rows behind would raise them.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CHECKOUT"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CHECKOUTPAYMENT"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '结账'"), 2);
  EXPECT_EQ(notices_.size(), 1u);
}

SPA_STORE_BACKENDS(CashCheckoutStoreTest);

}  // namespace cash_checkout_store_test
}  // namespace spa::checkout
