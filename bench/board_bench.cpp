// Cost of one board regeneration of a shop against only running its reads, in the same run:
// a seeded shop of 100 rooms with 300 open clocks (150 open bills on 75 rooms, a quarter of
// the clocks named and not started, some placeholders and ended items), 300 technicians,
// 300 checked-out bills a day over the last ten days (two clocks each), calls, tea bills and
// reservations; SQLite, native backend.
//
//   build-bench/bench/board_bench [iterations]   # default 15
//   build-bench/bench/board_bench day [iterations]
//
// "regenerate" is reads + entries + JSON + the save of T_ROOMFORSHOW (with its commit);
// "reads" is the eleven reads alone; "build" the entries and their JSON text, "save" the
// save alone, both measured apart as well. Sync FULL (the server's default) waits for the disk at
// the commit; NORMAL shows the cost without that wait.
//
// "day" measures the growth over a business day instead: the regeneration on shops of 30 and
// 300 technicians with 50 and 500 open bills, as the day's settled bills grow from 200 to 2,000
// and 10,000 (bench/shop_day.hpp); each figure also as a ratio of the same shop's figure at 200
// settled bills, so a flat cost reads 1.0x.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/clock.hpp"
#include "bill/room_board.hpp"
#include "bill/room_generate_service.hpp"
#include "shop_day.hpp"

namespace spa::bill {
namespace {

using namespace std::chrono;

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
// Minutes after 08:00 on the bench day.
std::string Time(int minute) { return "2024-05-01 " + Two(8 + minute / 60) + ":" + Two(minute % 60) + ":00"; }
std::string Q(const std::string& s) { return "'" + s + "'"; }

void Seed(store::Database& db) {
  auto s = db.Acquire().value();
  auto& sql = *s;
  sql.begin();
  sql << "INSERT INTO T_WORKERQUEUEPARAMETER (F_ID, F_VALUE, F_SHOPID, F_KEY) VALUES ('DefaultTeaType', 'TEA', "
         "'0101', 'DefaultTeaType'), ('IsDepurate', '1', '0101', 'IsDepurate'), ('DepurateType', '1', '0101', "
         "'DepurateType'), ('IsCheckoutRoomShowWorkerID', '1', '0101', 'IsCheckoutRoomShowWorkerID')";
  sql << "INSERT INTO T_ROOMTYPE (F_ID, F_NAME, F_SHOPID) VALUES ('RT1', '大包', '0101'), ('RT2', '小包', '0101')";
  sql << "INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H1', '技师', 0)";
  for (int g = 0; g < 20; ++g) {
    auto id = "G" + std::to_string(g);
    sql << "INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES, F_GOODSTYPE1ID) VALUES (" + Q(id) + ", '项目', " +
               std::to_string(30 + g * 5) + ", 'FOOT')";
    sql << "INSERT INTO T_GOODSTIME (F_STARPERIODTTIME, F_ENDPERIODTIME, F_STARTTIMES, F_GOODSID) VALUES "
           "('1900-01-01 18:00:00', '1900-01-01 23:59:59', 90, " + Q(id) + ")";
  }
  for (int w = 0; w < 300; ++w)
    sql << "INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SHOPID) VALUES ('A" + std::to_string(w) + "', '" +
               std::to_string(w) + "', '技师', '0101')";
  for (int r = 0; r < 100; ++r) {
    auto id = "R" + std::to_string(100 + r);
    sql << "INSERT INTO T_ROOM (F_ID, F_SHOWID, F_STATE, F_ROOMTYPEID, F_AMOUNT, F_SHOPID, F_FLOORAUTOID, F_ISTAKE, "
           "F_ISDIRTY, F_REMARK) VALUES (" + Q(id) + ", " + Q(std::to_string(800 + r)) + ", " +
               (r >= 90 ? "'已结账'" : r < 75 ? "'使用中'" : "'空闲'") + ", " + (r % 2 ? "'RT1'" : "'RT2'") +
               ", 4, '0101', " + std::to_string(r / 25) + ", 0, " + (r >= 90 ? "1" : "0") + ", '备注')";
  }
  int clock = 0;
  for (int b = 0; b < 150; ++b) {
    auto bill = "B" + std::to_string(b);
    auto room = "R" + std::to_string(100 + b / 2);
    sql << "INSERT INTO T_RECEIVE (F_ID, F_ROOMID, F_DATETIME, F_MEMORANDUM, F_JOINID, F_SHOPID, F_AMOUNT) VALUES (" +
               Q(bill) + ", " + Q(room) + ", " + Q(Time(b % 300)) + ", " + (b % 5 ? "NULL" : "'生日'") + ", " +
               (b % 7 ? "NULL" : "'J" + std::to_string(b) + "'") + ", '0101', 1)";
    for (int i = 0; i < 2; ++i, ++clock) {
      auto item = "C" + std::to_string(clock);
      bool started = clock % 4 != 0, ended = clock % 10 == 3;
      int minute = (clock * 7) % 330;
      sql << "INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_DELAY, F_STARTDATETIME, "
             "F_ENDDATETIME, F_ENTERDATETIME) VALUES (" + Q(item) + ", " + Q(bill) + ", 'G" +
                 std::to_string(clock % 20) + "', 1, 0, " + (started ? Q(Time(minute)) : "NULL") + ", " +
                 (ended ? Q(Time(minute + 60)) : "NULL") + ", " + Q(Time(minute)) + ")";
      std::string worker = clock % 25 == 0 ? "男" : "A" + std::to_string(clock);
      sql << "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
             "F_ENTERDATETIME) VALUES ('K" + std::to_string(clock) + "', " + Q(item) + ", " + Q(bill) + ", 'H1', " +
                 Q(worker) + ", " + (started ? "0" : "1") + ", " + Q(Time(minute)) + ")";
    }
    if (b % 6 == 0)
      sql << "INSERT INTO T_TEABILL (F_ID, F_RECEIVEID, F_STARTDATETIME) VALUES ('T" + std::to_string(b) + "', " +
                 Q(bill) + ", " + Q(Time(b)) + ")";
  }
  // History: 300 checked-out bills a day over the last ten days, each with two clocks.
  for (int h = 0; h < 3000; ++h) {
    auto bill = "H" + std::to_string(h), co = "CO" + std::to_string(h);
    auto room = "R" + std::to_string(100 + h % 100);
    auto day = "2024-04-" + Two(21 + h % 10) + " " + Two(10 + h % 12) + ":00:00";
    sql << "INSERT INTO T_CHECKOUT (F_ID, F_DATETIME, F_SHOPID) VALUES (" + Q(co) + ", " + Q(day) + ", '0101')";
    sql << "INSERT INTO T_RECEIVE (F_ID, F_ROOMID, F_DATETIME, F_SHOPID, F_AMOUNT, F_CHECKOUTID) VALUES (" + Q(bill) +
               ", " + Q(room) + ", " + Q(day) + ", '0101', 1, " + Q(co) + ")";
    for (int k = 0; k < 2; ++k)
      sql << "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED) "
             "VALUES ('HK" + std::to_string(h) + "_" + std::to_string(k) + "', 'HC" + std::to_string(h) + "', " +
                 Q(bill) + ", 'H1', 'A" + std::to_string((h + k * 7) % 300) + "', 0)";
  }
  for (int r = 0; r < 100; r += 9)
    sql << "INSERT INTO T_ROOMCALL (F_ID, F_DATETIME, F_ROOMID, F_TYPE, F_SHOPID) VALUES ('RC" + std::to_string(r) +
               "', " + Q(Time(r)) + ", 'R" + std::to_string(100 + r) + "', '呼叫服务', '0101')";
  for (int r = 75; r < 90; r += 3)
    sql << "INSERT INTO T_DESTINE (F_ID, F_NAME, F_STATE, F_SHOPID, F_ROOMID, F_STARTDATETIME) VALUES ('D" +
               std::to_string(r) + "', '客', '正常', '0101', 'R" + std::to_string(100 + r) + "', " + Q(Time(r)) + ")";
  for (int r = 90; r < 100; r += 2)
    sql << "INSERT INTO T_Depurate (F_ID, F_ROOMID, F_STARTTIME, F_SHOPID) VALUES ('DP" + std::to_string(r) +
               "', 'R" + std::to_string(100 + r) + "', " + Q(Time(r)) + ", '0101')";
  sql.commit();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double reads_ms, regenerate_ms, build_ms, save_ms;
  std::size_t board_bytes;
};

Figures Measure(const std::string& sync, int iterations) {
  auto path =
      (std::filesystem::temp_directory_path() / ("spa_board_bench_" + std::to_string(::getpid()) + ".db")).string();
  Figures f{};
  {
    store::PoolOptions options{.max_open = 2, .max_idle = 2, .sqlite_synchronous = sync};
    auto db = store::Database::OpenSqlite(path, store::Backend::kSqlite, options).value();
    Seed(*db);
    RoomGenerateService service(db, [](std::function<void()> fn) { fn(); }, nullptr);
    const core::WallTime now(app::ShopNow());
    std::vector<double> reads, regenerate, build, save;
    for (int i = 0; i < iterations; ++i) {
      auto t0 = steady_clock::now();
      auto data = ReadRoomBoardData(*db, "0101", now).value();
      auto t1 = steady_clock::now();
      store::RoomForShow row{.id = "0101", .value = BuildRoomBoard(data, now).dump()};
      f.board_bytes = row.value.size();
      auto t2 = steady_clock::now();
      (void)store::SaveRoomForShow(*db, row);
      save.push_back(duration<double, std::milli>(steady_clock::now() - t2).count());
      t2 = steady_clock::now();
      if (auto r = service.ReGenerateRoomState("0101"); !r) {
        std::fprintf(stderr, "regeneration failed: %s\n", r.error().message.c_str());
        std::exit(1);
      }
      auto t3 = steady_clock::now();
      reads.push_back(duration<double, std::milli>(t1 - t0).count());
      build.push_back(duration<double, std::milli>(t2 - t1).count());
      regenerate.push_back(duration<double, std::milli>(t3 - t2).count());
    }
    f = {Median(reads), Median(regenerate), Median(build), Median(save), f.board_bytes};
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
  return f;
}

// The day's growth for one shop shape: one database, grown step by step; regeneration times.
std::vector<double> MeasureDay(const bench::ShopDayShape& shape, int iterations) {
  auto path =
      (std::filesystem::temp_directory_path() / ("spa_board_day_bench_" + std::to_string(::getpid()) + ".db"))
          .string();
  std::vector<double> out;
  {
    store::PoolOptions options{.max_open = 2, .max_idle = 2, .sqlite_synchronous = "NORMAL"};
    auto db = store::Database::OpenSqlite(path, store::Backend::kSqlite, options).value();
    bench::SeedShopDay(*db, shape, true);
    RoomGenerateService service(db, [](std::function<void()> fn) { fn(); }, nullptr);
    int seeded = 0;
    for (int settled : bench::SettledSteps()) {
      bench::AddSettledBills(*db, shape, seeded, settled);
      seeded = settled;
      std::vector<double> regenerate;
      for (int i = 0; i < iterations; ++i) {
        auto t0 = steady_clock::now();
        if (auto r = service.ReGenerateRoomState("0101"); !r) {
          std::fprintf(stderr, "regeneration failed: %s\n", r.error().message.c_str());
          std::exit(1);
        }
        regenerate.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
      }
      out.push_back(Median(regenerate));
    }
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
  return out;
}

int RunDay(int iterations) {
  std::printf("%12s %6s %6s %8s %15s %7s\n", "technicians", "open", "rooms", "settled", "regenerate ms", "ratio");
  for (const auto& shape : bench::DayShapes()) {
    auto f = MeasureDay(shape, iterations);
    for (std::size_t i = 0; i < f.size(); ++i)
      std::printf("%12d %6d %6d %8d %15.2f %6.2fx\n", shape.technicians, shape.open_bills, shape.rooms(),
                  bench::SettledSteps()[i], f[i], f[i] / f[0]);
  }
  return 0;
}

}  // namespace
}  // namespace spa::bill

int main(int argc, char** argv) {
  bool day = argc > 1 && std::string(argv[1]) == "day";
  if (day) --argc, ++argv;
  int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  // 14:00 in the shop on the seeded day.
  spa::app::ScopedClock clock(std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours(6));
  if (day) return spa::bill::RunDay(iterations);
  std::printf("%-7s %6s %7s %10s %15s %8s %10s %9s %12s\n", "sync", "rooms", "clocks", "reads ms", "regenerate ms",
              "ratio", "build ms", "save ms", "board bytes");
  for (const char* sync : {"FULL", "NORMAL"}) {
    auto f = spa::bill::Measure(sync, iterations);
    std::printf("%-7s %6d %7d %10.2f %15.2f %7.2fx %10.2f %9.2f %12zu\n", sync, 100, 300, f.reads_ms,
                f.regenerate_ms, f.regenerate_ms / f.reads_ms, f.build_ms, f.save_ms, f.board_bytes);
  }
  return 0;
}
