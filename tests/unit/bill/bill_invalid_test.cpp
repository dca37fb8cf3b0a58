// Bill cancellation on both backends: what a cancellation copies and removes, the refusals and
// the failure midway that leave every row as it was, the room and the notices after the
// commit; then the archive list and its JSON.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/clock.hpp"
#include "bill/bill_invalid_service.hpp"
#include "core/json.hpp"
#include "store/tables/room.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::bill {
namespace bill_invalid_test {

using namespace std::chrono_literals;
using store::Backend;

// Expects text that the strict parser accepts, because the result is dereferenced without a test.
// The callers pass literals such as 2026-03-01 14:30:00.
core::Datetime At(const char* text) { return core::Datetime(*core::ParseDateTimeStrict(text)); }

// Cancels bills in a seeded database and compares row counts before and after. Rows() is the main
// instrument: one vector covers the live, archive and log tables, so a row left over or removed by
// mistake in one of them shows up at once.
class BillInvalidTest : public store::testing::StoreTest {
 protected:
  // Shop 0101: rooms 101 (in use by B1) and 102 (in use by B2). B1 has one foot massage (C1)
  // with technician 07 (headship type 0, K1) and recommender 21 (type 1, K2); each clock has
  // statistics rows (S1 current and also cleared, S2 cleared) and K1 a mixed-queueing row.
  // B2 has the same shape with its own rows, which a cancellation of B1 must leave alone.
  void SetUp() override {
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    // The headship type decides where a worker appears in the archive list: W1, with type 0, as
    // technicianID and W2, with type 1, as refereesID.
    Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE, F_ORDERINDEX) VALUES ('H1', '足疗师', 0, 1), ('H2', '推荐', 1, 2)");
    // The clocks refer to a worker by F_ARCHIVESID (W1), while the archive list shows F_ID (7).
    // The two values differ on purpose here, so that mixing them up would be noticed.
    Exec("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SHOPID) VALUES ('W1', '7', '小丽', '0101'), "
         "('W2', '21', '小王', '0101')");
    Exec("INSERT INTO T_GOODSTYPE1 (F_ID, F_NAME) VALUES ('GT1', '足疗')");
    Exec("INSERT INTO T_GOODS (F_ID, F_NAME, F_GOODSTYPE1ID, F_STARTTIMES, F_SHOPID) VALUES ('G1', '足底按摩', 'GT1', 60, "
         "'0101')");
    Exec("INSERT INTO T_ROOM (F_ID, F_STATE, F_AMOUNT, F_CHECKINAMOUNT, F_SHOPID, F_SHOWID, F_ISDIRTY) VALUES "
         "('R1', '使用中', 2, 1, '0101', '101', 0), ('R2', '使用中', 2, 1, '0101', '102', 0)");
    Exec("INSERT INTO T_HANDBRAND (F_ID, F_SHOWID, F_SHOPID) VALUES ('HB8', '8', '0101'), ('HB9', '9', '0101')");
    // The last argument becomes part of every row id, so the rows of B1 carry a 1 and those of B2
    // a 2, and the checks can pick out either set.
    SeedBill("B1", "R1", "HB8", "1");
    SeedBill("B2", "R2", "HB9", "2");
    service_.emplace(
        db_, [this](const std::string& shop) { regenerations_.push_back(shop); },
        [this](const std::string& shop, int flags) {
          // Sent after the commit: another connection no longer sees the bill.
          notices_.push_back({shop, flags});
          bills_at_notice_.push_back(Count("SELECT COUNT(*) FROM T_RECEIVE"));
        });
  }

  // Writes one bill with everything that hangs on it. For n = 1 the ids are C1 for the item, K1a
  // and K1b for the clocks, S1a and S1b for the statistics and V1 for the mixed-queueing row.
  void SeedBill(const std::string& bill, const std::string& room, const std::string& hand, const std::string& n) {
    Exec("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_ROOMID, F_HANDBRANDID, F_AMOUNT, F_VERSION, "
         "F_MEMORANDUM) VALUES ('" + bill + "', '2026-03-01 13:00:00', '0101', '" + room + "', '" + hand +
         "', 1, 1, '熟客')");
    // The sums are deliberately different: 98.5 receivable, 88.6 gathered and 100 before
    // reduction. A column copied to the wrong place would then change the JSON checked in the last
    // test.
    Exec("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_AMOUNT, F_RECEIVABLESUM, F_GATHERINGSUM, "
         "F_OLDSUM, F_STARTDATETIME, F_ENTERDATETIME) VALUES ('C" + n + "', '" + bill +
         "', 'G1', 98.5, 1, 98.5, 88.6, 100, '2026-03-01 13:05:00', '2026-03-01 13:01:00')");
    // The reward flag of the first clock is 2, not 0 or 1, so its archived copy shows whether the
    // number itself was kept.
    Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISLOCK, F_ISREWARD) "
         "VALUES ('K" + n + "a', 'C" + n + "', '" + bill + "', 'H1', 'W1', 1, 2), ('K" + n + "b', 'C" + n + "', '" +
         bill + "', 'H2', 'W2', 0, 0)");
    // The same id goes into both the current and the cleared table. A cancellation reads both, and
    // must archive this row once although it finds it twice.
    for (const char* t : {"T_WORKERQUEUESTATISTICS", "T_WORKERQUEUESTATISTICS_H"})
      Exec(std::string("INSERT INTO ") + t + " (F_ID, F_WORKERID, F_HEADSHIPID, F_CONSUMEWORKERID, F_SHOPID, F_TYPE) "
           "VALUES ('S" + n + "a', 'W1', 'H1', 'K" + n + "a', '0101', '正常')");
    // This row exists only in the cleared table. Each bill thus has one current and two cleared
    // rows, but two distinct ids.
    Exec("INSERT INTO T_WORKERQUEUESTATISTICS_H (F_ID, F_WORKERID, F_HEADSHIPID, F_CONSUMEWORKERID, F_SHOPID, F_TYPE) "
         "VALUES ('S" + n + "b', 'W2', 'H2', 'K" + n + "b', '0101', '正常')");
    Exec("INSERT INTO T_VIRTUALSTATISTICS (F_ID, F_WORKERID, F_HEADSHIPID, F_CONSUMEWORKERID, F_SHOPID, F_TYPE) "
         "VALUES ('V" + n + "', 'W1', 'H2', 'K" + n + "a', '0101', '正常')");
  }

  // The defaults describe a valid cancellation of B1. The refusal cases replace the bill or the
  // shop to name one that does not exist or does not match.
  store::ReceiveDTO Request(const std::string& bill = "B1", const std::string& shop = "0101") {
    store::ReceiveDTO d;
    d.id = bill;
    d.user_id = "前台小李";
    d.shop_id = shop;
    d.room_id = "R2";  // deliberately not the bill's room: the bill's own room is the one freed
    return d;
  }

  // Every row a cancellation of B1 may touch, as counts.
  std::vector<long long> Rows() {
    std::vector<long long> out;
    // The position of each query is its meaning: kUntouched and the expected vector in the
    // cancellation test list their numbers in this order. A new table has to be added to all three
    // at the same place.
    for (const char* sql : {
             "SELECT COUNT(*) FROM T_RECEIVE",
             "SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS",
             "SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS_H",
             "SELECT COUNT(*) FROM T_VIRTUALSTATISTICS",
             "SELECT COUNT(*) FROM T_DELETE_RECEIVE",
             "SELECT COUNT(*) FROM T_DELETE_CONSUME",
             "SELECT COUNT(*) FROM T_DELETE_CONSUMEWORKER",
             "SELECT COUNT(*) FROM T_DELETE_WORKERQUEUESTATISTICS",
             "SELECT COUNT(*) FROM T_UPDATELOG",
         })
      out.push_back(Count(sql));
    return out;
  }
  // Returns an empty text if the room cannot be read, so the comparison in the caller fails as
  // well instead of reading a value that is not there.
  std::string RoomState(const char* room) {
    auto r = store::GetRoom(*db_, room);
    EXPECT_TRUE(r);
    return r ? r->state : "";
  }

  app::ScopedClock clock_{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 6h + 30min};  // 14:30 in the shop
  std::optional<BillInvalidService> service_;
  // Shops handed to the first callback. The tests expect an entry when the cancellation changes
  // the state of the room, and none when the room stays in use.
  std::vector<std::string> regenerations_;
  std::vector<std::pair<std::string, int>> notices_;
  // The number of live bills seen at the moment of each notice, one entry for each pair in
  // notices_.
  std::vector<long long> bills_at_notice_;
};

// The counts right after SetUp, in the order of Rows(): two bills, two current, four cleared and
// two mixed-queueing rows, then nothing archived and nothing logged.
const std::vector<long long> kUntouched{2, 2, 4, 2, 0, 0, 0, 0, 0};

TEST_P(BillInvalidTest, CancelArchivesTheBillAndRemovesItsLiveRows) {
  auto r = service_->Cancel(Request());
  ASSERT_TRUE(r) << r.error().message;
  // B1 and its statistics gone (S1a in both tables, S1b, V1); one bill, one item, two clocks and the
  // two distinct statistics rows archived; one change-log row (the room's comes from its own change).
  EXPECT_EQ(Rows(), (std::vector<long long>{1, 1, 2, 1, 1, 1, 2, 2, 2}));
  // The total of one live bill alone would also hold if the wrong bill had been removed, so the
  // survivor is checked by name.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_ID = 'B2'"), 1);
  // The pattern covers both clocks of the first item, K1a and K1b.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS WHERE F_CONSUMEWORKERID LIKE 'K1%'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_VIRTUALSTATISTICS WHERE F_ID = 'V2'"), 1);
  // The cut to 19 characters compares the time to the second and ignores any fraction. The
  // archived row keeps R1, the room of the bill, and not R2 from the request.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_DELETE_RECEIVE WHERE F_ID = 'B1' AND F_DELETE_USERID = '前台小李' AND "
                  "substr(F_DELETE_DATETIME, 1, 19) = '2026-03-01 14:30:00' AND F_MEMORANDUM = '熟客' AND F_ROOMID = 'R1'"),
            1);
  EXPECT_EQ(Count("SELECT F_ISREWARD FROM T_DELETE_CONSUMEWORKER WHERE F_ID = 'K1a'"), 2);
  // S1a was in two tables and S1b in one; three source rows give two archived rows.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_DELETE_WORKERQUEUESTATISTICS WHERE F_ID IN ('S1a', 'S1b')"), 2);
  // This log row holds the keys R1 and HB8, not the shown numbers 101 and 8. The group and room
  // changes log the shown numbers instead, so the two must not be made alike without care.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_TABLENAME = 'T_RECEIVE' AND F_KEYID = 'B1' AND "
                  "F_RECEIVEID = 'B1' AND F_OPERATION = '撤单' AND F_USERNAME = '前台小李' AND F_SHOPID = '0101' AND "
                  "F_ROOMID = 'R1' AND F_HANDBRANDID = 'HB8' AND F_REMARK = '房间[R1] 手牌[HB8]' AND "
                  "F_PLATFORMTYPE = '录单台' AND F_IsUpload = 0 AND substr(F_DATETIME, 1, 19) = '2026-03-01 14:30:00'"),
            1);
  // Freeing the room writes this second log row, which is why the log count above is 2.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_TABLENAME = 'T_ROOM' AND F_KEYID = 'R1'"), 1);
  EXPECT_EQ(RoomState("R1"), "空闲");
  EXPECT_EQ(RoomState("R2"), "使用中") << "the request's room is not the bill's";
  EXPECT_EQ(notices_, (std::vector<std::pair<std::string, int>>{{"0101", 3}}));
  // One bill was left when the notice arrived. Sent before the commit, it would have counted 2,
  // because the deletion would not yet be visible to another connection.
  EXPECT_EQ(bills_at_notice_, (std::vector<long long>{1}));
  EXPECT_EQ(regenerations_, (std::vector<std::string>{"0101"}));

  // A second cancellation of the same bill finds nothing.
  auto again = service_->Cancel(Request());
  // The live row is gone, and the archived copy does not count as a bill, so repeating the call
  // cannot archive it twice.
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "接待单不存在");
}

TEST_P(BillInvalidTest, CancellingOneOfTwoBillsOfARoomKeepsTheRoomInUse) {
  // Puts both bills into R1 by a direct update, so the room still has a bill after B1 is
  // cancelled.
  Exec("UPDATE T_RECEIVE SET F_ROOMID = 'R1' WHERE F_ID = 'B2'");
  ASSERT_TRUE(service_->Cancel(Request()));
  EXPECT_EQ(RoomState("R1"), "使用中");
  // No change of state means no log row for the room and no call of the first callback. The notice
  // about the bill is sent all the same, with the same flags as before.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_TABLENAME = 'T_ROOM'"), 0);
  EXPECT_TRUE(regenerations_.empty());
  EXPECT_EQ(notices_, (std::vector<std::pair<std::string, int>>{{"0101", 3}}));
}

// Covers two kinds of failure: requests refused by a rule, and statements that a trigger makes
// fail after the work has begun. Both must end with the same counts as before the call.
TEST_P(BillInvalidTest, RefusalsAndFailuresLeaveEveryRowAsItWas) {
  struct Case {
    const char* name;
    // Statements run just before the call, to bring about the condition that the case needs.
    std::vector<std::string> setup;
    store::ReceiveDTO request;
    std::string message;  // empty: any error
  } cases[] = {
      {"a payment line of the bill", {"INSERT INTO T_PROPAYMENTLIST (F_ID, F_RECEIVEID, F_MONEY) VALUES ('P1', 'B1', 10)"},
       Request(), "请先清空支付信息再进行撤单操作"},
      {"a payment line of its item", {"INSERT INTO T_PROPAYMENTLIST (F_ID, F_CONSUMEID, F_MONEY) VALUES ('P1', 'C1', 10)"},
       Request(), "请先清空支付信息再进行撤单操作"},
      {"a payment line of its pay id",
       {"UPDATE T_RECEIVE SET F_PAYID = 'PAY1' WHERE F_ID = 'B1'",
        "INSERT INTO T_PROPAYMENTLIST (F_ID, F_PAYID, F_MONEY) VALUES ('P1', 'PAY1', 10)"},
       Request(), "请先清空支付信息再进行撤单操作"},
      {"a settled bill", {"UPDATE T_RECEIVE SET F_CHECKOUTID = 'K9' WHERE F_ID = 'B1'"}, Request(),
       "已结账单不能进行此操作"},
      {"an unknown bill", {}, Request("B9"), "接待单不存在"},
      {"a bill of another shop", {}, Request("B1", "0202"), "接待单不存在"},
      // The last statement fails after every copy was written: the copies roll back with it.
      {"the bill row cannot be removed",
       {"CREATE TRIGGER T_NO_DELETE BEFORE DELETE ON T_RECEIVE BEGIN SELECT RAISE(ABORT, 'refused'); END"}, Request(),
       ""},
      {"the statistics cannot be removed",
       {"CREATE TRIGGER T_NO_DELETE BEFORE DELETE ON T_VIRTUALSTATISTICS BEGIN SELECT RAISE(ABORT, 'refused'); END"},
       Request(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one database, so the leftovers of the case before are cleared first: its
    // trigger, its payment lines, and the checkout or pay id it set. Otherwise a payment line from
    // the first case would also refuse the later ones.
    for (const char* undo : {"DROP TRIGGER IF EXISTS T_NO_DELETE", "DELETE FROM T_PROPAYMENTLIST",
                             "UPDATE T_RECEIVE SET F_CHECKOUTID = NULL, F_PAYID = NULL"})
      Exec(undo);
    for (const auto& sql : c.setup) Exec(sql);
    auto r = service_->Cancel(c.request);
    ASSERT_FALSE(r);
    // The trigger cases leave the message empty, since the text then comes from the database and
    // is not part of what the service promises.
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message, c.message);
    }
    // For the trigger cases the zeros of the archive tables matter most: copies already written
    // must disappear with the failed transaction.
    EXPECT_EQ(Rows(), kUntouched);
    EXPECT_EQ(RoomState("R1"), "使用中");
  }
  // Checked after all cases, so not one of them may have reported a change that did not happen.
  EXPECT_TRUE(notices_.empty());
  EXPECT_TRUE(regenerations_.empty());
}

// The check returns the message itself, and an empty text means that the request is accepted.
TEST(CheckCancel, RequiredFields) {
  store::ReceiveDTO ok;
  ok.id = "B1", ok.user_id = "u", ok.shop_id = "0101";
  EXPECT_EQ(CheckCancel(ok), "");
  // Works on a fresh copy each time, so every case breaks exactly one field of a request that is
  // otherwise valid.
  auto with = [&](auto change) {
    store::ReceiveDTO d = ok;
    change(d);
    return CheckCancel(d);
  };
  EXPECT_EQ(with([](auto& d) { d.user_id.clear(); }), "userId不能为空");
  // One character more than the 50 that the message allows.
  EXPECT_EQ(with([](auto& d) { d.shop_id = std::string(51, 'x'); }), "shopId最多50个字符");
  EXPECT_EQ(with([](auto& d) { d.id.clear(); }), "id不能为空");
}

TEST_P(BillInvalidTest, ArchiveListShowsTechniciansAndOtherStaffApart) {
  // Archives B1 at 14:30:00 by the fixture's clock. The time windows below are set around that
  // moment.
  ASSERT_TRUE(service_->Cancel(Request()));
  // The window opens one second after the cancellation and finds nothing, so the list goes by the
  // time of deletion, not by the bill's own time of 13:00.
  EXPECT_TRUE(service_->GetAppointConsume("0101", At("2026-03-01 14:30:01"), At("2026-03-01 23:59:59")).empty());
  EXPECT_TRUE(service_->GetAppointConsume("0202", At("2026-03-01 00:00:00"), At("2026-03-01 23:59:59")).empty());
  // Start and end are the same second and the bill is still found, so both limits are included.
  auto list = service_->GetAppointConsume("0101", At("2026-03-01 14:30:00"), At("2026-03-01 14:30:00"));
  ASSERT_EQ(list.size(), 1u);
  Json j = list.front();
  // Compares the whole text, so the order of the keys is fixed as well as the values. The workers
  // appear as technicianID 7 and refereesID 21, while consumeWorkers stays empty. The item has a
  // consumeMoney of 88.6, but the field of the same name on the bill is 0.
  EXPECT_EQ(j.dump(),
            R"({"id":"B1","datetime":"2026-03-01 13:00:00","roomShowId":"101","handbrandShowId":"8","groupId":"",)"
            R"("ministerId":"","ministerShowId":"","ministerName":"","memorandum":"熟客","singelHandId":"",)"
            R"("roomId":"R1","handbrandId":"HB8","userId":"","shopId":"","consumes":[{"id":"C1","goodsId":"G1",)"
            R"("goodsName":"足底按摩","goodsType1Name":"足疗","price":98.5,"oldPrice":0,"amount":1,"sum":98.5,)"
            R"("remark":"","isPresent":0,"canRebate":0,"rebate":0,"startDatetime":"2026-03-01T13:05:00Z",)"
            R"("endDatetime":null,"enterDatetime":"2026-03-01T13:01:00Z","gatheringSum":88.6,"oldSum":100,)"
            R"("userId":"","backConsumeId":"","receiveMoney":98.5,"consumeMoney":88.6,"isTime":0,)"
            R"("timeMemberID":"","isTeaGoods":false,"type":0,"payType":0,"payId":"","consumeWorkers":[],)"
            R"("receiveId":"","technicianID":"7","refereesID":"21"}],"consumeMoney":0,)"
            R"("deleteUserID":"前台小李","deleteDatetime":"2026-03-01 14:30:00"})");
}

// Makes each TEST_P above run on the store backends; CheckCancel needs no database and is a plain
// TEST.
SPA_STORE_BACKENDS(BillInvalidTest);

}  // namespace bill_invalid_test
}  // namespace spa::bill
