// The permission table and the test of a user's permission text.
#include "checkout/vop_authority.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace spa::checkout {
namespace vop_authority_test {

TEST(VopAuthority, TableHasEveryCodeOnce) {
  auto all = VopAuthorities();
  // The size, the first entry and the last entry are pinned, so adding, dropping or moving an
  // entry at either end means changing this test too.
  ASSERT_EQ(all.size(), 273u);
  std::set<std::string_view> codes;
  for (const auto& a : all) {
    EXPECT_TRUE(a.code.starts_with("cPV")) << a.code;
    // insert reports false for a code already in the set, which is how a duplicate shows up.
    EXPECT_TRUE(codes.insert(a.code).second) << a.code;
  }
  EXPECT_EQ(all.front().code, "cPVDestineBrowse");
  EXPECT_EQ(all.back().code, "cPVFreeCancelCheckOut");
  EXPECT_EQ(all.back().name, "不限期限改单");
}

TEST(VopAuthority, FindsByExactCode) {
  struct Case {
    std::string_view code;
    const char* name;  // nullptr: unknown
  } cases[] = {
      {"cPVCheckOut", "结帐"},
      {"cPVReceive", "接待收银---开单管理"},
      {"cPVChangeRoom", "换手牌"},
      {"cPVLookYesterday", ""},
      {"cPVTouchAddClock", "触屏点钟"},
      {"cpvcheckout", nullptr},
      {"cPVCheckOut ", nullptr},
      {"结帐", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    // The match is on the whole code and respects case: lower case, a trailing blank or the
    // display name finds nothing.
    const Authority* a = FindAuthority(c.code);
    if (!c.name) {
      EXPECT_EQ(a, nullptr) << c.code;
      // An unknown code has no entry to read a name from, so the row ends here.
      continue;
    }
    ASSERT_NE(a, nullptr) << c.code;
    EXPECT_EQ(a->name, c.name);
  }
}

TEST(VopAuthority, HoldsOnlyListedCodes) {
  // The text is split at commas and blanks or line ends around a code are dropped. Then whole
  // codes are compared, so neither a longer code nor one with an extra letter grants the
  // permission, and case counts.
  struct Case {
    std::string_view text, code;
    bool holds;
  } cases[] = {
      {"cPVCheckOut", "cPVCheckOut", true},
      {"cPVReceive,cPVCheckOut", "cPVCheckOut", true},
      {" cPVReceive , cPVCheckOut \r\n", "cPVCheckOut", true},
      {"cPVCheckOutRebate", "cPVCheckOut", false},  // a longer code is another permission
      {"cPVCheckOut", "cPVCheckOutRebate", false},
      {"xcPVCheckOut,cPVCheckOutx", "cPVCheckOut", false},
      {"cpvcheckout", "cPVCheckOut", false},
      {"", "cPVCheckOut", false},
      {",,", "", false},
      {"cPVReceive,", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HoldsPermission(c.text, c.code), c.holds) << c.text << " / " << c.code;
}

}  // namespace vop_authority_test
}  // namespace spa::checkout
