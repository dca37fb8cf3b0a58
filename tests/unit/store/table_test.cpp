// Declared tables on both SQLite backends: Save, reads, deletes, NULLs, dates, 64-bit
// integers, Chinese text, transactions and the JSON form.
#include <gtest/gtest.h>

#include <soci/sqlite3/soci-sqlite3.h>

#include <chrono>
#include <limits>

#include "store/table_json.hpp"
#include "store_fixture.hpp"

namespace spa::store {
namespace table_test {

using namespace std::chrono;
using testing::StoreTest;

// Takes one sample table through writes, reads, deletes and transactions on both SQLite backends,
// then checks its JSON forms without a database. SampleTable ties the fields of Sample to columns
// and JSON keys, Full builds a row of awkward values, and ExpectSame compares what comes back.
// TableTest creates the table in a new database file for each case, so cases share no rows. Some
// cases open a second Database on the same path, to force statements onto one connection or to
// write beside a reader. In Sample an optional field can hold NULL, while a plain field falls back
// to its default.
struct Sample {
  std::string id;
  std::string name;
  std::string memo;
  std::string shop_id;
  int count = 0;
  std::int64_t big = 0;
  double amount = 0;
  float rebate = 0;
  core::Datetime created;
  std::optional<core::Datetime> finished;
  std::optional<core::Date> day;
  std::optional<core::LocalDatetime> local;
};

// The table is built once, on the first call, so the returned reference stays valid for later
// callers. The order of the columns is also the order of the JSON keys. The flags change
// behaviour: kNullable stores empty text as NULL, and kRfc3339 gives finished a JSON form
// different from that of created.
const Table<Sample>& SampleTable() {
  static const Table<Sample> t("T_SAMPLE", {
      Col<&Sample::id>("F_ID", "id", kKey),
      Col<&Sample::name>("F_NAME", "name", kNullable),
      Col<&Sample::memo>("F_MEMO", "memo", kNullable | kLongText),
      Col<&Sample::shop_id>("F_SHOPID", "shopId"),
      Col<&Sample::count>("F_COUNT", "count"),
      Col<&Sample::big>("F_BIG", "big"),
      Col<&Sample::amount>("F_AMOUNT", "amount"),
      Col<&Sample::rebate>("F_REBATE", "rebate"),
      Col<&Sample::created>("F_CREATED", "created"),
      Col<&Sample::finished>("F_FINISHED", "finished", kRfc3339),
      Col<&Sample::day>("F_DAY", "day"),
      Col<&Sample::local>("F_LOCAL", "local"),
  });
  return t;
}

// Adds the time of day to a local day count, so the result is wall-clock time and no zone is
// applied.
core::WallTime At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return core::WallTime(local_days{year{y} / mo / d}) + hours(h) + minutes(mi) + seconds(s);
}

// Each round adds two characters of three UTF-8 bytes, so 300 rounds make 1800 bytes.
std::string Chinese(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "足浴";
  return s;
}

// Every field gets a value other than its default, and the four date fields all differ, so a
// column that is skipped or swapped on the way shows up in ExpectSame.
Sample Full(std::string id, std::string shop) {
  Sample s;
  s.id = std::move(id);
  s.name = "张三";
  s.memo = Chinese(300);  // 1800 bytes: past any buffer sized from a declared length
  s.shop_id = std::move(shop);
  s.count = -7;
  s.big = 9007199254740993LL;  // not representable as a double
  s.amount = 1234.5678;
  s.rebate = 33.3f;
  s.created = core::Datetime(At(2019, 5, 1, 13, 45, 7));
  s.finished = core::Datetime(At(2019, 12, 31, 23, 59, 59));
  s.day = core::Date(local_days{year{2020} / 2 / 29});
  s.local = core::LocalDatetime(At(2021, 1, 2, 3, 4, 5));
  return s;
}

// Uses EXPECT throughout, so one run reports every field that differs. The amount may be off by a
// few units in the last place, but the rebate must come back as exactly the same float.
void ExpectSame(const Sample& got, const Sample& want) {
  EXPECT_EQ(got.id, want.id);
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.memo, want.memo);
  EXPECT_EQ(got.shop_id, want.shop_id);
  EXPECT_EQ(got.count, want.count);
  EXPECT_EQ(got.big, want.big);
  EXPECT_DOUBLE_EQ(got.amount, want.amount);
  EXPECT_EQ(got.rebate, want.rebate);
  EXPECT_EQ(got.created, want.created);
  EXPECT_EQ(got.finished, want.finished);
  EXPECT_EQ(got.day, want.day);
  EXPECT_EQ(got.local, want.local);
}

class TableTest : public StoreTest {
 protected:
  void SetUp() override {
    // The base must run first, because Exec needs the database it opens.
    StoreTest::SetUp();
    // Only the key carries a constraint. The other columns accept NULL, which lets a test put NULL
    // by hand into a column that Save would fill with a value.
    Exec("CREATE TABLE T_SAMPLE (F_ID NVARCHAR(150) PRIMARY KEY, F_NAME NVARCHAR(300), F_MEMO NVARCHAR(20000), F_SHOPID NVARCHAR(60), F_COUNT INT, "
         "F_BIG BIGINT, F_AMOUNT FLOAT, F_REBATE REAL, F_CREATED DATETIME, F_FINISHED DATETIME, F_DAY DATETIME, "
         "F_LOCAL DATETIME)");
  }
};

TEST_P(TableTest, SaveInsertsThenUpdatesEveryColumn) {
  const auto& t = SampleTable();
  Sample a = Full("0101-001", "0101");
  ASSERT_TRUE(t.Save(*db_, a));
  auto got = t.Get(*db_, a.id);
  ASSERT_TRUE(got) << got.error().message;
  ExpectSame(*got, a);

  Sample b = a;
  b.name = "李四";
  b.memo = "短";  // shorter after longer through the same prepared statement
  // The largest INT and, on the next line, the smallest BIGINT. The latter is written as a
  // subtraction because 9223372036854775808 does not fit a long long as a literal.
  b.count = 2147483647;
  b.big = -9223372036854775807LL - 1;
  b.rebate = 0.1f;
  // An emptied optional must overwrite the stored date with NULL; an update that left the column
  // out would keep the old value.
  b.finished.reset();
  b.day.reset();
  ASSERT_TRUE(t.Save(*db_, b));
  got = t.Get(*db_, a.id);
  ASSERT_TRUE(got);
  ExpectSame(*got, b);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_SAMPLE"), 1);

  // 500 rounds are 3000 bytes, more than the 3 just bound and the 1800 of the first save, so a
  // buffer kept at either size would cut the text.
  b.memo = Chinese(500);  // and longer again
  ASSERT_TRUE(t.Save(*db_, b));
  EXPECT_EQ(t.Get(*db_, a.id)->memo, b.memo);
}

TEST_P(TableTest, EmptyNullableTextIsStoredAsNullAndReadBackEmpty) {
  const auto& t = SampleTable();
  Sample s;
  s.id = "k";
  ASSERT_TRUE(t.Save(*db_, s));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_SAMPLE WHERE F_NAME IS NULL AND F_MEMO IS NULL AND F_FINISHED IS NULL"), 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_SAMPLE WHERE F_SHOPID = ''"), 1);  // not nullable: stays ''
  // Puts NULL where Save writes a value. Reading such a row must give the field's default and not
  // an error.
  Exec("UPDATE T_SAMPLE SET F_SHOPID = NULL, F_COUNT = NULL, F_BIG = NULL, F_CREATED = NULL");
  auto got = t.Get(*db_, std::string("k"));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(got->name, "");
  EXPECT_EQ(got->shop_id, "");
  EXPECT_EQ(got->count, 0);
  EXPECT_EQ(got->big, 0);
  EXPECT_FALSE(got->finished);
  // created is not optional, so a NULL comes back as a default Datetime, while finished above
  // comes back empty.
  EXPECT_EQ(got->created, core::Datetime());
}

TEST_P(TableTest, ReadsDatesWrittenByEitherBackend) {
  // ODBC writes "…:07.000"; the native backend writes "…:07"; the shop's software may add
  // milliseconds of its own.
  Exec("INSERT INTO T_SAMPLE (F_ID, F_CREATED, F_FINISHED) VALUES ('a', '2019-05-01 13:45:07.000', "
       "'2019-05-01 13:45:07')");
  // The fraction .123 does not appear in the text form checked below.
  Exec("INSERT INTO T_SAMPLE (F_ID, F_CREATED) VALUES ('b', '2019-05-01 13:45:07.123')");
  auto rows = SampleTable().List(*db_);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].created.String(), "2019-05-01 13:45:07");
  EXPECT_EQ((*rows)[0].finished->String(), "2019-05-01 13:45:07");
  EXPECT_EQ((*rows)[1].created.String(), "2019-05-01 13:45:07");
}

TEST_P(TableTest, ReadsByKeyByShopAndByStatement) {
  const auto& t = SampleTable();
  auto missing = t.Get(*db_, std::string("none"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().IsNotFound());

  // A list without matches is a success with no rows, whereas Get above and SelectFirst below
  // report a missing row as a NotFound error.
  auto empty = t.ListByShop(*db_, "0101");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // Saved in the order 3, 1, 2, so the sorted ids below cannot come from insertion order. The 0202
  // row must be left out.
  for (auto [id, shop] : {std::pair{"0101-3", "0101"}, {"0101-1", "0101"}, {"0202-1", "0202"}, {"0101-2", "0101"}})
    ASSERT_TRUE(t.Save(*db_, Full(id, shop)));
  auto shop = t.ListByShop(*db_, "0101");
  ASSERT_TRUE(shop) << shop.error().message;
  std::vector<std::string> ids;
  for (const auto& s : *shop) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"0101-1", "0101-2", "0101-3"}));

  // The values are given in the order of their placeholders, "0101" for :s and -7 for :c. All
  // three rows of the shop match, and the descending order picks 0101-3.
  auto first = t.SelectFirst(*db_, "WHERE F_SHOPID = :s AND F_COUNT = :c ORDER BY F_ID DESC", "0101", -7);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->id, "0101-3");
  auto none = t.SelectFirst(*db_, "WHERE F_SHOPID = :s ORDER BY F_ID", "0303");
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().IsNotFound());

  // Midnight lies before the 13:45:07 of all four rows. The integer has to be bound with its full
  // 64 bits: passed through a double it would become 9007199254740992 and match none.
  auto after = t.Select(*db_, "WHERE F_CREATED >= :t AND F_BIG = :b ORDER BY F_ID", core::Datetime(At(2019, 5, 1, 0, 0, 0)),
                        9007199254740993LL);
  ASSERT_TRUE(after) << after.error().message;
  EXPECT_EQ(after->size(), 4u);

  auto bad = t.Select(*db_, "WHERE F_NOSUCH = 1 ORDER BY F_ID");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, ErrorKind::kDatabase);
}

TEST_P(TableTest, DeletesByKeyAndByAnotherColumn) {
  const auto& t = SampleTable();
  for (auto [id, shop] : {std::pair{"a", "0101"}, {"b", "0101"}, {"c", "0202"}}) ASSERT_TRUE(t.Save(*db_, Full(id, shop)));
  // The fallback 99 turns a failed delete into a count that cannot match. Deleting a key that is
  // already gone succeeds with 0.
  EXPECT_EQ(t.DeleteByKey(*db_, std::string("a")).value_or(99), 1u);
  EXPECT_EQ(t.DeleteByKey(*db_, std::string("a")).value_or(99), 0u);
  EXPECT_EQ(t.DeleteBy(*db_, "F_SHOPID", "0202").value_or(99), 1u);
  EXPECT_EQ(t.DeleteBy(*db_, "F_SHOPID", "0202").value_or(99), 0u);
  // A column name cannot be bound as a parameter, so DeleteBy refuses one that is not declared.
  // Run as SQL, this text would hold for every row; the final count shows that b is still there.
  auto undeclared = t.DeleteBy(*db_, "F_SHOPID = F_SHOPID OR 1", 1);
  ASSERT_FALSE(undeclared);
  EXPECT_EQ(undeclared.error().kind, ErrorKind::kInternal);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_SAMPLE"), 1);
}

TEST_P(TableTest, TransactionCommitsOrRollsBack) {
  const auto& t = SampleTable();
  {
    // The inner block matters: the rollback happens when tx goes out of scope, before the read
    // that follows it.
    auto tx = Tx::Begin(*db_);
    ASSERT_TRUE(tx) << tx.error().message;
    ASSERT_TRUE(t.Save(*tx, Full("rolled", "0101")));
    EXPECT_TRUE(t.Get(*tx, std::string("rolled")));  // visible inside
  }  // dropped without Commit
  EXPECT_TRUE(t.Get(*db_, std::string("rolled")).error().IsNotFound());
  {
    auto tx = Tx::Begin(*db_);
    ASSERT_TRUE(tx);
    Tx moved = std::move(*tx);  // the guard moves; only the new owner finishes it
    ASSERT_TRUE(t.Save(moved, Full("kept", "0101")));
    ASSERT_TRUE(moved.Commit());
    // The transaction has already finished, so a second Commit returns an error.
    EXPECT_FALSE(moved.Commit());
  }
  EXPECT_TRUE(t.Get(*db_, std::string("kept")));
}

TEST_P(TableTest, DuplicateInsertFailsAndTheNextWriteStillWorks) {
  const auto& t = SampleTable();
  ASSERT_TRUE(t.Insert(*db_, Full("dup", "0101")));
  // Unlike Save, Insert does not turn into an update when the key exists. The pool may hand the
  // same session to the next insert, so the failed statement must leave it usable.
  auto again = t.Insert(*db_, Full("dup", "0101"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, ErrorKind::kDatabase);
  EXPECT_TRUE(t.Insert(*db_, Full("next", "0101")));
}

TEST_P(TableTest, ReadsKeptOnTheirConnectionSeeLaterWrites) {
  const auto& t = SampleTable();
  for (auto id : {"a", "b", "c"}) ASSERT_TRUE(t.Save(*db_, Full(id, "0101")));
  // One connection, so every statement below runs where the first read stopped after one row.
  auto one = Database::OpenSqlite(path_.string(), GetParam(), {.max_open = 1, .max_idle = 1, .sqlite_synchronous = "NORMAL"});
  ASSERT_TRUE(one) << one.error().message;
  Database& db = **one;
  // The text is kept in one variable because the later read must use the same statement again.
  const char* newest = "WHERE F_SHOPID = :s ORDER BY F_ID DESC";
  auto first = t.SelectFirst(db, newest, "0101");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->id, "c");
  // If the first read still held its snapshot, the connection would not see d, and its own write
  // below would fail because the snapshot is out of date.
  ASSERT_TRUE(t.Save(*db_, Full("d", "0101")));  // another connection writes meanwhile
  {
    auto tx = Tx::Begin(db);
    ASSERT_TRUE(tx) << tx.error().message;
    ASSERT_TRUE(t.Save(*tx, Full("e", "0101")));
    auto committed = tx->Commit();
    ASSERT_TRUE(committed) << committed.error().message;
  }
  first = t.SelectFirst(db, newest, "0101");
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->id, "e");
  // Counts a, b, c, d and e. A failed read falls back to an empty list and so fails the comparison
  // too.
  EXPECT_EQ(t.ListByShop(db, "0101").value_or(std::vector<Sample>{}).size(), 5u);
  // The same text with a parameter of another kind is another statement.
  EXPECT_EQ(t.Select(db, "WHERE F_COUNT = :c ORDER BY F_ID", -7).value_or(std::vector<Sample>{}).size(), 5u);
  // Only the success of the call is checked here, not the rows it finds.
  auto as_text = t.Select(db, "WHERE F_COUNT = :c ORDER BY F_ID", "-7");
  EXPECT_TRUE(as_text) << as_text.error().message;
}

TEST_P(TableTest, KeptReadsAreBoundedAndGoWithARetiredConnection) {
  const auto& t = SampleTable();
  ASSERT_TRUE(t.Save(*db_, Full("a", "0101")));
  auto one = Database::OpenSqlite(path_.string(), GetParam(), {.max_open = 1, .max_idle = 1, .sqlite_synchronous = "NORMAL"});
  ASSERT_TRUE(one) << one.error().message;
  // Texts built at run time (IN lists of every length) must not grow the connection's cache without end.
  for (std::size_t n = 1; n <= StatementCache::kMaxTexts + 5; ++n) {
    std::string in = "WHERE F_ID IN (:p0";
    for (std::size_t i = 1; i < n; ++i) in += ", :p" + std::to_string(i);
    std::vector<Param> params;
    // Only the last parameter names an existing row. For n = 3 the values are x0, x1 and a, so a
    // list whose last value was lost would find nothing.
    for (std::size_t i = 0; i < n; ++i) params.push_back(MakeParam(i == n - 1 ? std::string("a") : "x" + std::to_string(i)));
    auto rows = t.Query(**one, t.Sql().Select((*one)->dialect()) + " " + in + ") ORDER BY F_ID", std::move(params));
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ(rows->size(), 1u) << n;
  }
  {
    // With max_open at 1 this is the connection the loop used, so its cache is the one that had to
    // stay within the limit.
    auto s = (*one)->Acquire();
    ASSERT_TRUE(s);
    EXPECT_LE(s->cache().TextCount(), StatementCache::kMaxTexts);
  }
  // Connections retired after every use take their statements with them; reads go on.
  auto retiring = Database::OpenSqlite(path_.string(), GetParam(),
                                       {.max_open = 2, .max_idle = 2, .max_lifetime = std::chrono::seconds(0), .sqlite_synchronous = "NORMAL"});
  ASSERT_TRUE(retiring) << retiring.error().message;
  for (int i = 0; i < 3; ++i) {
    auto got = t.Get(**retiring, std::string("a"));
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(got->name, "张三");
  }
}

// The embedded database keeps a write-ahead log: a reader in the middle of its rows neither
// waits for a writer nor makes the writer's commit wait, and keeps seeing the rows as they
// were when it began; the next read sees the commit.
TEST_P(TableTest, EmbeddedDatabaseKeepsAWriteAheadLogSoReadersAndWritersDoNotWait) {
  const auto& t = SampleTable();
  for (auto id : {"a", "b"}) ASSERT_TRUE(t.Save(*db_, Full(id, "0101")));
  std::string mode;
  {
    auto s = db_->Acquire();
    ASSERT_TRUE(s);
    ASSERT_TRUE(Guard([&] { **s << "PRAGMA journal_mode", soci::into(mode); }));
  }
  EXPECT_EQ(mode, "wal");
  // Kept in the file: a connection opened by another program finds it too.
  {
    soci::session outside(soci::sqlite3, "db=\"" + path_.string() + "\"");
    std::string seen;
    outside << "PRAGMA journal_mode", soci::into(seen);
    EXPECT_EQ(seen, "wal");
  }
  // A short busy time-out: with a rollback journal the commit below would fail with
  // "database is locked" while the reader holds its rows.
  auto writer = Database::OpenSqlite(path_.string(), GetParam(),
                                     {.busy_timeout = std::chrono::milliseconds(200), .sqlite_synchronous = "NORMAL"});
  ASSERT_TRUE(writer) << writer.error().message;
  auto reader = db_->Acquire();
  ASSERT_TRUE(reader);
  std::string id;
  soci::statement rows = ((**reader).prepare << "SELECT F_ID FROM T_SAMPLE ORDER BY F_ID", soci::into(id));
  // Passing true also fetches the first row into id. The statement then stays open in the middle
  // of its result, which keeps its read transaction alive during the save below.
  ASSERT_TRUE(rows.execute(true));
  EXPECT_EQ(id, "a");
  auto saved = t.Save(**writer, Full("0", "0101"));  // sorts first
  EXPECT_TRUE(saved) << saved.error().message;
  // Holds only the rows after a, which execute has already delivered.
  std::vector<std::string> rest;
  while (rows.fetch()) rest.push_back(id);
  EXPECT_EQ(rest, std::vector<std::string>{"b"});  // the reader's rows are as they were
  // The reader still has its session checked out, so this read runs on another one and sees 0, a
  // and b.
  auto all = t.ListByShop(*db_, "0101");
  ASSERT_TRUE(all) << all.error().message;
  EXPECT_EQ(all->size(), 3u);
}

// Every pooled connection is used by one thread at a time, so native connections are opened
// without SQLite's own per-connection lock (taken around every call, each column read too).
TEST(EmbeddedDatabase, NativeConnectionsGoWithoutSqlitesPerConnectionLock) {
  auto path = testing::TempDbPath();
  {
    auto db = Database::OpenSqlite(path.string());
    ASSERT_TRUE(db) << db.error().message;
    auto s = (*db)->Acquire();
    ASSERT_TRUE(s);
    // The cast is valid only for a session of SOCI's native SQLite backend; an ODBC session has a
    // different backend type.
    auto* backend = static_cast<soci::sqlite3_session_backend*>((**s).get_backend());
    ASSERT_NE(backend, nullptr);
    // SQLite returns a null mutex for a connection that is not in serialized mode.
    EXPECT_EQ(sqlite_api::sqlite3_db_mutex(backend->conn_), nullptr);
  }
  // The inner block has closed the database by now. Removing a file that does not exist just
  // returns false, so the unused suffixes do no harm.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path.string() + suffix);
}

SPA_STORE_BACKENDS(TableTest);

TEST(TableJson, KeysInDeclarationOrderWithTheirForms) {
  Sample s = Full("0101-001", "0101");
  s.memo = "备注";
  s.day.reset();
  Json j = TableJson(SampleTable(), s);
  // Three date forms appear side by side: created with a space, finished with T and Z because of
  // its kRfc3339 flag, and local with T but no zone.
  EXPECT_EQ(j.dump(),
            R"({"id":"0101-001","name":"张三","memo":"备注","shopId":"0101","count":-7,"big":9007199254740993,)"
            R"("amount":1234.5678,"rebate":33.3,"created":"2019-05-01 13:45:07","finished":"2019-12-31T23:59:59Z",)"
            R"("day":null,"local":"2021-01-02T03:04:05"})");
  s.finished.reset();
  EXPECT_TRUE(TableJson(SampleTable(), s)["finished"].is_null());
  EXPECT_EQ(TableJson(SampleTable(), std::vector<Sample>{}).dump(), "[]");
}

// Table rows can become JSON in two ways, as text appended directly or as a Json value that is
// dumped, and both must agree byte for byte.
TEST(TableJson, AppendedTextIsTheSameAsTheJsonValuesDump) {
  std::vector<Sample> rows;
  // The names cover what escaping has to handle: quotes, a backslash, control characters, a byte
  // that is not valid UTF-8, empty text and bare brackets.
  for (const char* name : {"plain", "张三", "quote \" and \\ slash", "tab\tnew\nline\x01", "bad \xff utf-8", "", "~ }{ ]["}) {
    Sample s = Full(std::string("id-") + name, "0101");
    s.name = name;
    s.count = -2147483647 - 1;
    s.big = -9007199254740993LL;
    rows.push_back(s);
  }
  // Only the last of the named rows loses its dates, so null and filled dates both occur in the
  // full batch.
  rows.back().finished.reset();
  rows.back().day.reset();
  // Whole and fractional floats, signed zero, the largest whole values written as integers,
  // and values that are no number.
  for (float rebate : {0.0f, -0.0f, 100.0f, -7.0f, 16777216.0f, 1e14f, 1e15f, -1e15f, 1e30f, -7.5f, 0.1f,
                       std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min()}) {
    Sample s = Full("rebate", "0101");
    s.rebate = rebate;
    rows.push_back(s);
  }
  // No row, one row and many rows cover the brackets alone, a single element and the commas
  // between elements.
  for (const auto& batch : {std::vector<Sample>{}, std::vector<Sample>{rows.front()}, rows}) {
    // The text already in the string must survive, since the function appends to it.
    std::string out = "prefix";
    AppendTableJson(out, SampleTable(), batch);
    // The replace handler is needed for the \xff name: dump would otherwise throw on invalid UTF-8
    // instead of writing a replacement character.
    EXPECT_EQ(out, "prefix" + TableJson(SampleTable(), batch).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

TEST(TableJson, Rfc3339KeepsAFractionWithoutTrailingZeros) {
  // Half a second is written as .5 and not .500; a zero fraction loses its point as well.
  EXPECT_EQ(Rfc3339(At(2019, 5, 1, 13, 45, 0) + milliseconds(500)), "2019-05-01T13:45:00.5Z");
  EXPECT_EQ(Rfc3339(At(2019, 5, 1, 13, 45, 0)), "2019-05-01T13:45:00Z");
}

TEST(TableValues, FloatsAreStoredAsTheirShortestDecimal) {
  // A plain cast of 33.3f gives about 33.29999924, which is not equal to the double 33.3. -2.5 is
  // exact in binary and passes through unchanged.
  EXPECT_EQ(FloatToDouble(33.3f), 33.3);
  EXPECT_EQ(FloatToDouble(0.1f), 0.1);
  EXPECT_EQ(FloatToDouble(-2.5f), -2.5);
}

}  // namespace table_test
}  // namespace spa::store
