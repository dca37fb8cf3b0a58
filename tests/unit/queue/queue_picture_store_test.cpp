// The queue picture against the store, on both SQLite backends: what a load reads, what a
// save writes (rows, dropped rows, statistics, the snapshot), a failed save changing
// nothing, and an update of an unchanged shop writing nothing.
#include <gtest/gtest.h>

#include <chrono>

#include "app/clock.hpp"
#include "queue/dynamic_order.hpp"
#include "queue/fixed_order.hpp"
#include "queue/queue_picture.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::queue {
namespace queue_picture_store_test {

using namespace std::chrono;
using store::Backend;

// Exercises the way from database to queue picture and back. SetUp fills one small shop, Load
// reads it into a QueuePicture, a test derives changes through MakeChanges, OrderFixed,
// OrderDynamic or Arrange, and SaveQueueChanges writes them. The expected sums and strings are
// worked out from the rows SetUp inserts, so changing a fixture row shifts expectations in several
// tests. The fixture's clock and the At(12) handed to the calls name the same shop moment and have
// to move together. What a save did is read back with SQL through Rows and Count, or by loading
// again.
core::WallTime At(int h, int mi = 0, unsigned day = 1) {
  return core::WallTime(local_days{year{2024} / 5 / day}) + hours(h) + minutes(mi);
}

class QueuePictureStore : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    clock_.emplace(sys_days{year{2024} / 5 / 1} + hours(12) - hours(8));  // 12:00 in the shop
    Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H1', '足疗技师', 0)");
    Exec("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_STATE, F_SHOPID, F_TELEPHONE) VALUES "
         "('W1', '001', '小红', '女', '正常', '0101', '139'), ('W2', '002', '小兰', '女', '正常', '0101', ''), "
         "('W3', '003', '小青', '女', '正常', '0101', ''), ('W4', '004', '小紫', '女', '离职', '0101', '')");
    Exec("INSERT INTO T_SCHEDULE (F_ID, F_NAME, F_TIME, F_TIMEOFF, F_SHOPID) VALUES "
         "('S1', '早班', '2024-01-01 09:00:00', '2024-01-01 18:00:00', '0101')");
    // Q3 is inserted first, so the expected order Q1, Q2, Q3 has to come from the load and not
    // from the order of insertion. Q9 has the same headship but belongs to shop 0202; it shows
    // whether a load or a save reaches beyond its own shop.
    Exec("INSERT INTO T_WORKERQUEUE (F_ID, F_WORKERID, F_HEADSHIPID, F_CURRENTINDEX, F_ORIGINALINDEX, F_TRUNTIMES, "
         "F_WORKERSTATE, F_QUEUESTATE, F_SHOPID, F_ISOVERTIME, F_SCHEDULEID, F_NEXTINDEX, F_LASTINDEX, F_ISWORK, "
         "F_ASSISTANT, F_ISTHEWATCH, F_BEFORESPELLINDEX, F_LASTTURNTIME, F_ISOUT, F_ISAPPLYOVERTIME, F_ISBREAKTIME) "
         "VALUES "
         "('Q3', 'W3', 'H1', 3, 3, 0, 4, 2, '0101', 0, NULL, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0), "
         "('Q1', 'W1', 'H1', 1, 1, 0, 1, 2, '0101', 0, 'S1', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0), "
         "('Q2', 'W2', 'H1', 2, 2, 0, 1, 2, '0101', 0, NULL, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0), "
         "('Q9', 'W9', 'H1', 1, 1, 0, 1, 2, '0202', 0, NULL, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0)");
    Param("WorkerQueueType", "0");
    Param("IsUserWorkerQueueTime", "1");
    Param("WorkerQueueStartTime", "08:00:00");
    // The end is earlier in the day than the start, so at 12:00 on 1 May the window runs from
    // 08:00 that day to 02:00 on 2 May.
    Param("WorkerQueueEndTime", "02:00:00");  // past midnight
    // A running clock of W2 on bill B1 (two clocks of one bill), one ended clock of W1.
    Exec("INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES, F_FALLTIME, F_ISSMALL, F_HEADSHIPTRAIT) VALUES "
         "('G1', '足疗', 60, 1, 0, 0)");
    Exec("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_CHECKOUTID) VALUES ('B1', '0101', NULL), ('B0', '0101', NULL)");
    // C1 has started, C2 has not, and C0 ended at 10:00. W2 therefore has two unfinished clocks on
    // B1, while W1's K0 on C0 is over, although neither bill has a checkout id.
    Exec("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_ENDDATETIME, "
         "F_ENTERDATETIME) VALUES ('C1', 'B1', 'G1', 1, '2024-05-01 11:00:00', NULL, '2024-05-01 10:55:00'), "
         "('C2', 'B1', 'G1', 1, NULL, NULL, '2024-05-01 10:56:00'), "
         "('C0', 'B0', 'G1', 1, '2024-05-01 09:00:00', '2024-05-01 10:00:00', '2024-05-01 08:55:00')");
    Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
         "F_ISADDCLOCK, F_SelClock) VALUES ('K1', 'C1', 'B1', 'H1', 'W2', 0, 0, 0), "
         "('K2', 'C2', 'B1', 'H1', 'W2', 0, 0, 0), ('K0', 'C0', 'B0', 'H1', 'W1', 0, 0, 0)");
    // Statistics: W1 served one turn and was zeroed; W2 has two clocks of one bill and a
    // reward of 2; W3 a cleared row of today; one row of yesterday.
    Stat("T_WORKERQUEUESTATISTICS", "T1", "W1", "2024-05-01 09:00:00", "正常", 1, "'K0'", "'2024-05-01 09:00:00'");
    Stat("T_WORKERQUEUESTATISTICS", "T2", "W1", "2024-05-01 11:00:00", "清零", 1, "NULL", "NULL");
    Stat("T_WORKERQUEUESTATISTICS", "T3", "W2", "2024-05-01 10:55:00", "正常", 1, "'K1'", "'2024-05-01 10:55:00'");
    Stat("T_WORKERQUEUESTATISTICS", "T4", "W2", "2024-05-01 10:56:00", "正常", 1, "'K2'", "'2024-05-01 10:56:00'");
    // The reward is stored as a negative turn, so W2's plain sum is 1 + 1 - 2 = 0.
    Stat("T_WORKERQUEUESTATISTICS", "T5", "W2", "2024-05-01 11:30:00", "奖钟", -2, "NULL", "NULL");
    // This row goes into the _H table, so the sum of 1 expected for W3 shows that a load adds up
    // both tables.
    Stat("T_WORKERQUEUESTATISTICS_H", "T6", "W3", "2024-05-01 08:30:00", "正常", 1, "NULL", "NULL");
    // One second before the window opens. The 5 turns make a slip visible: W3 would come to 6
    // instead of 1.
    Stat("T_WORKERQUEUESTATISTICS", "T7", "W3", "2024-05-01 07:59:59", "正常", 5, "NULL", "NULL");
  }
  void TearDown() override {
    clock_.reset();
    StoreTest::TearDown();
  }
  void Param(const std::string& name, const std::string& value) {
    // F_ID and F_KEY both receive the parameter name, so a test that changes a value SetUp already
    // wrote uses an UPDATE by F_ID, and Param serves names not yet present. The value is pasted
    // into the SQL text and must not contain a single quote.
    Exec("INSERT INTO T_WORKERQUEUEPARAMETER (F_ID, F_VALUE, F_SHOPID, F_KEY) VALUES ('" + name + "', '" + value +
         "', '0101', '" + name + "')");
  }
  void Stat(const std::string& table, const std::string& id, const std::string& worker, const std::string& at,
            const std::string& type, int turns, const std::string& clock, const std::string& plan) {
    // Unlike the other texts, clock and plan are pasted in without quotes: a caller passes NULL or
    // a value carrying its own quotes. The type fills F_TYPE_REPORT as well, and F_QUEUESTATE is
    // fixed at 2.
    Exec("INSERT INTO " + table +
         " (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_QUEUESTATE, F_TURNTIME, F_CONSUMEWORKERID, "
         "F_SHOPID, F_TYPE_REPORT, F_STARTTIMEBYPLAN) VALUES ('" +
         id + "', '" + worker + "', 'H1', '" + at + "', '" + type + "', 2, " + std::to_string(turns) + ", " + clock +
         ", '0101', '" + type + "', " + plan + ")");
  }
  QueuePicture Load() {
    auto p = LoadQueuePicture(*db_, "0101", At(12));
    // A failed load is reported but does not stop the test; the caller goes on with an empty
    // picture. A size ASSERT before indexing into one of its lists keeps such a failure from
    // becoming an access out of range.
    EXPECT_TRUE(p) << p.error().message;
    return p ? *p : QueuePicture{};
  }
  std::string Rows() {
    std::string out;
    auto s = db_->Acquire();
    // There is no shop filter, so comparing this text also shows that a save left the other shop's
    // Q9 alone. A row reads as id, colon, current index, turns, worker state, queue state and next
    // index, with a blank after it. The columns must not be NULL, because get<int> without a
    // default throws on NULL.
    soci::rowset<soci::row> rs = ((**s).prepare << "SELECT F_ID, F_CURRENTINDEX, F_TRUNTIMES, F_WORKERSTATE, "
                                                   "F_QUEUESTATE, F_NEXTINDEX FROM T_WORKERQUEUE ORDER BY F_ID");
    for (const auto& r : rs)
      out += r.get<std::string>(0) + ":" + std::to_string(r.get<int>(1)) + "," + std::to_string(r.get<int>(2)) + "," +
             std::to_string(r.get<int>(3)) + "," + std::to_string(r.get<int>(4)) + "," +
             std::to_string(r.get<int>(5)) + " ";
    return out;
  }

  // Optional so that SetUp can set the clock after the base fixture is up and TearDown can release
  // it before the base goes down.
  std::optional<app::ScopedClock> clock_;
};

TEST_P(QueuePictureStore, LoadsTheShopsPictureInKeyOrder) {
  auto p = Load();
  std::vector<std::string> ids;
  for (const auto& r : p.loaded) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"Q1", "Q2", "Q3"}));
  // Right after a load both lists have to agree. Changes are later found by comparing proposed
  // rows with loaded, so a difference here would look like an edit.
  EXPECT_EQ(p.rows, p.loaded);
  EXPECT_EQ(p.workers.size(), 3u);  // the one who left is not in the queue
  EXPECT_EQ(p.schedules.size(), 1u);
  EXPECT_EQ(p.headships.size(), 1u);
  EXPECT_EQ(p.window_start, "2024-05-01 08:00:00");
  EXPECT_EQ(p.window_end, "2024-05-02 02:00:00");
  ASSERT_EQ(p.clocks.size(), 2u);  // both clocks of the open bill, the started one first
  // The order is part of the expectation: K2, on item C2 without a start time, comes ahead of K1,
  // whose item C1 started at 11:00.
  EXPECT_EQ(p.clocks[0].id, "K2");
  EXPECT_EQ(p.clocks[1].id, "K1");
  // Zeroing clears W1's turn; W2's reward counts negative; W3's cleared row counts, the
  // row before the window does not.
  EXPECT_EQ(p.turn_sums, (PairTotals{{{"W1", "H1"}, 0}, {{"W2", "H1"}, 0}, {{"W3", "H1"}, 1}}));
  EXPECT_TRUE(p.one_turn_per_bill.empty());
}

TEST_P(QueuePictureStore, OneTurnPerBillCountsBillsAndAddsTheTurnsOfRowsWithoutClock) {
  // The totals per bill are loaded once a headship is listed here; the test above expects them
  // empty. K1 and K2 share bill B1 and count 1 together, so the reward brings W2 to 1 - 2 = -1.
  // W3's row names no clock, and its 1 turn is added as it stands.
  Param("OneTurnPerOrderHeadShip", "H1");
  auto p = Load();
  // W1: one bill, then zeroed; W2: one bill of two clocks and a reward of 2.
  EXPECT_EQ(p.one_turn_per_bill, (PairTotals{{{"W1", "H1"}, 0}, {{"W2", "H1"}, -1}, {{"W3", "H1"}, 1}}));
}

TEST_P(QueuePictureStore, LoadsEveryAggregateTheParametersAskFor) {
  for (auto [name, value] : {std::pair{"IsOverTimeByAptoticQueue", "1"}, {"IsUseHeadShipMixed", "1"},
                             {"IsAddClockPrior", "1"}, {"IsUserHeadShipSchedule", "1"}})
    Param(name, value);
  Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H2', '推拿技师', 0)");
  // V1 gives W1 one turn in H2, a headship in which W1 has no queue row. It is the source of both
  // the mixed turns and, further down, the mixed clock.
  Exec("INSERT INTO T_VIRTUALSTATISTICS (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_TURNTIME, "
       "F_CONSUMEWORKERID, F_SHOPID) VALUES ('V1', 'W1', 'H2', '2024-05-01 11:00:00', '正常', 1, 'K1', '0101')");
  Exec("INSERT INTO T_HEADSHIPSCHEDULE (F_ID, F_SHOPID, F_SCHEDULEID, F_HEADSHIPID, F_CONDITION, F_PLUSTURN, "
       "F_ACTIVETIME) VALUES ('R1', '0101', 'S1', 'H1', 0, 2, '10:00:00')");
  auto p = Load();
  EXPECT_EQ(p.mixed_turns, (PairTotals{{{"W1", "H2"}, 1}}));
  EXPECT_EQ(p.append_clock_marks, (std::set<WorkerHeadship>{{"W1", "H1"}, {"W2", "H1"}, {"W3", "H1"}}));
  EXPECT_EQ(p.headship_schedules.size(), 1u);
  EXPECT_TRUE(p.overtime_turns.empty());
  EXPECT_TRUE(p.mixed_clocks.empty());  // the fixed queue reads no mixed clocks

  // The same V1 row is now expected as a mixed clock, since the queue type alone decides whether
  // that list is read.
  Exec("UPDATE T_WORKERQUEUEPARAMETER SET F_VALUE = '1' WHERE F_ID = 'WorkerQueueType'");
  p = Load();
  ASSERT_EQ(p.mixed_clocks.size(), 1u);
  EXPECT_EQ(p.mixed_clocks[0].worker_id, "W1");
  EXPECT_EQ(p.mixed_clocks[0].headship_id, "H2");
  // With dynamic type 3 the list that held one entry a moment ago is empty on a fresh load.
  Param("DynamicQueueType", "3");
  EXPECT_TRUE(Load().mixed_clocks.empty());
}

TEST_P(QueuePictureStore, DynamicLoadReadsClockTimes) {
  Exec("UPDATE T_WORKERQUEUEPARAMETER SET F_VALUE = '1' WHERE F_ID = 'WorkerQueueType'");
  auto p = Load();
  ASSERT_EQ(p.clock_times.size(), 2u);
  EXPECT_EQ(p.clock_times[1].worker_id, "W2");
  // W2 has C1, started at 11:00, and C2 without a start. The missing start must not disturb the
  // maximum.
  EXPECT_EQ(p.clock_times[1].max_start_time_by_goods, core::Datetime(At(11)));
  EXPECT_TRUE(p.turn_sums.empty());
}

TEST_P(QueuePictureStore, SaveWritesRowsDeletesDroppedRowsAndInsertsStatisticsAndSnapshot) {
  auto p = Load();
  auto rows = p.rows;
  // The rows are in key order, so index 2 is Q3 and index 0 is Q1. Nothing names Q3 as deleted;
  // MakeChanges has to find it by comparing the shortened list with the picture.
  rows.erase(rows.begin() + 2);  // Q3 dropped
  rows[0].trun_times = 7;
  auto changes = MakeChanges(p, rows);
  EXPECT_EQ(changes.deleted_ids, (std::vector<std::string>{"Q3"}));
  store::WorkerQueueStatistics s;
  s.worker_id = "W3";
  s.headship_id = "H1";
  s.type = s.type_report = store::kStatSkipped;
  s.turn_time = 1;
  // Two equal rows without id or time: the save has to stamp both with its own time and give each
  // an id of its own, which the two counts below check.
  changes.statistics = {s, s};
  ASSERT_TRUE(SaveQueueChanges(*db_, p, changes, At(12, 30)));

  // Q1 carries its 7 turns and Q3 is gone, while Q2 and the other shop's Q9 stand as SetUp left
  // them.
  EXPECT_EQ(Rows(), "Q1:1,7,1,2,1 Q2:2,0,1,2,2 Q9:1,0,1,2,1 ");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS WHERE F_TYPE = '跳钟' AND F_SHOPID = '0101' AND "
                  "F_ID LIKE '0101-%' AND F_DATETIME >= '2024-05-01 12:30:00' AND F_DATETIME < '2024-05-01 12:30:01'"),
            2);
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT F_ID) FROM T_WORKERQUEUESTATISTICS WHERE F_TYPE = '跳钟'"), 2);
  auto files = store::WorkerQueueChangeFileTable().Select(*db_, "WHERE F_SHOPID = :shop ORDER BY F_ID", "0101");
  ASSERT_TRUE(files);
  ASSERT_EQ(files->size(), 1u);
  const auto& f = files->front();
  EXPECT_EQ(f.type, 1);
  EXPECT_EQ(f.datetime, core::Datetime(At(12, 30)));
  auto before = Json::parse(f.start_file);
  auto after = Json::parse(f.end_file);
  // The start file describes the queue as loaded and the end file as saved, hence three entries
  // against two.
  ASSERT_EQ(before.size(), 3u);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(before[0]["workerShowId"], "001");
  EXPECT_EQ(before[0]["headshipName"], "足疗技师");
  EXPECT_EQ(before[0]["scheduleName"], "早班");
  EXPECT_EQ(before[0]["phone"], "139");
  EXPECT_EQ(before[0]["lastDateTime"], "");
  EXPECT_EQ(after[0]["trunTimes"], 7);
  EXPECT_EQ(after[0]["isWait"], false);
}

TEST_P(QueuePictureStore, FailedDeleteRollsTheWholeSaveBack) {
  // The trigger refuses deletes only, so the change to Q1 and the new statistics row would succeed
  // by themselves. They can vanish again only if they share one transaction with the delete.
  Exec("CREATE TRIGGER no_delete BEFORE DELETE ON T_WORKERQUEUE BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto p = Load();
  auto before = Rows();
  auto rows = p.rows;
  rows.erase(rows.begin() + 2);
  rows[0].trun_times = 7;
  auto changes = MakeChanges(p, rows);
  store::WorkerQueueStatistics s;
  s.worker_id = "W3";
  s.headship_id = "H1";
  s.type = store::kStatSkipped;
  changes.statistics = {s};
  auto saved = SaveQueueChanges(*db_, p, changes, At(12, 30));
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().message.find("refused"), std::string::npos) << saved.error().message;
  EXPECT_EQ(Rows(), before);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS WHERE F_TYPE = '跳钟'"), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUECHANGEFILE"), 0);
}

TEST_P(QueuePictureStore, UpdatingAnUnchangedShopWritesNothing) {
  for (const char* type : {"0", "1"}) {
    SCOPED_TRACE(type);
    // Both rounds use the same database, so the dynamic round starts from whatever the fixed round
    // saved.
    Exec(std::string("UPDATE T_WORKERQUEUEPARAMETER SET F_VALUE = '") + type + "' WHERE F_ID = 'WorkerQueueType'");
    auto order = [&](const QueuePicture& p) {
      return p.IsDynamic() ? OrderDynamic(p, At(12)) : OrderFixed(p, At(12));
    };
    auto first = Load();
    // The first pass may still settle the fixture's rows, so what it writes is not checked. The
    // baseline is taken after it, and the second pass is the one that has to be quiet.
    ASSERT_TRUE(SaveQueueChanges(*db_, first, order(first), At(12)));
    auto rows = Rows();
    auto files = Count("SELECT COUNT(*) FROM T_WORKERQUEUECHANGEFILE");
    auto statistics = Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS");
    auto second = Load();
    auto changes = order(second);
    EXPECT_FALSE(changes.Changes(second.loaded));
    EXPECT_TRUE(changes.events.empty());
    ASSERT_TRUE(SaveQueueChanges(*db_, second, changes, At(12)));
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUECHANGEFILE"), files);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS"), statistics);
  }
}

TEST_P(QueuePictureStore, FixedUpdateChargesTheSkippedStoppedTechnicianOnce) {
  // W1 moves to position 4, behind the stopped W3, and takes a clock.
  Exec("UPDATE T_WORKERQUEUE SET F_CURRENTINDEX = 4 WHERE F_ID = 'Q1'");
  Exec("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_ENDDATETIME, "
       "F_ENTERDATETIME) VALUES ('C5', 'B0', 'G1', 1, '2024-05-01 11:50:00', NULL, '2024-05-01 11:50:00')");
  Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
       "F_ISADDCLOCK, F_SelClock) VALUES ('K5', 'C5', 'B0', 'H1', 'W1', 0, 0, 0)");
  auto p = Load();
  auto changes = OrderFixed(p, At(12));
  ASSERT_EQ(changes.statistics.size(), 1u);
  EXPECT_EQ(changes.statistics[0].worker_id, "W3");
  ASSERT_TRUE(SaveQueueChanges(*db_, p, changes, At(12)));
  auto again = Load();
  // One turn comes from the cleared row T6 and one from the skip just saved. The next pass over
  // this state must add nothing, or each refresh would charge W3 another turn.
  EXPECT_EQ(again.turn_sums[(WorkerHeadship{"W3", "H1"})], 2);
  auto next = OrderFixed(again, At(12));
  EXPECT_TRUE(next.statistics.empty());
  EXPECT_FALSE(next.Changes(again.loaded));
}

TEST_P(QueuePictureStore, ArrangementReadsTheRosterOfTheDayAndYesterdaysLastSnapshot) {
  // Written through the backend, as the back office writes its dates.
  for (auto [id, worker, month] : {std::tuple{"D1", "W1", 5u}, std::tuple{"D2", "W2", 4u}}) {
    store::Dispose d;
    d.id = id;
    d.work_id = worker;
    d.month = core::Datetime(core::WallTime(local_days{year{2024} / month / 1}));
    d.shop_id = "0101";
    d.f1 = "S1";
    ASSERT_TRUE(store::InsertDispose(*db_, d));
  }
  // F2 is the one to find: F1 is earlier the same evening, F3 belongs to today, and F4 is later
  // but in shop 0202. Without the limit on the day the latest would be [3], without the shop [4].
  Exec("INSERT INTO T_WORKERQUEUECHANGEFILE (F_ID, F_DATETIME, F_SHOPID, F_ENDFILE, F_STARTFILE, F_TYPE) VALUES "
       "('F1', '2024-04-30 20:00:00', '0101', '[1]', '[]', 1), ('F2', '2024-04-30 23:00:00', '0101', '[2]', '[]', 1), "
       "('F3', '2024-05-01 09:00:00', '0101', '[3]', '[]', 1), ('F4', '2024-04-30 23:30:00', '0202', '[4]', '[]', 1)");
  auto p = Load();
  ASSERT_TRUE(LoadRoster(*db_, p, false));
  EXPECT_EQ(p.schedule_day, 1);
  ASSERT_EQ(p.disposes.size(), 1u);
  EXPECT_EQ(p.disposes[0].work_id, "W1");
  ASSERT_TRUE(LoadRoster(*db_, p, true));
  EXPECT_EQ(p.schedule_day, 2);
  auto snapshot = LoadPreviousDaySnapshot(*db_, p);
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  EXPECT_EQ(*snapshot, "[2]");

  // The call with true left the picture on day 2, so the roster of day 1 has to be loaded again
  // before Arrange reads it from the picture.
  ASSERT_TRUE(LoadRoster(*db_, p, false));
  auto changes = Arrange(p, {}, "", At(12));
  EXPECT_EQ(changes.rows[0].schedule_id, "S1");  // W1 on the roster
  EXPECT_EQ(changes.rows[1].schedule_id, "");    // W2's roster is of another month
  ASSERT_TRUE(SaveQueueChanges(*db_, p, changes, At(12)));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUE WHERE F_ID = 'Q1' AND F_SCHEDULEID = 'S1'"), 1);
}

// A TEST_P body runs only through an instantiation; this line supplies it for the fixture, once
// per store backend.
SPA_STORE_BACKENDS(QueuePictureStore);

}  // namespace queue_picture_store_test
}  // namespace spa::queue
