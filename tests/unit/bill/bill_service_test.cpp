// Bill opening and editing: the bill row rules and the change-log rows without I/O, and the
// façade on both SQLite backends (what an opening writes, what it starts after the commit and
// what it does not start when the write fails, the hand brand kept single without the process
// lock, a
// bill opened from a reservation).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bill/bill_service.hpp"
#include "bill/destine_billing_service.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::bill {
namespace bill_service_test {

using store::testing::StoreTest;

// The parse result is dereferenced unchecked, so pass only text that parses, in the form
// "2026-03-01 10:00:00".
core::Datetime At(const char* text) { return *core::Datetime::Parse(text); }

// An open bill: neither checkout_id nor prior_checkout_id is set. Its update time, 10:00, differs
// from the 14:30 that the rules test passes as now, so a moved update time can be told from an
// untouched one.
store::Receive OpenRow() {
  store::Receive r;
  r.id = "B1";
  r.room_id = "R1";
  r.handbrand_id = "H1";
  r.memorandum = "熟客";
  r.update_time = At("2026-03-01 10:00:00");
  return r;
}

// Copies the row's fields into a request, so that a case differs from the stored bill only in what
// it changes itself.
store::ReceiveDTO SameAs(const store::Receive& r) {
  store::ReceiveDTO d;
  d.id = r.id;
  d.room_id = r.room_id;
  d.handbrand_id = r.handbrand_id;
  d.memorandum = r.memorandum;
  return d;
}

TEST(BillReceiveRules, ChangesOfAnExistingBill) {
  const auto now = At("2026-03-01 14:30:00");
  struct Case {
    const char* name;
    // Prepares the stored row. It runs before the request is copied from that row, and dto then
    // edits the copy. Both are plain function pointers, so the lambdas in the table cannot capture
    // anything.
    void (*row)(store::Receive&);
    void (*dto)(store::ReceiveDTO&);
    const char* error;  // nullptr: accepted
    bool moved;         // the update time became now
    const char* room;   // the room afterwards
  };
  // The first settled case breaks three rules at once: settled, pre-settled, and neither room nor
  // hand brand. Expecting kSettledBill there fixes the order of the checks.
  const Case cases[] = {
      {"nothing differs: the row stays as it is", [](store::Receive&) {}, [](store::ReceiveDTO&) {}, nullptr,
       false, "R1"},
      {"a new room takes all five fields", [](store::Receive&) {},
       [](store::ReceiveDTO& d) { d.room_id = "R2"; }, nullptr, true, "R2"},
      {"settled is refused first", [](store::Receive& r) { r.checkout_id = "X", r.prior_checkout_id = "P"; },
       [](store::ReceiveDTO& d) { d.room_id = d.handbrand_id = ""; }, kSettledBill, false, "R1"},
      {"settled is refused unless IsDontModifyReceive", [](store::Receive& r) { r.checkout_id = "X"; },
       [](store::ReceiveDTO&) {}, kSettledBill, false, "R1"},
      {"pre-settled is refused unless IsDontModifyReceive", [](store::Receive& r) { r.prior_checkout_id = "P"; },
       [](store::ReceiveDTO&) {}, kPreSettledBill, false, "R1"},
      // The opening call then decides what it may change there (item times only).
      {"IsDontModifyReceive on a settled bill moves only the update time",
       [](store::Receive& r) { r.checkout_id = "X"; },
       [](store::ReceiveDTO& d) { d.is_dont_modify_receive = true, d.room_id = "R9"; }, nullptr, true, "R1"},
      {"IsDontModifyReceive on a pre-settled bill moves only the update time",
       [](store::Receive& r) { r.prior_checkout_id = "P"; },
       [](store::ReceiveDTO& d) { d.is_dont_modify_receive = true, d.room_id = ""; }, nullptr, true, "R1"},
      {"IsDontModifyReceive moves only the update time", [](store::Receive&) {},
       [](store::ReceiveDTO& d) { d.is_dont_modify_receive = true, d.room_id = "R9", d.memorandum = "x"; },
       nullptr, true, "R1"},
      {"neither room nor hand brand", [](store::Receive&) {},
       [](store::ReceiveDTO& d) { d.room_id = d.handbrand_id = ""; }, kNoRoomNorHandBrand, false, "R1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = OpenRow();
    c.row(row);
    // Copied after c.row has changed the row and before c.dto changes the request. In another
    // order a case would carry differences it does not name.
    auto dto = SameAs(row);
    c.dto(dto);
    auto r = ApplyReceiveChange(row, dto, now);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
      // For a refused change only the message is compared; moved and room count for accepted ones.
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    // Compares in both directions: the update time must be now when moved is true, and must not be
    // when it is false.
    EXPECT_EQ(row.update_time == now, c.moved);
    EXPECT_EQ(row.room_id, c.room);
  }
}

TEST(BillReceiveRules, TechnicianChangesOfAnEntry) {
  // The single stored clock that the entries are compared with. Its named, added and selected
  // flags are left at their defaults, so setting one of them to 1 in an entry is a change.
  store::ConsumeWorker k1;
  k1.id = "K1", k1.worker_id = "W1", k1.headship_id = "H1";
  // The stored clock as a client would send it back unchanged. Each case that sends a clock starts
  // from this copy.
  auto as_sent = [&] {
    store::ConsumeWorkerDTO w;
    w.id = k1.id, w.worker_id = k1.worker_id, w.headship_id = k1.headship_id;
    return w;
  };
  struct Case {
    const char* name;
    void (*entry)(store::ConsumeWorkerDTO&);
    // With false the entry's clock list stays empty. This counts as saying nothing about the
    // technicians, not as removing K1.
    bool send;  // the entry names the clock at all
    bool changes;
  };
  const Case cases[] = {
      {"no clocks named", [](store::ConsumeWorkerDTO&) {}, false, false},
      {"the clock as stored", [](store::ConsumeWorkerDTO&) {}, true, false},
      {"times and names of the answer do not count",
       [](store::ConsumeWorkerDTO& w) { w.worker_show_id = "001", w.enter_datetime = "2026-03-01 14:00:00"; }, true,
       false},
      {"another technician", [](store::ConsumeWorkerDTO& w) { w.worker_id = "W2"; }, true, true},
      {"a placeholder for the technician", [](store::ConsumeWorkerDTO& w) { w.worker_id = "随意"; }, true, true},
      {"another headship", [](store::ConsumeWorkerDTO& w) { w.headship_id = "H2"; }, true, true},
      {"named now", [](store::ConsumeWorkerDTO& w) { w.is_named = 1; }, true, true},
      {"an added clock now", [](store::ConsumeWorkerDTO& w) { w.is_add_clock = 1; }, true, true},
      {"a selected clock now", [](store::ConsumeWorkerDTO& w) { w.is_sel_clock = 1; }, true, true},
      {"a new clock", [](store::ConsumeWorkerDTO& w) { w.id = ""; }, true, true},
      {"a clock of another item", [](store::ConsumeWorkerDTO& w) { w.id = "K9"; }, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store::ConsumeDTO entry;
    entry.id = "C1";
    if (c.send) {
      auto w = as_sent();
      c.entry(w);
      entry.consume_workers.push_back(w);
    }
    // An entry's clock is compared with the stored clock of the same id. An empty id or K9 matches
    // none of them and counts as a change, even with the same technician and headship.
    EXPECT_EQ(ChangesTechnicians(entry, {k1}), c.changes);
  }
}

TEST(BillReceiveRules, NewBillRow) {
  store::ReceiveDTO d;
  d.user_id = "admin";
  d.shop_id = "0101";
  d.room_id = "R1";
  d.group_id = "J1";
  d.minister_id = "M1";
  auto r = NewReceiveRow(d, "0101-00000001", At("2026-03-01 14:30:00"));
  // The request gives no amount, and the new row gets 1 for both amount and male_amount. Its
  // group_id ends up in join_id.
  EXPECT_EQ(
      (std::tuple{r.id, r.amount, r.male_amount, r.version, r.is_stroke_card, r.join_id, r.minister_id}),
      (std::tuple{std::string("0101-00000001"), 1, 1, 0, 0, std::string("J1"), std::string("M1")}));
  // A new bill starts with its update time equal to its opening time.
  EXPECT_EQ(r.datetime, r.update_time);
  EXPECT_TRUE(r.checkout_id.empty());
}

ChangeLogLookups Lookups() {
  ChangeLogLookups l;
  l.room_show_id = [](const std::string& id) { return id == "R1" ? std::string("101") : std::string(); };
  l.handbrand_show_id = [](const std::string& id) { return id == "H1" ? std::string("001") : std::string(); };
  l.goods_name = [](const std::string& id) { return id == "G1" ? std::string("足底按摩") : std::string(); };
  l.worker_show_id = [](const std::string& id) { return id == "W1" ? std::string("12") : id; };
  return l;
}

TEST(BillReceiveRules, ChangeLogRows) {
  store::ReceiveDTO arrived;
  arrived.user_id = "admin";
  arrived.shop_id = "0101";
  arrived.room_id = "R1";
  store::ConsumeDTO item;
  item.goods_id = "G1";
  item.consume_workers.resize(2);
  item.consume_workers[0].worker_id = "W1";
  // Not the id of a technician. The lookup returns it unchanged, so the remark lists "12,女": the
  // number shown for W1, then this text.
  item.consume_workers[1].worker_id = "女";
  arrived.consumes = {item, item};
  // G9 is unknown to the lookup and the item has no clocks, so both brackets of its remark are
  // empty.
  arrived.consumes[1].goods_id = "G9";
  arrived.consumes[1].consume_workers.clear();
  // The request as it stands after the save: the same content, with the ids of the bill and its
  // items filled in. The rows take their keys from here, since the arrived request has none.
  auto final_dto = arrived;
  final_dto.id = "B1";
  final_dto.consumes[0].id = "C1";
  final_dto.consumes[1].id = "C2";
  const auto now = At("2026-03-01 14:30:00");

  auto rows = ReceiveChangeLogRows(arrived, final_dto, true, now, Lookups());
  // One row for the bill and one for each of the two items.
  ASSERT_EQ(rows.size(), 3u);
  // For a new bill, room_id and the remark carry the raw id R1. The changed bill further down has
  // the shown number 101 in the same places.
  EXPECT_EQ(
      (std::tuple{rows[0].table_name, rows[0].key_id, rows[0].operation, rows[0].room_id, rows[0].remark}),
      (std::tuple{std::string("T_RECEIVE"), std::string("B1"), std::string("开单"), std::string("R1"),
                  std::string("房间[R1] 手牌[]")}));
  EXPECT_EQ(
      (std::tuple{rows[1].table_name, rows[1].key_id, rows[1].consume_id, rows[1].operation, rows[1].remark}),
      (std::tuple{std::string("T_CONSUME"), std::string("C1"), std::string("C1"),
                  std::string("录单-新增项目"), std::string("项目[足底按摩]  新安排技师[12,女]")}));
  EXPECT_EQ(rows[2].remark, "项目[]  新安排技师[]");  // goods that cannot be read: no name
  // The request names neither operator nor platform, so the user id and "录单台" stand in for them.
  for (const auto& r : rows)
    EXPECT_EQ((std::tuple{r.user_name, r.platform_type, r.receive_id, r.is_upload, r.date_time}),
              (std::tuple{std::string("admin"), std::string("录单台"), std::string("B1"), 0, now}));

  // An existing bill: the shown numbers, the operator and platform the request names.
  arrived.id = "B1";
  final_dto.handbrand_id = "H1";
  final_dto.extend_worker_id = "前台小李";
  final_dto.platform_type = "手机";
  rows = ReceiveChangeLogRows(arrived, final_dto, false, now, Lookups());
  // Both requests still hold the two items, yet for an existing bill this gives the bill's row
  // alone.
  ASSERT_EQ(rows.size(), 1u);
  // The remark has the form old->new, and here the old side is empty for both the room and the
  // hand brand. The named operator and platform replace the values used for the new bill.
  EXPECT_EQ(
      (std::tuple{rows[0].operation, rows[0].room_id, rows[0].hand_brand_id, rows[0].remark,
                  rows[0].user_name, rows[0].platform_type}),
      (std::tuple{std::string("录单-修改单"), std::string("101"), std::string("001"),
                  std::string("房间[->101] 手牌[->001]"), std::string("前台小李"), std::string("手机")}));
}

// On SQL Server the bill's write reads the hand brand's open bills under update locks held to the
// end of the opening's transaction, before it writes the bill: a second opening waits, then
// finds the hand brand taken.
TEST(BillOpeningOnSqlServer, TheHandBrandIsCheckedUnderUpdateLocksBeforeTheWrite) {
  auto db = store::Database::OpenMssqlRecorder();
  ASSERT_TRUE(db);
  // Must exist before SaveReceive runs, since the statements are read from it afterwards.
  store::StatementRecording rec;
  store::Receive r;
  r.id = "B1";
  r.shop_id = "0101";
  r.handbrand_id = "H1";
  (void)store::SaveReceive(store::Db(**db), r);
  // The result of the save was dropped on purpose: the test is about the text and order of the
  // statements, not about stored rows.
  const auto& sql = rec.Statements();
  ASSERT_GE(sql.size(), 2u);
  // UPDLOCK makes a second reader of the same rows wait, where shared locks would let both
  // openings see the hand brand as free. HOLDLOCK also covers the key range, so this works when no
  // open bill exists yet.
  EXPECT_NE(sql[0].find("FROM T_RECEIVE WITH (UPDLOCK, HOLDLOCK) WHERE F_HANDBRANDID = "), std::string::npos)
      << sql[0];
  EXPECT_NE(sql[1].find("UPDATE T_RECEIVE"), std::string::npos) << sql[1];
}

// Runs the façade with its real item and clock services on the test database. The notice and room
// hooks are replaced by recorders, so a test can check what was started and in which order.
class BillServiceTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Headship 03 comes first by order index, but 01 is the one of type 0. The reservation test
    // needs the two to disagree to show which one decides.
    Exec(
        "INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE, F_ORDERINDEX) VALUES ('01', '足疗', 0, 2), "
        "('03', '修脚', 1, 1)");
    Exec(
        "INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_STATE, F_SHOPID) VALUES "
        "('W1', '12', '张', '女', '正常', '0101'), ('W2', '13', '王', '女', '正常', '0101')");
    Exec("INSERT INTO T_GOODS (F_ID, F_NAME, F_PRICE, F_SHOPID) VALUES ('G1', '足底按摩', 98, '0101')");
    // Ties G1 to both headships, so billing a reservation for it really has a choice between them.
    Exec(
        "INSERT INTO T_GOODSDEDUCTDETAIL (F_AUTOID, F_HEADSHIPID, F_GOODSID, F_DEDUCT) VALUES (5, '01', "
        "'G1', 30), "
        "(6, '03', 'G1', 10)");
    Exec(
        "INSERT INTO T_HANDBRAND (F_ID, F_STATE, F_SHOPID, F_SHOWID, F_ISHIDE) VALUES ('H1', '空闲', '0101', "
        "'001', 0)");
    bill_ = Make();
  }

  // Each call builds a façade with its own services on the same database, while the hooks of all
  // of them write to the fixture's lists. Two façades from here share nothing in the process that
  // could keep a hand brand single.
  std::unique_ptr<Bill> Make() {
    auto workers = std::make_shared<BillConsumeWorkerService>(db_, BillConsumeWorkerService::Hooks{});
    auto consumes = std::make_shared<BillConsumeService>(db_, workers, BillConsumeService::Hooks{});
    Bill::Hooks hooks;
    hooks.notice = [this](const std::string&, int flags) { notices_.push_back(flags); };
    // Records the room and the value asked for, as in "R1 使用中". Setting change_value is how the
    // hook tells the façade that the room's state really changed.
    hooks.modify_room = [this](RoomOperatingDTO& d) -> Result<void> {
      rooms_.push_back(d.room_id + " " + d.operation_value);
      if (room_changes_) d.change_value = "设置房间状态";
      return {};
    };
    return std::make_unique<Bill>(db_, consumes, workers, hooks);
  }

  // A request without an id, with one item and one clock: goods G1 done by W1 on headship 01. It
  // opens a new bill; set the id of an existing bill on it to make it an addition.
  static store::ReceiveDTO Opening(const std::string& room, const std::string& handbrand = "") {
    store::ReceiveDTO d;
    d.user_id = "admin";
    d.shop_id = "0101";
    d.room_id = room;
    d.handbrand_id = handbrand;
    store::ConsumeDTO item;
    item.goods_id = "G1";
    item.amount = 1;
    store::ConsumeWorkerDTO w;
    w.worker_id = "W1";
    w.headship_id = "01";
    item.consume_workers.push_back(w);
    d.consumes.push_back(item);
    return d;
  }

  std::unique_ptr<Bill> bill_;
  // The flags of each notice in the order sent, which also shows how many were sent.
  std::vector<int> notices_;
  std::vector<std::string> rooms_;
  // What the room hook reports. False plays a room that was in use already, so that setting it
  // changes nothing.
  bool room_changes_ = true;
};

TEST_P(BillServiceTest, OpeningWritesTheBillThenSetsTheRoomAndNotices) {
  auto id = bill_->AddBill(Opening("R1"));
  ASSERT_TRUE(id) << id.error().message;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_ROOMID = 'R1' AND F_AMOUNT = 1 AND F_VERSION = 0"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUME"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUMEWORKER WHERE F_WORKERID = 'W1'"), 1);
  // Change-log rows: the bill's and the item's.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_RECEIVEID = '" + *id + "'"), 2);
  EXPECT_EQ(rooms_, std::vector<std::string>{"R1 使用中"});
  EXPECT_EQ(notices_, std::vector<int>{2});  // the room change regenerates the board itself

  // A second bill in a room already in use still regenerates the board.
  room_changes_ = false;
  // The hook is still called for this second opening, which is why two rooms are recorded further
  // down. It just reports no change.
  ASSERT_TRUE(bill_->AddBill(Opening("R1")));
  // The flags go from 2 to 3 when the room hook reports no change, because the façade then has to
  // ask for the board itself.
  EXPECT_EQ(notices_, (std::vector<int>{2, 3}));
  // Additions to an existing bill change no room state.
  auto more = Opening("R1");
  // With the id set, the same request adds to the first bill. Its item has no id of its own, so it
  // becomes a second item there.
  more.id = *id;
  ASSERT_TRUE(bill_->AddBill(more));
  EXPECT_EQ(rooms_.size(), 2u);
  EXPECT_EQ(notices_, (std::vector<int>{2, 3, 3}));
  // The opening stored version 0, and the one addition raises it to 1.
  EXPECT_EQ(Count("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = '" + *id + "'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUME WHERE F_RECEIVEID = '" + *id + "'"), 2);
}

TEST_P(BillServiceTest, AnAdditionChangesTheTechnicianAndTimesOfAnExistingItem) {
  auto id = bill_->AddBill(Opening("R1"));
  ASSERT_TRUE(id) << id.error().message;
  ASSERT_EQ(Count("SELECT COUNT(*) FROM T_CONSUME"), 1);
  // The consumes list stays empty and the change travels in modify_consumes, so nothing here asks
  // for a new item.
  store::ReceiveDTO more;
  more.id = *id;
  more.user_id = "admin";
  more.shop_id = "0101";
  more.room_id = "R1";
  store::ConsumeDTO changed;
  {
    // The block gives the session back before AddBill runs. Both tables hold a single row at this
    // point, so the selects need no condition.
    auto s = db_->Acquire();
    ASSERT_TRUE(s);
    (**s) << "SELECT F_ID FROM T_CONSUME", soci::into(changed.id);
    store::ConsumeWorkerDTO w;
    (**s) << "SELECT F_ID FROM T_CONSUMEWORKER", soci::into(w.id);
    // The clock keeps the id read above, so this hands the same clock to another technician
    // instead of adding one. The count of 1 after the call checks that.
    w.worker_id = "W2";
    w.headship_id = "01";
    changed.consume_workers.push_back(w);
  }
  changed.start_datetime = "2026-03-01 14:00:00";
  changed.end_datetime = "2026-03-01 15:00:00";
  more.modify_consumes.push_back(changed);
  ASSERT_TRUE(bill_->AddBill(more));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUMEWORKER WHERE F_WORKERID = 'W2'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUMEWORKER"), 1);
  // Read back as a row and formatted again, to compare the stored times with the text that was
  // sent.
  auto item_row = store::GetConsume(*db_, changed.id);
  ASSERT_TRUE(item_row);
  ASSERT_TRUE(item_row->start_datetime && item_row->end_datetime);
  EXPECT_EQ(core::FormatDateTime(item_row->start_datetime->Time()), "2026-03-01 14:00:00");
  EXPECT_EQ(core::FormatDateTime(item_row->end_datetime->Time()), "2026-03-01 15:00:00");
  // The addition wrote no new item: its change log has the bill's row only.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '录单-修改单'"), 1);
  // This one row comes from the opening at the start of the test.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '录单-新增项目'"), 1);
}

TEST_P(BillServiceTest, AFailedWriteStoresNothingAndStartsNothing) {
  // Refuses every clock row, and the request carries one, so the opening is bound to fail.
  Exec(
      "CREATE TRIGGER fail_clock BEFORE INSERT ON T_CONSUMEWORKER BEGIN SELECT RAISE(ABORT, 'no clocks'); "
      "END");
  auto id = bill_->AddBill(Opening("R1", "H1"));
  ASSERT_FALSE(id);
  // The trigger's text reaches the caller, which shows that the opening failed at the clock and
  // not earlier, for example at the hand brand.
  EXPECT_NE(id.error().message.find("no clocks"), std::string::npos);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUME"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG"), 0);
  // Neither hook ran. The room and the notices wait for the commit, so a failed opening leaves
  // nothing to undo outside the database.
  EXPECT_TRUE(rooms_.empty());
  EXPECT_TRUE(notices_.empty());
}

TEST_P(BillServiceTest, TwoFacadesOnOneHandBrandOpenOneBill) {
  // Two façades do not share their lock: the writing transaction alone keeps the hand brand single.
  auto other = Make();
  // Three outcomes are kept apart. An opening that fails for another reason, such as a locked
  // database, counts as failed and not as taken, and the test allows none of those.
  std::atomic<int> ok{0}, taken{0}, failed{0};
  auto open = [&](Bill* b) {
    // No room, only the hand brand, so the hand brand is the one thing the openings compete for.
    auto r = b->AddBill(Opening("", "H1"));
    if (r)
      ++ok;
    else if (r.error().message == kHandBrandTaken)
      ++taken;
    else
      ++failed;
  };
  std::vector<std::thread> threads;
  // Odd threads use one façade and even ones the other, three each, so openings collide both
  // within a façade and across the two.
  for (int i = 0; i < 6; ++i) threads.emplace_back(open, i % 2 ? bill_.get() : other.get());
  for (auto& t : threads) t.join();
  EXPECT_EQ(failed.load(), 0);
  // The six openings must split into one success and five refusals.
  EXPECT_EQ(ok.load(), 1);
  EXPECT_EQ(taken.load(), 5);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_HANDBRANDID = 'H1'"), 1);
  // The join drops items whose bill does not exist. Equal counts mean that the refused openings
  // left no items behind.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUME c JOIN T_RECEIVE r ON r.F_ID = c.F_RECEIVEID"),
            Count("SELECT COUNT(*) FROM T_CONSUME"));
}

TEST_P(BillServiceTest, BillingAReservationUsesTheQueuedGradeAndMarksItDone) {
  // D1 is open and D2 is cancelled. Both have a person count of 0.
  Exec(
      "INSERT INTO T_DESTINE (F_ID, F_NAME, F_STATE, F_SHOPID, F_AMOUNT) VALUES ('D1', '刘', '正常', '0101', "
      "0), "
      "('D2', '陈', '取消', '0101', 0)");
  Bill& bill = *bill_;
  // The service opens the bill through this function and does not know the façade. The lambda
  // keeps a reference, so the façade must outlive the service, and here the fixture owns it.
  DestineBillingService service(db_, [&bill](store::ReceiveDTO d) { return bill.AddBill(std::move(d)); });
  DestineBillDTO dto;
  dto.id = "D1";
  dto.goods_id = "G1";
  // Two technicians on one reservation give two items on a single bill.
  dto.worker_ids = {"W1", "W2"};
  dto.room_id = "R1";
  dto.user_id = "admin";
  dto.shop_id = "0101";
  auto r = service.Billing(dto);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_DESTINE WHERE F_ID = 'D1' AND F_STATE = '完成'"), 1);
  // One item per technician, each on headship 01 (kind 0) although 03 comes first in order;
  // named: the reservation has no person count.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUME"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUMEWORKER WHERE F_HEADSHIPID = '01' AND F_ISNAMED = 1"), 2);

  // Three refusals follow: D2 is cancelled, D1 was completed by the billing above, and D9 does not
  // exist. The first two share one message.
  dto.id = "D2";
  EXPECT_EQ(service.Billing(dto).error().message, kDestineNotOpen);
  dto.id = "D1";
  EXPECT_EQ(service.Billing(dto).error().message, kDestineNotOpen);
  dto.id = "D9";
  EXPECT_EQ(service.Billing(dto).error().message, kUnknownDestine);
  // Still the one bill from the first billing, so none of the refused calls opened another.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE"), 1);
}

TEST_P(BillServiceTest, AReservationIsDoneOnlyWithItsBill) {
  Exec(
      "INSERT INTO T_DESTINE (F_ID, F_NAME, F_STATE, F_SHOPID, F_AMOUNT) VALUES ('D1', '刘', '正常', '0101', "
      "0)");
  Exec(
      "CREATE TRIGGER fail_clock BEFORE INSERT ON T_CONSUMEWORKER BEGIN SELECT RAISE(ABORT, 'no clocks'); "
      "END");
  auto dto = Opening("R1");
  // Links the opening to the reservation, so that storing the bill also completes the reservation.
  dto.destine_id = "D1";
  ASSERT_FALSE(bill_->AddBill(dto));
  // The reservation is still open after the failed opening, so its new state was not kept without
  // the bill.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_DESTINE WHERE F_STATE = '正常'"), 1);
  Exec("DROP TRIGGER fail_clock");
  // The same request goes through once the trigger is gone, so the failed attempt left nothing
  // that blocks a retry.
  ASSERT_TRUE(bill_->AddBill(dto));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_DESTINE WHERE F_STATE = '完成'"), 1);
}

// Runs each TEST_P of this fixture once per SQLite backend, with BackendName supplying the suffix
// of the test name. The plain TESTs above need no backend and run once.
INSTANTIATE_TEST_SUITE_P(Backends, BillServiceTest,
                         ::testing::Values(store::Backend::kSqlite, store::Backend::kSqliteOdbc),
                         store::testing::BackendName);

}  // namespace bill_service_test
}  // namespace spa::bill
