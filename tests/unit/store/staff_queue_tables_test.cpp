// Staff, queue and reservation tables on both SQLite backends: the technician record's
// round trip, the queries with conditions and orderings on a small seeded shop, the leave
// counter, and the SQL Server text of what differs by dialect.
#include <gtest/gtest.h>

#include <chrono>

#include "app/clock.hpp"
#include "store/tables/destine.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/staff.hpp"
#include "store_fixture.hpp"

namespace spa::store {
namespace staff_queue_tables_test {

using namespace std::chrono;
using testing::StoreTest;

// Wall-clock time with no zone, as the tables store it. Parts left out are zero, so At(2024, 5, 1)
// is midnight. Hours and minutes are added as durations to the day, not checked against a range.
core::Datetime At(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return core::Datetime(core::WallTime(local_days{year{y} / mo / d}) + hours(h) + minutes(mi) + seconds(s));
}

// The injectable clock at a shop wall-clock time (the shop runs on UTC+8).
app::SysTime ShopInstant(int y, unsigned mo, unsigned d, int h, int mi) {
  // The eight hours are taken off because sys_days counts in UTC: ShopInstant(2024, 5, 1, 10, 30)
  // is the instant 02:30 UTC, which the shop's clock shows as 10:30. At() needs no such shift,
  // since it never names an instant.
  return sys_days{year{y} / mo / d} + hours(h) + minutes(mi) - hours(8);
}

// Reduces a query result to one string per row, in the order the query returned them, so one
// comparison checks both which rows came back and how they were sorted.
template <typename T, typename F>
std::vector<std::string> Ids(const Result<std::vector<T>>& rows, F field) {
  std::vector<std::string> out;
  // A failed query is recorded here and then yields an empty list. Without this check, a
  // comparison with V{} would pass for a query that never ran. The error text is evaluated only on
  // failure, when there is an error to read.
  EXPECT_TRUE(rows) << rows.error().message;
  if (rows)
    for (const auto& r : *rows) out.push_back(field(r));
  return out;
}
using V = std::vector<std::string>;

// Sets 53 fields and leaves two dates empty, which together make the 55 columns the round-trip
// test counts. A new column in the worker table needs a value here too, or the test compares only
// its default.
Worker FullWorker() {
  Worker w;
  w.archives_id = "0101-000007";
  w.id = "007";
  w.name = "王小丫";
  w.sex = "女";
  // A time of day with nonzero seconds, so a column or conversion that kept only the date or the
  // minutes would change the value.
  w.born_date = At(1995, 3, 8, 6, 30, 15);
  w.telephone = "13800138000";
  w.headship_id = "H1";
  w.id_card = "110101199503080022";
  w.join_date = At(2020, 1, 2);
  w.state = kWorkerEmployed;
  w.address = "北京市朝阳区";
  w.remark = "擅长足底按摩，手法轻柔";
  w.shop_id = "0101";
  w.deduct_quotiety = 0.35;
  w.index = 3;
  w.work_state = "上钟";
  w.index_type = 1;
  w.transmit_group = "G1";
  w.start_date_time = At(2024, 5, 1, 9, 0, 0);
  w.salary = "3000";
  w.photo_path = "图片/007.jpg";
  w.name_deduct_quotiety = 0.4;
  w.password = "secret";
  w.is_deduct_enable = 1;
  w.true_name = "王丫";
  w.strong_suit = "推拿";
  w.nation = "汉";
  w.stature = 165;
  w.diploma = "大专";
  w.health = "良好";
  w.start_working_date = At(2015, 7, 1);
  w.family = "父母";
  w.experience = "五年足疗经验";
  w.is_archives = 1;
  w.is_contract = 1;
  w.deduct_quotiety_type = "比例";
  w.name_deduct_quotiety_type = "金额";
  w.card_id = "C007";
  w.popedom_value = "ABCDEF";
  w.headship_flag = "足";
  w.card_type = 2;
  w.att_id = 77;
  w.headship_trait = 5;
  w.is_recommend = 1;
  w.worker_room_id = "R1";
  w.dispose_option_id = "D1";
  w.zodiac = "猪";
  w.is_marry = 0;
  w.qq = "10001";
  w.pet_name = "小丫";
  w.document = "文档";
  w.team_id = "T1";
  w.open_id = "oX1";
  // lunary_born_date and dimission_date stay NULL
  return w;
}

// Fills only what the worker queries filter, join or sort on. The first argument is the archive
// id, the key used across the tables, and the second is the number shown to people. The headship
// is fixed at H1, and all other fields keep their defaults.
Worker SimpleWorker(std::string archives_id, std::string show_id, std::string shop, std::string state,
                    std::string card = "") {
  Worker w;
  w.archives_id = std::move(archives_id);
  w.id = std::move(show_id);
  w.shop_id = std::move(shop);
  w.state = std::move(state);
  w.card_id = std::move(card);
  w.headship_id = "H1";
  return w;
}

// A queue row in shop 0101 in the normal queue state. The shop is not a parameter, so a test that
// needs another shop overwrites shop_id before saving. The turn count also stays at its default
// until a test sets it.
WorkerQueue Row(std::string id, std::string worker, std::string headship, int index, int state,
                std::string schedule = "") {
  WorkerQueue q;
  q.id = std::move(id);
  q.worker_id = std::move(worker);
  q.headship_id = std::move(headship);
  q.current_index = index;
  q.worker_state = state;
  q.queue_state = kQueueNormal;
  q.shop_id = "0101";
  q.schedule_id = std::move(schedule);
  return q;
}

// The defaults describe a normal turn of kind 2 in shop 0101. An empty clock stands for a row tied
// to no clock and is stored as NULL, which the clearing test counts.
WorkerQueueStatistics Stat(std::string id, std::string worker, std::string headship, core::Datetime when, int turns,
                           std::string clock = "", std::string type = kStatNormal, int queue_state = 2,
                           std::string shop = "0101") {
  WorkerQueueStatistics s;
  s.id = std::move(id);
  s.worker_id = std::move(worker);
  s.headship_id = std::move(headship);
  s.date_time = when;
  s.type = std::move(type);
  // Copied from the field, not from the parameter, which the line above has already moved from.
  s.type_report = s.type;
  s.queue_state = queue_state;
  s.turn_time = turns;
  s.consume_worker_id = std::move(clock);
  s.shop_id = std::move(shop);
  s.goods_id = "G1";
  return s;
}

// Holds the goods, bills and clocks that several tests share. Workers, queue rows and statistics
// are left to each test, as their expected lists depend on exactly which ones exist.
class StaffQueueTables : public StoreTest {
 protected:
  // The expected numbers in the clock, statistics, goods and reservation tests are worked out from
  // these rows, so changing one value here shifts results in several tests. Rows go in as plain
  // SQL, and Chinese names are part of the expected texts.
  void SeedGoodsAndBills() {
    // Goods: G1 and G2 timed, G3 without duration; G1 and G3 sold in 0101, G2 too.
    Exec("INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES, F_FALLTIME, F_ISSMALL, F_HEADSHIPTRAIT) VALUES "
         "('G1', '足疗', 60, 1, 0, 4294967297), ('G2', '推拿', 30, 2, 1, 0), ('G3', '茶水', 0, 0, 0, 0)");
    // G2 is the one item sold in both shops. A shop filter missing from a goods query would
    // therefore show it where no technician is queued.
    Exec("INSERT INTO T_SHOPGOODS (F_GOODSID, F_SHOPID) VALUES ('G1', '0101'), ('G2', '0101'), ('G3', '0101'), "
         "('G2', '0202')");
    // Links each headship to the goods it may serve. H1 and H9 both reach G1, which tests that a
    // technician in both gets G1 once. G3 hangs on H1 only to be dropped for having no duration.
    Exec("INSERT INTO T_GOODSDEDUCTDETAIL (F_HEADSHIPID, F_GOODSID) VALUES ('H1', 'G1'), ('H1', 'G3'), ('H2', 'G2'), "
         "('H9', 'G1')");
    // H9 has F_TYPE 1 while the other two have 0. That alone keeps its clocks and queue rows out
    // of the technician queries, because its link to G1 is otherwise valid.
    Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H1', '足疗技师', 0), ('H2', '推拿技师', 0), "
         "('H9', '服务员', 1)");
    // The room carries G2 while the reservations made in RM1 ask for G1, so a query that mixes up
    // the two goods columns gives a visibly wrong answer.
    Exec("INSERT INTO T_ROOM (F_ID, F_SHOWID, F_SHOPID, F_GOODSID) VALUES ('RM1', '101', '0101', 'G2')");
    // Bills: B1 open, B2 checked out, B3 open in another shop.
    Exec("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_CHECKOUTID, F_ROOMID) VALUES ('B1', '0101', NULL, 'RM1'), "
         "('B2', '0101', 'CO1', NULL), ('B3', '0202', NULL, NULL)");
    // Items: C1 started 10:00, C2 not started, C3 ended, C4 on the closed bill, C5 goods
    // without duration, C6 other shop, C7 started 09:00.
    Exec("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_ENDDATETIME, "
         "F_ENTERDATETIME, F_DELAY) VALUES "
         "('C1', 'B1', 'G1', 1, '2024-05-01 10:00:00', NULL, '2024-05-01 09:50:00', 10), "
         "('C2', 'B1', 'G2', 2, NULL, NULL, '2024-05-01 09:55:00', 0), "
         "('C3', 'B1', 'G1', 1, '2024-05-01 08:00:00', '2024-05-01 09:00:00', '2024-05-01 07:59:00', 0), "
         "('C4', 'B2', 'G1', 1, '2024-05-01 10:00:00', NULL, '2024-05-01 09:00:00', 0), "
         "('C5', 'B1', 'G3', 1, '2024-05-01 10:00:00', NULL, '2024-05-01 09:00:00', 0), "
         "('C6', 'B3', 'G1', 1, '2024-05-01 10:00:00', NULL, '2024-05-01 09:00:00', 0), "
         "('C7', 'B1', 'G1', 1, '2024-05-01 09:00:00', NULL, '2024-05-01 08:58:00', 0)");
    // K8 is a second clock on item C1, but under H9. It counts towards W2's remaining minutes and
    // is left out of the running technician clocks. K1 is the only named clock, K2 the only added
    // one and K7 the only one with F_SelClock set.
    Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
         "F_ISADDCLOCK, F_SelClock) VALUES "
         "('K1', 'C1', 'B1', 'H1', 'W1', 1, 0, 0), ('K2', 'C2', 'B1', 'H2', 'W2', 0, 1, 0), "
         "('K3', 'C3', 'B1', 'H1', 'W1', 0, 0, 0), ('K4', 'C4', 'B2', 'H1', 'W2', 0, 0, 0), "
         "('K5', 'C5', 'B1', 'H1', 'W3', 0, 0, 0), ('K6', 'C6', 'B3', 'H1', 'W9', 0, 0, 0), "
         "('K7', 'C7', 'B1', 'H1', 'W3', 0, 0, 1), ('K8', 'C1', 'B1', 'H9', 'W2', 0, 0, 0)");
  }
};

// Adds nothing to its base, but parameterized tests are instantiated by suite name, so this second
// suite needs its own line at the end of the file.
class BothBackends : public StaffQueueTables {};

TEST_P(BothBackends, WorkerKeepsEveryColumnNullsDatesAndChineseText) {
  Worker w = FullWorker();
  ASSERT_TRUE(SaveWorker(*db_, w));
  // The second row goes through the update path: every column rewritten, dates to NULL.
  Worker u = FullWorker();
  // Only the key differs, so the two rows share the show id 007, the shop and the card. Saving
  // must tell them apart by archives_id alone.
  u.archives_id = "0101-000008";
  ASSERT_TRUE(SaveWorker(*db_, u));
  u.name = "王大丫";
  u.born_date.reset();
  u.state = kWorkerLeft;
  u.dimission_date = At(2024, 6, 30, 18, 0, 0);
  // Zero replaces 0.35, so an update that skipped zero or default values would leave the old
  // number behind and fail the JSON comparison below.
  u.deduct_quotiety = 0;
  ASSERT_TRUE(SaveWorker(*db_, u));
  // Exactly one row is NULL: the cleared date of the second worker reached the database as NULL,
  // and the first worker's date was not touched by the update.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKER WHERE F_BORNDATE IS NULL"), 1);

  auto got = ListWorkersByArchiveIds(*db_, {w.archives_id, u.archives_id});
  ASSERT_TRUE(got) << got.error().message;
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ(ToJson((*got)[0]), ToJson(w));  // every one of the columns, in its JSON form
  EXPECT_EQ(ToJson((*got)[1]), ToJson(u));
  // Compared once more as values, since the JSON comparison sees dates only as text.
  EXPECT_EQ((*got)[0].born_date, w.born_date);
  EXPECT_FALSE((*got)[0].lunary_born_date);
  EXPECT_DOUBLE_EQ((*got)[0].deduct_quotiety, 0.35);

  Json j = ToJson((*got)[0]);
  // 53 fields set in FullWorker plus the two left NULL there. The same count is expected of the
  // JSON, so each column has one key and none is hidden.
  EXPECT_EQ(WorkerTable().Columns().size(), 55u);
  EXPECT_EQ(j.size(), 55u);
  // The first column is also the first key, so the JSON follows the column order.
  EXPECT_EQ(j.begin().key(), "archivesId");
  // The keys do not follow one spelling rule: this one is all lower case while bornDate is not.
  // They are compared exactly, because a reader of the JSON depends on them as they are.
  EXPECT_EQ(j["joindate"], "2020-01-02 00:00:00");
  EXPECT_EQ(j["bornDate"], "1995-03-08 06:30:15");
  EXPECT_TRUE(j["dimissionDate"].is_null());
  EXPECT_EQ(j["openId"], "oX1");
}

TEST_P(StaffQueueTables, WorkerListsFilterAndOrder) {
  // Asked before any worker is saved. A missing row is an error of the not-found kind, not an
  // empty worker.
  auto missing = GetWorker(*db_, "none");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().IsNotFound());
  SeedGoodsAndBills();
  // Saved out of order, with show ids that sort differently from the archive ids: by show id the
  // order is W4, W2, W3, W5, W6, W1. Each expected list below thus reveals which of the two the
  // query sorts by.
  for (const auto& w : {SimpleWorker("W3", "003", "0101", kWorkerEmployed, "C3"),
                        SimpleWorker("W1", "010", "0101", kWorkerEmployed, "C1"),
                        SimpleWorker("W2", "002", "0101", kWorkerLeft, "C2"),
                        SimpleWorker("W4", "001", "0101", "试用", ""),
                        SimpleWorker("W5", "004", "0202", kWorkerEmployed, "C5"),
                        SimpleWorker("W6", "005", "0101", "试用", "C6")})
    ASSERT_TRUE(SaveWorker(*db_, w));
  // Whatever the save stored for W4's empty card, the column is NULL from here on, so the device
  // list is checked against a true NULL.
  Exec("UPDATE T_WORKER SET F_CARDID = NULL WHERE F_ARCHIVESID = 'W4'");
  auto archive = [](const Worker& w) { return w.archives_id; };

  // W2 has left, W4 and W6 are in another state and W5 is in another shop. W1 comes before W3
  // although its show id 010 is the higher one, so the order is by archive id.
  EXPECT_EQ(Ids(ListEmployedWorkers(*db_, "0101"), archive), (V{"W1", "W3"}));
  EXPECT_EQ(Ids(ListWorkers(*db_), archive), (V{"W1", "W2", "W3", "W4", "W5", "W6"}));
  // The order of the request does not matter, and an unknown id is skipped without an error.
  EXPECT_EQ(Ids(ListWorkersByArchiveIds(*db_, {"W6", "W1", "nobody"}), archive), (V{"W1", "W6"}));
  // An empty list of ids selects nothing. It must not turn into a query without a condition, nor
  // into malformed SQL.
  EXPECT_EQ(Ids(ListWorkersByArchiveIds(*db_, {}), archive), V{});
  // Not left, with a card; by show id across shops.
  EXPECT_EQ(Ids(ListDeviceWorkers(*db_), archive), (V{"W3", "W5", "W6", "W1"}));

  auto by_show = GetWorkerByShowId(*db_, "0101", "003");
  ASSERT_TRUE(by_show);
  EXPECT_EQ(by_show->archives_id, "W3");
  // Show ids are looked up within a shop: 003 exists, but only in 0101.
  EXPECT_TRUE(GetWorkerByShowId(*db_, "0202", "003").error().IsNotFound());

  Exec("INSERT INTO T_WORKERROOM (F_ID, F_NAME, F_SHOPID) VALUES ('R1', '一号休息室', '0101')");
  // W2 is left without a room, so asking for three workers gives two rows: a worker without a room
  // is absent, not returned with an empty name.
  Exec("UPDATE T_WORKER SET F_WORKERROOMID = 'R1' WHERE F_ARCHIVESID IN ('W1', 'W3')");
  auto rooms = ListWorkerRooms(*db_, {"W3", "W1", "W2"});
  ASSERT_TRUE(rooms) << rooms.error().message;
  ASSERT_EQ(rooms->size(), 2u);
  EXPECT_EQ((*rooms)[0].worker_id, "W1");
  EXPECT_EQ((*rooms)[1].worker_room_name, "一号休息室");
  // Comparing the dumped text fixes the order of the keys and the set of keys, which single
  // lookups would not.
  EXPECT_EQ(ToJson((*rooms)[0]).dump(), R"({"workerId":"W1","workerRoomId":"R1","workerRoomName":"一号休息室"})");

  // Goods W1 may serve: queued in H1 and H9 of 0101; G1 (H1, H9) timed and sold, G3 not timed,
  // G2 only for H2. An exclusion removes G1 for W3 but not for W1.
  ASSERT_TRUE(SaveWorkerQueue(*db_, Row("Q1", "W1", "H1", 1, kWorkerIdle)));
  // W1 now reaches G1 twice, through H1 and through H9. The expected list below still has it once.
  ASSERT_TRUE(SaveWorkerQueue(*db_, Row("Q2", "W1", "H9", 1, kWorkerIdle)));
  ASSERT_TRUE(SaveWorkerQueue(*db_, Row("Q3", "W3", "H1", 2, kWorkerIdle)));
  ASSERT_TRUE(SaveWorkerQueue(*db_, Row("Q4", "W3", "H2", 1, kWorkerIdle)));
  // The skill record works as an exclusion: its goods are those the technician does not serve.
  // Field order here is id, worker, headship, goods, shop, then the remark.
  ASSERT_TRUE(SaveWorkerSkill(*db_, {"S1", "W3", "H1", "G1", "0101", "过敏"}));
  auto goods = [](const WorkerExtend& g) { return g.goods_id + ":" + g.goods_name; };
  EXPECT_EQ(Ids(ListWorkerGoods(*db_, "0101", "W1"), goods), (V{"G1:足疗"}));
  // W3 is queued in H1 and H2. From H1, G1 is excluded and G3 has no duration, which leaves only
  // G2 from H2.
  EXPECT_EQ(Ids(ListWorkerGoods(*db_, "0101", "W3"), goods), (V{"G2:推拿"}));
  // G2 is sold in 0202, but W1 has no queue row there, so the shop of the queue row counts too.
  EXPECT_EQ(Ids(ListWorkerGoods(*db_, "0202", "W1"), goods), V{});
  EXPECT_EQ(Ids(ListWorkerSkills(*db_, "0101"), [](const WorkerSkill& s) { return s.un_goods_id; }), V{"G1"});
}

TEST_P(StaffQueueTables, HeadshipsSchedulesAndMixedQueueing) {
  // Filled by position, so a field inserted into HeadShip shifts the values of these rows without
  // a compile error where the types still fit. H2 is saved before H1, yet the list starts with H1.
  ASSERT_TRUE(SaveHeadShip(*db_, {"H2", "推拿技师", 1, 0, 1, 0, 0, 0, 1, 0, 2, 1}));
  ASSERT_TRUE(SaveHeadShip(*db_, {"H1", "足疗技师", 1, 0, 0, 1, 1, 0, 0, 1, 1, 1}));
  ASSERT_TRUE(SaveHeadShip(*db_, {"H3", "前台", 0, 0, 0, 0, 0, 2, 0, 0, 3, 1}));
  EXPECT_EQ(Ids(ListHeadShips(*db_), [](const HeadShip& h) { return h.id; }), (V{"H1", "H2", "H3"}));
  EXPECT_EQ(GetHeadShip(*db_, "H1")->name, "足疗技师");

  // Only the first element names std::tuple; the others are braced lists that take its type.
  for (auto [id, worker, headship, turns, shop] :
       {std::tuple{"Q1", "W1", "H1", 3, "0101"}, {"Q2", "W2", "H1", -1, "0101"}, {"Q3", "W3", "H1", 7, "0202"},
        {"Q4", "W1", "H2", 2, "0101"}}) {
    WorkerQueue q = Row(id, worker, headship, 1, kWorkerIdle);
    // A negative count is a normal value: W2 has -1 turns, which must become the minimum of H1.
    q.trun_times = turns;
    q.shop_id = shop;
    ASSERT_TRUE(SaveWorkerQueue(*db_, q));
  }
  // For H1 in 0101 the counts are 3 and -1, so the maximum is 3, the minimum -1 and the row count
  // 2. The 7 belongs to shop 0202 and would show up as the maximum if the shop were ignored.
  auto extremes = ListHeadShipTurnExtremes(*db_, "0101");
  ASSERT_TRUE(extremes) << extremes.error().message;
  ASSERT_EQ(extremes->size(), 2u);  // H3 has no queue rows
  EXPECT_EQ((*extremes)[0].id, "H1");
  EXPECT_EQ((*extremes)[0].max_turn_time, 3);
  EXPECT_EQ((*extremes)[0].min_turn_time, -1);
  EXPECT_EQ((*extremes)[0].count, 2);
  // This value comes from the headship record saved above, not from the queue rows, so the grouped
  // result must carry the headship's own columns along.
  EXPECT_EQ((*extremes)[0].is_over_time_for_early_work, 1);
  EXPECT_EQ((*extremes)[1].id, "H2");
  EXPECT_EQ((*extremes)[1].count, 1);

  // Two rows match G1 in 0101, and the one with the higher number goes in first. The lookup must
  // return number 3, the lowest, whatever the insertion order. Number 4 belongs to another shop.
  Exec("INSERT INTO T_HEADSHIPMIXED (F_AUTOID, F_GOODSID, F_SHOPID, F_CASCADEHEADSHIP) VALUES "
       "(5, 'G1', '0101', 'H2,H3'), (3, 'G1', '0101', 'H2'), (4, 'G1', '0202', 'H1')");
  auto mixed = GetHeadShipMixed(*db_, "G1", "0101");
  ASSERT_TRUE(mixed) << mixed.error().message;
  EXPECT_EQ(mixed->auto_id, 3);
  EXPECT_EQ(mixed->cascade_headship, "H2");
  EXPECT_TRUE(GetHeadShipMixed(*db_, "G2", "0101").error().IsNotFound());

  // The empty third field means the rule has no schedule, and it is stored as NULL. The SQL count
  // below finds just this row.
  ASSERT_TRUE(SaveHeadshipSchedule(*db_, {"HS2", "0101", "", "H1", 3, 1, "18:00:00"}));
  ASSERT_TRUE(SaveHeadshipSchedule(*db_, {"HS1", "0101", "S1", "H1", 0, 2, "09:30:00"}));
  ASSERT_TRUE(SaveHeadshipSchedule(*db_, {"HS3", "0202", "S1", "H1", 0, 2, "09:30:00"}));
  auto rules = ListHeadshipSchedules(*db_, "0101");
  EXPECT_EQ(Ids(rules, [](const HeadshipSchedule& h) { return h.id; }), (V{"HS1", "HS2"}));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_HEADSHIPSCHEDULE WHERE F_SCHEDULEID IS NULL"), 1);
  // This key starts with a capital letter, unlike most of the JSON keys checked here, and is
  // compared as it is.
  EXPECT_EQ(ToJson((*rules)[0])["PlusTurn"], 2);

  Schedule s;
  s.id = "S1";
  s.name = "早班";
  s.shop_id = "0101";
  // A shift time is a time of day kept in a full date-time column, with 1900-01-01 as the date
  // part. The date is not stripped: the JSON check below expects it in the text.
  s.time = At(1900, 1, 1, 9, 0, 0);
  s.timeoff = At(1900, 1, 1, 18, 0, 0);
  ASSERT_TRUE(SaveSchedule(*db_, s));
  // Reuses the struct for a second row with a new key and shop. Its id sorts before S1, so a list
  // that ignored the shop would begin with S0.
  s.id = "S0";
  s.shop_id = "0202";
  ASSERT_TRUE(SaveSchedule(*db_, s));
  EXPECT_EQ(Ids(ListSchedules(*db_, "0101"), [](const Schedule& x) { return x.id; }), V{"S1"});
  auto one = GetSchedule(*db_, "S1");
  ASSERT_TRUE(one);
  EXPECT_EQ(ToJson(*one)["timeoff"], "1900-01-01 18:00:00");
  // outTime was never set, and an unset time is written as null instead of an empty text.
  EXPECT_TRUE(ToJson(*one)["outTime"].is_null());
}

TEST_P(StaffQueueTables, LeaveNumbersComeFromTheCounterAndOverlapsAreCounted) {
  // No counter row has been seeded, so the first call has to start the numbering at 1 by itself.
  auto first = NewLeaveID(*db_);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(*first, 1);
  // The fallback 0 is a number the counter does not give out here, so a failed call cannot pass
  // for the expected 2.
  EXPECT_EQ(NewLeaveID(*db_).value_or(0), 2);
  // The counter row has no shop, so its numbers are shared by all shops. It holds the last number
  // given out, not the next one.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_AUTOID WHERE F_ID = 'T_LEAVE' AND F_SHOPID IS NULL AND F_VALUE = 2"), 1);

  // Only the id and name are given; the other fields keep their defaults. This row and the worker
  // after it supply the show id and headship name that the open-leave list joins in.
  ASSERT_TRUE(SaveHeadShip(*db_, {"H1", "足疗技师"}));
  ASSERT_TRUE(SaveWorker(*db_, SimpleWorker("W1", "007", "0101", kWorkerEmployed)));
  // A leave counts as ended once end_leave_time is set, which is separate from the planned
  // end_time. Only the second leave below gets one.
  auto leave = [](std::int64_t no, core::Datetime b, core::Datetime e, bool ended) {
    WorkerLeave l;
    l.auto_id = no;
    l.worker_id = "W1";
    l.shop_id = "0101";
    l.begin_time = b;
    l.end_time = e;
    l.reason = "病假";
    l.state = kLeaveStateLeave;
    l.day_count = 1.5;
    l.is_stop = 1;
    if (ended) l.end_leave_time = At(2024, 5, 2, 12);
    return l;
  };
  ASSERT_TRUE(SaveWorkerLeave(*db_, leave(1, At(2024, 5, 1, 9), At(2024, 5, 1, 18), false)));
  ASSERT_TRUE(SaveWorkerLeave(*db_, leave(2, At(2024, 5, 3, 9), At(2024, 5, 3, 12), true)));
  ASSERT_TRUE(SaveWorkerLeave(*db_, leave(3, At(2024, 5, 5, 9), At(2024, 5, 6, 9), false)));

  auto one = GetWorkerLeave(*db_, 3);
  ASSERT_TRUE(one) << one.error().message;
  EXPECT_EQ(one->reason, "病假");
  EXPECT_FALSE(one->end_leave_time);
  EXPECT_TRUE(GetWorkerLeave(*db_, 9).error().IsNotFound());

  auto open = ListOpenLeaves(*db_, "W1");
  ASSERT_TRUE(open) << open.error().message;
  // Leave 2 drops out because its actual end is recorded. Its planned end lies in the past of
  // leave 3 as well, but that plays no part.
  ASSERT_EQ(open->size(), 2u);
  EXPECT_EQ((*open)[0].auto_id, 1);
  EXPECT_EQ((*open)[1].auto_id, 3);
  // The show id 007 comes from the worker, the name from the headship, and the rest from the leave
  // itself. The comparison as text also fixes the key order.
  EXPECT_EQ(ToJson((*open)[0]).dump(),
            R"({"autoId":1,"workerId":"W1","workerShowId":"007","headshipName":"足疗技师","shopId":"0101",)"
            R"("beginTime":"2024-05-01 09:00:00","endTime":"2024-05-01 18:00:00","reason":"病假","dayCount":1.5,)"
            R"("isStop":1,"isLeave":0})");

  // Each case counts W1's open leaves against one window. Both bounds belong to the window: leave
  // 1 runs from 09:00 to 18:00 and is counted when the window ends at exactly 09:00 or begins at
  // exactly 18:00. An except value of 0 leaves nothing out, since numbering starts at 1.
  struct Case {
    const char* what;
    std::int64_t except;
    core::Datetime begin, end;
    std::int64_t want;
  } cases[] = {
      {"begin of #1 on the upper bound", 0, At(2024, 5, 1, 0), At(2024, 5, 1, 9), 1},
      {"end of #1 on the lower bound", 0, At(2024, 5, 1, 18), At(2024, 5, 2, 0), 1},
      {"window inside #1 touches neither", 0, At(2024, 5, 1, 10), At(2024, 5, 1, 11), 0},
      {"ended leave #2 is not counted", 0, At(2024, 5, 3, 0), At(2024, 5, 4, 0), 0},
      {"both open leaves", 0, At(2024, 5, 1, 0), At(2024, 5, 7, 0), 2},
      {"the record being edited is left out", 3, At(2024, 5, 1, 0), At(2024, 5, 7, 0), 1},
  };
  for (const auto& c : cases) {
    auto n = CountOverlappingLeaves(*db_, "W1", c.except, c.begin, c.end);
    ASSERT_TRUE(n) << n.error().message;
    EXPECT_EQ(*n, c.want) << c.what;
  }
  // A worker with no leaves gives 0. The fallback is -1 so that a failed query is not mistaken for
  // that.
  EXPECT_EQ(CountOverlappingLeaves(*db_, "W2", 0, At(2024, 5, 1), At(2024, 5, 7)).value_or(-1), 0);
}

TEST_P(StaffQueueTables, QueueRowsByConditionsAndPosition) {
  SeedGoodsAndBills();
  // Only W1 and W2 get worker records. W3 and W4 exist in the queue alone, and the plain queue
  // lists must return them all the same.
  ASSERT_TRUE(SaveWorker(*db_, SimpleWorker("W1", "001", "0101", kWorkerEmployed)));
  ASSERT_TRUE(SaveWorker(*db_, SimpleWorker("W2", "002", "0101", kWorkerEmployed)));
  Schedule s;
  s.id = "S1";
  s.name = "晚班";
  s.shop_id = "0101";
  ASSERT_TRUE(SaveSchedule(*db_, s));
  // H1: W1 serving at 1, W2 idle at 3, W3 overtime idle at 2, W4 stopped at 0; H2: W1 idle.
  for (const auto& q : {Row("Q1", "W1", "H1", 1, kWorkerServing, "S1"), Row("Q2", "W2", "H1", 3, kWorkerIdle),
                        Row("Q3", "W3", "H1", 2, kWorkerOvertimeIdle, "S1"), Row("Q4", "W4", "H1", 0, kWorkerStopped),
                        Row("Q5", "W1", "H2", 1, kWorkerIdle), Row("Q6", "W2", "H9", 1, kWorkerIdle)})
    ASSERT_TRUE(SaveWorkerQueue(*db_, q));
  // Same worker, headship and position as Q1, in another shop. Its id sorts first, so any query
  // below that forgot the shop would be likely to pick it up at the front.
  WorkerQueue other = Row("Q0", "W1", "H1", 1, kWorkerIdle);
  other.shop_id = "0202";
  ASSERT_TRUE(SaveWorkerQueue(*db_, other));
  auto id = [](const WorkerQueue& q) { return q.id; };

  // Sorted by id. By position, Q4 would come before the other H1 rows.
  EXPECT_EQ(Ids(ListWorkerQueues(*db_, "0101"), id), (V{"Q1", "Q2", "Q3", "Q4", "Q5", "Q6"}));
  EXPECT_EQ(Ids(ListWorkerQueuesByWorkers(*db_, "0101", {"W1", "W4"}), id), (V{"Q1", "Q4", "Q5"}));
  // As with workers, an empty list of ids gives no rows and no error.
  EXPECT_EQ(Ids(ListWorkerQueuesByWorkers(*db_, "0101", {}), id), V{});
  EXPECT_EQ(Ids(ListWorkerQueuesByHeadships(*db_, "0101", {"H2", "H9"}), id), (V{"Q5", "Q6"}));
  EXPECT_EQ(Ids(ListWorkerQueuesBySchedule(*db_, "0101", "S1"), id), (V{"Q1", "Q3"}));
  // On failure value_or supplies a default row whose id is not Q5, so the comparison fails cleanly
  // instead of reading a missing value.
  EXPECT_EQ(GetWorkerQueue(*db_, "0101", "W1", "H2").value_or(WorkerQueue{}).id, "Q5");
  EXPECT_TRUE(GetWorkerQueue(*db_, "0101", "W4", "H2").error().IsNotFound());
  // The first of a headship is Q1 at position 1, even though W1 is serving. Q4, stopped at
  // position 0, is not chosen.
  EXPECT_EQ(GetFirstWorkerQueue(*db_, "0101", "H1").value_or(WorkerQueue{}).id, "Q1");
  // Idle (1) or overtime idle (5), by position: W3 at 2 before W2 at 3.
  EXPECT_EQ(GetFirstIdleWorkerQueue(*db_, "0101", "H1").value_or(WorkerQueue{}).id, "Q3");
  EXPECT_TRUE(GetFirstIdleWorkerQueue(*db_, "0202", "H2").error().IsNotFound());

  // Next technicians for G1: H1 (kind 0, template) by position; H9 has a template but kind
  // 1; W2 is excluded from G1.
  ASSERT_TRUE(SaveWorkerSkill(*db_, {"S1", "W2", "H1", "G1", "0101", ""}));
  // Another shop's exclusion of W3 does not count here.
  ASSERT_TRUE(SaveWorkerSkill(*db_, {"S2", "W3", "H1", "G1", "0202", ""}));
  // H1's rows in order of position: Q4 at 0, Q1 at 1, Q3 at 2, while Q2 falls to the exclusion.
  // Stopped and serving technicians are listed too, so a caller has to look at the state itself.
  EXPECT_EQ(Ids(ListNextWorkerQueues(*db_, "0101", "G1"), id), (V{"Q4", "Q1", "Q3"}));
  // Only H2 is linked to G2, and W1's row Q5 is its only entry in this shop.
  EXPECT_EQ(Ids(ListNextWorkerQueues(*db_, "0101", "G2"), id), (V{"Q5"}));

  // The lookup takes either the archive id or the show id. Both workers have two rows, W1 with Q1
  // and Q5, W2 with Q2 and Q6, and the one returned is the row in H1, which is also the headship
  // on their worker records.
  struct Case {
    const char* who;
    const char* want_id;
  } cases[] = {{"W2", "Q2"}, {"002", "Q2"}, {"W1", "Q1"}, {"001", "Q1"}};
  for (const auto& c : cases) {
    auto ext = GetWorkerQueueExtend(*db_, "0101", c.who);
    ASSERT_TRUE(ext) << c.who << ": " << ext.error().message;
    EXPECT_EQ(ext->id, c.want_id) << c.who;
  }
  auto ext = GetWorkerQueueExtend(*db_, "0101", "W1");
  EXPECT_EQ(ext->worker_show_id, "001");
  EXPECT_EQ(ext->headship_name, "足疗技师");
  // The three names come from three tables: the show id from the worker, the headship name from
  // the seeded headships and this one from the schedule S1 that Q1 refers to.
  EXPECT_EQ(ext->schedule_name, "晚班");
  Json j = ToJson(*ext);
  // The position is left out of this JSON form on purpose of the check: a key added for it would
  // change what readers of the extended row receive.
  EXPECT_FALSE(j.contains("currentIndex"));
  EXPECT_EQ(j["scheduleName"], "晚班");
  EXPECT_TRUE(GetWorkerQueueExtend(*db_, "0202", "002").error().IsNotFound());

  EXPECT_EQ(DeleteWorkerQueue(*db_, "Q6").value_or(0), 1u);
  // Six rows were saved in this shop and one is gone. Q0 in 0202 is not part of the count.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUE WHERE F_SHOPID = '0101'"), 5);
}

TEST_P(BothBackends, RemainingMinutesUseTheInjectedClock) {
  SeedGoodsAndBills();
  // Replaces the application clock while this object is in scope, so the minutes do not depend on
  // when the test runs.
  app::ScopedClock clock(ShopInstant(2024, 5, 1, 10, 30));
  auto rows = ListWorkerRemainTimes(*db_, "0101");
  ASSERT_TRUE(rows) << rows.error().message;
  // W1: C1 started 10:00 for 60 + 10 minutes, 40 left. W2: C2 not started, 30 minutes, and
  // K8 on C1 (40). W3: C5 without duration 0, C7 started 09:00 for 60, over. K3 (ended) and
  // the closed bill are not counted.
  std::vector<std::pair<std::string, int>> got;
  for (const auto& r : *rows) got.emplace_back(r.worker_id, r.remain_minutes);
  // C1 ends at 10:00 plus 60 plus 10 minutes, which is 11:10, so 40 minutes remain at 10:30. W2
  // adds 30 and 40 to get 70. C7 ran out at 10:00 and counts as 0, not as -30, and W3 still gets a
  // row.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"W1", 40}, {"W2", 70}, {"W3", 0}}));

  // Twenty minutes later the same end at 11:10 leaves 20. Only the clock moved, so the query has
  // to read the time anew on each call.
  clock.Set(ShopInstant(2024, 5, 1, 10, 50));
  rows = ListWorkerRemainTimes(*db_, "0101");
  ASSERT_TRUE(rows);
  ASSERT_FALSE(rows->empty());
  EXPECT_EQ((*rows)[0].remain_minutes, 20);
}

TEST_P(StaffQueueTables, StatisticsByClockClearingAndHistoryIds) {
  const auto t = At(2024, 5, 1, 10);
  // S1 and S2 share the clock K1 under two headships. S4 uses the same clock id in another shop
  // and S0 has it in the history store, so lookups by clock must respect both shop and store.
  ASSERT_TRUE(SaveWorkerQueueStatistics(*db_, StatisticsStore::kCurrent, Stat("S1", "W1", "H1", t, 1, "K1")));
  ASSERT_TRUE(SaveWorkerQueueStatistics(*db_, StatisticsStore::kCurrent, Stat("S2", "W1", "H2", t, 1, "K1")));
  ASSERT_TRUE(SaveWorkerQueueStatistics(*db_, StatisticsStore::kCurrent, Stat("S3", "W2", "H1", t, 1, "K2")));
  ASSERT_TRUE(SaveWorkerQueueStatistics(*db_, StatisticsStore::kCurrent,
                                        Stat("S4", "W9", "H1", t, 1, "K1", kStatNormal, 2, "0202")));
  ASSERT_TRUE(SaveWorkerQueueStatistics(*db_, StatisticsStore::kHistory, Stat("S0", "W1", "H1", t, 1, "K1")));
  ASSERT_TRUE(SaveWorkerQueueStatistics(*db_, StatisticsStore::kCurrent, Stat("S5", "W1", "H1", t, -2)));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS WHERE F_CONSUMEWORKERID IS NULL"), 1);
  auto id = [](const WorkerQueueStatistics& s) { return s.id; };

  EXPECT_EQ(Ids(ListStatisticsByClock(*db_, StatisticsStore::kCurrent, "0101", "K1"), id), (V{"S1", "S2"}));
  EXPECT_EQ(Ids(ListStatisticsByClock(*db_, StatisticsStore::kHistory, "0101", "K1"), id), (V{"S0"}));
  // Two rows go, S1 and S2. S4 in 0202 keeps its K1, and S0 is still there for the next line to
  // delete from the history.
  EXPECT_EQ(DeleteStatisticsByClock(*db_, StatisticsStore::kCurrent, "0101", "K1").value_or(0), 2u);
  EXPECT_EQ(DeleteStatisticsByID(*db_, StatisticsStore::kHistory, "S0").value_or(0), 1u);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS"), 3);  // S3, S4, S5

  // Clearing moves the rows of every shop, in a transaction of its own or the caller's.
  ASSERT_TRUE(ClearStatisticsToHistory(*db_));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS"), 0);
  // Three rows, those that were current. S0 was deleted before the move, so it does not add a
  // fourth.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS_H"), 3);
  auto moved = WorkerQueueStatisticsTable(StatisticsStore::kHistory).Get(*db_, std::string("S4"));
  ASSERT_TRUE(moved) << moved.error().message;
  // The whole row is compared, including the shop 0202, so the move must carry each column over
  // and is not limited to one shop.
  EXPECT_EQ(ToJson(*moved), ToJson(Stat("S4", "W9", "H1", t, 1, "K1", kStatNormal, 2, "0202")));

  ASSERT_TRUE(SaveWorkerQueueStatistics(*db_, StatisticsStore::kCurrent, Stat("S6", "W1", "H1", t, 1, "K6")));
  {
    auto tx = Tx::Begin(*db_);
    ASSERT_TRUE(tx);
    // Here the move runs in the caller's transaction and must not commit by itself. If it did, S6
    // would be gone from the current table when the count below is taken.
    ASSERT_TRUE(ClearStatisticsToHistory(*tx));
    // dropped without commit: rolled back
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUESTATISTICS"), 1);

  // S6 is missing from the answer because its move was rolled back, and the unknown id is skipped.
  // S4 is in the history too but was not asked for.
  auto ids = ListHistoryStatisticsIDs(*db_, {"S6", "S5", "S3", "none"});
  ASSERT_TRUE(ids) << ids.error().message;
  EXPECT_EQ(*ids, (V{"S3", "S5"}));
  // The fallback holds one element, so a failed call cannot look like the expected empty list.
  EXPECT_EQ(ListHistoryStatisticsIDs(*db_, {}).value_or(V{"x"}), V{});
}

TEST_P(BothBackends, StatisticsAggregatesPerWorkerAndHeadship) {
  SeedGoodsAndBills();
  // The business day runs from 08:00 to 08:00, and both ends belong to it: S01 lies on the first
  // bound and S03 on the second, while S04 is one second too late.
  const TimeWindow day{At(2024, 5, 1, 8), At(2024, 5, 2, 8)};
  using SS = StatisticsStore;
  // Each row names its store, because the sums are expected to cover the current table and the
  // history together: S02 is in the history and still counts.
  struct Seed {
    SS store;
    WorkerQueueStatistics row;
  } seeds[] = {
      {SS::kCurrent, Stat("S01", "W1", "H1", At(2024, 5, 1, 8), 1, "K1")},                     // on the lower bound
      {SS::kHistory, Stat("S02", "W1", "H1", At(2024, 5, 1, 9), 2, "K3")},                     // cleared today
      {SS::kCurrent, Stat("S03", "W1", "H1", At(2024, 5, 2, 8), 4, "")},                       // on the upper bound
      {SS::kCurrent, Stat("S04", "W1", "H1", At(2024, 5, 2, 8, 0, 1), 8, "")},                 // after the window
      {SS::kCurrent, Stat("S05", "W2", "H2", At(2024, 5, 1, 9), 0, "K2", kStatOvertime, 2)},   // overtime, 2 x G2
      {SS::kCurrent, Stat("S06", "W2", "H2", At(2024, 5, 1, 12), 1, "K2", kStatNormal, 6)},    // latest kind 6
      {SS::kCurrent, Stat("S07", "W2", "H2", At(2024, 5, 1, 13), -1, "", kStatReward, 0)},     // not a clock kind
      {SS::kCurrent, Stat("S08", "W3", "H1", At(2024, 5, 1, 9), 0, "K5", kStatOvertime, 3)},   // named: no overtime
      {SS::kCurrent, Stat("S09", "W3", "H1", At(2024, 5, 1, 9), 1, "K7", kStatPriority, 7)},   // same time, kinds 3, 7
      {SS::kCurrent, Stat("S10", "W9", "H1", At(2024, 5, 1, 9), 5, "K6", kStatNormal, 2, "0202")},
  };
  for (auto& s : seeds) {
    // Overtime is worked out from the goods, so the two overtime rows get theirs set explicitly.
    // The other rows keep the G1 that Stat gives them.
    if (s.row.id == "S05" || s.row.id == "S08") s.row.goods_id = s.row.id == "S05" ? "G2" : "G1";
    ASSERT_TRUE(SaveWorkerQueueStatistics(*db_, s.store, s.row)) << s.row.id;
  }
  // Builds a row formatter around one chosen number, giving texts such as W1/H1=7. The getter is
  // captured by copy because the returned lambda outlives the call.
  auto pair_and = [](auto value) {
    return [value](const WorkerQueueStatisticsExtend& e) {
      return e.worker_id + "/" + e.headship_id + "=" + std::to_string(value(e));
    };
  };
  auto turns = pair_and([](const WorkerQueueStatisticsExtend& e) { return e.turn_time; });
  auto kind = pair_and([](const WorkerQueueStatisticsExtend& e) { return e.queue_state; });

  // W1 has 1 + 2 + 4 = 7, without the 8 of S04. W2 has 0 + 1 - 1 = 0 and is still listed, so a
  // zero sum does not remove the pair. W3 has 0 + 1 = 1. S10 belongs to another shop.
  EXPECT_EQ(Ids(SumStatisticsTurns(*db_, "0101", day), turns), (V{"W1/H1=7", "W2/H2=0", "W3/H1=1"}));
  // S05 points at clock K2, whose item C2 has the amount 2, and G2 has F_FALLTIME 2, which gives
  // 4. S08 is overtime as well, but its named kind 3 keeps W3 out of the list.
  EXPECT_EQ(Ids(SumOvertimeTurns(*db_, "0101", day), turns), (V{"W2/H2=4"}));
  // For W1 the latest row inside the window is S03 with kind 2. For W2 the reward at 13:00 is
  // passed over and S06 from 12:00 gives 6. S08 and S09 have the same time, and the tie goes to 7.
  EXPECT_EQ(Ids(ListLatestClockKinds(*db_, "0101", day), kind), (V{"W1/H1=2", "W2/H2=6", "W3/H1=7"}));
  // One turn per bill in H1: W1 has K1 and K3 on bill B1 (one bill) plus the manual S03; W3
  // has K7 on B1 with turns and K5 without.
  EXPECT_EQ(Ids(CountOneTurnPerBill(*db_, "0101", day, {"H1"}), turns), (V{"W1/H1=2", "W3/H1=1"}));
  EXPECT_EQ(Ids(CountOneTurnPerBill(*db_, "0101", day, {}), turns), V{});

  // The sum fills only the pair and its turns. The fields that other aggregates use stay at their
  // defaults, 0 for the kind and null for the three times.
  auto json = ToJson(SumStatisticsTurns(*db_, "0101", day)->front());
  EXPECT_EQ(json.dump(), R"({"workerId":"W1","headshipId":"H1","turnTime":7,"queueState":0,)"
                         R"("maxStartTimeByPlan":null,"maxStartTimeByGoods":null,"maxEndDateTime":null})");
}

TEST_P(BothBackends, ClockTimesFollowTheOptions) {
  SeedGoodsAndBills();
  // W1/H1: K1 (named, item C1 running since 10:00) planned 09:50; K3 (item C3 08:00-09:00)
  // planned 10:40.
  auto s1 = Stat("S1", "W1", "H1", At(2024, 5, 1, 9, 50), 1, "K1");
  // The planned start is set apart from the row's own time. Stat leaves it empty, and the plan
  // column of the result is built from it.
  s1.start_time_by_plan = At(2024, 5, 1, 9, 50);
  auto s3 = Stat("S3", "W1", "H1", At(2024, 5, 1, 7, 59), 0, "K3");
  // Later than the plan of K1, but K3's item has ended. The first case checks that the plan of the
  // running item is preferred over this later one.
  s3.start_time_by_plan = At(2024, 5, 1, 10, 40);
  ASSERT_TRUE(SaveWorkerQueueStatistics(*db_, StatisticsStore::kCurrent, s1));
  ASSERT_TRUE(SaveWorkerQueueStatistics(*db_, StatisticsStore::kCurrent, s3));
  // Mixed queueing gave K1's turn to W5 in H2.
  VirtualStatistics v{"V1", "W5", "H2", At(2024, 5, 1, 9, 50), "混排自动加一轮", 1, "K1", "0101", "u", "", "G1"};
  ASSERT_TRUE(SaveVirtualStatistics(*db_, v));

  // Prints a missing time as a dash, so each expected line shows all three times: the plan, the
  // start by the item and the end.
  auto text = [](const std::optional<core::Datetime>& t) { return t ? t->String() : std::string("-"); };
  auto times = [&](const WorkerQueueStatisticsExtend& e) {
    return e.worker_id + "/" + e.headship_id + " " + text(e.max_start_time_by_plan) + " | " +
           text(e.max_start_time_by_goods) + " | " + text(e.max_end_date_time);
  };
  // By default the start is the later of 10:00 (C1) and 08:00 (C3), and the end is 09:00 from C3.
  // With named_start_by_plan, named K1 counts from 09:50 instead. With turns_only, S3 has 0 turns
  // and takes the only end time with it. With now at 09:30, both plans and the 10:00 start are
  // still ahead, which leaves 08:00 and 09:00.
  struct Case {
    const char* what;
    ClockTimesOptions options;
    V want;
  } cases[] = {
      {"running item's plan wins over a later plan",
       {},
       {"W1/H1 2024-05-01 09:50:00 | 2024-05-01 10:00:00 | 2024-05-01 09:00:00"}},
      {"named clock starts at its plan",
       {.named_start_by_plan = true},
       {"W1/H1 2024-05-01 09:50:00 | 2024-05-01 09:50:00 | 2024-05-01 09:00:00"}},
      {"rows without turns left out",
       {.turns_only = true},
       {"W1/H1 2024-05-01 09:50:00 | 2024-05-01 10:00:00 | -"}},
      {"only times before now count",
       {.now = At(2024, 5, 1, 9, 30)},
       {"W1/H1 - | 2024-05-01 08:00:00 | 2024-05-01 09:00:00"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Ids(ListClockTimes(*db_, "0101", c.options), times), c.want) << c.what;
  // W5 has no clock of its own: its times come from K1, whose item C1 started at 10:00 and has not
  // ended. K3 has no virtual row, so no end time appears.
  EXPECT_EQ(Ids(ListVirtualClockTimes(*db_, "0101", {}), times),
            (V{"W5/H2 2024-05-01 09:50:00 | 2024-05-01 10:00:00 | -"}));
}

TEST_P(StaffQueueTables, VirtualStatisticsByClockSumsAndDeletes) {
  const TimeWindow day{At(2024, 5, 1, 8), At(2024, 5, 2, 8)};
  VirtualStatistics v{"V1", "W1", "H2", At(2024, 5, 1, 9), "混排自动加一轮", 1, "K1", "0101", "u", "", "G1"};
  ASSERT_TRUE(SaveVirtualStatistics(*db_, v));
  // The same struct is changed step by step, and what is not set again carries over. V4 therefore
  // keeps H2, clock K2 and 3 turns from V3, and only its id and time differ.
  v.id = "V2", v.headship_id = "H3", v.turn_time = 2;
  ASSERT_TRUE(SaveVirtualStatistics(*db_, v));
  v.id = "V3", v.headship_id = "H2", v.consume_worker_id = "K2", v.turn_time = 3;
  ASSERT_TRUE(SaveVirtualStatistics(*db_, v));
  v.id = "V4", v.date_time = At(2024, 5, 2, 9);
  ASSERT_TRUE(SaveVirtualStatistics(*db_, v));
  auto turns = [](const WorkerQueueStatisticsExtend& e) {
    return e.worker_id + "/" + e.headship_id + "=" + std::to_string(e.turn_time);
  };
  // H2 has 1 from V1 and 3 from V3, which makes 4, and H3 has the 2 of V2. V4 lies on May 2 at
  // 09:00, an hour after the window closes.
  EXPECT_EQ(Ids(SumVirtualTurns(*db_, "0101", day), turns), (V{"W1/H2=4", "W1/H3=2"}));
  EXPECT_EQ(Ids(ListVirtualStatisticsByClock(*db_, "0101", "K1"), [](const VirtualStatistics& x) { return x.id; }),
            (V{"V1", "V2"}));
  EXPECT_EQ(DeleteVirtualStatisticsByClock(*db_, "0101", "K1").value_or(0), 2u);
  EXPECT_EQ(DeleteVirtualStatisticsByID(*db_, "V4").value_or(0), 1u);
  // V1 and V2 went with clock K1 and V4 by its id, so V3 is the one left.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_VIRTUALSTATISTICS"), 1);
}

TEST_P(StaffQueueTables, RunningClocksOfTheQueue) {
  SeedGoodsAndBills();
  ASSERT_TRUE(SaveWorker(*db_, SimpleWorker("W1", "001", "0101", kWorkerEmployed)));
  auto clock = [](const AppointConsumeWorker& c) { return c.id + ":" + c.worker_id + "/" + c.headship_id; };
  // Open bill, technician headship, item not ended, timed goods; by start (NULL first), entry.
  auto running = ListRunningQueueClocks(*db_, "0101");
  // K2 has no start time and comes first, then K7 from 09:00 and K1 from 10:00. Left out are K3
  // (ended), K4 (bill checked out), K5 (no duration), K6 (other shop) and K8 (headship of the
  // other kind). W2 and W3 have no worker record and are listed nevertheless.
  EXPECT_EQ(Ids(running, clock), (V{"K2:W2/H2", "K7:W3/H1", "K1:W1/H1"}));
  const auto& k1 = running->back();
  EXPECT_EQ(k1.worker_show_id, "001");
  EXPECT_EQ(k1.is_named, 1);
  EXPECT_EQ(k1.headship_name, "足疗技师");
  // 4294967297 is 2^32 + 1. Read through a 32-bit integer it would become 1, so this checks that
  // the trait stays 64 bits wide from the table to the struct.
  EXPECT_EQ(k1.headship_trait, 4294967297LL);
  EXPECT_EQ(k1.goods_fall_time, 1);
  EXPECT_EQ(k1.goods_id, "G1");
  EXPECT_EQ(k1.start_datetime, At(2024, 5, 1, 10));
  EXPECT_EQ(running->front().is_add_clock, 1);
  EXPECT_EQ(running->front().is_small_goods, 1);
  Json j = ToJson(k1);
  EXPECT_EQ(j["isSelClock"], 0);
  EXPECT_EQ(j["enterDatetime"], "2024-05-01 09:50:00");
  EXPECT_TRUE(j["endDatetime"].is_null());
  // Fixes the number of keys, so a field added to or dropped from the JSON is noticed here.
  EXPECT_EQ(j.size(), 33u);

  // Mixed: only clocks with a statistics row, seen as the virtual row's worker and headship.
  ASSERT_TRUE(SaveWorkerQueueStatistics(*db_, StatisticsStore::kCurrent, Stat("S1", "W1", "H1", At(2024, 5, 1), 1, "K1")));
  // V1 points at K1, which is running and has a statistics row. V2 points at K7, running but
  // without such a row, and V3 at K3, which has ended. Only the first may appear in the mixed
  // list.
  for (auto [id, clock_id] : {std::pair{"V1", "K1"}, {"V2", "K7"}, {"V3", "K3"}}) {
    VirtualStatistics v{id, "W5", "H2", At(2024, 5, 1, 9), "混排自动加一轮", 1, clock_id, "0101", "u", "", "G1"};
    ASSERT_TRUE(SaveVirtualStatistics(*db_, v));
  }
  auto mixed = ListRunningMixedClocks(*db_, "0101");
  EXPECT_EQ(Ids(mixed, clock), (V{"K1:W5/H2"}));
  // The name follows the virtual row's headship H2, not H1 under which K1 was booked.
  EXPECT_EQ(mixed->front().headship_name, "推拿技师");
}

TEST_P(StaffQueueTables, SnapshotsAndOperatorLog) {
  // Just over 20000 characters with Chinese text at the very end, so a value cut short anywhere on
  // the way to the database or back would not compare equal.
  const std::string big = "[" + std::string(20000, ' ') + "{\"name\":\"张三\"}]";
  for (auto [id, when, shop] : {std::tuple{"F1", At(2024, 5, 1, 9), "0101"}, {"F2", At(2024, 5, 1, 11), "0101"},
                                {"F3", At(2024, 5, 1, 10), "0101"}, {"F4", At(2024, 5, 3, 10), "0101"},
                                {"F5", At(2024, 5, 1, 12), "0202"}}) {
    // By position, the fifth value is end_file and the sixth start_file, so the end comes before
    // the start. The checks below read both back.
    WorkerQueueChangeFile f{id, when, shop, "", big, "[]", 1};
    ASSERT_TRUE(SaveWorkerQueueChangeFile(*db_, f));
  }
  // Both bounds fall exactly on a snapshot, F1 at 09:00 and F2 at 11:00, and both are expected.
  // The list runs from newest to oldest.
  const TimeWindow day{At(2024, 5, 1, 9), At(2024, 5, 1, 11)};
  EXPECT_EQ(Ids(ListWorkerQueueChangeTimes(*db_, "0101", day), [](const WorkerChangeTime& t) { return t.id; }),
            (V{"F2", "F3", "F1"}));
  auto latest = GetLatestWorkerQueueChangeFile(*db_, "0101", day);
  ASSERT_TRUE(latest) << latest.error().message;
  EXPECT_EQ(latest->id, "F2");
  EXPECT_EQ(latest->end_file, big);
  // Looked up by id alone: F4 lies outside the window used above and is found all the same.
  EXPECT_EQ(GetWorkerQueueChangeFile(*db_, "F4").value_or(WorkerQueueChangeFile{}).start_file, "[]");
  EXPECT_TRUE(GetLatestWorkerQueueChangeFile(*db_, "0303", day).error().IsNotFound());

  WorkerQueueLog log{At(2024, 5, 1, 9), "上牌", "admin", "0101", "上牌:[早班]", "007", "迟到"};
  ASSERT_TRUE(InsertWorkerQueueLog(*db_, log));
  ASSERT_TRUE(InsertWorkerQueueLog(*db_, log));  // no key: both kept
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_WORKERQUEUELOG WHERE F_REMARK = '上牌:[早班]'"), 2);
  EXPECT_EQ(ToJson(log)["datetime"], "2024-05-01 09:00:00");
}

TEST_P(StaffQueueTables, ReservationsWindowsStatesAndHeldTechnicians) {
  SeedGoodsAndBills();
  ASSERT_TRUE(SaveWorker(*db_, SimpleWorker("W1", "001", "0101", kWorkerEmployed)));
  ASSERT_TRUE(SaveWorker(*db_, SimpleWorker("W2", "002", "0101", kWorkerEmployed)));
  // Creation time and start time are separate arguments, because the lists can filter by either
  // one and the cases below need them on different days.
  auto destine = [](std::string id, std::string shop, std::string state, core::Datetime created, core::Datetime start) {
    Destine d;
    d.id = std::move(id);
    d.name = "李先生";
    d.telephone = "13900000000";
    d.suretel = d.telephone;
    d.shop_id = std::move(shop);
    d.state = std::move(state);
    d.datetime = created;
    d.come_date_time = d.start_date_time = start;
    // Each reservation gets 30 minutes, so D4 holds from 09:00 to 09:30 and D1 from 14:00 to
    // 14:30.
    d.end_date_time = core::Datetime(start.Time() + minutes(30));
    d.room_id = "RM1";
    d.goods_id = "G1";
    return d;
  };
  const auto may1 = At(2024, 5, 1, 8);
  for (const auto& d :
       {destine("D1", "0101", kDestineOpen, may1, At(2024, 5, 1, 14)),
        destine("D2", "0101", kDestineCancelled, may1, At(2024, 5, 1, 11)),
        destine("D3", "0101", kDestineDone, At(2024, 4, 30, 20), At(2024, 5, 1, 10)),
        destine("D4", "0101", kDestineOpen, may1, At(2024, 5, 1, 9)),
        destine("D5", "0202", kDestineOpen, may1, At(2024, 5, 1, 9)),
        destine("D6", "0101", kDestineOpen, At(2024, 5, 2, 8), At(2024, 5, 2, 9))})
    ASSERT_TRUE(SaveDestine(*db_, d));
  // D4 must stay in the lists without a room. Its room number then comes back as an empty text,
  // which is checked further down.
  Exec("UPDATE T_DESTINE SET F_ROOMID = NULL WHERE F_ID = 'D4'");

  auto id = [](const DestineExtend& d) { return d.id; };
  const auto from = At(2024, 5, 1), to = At(2024, 5, 1, 23, 59, 59);
  // By start, D4 at 09:00 precedes D1 at 14:00, and D3 at 10:00 precedes D2 at 11:00. By creation,
  // D1 and D4 have the same time and come in order of id, not of start. D3 was created on April
  // 30, so the filter by creation finds no finished one.
  struct Case {
    const char* what;
    DestineTime time;
    DestineStates states;
    V want;
  } cases[] = {
      {"open by start", DestineTime::kStart, DestineStates::kOpen, {"D4", "D1"}},
      {"others by start", DestineTime::kStart, DestineStates::kNotOpen, {"D3", "D2"}},
      {"done by start", DestineTime::kStart, DestineStates::kDone, {"D3"}},
      {"done by creation: created the day before", DestineTime::kCreated, DestineStates::kDone, {}},
      {"open by creation", DestineTime::kCreated, DestineStates::kOpen, {"D1", "D4"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Ids(ListDestines(*db_, "0101", from, to, c.time, c.states), id), c.want) << c.what;
  auto listed = ListDestines(*db_, "0101", from, to, DestineTime::kStart, DestineStates::kOpen);
  ASSERT_TRUE(listed);
  const auto& d1 = listed->back();
  EXPECT_EQ(d1.room_show_id, "101");
  EXPECT_EQ(d1.goods_id, "G1");        // the reservation's goods
  EXPECT_EQ(d1.goods_show_id, "G2");   // the room's goods
  EXPECT_EQ(d1.goods_name, "推拿");
  EXPECT_EQ(listed->front().room_show_id, "");

  // Counts: created on May 1 in every shop.
  auto counts = CountDestines(*db_, from, to);
  ASSERT_TRUE(counts) << counts.error().message;
  // D1, D4 and D5 are open and D2 is cancelled, four in total. D3 and D6 were created on other
  // days, so nothing is finished. Shop 0202 is included through D5.
  EXPECT_EQ(ToJson(*counts).dump(), R"({"normalAmount":3,"cancelAmount":1,"totalAmount":4,"finishAmount":0})");
  // A range without reservations must give zeros, not nulls or an error. The fallback of nines
  // makes a failed query visible.
  EXPECT_EQ(ToJson(CountDestines(*db_, At(2030, 1, 1), At(2030, 1, 2)).value_or(DestineCount{9, 9, 9, 9})).dump(),
            R"({"normalAmount":0,"cancelAmount":0,"totalAmount":0,"finishAmount":0})");

  // The number 0 in the first field is a placeholder that the store replaces on saving. DW2 is
  // added before DW1, so the order of adding differs from the order of ids.
  for (auto [wid, did, worker] : {std::tuple{"DW2", "D1", "W2"}, {"DW1", "D1", "W1"}, {"DW3", "D4", "W1"},
                                  {"DW4", "D2", "W2"}, {"DW5", "D5", "W9"}})
    ASSERT_TRUE(SaveDestineWork(*db_, {0, wid, did, worker}));
  auto works = ListDestineWorks(*db_, "D1");
  EXPECT_EQ(Ids(works, [](const DestineWork& w) { return w.id; }), (V{"DW2", "DW1"}));  // as added
  EXPECT_GT(works->front().auto_id, 0);
  auto named = ListDestineNamedWorkers(*db_, {"D4", "D1"});
  // Sorted by reservation, not in the order asked for, and within one reservation as added, so W2
  // precedes W1 in D1.
  EXPECT_EQ(Ids(named, [](const DestineNamedWorker& w) { return w.destine_id + ":" + w.worker_show_id; }),
            (V{"D1:002", "D1:001", "D4:001"}));

  app::ScopedClock clock(ShopInstant(2024, 5, 1, 12, 0));
  // At noon D4 has started and is still open, although its 30 minutes are over. D1 starts later,
  // D2 and D3 are no longer open, and D5 belongs to another shop.
  EXPECT_EQ(Ids(ListStartedDestines(*db_, "0101"), [](const Destine& d) { return d.id; }), (V{"D4"}));
  auto held = [](const CurrentDestineWorker& w) { return w.destine_id + ":" + w.worker_archive_id + "/" + w.worker_id; };
  // A reservation holds from its start to its end (start plus 30 minutes here), both included.
  EXPECT_EQ(Ids(ListCurrentDestineWorkers(*db_, "0101"), held), V{});  // D4 ended at 09:30
  // Exactly the start of D4, the first moment it holds W1.
  clock.Set(ShopInstant(2024, 5, 1, 9, 0));
  EXPECT_EQ(Ids(ListCurrentDestineWorkers(*db_, "0101"), held), (V{"D4:W1/001"}));
  // Exactly the end of D1, the last moment it holds its two technicians.
  clock.Set(ShopInstant(2024, 5, 1, 14, 30));
  auto current = ListCurrentDestineWorkers(*db_, "0101");
  EXPECT_EQ(Ids(current, held), (V{"D1:W2/002", "D1:W1/001"}));
  EXPECT_EQ(current->back().room_show_id, "101");
  EXPECT_EQ(current->back().phone, "13900000000");
  EXPECT_EQ(current->back().end_date_time, At(2024, 5, 1, 14, 30));
  EXPECT_EQ(Ids(ListCurrentDestineWorkers(*db_, "0101", "W2"), held), (V{"D1:W2/002"}));
  // One second past the end of D1. Together with the next line, one second before its start, this
  // pins down both edges of the holding time.
  EXPECT_EQ(Ids(ListCurrentDestineWorkersAt(*db_, "0101", At(2024, 5, 1, 14, 30, 1)), held), V{});
  EXPECT_EQ(Ids(ListCurrentDestineWorkersAt(*db_, "0101", At(2024, 5, 1, 13, 59, 59)), held), V{});
  // One stored without an end stays listed from its start: the queue ends it by its own minutes.
  Exec("UPDATE T_DESTINE SET F_ENDDATETIME = NULL WHERE F_ID = 'D4'");
  EXPECT_EQ(Ids(ListCurrentDestineWorkersAt(*db_, "0101", At(2024, 5, 1, 12)), held), (V{"D4:W1/001"}));
  // One whose end is not after its start (no hold minutes) is listed from its start until it
  // is billed or cancelled.
  Exec("UPDATE T_DESTINE SET F_ENDDATETIME = F_STARTDATETIME WHERE F_ID = 'D4'");
  EXPECT_EQ(Ids(ListCurrentDestineWorkersAt(*db_, "0101", At(2024, 5, 1, 8, 59, 59)), held), V{});
  // D4 now has its end equal to its start at 09:00 and is still listed fourteen hours later, while
  // D1 ended at 14:30.
  EXPECT_EQ(Ids(ListCurrentDestineWorkersAt(*db_, "0101", At(2024, 5, 1, 23)), held), (V{"D4:W1/001"}));
  EXPECT_EQ(Ids(ListCurrentDestineWorkersAt(*db_, "0101", At(2024, 5, 1, 23), "W1"), held), (V{"D4:W1/001"}));
  Exec("UPDATE T_DESTINE SET F_STATE = '完成' WHERE F_ID = 'D4'");
  // The change of state alone releases W1; the times are the same as in the line above.
  EXPECT_EQ(Ids(ListCurrentDestineWorkersAt(*db_, "0101", At(2024, 5, 1, 23), "W1"), held), V{});
  Exec("UPDATE T_DESTINE SET F_STATE = '正常' WHERE F_ID = 'D4'");
  clock.Set(ShopInstant(2024, 5, 1, 15, 0));

  ASSERT_TRUE(SaveDestineRemark(*db_, {"DR2", "D1", At(2024, 5, 1, 10), "已确认", "u"}));
  ASSERT_TRUE(SaveDestineRemark(*db_, {"DR1", "D1", At(2024, 5, 1, 11), "改时间", "u"}));
  ASSERT_TRUE(SaveDestineRemark(*db_, {"DR3", "D4", At(2024, 5, 1, 9), "", "u"}));
  ASSERT_TRUE(SaveDestineRemark(*db_, {"DR4", "D2", At(2024, 5, 1, 9), "", "u"}));
  auto rid = [](const DestineRemark& r) { return r.id; };
  // Grouped by reservation and by time within each: DR2 from 10:00 precedes DR1 from 11:00, and
  // DR3 comes last although its 09:00 is the earliest. DR4 belongs to D2, which was not asked for.
  EXPECT_EQ(Ids(ListDestineRemarks(*db_, {"D4", "D1"}), rid), (V{"DR2", "DR1", "DR3"}));
  EXPECT_EQ(Ids(ListDestineRemarks(*db_, {}), rid), V{});
  EXPECT_EQ(DeleteDestineRemark(*db_, "DR2").value_or(0), 1u);
  EXPECT_EQ(DeleteDestineWork(*db_, "DW2").value_or(0), 1u);
  EXPECT_EQ(Ids(ListDestineWorks(*db_, "D1"), [](const DestineWork& w) { return w.id; }), V{"DW1"});
  EXPECT_EQ(GetDestine(*db_, "D2").value_or(Destine{}).state, kDestineCancelled);
}

TEST_P(StaffQueueTables, RosterOfOneMonth) {
  // A roster row holds one worker's month, dated on its first day. Only f1 and f31 are filled,
  // which tests both ends of the numbered columns.
  auto row = [](std::string id, std::string worker, std::string shop, core::Datetime month) {
    Dispose d;
    d.id = std::move(id);
    d.work_id = std::move(worker);
    d.shop_id = std::move(shop);
    d.month = month;
    d.f1 = "S1";
    d.f31 = "S2";
    return d;
  };
  for (const auto& d : {row("P2", "W2", "0101", At(2024, 5, 1)), row("P1", "W1", "0101", At(2024, 5, 1)),
                        row("P3", "W1", "0101", At(2024, 6, 1)), row("P4", "W1", "0202", At(2024, 5, 1))})
    ASSERT_TRUE(InsertDispose(*db_, d));
  auto rows = ListDisposes(*db_, "0101", core::Date(local_days{year{2024} / 5 / 1}));
  // P3 is for June and P4 for another shop. P2 is inserted first but comes second.
  EXPECT_EQ(Ids(rows, [](const Dispose& d) { return d.id; }), (V{"P1", "P2"}));
  Json j = ToJson(rows->front());
  EXPECT_EQ(j.size(), 40u);
  EXPECT_EQ(j["f1"], "S1");
  EXPECT_EQ(j["f31"], "S2");
  // An unset text becomes an empty string in the JSON, whereas unset times elsewhere become null.
  EXPECT_EQ(j["userId"], "");
}

// Supplies the backends to run on. Tests written with TEST_P get no parameter values without this,
// so each of the two suites needs its own line.
SPA_STORE_BACKENDS(StaffQueueTables);
SPA_STORE_BACKENDS(BothBackends);

// No SQL Server runs here: its form of the remaining-time function is checked as text.
TEST(StaffQueueDialect, RemainingSecondsCallTheTableFunctionOnSqlServer) {
  auto mssql = Dialect(Backend::kMssql).RemainSecondsForWorker();
  EXPECT_EQ(mssql.select, "SELECT F_WORKERID, F_REMAINSECOND FROM dbo.GETREMAINSECONDFORWORKER(:shop)");
  // The table function takes the shop alone, so the caller must not bind a :now value for this
  // dialect, as it must for SQLite below.
  EXPECT_FALSE(mssql.binds_now);
  for (auto backend : {Backend::kSqlite, Backend::kSqliteOdbc}) {
    auto sqlite = Dialect(backend).RemainSecondsForWorker();
    EXPECT_TRUE(sqlite.binds_now);
    EXPECT_NE(sqlite.select.find("FROM GETREMAINSECONDFORWORKER WHERE F_SHOPID = :shop"), std::string::npos);
    // If :now were missing, find would return npos, the largest value, and the comparison would
    // fail, so this also checks that the parameter is there.
    EXPECT_LT(sqlite.select.find(":now"), sqlite.select.find(":shop"));  // bound in this order
  }
}

}  // namespace staff_queue_tables_test
}  // namespace spa::store
