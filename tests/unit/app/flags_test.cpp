/*
 * Feeds argument lists to ParseFlags and checks the exit code, message and flag values that come
 * back. An exit code of -1 means the flags were accepted and the program may go on, while 2 comes
 * with a message that holds the usage text.
 */
#include "app/flags.hpp"

#include <gtest/gtest.h>

namespace spa::app {
namespace flags_test {

TEST(Flags, DefaultsAndGoStyleForms) {
  auto none = ParseFlags({}, "spa-server");
  EXPECT_EQ(none.exit_code, -1);
  EXPECT_FALSE(none.flags.debug);
  EXPECT_EQ(none.flags.keepalive, 300);
  EXPECT_EQ(none.flags.connecttimeout, 2);
  EXPECT_EQ(none.flags.acktimeout, 20);
  EXPECT_EQ(none.flags.retries, 3);
  EXPECT_EQ(none.flags.auth, "mockSuccess");
  EXPECT_EQ(none.flags.sessions, "mem");
  EXPECT_EQ(none.flags.topics, "mem");

  // The value may follow "=" or be the next argument, one or two dashes work alike, and of the two
  // -debug settings the later one wins.
  auto f = ParseFlags({"-debug", "-keepalive=60", "--retries", "5", "-wsaddr=:8081", "-auth", "x", "-debug=false"},
                      "spa-server");
  ASSERT_EQ(f.exit_code, -1) << f.message;
  EXPECT_FALSE(f.flags.debug);
  EXPECT_EQ(f.flags.keepalive, 60);
  EXPECT_EQ(f.flags.retries, 5);
  EXPECT_EQ(f.flags.wsaddr, ":8081");
  EXPECT_EQ(f.flags.auth, "x");
}

TEST(Flags, StopAtFirstNonFlag) {
  // Parsing ends at "extra", so the undefined -nosuch behind it raises no error.
  auto f = ParseFlags({"-debug", "extra", "-nosuch"}, "p");
  EXPECT_EQ(f.exit_code, -1);
  EXPECT_TRUE(f.flags.debug);
}

TEST(Flags, BadCommandLinesExitTwoWithUsage) {
  const std::vector<std::vector<std::string>> bad = {
      {"-nosuch"}, {"-keepalive=abc"}, {"-keepalive"}, {"-debug=maybe"}, {"---x"}};
  for (const auto& args : bad) {
    SCOPED_TRACE(args[0]);
    auto f = ParseFlags(args, "spa-server");
    EXPECT_EQ(f.exit_code, 2);
    EXPECT_NE(f.message.find("Usage of spa-server:"), std::string::npos);
    EXPECT_NE(f.message.find("Keepalive (sec)"), std::string::npos);
  }
  EXPECT_NE(ParseFlags({"-nosuch"}, "p").message.find("flag provided but not defined: -nosuch"), std::string::npos);
}

}  // namespace flags_test
}  // namespace spa::app
