// Store costs on SQLite: identifier allocations per second (1 and 4 threads), and Save of a
// declared 20-column row against a raw prepared sqlite3 insert of the same row.
//
//   build/bench/store_bench [--benchmark_filter=...]
//
// Sync: "full" syncs every commit (the server's default), "normal" does not (WAL stays safe
// against a crash of the process).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "store/auto_id.hpp"
#include "store/table.hpp"

namespace spa::store {
namespace {

// The process id keeps two benchmark processes from sharing a file, and the tag keeps the
// databases of one process apart.
std::string TempPath(const std::string& tag) {
  return (std::filesystem::temp_directory_path() / ("spa_store_bench_" + std::to_string(::getpid()) + "_" + tag + ".db"))
      .string();
}

void RemoveDb(const std::string& path) {
  // SQLite's WAL mode keeps side files next to the database, so a stale one has to go with it.
  // Removing a file that does not exist is no error, which lets callers clear a path before first
  // use.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// One database per sync mode, shared by a benchmark's threads, removed at exit.
struct SharedDbs {
  std::mutex mu;
  // Maps a sync mode to its file path and the open database.
  std::map<std::string, std::pair<std::string, std::shared_ptr<Database>>> dbs;
  ~SharedDbs() {
    for (auto& [sync, entry] : dbs) {
      // The handle is dropped before the files are deleted, so this map no longer holds the
      // database open at that point.
      entry.second.reset();
      RemoveDb(entry.first);
    }
  }
};

std::shared_ptr<Database> SharedDb(const std::string& sync) {
  static SharedDbs shared;
  // Held through the whole open, so threads that start together wait for the first one and then
  // share its database instead of each clearing and opening the same file.
  std::lock_guard lk(shared.mu);
  // The lookup inserts an empty entry on first use; the null handle is what triggers the open
  // below.
  auto& [path, db] = shared.dbs[sync];
  if (!db) {
    path = TempPath("alloc_" + sync);
    RemoveDb(path);
    // The limit of 8 connections is above the 4 threads of the largest run.
    PoolOptions options{.max_open = 8, .max_idle = 8, .sqlite_synchronous = sync};
    db = Database::OpenSqlite(path, Backend::kSqlite, options).value();
  }
  return db;
}

void BM_GetNewStringIDByShop(benchmark::State& state, const std::string& sync) {
  auto db = SharedDb(sync);
  for (auto _ : state) {
    auto key = GetNewStringIDByShop(*db, "T_CONSUME", "0101", 1);
    if (!key) state.SkipWithError(key.error().message.c_str());
    benchmark::DoNotOptimize(key);
  }
  // Produces the items_per_second counter that RatioReporter reads for the thread ratios.
  state.SetItemsProcessed(state.iterations());
}
// Wall time is the right base because threads spend time waiting on each other or the disk.
// UseRealTime also adds "/real_time" to the run's name, which PrintRatios spells out when it looks
// the figures up.
BENCHMARK_CAPTURE(BM_GetNewStringIDByShop, full, std::string("FULL"))->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK_CAPTURE(BM_GetNewStringIDByShop, normal, std::string("NORMAL"))->Threads(1)->Threads(4)->UseRealTime();

// A 20-column row: texts (some Chinese, one NULL), integers, reals and date-times.
struct Row20 {
  std::string id, shop_id, name, room_id, worker_id, goods_id, remark, state, user_name, memo;
  int amount = 0, type = 0, is_present = 0;
  std::int64_t version = 0;
  double price = 0, sum = 0;
  float rebate = 0;
  core::Datetime start, end;
  std::optional<core::Datetime> check_out;
};

const Table<Row20>& Row20Table() {
  // Built on the first call and kept, so later calls in the process reuse the same declaration.
  static const Table<Row20> t("T_BENCH", {
      Col<&Row20::id>("F_ID", "id", kKey),
      Col<&Row20::shop_id>("F_SHOPID", "shopId"),
      Col<&Row20::name>("F_NAME", "name", kNullable),
      Col<&Row20::room_id>("F_ROOMID", "roomId", kNullable),
      Col<&Row20::worker_id>("F_WORKERID", "workerId", kNullable),
      Col<&Row20::goods_id>("F_GOODSID", "goodsId", kNullable),
      Col<&Row20::remark>("F_REMARK", "remark", kNullable),
      Col<&Row20::state>("F_STATE", "state", kNullable),
      Col<&Row20::user_name>("F_USERNAME", "userName", kNullable),
      Col<&Row20::memo>("F_MEMO", "memo", kNullable),
      Col<&Row20::amount>("F_AMOUNT", "amount"),
      Col<&Row20::type>("F_TYPE", "type"),
      Col<&Row20::is_present>("F_ISPRESENT", "isPresent"),
      Col<&Row20::version>("F_VERSION", "version"),
      Col<&Row20::price>("F_PRICE", "price"),
      Col<&Row20::sum>("F_SUM", "sum"),
      Col<&Row20::rebate>("F_REBATE", "rebate"),
      Col<&Row20::start>("F_STARTDATETIME", "startDatetime"),
      Col<&Row20::end>("F_ENDDATETIME", "endDatetime"),
      Col<&Row20::check_out>("F_CHECKOUTDATETIME", "checkOutDatetime"),
  });
  return t;
}

// Column order matters here: the raw insert names no columns and binds its values by position.
constexpr const char* kCreate =
    "CREATE TABLE T_BENCH (F_ID NVARCHAR(60) PRIMARY KEY, F_SHOPID NVARCHAR(60), F_NAME NVARCHAR(300), "
    "F_ROOMID NVARCHAR(60), F_WORKERID NVARCHAR(60), F_GOODSID NVARCHAR(60), F_REMARK NVARCHAR(1500), "
    "F_STATE NVARCHAR(60), F_USERNAME NVARCHAR(150), F_MEMO NVARCHAR(1500), F_AMOUNT INT, F_TYPE INT, "
    "F_ISPRESENT INT, F_VERSION BIGINT, F_PRICE FLOAT, F_SUM FLOAT, F_REBATE REAL, F_STARTDATETIME DATETIME, "
    "F_ENDDATETIME DATETIME, F_CHECKOUTDATETIME DATETIME)";

// Only the id and version depend on i; for i = 7 the id is "0101-100000007". The id is the primary
// key, so a caller must not repeat i within one database. Memo and check_out stay unset.
Row20 MakeRow(std::int64_t i) {
  Row20 r;
  r.id = "0101-" + std::to_string(100000000 + i);
  r.shop_id = "0101";
  r.name = "足疗套餐";
  r.room_id = "V08";
  r.worker_id = "0101-000123";
  r.goods_id = "0101-000045";
  r.remark = "加钟";
  r.state = "使用中";
  r.user_name = "前台";
  r.amount = 1;
  r.type = 2;
  r.version = i;
  r.price = 198.0;
  r.sum = 198.0;
  r.rebate = 0.9f;
  // 19000 days and 13 hours after the epoch is 2022-01-08 13:00, so the end below falls at 14:30.
  r.start = core::Datetime(core::WallTime(std::chrono::hours(24 * 19000 + 13)));
  r.end = core::Datetime(r.start.Time() + std::chrono::minutes(90));
  return r;
}

// Each iteration writes one new row; with in_tx the rows are committed 1000 at a time, so
// the comparison shows the machinery rather than the commit.
void BM_Save20(benchmark::State& state) {
  bool in_tx = state.range(0);
  std::string path = TempPath("save");
  RemoveDb(path);
  PoolOptions options{.max_open = 2, .max_idle = 2, .sqlite_synchronous = "NORMAL"};
  auto db = Database::OpenSqlite(path, Backend::kSqlite, options).value();
  {
    // The session lives only in this block and is released before the timed loop.
    auto s = db->Acquire().value();
    *s << kCreate;
  }
  const auto& table = Row20Table();
  std::int64_t i = 0;
  // The optional tells whether a batch is open and the Result whether Begin succeeded, hence the
  // double dereference at each use.
  std::optional<Result<Tx>> tx;
  for (auto _ : state) {
    // Building the row is timed, but the raw benchmark does the same inside its loop, so both
    // carry that cost.
    Row20 row = MakeRow(i++);
    if (in_tx && !tx) tx.emplace(Tx::Begin(*db));
    auto r = in_tx ? table.Save(**tx, row) : table.Save(*db, row);
    if (!r) state.SkipWithError(r.error().message.c_str());
    // The counter has already moved on: it reads 1000 after row 999, so a batch holds exactly 1000
    // rows. The reset makes the next iteration begin a new transaction.
    if (in_tx && i % 1000 == 0) {
      (void)(**tx).Commit();
      tx.reset();
    }
  }
  // Commits the partial last batch: 2500 iterations leave 500 rows here.
  if (tx) (void)(**tx).Commit();
  // Teardown runs from the inside out: transaction, database, then files.
  tx.reset();
  db.reset();
  RemoveDb(path);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Save20)->ArgName("in_tx")->Arg(0)->Arg(1);

void BM_RawInsert20(benchmark::State& state) {
  bool in_tx = state.range(0);
  std::string path = TempPath("raw");
  RemoveDb(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // Uses the same synchronous level as BM_Save20, so the ratio does not compare different disk
  // guarantees.
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  // Prepared once outside the loop; the 20 placeholders follow the column order of kCreate.
  sqlite3_prepare_v2(db,
                     "INSERT INTO T_BENCH VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1,
                     &st, nullptr);
  std::int64_t i = 0;
  bool open = false;
  for (auto _ : state) {
    Row20 r = MakeRow(i++);
    // The comma puts both actions under the if. IMMEDIATE takes the write lock now rather than at
    // the first insert.
    if (in_tx && !open) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), open = true;
    // SQLite numbers parameters from 1. The nine texts take 1 to 9, memo 10, the integers 11 to
    // 14, the reals 15 to 17 and the date-times 18 to 20, so moving a bind shifts every later one.
    int c = 1;
    for (const std::string* t : {&r.id, &r.shop_id, &r.name, &r.room_id, &r.worker_id, &r.goods_id, &r.remark,
                                 &r.state, &r.user_name}) {
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on the row's
      // lifetime.
      sqlite3_bind_text(st, c++, t->c_str(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    }
    sqlite3_bind_null(st, c++);  // memo
    sqlite3_bind_int(st, c++, r.amount);
    sqlite3_bind_int(st, c++, r.type);
    sqlite3_bind_int(st, c++, r.is_present);
    sqlite3_bind_int64(st, c++, r.version);
    sqlite3_bind_double(st, c++, r.price);
    sqlite3_bind_double(st, c++, r.sum);
    sqlite3_bind_double(st, c++, FloatToDouble(r.rebate));
    std::string start = core::FormatDateTime(r.start.Time()), end = core::FormatDateTime(r.end.Time());
    sqlite3_bind_text(st, c++, start.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, c++, end.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_null(st, c++);
    // An insert yields no rows, so SQLITE_DONE is its only success code.
    if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    // A stepped statement must be reset before it can be bound again.
    sqlite3_reset(st);
    if (in_tx && i % 1000 == 0) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), open = false;
  }
  if (open) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  // Finalized before closing, since sqlite3_close refuses while a statement is still alive.
  sqlite3_finalize(st);
  sqlite3_close(db);
  RemoveDb(path);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawInsert20)->ArgName("in_tx")->Arg(0)->Arg(1);

// Google Benchmark's table, then each figure as a ratio against its reference run of this process.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      // Skips aggregates such as mean or median, and failed runs, which then have no ratio.
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      // Real time per iteration in the run's time unit; the unit cancels out in a ratio. A later
      // run of the same name replaces the earlier figure.
      seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
      if (auto it = r.counters.find("items_per_second"); it != r.counters.end()) rate_[r.benchmark_name()] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nratios (against the reference run of this process):\n");
    for (const char* tx : {"0", "1"}) {
      // Time over time: 1.50 means Save takes half as long again as the raw insert. The names must
      // match those the library builds from the function and ArgName.
      Ratio(std::string("declared Save / raw prepared insert, in_tx=") + tx, seconds_,
            std::string("BM_Save20/in_tx:") + tx, std::string("BM_RawInsert20/in_tx:") + tx);
    }
    for (const char* sync : {"full", "normal"}) {
      std::string base = std::string("BM_GetNewStringIDByShop/") + sync + "/real_time/threads:";
      // Rate over rate: 1.00 means four threads together draw no more keys than one.
      Ratio(std::string("key draws per second, 4 threads / 1 thread, sync ") + sync, rate_, base + "4", base + "1");
    }
  }

 private:
  static void Ratio(const std::string& what, const std::map<std::string, double>& figures, const std::string& a,
                    const std::string& b) {
    auto x = figures.find(a), y = figures.find(b);
    // A run left out by --benchmark_filter has no figure, so its line is dropped; a zero reference
    // would divide by zero.
    if (x == figures.end() || y == figures.end() || y->second == 0) return;
    std::printf("  %-62s %6.2f\n", what.c_str(), x->second / y->second);
  }
  std::map<std::string, double> seconds_;
  std::map<std::string, double> rate_;
};

}  // namespace
}  // namespace spa::store

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  spa::store::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Needs the figures gathered during the run, so it comes after it.
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
