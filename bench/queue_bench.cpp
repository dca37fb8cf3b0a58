// Cost of one queue update of a shop against only running its load queries, in the same run:
// a seeded shop of N technicians in 4 headships, N/2 running clocks and N x 50/3 statistics
// rows (300 technicians: 150 clocks, 5000 rows), on SQLite (native backend).
//
//   build-bench/bench/queue_bench [iterations]
//   build-bench/bench/queue_bench day [iterations]
//
// "update" is load + ordering + save, where the save writes every row and a snapshot (each
// run marks every row changed), so the figure is the worst case of a real update. Sync FULL
// (the server's default) syncs the commit to disk; NORMAL shows the cost without that wait.
//
// "day" measures the growth over a business day instead: the queue read of the terminals
// (GET /worker_statistic) and the queue update the server runs after a change, on shops of 30
// and 300 technicians with 50 and 500 open bills, as the day's settled bills grow from 200 to
// 2,000 and 10,000 (bench/shop_day.hpp); each figure also as a ratio of the same shop's figure
// at 200 settled bills, so a flat cost reads 1.0x.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/clock.hpp"
#include "shop_day.hpp"
#include "queue/dynamic_order.hpp"
#include "queue/fixed_order.hpp"
#include "queue/queue_picture.hpp"
#include "queue/worker_queue_service.hpp"
#include "queue/worker_queue_view.hpp"

namespace spa::queue {
namespace {

using namespace std::chrono;

core::WallTime ShopAt(int h) { return core::WallTime(local_days{year{2024} / 5 / 1}) + hours(h); }

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }
std::string Time(int minute) { return "2024-05-01 " + Two(8 + minute / 60) + ":" + Two(minute % 60) + ":00"; }

void Seed(store::Database& db, int technicians, bool dynamic) {
  auto s = db.Acquire().value();
  auto& sql = *s;
  sql.begin();
  for (int h = 0; h < 4; ++h)
    sql << "INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H" + std::to_string(h) + "', '职务', 0)";
  sql << "INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES, F_FALLTIME, F_ISSMALL, F_HEADSHIPTRAIT) VALUES "
         "('G1', '足疗', 60, 1, 0, 0)";
  for (auto [name, value] : {std::pair{"WorkerQueueType", dynamic ? "1" : "0"}, {"IsUserWorkerQueueTime", "1"},
                             {"WorkerQueueStartTime", "08:00:00"}, {"WorkerQueueEndTime", "02:00:00"}})
    sql << "INSERT INTO T_WORKERQUEUEPARAMETER (F_ID, F_VALUE, F_SHOPID, F_KEY) VALUES ('" + std::string(name) +
               "', '" + value + "', '0101', '" + name + "')";
  for (int i = 0; i < technicians; ++i) bench::InsertTechnician(sql, i, i % 10 == 9 ? 4 : 1);
  int clocks = technicians / 2;
  for (int i = 0; i < clocks; ++i) {
    auto w = "W" + std::to_string(1000 + i);
    auto n = std::to_string(i);
    sql << "INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_CHECKOUTID) VALUES ('B" + n + "', '0101', NULL)";
    sql << "INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_ENDDATETIME, "
           "F_ENTERDATETIME) VALUES ('C" + n + "', 'B" + n + "', 'G1', 1, '" + Time(i % 300) + "', NULL, '" +
               Time(i % 300) + "')";
    sql << "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
           "F_ISADDCLOCK, F_SelClock) VALUES ('K" + n + "', 'C" + n + "', 'B" + n + "', 'H" + std::to_string(i % 4) +
               "', '" + w + "', 0, 0, 0)";
  }
  int rows = technicians * 50 / 3;
  for (int i = 0; i < rows; ++i) {
    int t = i % technicians;
    bool clock = t < clocks && i < technicians;
    sql << "INSERT INTO T_WORKERQUEUESTATISTICS (F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_QUEUESTATE, "
           "F_TURNTIME, F_CONSUMEWORKERID, F_SHOPID, F_TYPE_REPORT, F_STARTTIMEBYPLAN) VALUES ('T" +
               std::to_string(i) + "', 'W" + std::to_string(1000 + t) + "', 'H" + std::to_string(t % 4) + "', '" +
               Time(i % 600) + "', '正常', 2, 1, " + (clock ? "'K" + std::to_string(t) + "'" : "NULL") +
               ", '0101', '正常', '" + Time(i % 600) + "')";
  }
  sql.commit();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Figures {
  double load_ms;
  double update_ms;
  double order_ms;
};

Figures Measure(int technicians, bool dynamic, const std::string& sync, int iterations) {
  auto path = (std::filesystem::temp_directory_path() /
               ("spa_queue_bench_" + std::to_string(::getpid()) + "_" + std::to_string(technicians) + ".db"))
                  .string();
  Figures f{};
  {
    store::PoolOptions options{.max_open = 2, .max_idle = 2, .sqlite_synchronous = sync};
    auto db = store::Database::OpenSqlite(path, store::Backend::kSqlite, options).value();
    Seed(*db, technicians, dynamic);
    auto now = ShopAt(14);
    std::vector<double> load, update, order;
    for (int i = 0; i < iterations; ++i) {
      auto t0 = steady_clock::now();
      auto p = LoadQueuePicture(*db, "0101", now).value();
      auto t1 = steady_clock::now();
      auto q = LoadQueuePicture(*db, "0101", now).value();
      auto t_order = steady_clock::now();
      auto changes = q.IsDynamic() ? OrderDynamic(q, now) : OrderFixed(q, now);
      order.push_back(duration<double, std::milli>(steady_clock::now() - t_order).count());
      for (auto& r : changes.rows) r.last_turn_time = i + 1;  // every row written
      if (auto saved = SaveQueueChanges(*db, q, changes, now); !saved) {
        std::fprintf(stderr, "save failed: %s\n", saved.error().message.c_str());
        std::exit(1);
      }
      auto t2 = steady_clock::now();
      load.push_back(duration<double, std::milli>(t1 - t0).count());
      update.push_back(duration<double, std::milli>(t2 - t1).count());
      (void)p;
    }
    f = {Median(load), Median(update), Median(order)};
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
  return f;
}

struct DayFigures {
  double read_ms;
  double update_ms;
};

// The day's growth for one shop shape: one database, grown step by step.
std::vector<DayFigures> MeasureDay(const bench::ShopDayShape& shape, bool dynamic, int iterations) {
  auto path = (std::filesystem::temp_directory_path() /
               ("spa_queue_day_bench_" + std::to_string(::getpid()) + ".db"))
                  .string();
  std::vector<DayFigures> out;
  {
    store::PoolOptions options{.max_open = 2, .max_idle = 2, .sqlite_synchronous = "NORMAL"};
    auto db = store::Database::OpenSqlite(path, store::Backend::kSqlite, options).value();
    bench::SeedShopDay(*db, shape, dynamic);
    WorkerQueueService service(db, [](std::function<void()> fn) { fn(); }, nullptr);
    const core::WallTime now(app::ShopNow());
    int seeded = 0;
    for (int settled : bench::SettledSteps()) {
      bench::AddSettledBills(*db, shape, seeded, settled);
      seeded = settled;
      if (auto r = service.Update("0101"); !r) {  // the first update after the bills changes rows
        std::fprintf(stderr, "update failed: %s\n", r.error().message.c_str());
        std::exit(1);
      }
      std::vector<double> read, update;
      for (int i = 0; i < iterations; ++i) {
        auto t0 = steady_clock::now();
        auto view = GetWorkerQueue(store::Db(*db), "0101", now);
        auto t1 = steady_clock::now();
        if (!view || view->size() != static_cast<std::size_t>(shape.technicians)) {
          std::fprintf(stderr, "queue read failed\n");
          std::exit(1);
        }
        (void)service.Update("0101");
        auto t2 = steady_clock::now();
        read.push_back(duration<double, std::milli>(t1 - t0).count());
        update.push_back(duration<double, std::milli>(t2 - t1).count());
      }
      out.push_back({Median(read), Median(update)});
    }
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
  return out;
}

int RunDay(int iterations) {
  std::printf("%-8s %12s %6s %8s %9s %7s %10s %7s\n", "queue", "technicians", "open", "settled", "read ms", "ratio",
              "update ms", "ratio");
  // SPA_BENCH_SHAPE="300,500,dynamic" measures one shop only (for a profile of it).
  const char* only = std::getenv("SPA_BENCH_SHAPE");
  for (bool dynamic : {true, false})
    for (const auto& shape : bench::DayShapes()) {
      auto name = std::to_string(shape.technicians) + "," + std::to_string(shape.open_bills) + "," +
                  (dynamic ? "dynamic" : "fixed");
      if (only && name != only) continue;
      auto f = MeasureDay(shape, dynamic, iterations);
      for (std::size_t i = 0; i < f.size(); ++i)
        std::printf("%-8s %12d %6d %8d %9.2f %6.2fx %10.2f %6.2fx\n", dynamic ? "dynamic" : "fixed",
                    shape.technicians, shape.open_bills, bench::SettledSteps()[i], f[i].read_ms,
                    f[i].read_ms / f[0].read_ms, f[i].update_ms, f[i].update_ms / f[0].update_ms);
    }
  return 0;
}

}  // namespace
}  // namespace spa::queue

int main(int argc, char** argv) {
  bool day = argc > 1 && std::string(argv[1]) == "day";
  if (day) --argc, ++argv;
  int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  spa::app::ScopedClock clock(std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours(6));
  if (day) return spa::queue::RunDay(iterations);
  std::printf("%-8s %-7s %12s %10s %12s %8s %10s\n", "queue", "sync", "technicians", "load ms", "update ms", "ratio",
              "order ms");
  for (const char* sync : {"FULL", "NORMAL"})
    for (bool dynamic : {false, true})
      for (int n : {30, 300}) {
        auto f = spa::queue::Measure(n, dynamic, sync, iterations);
        std::printf("%-8s %-7s %12d %10.2f %12.2f %7.2fx %10.2f\n", dynamic ? "dynamic" : "fixed", sync, n,
                    f.load_ms, f.update_ms, f.update_ms / f.load_ms, f.order_ms);
      }
  return 0;
}
