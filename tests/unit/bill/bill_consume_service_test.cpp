// Bill items: the rules without I/O, and the steps the bill opening runs on its own change set
// (new items with their technicians, times of changed items) on both SQLite backends.
#include <gtest/gtest.h>

#include "bill/bill_consume_service.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::bill {
namespace bill_consume_service_test {

using store::Backend;
using store::testing::StoreTest;

// The exponent carries its sign and at least two digits, and the digits before it are as few as
// the value needs: 12 gives "1.2E+01", while 1e100 grows to three exponent digits.
TEST(BillConsumeRules, AmountTextIsTheShortestExponentForm) {
  const std::pair<double, const char*> cases[] = {
      {1, "1E+00"}, {2.5, "2.5E+00"}, {0, "0E+00"}, {12, "1.2E+01"}, {0.5, "5E-01"}, {1e100, "1E+100"}};
  for (auto [v, want] : cases) EXPECT_EQ(AmountText(v), want) << v;
}

TEST(BillConsumeRules, OperationNames) {
  EXPECT_EQ(ConsumeOperationName(kModifyStartTime), "录单-起钟");
  EXPECT_EQ(ConsumeOperationName(kChangeGoods), "录单-换项目");
  EXPECT_EQ(ConsumeOperationName(kModifyAmount), "录单-改数量");
  EXPECT_FALSE(IsConsumeOperation(7));
  EXPECT_FALSE(IsConsumeOperation(-1));
}

TEST(BillConsumeRules, SettledBillIsRefusedBeforePreSettled) {
  store::Receive bill;
  EXPECT_TRUE(CheckBillOpen(bill));
  bill.prior_checkout_id = "P1";
  EXPECT_EQ(CheckBillOpen(bill).error().message, kPreSettledBill);
  // prior_checkout_id is still set, so both refusals apply now and the result shows which one is
  // tested first.
  bill.checkout_id = "X1";
  EXPECT_EQ(CheckBillOpen(bill).error().message, kSettledBill);
}

TEST(BillConsumeRules, NewItemRow) {
  store::Goods goods;
  goods.price = 98;
  goods.cost = 10;
  goods.can_rebate = 1;
  store::ConsumeDTO entry;
  entry.goods_id = "G1";
  entry.amount = 2;
  entry.start_datetime = "2026-13-01 10:00:00";  // not a time: no start time
  auto c = NewConsumeRow(entry, "C9", "B1", goods, "admin", core::Datetime());
  // Each sum is price times amount, 98 x 2 = 196, with the rebates at 100 taking nothing off; the
  // cost of 10 has no part in them.
  EXPECT_EQ((std::tuple{c.price, c.old_price, c.old_sum, c.receivable_sum, c.gathering_sum}),
            (std::tuple{98.0, 98.0, 196.0, 196.0, 196.0}));
  for (double r : {c.rebate, c.client_rebate, c.client_goods_rebate, c.promotion_rebate, c.ticket_rebate,
                   c.checkout_rebate})
    EXPECT_EQ(r, 100);
  EXPECT_EQ(c.state, "正常");
  // A start time that cannot be read does not fail the row; the field is just left empty.
  EXPECT_FALSE(c.start_datetime);
  entry.start_datetime = "2026-03-01 10:00:00";
  c = NewConsumeRow(entry, "C9", "B1", goods, "admin", core::Datetime());
  ASSERT_TRUE(c.start_datetime);
  EXPECT_EQ(core::FormatDateTime(c.start_datetime->Time()), "2026-03-01 10:00:00");
}

class BillConsumeServiceTest : public StoreTest {
 protected:
  void SetUp() override {
    // Has to come first: the inserts and both services work on the database that the base class
    // prepares.
    StoreTest::SetUp();
    Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('01', '足疗', 0)");
    // W1 is the key that other rows refer to; 12 is the number that shows up in the texts, as in
    // "12+足疗100%".
    Exec("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_STATE, F_SHOPID) VALUES "
         "('W1', '12', '张', '女', '正常', '0101')");
    Exec("INSERT INTO T_GOODS (F_ID, F_NAME, F_PRICE, F_SHOPID) VALUES ('G1', '足底按摩', 98, '0101')");
    // The two factors end up in different places: 100 in the item's text as "100%", 30 in the
    // technician row as deduct_factor when the technician is named.
    Exec("INSERT INTO T_GOODSDEDUCTDETAIL (F_AUTOID, F_HEADSHIPID, F_GOODSID, F_MONEYFACTOR, F_NAMEDEDUCT, "
         "F_NAMEDEDUCTTYPE) VALUES (5, '01', 'G1', 100, 30, '元')");
    // An item already on bill B1, for the tests that change one. It has no start or end time,
    // which the times test relies on.
    Exec("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_DELAYID) VALUES "
         "('C1', 'B1', 'G1', 1, 'D0')");
    // Created before the item service, which takes it as an argument. Both get empty hooks.
    workers_ = std::make_shared<BillConsumeWorkerService>(db_, BillConsumeWorkerService::Hooks{});
    service_ = std::make_unique<BillConsumeService>(db_, workers_, BillConsumeService::Hooks{});
  }
  std::shared_ptr<BillConsumeWorkerService> workers_;
  std::unique_ptr<BillConsumeService> service_;
};

TEST_P(BillConsumeServiceTest, NewItemsWithTheirTechnicians) {
  store::ReceiveDTO rq;
  rq.id = "B1";
  rq.shop_id = "0101";
  rq.user_id = "admin";
  store::ConsumeDTO entry;
  entry.goods_id = "G1";
  entry.amount = 2;
  store::ConsumeWorkerDTO w;
  w.worker_id = "W1";
  w.headship_id = "01";
  w.is_named = 1;
  entry.consume_workers = {w};
  // The same entry twice must give two items with ids and technician rows of their own, not one
  // merged item.
  rq.consumes = {entry, entry};
  BillAssistDTO set;
  set.ShopID = "0101";
  ASSERT_TRUE(service_->AddConsume(rq, set));
  ASSERT_EQ(set.Consumes.size(), 2u);
  // The new id is also written back into the request, so the caller can match each entry to its
  // row in the set.
  EXPECT_EQ(rq.consumes[0].id, set.Consumes[0].id);
  EXPECT_EQ(rq.consumes[1].receive_id, "B1");
  EXPECT_NE(set.Consumes[0].id, set.Consumes[1].id);
  EXPECT_EQ(set.Consumes[1].gathering_sum, 196);
  // The "+" goes with is_named = 1: the goods-change test below, whose technician rows leave that
  // unset, gets "12足疗100%" for the same worker.
  EXPECT_EQ(set.Consumes[1].worker_deduct, "12+足疗100%");
  ASSERT_EQ(set.ConsumeWorkers.size(), 2u);
  EXPECT_EQ(set.ConsumeWorkers[1].consume_id, set.Consumes[1].id);
  EXPECT_EQ(set.ConsumeWorkers[1].deduct_factor, 30);
}

TEST_P(BillConsumeServiceTest, UnknownGoodsEndsTheNewItems) {
  store::ReceiveDTO rq;
  rq.id = "B1";
  rq.shop_id = "0101";
  store::ConsumeDTO entry;
  // No goods row G9 exists, so the call fails and must leave the change set without a half-built
  // item.
  entry.goods_id = "G9";
  rq.consumes = {entry};
  BillAssistDTO set;
  EXPECT_FALSE(service_->AddConsume(rq, set));
  EXPECT_TRUE(set.Consumes.empty());
}

TEST_P(BillConsumeServiceTest, TimesOfChangedItems) {
  store::ReceiveDTO rq;
  store::ConsumeDTO entry;
  entry.id = "C1";
  entry.start_datetime = "2026-03-01 10:00:00";
  entry.end_datetime = "not a time";  // leaves the column as it is
  rq.modify_consumes = {entry};
  BillAssistDTO set;
  // The set is empty, so C1 is read from the table, which is where D0 comes from, and then changed
  // in the set.
  ASSERT_TRUE(service_->ModifyConsumerWithClock(rq, set));
  ASSERT_EQ(set.Consumes.size(), 1u);
  EXPECT_EQ(core::FormatDateTime(set.Consumes[0].start_datetime->Time()), "2026-03-01 10:00:00");
  EXPECT_FALSE(set.Consumes[0].end_datetime);
  EXPECT_EQ(set.Consumes[0].delay_id, "D0");

  // An item the set already holds is changed there, not read again.
  rq.modify_consumes[0].start_datetime = "";
  rq.modify_consumes[0].end_datetime = "2026-03-01 11:00:00";
  rq.modify_consumes[0].delay_id = "D1";
  ASSERT_TRUE(service_->ModifyConsumerWithClock(rq, set));
  ASSERT_EQ(set.Consumes.size(), 1u);
  // The empty start in this second request leaves the 10:00 of the first call alone. That time
  // exists only in the set, so reading the row again would have lost it.
  EXPECT_TRUE(set.Consumes[0].start_datetime);
  EXPECT_EQ(core::FormatDateTime(set.Consumes[0].end_datetime->Time()), "2026-03-01 11:00:00");
  EXPECT_EQ(set.Consumes[0].delay_id, "D1");

  // C9 is neither in the set nor in the table, so there is nothing to change and the call fails.
  rq.modify_consumes[0].id = "C9";
  EXPECT_FALSE(service_->ModifyConsumerWithClock(rq, set));
}

TEST_P(BillConsumeServiceTest, GoodsChangeMatchesEachTemplateRowOnce) {
  // Headship 02 shares type 0 with 01, which lets it stand in for 01 below; 03 has another type.
  Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('02', '按摩', 0), ('03', '修脚', 1)");
  Exec("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_STATE, F_SHOPID) VALUES "
       "('W2', '15', '王', '女', '正常', '0101'), ('W3', '16', '李', '男', '正常', '0101')");
  Exec("INSERT INTO T_GOODS (F_ID, F_NAME, F_PRICE, F_SHOPID, F_SHOWID) VALUES ('G2', '推拿', 120, '0101', '2')");
  // The new goods offer two template rows, one for headship 01 and one for 02, while three
  // technicians are on the item.
  Exec("INSERT INTO T_GOODSDEDUCTDETAIL (F_AUTOID, F_HEADSHIPID, F_GOODSID, F_MONEYFACTOR) VALUES "
       "(6, '01', 'G2', 100), (7, '02', 'G2', 50)");
  // All three technicians have headship 01, so only one can get the exact match; the other two
  // compete for what is left.
  Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID) VALUES "
       "('K1', 'C1', 'B1', '01', 'W1'), ('K2', 'C1', 'B1', '01', 'W2'), ('K3', 'C1', 'B1', '01', 'W3')");
  BillConsumeDTO dto;
  dto.ConsumeID = "C1";
  dto.ReceiveID = "B1";
  dto.OperationType = kChangeGoods;
  dto.OperationValue = "G2";
  BillAssistDTO set;
  std::string operation = ConsumeOperationName(kChangeGoods);
  auto remark = service_->ChangeGoods(dto, set, operation);
  ASSERT_TRUE(remark) << remark.error().message;
  // K1 keeps its headship's row, K2 takes the other row of the same type, K3 finds none left.
  ASSERT_EQ(set.ConsumeWorkers.size(), 2u);
  EXPECT_EQ((std::pair{set.ConsumeWorkers[0].id, set.ConsumeWorkers[0].headship_id}), (std::pair{std::string("K1"), std::string("01")}));
  EXPECT_EQ((std::pair{set.ConsumeWorkers[1].id, set.ConsumeWorkers[1].headship_id}), (std::pair{std::string("K2"), std::string("02")}));
  ASSERT_EQ(set.DeleteConsumeWorkers.size(), 1u);
  // A technician without a match is put on the set's delete list instead of merely missing from
  // ConsumeWorkers.
  EXPECT_EQ(set.DeleteConsumeWorkers[0].id, "K3");
  // The first brackets are empty because G1 was inserted without an F_SHOWID, whereas G2 has "2".
  // "16李" is the number and name of W3, the technician of K3.
  EXPECT_EQ(*remark, "原项目[]足底按摩->新项目[2]推拿->职务不匹配删除技师:16李");
  EXPECT_EQ(operation, "录单-换项目");
  ASSERT_EQ(set.Consumes.size(), 1u);
  EXPECT_EQ(set.Consumes[0].goods_id, "G2");
  // C1 has an amount of 1, so the sum is recalculated as 1 x 120 from the new price.
  EXPECT_EQ(set.Consumes[0].gathering_sum, 120);
  // Built again from the two technicians who stay: 100 comes from the template row of headship 01
  // and 50 from that of 02, joined by "|".
  EXPECT_EQ(set.Consumes[0].worker_deduct, "12足疗100%|15按摩50%");
}

// The TEST_P bodies above run only through this line, once for each backend; the BillConsumeRules
// tests need no database and run once.
SPA_STORE_BACKENDS(BillConsumeServiceTest);

}  // namespace bill_consume_service_test
}  // namespace spa::bill
