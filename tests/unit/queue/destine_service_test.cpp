// Reservations: the record an append or a modify writes (no database), the list's total and
// entry, and the service on both SQLite backends: writes with their notices, refusals that
// change nothing, lists and counts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/clock.hpp"
#include "queue/destine_service.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::queue {
namespace destine_service_test {

using namespace std::chrono;
using store::Backend;
using V = std::vector<std::string>;

// Follows a reservation from the request body to the stored rows and back into lists. The first
// tests call ReadDestine, BuildDestineRecord, DestineListTotal and DestineEntry directly, with
// Request supplying the input and Keys standing in for the database counters. The fixture then
// sets up a database, a fixed clock and a DestineService whose notices it collects. Its tests go
// through the service and look at the tables afterwards, so the stored state and the notices are
// checked together.
core::WallTime At(int h, int mi = 0, int s = 0, unsigned day = 1) {
  return core::WallTime(local_days{year{2026} / 3 / day}) + hours(h) + minutes(mi) + seconds(s);
}
core::Datetime Dt(int h, int mi = 0, int s = 0, unsigned day = 1) {
  return core::Datetime(At(h, mi, s, day));
}

// Leaves id empty and amount unset. Tests that modify set the id themselves, and the unset amount
// lets them tell "not sent" from 0.
DestineDTO Request(V workers) {
  DestineDTO d;
  d.name = "李先生";
  d.telephone = "13900000000";
  d.come_date_time = "2026-03-01 15:00:00";
  d.goods_id = "0101-G01";
  d.room_id = "0101-R01";
  d.remark = "靠窗";
  d.worker_ids = std::move(workers);
  d.user_id = "admin";
  d.shop_id = "0101";
  return d;
}

// Hands out "<counter>-1", "<counter>-2" ... and remembers what was drawn.
struct Keys {
  int n = 0;
  V drawn;
  // The returned function holds a pointer to this object, so the Keys must outlive the build that
  // draws from it.
  DestineKeyDrawer Drawer() {
    return [this](const char* counter) -> Result<std::string> {
      // One count runs across all counters, so the number in a key also tells when it was drawn.
      drawn.push_back(std::string(counter) + "-" + std::to_string(++n));
      return drawn.back();
    };
  }
};

// Joins row id, technician and reservation into one text, such as "DW1:a@D1", so a single
// comparison covers content and order.
V Rows(const std::vector<store::DestineWork>& rows) {
  V out;
  for (const auto& r : rows) out.push_back(r.id + ":" + r.worker_id + "@" + r.destine_id);
  return out;
}

TEST(DestineRecord, AppendDrawsKeysAndFillsTheReservation) {
  Keys keys;
  // The null pointer and the empty row list make this an append. The reservation's key is drawn
  // first and takes number 1, and the technicians follow with 2 and 3.
  auto rec = BuildDestineRecord(Request({"W1", "W2", "W1", ""}), nullptr, {}, 15,
                                At(14, 30) + milliseconds(500), keys.Drawer());
  ASSERT_TRUE(rec) << rec.error().message;
  const auto& d = rec->destine;
  EXPECT_EQ(d.id, "T_DESTINE-1");
  EXPECT_EQ(d.datetime, Dt(14, 30));  // created now, to the second
  EXPECT_EQ(d.come_date_time, Dt(15));
  EXPECT_EQ(d.start_date_time, Dt(15));
  EXPECT_EQ(d.end_date_time, Dt(15, 15));  // start plus the hold minutes
  EXPECT_EQ(d.suretel, "13900000000");
  EXPECT_EQ(d.state, store::kDestineOpen);
  EXPECT_EQ(d.source, 0);
  EXPECT_EQ(d.amount, 0);  // no amount sent
  EXPECT_EQ(d.room_id, "0101-R01");
  EXPECT_EQ(d.goods_id, "0101-G01");
  EXPECT_EQ(d.shop_id, "0101");
  EXPECT_EQ(d.user_id, "admin");
  // One row per named technician, however often named; empty ids name no one.
  EXPECT_EQ(Rows(rec->save), (V{"T_DESTINEWORKER-2:W1@T_DESTINE-1", "T_DESTINEWORKER-3:W2@T_DESTINE-1"}));
  EXPECT_TRUE(rec->delete_ids.empty());
}

TEST(DestineRecord, ModifyKeepsNamedRowsDeletesOthersAndAddsNewOnes) {
  store::Destine stored;
  stored.id = "D1";
  stored.datetime = Dt(9);
  // Stored as cancelled on purpose: the modify below must put the state back to open.
  stored.state = store::kDestineCancelled;
  stored.source = 3;
  stored.client_id = "C9";
  stored.amount = 2;
  // Against the request for a and c, row DW1 is kept for a, DW2 goes because b is no longer named,
  // and c needs a new row and hence a new key.
  std::vector<store::DestineWork> rows = {{7, "DW1", "D1", "a"}, {8, "DW2", "D1", "b"}};
  auto req = Request({"a", "c"});
  req.id = "D1";
  req.amount = 1;
  req.come_date_time = "2026-03-01 16:30:00";
  Keys keys;
  auto rec = BuildDestineRecord(req, &stored, rows, 20, At(14, 30), keys.Drawer());
  ASSERT_TRUE(rec) << rec.error().message;
  EXPECT_EQ(Rows(rec->save), (V{"DW1:a@D1", "T_DESTINEWORKER-1:c@D1"}));
  EXPECT_EQ(rec->delete_ids, V{"DW2"});
  // Kept rows retain their ids, so c alone costs a key. Drawing for a as well would use up numbers
  // and change the row's identity.
  EXPECT_EQ(keys.drawn, V{"T_DESTINEWORKER-1"});  // no new reservation key
  const auto& d = rec->destine;
  EXPECT_EQ(d.id, "D1");
  EXPECT_EQ(d.datetime, Dt(9));  // the creation time stays
  EXPECT_EQ(d.source, 3);        // so does the source
  EXPECT_EQ(d.client_id, "C9");
  EXPECT_EQ(d.state, store::kDestineOpen);
  EXPECT_EQ(d.amount, 1);
  EXPECT_EQ(d.start_date_time, Dt(16, 30));
  // The end follows the new arrival and the hold minutes passed in: 16:30 plus 20 is 16:50.
  EXPECT_EQ(d.end_date_time, Dt(16, 50));

  // Naming no one removes every row.
  auto none = BuildDestineRecord(Request({}), &stored, rows, 20, At(14, 30), keys.Drawer());
  // The request carries no id this time. The stored reservation and its rows are passed in beside
  // it, so the rows to delete are still found.
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->save.empty());
  EXPECT_EQ(none->delete_ids, (V{"DW1", "DW2"}));
}

TEST(DestineRecord, AnArrivalThatDoesNotReadIsRefusedBeforeAnyKey) {
  // Empty, plain words, an hour out of range and a time without a date all end in the same
  // message.
  for (const char* text : {"", "明天下午", "2026-03-01 25:00:00", "15:00:00"}) {
    auto req = Request({"W1"});
    req.come_date_time = text;
    Keys keys;
    auto rec = BuildDestineRecord(req, nullptr, {}, 15, At(14, 30), keys.Drawer());
    ASSERT_FALSE(rec) << text;
    EXPECT_EQ(rec.error().message, "预约时间不能为空") << text;
    // The arrival must be read before the first draw. Otherwise a refused request would use up a
    // counter value.
    EXPECT_TRUE(keys.drawn.empty()) << text;
  }
  auto day = Request({});
  // A date alone is accepted and counts from midnight.
  day.come_date_time = "2026-03-02";
  Keys keys;
  auto rec = BuildDestineRecord(day, nullptr, {}, 15, At(14, 30), keys.Drawer());
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->destine.start_date_time, Dt(0, 0, 0, 2));
}

// The drawer's error must come back unchanged, so the caller sees the database's message and not a
// half-built record.
TEST(DestineRecord, AFailedKeyDrawFailsTheBuild) {
  auto rec =
      BuildDestineRecord(Request({"W1"}), nullptr, {}, 15, At(14, 30),
                         [](const char*) -> Result<std::string> { return Fail(Error::Database("locked")); });
  ASSERT_FALSE(rec);
  EXPECT_EQ(rec.error().message, "locked");
}

TEST(DestineList, TotalCountsEachReservationOnce) {
  struct Case {
    const char* name;
    std::size_t listed;
    int complete;
    bool open_listed;
    // With open ones listed, 3 listed and 2 done give 5. With other states listed the 2 done are
    // already among the 4, and adding them again would give 6.
    int total;
  } cases[] = {
      {"open list: the open ones plus the done ones", 3, 2, true, 5},
      {"other states: the done ones are already listed", 4, 2, false, 4},
      {"nothing in the window", 0, 0, true, 0},
      {"only done ones, listed as other states", 2, 2, false, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DestineListTotal(c.listed, c.complete, c.open_listed), c.total) << c.name;
}

TEST(DestineList, EntryShape) {
  store::DestineExtend d;
  d.id = "0101-000001";
  d.name = "李先生";
  d.telephone = "139";
  d.start_date_time = Dt(15);
  d.user_id = "admin";
  d.state = "正常";
  d.shop_id = "0101";
  d.room_id = "0101-R01";
  d.room_show_id = "101";
  d.goods_id = "0101-G01";
  d.goods_name = "足底按摩";
  d.amount = 2;
  d.remark = "靠窗";
  // The links are passed as W2, W1 and come out in that order. The ids and the show ids must stay
  // parallel, so neither list may be sorted by itself.
  Json j = DestineEntry(d, {{"0101-000001", "W2", "002"}, {"0101-000001", "W1", "001"}},
                        {{"R1", "0101-000001", Dt(14), "已确认", "u1"}});
  // Compares the whole text, so the order and spelling of the members count too, including
  // "UserID" in the remarks next to "userId" outside them.
  EXPECT_EQ(
      j.dump(),
      R"({"id":"0101-000001","name":"李先生","telephone":"139","comeDateTime":"2026-03-01 15:00:00",)"
      R"("goodsId":"0101-G01","goodsName":"足底按摩","amount":2,"roomId":"0101-R01","roomShowId":"101",)"
      R"("remark":"靠窗","state":"正常","information":"","workerIds":["W2","W1"],"userId":"admin",)"
      R"("shopId":"0101","goodsShowId":"","workerShowIds":["002","001"],)"
      R"("destineRemarks":[{"id":"R1","datetime":"2026-03-01 14:00:00","remark":"已确认","UserID":"u1"}]})");
  // Without links or remarks the members stay present as empty arrays, and an unset arrival
  // becomes an empty text.
  Json empty = DestineEntry(store::DestineExtend{}, {}, {});
  EXPECT_EQ(empty["workerIds"], Json::array());
  EXPECT_EQ(empty["destineRemarks"], Json::array());
  EXPECT_EQ(empty["comeDateTime"], "");
}

TEST(DestineRequestBody, RequiredMembersAndKinds) {
  auto write = [](const std::string& body) { return ReadDestine(body, DestineRequest::kWrite); };
  // The empty comeDateTime passes here: reading the body checks that the required members are
  // there, and the arrival is judged when the record is built.
  auto ok = write(
      R"({"name":"李","telephone":"1","comeDateTime":"","workerIds":["W1"],"userId":"u","shopId":"0101"})");
  ASSERT_TRUE(ok);
  EXPECT_FALSE(ok->amount);  // absent
  EXPECT_EQ(ok->worker_ids, V{"W1"});
  // A sent 0 must stay distinct from an absent amount, because a cancel treats the two
  // differently.
  EXPECT_EQ(write(R"({"name":"李","telephone":"1","amount":0,"userId":"u","shopId":"0101"})")->amount, 0);
  struct Case {
    const char* body;
    // The kind separates the two sorts of failure: a missing member is a validation error, while
    // text that is not JSON or a member of the wrong type is reported as internal.
    ErrorKind kind;
    const char* message;
  } cases[] = {
      {"not json", ErrorKind::kInternal, "请检查参数"},
      {R"({"telephone":"1","userId":"u","shopId":"0101"})", ErrorKind::kValidation, "name不能为空"},
      {R"({"name":"李","userId":"u","shopId":"0101"})", ErrorKind::kValidation, "telephone不能为空"},
      {R"({"name":"李","telephone":"1","shopId":"0101"})", ErrorKind::kValidation, "userId不能为空"},
      {R"({"name":"李","telephone":"1","userId":"u"})", ErrorKind::kValidation, "shopId不能为空"},
      {R"({"name":"李","telephone":"1","userId":"u","shopId":"0101","amount":"2"})", ErrorKind::kInternal,
       "json: cannot unmarshal string into field amount of type int"},
  };
  for (const auto& c : cases) {
    auto r = write(c.body);
    ASSERT_FALSE(r) << c.body;
    EXPECT_EQ(r.error().kind, c.kind) << c.body;
    EXPECT_EQ(r.error().message, c.message) << c.body;
  }
  // A cancel needs the shop only (the id is the service's to check).
  EXPECT_TRUE(ReadDestine(R"({"id":"D1","shopId":"0101"})", DestineRequest::kCancel));
  // The same id with a shop is accepted above, so the missing shop is what causes this refusal.
  EXPECT_EQ(ReadDestine(R"({"id":"D1"})", DestineRequest::kCancel).error().message, "shopId不能为空");
}

class DestineServiceStore : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // The clock takes UTC, so the shop's offset of eight hours is subtracted: 14:30 in the shop is
    // 06:30 UTC.
    clock_.emplace(sys_days{year{2026} / 3 / 1} + hours(14) + minutes(30) - hours(8));  // 14:30 in the shop
    Exec(
        "INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_STATE, F_SHOPID) VALUES "
        "('W1', '001', '张丽', '女', '正常', '0101'), ('W2', '002', '王芳', '女', '正常', '0101'), "
        "('W3', '003', '李强', '男', '正常', '0101')");
    // The hold time is 20 minutes here, so an arrival at 15:00 must end at 15:20.
    Exec(
        "INSERT INTO T_WORKERQUEUEPARAMETER (F_ID, F_VALUE, F_SHOPID, F_KEY) VALUES "
        "('DestineDelayMinutes', '20', '0101', 'P1')");
    // Records each notice as "shop:flags" instead of sending it, so a test can check how many
    // there were and for whom.
    service_.emplace(*db_, [this](const std::string& shop, int flags) {
      notices_.push_back(shop + ":" + std::to_string(flags));
    });
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the service was built on *db_ and so has to go before the base
    // fixture takes its own things down.
    service_.reset();
    clock_.reset();
    StoreTest::TearDown();
  }
  std::string Workers(const std::string& id) {
    V out;
    // A failed read becomes an empty list, so the result is an empty text and the comparison fails
    // instead of the test crashing.
    for (const auto& w : store::ListDestineWorks(*db_, id).value_or(std::vector<store::DestineWork>{}))
      out.push_back(w.worker_id);
    std::string s;
    for (const auto& w : out) s += (s.empty() ? "" : " ") + w;
    return s;
  }
  V ListIds(const Json& j) {
    // Pairs id and state, as in "0101-000001/正常", so a list is checked for content, order and
    // state at once.
    V out;
    for (const auto& e : j["destineDTOList"])
      out.push_back(e["id"].get<std::string>() + "/" + e["state"].get<std::string>());
    return out;
  }

  // Optional, because the clock and the service are created in SetUp, after the base fixture, and
  // not when the fixture object is constructed.
  std::optional<app::ScopedClock> clock_;
  std::optional<DestineService> service_;
  V notices_;
};

TEST_P(DestineServiceStore, AppendModifyCancelAndTheirNotices) {
  auto req = Request({"W1", "W2"});
  req.amount = 2;
  ASSERT_TRUE(service_->Append(req));
  // One append with two technicians sends one notice, not one per row.
  EXPECT_EQ(notices_, V{"0101:2"});
  // The first key of a shop: the shop id and the counter value 1 padded to six digits.
  const std::string id = "0101-000001";
  auto d = store::GetDestine(*db_, id);
  ASSERT_TRUE(d) << d.error().message;
  EXPECT_EQ(d->state, "正常");
  EXPECT_EQ(d->datetime, Dt(14, 30));
  EXPECT_EQ(d->end_date_time, Dt(15, 20));
  EXPECT_EQ(d->amount, 2);
  EXPECT_EQ(Workers(id), "W1 W2");

  // W1 stays, W2 is dropped and W3 is new, so one call has to keep, delete and insert.
  auto change = Request({"W1", "W3"});
  change.id = id;
  change.room_id = "";  // stored as null
  ASSERT_TRUE(service_->Modify(change));
  EXPECT_EQ(Workers(id), "W1 W3");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_DESTINE WHERE F_ROOMID IS NULL"), 1);
  // The request sends no amount, and a modify then stores 0 over the earlier 2. A cancel without
  // amount behaves differently, see below.
  EXPECT_EQ(store::GetDestine(*db_, id)->amount, 0);

  // A modify keeps where the reservation came from; an append naming it marks it as made here.
  Exec("UPDATE T_DESTINE SET F_SOURCE = 3");
  ASSERT_TRUE(service_->Modify(change));
  EXPECT_EQ(store::GetDestine(*db_, id)->source, 3);
  // An append that carries an existing id writes over that reservation. The source tells it from a
  // modify, and the count below stays at 1.
  ASSERT_TRUE(service_->Append(change));
  EXPECT_EQ(store::GetDestine(*db_, id)->source, 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_DESTINE"), 1);

  // Refusals change nothing and tell no one.
  notices_.clear();
  auto missing = Request({"W2"});
  // An id that was never handed out, so the lookup fails for the modify here and for the cancel
  // below.
  missing.id = "0101-999999";
  EXPECT_EQ(service_->Modify(missing).error().message, "请传递正确的预约记录");
  auto untimed = Request({"W2"});
  untimed.id = id;
  untimed.come_date_time = "";
  EXPECT_EQ(service_->Modify(untimed).error().message, "预约时间不能为空");
  // With the id emptied this is a true append, which would need a new key if it got that far.
  untimed.id = "";
  EXPECT_EQ(service_->Append(untimed).error().message, "预约时间不能为空");
  EXPECT_EQ(service_->Cancel(missing).error().message, "请传递正确的预约记录");
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(Workers(id), "W1 W3");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_DESTINE"), 1);
  // The counter still stands at the 1 drawn by the first append, so the refused one took no
  // number.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_AUTOID WHERE F_ID = 'T_DESTINE' AND F_VALUE = 1"), 1);

  // A cancel without amount keeps the persons; with one it takes it. The rows stay.
  Exec("UPDATE T_DESTINE SET F_AMOUNT = 3");
  // Carries the id and the shop alone. Neither a name nor an arrival is needed to cancel.
  DestineDTO cancel;
  cancel.id = id;
  cancel.shop_id = "0101";
  ASSERT_TRUE(service_->Cancel(cancel));
  EXPECT_EQ(store::GetDestine(*db_, id)->state, "取消");
  EXPECT_EQ(store::GetDestine(*db_, id)->amount, 3);
  // A sent 0 is a value and replaces the 3, where the unset amount before left it in place.
  // Cancelling what is already cancelled is accepted as well.
  cancel.amount = 0;
  ASSERT_TRUE(service_->Cancel(cancel));
  EXPECT_EQ(store::GetDestine(*db_, id)->amount, 0);
  EXPECT_EQ(Workers(id), "W1 W3");
  // Two cancels give two notices. The list was emptied before the refusals, which added none.
  EXPECT_EQ(notices_, (V{"0101:2", "0101:2"}));
}

TEST_P(DestineServiceStore, ListsAndCounts) {
  // The ids follow this order: 000001 arrives at 15:00 and 000004 at 18:00. The states set below
  // leave 1 and 4 open, 2 cancelled and 3 done.
  for (const char* when :
       {"2026-03-01 15:00:00", "2026-03-01 16:00:00", "2026-03-01 17:00:00", "2026-03-01 18:00:00"}) {
    auto req = Request({"W1"});
    req.come_date_time = when;
    ASSERT_TRUE(service_->Append(req));
  }
  Exec("UPDATE T_DESTINE SET F_STATE = '取消' WHERE F_ID = '0101-000002'");
  Exec("UPDATE T_DESTINE SET F_STATE = '完成' WHERE F_ID = '0101-000003'");
  Exec(
      "INSERT INTO T_DESTINE_REMARK (F_ID, F_DESTINEID, F_DATETIME, F_REMARK, F_USERID) VALUES "
      "('R1', '0101-000001', '2026-03-01 14:00:00', '已确认', 'u1')");
  const std::string from = "2026-03-01 00:00:00", to = "2026-03-01 23:59:59";

  auto open = service_->GetDestineByShopID(from, to, "0101", "正常", "");
  ASSERT_TRUE(open) << open.error().message;
  EXPECT_EQ(ListIds(*open), (V{"0101-000001/正常", "0101-000004/正常"}));
  EXPECT_EQ((*open)["completeAmount"], 1);
  // Two open ones are listed and one is done, which makes 3. The cancelled one is not part of this
  // total.
  EXPECT_EQ((*open)["totalAmount"], 3);
  EXPECT_EQ((*open)["destineDTOList"][0]["workerShowIds"], Json::array({"001"}));
  EXPECT_EQ((*open)["destineDTOList"][0]["destineRemarks"][0]["remark"], "已确认");

  // "取消" lists the cancelled and the done ones, each counted once.
  auto others = service_->GetDestineByShopID(from, to, "0101", "取消", "");
  ASSERT_TRUE(others);
  EXPECT_EQ(ListIds(*others), (V{"0101-000002/取消", "0101-000003/完成"}));
  EXPECT_EQ((*others)["completeAmount"], 1);
  // The done reservation is already in this list, so the total is 2 and completeAmount is not
  // added on top.
  EXPECT_EQ((*others)["totalAmount"], 2);

  // By creation time: all were created at 14:30.
  auto created = service_->GetDestineByShopID("2026-03-01 14:29:00", "2026-03-01 14:31:00", "0101", "正常",
                                              "create-time");
  ASSERT_TRUE(created);
  // No arrival lies between 14:29 and 14:31, so finding the two open ones proves that the creation
  // time was compared.
  EXPECT_EQ(ListIds(*created).size(), 2u);
  auto by_start =
      service_->GetDestineByShopID("2026-03-01 14:30:00", "2026-03-01 15:30:00", "0101", "正常", "");
  // The opposite check: all four were created within this window too, but by arrival it holds just
  // the one at 15:00.
  EXPECT_EQ(ListIds(*by_start), V{"0101-000001/正常"});
  // Another shop gets an empty list and not an error.
  EXPECT_EQ(ListIds(*service_->GetDestineByShopID(from, to, "0202", "正常", "")), V{});

  auto count = service_->GetDestineCount(from, to);
  ASSERT_TRUE(count) << count.error().message;
  // The three states add up to the total: 2 open, 1 cancelled and 1 done make 4.
  EXPECT_EQ(store::ToJson(*count).dump(),
            R"({"normalAmount":2,"cancelAmount":1,"totalAmount":4,"finishAmount":1})");

  // A window needs two readable ends. An empty or unreadable one is refused rather than taken as
  // unbounded.
  EXPECT_FALSE(service_->GetDestineByShopID("", to, "0101", "正常", ""));
  EXPECT_FALSE(service_->GetDestineCount(from, "soon"));
}

// Instantiates the parameterized tests for the store backends. Without an instantiation the TEST_P
// bodies would not run.
SPA_STORE_BACKENDS(DestineServiceStore);

}  // namespace destine_service_test
}  // namespace spa::queue
