#pragma once
// A technician's money and deduct (commission) for one clock on a priced item, as checkout
// records them. Pure: the caller reads the item, goods, technician, headship and the
// commission template, and saves the clock.
#include <functional>

#include "checkout/calculation.hpp"
#include "store/tables/staff.hpp"

namespace spa::checkout {

// Copies a commission template onto a clock: headship, template key, money factor and the
// deduct pair that fits the clock (named, added, selected). The bill area owns this choice.
using UpdateGoodsDeductFn = std::function<void(store::ConsumeWorker&, const store::GoodsDeductDetail&)>;

struct DeductInput {
  store::Consume consume;        // the priced item
  store::ConsumeWorker clock;    // the clock on it
  store::Goods goods;            // the item's goods
  store::GoodsDeductDetail rule; // the template of (goods, headship); empty when none
  store::Worker worker;          // the clock's technician
  store::HeadShip headship;      // the clock's headship
  store::SystemParameterDTO system;
  CalcShopParameters shop;
};

inline constexpr const char* kDeductYuan = "元";
inline constexpr const char* kDeductPercent = "%";

// The clock with F_MONEY and F_DEDUCT set (and the template copied by update_goods_deduct).
store::ConsumeWorker CalcDeduct(const DeductInput& in, const UpdateGoodsDeductFn& update_goods_deduct);

}  // namespace spa::checkout
