#pragma once
// The shared database handle: a small pool of SOCI sessions on SQLite (embedded) or on
// SQL Server through ODBC, the dialect that separates them, and the Tx guard.
#include <soci/soci.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/settings.hpp"
#include "core/result.hpp"

namespace spa::store {

enum class Backend {
  kSqlite,      // SOCI's native sqlite3 backend (the embedded default)
  kSqliteOdbc,  // SQLite through ODBC: exercises the ODBC path that SQL Server uses
  kMssql,       // SQL Server through ODBC
};

// What differs between SQL Server and SQLite.
class Dialect {
 public:
  explicit Dialect(bool mssql) : mssql_(mssql) {}
  bool IsMssql() const { return mssql_; }
  // "SELECT TOP 1 a FROM t ORDER BY a" / "SELECT a FROM t ORDER BY a LIMIT 1"
  std::string SelectTop(int n, const std::string& columns, const std::string& rest) const;
  // " WITH(NOLOCK)" after a table name on SQL Server, nothing on SQLite.
  std::string NoLock() const { return mssql_ ? " WITH(NOLOCK)" : ""; }
  // Statement that starts a write transaction.
  std::string BeginWrite() const { return mssql_ ? "BEGIN TRANSACTION" : "BEGIN IMMEDIATE"; }

 private:
  bool mssql_;
};

struct PoolOptions {
  std::size_t max_open = 5;
  std::size_t max_idle = 1;
  std::chrono::seconds max_lifetime{300};
};

class Database;

// A pooled session; returned to the pool when destroyed.
class Session {
 public:
  Session() = default;
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();
  soci::session& operator*() const { return *conn_->session; }
  soci::session* operator->() const { return conn_->session.get(); }
  // Marks the connection broken so the pool closes it instead of reusing it.
  void Discard() { broken_ = true; }

 private:
  friend class Database;
  struct Conn {
    std::unique_ptr<soci::session> session;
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
  static Result<std::shared_ptr<Database>> OpenSqlite(const std::string& path, Backend backend = Backend::kSqlite,
                                                      PoolOptions options = {.max_open = 5, .max_idle = 5});

  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Takes a session, waiting while max_open sessions are out.
  Result<Session> Acquire();
  const Dialect& dialect() const { return dialect_; }
  Backend backend() const { return backend_; }

  // The ODBC connection string for SQL Server (exposed for tests; holds the password).
  static std::string MssqlConnectString(const app::DatabaseSetting& s);

 private:
  friend class Session;
  Database(Backend backend, std::string connect, PoolOptions options);
  Result<std::unique_ptr<Session::Conn>> Connect();
  void Release(std::unique_ptr<Session::Conn> conn, bool broken);
  std::string Scrub(std::string text) const;

  Backend backend_;
  std::string connect_;
  std::string secret_;  // removed from error texts
  PoolOptions options_;
  Dialect dialect_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::unique_ptr<Session::Conn>> idle_;
  std::size_t open_ = 0;
};

// A write transaction on one pooled session: begin, pass it on, Commit; anything else
// rolls back when the guard goes.
class Tx {
 public:
  static Result<Tx> Begin(Database& db);
  Tx(Tx&&) noexcept;
  Tx& operator=(Tx&&) = delete;
  ~Tx();
  Result<void> Commit();
  soci::session& session() const { return *session_; }
  const Dialect& dialect() const { return *dialect_; }

 private:
  Tx(Session s, const Dialect* d) : session_(std::move(s)), dialect_(d) {}
  Session session_;
  const Dialect* dialect_;
  bool open_ = true;
};

// Runs fn, turning SOCI's exceptions into a database error value.
Result<void> Guard(const std::function<void()>& fn);

}  // namespace spa::store
