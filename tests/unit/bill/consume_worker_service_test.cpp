// The clock operations other bill operations call on their own change set, on both SQLite
// backends: new items' clocks, the opening call's change of existing clocks, and walk-through
// indices drawn on the writing transaction.
#include <gtest/gtest.h>

#include "bill/bill_consume_worker_service.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::bill {
namespace consume_worker_service_test {

using store::Backend;
using store::testing::StoreTest;

// Starts each test from one bill with one item of G1 and no clocks; tests that need stored clocks
// insert them themselves.
class ConsumeWorkerServiceTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('01', '足疗', 0)");
    Exec(
        "INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_STATE, F_SHOPID) VALUES "
        "('W1', '12', '张', '女', '正常', '0101'), ('W2', '15', '王', '女', '正常', '0101'), "
        "('W3', '16', '李', '男', '正常', '0101')");
    // The one commission row, for headship 01 and goods G1: money factor 100, 30 for a named clock
    // and 20 for a selected one. Headship 99, used in the tests, has no row.
    Exec(
        "INSERT INTO T_GOODSDEDUCTDETAIL (F_AUTOID, F_HEADSHIPID, F_GOODSID, F_MONEYFACTOR, F_NAMEDEDUCT, "
        "F_NAMEDEDUCTTYPE, F_SelDeduct, F_SelDeductType) VALUES (5, '01', 'G1', 100, 30, '元', 20, '元')");
    Exec("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_VERSION) VALUES ('B1', '0101', 0)");
    Exec("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT) VALUES ('C1', 'B1', 'G1', 1)");
    // Created here and not as a plain member because db_ has to be ready first; that is also why
    // service_ is a pointer. The hooks stay at their defaults.
    service_ = std::make_unique<BillConsumeWorkerService>(db_, BillConsumeWorkerService::Hooks{});
  }
  // A wanted clock as a caller would send it; an empty id asks for a new clock, and headship 01 is
  // the one with a commission row.
  static store::ConsumeWorkerDTO Want(std::string id, std::string worker, std::string headship = "01",
                                      int named = 0) {
    store::ConsumeWorkerDTO w;
    w.id = std::move(id);
    w.worker_id = std::move(worker);
    w.headship_id = std::move(headship);
    w.is_named = named;
    return w;
  }
  std::unique_ptr<BillConsumeWorkerService> service_;
};

TEST_P(ConsumeWorkerServiceTest, NewItemKeepsUnpairedClocks) {
  store::ConsumeDTO entry;
  entry.id = "C9";
  entry.receive_id = "B1";
  entry.goods_id = "G1";
  // Three kinds of new clock: a named technician, a placeholder, and a technician whose headship
  // has no commission row.
  entry.consume_workers = {Want("", "W1", "01", 1), Want("", "女"), Want("", "W2", "99")};
  BillAssistDTO set;
  set.ShopID = "0101";
  store::Consume item;
  item.id = "C9";
  // The item is already in the change set, as with a new item, and its commission text is expected
  // on that entry.
  set.Consumes = {item};
  ASSERT_TRUE(service_->AddConsumeWorker(entry, set));
  ASSERT_EQ(set.ConsumeWorkers.size(), 3u);
  EXPECT_EQ(set.ConsumeWorkers[0].id, "0101-00000001");
  EXPECT_EQ(set.ConsumeWorkers[0].consume_id, "C9");
  EXPECT_EQ(set.ConsumeWorkers[0].deduct_factor, 30);
  EXPECT_EQ(set.ConsumeWorkers[0].goods_deduct_auto_id, 5);
  EXPECT_EQ(set.ConsumeWorkers[1].deduct_factor, 20);  // a rotation clock: the selected pair
  EXPECT_EQ(set.ConsumeWorkers[2].money_factor, 0);    // no row for headship 99: kept, unpaired
  EXPECT_EQ(set.ConsumeWorkers[2].goods_deduct_auto_id, 0);
  // The texts are joined with a bar. The 100 is the money factor, not the commission of 30 or 20,
  // and the unpaired third clock adds no text.
  EXPECT_EQ(set.Consumes[0].worker_deduct, "12+足疗100%|足疗100%");
}

TEST_P(ConsumeWorkerServiceTest, OpeningCallChangesOnlyStoredClocks) {
  Exec(
      "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID) VALUES "
      "('K1', 'C1', 'B1', '01', 'W1'), ('K2', 'C1', 'B1', '01', 'W2')");
  store::ConsumeDTO entry;
  entry.id = "C1";
  // The entry leaves out K1, which must stay as stored and not be taken as removed.
  entry.consume_workers = {Want("K2", "W3"), Want("X", "W1")};  // X is unknown: ignored
  BillAssistDTO set;
  set.ShopID = "0101";
  ASSERT_TRUE(service_->ModifyConsumeWorkerWithClock(entry, set));
  ASSERT_EQ(set.ConsumeWorkers.size(), 2u);
  EXPECT_EQ(set.ConsumeWorkers[0].id, "K1");
  EXPECT_EQ(set.ConsumeWorkers[1].worker_id, "W3");
  EXPECT_TRUE(set.DeleteConsumeWorkers.empty());
  // Written with show numbers: W2 is 15 and W3 is 16.
  EXPECT_EQ(set.ChangeWorkerStr, "15->16");
  EXPECT_EQ(set.AddWorkerStr, "");
  // The set started without items, so the service itself has to add C1 to carry the new commission
  // text.
  ASSERT_EQ(set.Consumes.size(), 1u);
  EXPECT_EQ(set.Consumes[0].worker_deduct, "12足疗100%|16足疗100%");
}

TEST_P(ConsumeWorkerServiceTest, WalkthroughIndicesFollowTheStoredLargest) {
  Exec(
      "INSERT INTO T_AUTOID (F_ID, F_TYPE, F_VALUE, F_FORMAT, F_SHOPID) VALUES ('T_CONSUMEWORKER', 2, 9, "
      "'%.8d', '0101')");
  // The stored 300 is the largest index of the bill, so the new placeholders must get 400 and 500.
  Exec(
      "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, "
      "F_WALKTHROUGHINDEX) "
      "VALUES ('K1', 'C1', 'B1', '01', '随意', 300)");
  BillAssistDTO set;
  set.ShopID = "0101";
  store::ConsumeWorker a, b, c;
  a.worker_id = "女";
  b.worker_id = "W1";
  // A technician that still carries an index must lose it, and this 200 must not affect the
  // numbering.
  b.walkthrough_index = 200;
  c.worker_id = "男";
  set.ConsumeWorkers = {a, b, c};
  // The indices are read through the caller's open transaction, which must exist before the call;
  // the test checks the set in memory and does not commit.
  auto tx = store::Tx::Begin(*db_);
  ASSERT_TRUE(tx);
  ASSERT_TRUE(service_->UpdateWorkThough(*tx, set));
  EXPECT_EQ(set.ConsumeWorkers[0].walkthrough_index, 400);
  EXPECT_EQ(set.ConsumeWorkers[1].walkthrough_index, 0);
  EXPECT_EQ(set.ConsumeWorkers[2].walkthrough_index, 500);
}

// The same missing commission row that a new clock is allowed to have is an error for a stored
// one.
TEST_P(ConsumeWorkerServiceTest, MismatchedHeadshipOfAnExistingClockIsRefused) {
  Exec(
      "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID) VALUES "
      "('K1', 'C1', 'B1', '01', 'W1')");
  store::ConsumeDTO entry;
  entry.id = "C1";
  entry.consume_workers = {Want("K1", "W1", "99")};
  BillAssistDTO set;
  set.ShopID = "0101";
  auto r = service_->ModifyConsumeWorkerWithClock(entry, set);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kHeadshipMismatch);
  // The refusal must leave no half-made change in the caller's set.
  EXPECT_TRUE(set.ConsumeWorkers.empty());
}

// TEST_P bodies run just for the parameters a suite is instantiated with, so this line is what
// makes the tests above run.
SPA_STORE_BACKENDS(ConsumeWorkerServiceTest);

}  // namespace consume_worker_service_test
}  // namespace spa::bill
