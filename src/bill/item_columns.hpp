#pragma once
// The columns an item answer shows as stored, copied from an item row (open or archived) to
// the answer record; money columns are 32-bit in the answers. The three date-times are left
// to the caller, since the answers write them in different forms.
namespace spa::bill {

template <class Row, class Item>
void CopyItemColumns(const Row& c, Item& x) {
  x.id = c.id;
  x.goods_id = c.goods_id;
  x.goods_name = c.goods_name;
  x.goods_type1_name = c.goods_type1_name;
  x.price = static_cast<float>(c.price);
  x.old_price = static_cast<float>(c.old_price);
  x.amount = static_cast<float>(c.amount);
  x.sum = static_cast<float>(c.sum);
  x.remark = c.remark;
  x.is_present = c.is_present;
  x.can_rebate = c.can_rebate;
  x.rebate = static_cast<float>(c.rebate);
  x.gathering_sum = static_cast<float>(c.gathering_sum);
  x.old_sum = static_cast<float>(c.old_sum);
  x.user_id = c.user_id;
  x.back_consume_id = c.back_consume_id;
  x.receive_money = static_cast<float>(c.receive_money);
  x.consume_money = static_cast<float>(c.consume_money);
  x.is_time = c.is_time;
  x.time_member_id = c.time_member_id;
}

}  // namespace spa::bill
