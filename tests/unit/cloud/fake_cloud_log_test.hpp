#pragma once
// A test suite against the fake cloud whose log goes to a file of its own, so that its tests
// can look for secrets in what the client logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/log.hpp"
#include "fake_cloud.hpp"

namespace spa::cloud::testing {

class FakeCloudLogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake_ = new FakeCloud();
    dir_ = MakeTempDir("spa_cloud_log_");
    std::filesystem::create_directories(dir_ / "logs");
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    log::InitLogger(false);
  }
  static void TearDownTestSuite() {
    log::InitLogger(true);
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
    delete fake_;
    fake_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(fake_->Ok());
    fake_->Reset();
  }
  static std::string LogText() { return ReadFile(dir_ / log::CurrentLogFileName()); }

  static inline FakeCloud* fake_ = nullptr;
  static inline std::filesystem::path dir_, old_cwd_;
};

}  // namespace spa::cloud::testing
