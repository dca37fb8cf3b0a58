/*
 * Works out what a technician's clock on an item earns. The item's sum becomes a base, the clock's
 * money factor turns it into money, the deduct pair gives a commission, and for headship type 0
 * the worker's own quotiety adjusts that commission. Both results are rounded at the end.
 */
#include "checkout/deduct.hpp"

#include "core/money.hpp"

namespace spa::checkout {

store::ConsumeWorker CalcDeduct(const DeductInput& in, const UpdateGoodsDeductFn& update_goods_deduct) {
  const store::Consume& item = in.consume;
  store::ConsumeWorker clock = in.clock;
  bool small = in.shop.is_use_worker_factor_for_small_consume && in.goods.is_small == 1;

  const double base = in.system.deduct_type != 0 ? item.receivable_sum : item.client_rebate * item.gathering_sum / 100;
  // Free items (and items discounted to nothing) pay the present rebate's share.
  const double f = item.is_present == 1 || item.rebate == 0 ? static_cast<double>(in.system.present_rebate) / 100 : 1;

  // Has to run before the switch: the template may replace the money factor and deduct pair read
  // from the clock below.
  if (update_goods_deduct) update_goods_deduct(clock, in.rule);

  double money = 0;
  switch (in.system.is_gross_profit_reduce_cost) {
    case 1: money = (base - item.amount * item.cost) * clock.money_factor / 100; break;
    case 2:
      money = (base - item.amount * item.cost * (item.rebate / 100 * item.client_rebate / 100)) * clock.money_factor / 100;
      break;
    default: money = base * clock.money_factor / 100; break;
  }

  double d = 0;
  if (clock.deduct_type == kDeductYuan) {
    double h = item.amount * clock.deduct_factor;
    // The floor manager who handed out the item earns one deduct per item, not per unit
    // (tea goods excepted).
    const bool minister = in.headship.type == 1 && in.shop.is_minister_duct_for_only_one_consume &&
                          item.minister_id == clock.worker_id &&
                          in.shop.default_tea_type.find(in.goods.goods_type1_id) == std::string::npos;
    // A returned item (negative amount) takes the single deduct back: factor 5 gives 5 for amount
    // 3 and -5 for amount -2.
    if (minister) h = item.amount > 0 ? clock.deduct_factor : item.amount < 0 ? -clock.deduct_factor : 0;
    d = f * h;
  } else if (clock.deduct_type == kDeductPercent) {
    d = f * (clock.deduct_factor * money) / 100;
  }

  if (in.headship.type == 0) {
    if (in.worker.is_deduct_enable == 0 && clock.deduct_type == kDeductYuan) small = true;
    const bool named_yuan = in.worker.name_deduct_quotiety_type == kDeductYuan;
    const bool plain_yuan = in.worker.deduct_quotiety_type == kDeductYuan;
    double named_factor = in.worker.name_deduct_quotiety;
    double plain_factor = in.worker.deduct_quotiety;
    if (small) {
      // Neutral values: adding 0 yuan or taking 100 percent leaves d as it was.
      named_factor = named_yuan ? 0 : 100;
      plain_factor = plain_yuan ? 0 : 100;
    }
    if (clock.is_named == 1) {
      // With d at 16, a named quotiety of 5 yuan gives 21, and one of 50 percent gives 8.
      d = named_yuan ? named_factor + d : named_factor * d / 100;
    } else {
      d = plain_yuan ? d + plain_factor : d * plain_factor / 100;
    }
  }

  clock.money = core::CalcOddment(money, in.system.money_oddment_type);
  clock.deduct = core::CalcOddment(d, in.system.deduct_oddment_type);
  return clock;
}

}  // namespace spa::checkout
