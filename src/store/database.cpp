#include "store/database.hpp"

#include <soci/odbc/soci-odbc.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <algorithm>
#include <cctype>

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

// "SQL Server", "SQL Server Native Client 11.0", "ODBC Driver 17 for SQL Server" and the like.
bool IsMicrosoftSqlServerDriver(std::string_view driver) {
  std::string lower(driver);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("sql server") != std::string::npos;
}

}  // namespace

std::string Dialect::SelectTop(int n, std::string_view columns, std::string_view rest) const {
  std::string out = "SELECT ";
  if (IsMssql()) out += "TOP " + std::to_string(n) + " ";
  out += columns;
  out += " ";
  out += rest;
  if (!IsMssql()) out += " LIMIT " + std::to_string(n);
  return out;
}

std::string Dialect::SelectText(std::string_view column, bool long_text) const {
  if (IsMssql() && !long_text) return "CAST(" + std::string(column) + " AS NVARCHAR(4000))";
  return std::string(column);
}

Dialect::FunctionCall Dialect::TableFunction(std::string_view name, const std::vector<std::string>& params) const {
  FunctionCall call;
  if (IsMssql()) {
    call.from = "dbo." + std::string(name) + "(";
    for (size_t i = 0; i < params.size(); ++i) call.from += (i ? ", :" : ":") + params[i];
    call.from += ")";
    return call;
  }
  call.from = std::string(name);
  for (size_t i = 0; i < params.size(); ++i) {
    if (i) call.where += " AND ";
    call.where += call.from + "." + params[i] + " = :" + params[i];
  }
  return call;
}

Dialect::RemainSecondsCall Dialect::RemainSecondsForWorker() const {
  if (IsMssql()) return {"SELECT F_WORKERID, F_REMAINSECOND FROM dbo.GETREMAINSECONDFORWORKER(:shop)", false};
  // strftime('%s') reads both the stored time and now as UTC, so their difference holds.
  return {"SELECT F_WORKERID, COALESCE(MAX(0, F_PLANENDSECOND - CAST(strftime('%s', :now) AS INTEGER)), "
          "F_TOTALSECOND) AS F_REMAINSECOND FROM GETREMAINSECONDFORWORKER WHERE F_SHOPID = :shop",
          true};
}

namespace {
std::string CounterWhere(bool with_shop) {
  return with_shop ? " WHERE F_ID = :id AND F_SHOPID = :shop" : " WHERE F_ID = :id AND F_SHOPID IS NULL";
}
constexpr const char* kCounterColumns = "F_ID, F_TYPE, F_VALUE, F_FORMAT, F_REMARK, F_SHOPID";
}  // namespace

std::string Dialect::CounterUpdate(bool with_shop) const {
  std::string set = "UPDATE T_AUTOID SET F_VALUE = F_VALUE + :count";
  if (!IsMssql()) return set + CounterWhere(with_shop);
  // ROWLOCK keeps concurrent allocations on other counters out of each other's way. A plain
  // OUTPUT clause fails on a table with triggers, which the shop's other software may add:
  // the row goes INTO a table variable and is selected from there. NOCOUNT keeps the
  // update's row count from standing before the result set.
  return "SET NOCOUNT ON; DECLARE @counter TABLE (F_ID NVARCHAR(4000), F_TYPE INT, F_VALUE BIGINT, F_FORMAT "
         "NVARCHAR(4000), F_REMARK NVARCHAR(4000), F_SHOPID NVARCHAR(4000)); UPDATE T_AUTOID WITH (ROWLOCK) SET "
         "F_VALUE = F_VALUE + :count OUTPUT inserted.F_ID, inserted.F_TYPE, inserted.F_VALUE, inserted.F_FORMAT, "
         "inserted.F_REMARK, inserted.F_SHOPID INTO @counter" +
         CounterWhere(with_shop) + "; SELECT " + kCounterColumns + " FROM @counter";
}

std::string Dialect::CounterSelect(bool with_shop) const {
  return std::string("SELECT ") + kCounterColumns + " FROM T_AUTOID" + CounterWhere(with_shop);
}

std::string Dialect::CounterInsertIfMissing(bool with_shop) const {
  // UPDLOCK+HOLDLOCK make the existence test and the insert one step on SQL Server; SQLite
  // runs this inside its immediate transaction, which excludes other writers anyway.
  std::string hint = IsMssql() ? " WITH (UPDLOCK, HOLDLOCK)" : "";
  std::string where = with_shop ? " WHERE F_ID = :id2 AND F_SHOPID = :shop2" : " WHERE F_ID = :id2 AND F_SHOPID IS NULL";
  return std::string("INSERT INTO T_AUTOID (") + kCounterColumns +
         ") SELECT :id, :type, :value, :format, :remark, :shop WHERE NOT EXISTS (SELECT 1 FROM T_AUTOID" + hint + where +
         ")";
}

StatementCache::Entry* StatementCache::Find(const void* key, int kind) const {
  auto it = entries_.find({key, kind});
  return it == entries_.end() ? nullptr : it->second.get();
}

StatementCache::Entry* StatementCache::Put(const void* key, int kind, std::unique_ptr<Entry> e) {
  auto& slot = entries_[{key, kind}];
  slot = std::move(e);
  return slot.get();
}

void StatementCache::Drop(const void* key, int kind) { entries_.erase({key, kind}); }

namespace {
// Looks a text key up without copying the text.
struct TextKey {
  const void* owner;
  const std::string* text;
};
bool operator<(const std::pair<const void*, std::string>& a, const TextKey& b) {
  return a.first != b.owner ? std::less<const void*>()(a.first, b.owner) : a.second < *b.text;
}
bool operator<(const TextKey& a, const std::pair<const void*, std::string>& b) {
  return a.owner != b.first ? std::less<const void*>()(a.owner, b.first) : *a.text < b.second;
}
}  // namespace

StatementCache::Entry* StatementCache::FindText(const void* owner, const std::string& text) const {
  auto it = texts_.find(TextKey{owner, &text});
  return it == texts_.end() ? nullptr : it->second.get();
}

StatementCache::Entry* StatementCache::PutText(const void* owner, std::string text, std::unique_ptr<Entry> e) {
  if (texts_.size() >= kMaxTexts) texts_.clear();
  auto& slot = texts_[{owner, std::move(text)}];
  slot = std::move(e);
  return slot.get();
}

void StatementCache::DropText(const void* owner, const std::string& text) {
  auto it = texts_.find(TextKey{owner, &text});
  if (it != texts_.end()) texts_.erase(it);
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
    : backend_(backend), connect_(std::move(connect)), options_(options), dialect_(backend) {}

Database::~Database() = default;

std::string Database::MssqlConnectString(const app::DatabaseSetting& s) {
  std::string driver = s.odbc_driver.empty() ? std::string(app::kDefaultOdbcDriver) : s.odbc_driver;
  if (IsMicrosoftSqlServerDriver(driver)) {
    // Microsoft's drivers take the port after the host and know none of FreeTDS's keywords.
    return "Driver=" + OdbcValue(driver) + ";Server=" + OdbcValue(s.server + "," + std::to_string(s.port)) +
           ";Database=" + OdbcValue(s.db_name) + ";UID=" + OdbcValue(s.user) + ";PWD=" + OdbcValue(s.password);
  }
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
    if (recorder_) {
      conn->session = std::make_unique<soci::session>(soci::sqlite3, "db=:memory:");
    } else if (backend_ == Backend::kSqlite) {
      conn->session = std::make_unique<soci::session>(soci::sqlite3, connect_);
    } else {
      soci::connection_parameters params(soci::odbc, connect_);
      params.set_option(soci::odbc_option_driver_complete, "0" /* SQL_DRIVER_NOPROMPT */);
      conn->session = std::make_unique<soci::session>(params);
    }
    if (backend_ != Backend::kMssql) {
      *conn->session << "PRAGMA busy_timeout = " + std::to_string(options_.busy_timeout.count());
      *conn->session << "PRAGMA synchronous = " + options_.sqlite_synchronous;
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
  // SQLite's memory statistics take one process-wide lock on every allocation, on which the
  // worker threads then queue; nothing here reads them. A connection and its statements are
  // used by one thread at a time (the pool hands a session to one caller), so the lock SQLite
  // would otherwise take around every call on a connection, each column read included, only
  // costs. (Both only possible before SQLite starts; afterwards they change nothing.)
  static const int kConfigured = [] {
    int a = sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    int b = sqlite_api::sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
    return a | b;
  }();
  (void)kConfigured;
  std::string connect = backend == Backend::kSqlite ? "db=\"" + path + "\" timeout=" + std::to_string((options.busy_timeout.count() + 999) / 1000) + " shared_cache=false"
                                                   : "Driver=SQLite3;Database=" + path + ";Timeout=" + std::to_string(options.busy_timeout.count()) + ";";
  std::shared_ptr<Database> db(new Database(backend, connect, options));
  auto s = db->Acquire();
  if (!s) return Fail(s.error());
  // Write-ahead logging: a read neither waits for a writer nor makes one wait, and a read
  // that finds the log unchanged keeps its page cache instead of checking the file's locks
  // and size again. The mode is kept in the file, so other programs opening it follow.
  // A database that cannot take it (in memory, or on a file system without shared memory)
  // stays in its own mode and works as before.
  std::string mode;
  if (auto r = Guard([&] { **s << "PRAGMA journal_mode = WAL", soci::into(mode); }); !r || mode != "wal") {
    if (path != ":memory:" && path.rfind("file::memory:", 0) != 0)
      log::Warn("SQLite write-ahead log not available", {log::F("mode", mode), log::Err(r ? "" : r.error().message)});
  }
  if (auto r = ApplySqliteSchema(**s); !r) return Fail(r.error());
  return db;
}

Result<std::shared_ptr<Database>> Database::OpenMssqlRecorder() {
  std::shared_ptr<Database> db(new Database(Backend::kMssql, "", PoolOptions{.max_open = 5, .max_idle = 5}));
  db->recorder_ = true;
  return db;
}

namespace {
thread_local StatementRecording* t_recording = nullptr;
}  // namespace

StatementRecording::StatementRecording() : previous_(t_recording) { t_recording = this; }
StatementRecording::~StatementRecording() { t_recording = previous_; }
StatementRecording* StatementRecording::Current() { return t_recording; }

Result<std::shared_ptr<Database>> Database::Open(const app::DatabaseSetting& setting) {
  Result<std::shared_ptr<Database>> db;
  if (setting.driver == "sqlite") {
    // An embedded connection costs a file handle, not a server session: keep every one that
    // was opened instead of reopening (and re-reading the schema) under load.
    PoolOptions sqlite;
    sqlite.max_idle = sqlite.max_open;
    db = OpenSqlite(setting.file, Backend::kSqlite, sqlite);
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

Result<SqliteWriteLock> SqliteWriteLock::Take(Database& db) {
  if (!db.IsSqlite()) return SqliteWriteLock(nullptr);
  std::unique_lock lk(db.writer_mu_);
  if (!db.writer_cv_.wait_for(lk, db.options_.busy_timeout, [&] { return !db.writer_busy_; }))
    return Fail(Error::Database("database is locked (waited for this process's other writer)"));
  db.writer_busy_ = true;
  return SqliteWriteLock(&db);
}

void SqliteWriteLock::Release() {
  if (!db_) return;
  Database* db = std::exchange(db_, nullptr);
  {
    std::lock_guard lk(db->writer_mu_);
    db->writer_busy_ = false;
  }
  db->writer_cv_.notify_one();
}

namespace {
// Open transactions by thread, for Tx::HeldByThisThread. A request runs on one worker thread.
thread_local std::vector<Tx*> t_open_tx;

void Forget(Tx* tx) { std::erase(t_open_tx, tx); }
}  // namespace

Tx* Tx::HeldByThisThread(const Database& db) {
  for (Tx* tx : t_open_tx)
    if (&tx->database() == &db && tx->IsOpen()) return tx;
  return nullptr;
}

Tx::Tx(Database* db, Session s, SqliteWriteLock lock) : db_(db), session_(std::move(s)), lock_(std::move(lock)) {
  t_open_tx.push_back(this);
}

Result<Tx> Tx::Begin(Database& db) {
  // Queue behind this process's other writers before taking a connection, so waiting
  // writers do not hold the pool's sessions.
  auto lock = SqliteWriteLock::Take(db);
  if (!lock) return Fail(lock.error());
  auto s = db.Acquire();
  if (!s) return Fail(s.error());
  auto r = Guard([&] {
    // The SQLite ODBC driver starts a deferred transaction when autocommit goes off, and a
    // deferred reader that later writes fails at once with "database is locked". Both
    // SQLite backends therefore begin explicitly and stay in autocommit mode.
    if (db.IsSqlite()) {
      **s << "BEGIN IMMEDIATE";
    } else {
      (**s).begin();
    }
  });
  if (!r) {
    s->Discard();
    return Fail(Error::Database(db.Scrub(r.error().message)));
  }
  return Tx(&db, std::move(*s), std::move(*lock));
}

Tx::Tx(Tx&& o) noexcept
    : db_(o.db_), session_(std::move(o.session_)), lock_(std::move(o.lock_)), open_(std::exchange(o.open_, false)) {
  std::replace(t_open_tx.begin(), t_open_tx.end(), &o, this);
}

Tx::~Tx() {
  Finish();
  Forget(this);
}

void Tx::Finish() {
  if (!open_) return;
  open_ = false;
  auto r = Guard([&] {
    if (db_->IsSqlite()) {
      *session_ << "ROLLBACK";
    } else {
      (*session_).rollback();
    }
  });
  if (!r) session_.Discard();
  session_ = Session();  // back to the pool
  lock_.Release();
}

Result<void> Tx::Commit() {
  if (!open_) return Fail(Error::Database("transaction is not open"));
  auto r = Guard([&] {
    if (db_->IsSqlite()) {
      *session_ << "COMMIT";
    } else {
      (*session_).commit();
    }
  });
  if (r) {
    open_ = false;
    session_ = Session();
    lock_.Release();
  } else {
    session_.Discard();
    Finish();
  }
  Forget(this);
  return r;
}

}  // namespace spa::store
