// Cost of opening a bill against a raw SQLite transaction writing the same rows, in the same
// run: on the demo shop, a new bill on a room with two foot massages, each with its named
// technician (001 and 002), started now; SQLite, native backend.
//
//   build-bench/bench/bill_bench [iterations]   # default 40
//
// "open" is Bill::AddBill up to its answer: the bill checks, key draws, goods and template reads,
// queue statistics, walk-through order and the one write transaction with its commit. The work it
// starts beside the caller (change-log rows, announcement) is collected and timed apart as
// "after"; notices and the room state are not started here. "raw" writes the rows the opening
// stored (bill, items, clocks, statistics), copied with new keys, with prepared sqlite3
// statements in one transaction.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/clock.hpp"
#include "bill/bill_service.hpp"

namespace spa::bill {
namespace {

using namespace std::chrono;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Check(int rc, sqlite3* db, const char* what) {
  if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

// The rows of one table that an opening wrote, as values, to be written again with new keys.
struct Rows {
  std::string table;
  int columns = 0;
  std::vector<std::vector<std::string>> values;  // by column; the key is column 0 ("" = NULL)
  std::vector<std::vector<bool>> nulls;
};

Rows Read(sqlite3* db, const std::string& table, const std::string& where) {
  Rows out;
  out.table = table;
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, ("SELECT * FROM " + table + " WHERE " + where).c_str(), -1, &st, nullptr), db,
        "read");
  out.columns = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> v;
    std::vector<bool> n;
    for (int i = 0; i < out.columns; ++i) {
      n.push_back(sqlite3_column_type(st, i) == SQLITE_NULL);
      auto t = sqlite3_column_text(st, i);
      v.emplace_back(t ? reinterpret_cast<const char*>(t) : "");
    }
    out.values.push_back(std::move(v));
    out.nulls.push_back(std::move(n));
  }
  sqlite3_finalize(st);
  return out;
}

// One transaction inserting every row again, the key (and an integer row number when the
// table's first column is one) made unique by the run number.
double RawWrite(sqlite3* db, const std::vector<Rows>& tables, int run) {
  auto t0 = steady_clock::now();
  Check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
  for (const auto& t : tables) {
    std::string sql = "INSERT INTO " + t.table + " VALUES (";
    for (int i = 0; i < t.columns; ++i) sql += i ? ",?" : "?";
    sql += ")";
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), db, "prepare");
    for (std::size_t r = 0; r < t.values.size(); ++r) {
      for (int i = 0; i < t.columns; ++i) {
        if (i == 0) {
          auto key = "raw-" + std::to_string(run) + "-" + std::to_string(r) + "-" + t.values[r][0];
          bool numeric =
              !t.values[r][0].empty() && t.values[r][0].find_first_not_of("0123456789") == std::string::npos;
          if (numeric)
            sqlite3_bind_null(st, 1);  // a row number: the database gives the next one
          else
            sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
          continue;
        }
        if (t.nulls[r][i])
          sqlite3_bind_null(st, i + 1);
        else
          sqlite3_bind_text(st, i + 1, t.values[r][i].c_str(), -1, SQLITE_TRANSIENT);
      }
      Check(sqlite3_step(st), db, "insert");
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
  }
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  return duration<double, std::milli>(steady_clock::now() - t0).count();
}

store::ReceiveDTO Opening() {
  store::ReceiveDTO d;
  d.user_id = "admin";
  d.shop_id = "0101";
  d.room_id = "0101-R01";
  for (const char* worker : {"0101-W001", "0101-W002"}) {
    store::ConsumeDTO item;
    item.goods_id = "0101-G01";
    item.amount = 1;
    item.start_datetime = "2026-03-01 14:30:00";
    store::ConsumeWorkerDTO w;
    w.worker_id = worker;
    w.headship_id = "01";
    w.is_named = 1;
    item.consume_workers.push_back(w);
    d.consumes.push_back(item);
  }
  return d;
}

struct Figures {
  double open_ms, after_ms, raw_ms;
  std::size_t rows;
};

Figures Measure(const std::string& sync, int iterations) {
  auto path =
      (std::filesystem::temp_directory_path() / ("spa_bill_bench_" + std::to_string(::getpid()) + ".db"))
          .string();
  Figures f{};
  {
    store::PoolOptions options{.max_open = 2, .max_idle = 2, .sqlite_synchronous = sync};
    auto db = store::Database::OpenSqlite(path, store::Backend::kSqlite, options).value();
    sqlite3* raw = nullptr;
    Check(sqlite3_open(path.c_str(), &raw), raw, "open");
    sqlite3_busy_timeout(raw, 10000);
    Check(sqlite3_exec(raw, ("PRAGMA synchronous = " + sync).c_str(), nullptr, nullptr, nullptr), raw,
          "sync");
    std::ifstream demo(SPA_DEMO_SQL);
    std::stringstream text;
    text << demo.rdbuf();
    Check(sqlite3_exec(raw, text.str().c_str(), nullptr, nullptr, nullptr), raw, "demo shop");

    std::vector<std::function<void()>> after;
    auto workers = std::make_shared<BillConsumeWorkerService>(db, BillConsumeWorkerService::Hooks{});
    auto consumes = std::make_shared<BillConsumeService>(db, workers, BillConsumeService::Hooks{});
    Bill::Hooks hooks;
    hooks.spawn = [&after](std::function<void()> fn) { after.push_back(std::move(fn)); };
    Bill bill(db, consumes, workers, hooks);

    std::vector<double> open, background, reference;
    for (int i = 0; i < iterations; ++i) {
      after.clear();
      auto t0 = steady_clock::now();
      auto id = bill.AddBill(Opening());
      auto t1 = steady_clock::now();
      if (!id) {
        std::fprintf(stderr, "opening failed: %s\n", id.error().message.c_str());
        std::exit(1);
      }
      for (auto& fn : after) fn();
      auto t2 = steady_clock::now();
      open.push_back(duration<double, std::milli>(t1 - t0).count());
      background.push_back(duration<double, std::milli>(t2 - t1).count());

      const std::string bill_where = "F_ID = '" + *id + "'";
      const std::string by_bill = "F_RECEIVEID = '" + *id + "'";
      std::vector<Rows> rows{
          Read(raw, "T_RECEIVE", bill_where), Read(raw, "T_CONSUME", by_bill),
          Read(raw, "T_CONSUMEWORKER", by_bill),
          Read(raw, "T_WORKERQUEUESTATISTICS",
               "F_CONSUMEWORKERID IN (SELECT F_ID FROM T_CONSUMEWORKER WHERE " + by_bill + ")")};
      f.rows = 0;
      for (const auto& r : rows) f.rows += r.values.size();
      reference.push_back(RawWrite(raw, rows, i));
    }
    sqlite3_close(raw);
    f.open_ms = Median(open);
    f.after_ms = Median(background);
    f.raw_ms = Median(reference);
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
  return f;
}

}  // namespace
}  // namespace spa::bill

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  // 14:30 in the shop on the demo day.
  spa::app::ScopedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours(6) +
                              std::chrono::minutes(30));
  std::printf("%-7s %5s %9s %8s %8s %10s\n", "sync", "rows", "open ms", "raw ms", "ratio", "after ms");
  for (const char* sync : {"FULL", "NORMAL"}) {
    auto f = spa::bill::Measure(sync, iterations);
    std::printf("%-7s %5zu %9.2f %8.2f %7.2fx %10.2f\n", sync, f.rows, f.open_ms, f.raw_ms,
                f.open_ms / f.raw_ms, f.after_ms);
  }
  return 0;
}
