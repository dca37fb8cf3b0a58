// The rules of technician clocks: commission pair, commission text, walk-through order and
// the change-log remark.
#include <gtest/gtest.h>

#include "bill/bill_consume_worker_service.hpp"

namespace spa::bill {
namespace consume_worker_rules_test {

// Used with positional braces, so the order matters: {1, 1, 0} is named and added but not
// selected.
struct Flags {
  int named = 0, added = 0, selected = 0;
};

// Leaves the headship and all commission fields at their defaults, so whatever a test finds there
// was set by the rule under test.
store::ConsumeWorker Clock(Flags f, std::string worker = "W1", int index = 0) {
  store::ConsumeWorker c;
  c.worker_id = std::move(worker);
  c.is_named = f.named;
  c.is_add_clock = f.added;
  c.selclock = f.selected;
  c.walkthrough_index = index;
  return c;
}

// The base pair (1, "base") and the selected pair (9, "sel") are fixed and unlike the values
// passed in, so a result shows at once which pair was taken.
store::GoodsDeductDetail Row(double money_factor, double named, std::string named_type, double added,
                             std::string added_type) {
  store::GoodsDeductDetail r;
  r.auto_id = 7;
  r.headship_id = "01";
  r.money_factor = money_factor;
  r.deduct = 1;
  r.deduct_type = "base";
  r.name_deduct = named;
  r.name_deduct_type = std::move(named_type);
  r.add_deduct = added;
  r.add_deduct_type = std::move(added_type);
  r.sel_deduct = 9;
  r.sel_deduct_type = "sel";
  return r;
}

TEST(ConsumeWorkerRules, CommissionPairByKindOfClock) {
  struct Case {
    const char* name;
    Flags flags;
    store::GoodsDeductDetail row;
    double factor;
    const char* type;
  };
  // When a clock is both named and added, a percentage is multiplied by the money factor before it
  // is compared with yuan: 1 x 40 beats 30, 0.5 x 40 = 20 loses to 30, and 2 x 30 = 60 beats 50.
  // The clock receives the pair's own number, such as 30 with %, not the product.
  const Case cases[] = {
      {"named and added: the added pair worth more in yuan", {1, 1, 0}, Row(1, 30, "元", 35, "元"), 35, "元"},
      {"named and added: equal worth keeps the named pair", {1, 1, 0}, Row(1, 35, "元", 35, "元"), 35, "元"},
      {"named and added: mixed types, factor x added against named yuan",
       {1, 1, 0},
       Row(1, 30, "元", 40, "%"),
       40,
       "%"},
      {"named and added: mixed types, money factor shrinks the added",
       {1, 1, 0},
       Row(0.5, 30, "元", 40, "%"),
       30,
       "元"},
      {"named and added: percentage named, factor x named against added",
       {1, 1, 0},
       Row(2, 30, "%", 50, "元"),
       30,
       "%"},
      {"named only: the named pair", {1, 0, 0}, Row(1, 30, "元", 99, "元"), 30, "元"},
      {"added only: the added pair", {0, 1, 0}, Row(1, 30, "元", 20, "元"), 20, "元"},
      {"selected wins over named", {1, 1, 1}, Row(1, 30, "元", 40, "元"), 9, "sel"},
      {"a rotation clock takes the selected pair, never the base",
       {0, 0, 0},
       Row(1, 30, "元", 40, "元"),
       9,
       "sel"},
  };
  for (const auto& c : cases) {
    auto clock = Clock(c.flags);
    // A headship different from the row's, to show that the row's headship replaces it.
    clock.headship_id = "99";
    UpdateGoodsDeduct(clock, c.row);
    EXPECT_EQ(clock.deduct_factor, c.factor) << c.name;
    EXPECT_EQ(clock.deduct_type, c.type) << c.name;
    EXPECT_EQ(clock.headship_id, "01") << c.name;
    EXPECT_EQ(clock.goods_deduct_auto_id, 7) << c.name;
    EXPECT_EQ(clock.money_factor, c.row.money_factor) << c.name;
  }
}

TEST(ConsumeWorkerRules, ClockKindsInOrder) {
  // Selected comes before named, named before added, and a clock with no flag is a rotation clock.
  // Command 1 belongs to selected and rotation clocks, 5 to clocks that are just named or just
  // added.
  EXPECT_STREQ(ClockKindOf(Clock({1, 1, 1})).name, "选钟");
  EXPECT_EQ(ClockKindOf(Clock({1, 1, 1})).command, 1);
  EXPECT_STREQ(ClockKindOf(Clock({1, 1, 0})).name, "点钟");
  EXPECT_EQ(ClockKindOf(Clock({1, 0, 0})).command, 5);
  EXPECT_STREQ(ClockKindOf(Clock({0, 1, 0})).name, "加钟");
  EXPECT_EQ(ClockKindOf(Clock({0, 1, 0})).command, 5);
  EXPECT_STREQ(ClockKindOf(Clock({0, 0, 0})).name, "排钟");
  EXPECT_EQ(ClockKindOf(Clock({0, 0, 0})).command, 1);
}

TEST(ConsumeWorkerRules, CommissionText) {
  // The plus sign between show id and headship marks a named clock; the number is printed as
  // given, so 0.85 stays 0.85% and is not turned into 85%.
  EXPECT_EQ(DeductText("12", true, "足疗", 100), "12+足疗100%");
  EXPECT_EQ(DeductText("", false, "足疗", 0.85), "足疗0.85%");  // a placeholder has no show id
  // Pins both switches to exponent form: 999999 is still plain and 1e6 is not, 0.0001 is plain and
  // 0.00005 is not. The exponent has at least two digits, with a plus sign when positive.
  const std::pair<double, const char*> factors[] = {
      {0, "0"},       {100, "100"},       {0.85, "0.85"},     {33.3, "33.3"},     {999999, "999999"},
      {1e6, "1E+06"}, {1.5e7, "1.5E+07"}, {0.0001, "0.0001"}, {0.00005, "5E-05"}, {-2.5, "-2.5"}};
  for (const auto& [v, text] : factors) EXPECT_EQ(FactorText(v), text) << v;
}

TEST(ConsumeWorkerRules, WalkthroughIndices) {
  // Mixes placeholders (女, 随意, 男) with a real technician, and one placeholder already has an
  // index. New indices go up from the given 300 in steps of 100: 400, then 500.
  std::vector<store::ConsumeWorker> clocks{Clock({}, "女"), Clock({}, "W1", 700), Clock({}, "随意"),
                                           Clock({}, "男", 200)};
  EXPECT_TRUE(AssignWalkthroughIndices(clocks, 300));
  EXPECT_EQ(clocks[0].walkthrough_index, 400);  // new placeholders in order
  EXPECT_EQ(clocks[1].walkthrough_index, 0);    // a real technician loses its index
  EXPECT_EQ(clocks[2].walkthrough_index, 500);
  EXPECT_EQ(clocks[3].walkthrough_index, 200);  // an indexed placeholder keeps it

  std::vector<store::ConsumeWorker> none{Clock({}, "W1")};
  // With just a technician in the list no index is handed out, and the result is false.
  EXPECT_FALSE(AssignWalkthroughIndices(none, 0));
}

TEST(ConsumeWorkerRules, Remark) {
  // All three parts are printed even when empty, so the text keeps its shape.
  EXPECT_EQ(TechnicianChangeRemark("", "12->15", ""), "新安排技师[] 更换技师[12->15] 删除技师[]");
  EXPECT_EQ(TechnicianChangeRemark("3,4", "", "1张丽"), "新安排技师[3,4] 更换技师[] 删除技师[1张丽]");
}

}  // namespace consume_worker_rules_test
}  // namespace spa::bill
