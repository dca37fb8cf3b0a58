// The queue reports' reads on both SQLite backends: every column kind comes back through the
// views and joins, and the id lists filter as bound values.
#include <gtest/gtest.h>

#include <chrono>

#include "store/tables/queue_report.hpp"
#include "store_fixture.hpp"

namespace spa::store {
namespace queue_report_tables_test {

using namespace std::chrono;
using testing::StoreTest;
using V = std::vector<std::string>;

// At(9, 50) is 09:50 on 1 May 2024, the same moment as the text '2024-05-01 09:50:00' in the rows
// below.
core::Datetime At(int h, int mi = 0) {
  return core::Datetime(core::WallTime(local_days{year{2024} / 5 / 1}) + hours(h) + minutes(mi));
}
// Covers every dated row of the fixture, which lie between 09:00 and 11:00, so the tests vary only
// the shop and the ids.
const TimeWindow kDay{At(0), At(23, 59)};

// The rows describe one bill, B1, with one service, C1, worked by two people through clocks K1 and
// K2. Expected values in the tests are traced back to these rows.
class QueueReportTablesTest : public StoreTest {
 protected:
  // The base class sets up first, since every Exec below needs its database.
  void SetUp() override {
    StoreTest::SetUp();
    Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H1', '足疗师', 0)");
    // W1, W2 and M1 are the internal ids; 101, 102 and M01 are the ones shown. M1 works no clock
    // and appears only as the bill's minister.
    Exec("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SHOPID) VALUES ('W1', '101', '张丽', '0101'), "
         "('W2', '102', '王芳', '0101'), ('M1', 'M01', '经理', '0101')");
    Exec("INSERT INTO T_ROOM (F_ID, F_SHOWID) VALUES ('R1', '8001')");
    Exec("INSERT INTO T_HANDBRAND (F_ID, F_SHOWID) VALUES ('HB1', 'A18')");
    // The fractions here and in the amount below would expose a column read as an integer.
    Exec("INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES) VALUES ('G1', '足底按摩', 45.5)");
    Exec("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_ROOMID, F_HANDBRANDID, F_Ministerid) VALUES "
         "('B1', '2024-05-01 09:50:00', '0101', 'R1', 'HB1', 'M1')");
    Exec("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_DELAY) VALUES ('C1', 'B1', 'G1', 1.5, 5)");
    // K2 has no lock time, so the report must return an empty value for it.
    Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_WORKERID, F_LOCKTIME) VALUES "
         "('K1', 'C1', 'B1', 'W1', '2024-05-01 10:01:00'), ('K2', 'C1', 'B1', 'W2', NULL)");
    Exec("INSERT INTO T_WORKERQUEUESTATISTICS (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_QUEUESTATE, F_TURNTIME, "
         "F_CONSUMEWORKERID, F_SHOPID) VALUES ('S1', 'W1', 'H1', '2024-05-01 10:00:00', 3, 2, 'K1', '0101'), "
         "('S2', 'W2', 'H1', '2024-05-01 11:00:00', 2, 1, 'K2', '0101')");
    // The history row names no clock. It must still be listed, with nothing to join to.
    Exec("INSERT INTO T_WORKERQUEUESTATISTICS_H (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_SHOPID) VALUES "
         "('X1', 'W1', 'H1', '2024-05-01 09:00:00', '0101')");
    Exec("INSERT INTO T_ATTENDANCE (F_ID, F_WORKERID, F_DATETIME, F_SHOPID, F_ISONDUTY) VALUES "
         "('A1', 'W1', '2024-05-01 09:55:00', '0101', 1), ('A2', 'W2', '2024-05-01 09:56:00', '0101', 1)");
    Exec("INSERT INTO T_SMARTLOG (F_ID, F_DATETIME, F_SHOPID, F_WORKERSHOWID, F_CONSUMEWORKERID) VALUES "
         "('L1', '2024-05-01 10:00:00', '0101', '101', 'K1'), ('L2', '2024-05-01 10:30:00', '0101', '102', NULL)");
    // The worker column holds the shown number here, so this log is filtered by 101 and not by W1.
    Exec("INSERT INTO T_WORKERQUEUELOG (F_DATETIME, F_SHOPID, F_WORKERID, F_OPERATION) VALUES "
         "('2024-05-01 10:00:00', '0101', '101', '挂牌'), ('2024-05-01 11:00:00', '0101', '102', '停牌')");
  }
};

// Rows come oldest first across both tables: X1 at 09:00, S1 at 10:00, S2 at 11:00. An empty id
// list means no filter in this report.
TEST_P(QueueReportTablesTest, ClockDetailJoinsBothTablesToClockBillAndGoods) {
  auto rows = ListClockDetails(*db_, "0101", kDay, {});
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].id, "X1");
  const auto& s1 = (*rows)[1];
  EXPECT_EQ(s1.id, "S1");
  EXPECT_EQ(s1.work_show_id, "101");
  EXPECT_EQ(s1.turn_time, 2);
  EXPECT_EQ(s1.queue_state, 3);
  EXPECT_EQ(s1.headship_name, "足疗师");
  EXPECT_EQ(s1.receive_date_time, At(9, 50));
  EXPECT_EQ(s1.goods_name, "足底按摩");
  EXPECT_DOUBLE_EQ(s1.start_times, 45.5);
  EXPECT_DOUBLE_EQ(s1.amount, 1.5);
  EXPECT_EQ(s1.delay, 5);
  EXPECT_EQ(s1.room_show_id, "8001");
  EXPECT_EQ(s1.hand_brand_show_id, "A18");
  EXPECT_EQ(s1.minister_show_id, "M01");
  EXPECT_EQ(s1.lock_time, At(10, 1));
  EXPECT_FALSE((*rows)[2].lock_time);

  // The unknown id matches nothing and does not disturb the match for W2.
  auto only_w2 = ListClockDetails(*db_, "0101", kDay, {"W2", "nobody"});
  ASSERT_TRUE(only_w2);
  ASSERT_EQ(only_w2->size(), 1u);
  EXPECT_EQ((*only_w2)[0].id, "S2");
  auto other_shop = ListClockDetails(*db_, "0202", kDay, {});
  ASSERT_TRUE(other_shop);
  EXPECT_TRUE(other_shop->empty());
}

// These lists run the other way: A2 at 09:56 precedes A1 at 09:55.
TEST_P(QueueReportTablesTest, ListsFilterByBoundIdsNewestFirst) {
  auto att = ListAttendances(*db_, "0101", kDay, {"W1", "W2"});
  ASSERT_TRUE(att) << att.error().message;
  ASSERT_EQ(att->size(), 2u);
  EXPECT_EQ((*att)[0].id, "A2");
  // The row stores W1; the shown number 101 comes from the worker table.
  EXPECT_EQ((*att)[1].show_worker_id, "101");
  EXPECT_EQ((*att)[1].is_on_duty, 1);
  auto logs = ListSmartLogs(*db_, "0101", kDay, {"101", "102"});
  ASSERT_TRUE(logs) << logs.error().message;
  ASSERT_EQ(logs->size(), 2u);
  EXPECT_EQ((*logs)[0].id, "L2");
  EXPECT_EQ((*logs)[1].consume_worker_id, "K1");
  auto ops = ListWorkerQueueLogs(*db_, "0101", kDay, {"101"});
  ASSERT_TRUE(ops) << ops.error().message;
  ASSERT_EQ(ops->size(), 1u);
  EXPECT_EQ((*ops)[0].operation, "挂牌");
  // No ids, no rows; an id crafted as SQL is only a value.
  auto none = ListSmartLogs(*db_, "0101", kDay, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  // Pasted into the statement, this text would close the quote and match every row. As a bound
  // value it is compared whole, and no worker has such an id.
  auto crafted = ListAttendances(*db_, "0101", kDay, {"W1') OR ('1'='1"});
  ASSERT_TRUE(crafted) << crafted.error().message;
  EXPECT_TRUE(crafted->empty());
}

// The TEST_P bodies above run only once they are instantiated with backends.
SPA_STORE_BACKENDS(QueueReportTablesTest);

}  // namespace queue_report_tables_test
}  // namespace spa::store
