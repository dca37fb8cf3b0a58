// The recharge's own rules: technicians' deducts, merged payment kinds, whether the payments
// cover the money paid now, and the technicians' shares as sent to the cloud.
#include <gtest/gtest.h>

#include "checkout/supplement_service.hpp"

namespace spa::checkout {
namespace supplement_rules_test {

// Marks each payment as valid (avail_able 1) and sets just the fields these tests read.
store::TempSupplementPayment Pay(std::string id, std::string type, double money) {
  store::TempSupplementPayment p;
  p.id = std::move(id);
  p.type = std::move(type);
  p.money = money;
  p.avail_able = 1;
  return p;
}

TEST(SupplementRules, TechnicianDeduct) {
  struct Case {
    const char* name;
    float card_deduct;
    double money, money_factor;
    double deduct_factor, deduct;
  };
  // The sum goes money times share, then times rate: 1000 at 50 % is 500, and 5 % of that is 25.
  // The rate is first cut to two decimals, so 3.333 counts as 3.33, and 1.5 % of 33.3 is 0.4995,
  // which becomes 0.5.
  const Case cases[] = {
      {"5 % of 1000 at a half share is 25", 5, 1000, 50, 5, 25},
      {"a float rate reads as its text (3.3, not 3.2999999)", 3.3f, 1000, 100, 3.3, 33},
      {"two decimals, rounded as written", 3.333f, 100, 100, 3.33, 3.33},
      {"half a fen rounds as printed", 1.5f, 33.3, 100, 1.5, 0.5},
      {"no share, no deduct", 5, 1000, 0, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = TechnicianDeduct(c.card_deduct, c.money, c.money_factor);
    // A plain widening of 3.3f to double is too far from 3.3 to pass here, so the rate has to be
    // cleaned before it is returned.
    EXPECT_DOUBLE_EQ(got.deduct_factor, c.deduct_factor);
    EXPECT_DOUBLE_EQ(got.deduct, c.deduct);
  }
}

TEST(SupplementRules, MergePaymentsKeepsKindsInOrderAndAddsTheirMoney) {
  // P1 and P3 share a kind, so four payments become three. The kind keeps the place and id of its
  // first payment, and its money is 100 + 0.1 = 100.1.
  auto merged = MergePayments({Pay("P1", "现金", 100), Pay("P2", "微信支付", 50.5), Pay("P3", "现金", 0.1),
                               Pay("P4", "银联", 9)});
  EXPECT_EQ(merged.types, "现金;微信支付;银联;");
  ASSERT_EQ(merged.payments.size(), 3u);
  EXPECT_EQ(merged.payments[0].id, "P1");
  EXPECT_DOUBLE_EQ(merged.payments[0].money, 100.1);
  EXPECT_DOUBLE_EQ(merged.payments[1].money, 50.5);
  EXPECT_EQ(MergePayments({}).types, "");
}

// Money is compared in whole fen: 999.99 is 99999 fen and misses 100000 by one. As doubles 0.1 +
// 0.2 is not equal to 0.3, but both sides come to 30 fen. Overpaying also counts as covered.
TEST(SupplementRules, PaymentsCoverTheMoneyLessArrearsInWholeFen) {
  struct Case {
    const char* name;
    std::vector<store::TempSupplementPayment> paid;
    double fact_money;
    bool covered;
  };
  const Case cases[] = {
      {"exactly paid", {Pay("1", "现金", 600), Pay("2", "微信支付", 400)}, 1000, true},
      {"a fen short", {Pay("1", "现金", 999.99)}, 1000, false},
      {"tenths that do not add up exactly in binary", {Pay("1", "现金", 0.1), Pay("2", "现金", 0.2)}, 0.3, true},
      {"nothing owed now (all arrears)", {}, 0, true},
      {"nothing paid", {}, 0.01, false},
      {"more than owed", {Pay("1", "现金", 1200)}, 1000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PaymentsCover(c.paid, c.fact_money), c.covered);
  }
}

TEST(SupplementRules, EmployeeInfoListsEachShare) {
  // Each share is written as worker, percentage and amount, and closed with a semicolon, the last
  // one too. Numbers drop needless zeros: 25, not 25.00.
  EXPECT_EQ(EmployeeInfo({{"001", 50, 25}, {"003", 50, 12.5}}), "001:50%:25;003:50%:12.5;");
  EXPECT_EQ(EmployeeInfo({}), "");
}

TEST(SupplementRules, ReadingBodiesRefusesMembersOfTheWrongKind) {
  auto ok = ReadSupplementPayDTO(Json{{"operationType", 10}, {"money", 5.5}, {"supplementId", "S1"}});
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->operation_type, 10);
  EXPECT_DOUBLE_EQ(ok->money, 5.5);
  // Nothing is converted: text is refused for a number, a fraction for a whole number, and a
  // number for an identifier.
  EXPECT_FALSE(ReadSupplementPayDTO(Json{{"money", "5"}}));
  EXPECT_FALSE(ReadSupplementPayDTO(Json{{"operationType", 1.5}}));
  EXPECT_FALSE(ReadConfirmSupplementDTO(Json{{"supplementId", 7}}));
  EXPECT_FALSE(ReadDeleteSupplementPayDTO(Json::array()));
  // A null member is accepted, unlike one of another kind.
  EXPECT_TRUE(ReadDeleteSupplementDTO(Json{{"supplementId", "S1"}, {"terminalSn", nullptr}}));
}

}  // namespace supplement_rules_test
}  // namespace spa::checkout
