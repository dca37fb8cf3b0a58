// Members of records whose key case varies between senders.
#include "core/json_member.hpp"

#include <gtest/gtest.h>

namespace spa::core {
namespace json_member_test {

TEST(FindMember, ExactKeyFirstThenIgnoringCaseNullCountsAsAbsent) {
  const Json obj = Json::parse(R"({"ShopID":"a","shopId":"b","UserId":"c","memo":null,"Memo":"d"})");
  struct Case {
    const char* key;
    const char* want;  // nullptr: not found
  } cases[] = {
      {"shopId", "b"},   // the exact key wins over an earlier one of another case
      {"SHOPID", "a"},   // otherwise the first that matches ignoring case
      {"userid", "c"},
      {"memo", nullptr},  // an exact null member is absent, not looked for again
      {"remark", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const Json* v = FindMember(obj, c.key);
    if (c.want == nullptr) {
      EXPECT_EQ(v, nullptr) << c.key;
    } else {
      ASSERT_NE(v, nullptr) << c.key;
      EXPECT_EQ(v->get<std::string>(), c.want) << c.key;
    }
  }
  EXPECT_EQ(FindMember(Json::array({1}), "0"), nullptr);
  EXPECT_EQ(FindMember(Json("shopId"), "shopId"), nullptr);
}

}  // namespace json_member_test
}  // namespace spa::core
