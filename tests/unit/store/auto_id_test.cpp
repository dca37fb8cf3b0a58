// Identifier counters: formats, the counter examples, and atomic allocation against
// concurrent allocators and writers on both SQLite backends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "store/auto_id.hpp"
#include "store/tables/update_log.hpp"
#include "store_fixture.hpp"

namespace spa::store {
namespace auto_id_test {

using testing::StoreTest;

struct FormatCase {
  const char* format;
  std::int64_t value;
  const char* want;
};

TEST(CounterFormat, WritesTheNumberAsTheFormatAsks) {
  const FormatCase cases[] = {
      {"%.8d", 42, "00000042"},     {"%.6d", 1, "000001"},       {"%.10d", 7, "0000000007"},
      {"%.4d", 12345, "12345"},     {"%.4d", 3, "0003"},          {"%d", 5, "5"},
      {"%06d", 42, "000042"},       {"%6d", 42, "    42"},        {"A%.3dB", 9, "A009B"},
      {"%.6d", -5, "-000005"},      {"", 42, "000042"},           {"%s", 42, "000042"},
      {"%.6d%n", 42, "000042"},     {"garbage", 42, "000042"},    {"%.4ld", 42, "000042"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatCounter(c.format, c.value), c.want) << '"' << c.format << '"';
}

TEST(CounterFormat, NewCountersGetTheFormatOfTheirNameClass) {
  for (const char* n : {"T_ATTENDANCE", "T_CHECKOUT", "T_CHECKOUTPAYMENT", "T_CONSUME", "T_CONSUMEWORKER", "T_DEPURATE",
                        "T_GRATISTCONSUME", "T_RECEIVE", "T_ROOMCALL", "T_TEABILL"})
    EXPECT_EQ(NewCounterFormat(n), "%.8d") << n;
  for (const char* n : {"T_ATTLOG", "T_SMARTLOG", "T_WORKERQUEUECHANGEFILE", "T_WORKERQUEUESTATISTICS"})
    EXPECT_EQ(NewCounterFormat(n), "%.10d") << n;
  for (const char* n : {"T_DESTINE", "T_PROPAYMENTLIST", "T_AutoWorkerQueueTime", "T_receive", ""})
    EXPECT_EQ(NewCounterFormat(n), "%.6d") << n;
}

class AutoIdTest : public StoreTest {};

TEST_P(AutoIdTest, KeysByShop) {
  Exec("INSERT INTO T_AUTOID VALUES ('T_RECEIVE', 2, 41, '%.8d', NULL, '0101')");
  Exec("INSERT INTO T_AUTOID VALUES ('T_DESTINE', 2, 9, '%.4d', '', '0101')");
  Exec("INSERT INTO T_AUTOID VALUES ('T_TICKET', 2, 5, NULL, NULL, '0101')");
  struct Case {
    const char* what;
    const char* name;
    const char* shop;
    int count;
    const char* want;
  } cases[] = {
      {"existing counter", "T_RECEIVE", "0101", 1, "0101-00000042"},
      {"existing counter again", "T_RECEIVE", "0101", 1, "0101-00000043"},
      {"count above one", "T_RECEIVE", "0101", 5, "0101-00000048"},
      {"other shop starts fresh", "T_RECEIVE", "0202", 1, "0202-00000001"},
      {"fresh 8-digit counter", "T_CONSUME", "0101", 1, "0101-00000001"},
      {"fresh 10-digit counter", "T_WORKERQUEUESTATISTICS", "0101", 1, "0101-0000000001"},
      {"fresh 6-digit counter", "T_DESTINE_REMARK", "0101", 1, "0101-000001"},
      {"existing row keeps its 4-digit format", "T_DESTINE", "0101", 1, "0101-0010"},
      {"existing row without format", "T_TICKET", "0101", 1, "0101-000006"},
      {"empty shop: bare number", "T_CONSUME", "", 1, "00000001"},
      {"empty shop again", "T_CONSUME", "", 1, "00000002"},
  };
  for (const auto& c : cases) {
    auto key = GetNewStringIDByShop(*db_, c.name, c.shop, c.count);
    ASSERT_TRUE(key) << c.what << ": " << key.error().message;
    EXPECT_EQ(*key, c.want) << c.what;
  }
  // A counter this server creates says so, and has its format.
  auto row = AutoIDTable().Get(*db_, std::string("T_CONSUME"), std::string("0101"));
  ASSERT_TRUE(row) << row.error().message;
  EXPECT_EQ(row->type, kCounterByShop);
  EXPECT_EQ(row->format, "%.8d");
  EXPECT_EQ(row->remark, "同步");
  EXPECT_EQ(row->value, 1);
  // The existing rows kept their own format and remark.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_AUTOID WHERE F_ID = 'T_DESTINE' AND F_FORMAT = '%.4d' AND F_REMARK = ''"), 1);
}

TEST_P(AutoIdTest, NumbersByShopAndWithoutShop) {
  auto pay = GetNewStringID(*db_, "T_PAYID", "0101", 1);
  ASSERT_TRUE(pay) << pay.error().message;
  EXPECT_EQ(*pay, 1);
  EXPECT_EQ(GetNewStringID(*db_, "T_PAYID", "0101", 1).value_or(-1), 2);

  auto leave = GetNewAutoID(*db_, "T_LEAVE", 1);
  ASSERT_TRUE(leave) << leave.error().message;
  EXPECT_EQ(*leave, 1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_AUTOID WHERE F_ID = 'T_LEAVE' AND F_SHOPID IS NULL AND F_TYPE = 1 AND "
                  "F_FORMAT IS NULL AND F_REMARK IS NULL"),
            1);
  EXPECT_EQ(GetNewAutoID(*db_, "T_LEAVE", 1).value_or(-1), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_AUTOID WHERE F_ID = 'T_LEAVE'"), 1);

  // Values past 32 bits go on counting.
  Exec("UPDATE T_AUTOID SET F_VALUE = 4294967295 WHERE F_ID = 'T_LEAVE'");
  EXPECT_EQ(GetNewAutoID(*db_, "T_LEAVE", 1).value_or(-1), 4294967296LL);
}

TEST_P(AutoIdTest, AllocationFailsCleanlyWithoutTheTable) {
  Exec("DROP TABLE T_AUTOID");
  auto key = GetNewStringIDByShop(*db_, "T_RECEIVE", "0101", 1);
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().kind, ErrorKind::kDatabase);
  // The write slot and the session were given back: a transaction still begins at once.
  EXPECT_TRUE(Tx::Begin(*db_));
}

// SQLite has one writer: an allocation by a request that holds a transaction joins it
// rather than waiting for it, whether it passes the transaction or the pool.
TEST_P(AutoIdTest, AllocationInsideOwnTransactionDoesNotWait) {
  auto tx = Tx::Begin(*db_);
  ASSERT_TRUE(tx);
  auto by_tx = GetNewStringIDByShop(*tx, "T_RECEIVE", "0101", 1);
  ASSERT_TRUE(by_tx) << by_tx.error().message;
  auto by_pool = GetNewStringIDByShop(*db_, "T_RECEIVE", "0101", 1);
  ASSERT_TRUE(by_pool) << by_pool.error().message;
  EXPECT_EQ(*by_tx, "0101-00000001");
  EXPECT_EQ(*by_pool, "0101-00000002");
  ASSERT_TRUE(tx->Commit());
  // Once committed, allocation runs on its own again.
  EXPECT_EQ(GetNewStringIDByShop(*db_, "T_RECEIVE", "0101", 1).value_or(""), "0101-00000003");
}

// Likewise any pool operation of a thread that holds a transaction: a write on another
// session would wait for the lock this thread holds until the busy time-out, and a read could
// wait for a session while the pool's sessions wait for that lock.
TEST_P(AutoIdTest, PoolOperationsInsideOwnTransactionJoinIt) {
  auto started = std::chrono::steady_clock::now();
  {
    auto tx = Tx::Begin(*db_);
    ASSERT_TRUE(tx);
    UpdateLog row;
    row.table_name = "T_RECEIVE";
    row.key_id = "joined";
    ASSERT_TRUE(SaveUpdateLog(*db_, row));
    // Part of the transaction: not seen from another session yet, gone with the rollback.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_KEYID = 'joined'"), 0);
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_KEYID = 'joined'"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

  auto tx = Tx::Begin(*db_);
  ASSERT_TRUE(tx);
  UpdateLog row;
  row.table_name = "T_RECEIVE";
  row.key_id = "kept";
  ASSERT_TRUE(SaveUpdateLog(*db_, row));
  ASSERT_TRUE(tx->Commit());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_KEYID = 'kept'"), 1);
  // With the transaction over, pool operations run on their own sessions again.
  row.key_id = "after";
  ASSERT_TRUE(SaveUpdateLog(*db_, row));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_KEYID = 'after'"), 1);
}

TEST_P(AutoIdTest, ConcurrentAllocatorsAndWritersGetDistinctKeys) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 500;
  std::vector<std::vector<std::string>> keys(kThreads);
  std::vector<std::string> errors;
  std::mutex errors_mu;
  auto fail = [&](std::string e) {
    std::lock_guard lk(errors_mu);
    errors.push_back(std::move(e));
  };
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        auto key = GetNewStringIDByShop(*db_, "T_CONSUME", "0101", 1);
        if (!key) {
          fail(key.error().message);
          break;
        }
        keys[t].push_back(*key);
      }
      --running;
    });
  }
  // Writers that hold write transactions while the allocators run: some draw keys inside
  // their transaction, and some roll back.
  std::atomic<int> writer_keys{0};
  std::vector<std::string> writer_drawn;
  std::mutex writer_mu;
  for (int w = 0; w < 2; ++w) {
    threads.emplace_back([&, w] {
      for (int n = 0; running > 0; ++n) {
        auto tx = Tx::Begin(*db_);
        if (!tx) {
          fail(tx.error().message);
          return;
        }
        UpdateLog log;
        log.table_name = "T_CONSUME";
        log.shop_id = "0101";
        log.date_time = core::Datetime(core::WallTime(std::chrono::seconds(n)));
        auto key = GetNewStringIDByShop(*db_, "T_CONSUME", "0101", 1);
        if (!key) {
          fail(key.error().message);
          return;
        }
        log.key_id = *key;
        if (auto r = SaveUpdateLog(*tx, log); !r) fail(r.error().message);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (n % 3 == w) continue;  // rolled back, key and all
        if (auto r = tx->Commit(); !r) {
          fail(r.error().message);
          return;
        }
        std::lock_guard lk(writer_mu);
        writer_drawn.push_back(*key);
        ++writer_keys;
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(errors.empty()) << errors.size() << " failures, first: " << errors.front();

  std::set<std::string> distinct;
  for (const auto& k : keys) distinct.insert(k.begin(), k.end());
  EXPECT_EQ(distinct.size(), std::size_t(kThreads * kPerThread));
  for (const auto& k : writer_drawn) EXPECT_TRUE(distinct.insert(k).second) << "drawn twice: " << k;
  // Every committed key is in the counter; keys drawn inside rolled-back transactions were
  // returned with them (SQLite allocates inside the writer's transaction).
  EXPECT_EQ(Count("SELECT F_VALUE FROM T_AUTOID WHERE F_ID = 'T_CONSUME' AND F_SHOPID = '0101'"),
            kThreads * kPerThread + writer_keys.load());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG"), writer_keys.load());
}

SPA_STORE_BACKENDS(AutoIdTest);

}  // namespace auto_id_test
}  // namespace spa::store
