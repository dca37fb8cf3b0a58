// The promotion chosen for a bill (a table of cases), and the bills' refresh on both SQLite
// backends: the promotion line it writes and removes, the priced items and discount money
// it stores, and a failing save that leaves every row as it was and sends no notice.
#include "checkout/cash_calc_service.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "checkout/cash_promotion_service.hpp"
#include "checkout/cash_service.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::checkout {
namespace cash_calc_service_test {

using store::Backend;
using store::testing::StoreTest;

core::Datetime Dt(const char* text) { return *core::Datetime::Parse(text); }

store::Promotion Promo(const char* id, const char* cards = "", const char* from = nullptr,
                       const char* to = nullptr) {
  store::Promotion p;
  p.id = id;
  p.name = id;
  p.card_type_id = cards;
  if (from) p.start_period_time = Dt(from);
  if (to) p.end_period_time = Dt(to);
  return p;
}

TEST(ChoosePromotion, ByDailyPeriodAndCardType) {
  struct Case {
    const char* name;
    std::vector<store::Promotion> valid;
    const char* at;
    const char* card_type;
    const char* chosen;  // "" for none
  };
  const Case cases[] = {
      {"no promotion valid that day", {}, "2026-03-04 14:00:00", "", ""},
      {"the first promotion open to everyone", {Promo("P1"), Promo("P2")}, "2026-03-04 14:00:00", "", "P1"},
      {"a daily period that does not hold the time is skipped",
       {Promo("P1", "", "1900-01-01 09:00:00", "1900-01-01 12:00:00"), Promo("P2")},
       "2026-03-04 14:00:00",
       "",
       "P2"},
      {"a period past midnight holds the small hours",
       {Promo("P1", "", "1900-01-01 22:00:00", "1900-01-01 02:00:00")},
       "2026-03-05 01:30:00",
       "",
       "P1"},
      {"the period's bounds belong to it",
       {Promo("P1", "", "1900-01-01 14:00:00", "1900-01-01 15:00:00")},
       "2026-03-04 15:00:00",
       "",
       "P1"},
      {"without a card type a reserved promotion is not chosen",
       {Promo("P1", ";VIP;")},
       "2026-03-04 14:00:00",
       "",
       ""},
      {"a promotion reserved for the member's card type wins over an open one",
       {Promo("P1"), Promo("P2", ";GOLD;VIP;")},
       "2026-03-04 14:00:00",
       "VIP",
       "P2"},
      {"a promotion reserved for other card types leaves the open one",
       {Promo("P1", ";GOLD;"), Promo("P2")},
       "2026-03-04 14:00:00",
       "VIP",
       "P2"},
      {"a card type is matched whole, not as part of another",
       {Promo("P1", ";VIP2;"), Promo("P2")},
       "2026-03-04 14:00:00",
       "VIP",
       "P2"},
      {"the first reserved one in key order wins",
       {Promo("P1", ";VIP;"), Promo("P2", ";VIP;")},
       "2026-03-04 14:00:00",
       "VIP",
       "P1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = ChoosePromotion(c.valid, Dt(c.at), c.card_type);
    EXPECT_EQ(p ? p->id : std::string(), c.chosen);
  }
}

// ---- the refresh on a database ----

class RefreshTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // 2026-03-04 is a Wednesday. A serve item of 100 on bill B1 and one of 50 on bill B2;
    // the Wednesday promotion takes 20 % off serves.
    Exec("INSERT INTO T_GOODSTYPE1 (F_ID, F_NAME) VALUES ('C1', '足疗')");
    Exec(
        "INSERT INTO T_GOODS (F_ID, F_NAME, F_PRICE, F_CANREBATE, F_GOODSTYPEID, F_GOODSTYPE1ID, F_SHOPID, "
        "F_TIMINGTYPE) VALUES ('G1', '足底按摩', 100, 1, '1', 'C1', '0101', 0), "
        "('G2', '修脚', 50, 1, '1', 'C1', '0101', 0)");
    Exec(
        "INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_VERSION) VALUES "
        "('B1', '2026-03-04 14:00:00', '0101', 0), ('B2', '2026-03-04 14:30:00', '0101', 0)");
    Exec(
        "INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_OLDPRICE, F_AMOUNT, F_ISPRESENT, "
        "F_GATHERINGSUM, F_ENTERDATETIME) VALUES "
        "('C1', 'B1', 'G1', 100, 100, 1, 0, 1, '2026-03-04 14:00:00'), "
        "('C2', 'B2', 'G2', 50, 50, 1, 0, 1, '2026-03-04 14:30:00')");
    Exec(
        "INSERT INTO T_Promotion (F_ID, F_NAME, F_SERVEREBATE, F_GOODSREBATE, F_CLIENTREBATE, F_SHOPID, "
        "F_VIPMODE, "
        "F_REBATEMODE, F_CARDTYPEID, F_ISUSESERVEREBATE, F_ISWEDNESDAYTOUSE) VALUES "
        "('P1', '周三特惠', 80, 100, 100, '0101', 1, 1, '', 1, 1)");
  }

  RefreshBillsFn Refresh() {
    return MakeRefreshBills(
        db_, [this](const std::string& shop, int flags) { notices_.emplace_back(shop, flags); });
  }
  double Number(const std::string& sql) {
    double v = -1;
    auto s = db_->Acquire();
    EXPECT_TRUE(s);
    auto r = store::Guard([&] { **s << sql, soci::into(v); });
    EXPECT_TRUE(r) << r.error().message;
    return v;
  }

  std::vector<std::pair<std::string, int>> notices_;
};

TEST_P(RefreshTest, WritesEachBillsPromotionLineAndPricesTheItems) {
  auto r = Refresh()({{"B1", "B2"}, "U1", "0101"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_PROPAYMENTLIST WHERE F_TYPE = 3"), 2);
  EXPECT_EQ(
      Count("SELECT COUNT(*) FROM T_PROPAYMENTLIST WHERE F_RECEIVEID = 'B1' AND F_NAME = '促销[B1]:周三特惠' "
            "AND F_REMARK = F_NAME AND F_REBATE = 100 AND F_MONEY = 0 AND F_AVAILABLE = 1"),
      1);
  EXPECT_EQ(Number("SELECT F_GATHERINGSUM FROM T_CONSUME WHERE F_ID = 'C1'"), 80);
  EXPECT_EQ(Number("SELECT F_GATHERINGSUM FROM T_CONSUME WHERE F_ID = 'C2'"), 40);
  // Each bill's line holds that bill's saving, so the two together count each discount once.
  EXPECT_EQ(Number("SELECT F_REBATEMONEY FROM T_PROPAYMENTLIST WHERE F_RECEIVEID = 'B1'"), 20);
  EXPECT_EQ(Number("SELECT F_REBATEMONEY FROM T_PROPAYMENTLIST WHERE F_RECEIVEID = 'B2'"), 10);
  EXPECT_EQ(notices_, (std::vector<std::pair<std::string, int>>{{"0101", 4}}));

  // Refreshed again, the line stays as it was; once the promotion is over it goes.
  ASSERT_TRUE(Refresh()({{"B1"}, "U1", "0101"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_PROPAYMENTLIST WHERE F_TYPE = 3"), 2);
  Exec("UPDATE T_Promotion SET F_ISWEDNESDAYTOUSE = 0");
  ASSERT_TRUE(Refresh()({{"B1"}, "U1", "0101"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_PROPAYMENTLIST WHERE F_RECEIVEID = 'B1'"), 0);
  EXPECT_EQ(Number("SELECT F_GATHERINGSUM FROM T_CONSUME WHERE F_ID = 'C1'"), 100);
}

TEST_P(RefreshTest, AFailingSaveLeavesItemsTicketsAndLinesAsTheyWere) {
  ASSERT_TRUE(CashPromotionService(db_).RefreshPromotionPayment({{"B1", "B2"}, "U1", "0101", {}}));
  Exec("UPDATE T_PROPAYMENTLIST SET F_REBATEMONEY = 7");
  // The items are written first, the lines last: refuse the last line.
  Exec(
      "CREATE TRIGGER TEST_REFUSE BEFORE UPDATE ON T_PROPAYMENTLIST WHEN NEW.F_RECEIVEID = 'B2' "
      "BEGIN SELECT RAISE(ABORT, 'refused line'); END");
  auto r = Refresh()({{"B1", "B2"}, "U1", "0101"});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("refused line"), std::string::npos) << r.error().message;
  EXPECT_EQ(Number("SELECT F_GATHERINGSUM FROM T_CONSUME WHERE F_ID = 'C1'"), 1);
  EXPECT_EQ(Number("SELECT F_GATHERINGSUM FROM T_CONSUME WHERE F_ID = 'C2'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_PROPAYMENTLIST WHERE F_REBATEMONEY = 7"), 2);
  EXPECT_TRUE(notices_.empty());

  Exec("DROP TRIGGER TEST_REFUSE");
  ASSERT_TRUE(Refresh()({{"B1", "B2"}, "U1", "0101"}));
  EXPECT_EQ(Number("SELECT F_GATHERINGSUM FROM T_CONSUME WHERE F_ID = 'C2'"), 40);
}

TEST_P(RefreshTest, OnlyRowsThatChangeAreWritten) {
  ASSERT_TRUE(Refresh()({{"B1", "B2"}, "U1", "0101"}));
  Exec("CREATE TABLE TEST_WRITES (N INTEGER PRIMARY KEY AUTOINCREMENT, W TEXT)");
  for (const char* t : {"T_CONSUME", "T_PROPAYMENTLIST", "T_TICKET"}) {
    for (const char* op : {"INSERT", "UPDATE"}) {
      Exec(std::string("CREATE TRIGGER TEST_") + t + "_" + op + " AFTER " + op + " ON " + t +
           " BEGIN INSERT INTO TEST_WRITES (W) VALUES (NEW.F_ID); END");
    }
  }
  // A cash payment changes no price: nothing to write, but the notice still goes.
  Exec(
      "INSERT INTO T_PROPAYMENTLIST (F_ID, F_TYPE, F_MONEY, F_RECEIVEID, F_AVAILABLE) VALUES ('L0', 0, 10, "
      "'B1', 1)");
  Exec("DELETE FROM TEST_WRITES");
  ASSERT_TRUE(Refresh()({{"B1", "B2"}, "U1", "0101"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TEST_WRITES"), 0);
  EXPECT_EQ(notices_.size(), 2u);
  // Two of the first item: that item and its bill's promotion line change, nothing else.
  Exec("UPDATE T_CONSUME SET F_AMOUNT = 2 WHERE F_ID = 'C1'");
  Exec("DELETE FROM TEST_WRITES");
  ASSERT_TRUE(Refresh()({{"B1", "B2"}, "U1", "0101"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TEST_WRITES"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM TEST_WRITES WHERE W = 'C1'"), 1);
  EXPECT_EQ(Number("SELECT F_REBATEMONEY FROM T_PROPAYMENTLIST WHERE F_RECEIVEID = 'B1' AND F_TYPE = 3"), 40);
}

TEST_P(RefreshTest, ACheckedOutBillKeepsWhatTheCheckoutRecorded) {
  Exec("UPDATE T_RECEIVE SET F_CHECKOUTID = 'K1' WHERE F_ID = 'B2'");
  ASSERT_TRUE(Refresh()({{"B1", "B2", "B1"}, "U1", "0101"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_PROPAYMENTLIST WHERE F_TYPE = 3 AND F_RECEIVEID = 'B2'"), 0);
  EXPECT_EQ(Number("SELECT F_GATHERINGSUM FROM T_CONSUME WHERE F_ID = 'C2'"), 1);
  EXPECT_EQ(Number("SELECT F_GATHERINGSUM FROM T_CONSUME WHERE F_ID = 'C1'"), 80);
}

TEST_P(RefreshTest, CountMoneyWritesNothingAndSkipsFreeItemLinesAndPendingPayments) {
  ASSERT_TRUE(Refresh()({{"B1"}, "U1", "0101"}));
  // C1 given free (its line carries its receivable sum), a pending card payment of 30.
  Exec("UPDATE T_CONSUME SET F_ISPRESENT = 1 WHERE F_ID = 'C1'");
  Exec("UPDATE T_RECEIVE SET F_PAYID = 'PAY1'");
  Exec(
      "INSERT INTO T_PROPAYMENTLIST (F_ID, F_PAYID, F_TYPE, F_MONEY, F_CONSUMEID, F_AVAILABLE, F_DATETIME) "
      "VALUES "
      "('L9', '', 9, 100, 'C1', 1, '2026-03-04 14:40:00'), "
      "('L1', 'PAY1', 1, 30, '', 0, '2026-03-04 14:41:00'), ('L0', 'PAY1', 0, 10, '', 1, '2026-03-04 "
      "14:42:00')");
  const long long before = Count("SELECT COUNT(*) FROM T_CONSUME WHERE F_GATHERINGSUM = 80");
  CashCalcService service(db_, nullptr);
  auto due = service.GetConsumeMoneyByClient({{"B1", "B2"}, {}, "0101", "", ""});
  ASSERT_TRUE(due) << due.error().message;
  // C1 free (0), C2 at its list price 50 (B2 has no promotion line yet), less the cash 10.
  EXPECT_EQ(*due, 40);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUME WHERE F_GATHERINGSUM = 80"), before);
}

// A refresh reads, then another terminal cancels, then the refresh writes: the two writers
// interleaved by hand. The refresh writes only onto rows that are still there, and of a line
// only the money it prices.
TEST_P(RefreshTest, ARefreshRacingACancelNeitherBringsBackNorUndoesIt) {
  Exec("UPDATE T_RECEIVE SET F_PAYID = 'P1', F_VERSION = 3 WHERE F_ID = 'B1'");
  Exec("INSERT INTO T_TICKETTYPE (F_ID, F_NAME, F_FACTORTYPE, F_ShopID) VALUES ('TT', '套票', 4, '0101')");
  Exec("INSERT INTO T_TICKET (F_ID, F_CONSUMEID, F_RECEIVEID, F_TYPE, F_MONEY, F_OLDMONEY, F_STATE) VALUES "
       "('T1', 'C1', 'B1', 'TT', 30, 30, 0)");
  // A manual discount of 80 (its saving not priced yet), a ticket on C1 entered by hand, and
  // a debited member card line whose saving the refresh sets to 0.
  Exec("INSERT INTO T_PROPAYMENTLIST (F_ID, F_PAYID, F_TYPE, F_MONEY, F_REBATE, F_REBATEMONEY, F_NAME, "
       "F_CONSUMEID, F_TICKETID, F_TicketOperationType, F_DiscountOperationType, F_CLIENTID, F_AVAILABLE, "
       "F_DATETIME, F_SHOPID) VALUES "
       "('L6', 'P1', 6, 0, 80, 0, '(手)整单打折', NULL, NULL, 0, 1, NULL, 1, '2026-03-04 14:10:00', '0101'), "
       "('L4', '', 4, 30, 0, 0, '套票', 'C1', 'T1', 0, 0, NULL, 1, '2026-03-04 14:11:00', '0101'), "
       "('L1', 'P1', 1, 20, 0, 5, '储值卡', NULL, NULL, 0, 0, 'M1', 1, '2026-03-04 14:12:00', '0101')");
  CashCalcService calc(db_, nullptr);
  CashCalcDTO dto{{"B1"}, {}, "0101", "", ""};
  auto in = calc.Load(dto);
  ASSERT_TRUE(in) << in.error().message;
  auto out = CalcCheckout(*in);
  ASSERT_TRUE(out) << out.error().message;
  auto priced = [&](const std::string& id) {
    return std::find_if(out->lines.begin(), out->lines.end(), [&](const auto& l) { return l.id == id; });
  };
  ASSERT_EQ(priced("L6")->rebate_money, 20);  // the refresh has something to write for each
  ASSERT_EQ(priced("L1")->rebate_money, 0);
  ASSERT_EQ(out->tickets.size(), 1u);
  ASSERT_EQ(out->tickets[0].money, 0);

  // Another terminal, with the version it loaded before: the discount and the ticket are
  // cancelled; the member card cancel records its refund id and stops when the refund is
  // refused (no member service is set up here).
  CashService cash(db_, nullptr, nullptr, CashServiceOptions{});
  for (const char* id : {"L6", "L4"}) {
    auto r = cash.CancelPayment({id, {{"B1", 0}}, "U1", "0101", "", "", ""});
    ASSERT_TRUE(r) << id << ": " << r.error().message;
  }
  ASSERT_FALSE(cash.CancelPayment({"L1", {{"B1", 0}}, "U1", "0101", "", "", ""}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_TICKET"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_PROPAYMENTLIST WHERE F_ID = 'L1' AND F_AVAILABLE = 0 AND "
                  "F_NAME = '储值卡-未扣款' AND F_CANCELMONEYLOGID IS NOT NULL"),
            1);

  ASSERT_TRUE(calc.StoreRefresh(*in, std::move(*out)));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_PROPAYMENTLIST WHERE F_ID IN ('L6', 'L4')"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_TICKET"), 0);
  // The card line keeps its cancel under way; only its saving is written.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_PROPAYMENTLIST WHERE F_ID = 'L1' AND F_AVAILABLE = 0 AND "
                  "F_NAME = '储值卡-未扣款' AND F_CANCELMONEYLOGID IS NOT NULL AND F_REBATEMONEY = 0"),
            1);
}

SPA_STORE_BACKENDS(RefreshTest);

}  // namespace cash_calc_service_test
}  // namespace spa::checkout
