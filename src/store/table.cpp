/*
 * Carries values between C++ types and SOCI, and builds the SQL text of declared tables. MakeParam
 * fills one field of a slot and notes its kind; BindUse and BindInto choose the field by that
 * kind, so both sides must agree on it. A statement goes through a fixed order: exchange the
 * slots, PrepareStatement, execute, and FinishRead when a read is kept for reuse. BuildTableSql
 * records the column order of its UPDATE along with the text, because the parameters are bound by
 * position.
 */
#include "store/table.hpp"

#include <cctype>
#include <soci/odbc/soci-odbc.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <charconv>
#include <cstdlib>

namespace spa::store {

Param MakeParam(std::string_view v) {
  Param p;
  p.slot.text.assign(v);
  p.kind = Kind::kText;
  return p;
}

Param MakeParam(int v) {
  Param p;
  p.slot.i32 = v;
  p.kind = Kind::kInt;
  return p;
}

Param MakeParam(long long v) {
  Param p;
  p.slot.i64 = v;
  p.kind = Kind::kBigInt;
  return p;
}

// long is a type of its own in C++, so without this overload a long argument would be ambiguous
// between int, long long and double.
Param MakeParam(long v) { return MakeParam(static_cast<long long>(v)); }

Param MakeParam(double v) {
  Param p;
  p.slot.real = v;
  p.kind = Kind::kDouble;
  return p;
}

Param MakeParam(const core::Datetime& v) {
  Param p;
  p.slot.tm = ToTm(v.Time());
  p.kind = Kind::kDatetime;
  return p;
}

Param MakeParam(const core::Date& v) {
  Param p;
  p.slot.tm = ToTm(core::WallTime(v.Day()));
  p.kind = Kind::kDate;
  return p;
}

// Flooring to the day keeps the remainder non-negative before 1970 too: 1969-12-31 23:00 gives
// that day and 82800 seconds, so hour 23. Fractions of a second are dropped.
std::tm ToTm(core::WallTime t) {
  using namespace std::chrono;
  auto day = floor<days>(t);
  year_month_day ymd{day};
  auto secs = duration_cast<seconds>(t - day).count();
  std::tm tm{};
  tm.tm_year = int(ymd.year()) - 1900;
  tm.tm_mon = int(unsigned(ymd.month())) - 1;
  tm.tm_mday = int(unsigned(ymd.day()));
  tm.tm_hour = int(secs / 3600);
  tm.tm_min = int(secs / 60 % 60);
  tm.tm_sec = int(secs % 60);
  tm.tm_isdst = -1;
  return tm;
}

core::WallTime FromTm(const std::tm& tm) {
  using namespace std::chrono;
  // Month overflow is not expected from a database; days and times roll over by arithmetic.
  local_days first{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} / day{1}};
  // Counting from the first of the month lets an excess day roll over: day 31 of April becomes 1
  // May.
  return core::WallTime(first) + days(tm.tm_mday - 1) + hours(tm.tm_hour) + minutes(tm.tm_min) + seconds(tm.tm_sec);
}

double FloatToDouble(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  if (ec != std::errc()) return v;
  *end = '\0';
  return std::strtod(buf, nullptr);
}

// SOCI keeps references to the slot's field and indicator, not copies. The slot must therefore
// stay at the same address until the statement is gone, and a vector of slots must reach its final
// size before binding.
void BindUse(soci::statement& st, Slot& s, Kind kind) {
  switch (kind) {
    case Kind::kText: st.exchange(soci::use(s.text, s.ind)); break;
    case Kind::kInt: st.exchange(soci::use(s.i32, s.ind)); break;
    case Kind::kBigInt: st.exchange(soci::use(s.i64, s.ind)); break;
    case Kind::kDouble:
    case Kind::kFloat: st.exchange(soci::use(s.real, s.ind)); break;
    case Kind::kDatetime:
    case Kind::kLocalDatetime:
    case Kind::kDate: st.exchange(soci::use(s.tm, s.ind)); break;
  }
}

void BindInto(soci::statement& st, Slot& s, Kind kind) {
  switch (kind) {
    case Kind::kText: st.exchange(soci::into(s.text, s.ind)); break;
    case Kind::kInt: st.exchange(soci::into(s.i32, s.ind)); break;
    case Kind::kBigInt: st.exchange(soci::into(s.i64, s.ind)); break;
    case Kind::kDouble:
    case Kind::kFloat: st.exchange(soci::into(s.real, s.ind)); break;
    case Kind::kDatetime:
    case Kind::kLocalDatetime:
    case Kind::kDate: st.exchange(soci::into(s.tm, s.ind)); break;
  }
}

namespace {
// The statement's ":name" placeholders, outside quoted texts.
std::size_t CountPlaceholders(std::string_view sql) {
  std::size_t n = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    // A doubled quote inside a text flips the state twice, so 'it''s :x' stays quoted to its end
    // and adds nothing to the count.
    if (c == '\'') quoted = !quoted;
    if (quoted || c != ':' || i + 1 >= sql.size()) continue;
    char next = sql[i + 1];
    if (std::isalpha(static_cast<unsigned char>(next)) || next == '_') ++n;
  }
  return n;
}
}  // namespace

void PrepareStatement(soci::statement& st, const std::string& sql) {
  std::string text = sql;
  if (auto* rec = StatementRecording::Current()) {
    // Recorded, and replaced by a statement that takes the same parameters and finds nothing.
    rec->Add(sql);
    // Two placeholders give "SELECT NULL WHERE 0 AND COALESCE(:p0, :p1, 1) IS NULL". The closing 1
    // gives COALESCE a second argument when there is only one placeholder, and WHERE 0 rules out
    // every row.
    text = "SELECT NULL WHERE 0";
    std::size_t n = CountPlaceholders(sql);
    for (std::size_t i = 0; i < n; ++i) text += (i ? ", :p" : " AND COALESCE(:p") + std::to_string(i);
    if (n) text += ", 1) IS NULL";
  }
  st.alloc();
  st.prepare(text);
  // Binding needs both the prepared text and the slots exchanged earlier, so it comes last.
  st.define_and_bind();
}

void FinishRead(soci::statement& st, Backend backend) {
  // The backends' types are not exported for dynamic_cast; the pool knows which one it opened.
  auto* base = st.get_backend();
  if (!base) return;
  if (backend == Backend::kSqlite) {
    auto* lite = static_cast<soci::sqlite3_statement_backend*>(base);
    // Both branches end only the run: the prepared statement and its bindings survive, so it can
    // be executed again.
    if (lite->stmt_) sqlite_api::sqlite3_reset(lite->stmt_);
  } else {
    SQLFreeStmt(static_cast<soci::odbc_statement_backend*>(base)->hstmt_, SQL_CLOSE);
  }
}

core::DocKind ColumnDocKind(Kind kind, unsigned flags) {
  switch (kind) {
    case Kind::kText: return core::DocKind::kText;
    case Kind::kInt:
    case Kind::kBigInt: return core::DocKind::kInt;
    case Kind::kDouble:
    case Kind::kFloat: return core::DocKind::kNumber;
    case Kind::kDatetime: return flags & kRfc3339 ? core::DocKind::kRfc3339 : core::DocKind::kDateTime;
    case Kind::kLocalDatetime: return flags & kRfc3339 ? core::DocKind::kRfc3339 : core::DocKind::kLocalDateTime;
    case Kind::kDate: return flags & kRfc3339 ? core::DocKind::kRfc3339 : core::DocKind::kDate;
  }
  return core::DocKind::kAny;
}

// For table T with key F_ID and a second column F_VALUE, the update is "UPDATE T SET F_VALUE =
// :F_VALUE WHERE F_ID = :k0" and update_order is {1, 0}. Without a key column, update and
// key_where stay empty.
TableSql BuildTableSql(std::string name, const std::vector<ColumnInfo>& columns) {
  TableSql t;
  t.name = std::move(name);
  std::string values, set;
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    const auto& c = columns[i];
    std::string col(c.name);
    for (int d = 0; d < 2; ++d) {
      Dialect dialect(d ? Backend::kMssql : Backend::kSqlite);
      if (i) t.columns[d] += ", ";
      t.columns[d] += dialect.SelectText(col, c.flags & kLongText);
    }
    values += (i ? ", :" : ":") + col;
    if (c.flags & kKey) {
      // The size is read before the push below, so the key placeholders count from :k0 in column
      // order.
      t.key_where += (t.key_where.empty() ? "" : " AND ") + col + " = :k" + std::to_string(t.key_columns.size());
      t.key_columns.push_back(i);
    } else {
      set += (set.empty() ? "" : ", ") + col + " = :" + col;
      t.update_order.push_back(i);
    }
    if (col == "F_SHOPID") t.shop_column = i;
  }
  // Text columns differ per dialect only in the select list: everything else is shared.
  std::string plain;
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) plain += (i ? ", " : "") + std::string(columns[i].name);
  for (int d = 0; d < 2; ++d) t.select[d] = "SELECT " + t.columns[d] + " FROM " + t.name;
  t.insert = "INSERT INTO " + t.name + " (" + plain + ") VALUES (" + values + ")";
  if (!t.key_columns.empty()) {
    if (set.empty()) {  // a table of keys only: "update" rewrites the key itself
      // An empty SET list would not be valid SQL. With F_ID as the sole column, update_order ends
      // as {0, 0}: the key is bound once for SET and once for WHERE.
      for (int i : t.key_columns) {
        std::string col(columns[i].name);
        set += (set.empty() ? "" : ", ") + col + " = :" + col;
        t.update_order.push_back(i);
      }
    }
    t.update = "UPDATE " + t.name + " SET " + set + " WHERE " + t.key_where;
    // The WHERE placeholders follow those of SET in the text, so the key indexes must be appended
    // last.
    for (int i : t.key_columns) t.update_order.push_back(i);
  }
  return t;
}

Result<std::size_t> ExecuteStatement(Db db, const std::string& sql, std::vector<Param> params) {
  std::size_t changed = 0;
  auto r = db.Run([&](soci::session& s, StatementCache&) {
    soci::statement st(s);
    // Binds into params itself, which this function owns and does not resize; st is destroyed
    // inside the lambda, before params.
    for (auto& p : params) BindUse(st, p.slot, p.kind);
    PrepareStatement(st, sql);
    st.execute(true);
    changed = static_cast<std::size_t>(st.get_affected_rows());
  });
  if (!r) return Fail(r.error());
  return changed;
}

}  // namespace spa::store
