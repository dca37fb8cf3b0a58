// Every declared table on both SQLite backends: a row with every column set (Chinese text,
// 32-bit and 64-bit reals, dates, NULLs in every other optional column) reads back as
// written, on insert and on update; and every column's declared kind agrees with the
// embedded schema's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "store/tables/bill.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/destine.hpp"
#include "store/tables/member.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/queue_parameter.hpp"
#include "store/tables/room.hpp"
#include "store/tables/staff.hpp"
#include "store/tables/supplement.hpp"
#include "store/tables/system.hpp"
#include "store/tables/ticket.hpp"
#include "store/tables/update_log.hpp"
#include "store_fixture.hpp"

namespace spa::store {
namespace tables_roundtrip_test {

using namespace std::chrono;
using testing::StoreTest;

// Every table declaration with rows of its own.
template <typename F>
void ForEachTable(F&& f) {
  // Bills and rooms.
  f(ReceiveTable());
  f(ConsumeTable());
  f(ConsumeWorkerTable());
  f(GratistConsumeTable());
  f(TeaBillTable());
  f(DeleteReceiveTable());
  f(DeleteConsumeTable());
  f(DeleteConsumeWorkerTable());
  f(RoomTable());
  f(RoomTypeTable());
  f(FloorTable());
  f(HandBrandTable());
  f(RoomForShowTable());
  f(DepurateTable());
  f(DisposeTable());
  // Checkout, tickets, members, recharges.
  f(ProPaymentListTable());
  f(CheckoutTable());
  f(CheckoutPaymentTable());
  f(CheckoutTypeTable());
  f(CreditInfoTable());
  f(TicketTable());
  f(TicketTypeTable());
  f(OnlineECouponTable());
  f(CardTypeTable());
  f(CardTypeByTimeTable());
  f(ClientPriceTable());
  f(ClientTable());
  f(PromotionTable());
  f(GoodsDeductDetailTable());
  f(TempSupplementTable());
  f(TempSupplementPaymentTable());
  f(TempSupplementWorkerTable());
  f(TempSupplementTicketTable());
  f(TempAccreditTable());
  // Staff, queue and system tables.
  f(WorkerTable());
  f(HeadShipTable());
  f(HeadShipMixedTable());
  f(HeadshipScheduleTable());
  f(ScheduleTable());
  f(WorkerLeaveTable());
  f(WorkerSkillTable());
  f(WorkerQueueTable());
  f(WorkerQueueStatisticsTable());
  f(VirtualStatisticsTable());
  f(WorkerQueueChangeFileTable());
  f(DestineTable());
  f(DestineWorkTable());
  f(DestineRemarkTable());
  f(SystemTable());
}

bool IsTime(Kind k) { return k == Kind::kDatetime || k == Kind::kLocalDatetime || k == Kind::kDate; }

// A row whose key columns derive from key_seed and every other column from seed; every
// other optional column (nullable text, date-time) is NULL.
template <typename T>
T FilledRow(const Table<T>& table, int seed, int key_seed) {
  T row{};
  const auto& cols = table.Columns();
  for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
    const auto& c = cols[i];
    int v = c.IsKey() ? key_seed : seed;
    Slot s;
    bool null_it = !c.IsKey() && (i + seed) % 2 == 1 && ((c.flags & kNullable) || IsTime(c.kind));
    s.ind = null_it ? soci::i_null : soci::i_ok;
    switch (c.kind) {
      case Kind::kText:
        // Times of day (TIME columns) are read as their text, which ODBC sizes as a time.
        s.text = c.name.ends_with("PERIODTIME") ? "0" + std::to_string(v) + ":30:00"
                                               : "中文" + c.name + "·" + std::to_string(v);
        break;
      case Kind::kInt: s.i32 = i + 1 + v * 100; break;
      case Kind::kBigInt: s.i64 = c.IsKey() ? v + 1 : 5000000000LL + i + v; break;
      case Kind::kDouble: s.real = i + v + 0.125; break;
      case Kind::kFloat: s.real = static_cast<float>(i + v + 0.3); break;
      case Kind::kDate:
        s.tm = ToTm(core::WallTime(local_days{year{2024} / 5 / 1} + days(i + v)));
        break;
      default:
        s.tm = ToTm(core::WallTime(local_days{year{2024} / 5 / 1} + hours(v) + minutes(i) + seconds(7)));
        break;
    }
    c.from_slot(row, s);
  }
  return row;
}

std::string ViewText(const FieldView& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::monostate>) {
          return "NULL";
        } else if constexpr (std::is_same_v<X, const std::string*>) {
          return "'" + *x + "'";
        } else if constexpr (std::is_same_v<X, core::WallTime>) {
          return core::FormatDateTime(x);
        } else {
          return std::to_string(x);
        }
      },
      v);
}

template <typename T>
void ExpectSameRow(const Table<T>& table, const T& want, const T& got) {
  for (const auto& c : table.Columns()) {
    auto w = ViewText(c.view(want));
    // An empty nullable text is stored as NULL and read back empty.
    EXPECT_EQ(ViewText(c.view(got)), w) << table.Name() << "." << c.name;
  }
}

template <typename T>
Result<std::vector<T>> ReadByKey(Db db, const Table<T>& table, const T& row) {
  std::string where;
  std::vector<Param> params;
  for (const auto& c : table.Columns()) {
    if (!c.IsKey()) continue;
    Param p;
    p.kind = c.kind;
    c.to_slot(row, p.slot, 0);
    where += (where.empty() ? " WHERE " : " AND ") + c.name + " = :k" + std::to_string(params.size());
    params.push_back(std::move(p));
  }
  return table.Query(db, table.Sql().Select(db.dialect()) + where, std::move(params));
}

class TablesTest : public StoreTest {};

TEST_P(TablesTest, EveryTableRoundTripsOnInsertAndUpdate) {
  ForEachTable([&](const auto& table) {
    SCOPED_TRACE(table.Name());
    auto first = FilledRow(table, 1, 1);
    if (table.Sql().key_columns.empty()) {  // rows are only inserted
      ASSERT_TRUE(table.Insert(*db_, first));
      auto rows = table.Query(*db_, table.Sql().Select(db_->dialect()), {});
      ASSERT_TRUE(rows) << rows.error().message;
      ASSERT_EQ(rows->size(), 1u);
      ExpectSameRow(table, first, rows->front());
      return;
    }
    auto saved = table.Save(*db_, first);
    ASSERT_TRUE(saved) << saved.error().message;
    auto rows = ReadByKey(*db_, table, first);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 1u);
    ExpectSameRow(table, first, rows->front());

    // Same key, every other column changed, the NULLs moved to the other columns.
    auto second = FilledRow(table, 2, 1);
    saved = table.Save(*db_, second);
    ASSERT_TRUE(saved) << saved.error().message;
    rows = ReadByKey(*db_, table, second);
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 1u);
    ExpectSameRow(table, second, rows->front());
  });
}

// The kind a column's declared type gives, as the table declarations name them.
std::vector<Kind> KindsOf(std::string type) {
  for (auto& ch : type) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (type.starts_with("NVARCHAR") || type.starts_with("VARCHAR") || type == "TEXT" || type == "NTEXT")
    return {Kind::kText};
  // An INT read into 64 bits loses nothing.
  if (type == "INT") return {Kind::kInt, Kind::kBigInt};
  if (type == "INTEGER" || type == "BIGINT") return {Kind::kBigInt};
  if (type == "FLOAT") return {Kind::kDouble};
  if (type == "REAL") return {Kind::kFloat};
  if (type == "DATETIME") return {Kind::kDatetime, Kind::kLocalDatetime, Kind::kDate};
  if (type == "TIME") return {Kind::kText};  // a time of day, read as its text
  return {};
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kText: return "text";
    case Kind::kInt: return "int";
    case Kind::kBigInt: return "bigint";
    case Kind::kDouble: return "double";
    case Kind::kFloat: return "float";
    case Kind::kDatetime: return "datetime";
    case Kind::kLocalDatetime: return "local datetime";
    case Kind::kDate: return "date";
  }
  return "?";
}

TEST_P(TablesTest, EveryDeclaredColumnHasTheSchemasKind) {
  auto s = db_->Acquire();
  ASSERT_TRUE(s);
  ForEachTable([&](const auto& table) {
    std::map<std::string, std::string> types;
    auto r = Guard([&] {
      soci::rowset<soci::row> rows = ((**s).prepare << "PRAGMA table_info(\"" + table.Name() + "\")");
      for (const auto& row : rows) types[row.template get<std::string>(1)] = row.template get<std::string>(2);
    });
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_FALSE(types.empty()) << table.Name() << " is not in the schema";
    for (const auto& c : table.Columns()) {
      auto it = types.find(c.name);
      if (it == types.end()) {
        ADD_FAILURE() << table.Name() << "." << c.name << " is not in the schema";
        continue;
      }
      auto kinds = KindsOf(it->second);
      EXPECT_NE(std::find(kinds.begin(), kinds.end(), c.kind), kinds.end())
          << table.Name() << "." << c.name << ": declared " << KindName(c.kind) << ", schema " << it->second;
    }
  });
}

SPA_STORE_BACKENDS(TablesTest);

}  // namespace tables_roundtrip_test
}  // namespace spa::store
