#pragma once
// Table declarations. A table is declared once, as a record type and its column list
// (column name, member, JSON key, flags; the kind follows from the member's type):
//
//   const Table<System>& SystemTable() {
//     static const Table<System> t("T_SYSTEM", {
//         Col<&System::id>("F_ID", "id", kKey),
//         Col<&System::value>("F_VALUE", "value", kNullable),
//         Col<&System::add_date>("F_ADDDATE", "addDate", kRfc3339),
//     });
//     return t;
//   }
//
// and gets Save, reads by key and by shop, deletes and (table_json.hpp) its JSON form.
// Queries that belong to one table are written beside its declaration with Select /
// SelectFirst, whose text starts after "SELECT <columns> FROM <table> ".
#include <soci/soci.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/datetime.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"

namespace spa::store {

enum ColumnFlag : unsigned {
  kKey = 1,        // part of the primary key: Save updates by it, Get and DeleteByKey use it
  kNullable = 2,   // text stored as NULL when empty (read back as empty)
  kLongText = 4,   // NTEXT and the like, read as declared (see Dialect::SelectText)
  kRfc3339 = 8,    // date-time written to JSON as RFC 3339 ("2019-05-01T13:45:00Z")
};

// Storage kinds, from the member type: std::string, int, std::int64_t, double, float, and
// core::Datetime / LocalDatetime / Date, each also as std::optional (NULL when empty).
enum class Kind { kText, kInt, kBigInt, kDouble, kFloat, kDatetime, kLocalDatetime, kDate };

// One value on its way between a record and SOCI.
struct Slot {
  std::string text;
  long long i64 = 0;
  int i32 = 0;
  double real = 0;
  std::tm tm{};
  soci::indicator ind = soci::i_ok;
};

// A bound statement parameter.
struct Param {
  Slot slot;
  Kind kind = Kind::kText;
};
Param MakeParam(std::string_view v);
inline Param MakeParam(const std::string& v) { return MakeParam(std::string_view(v)); }
inline Param MakeParam(const char* v) { return MakeParam(std::string_view(v)); }
Param MakeParam(int v);
Param MakeParam(long v);
Param MakeParam(long long v);
Param MakeParam(double v);
Param MakeParam(const core::Datetime& v);
Param MakeParam(const core::Date& v);

// A field as the JSON writer sees it: null, text, integer, real, float or wall-clock time.
using FieldView = std::variant<std::monostate, const std::string*, std::int64_t, double, float, core::WallTime>;

// Conversions shared by the column kinds.
std::tm ToTm(core::WallTime t);
core::WallTime FromTm(const std::tm& tm);
// The shortest decimal of a 32-bit float as a double (33.3, not 33.29999923706055), so the
// database holds what the terminal sent.
double FloatToDouble(float v);

// SOCI exchange of one slot, by kind.
void BindUse(soci::statement& st, Slot& s, Kind kind);
void BindInto(soci::statement& st, Slot& s, Kind kind);
// Prepares a statement whose uses and intos are already exchanged.
void PrepareStatement(soci::statement& st, const std::string& sql);
// Ends a read that is kept for reuse: closes its cursor, so the connection holds no read
// snapshot (SQLite) or open cursor (ODBC) while it waits in the pool.
void FinishRead(soci::statement& st, Backend backend);

namespace detail {

template <typename V>
struct Field;

template <>
struct Field<std::string> {
  static constexpr Kind kKind = Kind::kText;
  static void ToSlot(const std::string& v, Slot& s, unsigned flags) {
    s.text = v;
    s.ind = (flags & kNullable) && v.empty() ? soci::i_null : soci::i_ok;
  }
  static void FromSlot(std::string& v, const Slot& s) {
    if (s.ind == soci::i_null) {
      v.clear();
    } else {
      v = s.text;
    }
  }
  static FieldView View(const std::string& v) { return &v; }
};

template <>
struct Field<int> {
  static constexpr Kind kKind = Kind::kInt;
  static void ToSlot(int v, Slot& s, unsigned) { s.i32 = v, s.ind = soci::i_ok; }
  static void FromSlot(int& v, const Slot& s) { v = s.ind == soci::i_null ? 0 : s.i32; }
  static FieldView View(int v) { return std::int64_t{v}; }
};

template <>
struct Field<std::int64_t> {
  static constexpr Kind kKind = Kind::kBigInt;
  static void ToSlot(std::int64_t v, Slot& s, unsigned) { s.i64 = v, s.ind = soci::i_ok; }
  static void FromSlot(std::int64_t& v, const Slot& s) { v = s.ind == soci::i_null ? 0 : s.i64; }
  static FieldView View(std::int64_t v) { return v; }
};

template <>
struct Field<double> {
  static constexpr Kind kKind = Kind::kDouble;
  static void ToSlot(double v, Slot& s, unsigned) { s.real = v, s.ind = soci::i_ok; }
  static void FromSlot(double& v, const Slot& s) { v = s.ind == soci::i_null ? 0 : s.real; }
  static FieldView View(double v) { return v; }
};

template <>
struct Field<float> {
  static constexpr Kind kKind = Kind::kFloat;
  static void ToSlot(float v, Slot& s, unsigned) { s.real = FloatToDouble(v), s.ind = soci::i_ok; }
  static void FromSlot(float& v, const Slot& s) { v = s.ind == soci::i_null ? 0 : static_cast<float>(s.real); }
  static FieldView View(float v) { return v; }
};

// The date-time types, stored as std::tm (whole seconds).
template <typename X>
struct TimeField {
  static core::WallTime Wall(const X& x) {
    if constexpr (std::is_same_v<X, core::Date>) {
      return core::WallTime(x.Day());
    } else {
      return x.Time();
    }
  }
  static X Make(core::WallTime w) {
    if constexpr (std::is_same_v<X, core::Date>) {
      return X(std::chrono::floor<std::chrono::days>(w));
    } else {
      return X(w);
    }
  }
};
template <typename X>
constexpr Kind TimeKind() {
  if constexpr (std::is_same_v<X, core::Datetime>) return Kind::kDatetime;
  if constexpr (std::is_same_v<X, core::LocalDatetime>) return Kind::kLocalDatetime;
  return Kind::kDate;
}

template <typename X>
  requires(std::is_same_v<X, core::Datetime> || std::is_same_v<X, core::LocalDatetime> || std::is_same_v<X, core::Date>)
struct Field<X> {
  static constexpr Kind kKind = TimeKind<X>();
  static void ToSlot(const X& v, Slot& s, unsigned) { s.tm = ToTm(TimeField<X>::Wall(v)), s.ind = soci::i_ok; }
  static void FromSlot(X& v, const Slot& s) { v = s.ind == soci::i_null ? X() : TimeField<X>::Make(FromTm(s.tm)); }
  static FieldView View(const X& v) { return TimeField<X>::Wall(v); }
};

template <typename X>
  requires(std::is_same_v<X, core::Datetime> || std::is_same_v<X, core::LocalDatetime> || std::is_same_v<X, core::Date>)
struct Field<std::optional<X>> {
  static constexpr Kind kKind = TimeKind<X>();
  static void ToSlot(const std::optional<X>& v, Slot& s, unsigned) {
    if (v) {
      s.tm = ToTm(TimeField<X>::Wall(*v)), s.ind = soci::i_ok;
    } else {
      s.ind = soci::i_null;
    }
  }
  static void FromSlot(std::optional<X>& v, const Slot& s) {
    if (s.ind == soci::i_null) {
      v.reset();
    } else {
      v = TimeField<X>::Make(FromTm(s.tm));
    }
  }
  static FieldView View(const std::optional<X>& v) {
    if (!v) return std::monostate{};
    return TimeField<X>::Wall(*v);
  }
};

template <typename M>
struct MemberOf;
template <typename C, typename V>
struct MemberOf<V C::*> {
  using Class = C;
  using Value = V;
};

}  // namespace detail

template <typename T>
struct Column {
  std::string name;  // F_ID
  std::string json;  // "id"
  unsigned flags = 0;
  Kind kind = Kind::kText;
  void (*to_slot)(const T&, Slot&, unsigned) = nullptr;
  void (*from_slot)(T&, const Slot&) = nullptr;
  FieldView (*view)(const T&) = nullptr;

  bool IsKey() const { return flags & kKey; }
};

// One column: Col<&Record::member>("F_NAME", "jsonKey", flags). Col<&Base::member, Record>
// maps a member that Record has from its base class, so a record that extends another
// table's row declares that table's columns once for both (see ReceiveColumns in bill.cpp).
template <auto M, typename T = typename detail::MemberOf<decltype(M)>::Class>
  requires std::is_base_of_v<typename detail::MemberOf<decltype(M)>::Class, T>
Column<T> Col(std::string name, std::string json, unsigned flags = 0) {
  using F = detail::Field<typename detail::MemberOf<decltype(M)>::Value>;
  Column<T> c;
  c.name = std::move(name);
  c.json = std::move(json);
  c.flags = flags;
  c.kind = F::kKind;
  c.to_slot = [](const T& r, Slot& s, unsigned f) { F::ToSlot(r.*M, s, f); };
  c.from_slot = [](T& r, const Slot& s) { F::FromSlot(r.*M, s); };
  c.view = [](const T& r) { return F::View(r.*M); };
  return c;
}

// The API reference's description of columns' JSON form (TableJson and the cloud records).
core::DocKind ColumnDocKind(Kind kind, unsigned flags);
template <typename T>
core::RecordDoc ColumnsDoc(std::string name, const std::vector<Column<T>>& columns) {
  core::RecordDoc d;
  d.name = std::move(name);
  for (const auto& c : columns) {
    core::FieldDoc f;
    f.key = c.json;
    f.kind = ColumnDocKind(c.kind, c.flags);
    // NULL dates are written as null.
    f.nullable = f.kind != core::DocKind::kText && f.kind != core::DocKind::kInt && f.kind != core::DocKind::kNumber;
    d.fields.push_back(std::move(f));
  }
  return d;
}

// The statements a table needs, built once from its columns.
struct TableSql {
  std::string name;
  std::string columns[2];  // the select list, for SQLite and for SQL Server
  std::string select[2];   // "SELECT <columns> FROM <table>"
  std::string insert;
  std::string update;        // every non-key column, by key
  std::string key_where;     // "F_ID = :k0"
  std::vector<int> update_order;  // column indexes in the order UPDATE binds them
  std::vector<int> key_columns;
  int shop_column = -1;      // F_SHOPID, when the table has one

  const std::string& Columns(const Dialect& d) const { return columns[d.IsMssql() ? 1 : 0]; }
  const std::string& Select(const Dialect& d) const { return select[d.IsMssql() ? 1 : 0]; }
};
struct ColumnInfo {
  std::string_view name;
  unsigned flags;
};
TableSql BuildTableSql(std::string name, const std::vector<ColumnInfo>& columns);

// Runs a statement that returns no rows; the number of rows it changed.
Result<std::size_t> ExecuteStatement(Db db, const std::string& sql, std::vector<Param> params);

template <typename T>
class Table {
 public:
  Table(std::string name, std::vector<Column<T>> columns) : columns_(std::move(columns)) {
    std::vector<ColumnInfo> info;
    for (const auto& c : columns_) info.push_back({c.name, c.flags});
    sql_ = BuildTableSql(std::move(name), info);
    doc_ = ColumnsDoc(sql_.name, columns_);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const std::string& Name() const { return sql_.name; }
  const std::vector<Column<T>>& Columns() const { return columns_; }
  // The JSON form of a row (TableJson) for the API reference, named after the table.
  const core::RecordDoc& Doc() const { return doc_; }
  const TableSql& Sql() const { return sql_; }

  // Inserts the row when no row has its key, otherwise updates every column of that row.
  Result<void> Save(Db db, const T& row) const {
    if (sql_.key_columns.empty()) return Fail(Error::Internal(Name() + " has no key: rows are only inserted"));
    auto changed = Update(db, row);
    if (!changed) return Fail(changed.error());
    if (*changed > 0) return {};
    return Insert(db, row);
  }
  Result<void> Insert(Db db, const T& row) const {
    return db.Run([&](soci::session& s, StatementCache& cache) { Write(s, cache, kInsert, row); });
  }
  // Updates every column of the row with the same key; the number of rows changed.
  Result<std::size_t> Update(Db db, const T& row) const {
    if (sql_.key_columns.empty()) return Fail(Error::Internal(Name() + " has no key: rows are only inserted"));
    std::size_t changed = 0;
    auto r = db.Run([&](soci::session& s, StatementCache& cache) { changed = Write(s, cache, kUpdate, row); });
    if (!r) return Fail(r.error());
    return changed;
  }

  // The row with this key (one value per key column), or the not-found error.
  template <typename... K>
  Result<T> Get(Db db, const K&... key) const {
    if (sizeof...(K) != sql_.key_columns.size()) return Fail(Error::Internal(Name() + ": wrong number of key values"));
    return First(db, Sql().Select(db.dialect()) + " WHERE " + sql_.key_where, {MakeParam(key)...}, false);
  }
  Result<std::vector<T>> List(Db db) const { return Query(db, Sql().Select(db.dialect()) + OrderByKey(), {}); }
  Result<std::vector<T>> ListByShop(Db db, std::string_view shop_id) const {
    if (sql_.shop_column < 0) return Fail(Error::Internal(Name() + " has no F_SHOPID"));
    return Query(db, Sql().Select(db.dialect()) + " WHERE F_SHOPID = :shop" + OrderByKey(), {MakeParam(shop_id)});
  }
  template <typename... K>
  Result<std::size_t> DeleteByKey(Db db, const K&... key) const {
    if (sizeof...(K) != sql_.key_columns.size()) return Fail(Error::Internal(Name() + ": wrong number of key values"));
    return Execute(db, "DELETE FROM " + Name() + " WHERE " + sql_.key_where, {MakeParam(key)...});
  }
  // Deletes every row whose column (a declared one) holds the value.
  template <typename V>
  Result<std::size_t> DeleteBy(Db db, std::string_view column, const V& value) const {
    if (!HasColumn(column)) return Fail(Error::Internal(Name() + " has no column " + std::string(column)));
    return Execute(db, "DELETE FROM " + Name() + " WHERE " + std::string(column) + " = :v", {MakeParam(value)});
  }

  // Named statements: rest follows "SELECT <columns> FROM <table> ", for example
  // "WHERE F_SHOPID = :shop AND F_STATE = :state ORDER BY F_ID". Lists need an ORDER BY.
  template <typename... P>
  Result<std::vector<T>> Select(Db db, std::string_view rest, const P&... params) const {
    return Query(db, Sql().Select(db.dialect()) + " " + std::string(rest), {MakeParam(params)...});
  }
  // The first row of such a statement (limited to one row), or the not-found error.
  template <typename... P>
  Result<T> SelectFirst(Db db, std::string_view rest, const P&... params) const {
    return First(db, std::string(rest), {MakeParam(params)...}, true);
  }

  // A whole statement whose select list is this table's (Sql().Columns) with a parameter
  // list built at run time (IN lists), at most limit rows (0: all).
  // The statement is prepared once per connection and kept there (see StatementCache).
  Result<std::vector<T>> Query(Db db, const std::string& sql, std::vector<Param> params, std::size_t limit = 0) const {
    std::vector<T> out;
    out.reserve(limit ? limit : 16);  // most lists are short; no regrowth for them
    std::string key = ReadKey(sql, params);
    auto r = db.Run([&](soci::session& s, StatementCache& cache) {
      auto* entry = static_cast<CachedRead*>(cache.FindText(this, key));
      if (!entry) {
        auto fresh = std::make_unique<CachedRead>();
        fresh->params.resize(params.size());
        fresh->slots.resize(columns_.size());
        fresh->st.emplace(s);
        for (std::size_t i = 0; i < params.size(); ++i) BindUse(*fresh->st, fresh->params[i], params[i].kind);
        for (std::size_t i = 0; i < columns_.size(); ++i) BindInto(*fresh->st, fresh->slots[i], columns_[i].kind);
        PrepareStatement(*fresh->st, sql);
        entry = static_cast<CachedRead*>(cache.PutText(this, key, std::move(fresh)));
      }
      for (std::size_t i = 0; i < params.size(); ++i) entry->params[i] = std::move(params[i].slot);
      try {
        entry->st->execute(false);
        while ((limit == 0 || out.size() < limit) && entry->st->fetch()) {
          T& row = out.emplace_back();
          for (std::size_t i = 0; i < columns_.size(); ++i) columns_[i].from_slot(row, entry->slots[i]);
        }
        FinishRead(*entry->st, db.dialect().backend());
      } catch (...) {
        cache.DropText(this, key);  // prepare afresh next time
        throw;
      }
    });
    if (!r) return Fail(r.error());
    return out;
  }

 private:
  enum StatementKind { kInsert, kUpdate };

  // A prepared INSERT or UPDATE kept on its connection, bound to its own slots.
  struct Cached : StatementCache::Entry {
    std::vector<Slot> slots;
    std::vector<int> order;
    std::optional<soci::statement> st;  // after slots: destroyed first
  };

  // A read kept on its connection: its parameters and columns bound to its own slots.
  struct CachedRead : StatementCache::Entry {
    std::vector<Slot> params;
    std::vector<Slot> slots;
    std::optional<soci::statement> st;  // after the slots: destroyed first
  };
  // The same text may be run with parameters of other kinds (a key as text or as number).
  static std::string ReadKey(const std::string& sql, const std::vector<Param>& params) {
    std::string key;
    key.reserve(sql.size() + params.size() + 1);
    key = sql;
    key += '\0';
    for (const auto& p : params) key += static_cast<char>('a' + static_cast<int>(p.kind));
    return key;
  }

  std::string OrderByKey() const {
    std::string out;
    for (int i : sql_.key_columns) out += (out.empty() ? " ORDER BY " : ", ") + columns_[i].name;
    return out;
  }
  bool HasColumn(std::string_view name) const {
    for (const auto& c : columns_)
      if (c.name == name) return true;
    return false;
  }

  std::size_t Write(soci::session& s, StatementCache& cache, StatementKind kind, const T& row) const {
    auto* entry = static_cast<Cached*>(cache.Find(this, kind));
    if (!entry) {
      auto fresh = std::make_unique<Cached>();
      if (kind == kInsert) {
        for (int i = 0; i < static_cast<int>(columns_.size()); ++i) fresh->order.push_back(i);
      } else {
        fresh->order = sql_.update_order;
      }
      fresh->slots.resize(fresh->order.size());
      fresh->st.emplace(s);
      for (std::size_t i = 0; i < fresh->order.size(); ++i) BindUse(*fresh->st, fresh->slots[i], columns_[fresh->order[i]].kind);
      PrepareStatement(*fresh->st, kind == kInsert ? sql_.insert : sql_.update);
      entry = static_cast<Cached*>(cache.Put(this, kind, std::move(fresh)));
    }
    for (std::size_t i = 0; i < entry->order.size(); ++i) {
      const auto& c = columns_[entry->order[i]];
      c.to_slot(row, entry->slots[i], c.flags);
    }
    try {
      entry->st->execute(true);
      return static_cast<std::size_t>(entry->st->get_affected_rows());
    } catch (...) {
      cache.Drop(this, kind);  // prepare afresh next time
      throw;
    }
  }

  Result<T> First(Db db, const std::string& sql_or_rest, std::vector<Param> params, bool top) const {
    std::string sql = top ? db.dialect().SelectTop(1, sql_.Columns(db.dialect()), "FROM " + Name() + " " + sql_or_rest)
                          : sql_or_rest;
    auto rows = Query(db, sql, std::move(params), 1);
    if (!rows) return Fail(rows.error());
    if (rows->empty()) return Fail(Error::NotFound("record not found"));
    return std::move(rows->front());
  }

  Result<std::size_t> Execute(Db db, const std::string& sql, std::vector<Param> params) const {
    return ExecuteStatement(db, sql, std::move(params));
  }

  std::vector<Column<T>> columns_;
  core::RecordDoc doc_;
  TableSql sql_;
};

}  // namespace spa::store
