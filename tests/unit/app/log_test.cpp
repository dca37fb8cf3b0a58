/*
 * Checks how log files are read back from their end, how long client texts are cut, how the log
 * options are read, and how the daily files roll over and are pruned. The daily-file tests work in
 * a temporary directory, set the time with a ScopedClock, log something and then look at what lies
 * under logs/. The options and the logger outlive a single test, so tests that change them set
 * them again at their end.
 */
#include "app/log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/clock.hpp"
#include "app/settings.hpp"

namespace spa::log {
namespace log_test {

class Tail : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side from sharing a file; tests within
    // one process reuse the name, which TearDown frees.
    path_ = std::filesystem::temp_directory_path() / ("spa_tail_" + std::to_string(::getpid()) + ".log");
  }
  void TearDown() override { std::filesystem::remove(path_); }
  // The stream is a temporary, so it is flushed and closed when the statement ends, before
  // GetLastLinesOf opens the file.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::filesystem::path path_;
};

TEST_F(Tail, SmallFileComesBackWhole) {
  Write("one\ntwo\nthree\n");
  EXPECT_EQ(GetLastLinesOf(path_.string(), 500), "one\ntwo\nthree\n");
  // The empty piece after the final line feed counts as one.
  EXPECT_EQ(GetLastLinesOf(path_.string(), 2), "three\n");
  // The text splits into "one", "two", "three" and "", so the last three pieces are "two", "three"
  // and the empty one.
  EXPECT_EQ(GetLastLinesOf(path_.string(), 3), "two\nthree\n");
}

TEST_F(Tail, MissingFileGivesEmptyText) { EXPECT_EQ(GetLastLinesOf("/nonexistent/log.log", 500), ""); }

TEST_F(Tail, LinesAcrossBlocksAreJoined) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line number " + std::to_string(i) + "\n";
  // The text is 32890 bytes against 24576 here, which guards the test's purpose: a shorter text
  // might not make the reader join lines across blocks.
  ASSERT_GT(text.size(), 3 * 8192u);
  Write(text);
  // Enough pieces to need every block: the file comes back as it is.
  EXPECT_EQ(GetLastLinesOf(path_.string(), 100000), text);
  std::string tail = GetLastLinesOf(path_.string(), 11);
  // "line number 1999\n" is 17 bytes long: 12 for the words and blanks, 4 digits and the line
  // feed.
  EXPECT_EQ(tail.substr(tail.size() - 17), "line number 1999\n");
  EXPECT_TRUE(text.ends_with(tail));
}

// ---- Client texts are cut ----

struct CutCase {
  const char* name;
  std::string text;
  // Counted in bytes and applied to the kept text only; the "…(+N bytes)" note comes on top.
  std::size_t max;
  std::string want;
};

TEST(Cut, KeepsShortTextsAndCutsLongOnesAtACharacterBoundary) {
  // The note gives the bytes left out: 300 - 256 = 44. "ab技术" is 2 + 3 + 3 = 8 bytes; a limit of 4
  // would end inside "技", so only "ab" stays and 8 - 2 = 6 are reported.
  const CutCase cases[] = {
      {"short text unchanged", "abc", 256, "abc"},
      {"exactly the limit unchanged", std::string(8, 'x'), 8, std::string(8, 'x')},
      {"long text cut with the count left out", std::string(300, 'a'), 256, std::string(256, 'a') + "…(+44 bytes)"},
      // "技" is three bytes: a cut in its middle keeps the character out whole.
      {"multibyte character not split", "ab技术", 4, "ab…(+6 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Cut(c.text, c.max), c.want);
  }
}

TEST(Cut, FollowsTheConfiguredLimit) {
  SetOptions({.keep_days = 30, .max_field_bytes = 10});
  // Without a second argument Cut takes the limit from SetOptions: 65536 - 10 = 65526 bytes are
  // left out.
  EXPECT_EQ(Cut(std::string(64 << 10, 'c')), std::string(10, 'c') + "…(+65526 bytes)");
  EXPECT_EQ(Client("客户端", std::string(20, 'c')).json, "\"cccccccccc…(+10 bytes)\"");
  // Puts the default options back, or the limit of 10 would carry over into later tests.
  SetOptions({});
}

TEST(LogOptions, ReadFromDeployIni) {
  app::Settings s;
  auto d = LogOptionsFrom(s);
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->keep_days, 30);
  EXPECT_EQ(d->max_field_bytes, 256u);
  // Section and key names are in lower case here, the form in which the ini reader stores them.
  s.deploy["log"] = {{"keepdays", "7"}, {"maxfieldbytes", "64"}};
  auto o = LogOptionsFrom(s);
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->keep_days, 7);
  EXPECT_EQ(o->max_field_bytes, 64u);
  for (const char* bad : {"0", "-1", "seven", "1.5"}) {
    // Replaces the whole section, so the valid maxfieldbytes from above is gone and KeepDays is
    // the only value that can be refused.
    s.deploy["log"] = {{"keepdays", bad}};
    auto r = LogOptionsFrom(s);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_NE(r.error().message.find("KeepDays"), std::string::npos) << r.error().message;
  }
}

// ---- The daily file ----

// A working directory of its own, so the logger's logs/ lands there.
class DailyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("spa_daily_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "logs");
    // Taken before the change of directory, because TearDown needs it to get back.
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  // The working directory is left before remove_all deletes it; the logger and the options are set
  // anew for the tests that follow.
  void TearDown() override {
    InitLogger(true);
    SetOptions({});
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }
  // A file that does not exist reads as an empty text, so an expectation that some text is absent
  // also holds for a missing file.
  static std::string Read(const std::string& name) {
    std::ifstream f("logs/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void Touch(const std::string& name) { std::ofstream("logs/" + name) << "old\n"; }
  // An instant given as the shop's wall-clock time (UTC+8).
  static app::SysTime ShopAt(std::chrono::year_month_day day, std::chrono::seconds time_of_day) {
    // 23:59:59 on 15 December in the shop becomes 15:59:59 UTC; a shop time before 08:00 falls on
    // the previous UTC day.
    return app::SysTime(std::chrono::sys_days(day)) + time_of_day - std::chrono::hours(8);
  }
  std::filesystem::path dir_, old_cwd_;
};

TEST_F(DailyFile, RollsOverAtTheShopsMidnightAndTheViewerShowsTheNewDay) {
  using namespace std::chrono;
  app::ScopedClock clock(ShopAt(2026y / 12 / 15, hours(23) + minutes(59) + seconds(59)));
  ASSERT_TRUE(InitLogger(false));
  Info("before midnight");
  // The shop's clock now reads 00:00:01 on 16 December, with no log call made since midnight.
  clock.Advance(seconds(2));
  // Nothing written yet today: the viewer shows the new, empty day, not yesterday's file.
  EXPECT_EQ(GetLastLines(500), "");
  Info("after midnight");
  EXPECT_NE(Read("log20261215.log").find("before midnight"), std::string::npos);
  EXPECT_EQ(Read("log20261215.log").find("after midnight"), std::string::npos);
  EXPECT_NE(Read("log20261216.log").find("after midnight"), std::string::npos);
  std::string shown = GetLastLines(500);
  EXPECT_NE(shown.find("after midnight"), std::string::npos);
  EXPECT_EQ(shown.find("before midnight"), std::string::npos);
}

TEST_F(DailyFile, ADayWhoseFileCannotBeOpenedLosesOnlyThatDaysFile) {
  using namespace std::chrono;
  app::ScopedClock clock(ShopAt(2026y / 12 / 15, hours(23) + minutes(59) + seconds(59)));
  ASSERT_TRUE(InitLogger(false));
  std::filesystem::create_directories("logs/log20261216.log");  // a directory where the file would go
  clock.Advance(seconds(2));
  Info("lost to the file, kept on standard output");
  EXPECT_EQ(GetLastLines(500), "");
  // Now 00:00:01 on 17 December: the failed opening must not switch the file off for good, as the
  // next day gets its own attempt.
  clock.Advance(days(1));
  Info("the day after");
  EXPECT_NE(Read("log20261217.log").find("the day after"), std::string::npos);
}

TEST_F(DailyFile, FilesOlderThanKeepDaysAreRemoved) {
  using namespace std::chrono;
  // These files are all written just now, so their age can come only from the date in the name.
  // "log2026111.log" has seven digits and "log20261301.log" a month 13, so neither counts as a
  // daily file and both stay.
  for (const char* name : {"log20261101.log", "log20261114.log", "log20261115.log", "log20261214.log", "notes.txt",
                           "log2026111.log", "log20261301.log"}) {
    Touch(name);
  }
  SetOptions({.keep_days = 30, .max_field_bytes = 256});
  app::ScopedClock clock(ShopAt(2026y / 12 / 15, hours(12)));
  ASSERT_TRUE(InitLogger(false));
  Info("today");
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator("logs")) left.insert(e.path().filename().string());
  // Thirty days back from 2026-12-15 is 2026-11-15: older daily files go, other files stay.
  EXPECT_EQ(left, (std::set<std::string>{"log20261115.log", "log20261214.log", "log20261215.log", "notes.txt",
                                         "log2026111.log", "log20261301.log"}));
  // The next day's roll-over prunes again.
  clock.Advance(days(1));
  // Thirty days back from 16 December is 16 November, so the file of 15 November, kept a day
  // earlier, now goes.
  Info("tomorrow");
  EXPECT_FALSE(std::filesystem::exists("logs/log20261115.log"));
  EXPECT_TRUE(std::filesystem::exists("logs/log20261214.log"));
  EXPECT_TRUE(std::filesystem::exists("logs/log20261216.log"));
}

TEST_F(DailyFile, OnlyUnexpectedFaultsCarryAStackTrace) {
  ASSERT_TRUE(InitLogger(false));
  Error("an expected refusal", {Err("名称不能为空")});
  Info("between");
  ErrorWithTrace("an unexpected fault");
  // CurrentLogFileName starts with "logs/", which Read adds itself; substr(5) takes those five
  // characters off.
  std::string text = Read(CurrentLogFileName().substr(5));
  std::regex frame(R"(^ ?\d+# )");
  // Counts the unbroken run of frame lines right below the entry that holds the marker. The first
  // getline drops the rest of the entry's own line, and the first line that is not a frame ends
  // the count.
  auto frames_after = [&](std::string_view marker) {
    std::istringstream in(text.substr(text.find(marker)));
    std::string line;
    std::getline(in, line);
    int n = 0;
    while (std::getline(in, line) && std::regex_search(line, frame)) ++n;
    return n;
  };
  EXPECT_EQ(frames_after("an expected refusal"), 0) << text;
  EXPECT_GT(frames_after("an unexpected fault"), 0) << text;
}

TEST(JsonQuote, Escapes) { EXPECT_EQ(JsonQuote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\""); }

}  // namespace log_test
}  // namespace spa::log
