// The payment assistant: pay id format, which lines need one, the bill checks and the guarded
// writes of a payment line, on both SQLite backends.
#include "checkout/cash_assist.hpp"

#include <gtest/gtest.h>

#include "app/clock.hpp"
#include "core/datetime.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::checkout {
namespace cash_assist_test {

using store::Backend;

// Covers the pay id text and the rule for which lines carry one as plain function calls, then
// drives CashAssistService against a database seeded with two bills at versions 3 and 5. The path
// under test is GetReceiveList, which checks bills and returns their rows and common pay id, then
// AppendPayment, which writes the line and moves the bills on. Both take the caller's versions as
// proof that nothing changed in between. Writes run inside a store::Tx handed over with SetTx, and
// a pinned clock makes dates and keys predictable.
TEST(PayID, DateShopAndEightDigitNumber) {
  auto day = *core::ParseDateTimeStrict("2019-05-01 13:45:00");
  // Date, shop and number are joined without separators: 20190501, 0101 and 00000042.
  EXPECT_EQ(FormatPayID(day, "0101", 42), "20190501010100000042");
  // Eight digits is a minimum width, so a nine-digit number is kept whole and the id grows by one
  // character.
  EXPECT_EQ(FormatPayID(day, "0101", 123456789), "201905010101123456789");
}

// For item tickets the type alone does not decide: with operation 0 the line needs no pay id, with
// operation 6 it does. Promotion and present lines go without one.
TEST(PayID, WhichLinesNeedOne) {
  struct Case {
    const char* name;
    int type;
    int ticket_operation;
    bool needs;
  } cases[] = {
      {"general", store::kPayGeneral, 0, true},          {"member card", store::kPayMemberCard, 0, true},
      {"credit", store::kPayCredit, 0, true},            {"promotion", store::kPayPromotion, 0, false},
      {"item ticket by hand", store::kPayItemTicket, 0, false},
      {"item ticket of a whole-bill kind", store::kPayItemTicket, 6, true},
      {"oddment", store::kPayOddment, 0, true},          {"discount", store::kPayDiscount, 0, true},
      {"online", store::kPayOnline, 0, true},            {"present", store::kPayPresent, 0, false},
      {"whole-bill ticket", store::kPayBillTicket, 7, true},
  };
  for (const auto& c : cases) {
    store::ProPaymentList line;
    line.type = c.type;
    line.ticket_operation_type = c.ticket_operation;
    EXPECT_EQ(LineNeedsPayID(line), c.needs) << c.name;
  }
}

// The database tests start from unpaid, unsettled bills B1 and B2, whose different versions show a
// mix-up between the two.
class CashAssistTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the inserts below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // 06:00 UTC is 14:00 in the local time the rows are written in, which is why the payment below
    // is expected at 14:00:00.
    clock_.emplace(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(6));
    Exec("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_AMOUNT, F_VERSION) VALUES "
         "('B1', '2026-03-01 13:00:00', '0101', 1, 3), ('B2', '2026-03-01 13:00:00', '0101', 1, 5)");
  }
  void TearDown() override {
    clock_.reset();
    StoreTest::TearDown();
  }
  // Optional, so that the clock is pinned after the base SetUp and released before the base
  // TearDown.
  std::optional<app::ScopedClock> clock_;
};

// A bill without a pay id may join bills that share one: P1, P3 and B1 together give PAY-A, while
// P1 with P2 is refused because PAY-A and PAY-B differ.
TEST_P(CashAssistTest, BillChecksRefuseWithTheirTexts) {
  Exec("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_VERSION, F_PAYID) VALUES ('P1', '0101', 0, 'PAY-A'), "
       "('P2', '0101', 0, 'PAY-B'), ('P3', '0101', 0, 'PAY-A')");
  Exec("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_VERSION, F_CHECKOUTID) VALUES ('S1', '0101', 0, 'CK1')");
  struct Case {
    const char* name;
    std::vector<CashReceiveDTO> receives;
    std::string_view error;  // empty: accepted
    std::string pay_id;
    // Switching this off waives only the version comparison. S1 is stored at version 0 and asked
    // for with 7, yet the refusal is still the one for a settled bill, and a missing bill is
    // refused too.
    bool check_version = true;  // false for cancels and the member card retry
  } cases[] = {
      {"no bill named", {}, kNoBillChosen, ""},
      {"bill missing", {{"B1", 3}, {"NOPE", 0}}, kBillMissing, ""},
      {"stale version", {{"B1", 2}}, kBillChanged, ""},
      {"settled bill", {{"S1", 0}}, kBillSettled, ""},
      {"two pay ids", {{"P1", 0}, {"P2", 0}}, kMixedPayIDs, ""},
      {"one pay id shared", {{"P1", 0}, {"P3", 0}, {"B1", 3}}, "", "PAY-A"},
      {"no pay id yet", {{"B1", 3}, {"B2", 5}}, "", ""},
      {"stale version of a cancel", {{"B1", 2}}, "", "", false},
      {"settled bill of a cancel", {{"S1", 7}}, kBillSettled, "", false},
      {"bill missing on a cancel", {{"NOPE", 0}}, kBillMissing, "", false},
  };
  CashAssistService assist(*db_, "0101", "cashier");
  for (const auto& c : cases) {
    auto r = assist.GetReceiveList(c.receives, c.check_version);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message;
      EXPECT_EQ(r->pay_id, c.pay_id) << c.name;
      EXPECT_EQ(r->receives.size(), c.receives.size()) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message, c.error) << c.name;
    }
  }
}

// The order matters: Reserve comes before the transaction begins, and the bills are read again
// inside it, so the check and the writes share one transaction.
TEST_P(CashAssistTest, AppendPaymentWritesLinePayIDBillsAndLog) {
  CashAssistService assist(*db_, "0101", "cashier");
  std::vector<CashReceiveDTO> receives{{"B1", 3}, {"B2", 5}};
  ASSERT_TRUE(assist.Reserve(receives, 1));
  auto tx = store::Tx::Begin(*db_);
  ASSERT_TRUE(tx);
  // The service gets a pointer to a local transaction, so it has to be cleared before later calls
  // that should run outside it.
  assist.SetTx(&*tx);
  auto list = assist.GetReceiveList(receives);
  ASSERT_TRUE(list) << list.error().message;
  store::ProPaymentList line;
  line.type = store::kPayGeneral;
  line.money = 100;
  line.name = "现金";
  line.remark = "现金付款100元";
  line.available = 1;
  // Empty at this point, since neither bill has a pay id. AppendPayment takes it by reference and
  // fills in the new one, just as it sets line.id.
  std::string pay_id = list->pay_id;
  auto r = assist.AppendPayment(pay_id, list->receives, line);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_TRUE(tx->Commit());
  assist.SetTx(nullptr);

  EXPECT_EQ(pay_id, "20260301010100000001");
  EXPECT_EQ(line.id, "0101-000001");
  // The test never set user, shop or time on the line: the first two come from the service's
  // constructor, the time from the pinned clock.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_PROPAYMENTLIST WHERE F_PAYID = '" + pay_id +
                  "' AND F_USERNAME = 'cashier' AND F_SHOPID = '0101' AND F_DATETIME LIKE '2026-03-01 14:00:00%'"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_PAYID = '" + pay_id + "'"), 2);
  // Each joined bill moves up by exactly one version, 3 to 4 and 5 to 6, which makes the versions
  // held by any other terminal stale.
  EXPECT_EQ(Count("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = 'B1'"), 4);
  EXPECT_EQ(Count("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = 'B2'"), 6);
  // One log row per bill that joined, both keyed by the pay id; the payment itself is logged
  // separately below.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '支付订单-加入订单' AND F_KEYID = '" + pay_id +
                  "' AND F_PLATFORMTYPE = '录单台'"),
            2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '支付订单-新增付款' AND "
                  "F_TABLENAME = 'T_PROPAYMENTLIST' AND F_REMARK = '现金付款100元' AND F_USERNAME = 'cashier'"),
            1);

  // The same versions again are stale now; the current ones pass.
  auto again = assist.GetReceiveList(receives);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, kBillChanged);

  ASSERT_TRUE(assist.DeletePayment(line.id));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_PROPAYMENTLIST"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '支付订单-删除付款'"), 1);
  EXPECT_TRUE(assist.DeletePayment(line.id));  // gone already: nothing to do
}

// AppendPayment must compare versions itself, because the earlier check ran outside the
// transaction. The list still carries version 3 while the row now holds 4, so the write is
// refused.
TEST_P(CashAssistTest, ABillChangedAfterTheCheckAbortsThePayment) {
  CashAssistService assist(*db_, "0101", "cashier");
  std::vector<CashReceiveDTO> receives{{"B1", 3}};
  auto list = assist.GetReceiveList(receives);
  ASSERT_TRUE(list);
  // Another terminal saves the bill between the check and the write.
  Exec("UPDATE T_RECEIVE SET F_VERSION = 4 WHERE F_ID = 'B1'");
  auto tx = store::Tx::Begin(*db_);
  ASSERT_TRUE(tx);
  assist.SetTx(&*tx);
  store::ProPaymentList line;
  line.type = store::kPayGeneral;
  line.money = 5;
  std::string pay_id;
  auto r = assist.AppendPayment(pay_id, list->receives, line);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kBillChanged);
}

// A present line belongs to an item, so its log row names T_CONSUME and the item C9 instead of a
// pay id.
TEST_P(CashAssistTest, LinesWithoutPayIDAreLoggedByItemOrBill) {
  CashAssistService assist(*db_, "0101", "cashier");
  auto list = assist.GetReceiveList({{"B1", 3}});
  ASSERT_TRUE(list);
  auto tx = store::Tx::Begin(*db_);
  ASSERT_TRUE(tx);
  assist.SetTx(&*tx);
  store::ProPaymentList present;
  present.type = store::kPayPresent;
  present.consume_id = "C9";
  present.remark = "项目赠送 足底按摩*1";
  std::string pay_id;
  ASSERT_TRUE(assist.AppendPayment(pay_id, list->receives, present));
  ASSERT_TRUE(tx->Commit());
  EXPECT_TRUE(pay_id.empty());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_TABLENAME = 'T_CONSUME' AND F_KEYID = 'C9' AND "
                  "F_CONSUMEID = 'C9' AND F_OPERATION = '支付订单-新增付款'"),
            1);
  // The bills were seeded without F_PAYID, so any value here would mean the present had tied a
  // bill to a payment.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_PAYID IS NOT NULL"), 0);
}

// TEST_P bodies run only for the parameters a suite is instantiated with, so this line is what
// makes the fixture's tests run.
SPA_STORE_BACKENDS(CashAssistTest);

}  // namespace cash_assist_test
}  // namespace spa::checkout
