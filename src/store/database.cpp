#include "store/database.hpp"

#include <soci/odbc/soci-odbc.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "app/log.hpp"
#include "store/schema.hpp"

namespace spa::store {
namespace {

// An ODBC attribute value in braces, so ";" or "}" in a password cannot add attributes.
std::string OdbcValue(const std::string& v) {
  std::string out = "{";
  for (char c : v) {
    out.push_back(c);
    if (c == '}') out.push_back('}');
  }
  out.push_back('}');
  return out;
}

}  // namespace

std::string Dialect::SelectTop(int n, const std::string& columns, const std::string& rest) const {
  if (mssql_) return "SELECT TOP " + std::to_string(n) + " " + columns + " " + rest;
  return "SELECT " + columns + " " + rest + " LIMIT " + std::to_string(n);
}

Result<void> Guard(const std::function<void()>& fn) {
  try {
    fn();
    return {};
  } catch (const soci::soci_error& e) {
    return Fail(Error::Database(e.what()));
  } catch (const std::exception& e) {
    return Fail(Error::Database(e.what()));
  }
}

Session::Session(Session&& o) noexcept : db_(o.db_), conn_(std::move(o.conn_)), broken_(o.broken_) { o.db_ = nullptr; }

Session& Session::operator=(Session&& o) noexcept {
  if (this != &o) {
    if (db_ && conn_) db_->Release(std::move(conn_), broken_);
    db_ = o.db_;
    conn_ = std::move(o.conn_);
    broken_ = o.broken_;
    o.db_ = nullptr;
  }
  return *this;
}

Session::~Session() {
  if (db_ && conn_) db_->Release(std::move(conn_), broken_);
}

Database::Database(Backend backend, std::string connect, PoolOptions options)
    : backend_(backend), connect_(std::move(connect)), options_(options), dialect_(backend == Backend::kMssql) {}

Database::~Database() = default;

std::string Database::MssqlConnectString(const app::DatabaseSetting& s) {
  std::string driver = s.odbc_driver.empty() ? "FreeTDS" : s.odbc_driver;
  return "Driver=" + OdbcValue(driver) + ";Server=" + OdbcValue(s.server) + ";Port=" + std::to_string(s.port) +
         ";Database=" + OdbcValue(s.db_name) + ";UID=" + OdbcValue(s.user) + ";PWD=" + OdbcValue(s.password) +
         ";TDS_Version=7.4;ClientCharset=UTF-8;Timeout=15";
}

std::string Database::Scrub(std::string text) const {
  if (secret_.empty()) return text;
  for (size_t pos; (pos = text.find(secret_)) != std::string::npos;) text.replace(pos, secret_.size(), "***");
  return text;
}

Result<std::unique_ptr<Session::Conn>> Database::Connect() {
  auto conn = std::make_unique<Session::Conn>();
  auto r = Guard([&] {
    if (backend_ == Backend::kSqlite) {
      conn->session = std::make_unique<soci::session>(soci::sqlite3, connect_);
    } else {
      soci::connection_parameters params(soci::odbc, connect_);
      params.set_option(soci::odbc_option_driver_complete, "0" /* SQL_DRIVER_NOPROMPT */);
      conn->session = std::make_unique<soci::session>(params);
    }
    if (backend_ != Backend::kMssql) {
      *conn->session << "PRAGMA busy_timeout = 30000";
      RegisterSqliteFunctions(*conn->session, backend_);
    }
  });
  if (!r) return Fail(Error::Database(Scrub(r.error().message)));
  conn->opened = std::chrono::steady_clock::now();
  return conn;
}

Result<Session> Database::Acquire() {
  std::unique_lock lk(mu_);
  while (true) {
    while (!idle_.empty()) {
      auto conn = std::move(idle_.back());
      idle_.pop_back();
      if (std::chrono::steady_clock::now() - conn->opened < options_.max_lifetime) return Session(this, std::move(conn));
      --open_;  // retired
    }
    if (open_ < options_.max_open) break;
    cv_.wait(lk);
  }
  ++open_;
  lk.unlock();
  auto conn = Connect();
  if (!conn) {
    lk.lock();
    --open_;
    cv_.notify_one();
    return Fail(conn.error());
  }
  return Session(this, std::move(*conn));
}

void Database::Release(std::unique_ptr<Session::Conn> conn, bool broken) {
  std::unique_ptr<Session::Conn> closing;
  {
    std::lock_guard lk(mu_);
    bool expired = std::chrono::steady_clock::now() - conn->opened >= options_.max_lifetime;
    if (broken || expired || idle_.size() >= options_.max_idle) {
      closing = std::move(conn);
      --open_;
    } else {
      idle_.push_back(std::move(conn));
    }
  }
  cv_.notify_one();
  // closing's session is closed here, outside the lock.
}

Result<std::shared_ptr<Database>> Database::OpenSqlite(const std::string& path, Backend backend, PoolOptions options) {
  std::string connect = backend == Backend::kSqlite ? "db=\"" + path + "\" timeout=30 shared_cache=false"
                                                   : "Driver=SQLite3;Database=" + path + ";Timeout=30000;";
  std::shared_ptr<Database> db(new Database(backend, connect, options));
  auto s = db->Acquire();
  if (!s) return Fail(s.error());
  if (auto r = ApplySqliteSchema(**s); !r) return Fail(r.error());
  return db;
}

Result<std::shared_ptr<Database>> Database::Open(const app::DatabaseSetting& setting) {
  Result<std::shared_ptr<Database>> db;
  if (setting.driver == "sqlite") {
    db = OpenSqlite(setting.file, Backend::kSqlite);
  } else {
    std::shared_ptr<Database> d(new Database(Backend::kMssql, MssqlConnectString(setting),
                                             PoolOptions{.max_open = 5, .max_idle = 1}));
    d->secret_ = setting.password;
    auto s = d->Acquire();
    Result<void> ping = s ? Guard([&] {
      int one = 0;
      **s << "SELECT 1", soci::into(one);
    })
                          : Result<void>(Fail(s.error()));
    if (ping) {
      db = d;
    } else {
      db = Fail(Error::Database(d->Scrub(ping.error().message)));
    }
  }
  if (!db) log::Error("打开数据源数据库错误, the error is " + db.error().message);
  return db;
}

Result<Tx> Tx::Begin(Database& db) {
  auto s = db.Acquire();
  if (!s) return Fail(s.error());
  const Dialect& d = db.dialect();
  auto r = Guard([&] {
    if (db.backend() == Backend::kSqlite) {
      **s << d.BeginWrite();
    } else {
      (**s).begin();
    }
  });
  if (!r) {
    s->Discard();
    return Fail(r.error());
  }
  return Tx(std::move(*s), &d);
}

Tx::Tx(Tx&& o) noexcept : session_(std::move(o.session_)), dialect_(o.dialect_), open_(o.open_) { o.open_ = false; }

Tx::~Tx() {
  if (!open_) return;
  auto r = Guard([&] { (*session_).rollback(); });
  if (!r) session_.Discard();
}

Result<void> Tx::Commit() {
  if (!open_) return Fail(Error::Database("transaction is not open"));
  open_ = false;
  auto r = Guard([&] { (*session_).commit(); });
  if (!r) {
    Guard([&] { (*session_).rollback(); });
    session_.Discard();
  }
  return r;
}

}  // namespace spa::store
