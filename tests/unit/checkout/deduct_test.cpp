// A technician's money and deduct at checkout, one case per rule: (item, clock, template,
// technician, headship, parameters) -> F_MONEY and F_DEDUCT of the clock.
#include "checkout/deduct.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace spa::checkout {
namespace deduct_test {

// The template choice as the bill area makes it, reduced to what these cases need: named
// clocks take the named pair, the others the selected pair.
void ChooseDeduct(store::ConsumeWorker& clock, const store::GoodsDeductDetail& rule) {
  // The template's ids travel on the clock that CalcDeduct returns; MoneyAndDeduct expects 7 and
  // H1 there in each case, which shows that the chooser was applied.
  clock.headship_id = rule.headship_id;
  clock.goods_deduct_auto_id = static_cast<int>(rule.auto_id);
  clock.money_factor = rule.money_factor;
  // The value and its type must come from the same pair: 15 is an amount in 元 while the named 10
  // is a percentage, so mixing them would change the result.
  if (clock.is_named == 1) {
    clock.deduct_factor = rule.name_deduct;
    clock.deduct_type = rule.name_deduct_type;
  } else {
    clock.deduct_factor = rule.sel_deduct;
    clock.deduct_type = rule.sel_deduct_type;
  }
}

// Two units of a 100 massage, receivable 200, collected 180 (rate 90); the template pays
// 100 % of the money and 15 元 a unit (10 % when named); the technician's factors are 100 %.
DeductInput Base() {
  // The cases change one or a few of these fields and are worked out from the rest, so altering a
  // value here shifts the expected numbers of many cases.
  DeductInput in;
  in.consume.id = "C1";
  in.consume.amount = 2;
  // The cost is per unit: with an amount of 2 it takes 20 off the money when gross profit counts.
  in.consume.cost = 10;
  in.consume.rebate = 90;
  in.consume.client_rebate = 100;
  in.consume.receivable_sum = 200;
  in.consume.gathering_sum = 180;
  in.consume.minister_id = "BOSS";
  in.clock.id = "CW1";
  in.clock.worker_id = "W1";
  in.goods.id = "SERVE";
  in.goods.goods_type1_id = "C1";
  in.rule.auto_id = 7;
  in.rule.headship_id = "H1";
  in.rule.money_factor = 100;
  in.rule.sel_deduct = 15;
  in.rule.sel_deduct_type = kDeductYuan;
  in.rule.name_deduct = 10;
  in.rule.name_deduct_type = kDeductPercent;
  in.worker.archives_id = "W1";
  in.worker.is_deduct_enable = 1;
  // Factors of 100 % leave the deduct unchanged, so a case that sets neither factor shows the
  // template's own result.
  in.worker.deduct_quotiety = 100;
  in.worker.deduct_quotiety_type = kDeductPercent;
  in.worker.name_deduct_quotiety = 100;
  in.worker.name_deduct_quotiety_type = kDeductPercent;
  in.headship.id = "H1";
  in.headship.type = 0;
  // With type 1 the money comes from the receivable 200; the case with type 0 uses the collected
  // 180 and the member rate instead.
  in.system.deduct_type = 1;
  in.system.present_rebate = 50;
  return in;
}

// setup changes a fresh copy of Base(); money and deduct are the results expected on the clock
// afterwards.
struct Case {
  const char* name;
  std::function<void(DeductInput&)> setup;
  double money;
  double deduct;
};

TEST(CheckoutDeduct, MoneyAndDeduct) {
  // The unchanged base gives 200*100 % = 200 and 15*2 = 30. Gross profit 1 takes off 10*2, leaving
  // 180; gross profit 2 takes off 20*90 %*100 % = 18, leaving 182. In both the deduct stays 30,
  // because an amount in 元 does not depend on the money.
  const std::vector<Case> cases = {
      {"元: the deduct value per unit", [](DeductInput&) {}, 200, 30},
      {"%: 10 % of 200 for a named technician whose named factor is 50 % gives 10",
       [](DeductInput& in) {
         // The named template value gives 10 % of 200 = 20, and the factor of 50 % halves it to
         // 10.
         in.clock.is_named = 1;
         in.worker.name_deduct_quotiety = 50;
       },
       200, 10},
      {"a named factor in 元 is added to the deduct",
       [](DeductInput& in) {
         // The same 20 as above, with 3 元 added instead of a percentage applied: 23.
         in.clock.is_named = 1;
         in.worker.name_deduct_quotiety = 3;
         in.worker.name_deduct_quotiety_type = kDeductYuan;
       },
       200, 23},
      {"a plain factor in 元 is added, one in % scales",
       [](DeductInput& in) {
         in.worker.deduct_quotiety = 5;
         in.worker.deduct_quotiety_type = kDeductYuan;
       },
       200, 35},
      {"a plain factor of 50 % halves the deduct", [](DeductInput& in) { in.worker.deduct_quotiety = 50; }, 200, 15},
      {"deduct type 0: the money is the member rate times the collected sum",
       [](DeductInput& in) {
         // The money is 90*180/100 = 162 and the deduct 10 % of it, 16.2. The expected values are
         // written as formulas because the comparison below is exact and a rounded literal could
         // differ in the last bit.
         in.system.deduct_type = 0;
         in.consume.client_rebate = 90;
         in.rule.sel_deduct = 10;
         in.rule.sel_deduct_type = kDeductPercent;
       },
       90 * 180.0 / 100, 1.0 * (10 * (90 * 180.0 / 100)) / 100},
      {"gross profit 1 takes the cost off", [](DeductInput& in) { in.system.is_gross_profit_reduce_cost = 1; }, 180,
       30},
      {"gross profit 2 takes off the cost at the item's rates",
       [](DeductInput& in) { in.system.is_gross_profit_reduce_cost = 2; }, 182, 30},
      {"the money factor is the template's share", [](DeductInput& in) { in.rule.money_factor = 50; }, 100, 30},
      {"a free item pays the present rebate's share of the deduct",
       [](DeductInput& in) { in.consume.is_present = 1; }, 200, 15},
      {"the 32-bit present rebate takes part as the float it holds",
       [](DeductInput& in) {
         // 33.3f holds about 33.29999924, so 30 times that share is 9.98999977 and not 9.99.
         // Computing with a double 33.3 would fail this case.
         in.consume.is_present = 1;
         in.system.present_rebate = 33.3f;
       },
       200, 9.989999771118164},
      {"so does an item discounted to nothing",
       [](DeductInput& in) {
         // A rebate of 0 is treated like a free item: 10 % of 200 is 20, and the present rebate of
         // 50 % leaves 10.
         in.consume.rebate = 0;
         in.rule.sel_deduct_type = kDeductPercent;
         in.rule.sel_deduct = 10;
       },
       200, 10},
      {"the floor manager who sold the item earns one deduct per item",
       [](DeductInput& in) {
         // The single deduct needs three things together: a headship of type 1, the shop setting,
         // and the worker being the item's minister. Then 15 is paid once instead of 15*2.
         in.headship.type = 1;
         in.shop.is_minister_duct_for_only_one_consume = true;
         in.consume.minister_id = "W1";
       },
       200, 15},
      {"a returned quantity gives the floor manager a negative deduct",
       [](DeductInput& in) {
         // Only the sign of the quantity counts here, so -2 units give -15 and not -30.
         in.headship.type = 1;
         in.shop.is_minister_duct_for_only_one_consume = true;
         in.consume.minister_id = "W1";
         in.consume.amount = -2;
       },
       200, -15},
      {"tea goods pay the floor manager per unit",
       [](DeductInput& in) {
         // The setting is a comma-separated list, and the goods type C1 is its second entry. A
         // match brings back the payment per unit, 15*2 = 30.
         in.headship.type = 1;
         in.shop.is_minister_duct_for_only_one_consume = true;
         in.shop.default_tea_type = "T1,C1";
         in.consume.minister_id = "W1";
       },
       200, 30},
      {"another staff member's item pays the floor manager per unit",
       [](DeductInput& in) {
         // The minister stays BOSS while the worker is W1, so the rule of one deduct per item does
         // not apply.
         in.headship.type = 1;
         in.shop.is_minister_duct_for_only_one_consume = true;
       },
       200, 30},
      {"floor managers' deducts ignore the technician factors",
       [](DeductInput& in) {
         // For a technician the factor of 50 % would give 15; here the 30 must stay.
         in.headship.type = 1;
         in.worker.deduct_quotiety = 50;
       },
       200, 30},
      {"small goods with worker factors for small items: a % factor becomes 100",
       [](DeductInput& in) {
         // The 50 % is replaced by 100 %, so the deduct stays at 30 instead of 15.
         in.shop.is_use_worker_factor_for_small_consume = true;
         in.goods.is_small = 1;
         in.worker.deduct_quotiety = 50;
       },
       200, 30},
      {"small goods: a 元 factor becomes 0",
       [](DeductInput& in) {
         // The 5 元 is dropped, giving 30 and not 35.
         in.shop.is_use_worker_factor_for_small_consume = true;
         in.goods.is_small = 1;
         in.worker.deduct_quotiety = 5;
         in.worker.deduct_quotiety_type = kDeductYuan;
       },
       200, 30},
      {"a technician without deduct counts 元 clocks as small",
       [](DeductInput& in) {
         // Neither the goods nor the shop setting says small here; the disabled deduct alone
         // replaces the 50 % factor, because the template pays in 元.
         in.worker.is_deduct_enable = 0;
         in.worker.deduct_quotiety = 50;
       },
       200, 30},
      {"a technician without deduct keeps the factors on % clocks",
       [](DeductInput& in) {
         // With a percentage template the factor stays in force: 10 % of 200 is 20, halved to 10.
         in.worker.is_deduct_enable = 0;
         in.worker.deduct_quotiety = 50;
         in.rule.sel_deduct = 10;
         in.rule.sel_deduct_type = kDeductPercent;
       },
       200, 10},
      {"an unknown deduct type gives no deduct", [](DeductInput& in) { in.rule.sel_deduct_type = ""; }, 200, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeductInput in = Base();
    c.setup(in);
    auto clock = CalcDeduct(in, ChooseDeduct);
    // The comparison is exact on purpose, so even reordering the multiplications in the
    // calculation can break a case.
    EXPECT_EQ(clock.money, c.money);
    EXPECT_EQ(clock.deduct, c.deduct);
    EXPECT_EQ(clock.goods_deduct_auto_id, 7);
    EXPECT_EQ(clock.headship_id, "H1");
  }
}

// 6.25 元 a unit on two units is 12.5; 12.345 % of 200 is 24.69.
TEST(CheckoutDeduct, OddmentModes) {
  // Modes 1 and 4 turn 24.69 into 24 and 12.5 into 12, modes 2 and 3 give 25 and 13. Modes 0 and 9
  // stand for values outside 1 to 4, which leave the amounts as they are.
  struct Mode {
    int mode;
    double money;
    double deduct;
  };
  for (const auto& m : std::vector<Mode>{{1, 24, 12}, {2, 25, 13}, {3, 25, 13}, {4, 24, 12}, {0, 24.69, 12.5}, {9, 24.69, 12.5}}) {
    SCOPED_TRACE(m.mode);
    DeductInput in = Base();
    in.rule.money_factor = 12.345;
    in.rule.sel_deduct = 6.25;
    in.system.money_oddment_type = m.mode;
    in.system.deduct_oddment_type = m.mode;
    auto clock = CalcDeduct(in, ChooseDeduct);
    // Without rounding the expected money is computed, not taken from the table, since
    // 200*12.345/100 may differ from the literal 24.69 in its last bit.
    EXPECT_EQ(clock.money, m.mode >= 1 && m.mode <= 4 ? m.money : 200 * 12.345 / 100);
    EXPECT_EQ(clock.deduct, m.deduct);
  }
  // Half up rounds a negative half towards zero.
  DeductInput in = Base();
  // -2 units at 1.25 give -2.5, which mode 3 turns into -2; rounding away from zero would give -3.
  in.consume.amount = -2;
  in.rule.sel_deduct = 1.25;
  in.system.deduct_oddment_type = 3;
  EXPECT_EQ(CalcDeduct(in, ChooseDeduct).deduct, -2);
}

}  // namespace deduct_test
}  // namespace spa::checkout
