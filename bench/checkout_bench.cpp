// Cost of a cash payment plus the checkout of a 2-bill group against one raw SQLite transaction
// writing the same rows, in the same run, on the same database file (WAL, native backend).
//
//   build-bench/bench/checkout_bench [iterations]   # default 30
//
// Each iteration seeds a fresh group outside the timing: two open bills (one in a room), one
// item each with a technician's clock. "service" writes the cash line as a payment does (a line
// key drawn, the line saved and both bills rewritten under their version, one transaction),
// then runs CashCheckoutService::AppendCheckout (reads, keys, the save, the receipt). "raw" is
// one transaction of prepared statements writing the line, the bills twice, the checkout, its
// summary row, the line's pay id, both items, the clock and two change-log rows. Figures are
// medians for sync FULL (the server's default) and NORMAL; the aim is at most 3x.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "checkout/cash_checkout.hpp"
#include "store/auto_id.hpp"

namespace spa::checkout {
namespace {

using namespace std::chrono;

// Times a payment plus checkout through the service layer against hand-written SQL making the
// corresponding writes. Measure builds one temporary database per sync mode, reached through a
// store pool and a separate raw connection. Each iteration seeds a group for the service path,
// then a second group whose writes are replayed through the statements held by Raw. The bills'
// version number ties the steps together: seeded as 1, expected as 1 by the payment and as 2 by
// the checkout. A failed payment, checkout or raw statement exits the program, so the medians come
// from completed iterations.
void Exec(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), err ? err : "?");
    std::exit(1);
  }
}

// Every key starts with the prefix p, so "S0" gives bills S0B1 and S0B2, items S0C1 and S0C2 and
// clocks S0K1 and S0K2. The timed code rebuilds these names itself, so both places must agree.
void SeedGroup(sqlite3* db, const std::string& p) {
  Exec(db, "BEGIN");
  for (int b = 1; b <= 2; ++b) {
    std::string bill = p + "B" + std::to_string(b), item = p + "C" + std::to_string(b);
    Exec(db, "INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_ROOMID, F_AMOUNT, F_VERSION) VALUES ('" + bill +
                 "', '2024-05-01 10:00:00', '0101', " + (b == 1 ? "'R1'" : "NULL") + ", 1, 1)");
    Exec(db, "INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_PRICE, F_REBATE, F_CLIENTREBATE, "
             "F_RECEIVABLESUM, F_GATHERINGSUM, F_STARTDATETIME, F_ENDDATETIME) VALUES ('" + item + "', '" + bill +
                 "', 'G1', 1, 50, 100, 100, 50, 50, '2024-05-01 10:00:00', '2024-05-01 11:00:00')");
    Exec(db, "INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID) VALUES ('" + p +
                 "K" + std::to_string(b) + "', '" + item + "', '" + bill + "', 'H1', 'W1')");
  }
  Exec(db, "COMMIT");
}

// Owns the prepared statements but not the connection, which Measure opens and closes.
struct Raw {
  sqlite3* db = nullptr;
  std::vector<sqlite3_stmt*> st;

  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
      std::exit(1);
    }
    st.push_back(s);
    return s;
  }
  // Binds the texts to ?1, ?2 and so on in list order, whatever order the SQL uses them in. Only
  // statements that return no rows fit, since the first step must already report SQLITE_DONE.
  static void Run(sqlite3_stmt* s, std::initializer_list<std::string> texts) {
    int i = 1;
    // SQLITE_TRANSIENT makes SQLite copy the text. Bindings outlive the reset below, while these
    // strings end with the call.
    for (const auto& t : texts) sqlite3_bind_text(s, i++, t.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_DONE) {
      std::fprintf(stderr, "raw step failed\n");
      std::exit(1);
    }
    sqlite3_reset(s);
  }
  ~Raw() {
    for (auto* s : st) sqlite3_finalize(s);
  }
};

// Takes a copy, so the caller's order is kept, and needs at least one value. With 30 values it
// gives v[15], the upper of the two middle ones.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Measure(const std::string& sync, int iterations) {
  auto path = (std::filesystem::temp_directory_path() / ("spa_checkout_bench_" + std::to_string(::getpid()) + ".db"))
                  .string();
  std::vector<double> service_ms, raw_ms;
  {
    store::PoolOptions options{.max_open = 2, .max_idle = 2, .sqlite_synchronous = sync};
    // Opened before the raw connection because the inserts below need the tables, and no statement
    // here creates them.
    auto pool = store::Database::OpenSqlite(path, store::Backend::kSqlite, options).value();
    Raw raw;
    sqlite3_open(path.c_str(), &raw.db);
    // The pool writes to the same file, so a held lock is waited for up to 30 seconds instead of
    // failing at once with SQLITE_BUSY.
    sqlite3_busy_timeout(raw.db, 30000);
    // The synchronous setting belongs to a connection, not to the file, so the raw side must set
    // it too for a fair comparison.
    Exec(raw.db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = " + sync);
    Exec(raw.db, "INSERT INTO T_GOODS (F_ID, F_NAME) VALUES ('G1', '足疗')");
    Exec(raw.db, "INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H1', '技师', 0)");
    Exec(raw.db, "INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SHOPID) VALUES ('W1', '1', '技师', '0101')");
    Exec(raw.db, "INSERT INTO T_GOODSDEDUCTDETAIL (F_AUTOID, F_HEADSHIPID, F_GOODSID, F_MONEYFACTOR, F_DEDUCT, "
                 "F_DEDUCTTYPE) VALUES (1, 'H1', 'G1', 100, 10, '元')");
    Exec(raw.db, "INSERT INTO T_CHECKOUTTYPE (F_ID, F_NAME, F_ReckonInBussion) VALUES ('01', '现金', 1)");

    auto* line = raw.Prepare(
        "INSERT INTO T_PROPAYMENTLIST (F_ID, F_PAYID, F_TYPE, F_MONEY, F_NAME, F_AVAILABLE, F_DATETIME, F_SHOPID, "
        "F_USERNAME) VALUES (?1, ?2, 0, 100, '现金', 1, '2024-05-01 11:00:00', '0101', 'U1')");
    // Moves a seeded bill from version 1 to 2; bill_settle then accepts only version 2 and leaves
    // it at 3.
    auto* bill_pay = raw.Prepare("UPDATE T_RECEIVE SET F_PAYID = ?2, F_VERSION = F_VERSION + 1 WHERE F_ID = ?1 AND "
                                 "F_VERSION = 1 AND F_CHECKOUTID IS NULL");
    auto* checkout = raw.Prepare(
        "INSERT INTO T_CHECKOUT (F_ID, F_DATETIME, F_CONSUME, F_REBATE, F_TYPE, F_USERID, F_SHOPID, F_EFFECT, "
        "F_RECEIVEID, F_CLIENTREBATE, F_GATHERINGSUM, F_PAYID) VALUES (?1, '2024-05-01 11:00:00', 100, 100, '现金', "
        "'U1', '0101', '满意', ?3, 100, 100, ?2)");
    auto* summary = raw.Prepare(
        "INSERT INTO T_CHECKOUTPAYMENT (F_ID, F_CHECKOUTID, F_TYPE, F_GATHERING) VALUES (?1, ?2, '现金', 100)");
    auto* line_pay = raw.Prepare("UPDATE T_PROPAYMENTLIST SET F_PAYID = ?2 WHERE F_ID = ?1");
    auto* bill_settle = raw.Prepare("UPDATE T_RECEIVE SET F_CHECKOUTID = ?2, F_VERSION = F_VERSION + 1 WHERE F_ID = "
                                    "?1 AND F_VERSION = 2 AND F_CHECKOUTID IS NULL");
    auto* item = raw.Prepare("UPDATE T_CONSUME SET F_GATHERINGSUM = 50 WHERE F_ID = ?1");
    auto* clock = raw.Prepare("UPDATE T_CONSUMEWORKER SET F_MONEY = 50, F_DEDUCT = 10 WHERE F_ID = ?1");
    auto* log = raw.Prepare(
        "INSERT INTO T_UPDATELOG (F_TABLENAME, F_KEYID, F_RECEIVEID, F_OPERATION, F_REMARK, F_SHOPID, F_USERNAME, "
        "F_PLATFORMTYPE, F_IsUpload, F_DATETIME) VALUES ('T_CHECKOUT', ?1, ?2, '结账', '接待单', '0101', 'U1', "
        "'录单台', 0, '2024-05-01 11:00:00')");

    CashCheckoutService service(pool, {});
    for (int i = 0; i < iterations; ++i) {
      // The service: a cash payment, then the checkout.
      std::string p = "S" + std::to_string(i);
      SeedGroup(raw.db, p);
      auto t0 = steady_clock::now();
      {
        // The key is drawn through the pool before the transaction begins, and inside the timed
        // span, so its cost counts towards the service.
        auto key = store::GetNewStringIDByShop(*pool, store::kProPaymentListCounter, "0101", 1).value();
        auto tx = store::Tx::Begin(*pool).value();
        store::ProPaymentList l;
        l.id = key;
        l.pay_id = p + "P";
        l.type = store::kPayGeneral;
        l.money = 100;
        l.name = "现金";
        l.available = 1;
        l.shop_id = "0101";
        (void)store::SaveProPaymentList(tx, l).value();
        auto bills = store::ListReceivesByIDs(tx, {p + "B1", p + "B2"}).value();
        for (auto& b : bills) {
          b.pay_id = l.pay_id;
          // Saves only if the bill is still at the seeded version 1; a false result means the
          // payment did not apply, and the run stops.
          if (!store::SaveReceiveIfVersion(tx, b, 1, true).value()) std::exit(1);
        }
        (void)tx.Commit().value();
      }
      // The checkout names the version it expects for each bill: 2, one past the 1 that the
      // payment was checked against.
      CheckoutDTO dto{.receives = {{p + "B1", 2}, {p + "B2", 2}}, .consume_ids = {}, .user_id = "U1", .shop_id = "0101"};
      auto ret = service.AppendCheckout(dto);
      auto t1 = steady_clock::now();
      if (!ret) {
        std::fprintf(stderr, "checkout failed: %s\n", ret.error().message.c_str());
        std::exit(1);
      }
      service_ms.push_back(duration<double, std::milli>(t1 - t0).count());

      // The same rows in one raw transaction.
      std::string r = "X" + std::to_string(i);
      SeedGroup(raw.db, r);
      t0 = steady_clock::now();
      // IMMEDIATE takes the write lock here, so any wait for it falls at the start and not at the
      // first insert.
      Exec(raw.db, "BEGIN IMMEDIATE");
      Raw::Run(line, {r + "L", r + "P"});
      Raw::Run(bill_pay, {r + "B1", r + "P"});
      Raw::Run(bill_pay, {r + "B2", r + "P"});
      Raw::Run(checkout, {r + "CO", r + "P", r + "B1 " + r + "B2"});
      Raw::Run(summary, {r + "CP", r + "CO"});
      // The line already carries this pay id from its insert; the update is repeated so that the
      // raw side makes this write as well.
      Raw::Run(line_pay, {r + "L", r + "P"});
      // Must follow both bill_pay runs, because the update matches only bills at version 2 that
      // have no checkout yet.
      Raw::Run(bill_settle, {r + "B1", r + "CO"});
      Raw::Run(bill_settle, {r + "B2", r + "CO"});
      Raw::Run(item, {r + "C1"});
      Raw::Run(item, {r + "C2"});
      Raw::Run(clock, {r + "K1"});
      Raw::Run(clock, {r + "K2"});
      Raw::Run(log, {r + "CO", r + "B1"});
      Raw::Run(log, {r + "CO", r + "B2"});
      Exec(raw.db, "COMMIT");
      raw_ms.push_back(duration<double, std::milli>(steady_clock::now() - t0).count());
    }
    // sqlite3_close refuses a connection that still has open statements, so they go first.
    // Clearing the list then keeps the destructor of Raw from finalizing them a second time.
    for (auto* s : raw.st) sqlite3_finalize(s);
    raw.st.clear();
    sqlite3_close(raw.db);
  }
  // Done after the inner block, once the raw connection is closed and the local pool and service
  // are gone. Removing a file that does not exist is not an error, so absent side files do no
  // harm.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  double s = Median(service_ms), r = Median(raw_ms);
  std::printf("sync %-6s  payment+checkout %7.2f ms   raw transaction %6.2f ms   ratio %.1fx\n", sync.c_str(), s, r,
              s / r);
}

}  // namespace
}  // namespace spa::checkout

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::atoi(argv[1]) : 30;
  // Text that is not a number gives 0 from atoi, which is raised to 1 here because Median needs a
  // value.
  if (iterations < 1) iterations = 1;
  for (const char* sync : {"FULL", "NORMAL"}) spa::checkout::Measure(sync, iterations);
  return 0;
}
