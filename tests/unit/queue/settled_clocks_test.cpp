// The day's clock times and named clocks kept per settled bill between reads, on both SQLite
// backends: after every kind of change to a bill that is not open (settled, reopened, a
// technician changed after checkout, rows removed, the statistics cleared, ...), the kept
// figures equal the whole aggregate read afresh; and what is kept is really used.
#include <gtest/gtest.h>

#include <chrono>

#include "core/datetime.hpp"
#include "queue/settled_clocks.hpp"
#include "store/tables/queue.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::queue {
namespace settled_clocks_test {

using namespace std::chrono;
using store::Backend;

// Hours are added to midnight of 1 May 2024, so h may run past 23: At(26) is 02:00 on 2 May, which
// Day() uses as its end.
core::Datetime At(int h, int mi = 0) { return core::Datetime(local_days{year{2024} / 5 / 1} + hours(h) + minutes(mi)); }

// One line per row, in the order returned, so comparing two texts also compares the order of the
// rows, and a failure prints the times that differ. A field not printed here is not compared.
std::string Text(const std::vector<store::WorkerQueueStatisticsExtend>& rows) {
  std::string out;
  for (const auto& r : rows)
    out += r.worker_id + "/" + r.headship_id + " plan " + core::FormatDateTime(r.max_start_time_by_plan) + " start " +
           core::FormatDateTime(r.max_start_time_by_goods) + " end " + core::FormatDateTime(r.max_end_date_time) +
           "\n";
  return out;
}

// A std::map is walked in key order, so equal counts give equal text however the map was filled.
std::string Text(const std::map<WorkerHeadship, int>& named) {
  std::string out;
  for (const auto& [pair, n] : named) out += pair.first + "/" + pair.second + " " + std::to_string(n) + "\n";
  return out;
}

// The four combinations of the two flags, with the third member left empty. A case that sets now
// is tested on its own, since it is answered by a whole read.
const std::vector<store::ClockTimesOptions>& Variants() {
  static const std::vector<store::ClockTimesOptions> v{{false, false, {}}, {true, false, {}}, {false, true, {}},
                                                       {true, true, {}}};
  return v;
}

// Each test starts from the shop SetUp inserts, changes it with plain SQL, and lets
// ExpectSameAsWhole compare the kept figures with a fresh aggregate. The comparing read also
// brings the kept state forward, so a later comparison in the same test starts from what the
// earlier one kept.
class SettledClocks : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Open bill B1: W1 serving, W2 waiting. Settled S1: W1 ended, W2 named. Settled S2: W3,
    // whose row counts no turn.
    Exec("INSERT INTO T_CHECKOUT (F_ID, F_DATETIME, F_SHOPID) VALUES ('CO1', '2024-05-01 10:00:00', '0101'), "
         "('CO2', '2024-05-01 10:30:00', '0101')");
    Exec("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_CHECKOUTID) VALUES ('B1', '0101', NULL), ('S1', '0101', 'CO1'), "
         "('S2', '0101', 'CO2')");
    Item("C1", "B1", "'2024-05-01 11:00:00'", "NULL", "2024-05-01 10:55:00", 1);
    Item("C2", "B1", "NULL", "NULL", "2024-05-01 10:56:00", 1);
    Item("C3", "S1", "'2024-05-01 09:00:00'", "'2024-05-01 10:00:00'", "2024-05-01 08:55:00", 1);
    Item("C4", "S1", "'2024-05-01 09:10:00'", "'2024-05-01 09:50:00'", "2024-05-01 09:05:00", 1.5);
    Item("C5", "S2", "'2024-05-01 09:20:00'", "'2024-05-01 10:20:00'", "2024-05-01 09:15:00", 1);
    // W1 and W2 each have a clock on the open B1 and one on the settled S1, so a right answer
    // needs both parts. For W1 the later start, 11:00, lies on B1, while the only end, 10:00, lies
    // on S1.
    Clock("K1", "C1", "B1", "W1", 0);
    Clock("K2", "C2", "B1", "W2", 1);
    Clock("K3", "C3", "S1", "W1", 0);
    Clock("K4", "C4", "S1", "W2", 1);
    Clock("K5", "C5", "S2", "W3", 0);
    Stat("T1", "W1", "K1", "2024-05-01 10:55:00", 1);
    Stat("T2", "W2", "K2", "2024-05-01 10:56:00", 1);
    Stat("T3", "W1", "K3", "2024-05-01 08:55:00", 1);
    Stat("T4", "W2", "K4", "2024-05-01 09:05:00", 1);
    Stat("T5", "W3", "K5", "2024-05-01 09:15:00", 0);
  }
  // start and end go into the statement as they are, so the caller passes either NULL or a time
  // with its own SQL quotes. The ids and entered are quoted here and must come bare.
  void Item(const std::string& id, const std::string& bill, const std::string& start, const std::string& end,
            const std::string& entered, double amount) {
    Exec("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_ENDDATETIME, "
         "F_ENTERDATETIME) VALUES ('" + id + "', '" + bill + "', 'G1', " + std::to_string(amount) + ", " + start +
         ", " + end + ", '" + entered + "')");
  }
  void Clock(const std::string& id, const std::string& item, const std::string& bill, const std::string& worker,
             int named) {
    Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED) VALUES ('" +
         id + "', '" + item + "', '" + bill + "', 'H1', '" + worker + "', " + std::to_string(named) + ")");
  }
  // plan fills both F_DATETIME and F_STARTTIMEBYPLAN. The row is tied to its bill only through the
  // clock id, so it must name a clock that was inserted with that bill.
  void Stat(const std::string& id, const std::string& worker, const std::string& clock, const std::string& plan,
            int turns) {
    Exec("INSERT INTO T_WORKERQUEUESTATISTICS (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_TURNTIME, "
         "F_CONSUMEWORKERID, F_SHOPID, F_STARTTIMEBYPLAN) VALUES ('" + id + "', '" + worker + "', 'H1', '" + plan +
         "', '正常', " + std::to_string(turns) + ", '" + clock + "', '0101', '" + plan + "')");
  }
  // Statements on one session, so a case can hold a transaction.
  void ExecAll(const std::vector<std::string>& sql) {
    // BEGIN, the updates and COMMIT have to reach the same connection, so one session is held for
    // the whole list. An empty list runs nothing.
    auto session = db_->Acquire();
    ASSERT_TRUE(session);
    for (const auto& one : sql) {
      // A statement that fails is reported with its own text. The assertion leaves only this
      // helper, so the calling test still goes on to its comparison.
      auto r = store::Guard([&] { **session << one; });
      ASSERT_TRUE(r) << r.error().message << "\n" << one;
    }
  }
  // From 08:00 to 02:00 of the next day, wide enough to hold all the times the cases write.
  static store::TimeWindow Day() { return {At(8), At(26)}; }
  // The kept figures of every variant against the whole aggregates read now.
  void ExpectSameAsWhole(const std::string& what) {
    // Both reads of a pair run with no write between them, so a difference can come only from what
    // was kept. The checks inside are EXPECT, so one differing variant does not hide the others.
    for (const auto& o : Variants()) {
      auto kept = LoadClockTimes(*db_, "0101", o);
      auto whole = store::ListClockTimes(*db_, "0101", o);
      ASSERT_TRUE(kept && whole) << what;
      EXPECT_EQ(Text(*kept), Text(*whole)) << what << " (turns only " << o.turns_only << ", named by plan "
                                           << o.named_start_by_plan << ")";
    }
    auto kept = LoadNamedClocks(*db_, "0101", Day());
    auto whole = LoadNamedClocksWhole(*db_, "0101", Day());
    ASSERT_TRUE(kept && whole) << what;
    EXPECT_EQ(Text(*kept), Text(*whole)) << what << " (named clocks)";
  }
};

// The cases build on each other and nothing is rolled back. K6 is added in one case and moved to
// S1 in the next, S3 arrives and is then renumbered to S9, and B1 is deleted before it arrives
// again. Moving or removing a case changes what the later ones test.
TEST_P(SettledClocks, KeptFiguresFollowEveryChangeOfABillThatIsNotOpen) {
  struct Case {
    const char* what;
    std::vector<std::string> sql;
  };
  // Some changes lower a figure or take it away, so a bill's old part must be replaced and not
  // merged by maximum. C2 has no start, so when C4's start moves from 09:10 to 08:10, W2's latest
  // start has to fall with it.
  const std::vector<Case> cases = {
      {"nothing changed", {}},
      {"a settled item ends later", {"UPDATE T_CONSUME SET F_ENDDATETIME = '2024-05-01 11:50:00' WHERE F_ID = 'C3'"}},
      {"a settled item starts earlier, lowering the latest start",
       {"UPDATE T_CONSUME SET F_STARTDATETIME = '2024-05-01 08:10:00' WHERE F_ID = 'C4'"}},
      {"a settled item's amount changes", {"UPDATE T_CONSUME SET F_AMOUNT = 3 WHERE F_ID = 'C4'"}},
      {"an open bill is settled", {"UPDATE T_RECEIVE SET F_CHECKOUTID = 'CO2' WHERE F_ID = 'B1'"}},
      {"a settled bill is reopened", {"UPDATE T_RECEIVE SET F_CHECKOUTID = NULL WHERE F_ID = 'S1'"}},
      {"a technician changed after checkout",
       {"UPDATE T_CONSUMEWORKER SET F_WORKERID = 'W4' WHERE F_ID = 'K5'",
        "UPDATE T_WORKERQUEUESTATISTICS SET F_WORKERID = 'W4', F_TURNTIME = 1 WHERE F_ID = 'T5'"}},
      {"a settled clock becomes named", {"UPDATE T_CONSUMEWORKER SET F_ISNAMED = 1 WHERE F_ID = 'K5'"}},
      {"a settled clock's statistics row is removed", {"DELETE FROM T_WORKERQUEUESTATISTICS WHERE F_ID = 'T1'"}},
      {"a clock and its row are added to a settled bill",
       {"INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_ENDDATETIME, "
        "F_ENTERDATETIME) VALUES ('C6', 'S2', 'G1', 1, '2024-05-01 12:00:00', '2024-05-01 12:30:00', "
        "'2024-05-01 11:59:00')",
        "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED) VALUES "
        "('K6', 'C6', 'S2', 'H1', 'W1', 1)",
        "INSERT INTO T_WORKERQUEUESTATISTICS (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_TURNTIME, "
        "F_CONSUMEWORKERID, F_SHOPID, F_STARTTIMEBYPLAN) VALUES ('T6', 'W1', 'H1', '2024-05-01 11:59:00', '正常', 1, "
        "'K6', '0101', '2024-05-01 11:59:00')"}},
      {"a bill is settled with a clock moved onto it in one transaction",
       {"BEGIN", "UPDATE T_RECEIVE SET F_CHECKOUTID = 'CO1' WHERE F_ID = 'S1'",
        "UPDATE T_CONSUMEWORKER SET F_RECEIVEID = 'S1' WHERE F_ID = 'K6'", "COMMIT"}},
      {"a bill arrives settled, its clocks first",
       {"INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_ENDDATETIME, "
        "F_ENTERDATETIME) VALUES ('C7', 'S3', 'G1', 2, '2024-05-01 13:00:00', '2024-05-01 13:30:00', "
        "'2024-05-01 12:59:00')",
        "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED) VALUES "
        "('K7', 'C7', 'S3', 'H1', 'W2', 1)",
        "INSERT INTO T_WORKERQUEUESTATISTICS (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_TURNTIME, "
        "F_CONSUMEWORKERID, F_SHOPID, F_STARTTIMEBYPLAN) VALUES ('T7', 'W2', 'H1', '2024-05-01 12:59:00', '正常', 1, "
        "'K7', '0101', '2024-05-01 12:59:00')",
        "INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_CHECKOUTID) VALUES ('S3', '0101', 'CO2')"}},
      {"a settled bill is renumbered", {"UPDATE T_RECEIVE SET F_ID = 'S9' WHERE F_ID = 'S3'"}},
      {"a settled bill is deleted before its clocks", {"DELETE FROM T_RECEIVE WHERE F_ID = 'S2'"}},
      {"an open bill is deleted before its clocks", {"DELETE FROM T_RECEIVE WHERE F_ID = 'B1'"}},
      {"an open bill arrives for clocks already there",
       {"INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_CHECKOUTID) VALUES ('B1', '0101', NULL)"}},
      {"a settled bill moves to another shop", {"UPDATE T_RECEIVE SET F_SHOPID = '0202' WHERE F_ID = 'S1'"}},
      {"the log loses entries not read yet",
       {"UPDATE T_CONSUME SET F_ENDDATETIME = '2024-05-01 13:50:00' WHERE F_ID = 'C7'",
        "DELETE FROM T_SERVER_SETTLEDLOG"}},
  };
  // Fills what is kept before the first change. Without it the first case would test an initial
  // load instead of a change being followed.
  ExpectSameAsWhole("first read");
  for (const auto& c : cases) {
    ExecAll(c.sql);
    ExpectSameAsWhole(c.what);
  }
  // The statistics cleared into the history leave no clock times.
  ASSERT_TRUE(store::ClearStatisticsToHistory(*db_));
  ExpectSameAsWhole("the statistics are cleared");
}

// Here the kept and the stored figures are made to differ on purpose. Equality with the whole read
// alone would also hold if nothing were kept and each call read everything.
TEST_P(SettledClocks, WhatIsKeptIsUsedUntilTheLogNamesTheBill) {
  ExpectSameAsWhole("first read");
  // A change the log does not see (its trigger gone) is not seen: the settled bill's part is
  // kept, not read again.
  Exec("DROP TRIGGER TR_SETTLEDLOG_ITEM_CHANGED");
  // C3 is W1's item on S1. W1's other item, C1 on the open bill, has no end, so W1's latest end
  // depends on C3 alone.
  Exec("UPDATE T_CONSUME SET F_ENDDATETIME = '2024-05-01 12:40:00' WHERE F_ID = 'C3'");
  auto kept = LoadClockTimes(*db_, "0101", {});
  ASSERT_TRUE(kept);
  // front() on an empty vector is undefined, so this has to stop the test. The worker is checked
  // next because the row is taken by position.
  ASSERT_FALSE(kept->empty());
  EXPECT_EQ(kept->front().worker_id, "W1");
  // 10:00 is C3's end from SetUp. 12:40 here would mean that the settled bill had been read again.
  EXPECT_EQ(kept->front().max_end_date_time, At(10));
  // Once the bill is named, its part is read again.
  Exec("INSERT INTO T_SERVER_SETTLEDLOG (F_RECEIVEID) VALUES ('S1')");
  kept = LoadClockTimes(*db_, "0101", {});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->front().max_end_date_time, At(12, 40));
  // Times counted only before now are read whole.
  Exec("UPDATE T_CONSUME SET F_ENDDATETIME = '2024-05-01 12:45:00' WHERE F_ID = 'C3'");
  // The trigger is still gone and no new entry names S1, so 12:45 can only come from a read that
  // passes by the kept part. 23:00 lies after all the times stored, so now itself excludes none of
  // them.
  auto before_now = LoadClockTimes(*db_, "0101", {.now = At(23)});
  ASSERT_TRUE(before_now);
  EXPECT_EQ(before_now->front().max_end_date_time, At(12, 45));
}

TEST_P(SettledClocks, TrimmingTheLogDropsOnlyWhatWasRead) {
  ExpectSameAsWhole("first read");
  Exec("UPDATE T_CONSUME SET F_ENDDATETIME = '2024-05-01 12:10:00' WHERE F_ID = 'C3'");  // logged, unread
  // More than one entry must be there, or the trim would have nothing to drop and the counts below
  // would prove little.
  ASSERT_GT(Count("SELECT COUNT(*) FROM T_SERVER_SETTLEDLOG"), 1);
  {
    auto tx = store::Tx::Begin(*db_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(TrimSettledLog(*tx));
    ASSERT_TRUE(tx->Commit());
  }
  // Taken together, the two counts show that the one entry left is the unread one for S1.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_SERVER_SETTLEDLOG WHERE F_RECEIVEID = 'S1'"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_SERVER_SETTLEDLOG"), 1);
  // Had the trim dropped the unread entry, W1's kept end would stay at 10:00 while the whole read
  // gives 12:10.
  ExpectSameAsWhole("after the log was trimmed");
}

// TEST_P bodies run only for the parameters they are instantiated with, and this line supplies the
// backends.
SPA_STORE_BACKENDS(SettledClocks);

}  // namespace settled_clocks_test
}  // namespace spa::queue
