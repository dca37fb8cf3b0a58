#pragma once
// The shared database handle: a small pool of SOCI sessions on SQLite (embedded) or on
// SQL Server through ODBC, the dialect that separates them, the Tx guard and Db, the
// handle table operations run on (the pool or an open Tx).
#include <soci/soci.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/settings.hpp"
#include "core/result.hpp"

namespace spa::store {

enum class Backend {
  kSqlite,      // SOCI's native sqlite3 backend (the embedded default)
  kSqliteOdbc,  // SQLite through ODBC: exercises the ODBC path that SQL Server uses
  kMssql,       // SQL Server through ODBC
};

// What differs between SQL Server and SQLite. Statements use SOCI's ":name" placeholders.
class Dialect {
 public:
  explicit Dialect(Backend backend) : backend_(backend) {}
  Backend backend() const { return backend_; }
  bool IsMssql() const { return backend_ == Backend::kMssql; }
  bool IsOdbc() const { return backend_ != Backend::kSqlite; }

  // "SELECT TOP 1 a FROM t ORDER BY a" / "SELECT a FROM t ORDER BY a LIMIT 1"
  std::string SelectTop(int n, std::string_view columns, std::string_view rest) const;
  // " WITH(NOLOCK)" after a table name on SQL Server, nothing on SQLite.
  std::string NoLock() const { return IsMssql() ? " WITH(NOLOCK)" : ""; }
  // A text column in a select list. SOCI's ODBC backend sizes its read buffer from the
  // column's declared length in characters, which cuts UTF-8 Chinese text short; a wider
  // cast gives room for 1333 Chinese characters. Long texts (NTEXT) are read as declared.
  std::string SelectText(std::string_view column, bool long_text) const;

  // A call of a table function with its parameters: on SQL Server "dbo.F(:p1, :p2)"; the
  // embedded schema serves each function as a view with one column per parameter, so
  // SQLite reads "F" and filters on those columns.
  struct FunctionCall {
    std::string from;   // after FROM
    std::string where;  // conditions to AND into the WHERE clause; empty on SQL Server
  };
  FunctionCall TableFunction(std::string_view name, const std::vector<std::string>& params) const;

  // GETREMAINSECONDFORWORKER of a shop: rows of F_WORKERID, F_REMAINSECOND. The SQLite view
  // leaves "now" to the caller (bind :now, then :shop); SQL Server binds :shop only.
  struct RemainSecondsCall {
    std::string select;
    bool binds_now = false;
  };
  RemainSecondsCall RemainSecondsForWorker() const;

  // Identifier counters (T_AUTOID). With shop the statements bind :count, :id, :shop;
  // without, :count, :id. On SQL Server the increment returns the updated row in one
  // statement; on SQLite it runs inside an immediate write transaction and the row is
  // read back afterwards with CounterSelect.
  bool CounterUpdateReturnsRow() const { return IsMssql(); }
  std::string CounterUpdate(bool with_shop) const;  // SQL Server: a batch whose one result is the row
  std::string CounterSelect(bool with_shop) const;
  // Inserts the counter row unless one exists (binds :id, :type, :value, :format, :remark,
  // :shop, then :id, :shop again); no row changed means another writer made it first.
  std::string CounterInsertIfMissing(bool with_shop) const;

 private:
  Backend backend_;
};

struct PoolOptions {
  std::size_t max_open = 5;
  std::size_t max_idle = 1;
  std::chrono::seconds max_lifetime{300};
  // How long a SQLite writer waits for the write lock before giving up.
  std::chrono::milliseconds busy_timeout{30000};
  // SQLite: "NORMAL" keeps WAL commits safe against a crash of the process but not of the
  // machine; the default "FULL" syncs every commit. Tests and benchmarks may relax it.
  std::string sqlite_synchronous = "FULL";
};

class Database;

// Prepared statements kept on one connection, by the caller's key. SQLite and ODBC both
// spend more time preparing a wide INSERT than running it.
class StatementCache {
 public:
  struct Entry {
    virtual ~Entry() = default;
  };
  Entry* Find(const void* key, int kind) const;
  Entry* Put(const void* key, int kind, std::unique_ptr<Entry> e);
  void Drop(const void* key, int kind);

  // Statements kept by their text (a read's SQL with its parameter kinds), so a query that
  // runs again on this connection skips preparing. Texts built at run time (IN lists of any
  // length) could grow it without end: past kMaxTexts the texts kept so far are dropped.
  static constexpr std::size_t kMaxTexts = 64;
  Entry* FindText(const void* owner, const std::string& text) const;
  Entry* PutText(const void* owner, std::string text, std::unique_ptr<Entry> e);
  void DropText(const void* owner, const std::string& text);
  std::size_t TextCount() const { return texts_.size(); }

 private:
  std::map<std::pair<const void*, int>, std::unique_ptr<Entry>> entries_;
  std::map<std::pair<const void*, std::string>, std::unique_ptr<Entry>, std::less<>> texts_;
};

// A pooled session; returned to the pool when destroyed.
class Session {
 public:
  Session() = default;
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();
  soci::session& operator*() const { return *conn_->session; }
  soci::session* operator->() const { return conn_->session.get(); }
  StatementCache& cache() const { return conn_->cache; }
  // Marks the connection broken so the pool closes it instead of reusing it.
  void Discard() { broken_ = true; }

 private:
  friend class Database;
  struct Conn {
    std::unique_ptr<soci::session> session;
    StatementCache cache;  // declared after the session: its statements go first
    std::chrono::steady_clock::time_point opened;
  };
  Session(Database* db, std::unique_ptr<Conn> conn) : db_(db), conn_(std::move(conn)) {}
  Database* db_ = nullptr;
  std::unique_ptr<Conn> conn_;
  bool broken_ = false;
};

class Database : public std::enable_shared_from_this<Database> {
 public:
  // Opens the pool from the settings and sends a test request; an empty SQLite file gets
  // the embedded schema. Errors name the failure without the password.
  static Result<std::shared_ptr<Database>> Open(const app::DatabaseSetting& setting);
  // Test mode: a pool that speaks the SQL Server dialect but runs nothing. Its sessions are
  // empty in-memory SQLite databases, and statements prepared under a StatementRecording
  // are recorded instead of run (reads find no rows, writes change none).
  static Result<std::shared_ptr<Database>> OpenMssqlRecorder();
  static Result<std::shared_ptr<Database>> OpenSqlite(const std::string& path, Backend backend = Backend::kSqlite,
                                                      PoolOptions options = {.max_open = 5, .max_idle = 5});

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Takes a session, waiting while max_open sessions are out.
  Result<Session> Acquire();
  const Dialect& dialect() const { return dialect_; }
  Backend backend() const { return backend_; }
  bool IsSqlite() const { return backend_ != Backend::kMssql; }

  // The ODBC connection string for SQL Server (exposed for tests; holds the password).
  static std::string MssqlConnectString(const app::DatabaseSetting& s);

 private:
  friend class Session;
  friend class Tx;
  friend class SqliteWriteLock;
  Database(Backend backend, std::string connect, PoolOptions options);
  Result<std::unique_ptr<Session::Conn>> Connect();
  void Release(std::unique_ptr<Session::Conn> conn, bool broken);
  std::string Scrub(std::string text) const;

  Backend backend_;
  std::string connect_;
  bool recorder_ = false;
  std::string secret_;  // removed from error texts
  PoolOptions options_;
  Dialect dialect_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Session::Conn>> idle_;
  std::size_t open_ = 0;
  // SQLite has one writer at a time. Writers of this process queue here instead of
  // polling SQLite's busy handler; other programs are still waited for by busy_timeout.
  // (A mutex and condition rather than std::binary_semaphore, whose timed wait in GCC 12's
  // library can miss a release and sleep out its whole time-out.)
  std::mutex writer_mu_;
  std::condition_variable writer_cv_;
  bool writer_busy_ = false;
};

// Test mode: while one is alive, statements this thread prepares are recorded, not run
// (see Database::OpenMssqlRecorder).
class StatementRecording {
 public:
  StatementRecording();
  ~StatementRecording();
  StatementRecording(const StatementRecording&) = delete;
  StatementRecording& operator=(const StatementRecording&) = delete;
  const std::vector<std::string>& Statements() const { return statements_; }
  // The recording of this thread, if any.
  static StatementRecording* Current();
  void Add(std::string sql) { statements_.push_back(std::move(sql)); }

 private:
  StatementRecording* previous_;
  std::vector<std::string> statements_;
};

// Runs fn, turning SOCI's exceptions into a database error value.
template <typename F>
Result<void> Guard(F&& fn) {
  try {
    fn();
    return {};
  } catch (const std::exception& e) {
    return Fail(Error::Database(e.what()));
  }
}

// Holds this process's SQLite writer slot (see Database::writer_busy_); no-op on SQL Server.
class SqliteWriteLock {
 public:
  static Result<SqliteWriteLock> Take(Database& db);
  SqliteWriteLock(SqliteWriteLock&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}
  SqliteWriteLock& operator=(SqliteWriteLock&&) = delete;
  ~SqliteWriteLock() { Release(); }
  void Release();

 private:
  explicit SqliteWriteLock(Database* db) : db_(db) {}
  Database* db_;
};

// A write transaction on one pooled session: begin, pass it on, Commit; anything else
// rolls back when the guard goes. On SQLite it is an immediate transaction, so it holds
// the write lock from the start and never fails later with "database is locked".
class Tx {
 public:
  static Result<Tx> Begin(Database& db);
  Tx(Tx&&) noexcept;
  Tx& operator=(Tx&&) = delete;
  ~Tx();
  Result<void> Commit();
  bool IsOpen() const { return open_; }
  soci::session& session() const { return *session_; }
  StatementCache& cache() const { return session_.cache(); }
  const Dialect& dialect() const { return db_->dialect(); }
  Database& database() const { return *db_; }

  // The open transaction this thread holds on db, if any. On SQLite an operation that
  // would otherwise wait for the write lock joins it instead (see auto_id.hpp).
  static Tx* HeldByThisThread(const Database& db);

 private:
  Tx(Database* db, Session s, SqliteWriteLock lock);
  void Finish();
  Database* db_;
  Session session_;
  SqliteWriteLock lock_;
  bool open_ = true;
};

// Where a table operation runs: on the shared pool (each statement on its own, on a pooled
// session) or on an open transaction. Cheap to copy; converts from either.
//
// On SQLite a thread that holds a write transaction runs its pool operations on that
// transaction too: a second session would wait for the write lock this thread holds (a
// write), or for a free session while the pool's sessions wait for that lock (a read), and
// the request would stall until the busy time-out.
class Db {
 public:
  Db(Database& db) : db_(&db) {}  // NOLINT: implicit on purpose
  Db(Tx& tx) : db_(&tx.database()), tx_(&tx) {}  // NOLINT
  Database& database() const { return *db_; }
  Tx* tx() const { return tx_; }
  const Dialect& dialect() const { return db_->dialect(); }

  // Runs fn(soci::session&, StatementCache&) with SOCI errors turned into values.
  template <typename F>
  Result<void> Run(F&& fn) const {
    if (tx_) {
      if (!tx_->IsOpen()) return Fail(Error::Database("transaction is not open"));
      return Guard([&] { fn(tx_->session(), tx_->cache()); });
    }
    if (db_->IsSqlite()) {
      if (Tx* held = Tx::HeldByThisThread(*db_)) return Guard([&] { fn(held->session(), held->cache()); });
    }
    auto s = db_->Acquire();
    if (!s) return Fail(s.error());
    return Guard([&] { fn(**s, s->cache()); });
  }

 private:
  Database* db_;
  Tx* tx_ = nullptr;
};

}  // namespace spa::store
