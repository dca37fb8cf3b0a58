#pragma once
// Identifier counters (T_AUTOID): every new record key is drawn here.
//
// Allocation is one atomic step on the database, against this server's other requests and
// against the shop's other programs: on SQL Server one UPDATE that returns the new value;
// on SQLite an immediate write transaction. It runs outside the caller's transaction, so a
// drawn number stays spent, with one exception that SQLite forces: SQLite has one writer,
// so when the caller (given as db, or found on this thread) holds an open transaction, the
// allocation runs inside it instead of waiting for it forever.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::store {

struct AutoID {
  std::string id;  // counter name, as a rule the table whose keys it numbers
  int type = 0;    // 1: one counter without shop, 2: one per shop
  std::int64_t value = 0;  // the last number handed out
  std::string format;      // "%.8d"
  std::string remark;
  std::string shop_id;  // NULL for type 1
};

inline constexpr int kCounterWithoutShop = 1;
inline constexpr int kCounterByShop = 2;

const Table<AutoID>& AutoIDTable();
Json ToJson(const AutoID& a);

// Adds count to the counter (name, shop; no shop when shop_id is empty), creating it with
// value count when missing, and returns the counter after the allocation.
Result<AutoID> GetNewID(Db db, std::string_view name, std::string_view shop_id, int count, int type);
// The shop's key "0101-00000042" (the bare number when shop_id is empty).
Result<std::string> GetNewStringIDByShop(Db db, std::string_view name, std::string_view shop_id, int count);
// The same allocation, as a number.
Result<std::int64_t> GetNewStringID(Db db, std::string_view name, std::string_view shop_id, int count);
// A number from the counter without shop.
Result<std::int64_t> GetNewAutoID(Db db, std::string_view name, int count);

// The format a new per-shop counter gets: "%.8d", "%.10d" or "%.6d" by counter name.
std::string NewCounterFormat(std::string_view name);
// value written with a format of the form "%.Nd" (optionally with text around it, a width
// and a 0 flag); an empty or unreadable format counts as "%.6d".
std::string FormatCounter(std::string_view format, std::int64_t value);

}  // namespace spa::store
