#pragma once
// A fresh SQLite database per test, once through SOCI's native backend and once through
// ODBC with the SQLite driver (the path SQL Server takes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "store/database.hpp"

namespace spa::store::testing {

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::kSqlite ? "Native" : "Odbc";
}

inline std::filesystem::path TempDbPath() {
  static std::atomic<int> n{0};
  return std::filesystem::temp_directory_path() /
         ("spa_store_" + std::to_string(::getpid()) + "_" + std::to_string(n++) + ".db");
}

class StoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    path_ = TempDbPath();
    // Commits need not survive a power cut here, and syncing each one would make the
    // concurrency tests crawl on a shared disk.
    PoolOptions options{.max_open = 8, .max_idle = 8, .sqlite_synchronous = "NORMAL"};
    auto db = Database::OpenSqlite(path_.string(), GetParam(), options);
    ASSERT_TRUE(db) << db.error().message;
    db_ = *db;
  }
  void TearDown() override {
    db_.reset();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path_.string() + suffix);
  }
  // Runs one statement on a pooled session, for setting up and inspecting rows by hand.
  void Exec(const std::string& sql) {
    auto s = db_->Acquire();
    ASSERT_TRUE(s);
    auto r = Guard([&] { **s << sql; });
    ASSERT_TRUE(r) << r.error().message << "\n" << sql;
  }
  long long Count(const std::string& sql) {
    long long n = -1;
    auto s = db_->Acquire();
    EXPECT_TRUE(s);
    auto r = Guard([&] { **s << sql, soci::into(n); });
    EXPECT_TRUE(r) << r.error().message;
    return n;
  }

  std::filesystem::path path_;
  std::shared_ptr<Database> db_;
};

#define SPA_STORE_BACKENDS(Suite)                                                                           \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::Values(Backend::kSqlite, Backend::kSqliteOdbc), \
                           ::spa::store::testing::BackendName)

}  // namespace spa::store::testing
