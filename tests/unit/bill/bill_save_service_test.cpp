// SaveBill on both SQLite backends: what a change set writes and deletes, in which order,
// and that a failing write leaves nothing of the set once the caller rolls back. Then the
// queue statistics of a bill's clocks loaded from the database and written through it.
#include "bill/bill_save_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/clock.hpp"
#include "queue/worker_queue_statistic_service.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::bill {
namespace bill_save_service_test {

using namespace std::chrono;
using store::Backend;
using store::testing::StoreTest;
using V = std::vector<std::string>;

// Local wall-clock time on 1 May 2024: h and mi are added to that day's midnight, so At(10, 5) is
// 10:05. BillStatisticsTest pins its clock to the same date, which is why the stored times can be
// compared with At().
core::Datetime At(int h, int mi = 0) {
  return core::Datetime(core::WallTime(local_days{year{2024} / 5 / 1}) + hours(h) + minutes(mi));
}

// Bill B1 and goods G1 are fixed. BillStatisticsTest seeds a goods row under that same key, so
// changing it here means changing it there too.
store::Consume Item(const std::string& id) {
  store::Consume c;
  c.id = id;
  c.receive_id = "B1";
  c.goods_id = "G1";
  c.amount = 1;
  c.enter_datetime = At(10);
  return c;
}
// The item is C1 whatever the key passed in. A test that works with another item has to overwrite
// consume_id itself, as the missing-headship case does.
store::ConsumeWorker Assignment(const std::string& id, const std::string& worker = "W1") {
  store::ConsumeWorker w;
  w.id = id;
  w.consume_id = "C1";
  w.receive_id = "B1";
  w.headship_id = "H1";
  w.worker_id = worker;
  return w;
}
// The clock is K1 for each row built here, and the same row type serves both the current and the
// cleared (_H) table.
store::WorkerQueueStatistics StatRow(const std::string& id) {
  store::WorkerQueueStatistics s;
  s.id = id;
  s.worker_id = "W1";
  s.headship_id = "H1";
  s.consume_worker_id = "K1";
  s.shop_id = "0101";
  s.type = s.type_report = "正常";
  s.turn_time = 1;
  return s;
}
store::VirtualStatistics VirtualRow(const std::string& id) {
  store::VirtualStatistics v;
  v.id = id;
  v.worker_id = "W1";
  v.headship_id = "H2";
  v.consume_worker_id = "K1";
  v.shop_id = "0101";
  return v;
}

// RecordWrites puts its triggers on these tables and AllRows adds up their rows. A table that
// SaveBill writes but that is not listed here would go unnoticed by both.
const V kTables = {"T_RECEIVE",       "T_CONSUME", "T_CONSUMEWORKER",         "T_GRATISTCONSUME",
                   "T_TEABILL",       "T_DESTINE", "T_WORKERQUEUESTATISTICS", "T_WORKERQUEUESTATISTICS_H",
                   "T_VIRTUALSTATISTICS"};

class SaveBillTest : public StoreTest {
 protected:
  // Every write and delete on the change set's tables, in order, as "table op key".
  void RecordWrites() {
    // The triggers fill this table one row per change, and the autoincremented N keeps the order
    // in which they fired. Call this after seeding, or the seed rows appear in the record as well.
    Exec("CREATE TABLE TEST_WRITES (N INTEGER PRIMARY KEY AUTOINCREMENT, W TEXT)");
    for (const auto& t : kTables) {
      for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
        // SQLite gives a DELETE trigger only OLD and an INSERT trigger only NEW. An UPDATE has
        // both, and NEW is taken.
        std::string row = std::string(op) == "DELETE" ? "OLD" : "NEW";
        // Inserting item C1 records "T_CONSUME INSERT C1". The record is written inside the
        // transaction of the change it describes, so a rollback removes it too.
        Exec("CREATE TRIGGER TEST_" + t + "_" + op + " AFTER " + op + " ON " + t +
             " BEGIN INSERT INTO TEST_WRITES (W) VALUES ('" + t + " " + op + " ' || " + row + ".F_ID); END");
      }
    }
  }
  // Reads the record in firing order. It takes its own session, so it is meant to be called once
  // the save has committed.
  V Writes() {
    V out;
    auto s = db_->Acquire();
    EXPECT_TRUE(s);
    auto r = store::Guard([&] {
      soci::rowset<std::string> rows = (**s).prepare << "SELECT W FROM TEST_WRITES ORDER BY N";
      for (const auto& w : rows) out.push_back(w);
    });
    EXPECT_TRUE(r) << r.error().message;
    return out;
  }
  // Makes inserts of the key into the table fail.
  void RefuseKey(const std::string& table, const std::string& key) {
    // RAISE(ABORT) undoes just the refused statement and leaves the transaction open. Earlier
    // writes of the set therefore stay until the caller rolls back, which is what the failure test
    // relies on. The trigger name holds the table but not the key, so a table can have one refusal
    // at a time.
    Exec("CREATE TRIGGER TEST_REFUSE_" + table + " BEFORE INSERT ON " + table + " WHEN NEW.F_ID = '" + key +
         "' BEGIN SELECT RAISE(ABORT, 'refused " + key + "'); END");
  }
  long long Rows(const std::string& table) { return Count("SELECT COUNT(*) FROM " + table); }
  // Seeded rows count as well, so a caller compares the sum with what it inserted itself.
  long long AllRows() {
    long long n = 0;
    for (const auto& t : kTables) n += Rows(t);
    return n;
  }
  // Plays the caller of SaveBill: it owns the transaction and commits only after SaveBill has
  // succeeded. An error from opening, saving or committing comes back as the result.
  Result<void> SaveAndCommit(const BillAssistDTO& set) {
    auto tx = store::Tx::Begin(*db_);
    if (!tx) return Fail(tx.error());
    CashAssistService service(db_);
    if (auto r = service.SaveBill(*tx, set); !r) return r;  // the guard rolls back
    return tx->Commit();
  }
};

TEST_P(SaveBillTest, ItemAssignmentAndStatisticsRowWriteExactlyThoseRows) {
  BillAssistDTO set;
  set.Consumes = {Item("C1")};
  set.ConsumeWorkers = {Assignment("K1")};
  set.StatisticSaveDTO.WorkerQueueStatisticsList = {StatRow("S1")};
  ASSERT_TRUE(SaveAndCommit(set));
  // One item, one assignment and one statistics row make 3. The bill, tea bill and reservation in
  // the set have no id here, and the total shows that no row is written for them.
  EXPECT_EQ(AllRows(), 3);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUME WHERE F_ID = 'C1' AND F_RECEIVEID = 'B1'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUMEWORKER WHERE F_ID = 'K1' AND F_WORKERID = 'W1'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS WHERE F_ID = 'S1' AND F_TURNTIME = 1"), 1);
}

TEST_P(SaveBillTest, WritesInOrderAndAppliesEveryDeletion) {
  Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID) VALUES ('K8', 'C1'), ('K9', 'C1')");
  // S9, H9 and V9 name no clock. Removing K8 and K9 cannot take them along, so their deletions in
  // the record come from the ID lists alone.
  Exec("INSERT INTO T_WORKERQUEUESTATISTICS (F_ID) VALUES ('S9')");
  Exec("INSERT INTO T_WORKERQUEUESTATISTICS_H (F_ID) VALUES ('H9')");
  Exec("INSERT INTO T_VIRTUALSTATISTICS (F_ID) VALUES ('V9')");
  // The stored version equals the one the set carries, 4, and the write leaves 5. As the row
  // exists, the bill shows up as an UPDATE while the other saved rows are INSERTs.
  Exec("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_VERSION) VALUES ('B1', '0101', 4)");
  RecordWrites();
  BillAssistDTO set;
  set.Receive.id = "B1";
  set.Receive.shop_id = "0101";
  set.Receive.version = 4;
  set.Destine.id = "D1";
  set.TeaBill.id = "T1";
  set.Consumes = {Item("C1"), Item("C2")};
  set.ConsumeWorkers = {Assignment("K1")};
  set.DeleteConsumeWorkers = {Assignment("K8"), Assignment("K9")};
  store::GratistConsume g;
  g.id = "F1";
  set.GratistConsumes = {g};
  auto& st = set.StatisticSaveDTO;
  st.WorkerQueueStatisticsList = {StatRow("S1")};
  st.DeleteWorkerQueueStatisticsIDs = {"S9"};
  st.WorkerQueueStatisticsHList = {StatRow("H1")};
  st.DeleteWorkerQueueStatisticsHIDs = {"H9"};
  st.VirtualStatisticsList = {VirtualRow("V1")};
  st.DeleteVirtualStatisticsIds = {"V9"};
  ASSERT_TRUE(SaveAndCommit(set));
  // Within a table the saved rows come before the deletions, for example K1 before K8 and K9. The
  // reservation is written last.
  EXPECT_EQ(Writes(), (V{"T_RECEIVE UPDATE B1", "T_CONSUME INSERT C1", "T_CONSUME INSERT C2",
                         "T_CONSUMEWORKER INSERT K1", "T_CONSUMEWORKER DELETE K8", "T_CONSUMEWORKER DELETE K9",
                         "T_GRATISTCONSUME INSERT F1", "T_TEABILL INSERT T1", "T_WORKERQUEUESTATISTICS INSERT S1",
                         "T_WORKERQUEUESTATISTICS DELETE S9", "T_WORKERQUEUESTATISTICS_H INSERT H1",
                         "T_WORKERQUEUESTATISTICS_H DELETE H9", "T_VIRTUALSTATISTICS INSERT V1",
                         "T_VIRTUALSTATISTICS DELETE V9", "T_DESTINE INSERT D1"}));
  // Writing the bill raises its version.
  EXPECT_EQ(Count("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = 'B1'"), 5);
}

TEST_P(SaveBillTest, ChangeSetThatOnlyDeletesDeletesWhatItLists) {
  // K7 and S8 are not listed for deletion. They show that a deletion goes by key and does not
  // clear the table or the item's other clocks.
  Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID) VALUES ('K7', 'C1'), ('K8', 'C1'), ('K9', 'C1')");
  Exec("INSERT INTO T_WORKERQUEUESTATISTICS (F_ID) VALUES ('S8'), ('S9')");
  Exec("INSERT INTO T_WORKERQUEUESTATISTICS_H (F_ID) VALUES ('H9')");
  Exec("INSERT INTO T_VIRTUALSTATISTICS (F_ID) VALUES ('V9')");
  BillAssistDTO set;
  set.DeleteConsumeWorkers = {Assignment("K8"), Assignment("K9")};
  set.StatisticSaveDTO.DeleteWorkerQueueStatisticsIDs = {"S9"};
  set.StatisticSaveDTO.DeleteWorkerQueueStatisticsHIDs = {"H9"};
  set.StatisticSaveDTO.DeleteVirtualStatisticsIds = {"V9"};
  // A returned item's assignments only ride along for the announcement.
  set.ReturnedConsumeWorkers = {Assignment("K7")};
  ASSERT_TRUE(SaveAndCommit(set));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUMEWORKER WHERE F_ID = 'K7'"), 1);
  // One row left, and the line above found K7, so K8 and K9 are gone.
  EXPECT_EQ(Rows("T_CONSUMEWORKER"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS WHERE F_ID = 'S8'"), 1);
  EXPECT_EQ(Rows("T_WORKERQUEUESTATISTICS"), 1);
  EXPECT_EQ(Rows("T_WORKERQUEUESTATISTICS_H"), 0);
  EXPECT_EQ(Rows("T_VIRTUALSTATISTICS"), 0);
}

// An assignment the set removes takes its turns along: its rows in the current, cleared and
// mixed-queueing tables go in the same transaction; another clock's rows stay.
TEST_P(SaveBillTest, RemovedAssignmentTakesItsStatisticsRows) {
  Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID) VALUES ('K7', 'C1'), ('K8', 'C1')");
  // S8B belongs to clock K8 but to shop 0202, while the set is for 0101. It is expected to go with
  // S8, so the removal follows the clock and not the shop.
  Exec("INSERT INTO T_WORKERQUEUESTATISTICS (F_ID, F_CONSUMEWORKERID, F_SHOPID) VALUES ('S7', 'K7', '0101'), "
       "('S8', 'K8', '0101'), ('S8B', 'K8', '0202')");
  Exec("INSERT INTO T_WORKERQUEUESTATISTICS_H (F_ID, F_CONSUMEWORKERID) VALUES ('H7', 'K7'), ('H8', 'K8')");
  Exec("INSERT INTO T_VIRTUALSTATISTICS (F_ID, F_CONSUMEWORKERID, F_SHOPID) VALUES ('V7', 'K7', '0101'), "
       "('V8', 'K8', '0101')");
  BillAssistDTO set;
  set.ShopID = "0101";
  set.Consumes = {Item("C1")};
  set.ConsumeWorkers = {Assignment("K7")};
  // The set lists no statistics IDs. S8, S8B, H8 and V8 disappear only because their clock K8 is
  // removed, and the K7 rows stay.
  set.DeleteConsumeWorkers = {Assignment("K8")};
  ASSERT_TRUE(SaveAndCommit(set));
  // Sorted by key, so the comparison does not depend on the order in which the database returns
  // rows.
  auto ids = [&](const std::string& table) {
    V out;
    auto s = db_->Acquire();
    EXPECT_TRUE(s);
    auto r = store::Guard([&] {
      soci::rowset<std::string> rows = (**s).prepare << "SELECT F_ID FROM " + table + " ORDER BY F_ID";
      for (const auto& id : rows) out.push_back(id);
    });
    EXPECT_TRUE(r) << r.error().message;
    return out;
  };
  EXPECT_EQ(ids("T_CONSUMEWORKER"), V{"K7"});
  EXPECT_EQ(ids("T_WORKERQUEUESTATISTICS"), V{"S7"});
  EXPECT_EQ(ids("T_WORKERQUEUESTATISTICS_H"), V{"H7"});
  EXPECT_EQ(ids("T_VIRTUALSTATISTICS"), V{"V7"});
}

TEST_P(SaveBillTest, ExistingRowsAreUpdatedByKey) {
  // The stored amount is 1 and the set brings 3. A single row holding 3 means the write found C1
  // by its key instead of adding a second row.
  Exec("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_AMOUNT) VALUES ('C1', 'B1', 1)");
  BillAssistDTO set;
  auto c = Item("C1");
  c.amount = 3;
  set.Consumes = {c};
  ASSERT_TRUE(SaveAndCommit(set));
  EXPECT_EQ(Rows("T_CONSUME"), 1);
  EXPECT_EQ(Count("SELECT F_AMOUNT FROM T_CONSUME WHERE F_ID = 'C1'"), 3);
}

// A write that fails ends SaveBill with its error; what was written before goes with the
// caller's rollback, and nothing after it is tried.
TEST_P(SaveBillTest, FailedWriteLeavesNothingOfTheSet) {
  struct Case {
    const char* name;
    const char* table;
    const char* key;
  };
  // The reservation comes last, so refusing D1 fails after the rest of the set has been written.
  // Refusing C3 fails while C1 and C2 are written and the assignments are still to come.
  for (const Case& c : {Case{"the last statement (reservation) fails", "T_DESTINE", "D1"},
                        Case{"the third item fails", "T_CONSUME", "C3"}}) {
    SCOPED_TRACE(c.name);
    // Committed before the save and listed for deletion in the set. When the reservation fails K9
    // has already been deleted, so the rollback must bring it back.
    Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID) VALUES ('K9', 'C1')");
    RefuseKey(c.table, c.key);
    BillAssistDTO set;
    set.Receive.id = "B1";
    set.Receive.shop_id = "0101";
    set.Consumes = {Item("C1"), Item("C2"), Item("C3")};
    set.ConsumeWorkers = {Assignment("K1")};
    set.DeleteConsumeWorkers = {Assignment("K9")};
    set.StatisticSaveDTO.WorkerQueueStatisticsList = {StatRow("S1")};
    set.StatisticSaveDTO.VirtualStatisticsList = {VirtualRow("V1")};
    set.Destine.id = "D1";
    auto r = SaveAndCommit(set);
    ASSERT_FALSE(r);
    // The trigger's own text must be in the error. This proves that the save failed at the
    // intended write and not for some other reason.
    EXPECT_NE(r.error().message.find(std::string("refused ") + c.key), std::string::npos) << r.error().message;
    EXPECT_EQ(AllRows(), 1);  // only K9, as before
    EXPECT_EQ(Count("SELECT COUNT(*) FROM T_CONSUMEWORKER WHERE F_ID = 'K9'"), 1);
    // Clears the refusal and the K9 row before the next case, which inserts K9 again and must fail
    // only at its own key.
    Exec(std::string("DROP TRIGGER TEST_REFUSE_") + c.table);
    Exec("DELETE FROM T_CONSUMEWORKER");
  }
}

// ---- queue statistics of a bill's clocks, loaded from the database ----

class BillStatisticsTest : public SaveBillTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the inserts below need its database.
    SaveBillTest::SetUp();
    Exec("INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES, F_FALLTIME, F_SHOPID) VALUES ('G1', '足底按摩', 60, 1, "
         "'0101')");
    Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H1', '足疗师', 0), ('H2', '按摩师', 0)");
    Exec("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SHOPID) VALUES ('W1', '101', '小丽', '0101'), "
         "('W2', '102', '小美', '0101')");
    // G1 is mixed between H1 and H2. A clock on H1 therefore also gives a row in
    // T_VIRTUALSTATISTICS for H2.
    Exec("INSERT INTO T_HEADSHIPMIXED (F_GOODSID, F_SHOPID, F_CASCADEHEADSHIP) VALUES ('G1', '0101', 'H1,H2')");
  }
  // Generates the bill's statistics and writes them with the items through SaveBill.
  void GenerateAndSave(std::vector<store::Consume> items, std::vector<store::ConsumeWorker> clocks) {
    // Generating and saving share one transaction, so the statistics rest on the same state that
    // SaveBill then changes. A failed ASSERT ends this helper without the commit, but the calling
    // test goes on.
    auto tx = store::Tx::Begin(*db_);
    ASSERT_TRUE(tx);
    auto st = queue::GenerateWorkerQueueStatistic(*tx, items, clocks, "0101", "U1");
    ASSERT_TRUE(st) << st.error().message;
    BillAssistDTO set;
    set.Consumes = items;
    set.ConsumeWorkers = clocks;
    set.StatisticSaveDTO = *st;
    ASSERT_TRUE(SaveBill(*tx, set));
    ASSERT_TRUE(tx->Commit());
  }
};

TEST_P(BillStatisticsTest, NewClockThenTechnicianChange) {
  // 02:00 UTC is 10:00 at UTC+8, the same time as the item's enter_datetime.
  app::ScopedClock clock(app::SysTime(sys_days{year{2024} / 5 / 1}) + hours(2));  // 10:00 in the shop
  auto item = Item("C1");
  // The amount carries over into the turns: both statistics rows below are expected with
  // F_TURNTIME 2.
  item.amount = 2;
  auto k = Assignment("K1", "W1");
  GenerateAndSave({item}, {k});
  // The conditions sit in one query, so a single row has to satisfy them together.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS WHERE F_CONSUMEWORKERID = 'K1' AND F_WORKERID = "
                  "'W1' AND F_HEADSHIPID = 'H1' AND F_TURNTIME = 2 AND F_QUEUESTATE = 2 AND F_TYPE = '正常' AND "
                  "F_SHOPID = '0101' AND F_USERID = 'U1'"),
            1);
  // The clock itself is on H1. The extra row stands for H2, the other headship in the goods' mixed
  // list.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_VIRTUALSTATISTICS WHERE F_CONSUMEWORKERID = 'K1' AND F_HEADSHIPID = 'H2' "
                  "AND F_TURNTIME = 2 AND F_TYPE = '混排自动加一轮'"),
            1);
  EXPECT_EQ(Rows("T_VIRTUALSTATISTICS"), 1);

  // The same clock handed to W2 rewrites its rows instead of adding new ones.
  clock.Advance(minutes(5));
  // The clock keeps its id K1, and its rows from the first save are in the database by now, so
  // generating finds them and changes them.
  k.worker_id = "W2";
  GenerateAndSave({item}, {k});
  EXPECT_EQ(Rows("T_WORKERQUEUESTATISTICS"), 1);
  auto rows = store::ListStatisticsByClock(*db_, store::StatisticsStore::kCurrent, "0101", "K1");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].worker_id, "W2");
  // The remark names the technicians by their F_ID, 101 and 102, not by the archive keys W1 and W2
  // that worker_id holds.
  EXPECT_EQ((*rows)[0].remark, "101->102");
  // The planned start moves to the time of the change, 10:05, while date_time keeps the 10:00 of
  // the first save.
  EXPECT_EQ((*rows)[0].start_time_by_plan, At(10, 5));
  EXPECT_EQ((*rows)[0].date_time, At(10));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_VIRTUALSTATISTICS WHERE F_WORKERID = 'W2'"), 1);
  EXPECT_EQ(Rows("T_VIRTUALSTATISTICS"), 1);
}

TEST_P(BillStatisticsTest, ClockOfAnUnknownItemIsSkippedAndAMissingHeadshipIsAnError) {
  // The bill holds C2 alone, whereas Assignment points K1 at C1. The clock has no item to count
  // for, so the call succeeds with an empty list.
  std::vector<store::Consume> items{Item("C2")};
  auto st = queue::GenerateWorkerQueueStatistic(*db_, items, {Assignment("K1")}, "0101", "U1");
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_TRUE(st->WorkerQueueStatisticsList.empty());
  auto k = Assignment("K2");
  // With consume_id on C2 the clock is no longer skipped. The headship, which has no row in
  // T_HEADSHIP, is then what makes the call fail.
  k.consume_id = "C2";
  k.headship_id = "NOPE";
  st = queue::GenerateWorkerQueueStatistic(*db_, items, {k}, "0101", "U1");
  EXPECT_FALSE(st);
}

SPA_STORE_BACKENDS(SaveBillTest);
// Deriving from SaveBillTest does not bring its backends along. A parameterised suite runs only
// for the values it is instantiated with, so each of the two needs its own line.
SPA_STORE_BACKENDS(BillStatisticsTest);

}  // namespace bill_save_service_test
}  // namespace spa::bill
