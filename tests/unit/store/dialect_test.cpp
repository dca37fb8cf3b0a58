// The SQL that each dialect produces. No SQL Server runs here, so its statements are
// checked as text; the SQLite ones also run in the other store tests.
#include <gtest/gtest.h>

#include "store/database.hpp"
#include "store/table.hpp"

namespace spa::store {
namespace dialect_test {

// A dialect is built from its backend alone, with no database open, which is what lets the SQL
// Server text be compared here.
const Dialect kMssql(Backend::kMssql);
const Dialect kSqlite(Backend::kSqlite);
// SQLite reached through ODBC is expected to produce plain SQLite text, so some cases below take
// their SQLite side from this constant.
const Dialect kSqliteOdbc(Backend::kSqliteOdbc);

// One row of the table below: the text each dialect produced, next to the text it should be. The
// label is printed when a comparison fails.
struct StatementCase {
  const char* what;
  std::string mssql;
  std::string sqlite;
  std::string want_mssql;
  std::string want_sqlite;
};

class DialectStatements : public ::testing::TestWithParam<StatementCase> {};

// Both checks are EXPECT, so a wrong SQL Server text does not hide a wrong SQLite one in the same
// case.
TEST_P(DialectStatements, Text) {
  const auto& c = GetParam();
  EXPECT_EQ(c.mssql, c.want_mssql) << c.what;
  EXPECT_EQ(c.sqlite, c.want_sqlite) << c.what;
}

// The two sides of a case need not take the same arguments: counter creation passes true for SQL
// Server and false for SQLite, so one case covers both shop forms. Without a shop the text must
// say IS NULL, because = NULL matches no row. UPDLOCK with HOLDLOCK keeps the checked key locked
// until the transaction ends, so two sessions cannot both find the counter missing and insert it.
// NOCOUNT stops the UPDATE's row count from being sent ahead of the final SELECT's rows.
INSTANTIATE_TEST_SUITE_P(
    Dialect, DialectStatements,
    ::testing::Values(
        StatementCase{"row limit", kMssql.SelectTop(1, "F_ID", "FROM T_X ORDER BY F_ID"),
                      kSqlite.SelectTop(1, "F_ID", "FROM T_X ORDER BY F_ID"), "SELECT TOP 1 F_ID FROM T_X ORDER BY F_ID",
                      "SELECT F_ID FROM T_X ORDER BY F_ID LIMIT 1"},
        StatementCase{"lock hint", "T_PROPAYMENTLIST" + kMssql.NoLock(), "T_PROPAYMENTLIST" + kSqlite.NoLock(),
                      "T_PROPAYMENTLIST WITH(NOLOCK)", "T_PROPAYMENTLIST"},
        StatementCase{"text column", kMssql.SelectText("F_NAME", false), kSqliteOdbc.SelectText("F_NAME", false),
                      "CAST(F_NAME AS NVARCHAR(4000))", "F_NAME"},
        StatementCase{"long text column", kMssql.SelectText("F_MEMO", true), kSqlite.SelectText("F_MEMO", true),
                      "F_MEMO", "F_MEMO"},
        StatementCase{"counter increment with shop", kMssql.CounterUpdate(true), kSqlite.CounterUpdate(true),
                      "SET NOCOUNT ON; DECLARE @counter TABLE (F_ID NVARCHAR(4000), F_TYPE INT, F_VALUE BIGINT, F_FORMAT "
                      "NVARCHAR(4000), F_REMARK NVARCHAR(4000), F_SHOPID NVARCHAR(4000)); UPDATE T_AUTOID WITH "
                      "(ROWLOCK) SET F_VALUE = F_VALUE + :count OUTPUT inserted.F_ID, inserted.F_TYPE, "
                      "inserted.F_VALUE, inserted.F_FORMAT, inserted.F_REMARK, inserted.F_SHOPID INTO @counter "
                      "WHERE F_ID = :id AND F_SHOPID = :shop; SELECT F_ID, F_TYPE, F_VALUE, F_FORMAT, F_REMARK, "
                      "F_SHOPID FROM @counter",
                      "UPDATE T_AUTOID SET F_VALUE = F_VALUE + :count WHERE F_ID = :id AND F_SHOPID = :shop"},
        StatementCase{"counter increment without shop", kMssql.CounterUpdate(false), kSqlite.CounterUpdate(false),
                      "SET NOCOUNT ON; DECLARE @counter TABLE (F_ID NVARCHAR(4000), F_TYPE INT, F_VALUE BIGINT, F_FORMAT "
                      "NVARCHAR(4000), F_REMARK NVARCHAR(4000), F_SHOPID NVARCHAR(4000)); UPDATE T_AUTOID WITH "
                      "(ROWLOCK) SET F_VALUE = F_VALUE + :count OUTPUT inserted.F_ID, inserted.F_TYPE, "
                      "inserted.F_VALUE, inserted.F_FORMAT, inserted.F_REMARK, inserted.F_SHOPID INTO @counter "
                      "WHERE F_ID = :id AND F_SHOPID IS NULL; SELECT F_ID, F_TYPE, F_VALUE, F_FORMAT, F_REMARK, "
                      "F_SHOPID FROM @counter",
                      "UPDATE T_AUTOID SET F_VALUE = F_VALUE + :count WHERE F_ID = :id AND F_SHOPID IS NULL"},
        StatementCase{"counter creation", kMssql.CounterInsertIfMissing(true), kSqlite.CounterInsertIfMissing(false),
                      "INSERT INTO T_AUTOID (F_ID, F_TYPE, F_VALUE, F_FORMAT, F_REMARK, F_SHOPID) SELECT :id, :type, "
                      ":value, :format, :remark, :shop WHERE NOT EXISTS (SELECT 1 FROM T_AUTOID WITH (UPDLOCK, "
                      "HOLDLOCK) WHERE F_ID = :id2 AND F_SHOPID = :shop2)",
                      "INSERT INTO T_AUTOID (F_ID, F_TYPE, F_VALUE, F_FORMAT, F_REMARK, F_SHOPID) SELECT :id, :type, "
                      ":value, :format, :remark, :shop WHERE NOT EXISTS (SELECT 1 FROM T_AUTOID WHERE F_ID = :id2 "
                      "AND F_SHOPID IS NULL)"},
        StatementCase{"counter read", kMssql.CounterSelect(true), kSqlite.CounterSelect(false),
                      "SELECT F_ID, F_TYPE, F_VALUE, F_FORMAT, F_REMARK, F_SHOPID FROM T_AUTOID WHERE F_ID = :id AND "
                      "F_SHOPID = :shop",
                      "SELECT F_ID, F_TYPE, F_VALUE, F_FORMAT, F_REMARK, F_SHOPID FROM T_AUTOID WHERE F_ID = :id AND "
                      "F_SHOPID IS NULL"}));

// SQL Server calls the function with bound arguments. SQLite reads a relation of the same name
// instead and turns each argument into a condition on the column named after it, so the caller has
// to add the where part to its query.
TEST(Dialect, TableFunctionCall) {
  auto ms = kMssql.TableFunction("F_GetWorkerState", {"shopId", "date"});
  EXPECT_EQ(ms.from, "dbo.F_GetWorkerState(:shopId, :date)");
  EXPECT_EQ(ms.where, "");
  auto lite = kSqlite.TableFunction("F_GetWorkerState", {"shopId", "date"});
  EXPECT_EQ(lite.from, "F_GetWorkerState");
  EXPECT_EQ(lite.where, "F_GetWorkerState.shopId = :shopId AND F_GetWorkerState.date = :date");
  // The SQL Server batch ends in a SELECT of the updated row. The SQLite text is a bare UPDATE, so
  // the new value needs a read of its own.
  EXPECT_TRUE(kMssql.CounterUpdateReturnsRow());
  EXPECT_FALSE(kSqliteOdbc.CounterUpdateReturnsRow());
}

// What a declaration turns into, on both dialects.
TEST(Dialect, DeclaredTableStatements) {
  TableSql t = BuildTableSql("T_X", {{"F_ID", kKey}, {"F_NAME", kNullable}, {"F_MEMO", kLongText}, {"F_SHOPID", 0}});
  // Every column but the long text one is cast, including F_SHOPID, which has no flags.
  EXPECT_EQ(t.Select(kMssql), "SELECT CAST(F_ID AS NVARCHAR(4000)), CAST(F_NAME AS NVARCHAR(4000)), F_MEMO, "
                              "CAST(F_SHOPID AS NVARCHAR(4000)) FROM T_X");
  EXPECT_EQ(t.Select(kSqliteOdbc), "SELECT F_ID, F_NAME, F_MEMO, F_SHOPID FROM T_X");
  EXPECT_EQ(t.insert, "INSERT INTO T_X (F_ID, F_NAME, F_MEMO, F_SHOPID) VALUES (:F_ID, :F_NAME, :F_MEMO, :F_SHOPID)");
  // The key appears only in the WHERE clause, under a numbered name of its own.
  EXPECT_EQ(t.update, "UPDATE T_X SET F_NAME = :F_NAME, F_MEMO = :F_MEMO, F_SHOPID = :F_SHOPID WHERE F_ID = :k0");
  // Column indexes in the order the UPDATE binds them: the SET columns 1, 2 and 3, then key column
  // 0 for :k0.
  EXPECT_EQ(t.update_order, (std::vector<int>{1, 2, 3, 0}));
  EXPECT_EQ(t.shop_column, 3);

  // Keys are numbered in declaration order. F_SHOPID is a key here, so it leaves the SET list.
  TableSql two = BuildTableSql("T_Y", {{"F_ID", kKey}, {"F_SHOPID", kKey}, {"F_VALUE", 0}});
  EXPECT_EQ(two.key_where, "F_ID = :k0 AND F_SHOPID = :k1");
  EXPECT_EQ(two.update, "UPDATE T_Y SET F_VALUE = :F_VALUE WHERE F_ID = :k0 AND F_SHOPID = :k1");

  // A table without a key has no row to address, so its update text stays empty.
  TableSql log = BuildTableSql("T_LOG", {{"F_A", 0}, {"F_B", 0}});
  EXPECT_TRUE(log.update.empty());
  EXPECT_TRUE(log.key_columns.empty());
}

}  // namespace dialect_test
}  // namespace spa::store
