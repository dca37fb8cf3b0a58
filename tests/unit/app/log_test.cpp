#include "app/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace spa::log {
namespace {

class Tail : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() / ("spa_tail_" + std::to_string(::getpid()) + ".log");
  }
  void TearDown() override { std::filesystem::remove(path_); }
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::filesystem::path path_;
};

TEST_F(Tail, SmallFileComesBackWhole) {
  Write("one\ntwo\nthree\n");
  EXPECT_EQ(GetLastLinesOf(path_.string(), 500), "one\ntwo\nthree\n");
  // The empty piece after the final line feed counts as one.
  EXPECT_EQ(GetLastLinesOf(path_.string(), 2), "three\n");
  EXPECT_EQ(GetLastLinesOf(path_.string(), 3), "two\nthree\n");
}

TEST_F(Tail, MissingFileGivesEmptyText) { EXPECT_EQ(GetLastLinesOf("/nonexistent/log.log", 500), ""); }

TEST_F(Tail, LinesAcrossBlocksAreJoined) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line number " + std::to_string(i) + "\n";
  ASSERT_GT(text.size(), 3 * 8192u);
  Write(text);
  // Enough pieces to need every block: the file comes back as it is.
  EXPECT_EQ(GetLastLinesOf(path_.string(), 100000), text);
  std::string tail = GetLastLinesOf(path_.string(), 11);
  EXPECT_EQ(tail.substr(tail.size() - 17), "line number 1999\n");
  EXPECT_TRUE(text.ends_with(tail));
}

TEST(JsonQuote, Escapes) { EXPECT_EQ(JsonQuote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\""); }

}  // namespace
}  // namespace spa::log
