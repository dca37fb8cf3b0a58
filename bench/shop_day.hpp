#pragma once
// A shop in the middle of its business day, for the growth figures of the queue and board
// benchmarks: technicians in 4 headships, rooms, open bills with a running clock each, and
// the day's settled bills (one checkout, one ended item, one clock and its statistics row
// each, a fifth of them named), seeded in steps so one database grows from 200 to 10,000.
// Business day 08:00 to 02:00; the settled bills fall between 08:00 and 13:59, the open ones
// started in the last hours before 14:00.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "store/database.hpp"

namespace spa::bench {

struct ShopDayShape {
  int technicians = 30;
  int open_bills = 50;
  int rooms() const { return std::max(100, open_bills + 50); }
};

inline std::string DayTwo(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
// Seconds after 08:00 on 2024-05-01, as a stored date-time text.
inline std::string DayTime(int second) {
  int m = second / 60;
  return "2024-05-01 " + DayTwo(8 + m / 60) + ":" + DayTwo(m % 60) + ":" + DayTwo(second % 60);
}
inline std::string DayQ(const std::string& s) { return "'" + s + "'"; }

// Technician i: worker W<1000 + i> in headship H<i % 4>, at place i / 4 + 1, in state state.
template <typename Session>
void InsertTechnician(Session& sql, int i, int state) {
  auto w = "W" + std::to_string(1000 + i);
  auto place = std::to_string(i / 4 + 1);
  sql << "INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_STATE, F_SHOPID) VALUES ('" + w + "', '" +
             std::to_string(i) + "', '技师', '" + (i % 3 ? "女" : "男") + "', '正常', '0101')";
  sql << "INSERT INTO T_WORKERQUEUE (F_ID, F_WORKERID, F_HEADSHIPID, F_CURRENTINDEX, F_ORIGINALINDEX, F_TRUNTIMES, "
         "F_WORKERSTATE, F_QUEUESTATE, F_SHOPID, F_ISOVERTIME, F_NEXTINDEX, F_LASTINDEX, F_ISWORK, F_ASSISTANT, "
         "F_ISTHEWATCH, F_BEFORESPELLINDEX, F_LASTTURNTIME, F_ISOUT, F_ISAPPLYOVERTIME, F_ISBREAKTIME) VALUES ('Q" +
             w + "', '" + w + "', 'H" + std::to_string(i % 4) + "', " + place + ", " + place + ", 0, " +
             std::to_string(state) + ", 2, '0101', 0, " + place + ", 0, 0, 0, 0, 0, 0, 0, 0, 0)";
}

inline void SeedShopDay(store::Database& db, const ShopDayShape& shape, bool dynamic) {
  auto s = db.Acquire().value();
  auto& sql = *s;
  sql.begin();
  for (int h = 0; h < 4; ++h)
    sql << "INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H" + std::to_string(h) + "', '职务', 0)";
  sql << "INSERT INTO T_ROOMTYPE (F_ID, F_NAME, F_SHOPID) VALUES ('RT1', '大包', '0101')";
  for (int g = 0; g < 4; ++g)
    sql << "INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES, F_FALLTIME, F_ISSMALL, F_HEADSHIPTRAIT, "
           "F_GOODSTYPE1ID) VALUES ('G" + std::to_string(g) + "', '足疗', " + std::to_string(60 + 30 * g) +
               ", 1, 0, 0, 'FOOT')";
  for (auto [name, value] : {std::pair{"WorkerQueueType", dynamic ? "1" : "0"}, {"IsUserWorkerQueueTime", "1"},
                             {"WorkerQueueStartTime", "08:00:00"}, {"WorkerQueueEndTime", "02:00:00"},
                             {"IsCheckoutRoomShowWorkerID", "1"}})
    sql << "INSERT INTO T_WORKERQUEUEPARAMETER (F_ID, F_VALUE, F_SHOPID, F_KEY) VALUES ('" + std::string(name) +
               "', '" + value + "', '0101', '" + name + "')";
  // The rooms past the open bills' are free, but one in ten of them is checked out and waits
  // for cleaning: the board shows those with their last checkout and its technicians.
  for (int r = 0; r < shape.rooms(); ++r)
    sql << "INSERT INTO T_ROOM (F_ID, F_SHOWID, F_STATE, F_ROOMTYPEID, F_AMOUNT, F_SHOPID, F_FLOORAUTOID, F_ISTAKE, "
           "F_ISDIRTY) VALUES ('R" + std::to_string(r) + "', '" + std::to_string(1000 + r) + "', '" +
               (r >= shape.open_bills && r % 10 == 9 ? "已结账" : "空闲") + "', 'RT1', 4, '0101', 0, 0, 0)";
  for (int i = 0; i < shape.technicians; ++i) InsertTechnician(sql, i, 1);
  // Open bills: one per room, then more on the same rooms; each with one running clock.
  for (int b = 0; b < shape.open_bills; ++b) {
    auto n = std::to_string(b);
    int t = b % shape.technicians;
    int start = 4 * 3600 + (b * 37) % (2 * 3600);  // 12:00 to 13:59
    sql << "INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_ROOMID, F_DATETIME, F_AMOUNT, F_CHECKOUTID) VALUES ('OB" + n +
               "', '0101', 'R" + std::to_string(b % shape.rooms()) + "', " + DayQ(DayTime(start)) + ", 1, NULL)";
    sql << "INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_DELAY, F_STARTDATETIME, F_ENDDATETIME, "
           "F_ENTERDATETIME) VALUES ('OC" + n + "', 'OB" + n + "', 'G" + std::to_string(b % 4) + "', 1, 0, " +
               DayQ(DayTime(start)) + ", NULL, " + DayQ(DayTime(start)) + ")";
    sql << "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
           "F_ISADDCLOCK, F_SelClock, F_ENTERDATETIME) VALUES ('OK" + n + "', 'OC" + n + "', 'OB" + n + "', 'H" +
               std::to_string(t % 4) + "', 'W" + std::to_string(1000 + t) + "', " + (b % 5 == 0 ? "1" : "0") +
               ", 0, 0, " + DayQ(DayTime(start)) + ")";
    sql << "INSERT INTO T_WORKERQUEUESTATISTICS (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_QUEUESTATE, "
           "F_TURNTIME, F_CONSUMEWORKERID, F_SHOPID, F_TYPE_REPORT, F_STARTTIMEBYPLAN) VALUES ('OS" + n + "', 'W" +
               std::to_string(1000 + t) + "', 'H" + std::to_string(t % 4) + "', " + DayQ(DayTime(start)) +
               ", '正常', 2, 1, 'OK" + n + "', '0101', '正常', " + DayQ(DayTime(start)) + ")";
  }
  sql.commit();
}

// Adds the settled bills numbered [from, to) of the day.
inline void AddSettledBills(store::Database& db, const ShopDayShape& shape, int from, int to) {
  auto s = db.Acquire().value();
  auto& sql = *s;
  sql.begin();
  for (int b = from; b < to; ++b) {
    auto n = std::to_string(b);
    int t = (b * 7) % shape.technicians;
    int start = (b * 13) % (5 * 3600);  // 08:00 to 12:59
    int end = start + 3600;
    auto bill = DayQ("SB" + n), co = DayQ("CO" + n), item = DayQ("SC" + n), clock = DayQ("SK" + n);
    auto worker = DayQ("W" + std::to_string(1000 + t)), headship = DayQ("H" + std::to_string(t % 4));
    sql << "INSERT INTO T_CHECKOUT (F_ID, F_DATETIME, F_SHOPID) VALUES (" + co + ", " + DayQ(DayTime(end)) +
               ", '0101')";
    sql << "INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_ROOMID, F_DATETIME, F_AMOUNT, F_CHECKOUTID) VALUES (" + bill +
               ", '0101', 'R" + std::to_string(b % shape.rooms()) + "', " + DayQ(DayTime(start)) + ", 1, " + co + ")";
    sql << "INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_DELAY, F_STARTDATETIME, F_ENDDATETIME, "
           "F_ENTERDATETIME) VALUES (" + item + ", " + bill + ", 'G" + std::to_string(b % 4) + "', 1, 0, " +
               DayQ(DayTime(start)) + ", " + DayQ(DayTime(end)) + ", " + DayQ(DayTime(start)) + ")";
    sql << "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
           "F_ISADDCLOCK, F_SelClock, F_ENTERDATETIME) VALUES (" + clock + ", " + item + ", " + bill + ", " +
               headship + ", " + worker + ", " + (b % 5 == 0 ? "1" : "0") + ", 0, 0, " + DayQ(DayTime(start)) + ")";
    sql << "INSERT INTO T_WORKERQUEUESTATISTICS (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_QUEUESTATE, "
           "F_TURNTIME, F_CONSUMEWORKERID, F_SHOPID, F_TYPE_REPORT, F_STARTTIMEBYPLAN) VALUES (" +
               DayQ("SS" + n) + ", " + worker + ", " + headship + ", " + DayQ(DayTime(start)) +
               ", '正常', 2, 1, " + clock + ", '0101', '正常', " + DayQ(DayTime(start)) + ")";
  }
  sql.commit();
  // A shop's log is small between checkpoints; a bulk load's is not, and every read would
  // search it.
  sql << "PRAGMA wal_checkpoint(TRUNCATE)";
}

// The settled bills of the growth table, and the open bills and technicians they are seeded with.
inline const std::vector<int>& SettledSteps() {
  static const std::vector<int> steps{200, 2000, 10000};
  return steps;
}
inline std::vector<ShopDayShape> DayShapes() { return {{30, 50}, {30, 500}, {300, 50}, {300, 500}}; }

}  // namespace spa::bench
