// The checkout calculation, one case per rule: (items, lines, goods, member, now) -> item
// columns, ticket money and the money each discount line saved. Money is compared bit for
// bit: terminals show what the doubles hold.
#include "checkout/calculation.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "checkout/line_info.hpp"
#include "core/json.hpp"

namespace spa::checkout {
namespace calculation_test {

core::Datetime Dt(const char* text) { return *core::Datetime::Parse(text); }

// The id doubles as the name, and the type decides which member rate applies. The VIP price is not
// set here; cases that need one set it on the goods afterwards.
store::Goods MakeGoods(const char* id, const char* type, double price, int can_rebate = 1) {
  store::Goods g;
  g.id = id;
  g.name = id;
  g.goods_type_id = type;
  g.goods_type1_id = "C1";
  g.price = price;
  g.can_rebate = can_rebate;
  return g;
}

// A room charged by time: first hour 100, then 30 per started half hour, 10 minutes free.
store::Goods Room(int timing_type = 1) {
  // With these numbers 61 minutes cost 100 + 30 = 130, and a stay of 5 minutes falls within the
  // free time and costs 0. Timing type 1 puts the money in the item's price, type 2 in its amount.
  store::Goods g = MakeGoods("ROOM", "1", 0);
  g.timing_type = timing_type;
  g.start_times = 60;
  g.start_times_price = 100;
  g.times = 30;
  g.times_price = 30;
  g.time_keeping = 10;
  return g;
}

// One goods per rebate class ("1".."6"), one without a class, one that may not be
// discounted; the shop clock reads 2019-05-01 14:00.
CalcInput Shop() {
  // Cases reach into the goods by position: index 0 is SERVE, 1 is DRINK, 4 is SERVE3 and the last
  // is the timed room. Add new goods between these only with those cases adjusted.
  CalcInput in;
  in.shop_id = "0101";
  in.receive_ids = {"R1"};
  in.goods = {MakeGoods("SERVE", "1", 100),  MakeGoods("DRINK", "2", 33.3), MakeGoods("SERVE1", "3", 200),
              MakeGoods("SERVE2", "4", 50),  MakeGoods("SERVE3", "5", 80),  MakeGoods("GOODS1", "6", 10),
              MakeGoods("OTHER", "9", 60),   MakeGoods("NET", "1", 40, 0),  Room()};
  in.now = Dt("2019-05-01 14:00:00").Time();
  return in;
}

// An unknown id throws, which gtest reports as a failure of the running test, so a mistyped goods
// id cannot pass unnoticed.
const store::Goods& GoodsOf(const CalcInput& in, const std::string& id) {
  for (const auto& g : in.goods) {
    if (g.id == id) return g;
  }
  throw std::logic_error("no goods " + id);
}

// Adds an item entered at 14:00 as the bill stores it before pricing.
store::AppointConsume& AddItem(CalcInput& in, const std::string& id, const std::string& goods_id, double amount = 1,
                               const std::string& bill = "R1") {
  // An item goes in twice under one id: as the record that is priced and as the row whose columns
  // are written. The price is copied from the goods now, so a case that changes a list price must
  // do so before adding the item. A VIP price is not copied and can be set later.
  const auto& g = GoodsOf(in, goods_id);
  store::AppointConsume a;
  a.id = id;
  a.receive_id = bill;
  a.goods_id = goods_id;
  a.goods_type_id = g.goods_type_id;
  a.goods_type1_id = g.goods_type1_id;
  a.can_rebate = g.can_rebate;
  a.amount = amount;
  a.price = a.old_price = g.price;
  a.enter_datetime = Dt("2019-05-01 14:00:00");
  in.items.push_back(a);
  store::Consume c;
  c.id = id;
  c.receive_id = bill;
  c.goods_id = goods_id;
  c.amount = amount;
  c.price = c.old_price = g.price;
  c.rebate = c.client_rebate = c.client_goods_rebate = c.promotion_rebate = c.checkout_rebate = c.ticket_rebate = 100;
  // A leftover remark that the calculation must replace; cases without a discount expect an empty
  // one.
  c.remark = "stale";
  in.consumes.push_back(c);
  return in.items.back();
}

store::ProPaymentList& AddLine(CalcInput& in, const std::string& id, int type, double money = 0) {
  store::ProPaymentList l;
  l.id = id;
  l.type = type;
  l.money = money;
  l.available = 1;
  // A value no calculation here produces. It lets a case tell a line reset to 0 from a line that
  // was not touched and still holds -1.
  l.rebate_money = -1;  // what an earlier refresh left
  in.lines.push_back(l);
  return in.lines.back();
}

// The first rate goes to the member's overall rebate, the second to all six class rates. Only the
// class rate enters an item's price. The default balance of 500 keeps the zero-balance rule out of
// cases that do not ask for it.
Json MemberJson(double rate, double class_rate, double can_cost_money = 500) {
  return Json{{"id", "M1"},
              {"name", "张三"},
              {"canCostMoney", can_cost_money},
              {"goodsRebate", class_rate},
              {"serveRebate", class_rate},
              {"goodsRebate1", class_rate},
              {"serveRebate1", class_rate},
              {"serveRebate2", class_rate},
              {"serveRebate3", class_rate},
              {"rebate", rate},
              {"cardTypeId", "VIP"}};
}

// The id matches the cardTypeId in MemberJson. The first flag grants VIP prices to a member paying
// by card, the second to a member who pays otherwise.
store::CardType Card(int vip_price, int vip_price_by_no_cash) {
  store::CardType c;
  c.id = "VIP";
  c.is_vip_price = vip_price;
  c.is_vip_price_by_no_cash = vip_price_by_no_cash;
  return c;
}

// A member paying by card: the card line is the checkout's member line.
void PayByCard(CalcInput& in, const Json& member, double money = 0, int vip_price = 0) {
  auto& l = AddLine(in, "CARD", store::kPayMemberCard, money);
  l.client_id = "M1";
  l.extend_info = member.dump();
  // Assigned only after the member has been written into the line, so that the checkout's member
  // line carries the record too.
  in.top_client_line = l;
  in.card_type = Card(vip_price, 0);
}

// A member who pays otherwise but shows the card for its discount.
void MemberDiscountLine(CalcInput& in, const Json& member, int vip_price_by_no_cash = 0) {
  // Discount lines share one type and are told apart by the operation type: 1 is a manual
  // discount, 2 a member's and 3 a whole-bill ticket's.
  auto& l = AddLine(in, "MD", store::kPayDiscount);
  l.discount_operation_type = 2;
  l.client_id = "M1";
  l.extend_info = member.dump();
  in.top_client_line = l;
  in.card_type = Card(0, vip_price_by_no_cash);
}

// The rate is a float like the one the line holds, so 88.8 reaches the calculation as
// 88.80000305175781.
void ManualDiscount(CalcInput& in, float rate, const std::string& id = "HAND") {
  auto& l = AddLine(in, id, store::kPayDiscount);
  l.discount_operation_type = 1;
  l.rebate = rate;
}

// goodsRebate is 50 but its use flag is 0, so a calculation that ignored the flag would halve a
// DRINK item. vipMode governs a member paying by card, rebateMode one who pays otherwise.
Json PromotionJson(double serve, int vip_mode, int rebate_mode, double client_rebate = 100) {
  return Json{{"ID", "P1"},          {"name", "周三特惠"},    {"serveRebate", serve},     {"goodsRebate", 50},
              {"clientRebate", client_rebate}, {"vipMode", vip_mode}, {"rebateMode", rebate_mode},
              {"isUseServeRebate", 1}, {"isUseGoodsRebate", 0}, {"isUseClientRebate", 1}};
}

void Promotion(CalcInput& in, const Json& promotion, const std::string& bill = "R1", const std::string& id = "PROMO") {
  auto& l = AddLine(in, id, store::kPayPromotion);
  l.receive_id = bill;
  // The line's own rate stays at 100; the discount is read from the promotion record in
  // extend_info.
  l.rebate = 100;
  l.extend_info = promotion.dump();
}

Json TicketTypeJson(const char* id, int factor_type, double money) {
  return Json{{"id", id}, {"name", id}, {"money", money}, {"factorType", factor_type}, {"costType", 0}};
}

store::TicketType TicketTypeRow(const char* id, int factor_type, double money) {
  store::TicketType t;
  t.id = id;
  t.factor_type = factor_type;
  t.money = money;
  return t;
}

// A ticket line on an item with its T_TICKET rows (face value `face` each).
void ItemTicket(CalcInput& in, const std::string& item, const char* type, int factor_type, double money,
                std::vector<std::string> ticket_ids) {
  // Each id is followed by a comma, the last one too, so K1 and K2 are stored as "K1,K2,".
  std::string joined;
  for (const auto& id : ticket_ids) joined += id + ",";
  auto& l = AddLine(in, "T-" + item + "-" + type, store::kPayItemTicket);
  l.consume_id = item;
  l.ticket_id = joined;
  l.extend_info = TicketTypeJson(type, factor_type, money).dump();
  // The ticket type is given both as the record on the line and as a stored row, with the same
  // numbers. For factor type 2 the money field holds a rate: 80 means 80%.
  in.ticket_types.push_back(TicketTypeRow(type, factor_type, money));
  for (const auto& id : ticket_ids) {
    store::Ticket t;
    t.id = id;
    t.type = type;
    t.consume_id = item;
    // Only money tickets start with a face value. The others start at 0, and for a free-item
    // ticket the calculation has to fill in both amounts.
    t.old_money = t.money = factor_type == 0 ? money : 0;
    in.tickets.push_back(t);
  }
}

const store::Consume& Row(const CalcOutput& out, const std::string& id) {
  for (const auto& c : out.consumes) {
    if (c.id == id) return c;
  }
  throw std::logic_error("no item " + id);
}

const store::ProPaymentList& Line(const CalcOutput& out, const std::string& id) {
  for (const auto& l : out.lines) {
    if (l.id == id) return l;
  }
  throw std::logic_error("no line " + id);
}

const store::Ticket& TicketOf(const CalcOutput& out, const std::string& id) {
  for (const auto& t : out.tickets) {
    if (t.id == id) return t;
  }
  throw std::logic_error("no ticket " + id);
}

// Looks in the calculated bills instead of the rows to be written, so it also finds items that
// were priced but not requested.
const CalcConsumeDTO& Calc(const CalcOutput& out, const std::string& id) {
  for (const auto& r : out.calc.receives) {
    for (const auto& c : r.consumes) {
      if (c.id == id) return c;
    }
  }
  throw std::logic_error("no calculated item " + id);
}

// The input is built by a function, so each case starts from a shop of its own and cannot see
// changes made by another.
struct Case {
  const char* name;
  std::function<CalcInput()> input;
  std::function<void(const CalcOutput&)> check;
};

void RunCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // Puts the case name on failures raised inside the input and check functions, whose line
    // numbers alone would not tell which case ran.
    SCOPED_TRACE(c.name);
    auto out = CalcCheckout(c.input());
    // A failed assertion here leaves RunCases, so the remaining cases of that table do not run. An
    // assertion inside a check ends only that check.
    ASSERT_TRUE(out.has_value()) << out.error().message;
    c.check(*out);
  }
}

// ---- rates and item columns ----

TEST(CheckoutCalc, RatesAndColumns) {
  // The rates multiply. Starting from 100, a manual 80 and a member rate of 90 give 80 * 90 / 100
  // = 72, and the item's price is the list price at that rate. A source that grants nothing stays
  // at 100.
  RunCases({
      {"an item without discounts keeps the list price and every rate 100",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE", 2);
         return in;
       },
       [](const CalcOutput& out) {
         const auto& r = Row(out, "C1");
         EXPECT_EQ(r.price, 100);
         EXPECT_EQ(r.old_price, 100);
         EXPECT_EQ(r.rebate, 100);
         EXPECT_EQ(r.old_sum, 200);
         EXPECT_EQ(r.receivable_sum, 200);
         EXPECT_EQ(r.gathering_sum, 200);
         EXPECT_EQ(r.is_to_go, 0);
         EXPECT_EQ(r.remark, "");
       }},
      {"90% of 33.3 is 29.969999999999995, not rounded",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "DRINK");
         ManualDiscount(in, 90);
         return in;
       },
       [](const CalcOutput& out) {
         // A rate lowers the price and the gathered sum, while the receivable sum keeps the
         // undiscounted 33.3. The comparison is exact, so rounding to cents would fail it.
         const auto& r = Row(out, "C1");
         EXPECT_EQ(r.rebate, 90);
         EXPECT_EQ(r.price, 29.969999999999995);
         EXPECT_EQ(r.gathering_sum, 29.969999999999995);
         EXPECT_EQ(r.receivable_sum, 33.3);
         EXPECT_EQ(r.remark, "结账折扣(90)");
       }},
      {"a goods item with member rate 90 and a manual 80 gets 72 and both remarks",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "DRINK");
         ManualDiscount(in, 80);
         PayByCard(in, MemberJson(95, 90));
         return in;
       },
       [](const CalcOutput& out) {
         // 33.3 at 72% is 23.976. The member's overall rate of 95 is reported on the calculated
         // item, but it has no part in the 72.
         const auto& r = Row(out, "C1");
         EXPECT_EQ(r.rebate, 72);
         EXPECT_EQ(r.price, 23.976);
         EXPECT_EQ(r.checkout_rebate, 80);
         EXPECT_EQ(r.client_goods_rebate, 90);
         EXPECT_EQ(r.remark, "结账折扣(80)会员折扣(90)");
         EXPECT_EQ(Calc(out, "C1").client_rebate, 95);
       }},
      {"each rebate class takes its own member rate; goods of no class keep 100",
       [] {
         auto in = Shop();
         // Each goods id doubles as the item id, and the six class rates differ from one another,
         // so two classes swapped in the lookup would show.
         for (const char* g : {"SERVE", "DRINK", "SERVE1", "SERVE2", "SERVE3", "GOODS1", "OTHER"}) AddItem(in, g, g);
         Json m = MemberJson(100, 100);
         m["serveRebate"] = 81;
         m["goodsRebate"] = 82;
         m["serveRebate1"] = 83;
         m["serveRebate2"] = 84;
         m["serveRebate3"] = 85.5;
         m["goodsRebate1"] = 86;
         PayByCard(in, m);
         return in;
       },
       [](const CalcOutput& out) {
         // Types 1 and 2 take serveRebate and goodsRebate, types 3 to 5 take serveRebate1 to
         // serveRebate3, and type 6 takes goodsRebate1. OTHER has type 9 and no rate of its own.
         std::map<std::string, double> want = {{"SERVE", 81},  {"DRINK", 82},  {"SERVE1", 83}, {"SERVE2", 84},
                                               {"SERVE3", 85.5}, {"GOODS1", 86}, {"OTHER", 100}};
         for (const auto& [id, rate] : want) EXPECT_EQ(Row(out, id).client_goods_rebate, rate) << id;
         EXPECT_EQ(Row(out, "SERVE3").remark, "会员折扣(85.5)");
         EXPECT_EQ(Row(out, "OTHER").remark, "");
       }},
      {"goods that may not be discounted keep 100 under every discount",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "NET");
         ManualDiscount(in, 80);
         PayByCard(in, MemberJson(90, 90));
         return in;
       },
       [](const CalcOutput& out) {
         const auto& r = Row(out, "C1");
         EXPECT_EQ(r.rebate, 100);
         EXPECT_EQ(r.gathering_sum, 40);
         EXPECT_EQ(Calc(out, "C1").client_rebate, 100);
       }},
      {"a discount line's 32-bit rate takes part as the float it holds",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         ManualDiscount(in, 88.8f);
         return in;
       },
       [](const CalcOutput& out) {
         // The float is widened to a double and not rounded back, in the rate and in the remark
         // alike.
         const auto& r = Row(out, "C1");
         EXPECT_EQ(r.checkout_rebate, 88.80000305175781);
         EXPECT_EQ(r.remark, "结账折扣(88.80000305175781)");
       }},
      {"of two manual discount lines the later wins and alone records the saving",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         ManualDiscount(in, 80, "HAND1");
         ManualDiscount(in, 90, "HAND2");
         return in;
       },
       [](const CalcOutput& out) {
         // Manual discounts do not multiply, as 80 and 90 together would give 72. HAND1 is set to
         // 0 instead of keeping its leftover -1, so a saving from an earlier calculation cannot
         // survive on it.
         EXPECT_EQ(Row(out, "C1").rebate, 90);
         EXPECT_EQ(Line(out, "HAND1").rebate_money, 0);
         EXPECT_EQ(Line(out, "HAND2").rebate_money, 10);
       }},
      {"a whole-bill ticket discount sets the ticket rate and its line the saving",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         auto& l = AddLine(in, "TD", store::kPayDiscount);
         l.discount_operation_type = 3;
         l.rebate = 80;
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").ticket_rebate, 80);
         EXPECT_EQ(Row(out, "C1").gathering_sum, 80);
         EXPECT_EQ(Row(out, "C1").remark, "券折扣(80)");
         EXPECT_EQ(Line(out, "TD").rebate_money, 20);
       }},
      {"an item given free collects nothing, keeps 100 rates and is marked [赠送]",
       [] {
         auto in = Shop();
         // Manual discount, member rate and VIP price are all present in this case, and being
         // given free overrides each of them. The receivable sum still shows the value of 200 that
         // was given away.
         AddItem(in, "C1", "SERVE", 2).is_present = 1;
         ManualDiscount(in, 80);
         PayByCard(in, MemberJson(90, 90), 0, 1);
         in.goods[0].vip_price = 70;
         return in;
       },
       [](const CalcOutput& out) {
         const auto& r = Row(out, "C1");
         EXPECT_EQ(r.gathering_sum, 0);
         EXPECT_EQ(r.receivable_sum, 200);
         EXPECT_EQ(r.price, 100);
         EXPECT_EQ(r.rebate, 100);
         EXPECT_EQ(r.checkout_rebate, 100);
         EXPECT_EQ(r.client_goods_rebate, 100);
         EXPECT_EQ(r.ticket_rebate, 100);
         EXPECT_EQ(r.promotion_rebate, 100);
         EXPECT_EQ(r.is_to_go, 0);
         EXPECT_EQ(r.remark, "[赠送]");
       }},
      {"a returned item keeps the list price and no VIP price",
       [] {
         auto in = Shop();
         // A set back_consume_id marks the item as returned. Without it the member's VIP price of
         // 70 would apply.
         AddItem(in, "C1", "SERVE").back_consume_id = "C1";
         PayByCard(in, MemberJson(100, 100), 0, 1);
         in.goods[0].vip_price = 70;
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").receivable_sum, 100);
         EXPECT_EQ(Row(out, "C1").is_to_go, 0);
       }},
      {"bills are priced in request order, a bill named twice once",
       [] {
         auto in = Shop();
         // R2 comes first and again last; it is priced at its first place only. The items and the
         // goods ids both follow this order, although C1 was added before C2.
         in.receive_ids = {"R2", "R1", "R2"};
         AddItem(in, "C1", "SERVE", 1, "R1");
         AddItem(in, "C2", "DRINK", 1, "R2");
         return in;
       },
       [](const CalcOutput& out) {
         ASSERT_EQ(out.consumes.size(), 2u);
         EXPECT_EQ(out.consumes[0].id, "C2");
         EXPECT_EQ(out.consumes[1].id, "C1");
         EXPECT_EQ(out.calc.goods_ids, (std::vector<std::string>{"DRINK", "SERVE"}));
       }},
      {"only the requested items are written; the others are still priced",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         AddItem(in, "C2", "DRINK");
         // An empty list means every item is written. Naming C2 narrows only the rows returned: C1
         // is missing there but still has its price among the calculated bills.
         in.consume_ids = {"C2"};
         return in;
       },
       [](const CalcOutput& out) {
         ASSERT_EQ(out.consumes.size(), 1u);
         EXPECT_EQ(out.consumes[0].id, "C2");
         EXPECT_EQ(Calc(out, "C1").current_price, 100);
       }},
  });
}

// ---- prices: time of day, VIP, timed goods ----

store::GoodsTime Period(const char* goods, const char* from, const char* to, double price, double client_price = 0) {
  // Only the time of day counts; the date is a filler. A period whose end lies before its start
  // runs over midnight, so 22:00 to 02:00 holds 23:30.
  store::GoodsTime t;
  t.goods_id = goods;
  t.star_period_time = Dt((std::string("2000-01-01 ") + from).c_str());
  t.end_period_time = Dt((std::string("2000-01-01 ") + to).c_str());
  t.start_times_price = price;
  t.client_start_times_price = client_price;
  return t;
}

TEST(CheckoutCalc, Prices) {
  RunCases({
      {"the last time-of-day period holding the entry time sets the price",
       [] {
         // C1 entered at 14:00 and lies in the first two periods, where the later row wins with
         // 120. C2 at 10:00 lies in none and keeps the list price of 100. C3 at 23:30 falls in the
         // period over midnight.
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         AddItem(in, "C2", "SERVE").enter_datetime = Dt("2019-05-01 10:00:00");
         AddItem(in, "C3", "SERVE").enter_datetime = Dt("2019-05-01 23:30:00");
         in.goods_times = {Period("SERVE", "12:00:00", "18:00:00", 110), Period("SERVE", "13:00:00", "15:00:00", 120),
                           Period("SERVE", "22:00:00", "02:00:00", 150)};
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").price, 120);
         EXPECT_EQ(Row(out, "C1").old_price, 120);
         EXPECT_EQ(Row(out, "C2").price, 100);
         EXPECT_EQ(Row(out, "C3").price, 150);
       }},
      {"a member paying by card gets the goods' VIP price; the VIP sum goes to the card line",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE", 2);
         in.goods[0].vip_price = 80;
         PayByCard(in, MemberJson(100, 100), 160, 1);
         return in;
       },
       [](const CalcOutput& out) {
         // Unlike a rate, a VIP price lowers the receivable sum as well: 2 * 80 = 160 against an
         // old sum of 200. The difference of 40 is the saving recorded on the card line.
         const auto& r = Row(out, "C1");
         EXPECT_EQ(r.is_to_go, 1);
         EXPECT_EQ(r.old_price, 100);
         EXPECT_EQ(r.price, 80);
         EXPECT_EQ(r.old_sum, 200);
         EXPECT_EQ(r.receivable_sum, 160);
         EXPECT_EQ(Line(out, "CARD").rebate_money, 40);
       }},
      {"a time-of-day member price beats the goods' VIP price; a card type's member price beats both",
       [] {
         // SERVE has no card type price, so its period's member price of 75 beats the goods' 80.
         // DRINK has 30 on the goods and 31 in the period, but the card type's 25 beats both. The
         // old prices still come from the period, 110 and 35.
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         AddItem(in, "C2", "DRINK");
         in.goods[0].vip_price = 80;
         in.goods[1].vip_price = 30;
         in.goods_times = {Period("SERVE", "12:00:00", "18:00:00", 110, 75), Period("DRINK", "12:00:00", "18:00:00", 35, 31)};
         // Its hours, 08:00 to 09:00, do not hold the entry at 14:00, so the price of 20 must be
         // passed over. The next row has no hours and holds at any time.
         store::ClientPriceDTO outside{"DRINK", "VIP", 20, Dt("2000-01-01 08:00:00"), Dt("2000-01-01 09:00:00")};
         store::ClientPriceDTO all_day{"DRINK", "VIP", 25, std::nullopt, std::nullopt};
         in.client_prices = {outside, all_day};
         PayByCard(in, MemberJson(100, 100), 0, 1);
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").price, 75);
         EXPECT_EQ(Row(out, "C1").old_price, 110);
         EXPECT_EQ(Row(out, "C2").price, 25);
         EXPECT_EQ(Row(out, "C2").old_price, 35);
       }},
      {"a goods whose VIP price is 0 with no matching rows is priced 0 for the member",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         // The goods' VIP price was left unset. Once the card type grants VIP prices, that 0 is
         // charged as a price and does not fall back to the list price.
         PayByCard(in, MemberJson(100, 100), 0, 1);
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").price, 0);
         EXPECT_EQ(Row(out, "C1").is_to_go, 1);
       }},
      {"a member with balance 0 gets no VIP price when the parameter takes it away",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         in.goods[0].vip_price = 80;
         PayByCard(in, MemberJson(100, 100, 0), 0, 1);
         // Set to true, this parameter withholds the VIP price at balance 0.
         in.system.can_has_rebate_or_vip_price_when_no_money = true;
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").price, 100);
         EXPECT_EQ(Row(out, "C1").is_to_go, 0);
       }},
      {"a card type without VIP prices gives none",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         in.goods[0].vip_price = 80;
         PayByCard(in, MemberJson(100, 100), 0, 0);
         return in;
       },
       [](const CalcOutput& out) { EXPECT_EQ(Row(out, "C1").price, 100); }},
      {"a member not paying by card gets VIP prices by the no-cash flag, with cash lines only when granted",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         in.goods[0].vip_price = 80;
         MemberDiscountLine(in, MemberJson(100, 100), 1);
         return in;
       },
       [](const CalcOutput& out) {
         // VIP mode needs the member to pay by card, and here there is only a discount line.
         // Nothing else pays either, so the checkout still counts as fully paid by the member, and
         // the no-cash flag is enough for the VIP price.
         EXPECT_FALSE(out.calc.is_vip_mode);
         EXPECT_TRUE(out.calc.is_full_vip_pay);
         EXPECT_EQ(Row(out, "C1").price, 80);
       }},
      {"with a cash line and no grant, a member not paying in full by card gets no VIP price",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         in.goods[0].vip_price = 80;
         MemberDiscountLine(in, MemberJson(100, 100), 1);
         // This general payment is what ends the full member payment. The next case keeps the same
         // line and turns the grant on, which brings the price of 80 back.
         AddLine(in, "CASH", store::kPayGeneral, 50);
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_FALSE(out.calc.is_full_vip_pay);
         EXPECT_EQ(Row(out, "C1").price, 100);
       }},
      {"with a cash line and the grant, the VIP price applies",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         in.goods[0].vip_price = 80;
         MemberDiscountLine(in, MemberJson(100, 100), 1);
         AddLine(in, "CASH", store::kPayGeneral, 50);
         in.system.is_use_client_price_grant_checkout = true;
         return in;
       },
       [](const CalcOutput& out) { EXPECT_EQ(Row(out, "C1").price, 80); }},
  });
}

// Prices a room item started at `start` and ended at `end` ("" = still running at 14:00).
std::function<CalcInput()> RoomUsed(const char* start, const char* end, int timing_type = 1) {
  // The returned function keeps copies of the pointers and not of the text, so pass string
  // literals. An empty start or end leaves that time unset.
  return [=] {
    auto in = Shop();
    // The room is replaced before the item is added, because AddItem looks it up and copies from
    // it.
    in.goods.back() = Room(timing_type);
    auto& a = AddItem(in, "C1", "ROOM");
    if (*start) a.start_datetime = Dt(start);
    if (*end) a.end_datetime = Dt(end);
    return in;
  };
}

std::function<void(const CalcOutput&)> Charged(double price, double amount = 1) {
  return [=](const CalcOutput& out) {
    EXPECT_EQ(Row(out, "C1").price, price);
    EXPECT_EQ(Row(out, "C1").amount, amount);
  };
}

TEST(CheckoutCalc, TimedGoods) {
  // After the first 60 minutes each started half hour costs 30: 91 minutes are 31 over, so two
  // blocks and 160. A single second over already starts a block. The room still in use ran from
  // 12:59 to the shop's 14:00, which is 61 minutes and 130.
  RunCases({
      {"5 minutes in the grace time cost 0", RoomUsed("2019-05-01 12:00:00", "2019-05-01 12:05:00"), Charged(0)},
      {"60 minutes cost the first block", RoomUsed("2019-05-01 12:00:00", "2019-05-01 13:00:00"), Charged(100)},
      {"61 minutes add one block", RoomUsed("2019-05-01 12:00:00", "2019-05-01 13:01:00"), Charged(130)},
      {"91 minutes add two blocks", RoomUsed("2019-05-01 12:00:00", "2019-05-01 13:31:00"), Charged(160)},
      {"60 minutes and a second are a started block", RoomUsed("2019-05-01 12:00:00", "2019-05-01 13:00:01"),
       Charged(130)},
      {"a room still in use is charged up to now", RoomUsed("2019-05-01 12:59:00", ""), Charged(130)},
      {"charged by quantity: the amount becomes the money, the price the block price",
       RoomUsed("2019-05-01 12:00:00", "2019-05-01 13:31:00", 2), Charged(30, 160)},
      {"charged by quantity within the grace time: nothing", RoomUsed("2019-05-01 12:00:00", "2019-05-01 12:05:00", 2),
       Charged(30, 0)},
      {"not started, with a grace time: price 0", RoomUsed("", ""), Charged(0)},
      {"not started, charged by quantity: the block price and amount 0", RoomUsed("", "", 2), Charged(30, 0)},
      {"a period holding the start time replaces the first block",
       [] {
         // The input function is called at once, so the period can be added to its result. The
         // start at 12:00 lies in the period, whose first block is 90 minutes for 90; one more
         // block makes 91 minutes cost 120 instead of 160.
         auto in = RoomUsed("2019-05-01 12:00:00", "2019-05-01 13:31:00")();
         auto p = Period("ROOM", "11:00:00", "12:30:00", 90);
         p.start_times = 90;
         in.goods_times = {p};
         return in;
       },
       // The entry time (14:00) is outside the period, so the list price stays the base.
       Charged(120)},
      {"the timed price overrides a VIP price",
       [] {
         auto in = RoomUsed("2019-05-01 12:00:00", "2019-05-01 13:00:00")();
         in.goods.back().vip_price = 10;
         PayByCard(in, MemberJson(100, 100), 0, 1);
         return in;
       },
       [](const CalcOutput& out) {
         // The VIP price of 10 has no effect on the hour's 100. Equal old and receivable sums mean
         // that no VIP saving is left to record for this item.
         EXPECT_EQ(Row(out, "C1").price, 100);
         EXPECT_EQ(Row(out, "C1").old_sum, Row(out, "C1").receivable_sum);
       }},
  });
}

// ---- promotions ----

TEST(CheckoutCalc, Promotions) {
  RunCases({
      {"a promotion without member applies its rates that are in use",
       [] {
         // SERVE is charged at 80 and saves 20. DRINK saves nothing, so the line's 20 comes from
         // SERVE alone.
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         AddItem(in, "C2", "DRINK");
         Promotion(in, PromotionJson(80, 1, 1));
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").promotion_rebate, 80);
         EXPECT_EQ(Row(out, "C1").remark, "促销折扣(80)");
         EXPECT_EQ(Row(out, "C2").promotion_rebate, 100);  // goodsRebate not in use
         EXPECT_EQ(Line(out, "PROMO").rebate_money, 20);
       }},
      {"VIP mode 1 for a member paying by card removes the member rates",
       [] {
         // The member pays by card, so vipMode 1 decides: the promotion's 80 stays and the
         // member's 90 is dropped. The rebateMode of 0 would have dropped both.
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         PayByCard(in, MemberJson(100, 90));
         Promotion(in, PromotionJson(80, 1, 0));
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").client_goods_rebate, 100);
         EXPECT_EQ(Row(out, "C1").promotion_rebate, 80);
       }},
      {"mode 0: neither the member nor the promotion rates apply",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         PayByCard(in, MemberJson(100, 90));
         // rebateMode 2 would keep both rates, but it is not consulted for a member paying by
         // card.
         Promotion(in, PromotionJson(80, 0, 2));
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").client_goods_rebate, 100);
         EXPECT_EQ(Row(out, "C1").promotion_rebate, 100);
         EXPECT_EQ(Row(out, "C1").gathering_sum, 100);
       }},
      {"mode 2 with client rebate 50 turns a promotion rate 80 into 40 and keeps the member rate",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         PayByCard(in, MemberJson(100, 90));
         Promotion(in, PromotionJson(80, 2, 0, 50));
         return in;
       },
       [](const CalcOutput& out) {
         // The promotion's own client rate scales it to 80 * 50 / 100 = 40. With the member's 90
         // the item ends at 90 * 40 / 100 = 36.
         EXPECT_EQ(Row(out, "C1").client_goods_rebate, 90);
         EXPECT_EQ(Row(out, "C1").promotion_rebate, 40);
         EXPECT_EQ(Row(out, "C1").rebate, 36);
         EXPECT_EQ(Row(out, "C1").remark, "会员折扣(90)促销折扣(40)");
       }},
      {"a member not paying by card follows the rebate mode",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         MemberDiscountLine(in, MemberJson(100, 90));
         // Here vipMode is 0 and would remove both rates. The promotion's 80 shows that rebateMode
         // 1 was followed instead.
         Promotion(in, PromotionJson(80, 0, 1));
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").client_goods_rebate, 100);
         EXPECT_EQ(Row(out, "C1").promotion_rebate, 80);
       }},
      {"a card with nothing left falls back to mode 0 when the parameter says so",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         PayByCard(in, MemberJson(100, 90, 0));
         // Both modes are 2, which would keep the member's and the promotion's rates. Only the
         // balance of 0 together with the parameter leads to neither being applied.
         Promotion(in, PromotionJson(80, 2, 2));
         in.system.can_has_rebate_or_vip_price_when_no_money = true;
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").client_goods_rebate, 100);
         EXPECT_EQ(Row(out, "C1").promotion_rebate, 100);
       }},
      {"each bill's promotion line records that bill's saving only",
       [] {
         auto in = Shop();
         in.receive_ids = {"R1", "R2"};
         AddItem(in, "C1", "SERVE", 1, "R1");
         AddItem(in, "C2", "SERVE", 2, "R2");
         // R1 saves 20% of 100 and R2 saves 10% of 200, so each line has to show 20. Recording the
         // sum over both bills would show 40 on them.
         Promotion(in, PromotionJson(80, 1, 1), "R1", "P-R1");
         Promotion(in, PromotionJson(90, 1, 1), "R2", "P-R2");
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").promotion_rebate, 80);
         EXPECT_EQ(Row(out, "C2").promotion_rebate, 90);
         EXPECT_EQ(Line(out, "P-R1").rebate_money, 20);
         EXPECT_EQ(Line(out, "P-R2").rebate_money, 20);
       }},
      {"a promotion line that cannot be read is skipped",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         Promotion(in, PromotionJson(80, 1, 1));
         // The promotion line was added last, so this spoils its record and nothing else.
         in.lines.back().extend_info = "{not json";
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_FALSE(out.calc.receives[0].is_promotion);
         EXPECT_EQ(Row(out, "C1").promotion_rebate, 100);
         // An unreadable line still belongs to a bill being calculated, so its leftover saving is
         // cleared to 0.
         EXPECT_EQ(Line(out, "PROMO").rebate_money, 0);
       }},
  });
}

// ---- tickets ----

TEST(CheckoutCalc, Tickets) {
  RunCases({
      {"a money ticket of 50 on an item of 30 covers 30",
       [] {
         auto in = Shop();
         // The price is changed before the item is added, since the item copies it.
         in.goods[1].price = 30;
         AddItem(in, "C1", "DRINK");
         ItemTicket(in, "C1", "CASH50", 0, 50, {"K1"});
         return in;
       },
       [](const CalcOutput& out) {
         // A money ticket pays for the item and does not discount it: the gathered sum stays at 30
         // and the ticket covers it. The ticket keeps its face value of 50 in old_money, while
         // money holds the 30 used.
         EXPECT_EQ(Row(out, "C1").ticket_money, 30);
         EXPECT_EQ(Row(out, "C1").gathering_sum, 30);
         EXPECT_EQ(TicketOf(out, "K1").money, 30);
         EXPECT_EQ(TicketOf(out, "K1").old_money, 50);
         EXPECT_EQ(Line(out, "T-C1-CASH50").money, 30);
       }},
      {"two money tickets of 50 on an item of 80: the first in full, the second 30",
       [] {
         auto in = Shop();
         in.goods[4].price = 80;
         AddItem(in, "C1", "SERVE3");
         ItemTicket(in, "C1", "CASH50", 0, 50, {"K1", "K2"});
         return in;
       },
       [](const CalcOutput& out) {
         // The tickets are used up in order: K1 covers 50 and K2 the remaining 30. The line then
         // carries 80, the amount due counts it as paid, and nothing is left.
         EXPECT_EQ(Row(out, "C1").ticket_money, 80);
         EXPECT_EQ(TicketOf(out, "K1").money, 50);
         EXPECT_EQ(TicketOf(out, "K2").money, 30);
         EXPECT_EQ(Line(out, "T-C1-CASH50").money, 80);
         EXPECT_DOUBLE_EQ(ConsumeMoneyDue(out), 0);
       }},
      {"a free-item ticket covers the item at its stored price",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         ItemTicket(in, "C1", "FREE", 4, 0, {"K1"});
         return in;
       },
       [](const CalcOutput& out) {
         // The ticket started with both amounts at 0. The item's price of 100 is written to the
         // ticket and to the line that carries it.
         EXPECT_EQ(Row(out, "C1").ticket_money, 100);
         EXPECT_EQ(TicketOf(out, "K1").money, 100);
         EXPECT_EQ(TicketOf(out, "K1").old_money, 100);
         EXPECT_EQ(Line(out, "T-C1-FREE").money, 100);
       }},
      {"a one-item discount ticket sets the ticket rate; its line records the saving, the whole-bill sum does not",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         ItemTicket(in, "C1", "D80", 2, 80, {"K1"});
         // A whole-bill discount of 50 competes with the item's own ticket of 80. The item's
         // ticket wins and the two do not multiply, so this line has saved nothing and ends at 0.
         auto& l = AddLine(in, "TD", store::kPayDiscount);
         l.discount_operation_type = 3;
         l.rebate = 50;
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").ticket_rebate, 80);
         EXPECT_EQ(Row(out, "C1").gathering_sum, 80);
         EXPECT_EQ(Row(out, "C1").remark, "券折扣(80)");
         EXPECT_EQ(Line(out, "T-C1-D80").rebate_money, 20);
         EXPECT_EQ(Line(out, "TD").rebate_money, 0);
       }},
      {"without a money ticket the stored ticket money stays",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         // Set on the stored row. The calculation replaces the ticket money only when a money or
         // free-item ticket covers the item.
         in.consumes[0].ticket_money = 7;
         return in;
       },
       [](const CalcOutput& out) { EXPECT_EQ(Row(out, "C1").ticket_money, 7); }},
  });
}

// ---- the money each discount saved ----

TEST(CheckoutCalc, DiscountMoney) {
  RunCases({
      {"promotion 80 and member 90 on 100: the promotion line saves 20, the member line 8, 72 is collected",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         MemberDiscountLine(in, MemberJson(100, 90));
         Promotion(in, PromotionJson(80, 2, 2));
         return in;
       },
       [](const CalcOutput& out) {
         // The promotion is taken first: 100 falls to 80 and saves 20. The member's 90% is then
         // taken of the 80 and saves 8. Counted the other way round, the lines would show 18 and
         // 10.
         EXPECT_EQ(Row(out, "C1").gathering_sum, 72);
         EXPECT_EQ(Line(out, "PROMO").rebate_money, 20);
         EXPECT_EQ(Line(out, "MD").rebate_money, 8);
       }},
      {"the VIP saving is split over the member card lines by their money",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE", 3);
         in.goods[0].vip_price = 90;
         PayByCard(in, MemberJson(100, 100), 180, 1);
         auto& second = AddLine(in, "CARD2", store::kPayMemberCard, 90);
         second.client_id = "M1";
         return in;
       },
       [](const CalcOutput& out) {
         // Three items save 10 each, 30 in all. The card lines carry 180 and 90, two thirds and
         // one third of the 270, so they get 20 and 10.
         EXPECT_EQ(Line(out, "CARD").rebate_money, 20);
         EXPECT_EQ(Line(out, "CARD2").rebate_money, 10);
       }},
      {"each bill's promotion line saves what that bill's promotion took, not the group's sum",
       [] {
         auto in = Shop();
         in.receive_ids = {"R1", "R2"};
         AddItem(in, "C1", "SERVE");
         AddItem(in, "C2", "SERVE", 2, "R2");
         Promotion(in, PromotionJson(80, 1, 1), "R1", "PROMO1");
         Promotion(in, PromotionJson(90, 1, 1), "R2", "PROMO2");
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Line(out, "PROMO1").rebate_money, 20);
         EXPECT_EQ(Line(out, "PROMO2").rebate_money, 20);
         // R2 holds two items at 100, so 10% off takes 20 and leaves 180.
         EXPECT_EQ(Row(out, "C2").gathering_sum, 180);
       }},
      {"the member's saving goes to the member discount line once, over every bill",
       [] {
         auto in = Shop();
         in.receive_ids = {"R1", "R2"};
         AddItem(in, "C1", "SERVE");
         AddItem(in, "C2", "SERVE", 1, "R2");
         MemberDiscountLine(in, MemberJson(100, 90));
         return in;
       },
       [](const CalcOutput& out) {
         // Each bill saves 10 through the member, and the single member line collects both.
         EXPECT_EQ(Line(out, "MD").rebate_money, 20);
         EXPECT_EQ(Row(out, "C1").gathering_sum + Row(out, "C2").gathering_sum, 180);
       }},
      {"bills without items set every discount, promotion and card line to 0",
       [] {
         auto in = Shop();
         ManualDiscount(in, 80);
         Promotion(in, PromotionJson(80, 1, 1));
         PayByCard(in, MemberJson(100, 90), 50);
         auto& cash = AddLine(in, "CASH", store::kPayGeneral, 20);
         // Differs from the -1 the other lines start with. A general payment is not a discount,
         // promotion or card line, so its 3 must stay, just as the card line must keep its money
         // of 50.
         cash.rebate_money = 3;
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_TRUE(out.consumes.empty());
         EXPECT_EQ(Line(out, "HAND").rebate_money, 0);
         EXPECT_EQ(Line(out, "PROMO").rebate_money, 0);
         EXPECT_EQ(Line(out, "CARD").rebate_money, 0);
         EXPECT_EQ(Line(out, "CARD").money, 50);
         EXPECT_EQ(Line(out, "CASH").rebate_money, 3);
       }},
      {"a promotion line of a bill outside the calculation keeps its saving",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         // R9 is not among the requested bills, so the line neither discounts C1 nor is reset, and
         // its -1 remains.
         Promotion(in, PromotionJson(80, 1, 1), "R9");
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_EQ(Row(out, "C1").promotion_rebate, 100);
         EXPECT_EQ(Line(out, "PROMO").rebate_money, -1);
       }},
  });
}

// ---- the member ----

TEST(CheckoutCalc, Member) {
  RunCases({
      {"a credit line names the member inside its credit record",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         auto& l = AddLine(in, "CREDIT", store::kPayCredit, 100);
         l.client_id = "M1";
         // A credit line holds the credit record with the member one level down, under clientDTO.
         // A member found there counts as one paying by card, so VIP mode is on.
         l.extend_info = Json{{"id", "CR1"}, {"money", 100}, {"clientDTO", MemberJson(100, 90)}}.dump();
         in.top_client_line = l;
         in.card_type = Card(0, 0);
         return in;
       },
       [](const CalcOutput& out) {
         ASSERT_TRUE(out.calc.client.has_value());
         EXPECT_TRUE(out.calc.is_vip_mode);
         EXPECT_EQ(Row(out, "C1").client_goods_rebate, 90);
       }},
      {"a credit record without a member leaves the checkout without one",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         auto& l = AddLine(in, "CREDIT", store::kPayCredit, 100);
         l.client_id = "U1";
         // The line has a client id, but without a member record no rates can be read. No card
         // type is set in this case, and none is needed when there is no member.
         l.extend_info = Json{{"id", "CR1"}, {"money", 100}, {"clientDTO", nullptr}}.dump();
         in.top_client_line = l;
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_FALSE(out.calc.client.has_value());
         EXPECT_EQ(Row(out, "C1").gathering_sum, 100);
       }},
      {"the member asked of the cloud prices the bill when no line names one",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         // With no payment line at all, the requested member is treated as paying the whole bill
         // by card, so both flags are true and the rate of 85 applies.
         in.requested_member = *ReadClientInfo(MemberJson(100, 85).dump());
         in.card_type = Card(0, 0);
         return in;
       },
       [](const CalcOutput& out) {
         EXPECT_TRUE(out.calc.is_vip_mode);
         EXPECT_TRUE(out.calc.is_full_vip_pay);
         EXPECT_EQ(Row(out, "C1").gathering_sum, 85);
       }},
      {"a line's member wins over the one the request names",
       [] {
         auto in = Shop();
         AddItem(in, "C1", "SERVE");
         MemberDiscountLine(in, MemberJson(100, 90));
         in.requested_member = *ReadClientInfo(MemberJson(100, 50).dump());
         // The card type still comes from the line's set-up. The sum of 90 shows that the
         // requested member's 50 was neither used nor multiplied in.
         return in;
       },
       [](const CalcOutput& out) { EXPECT_EQ(Row(out, "C1").gathering_sum, 90); }},
  });
}

// Once a member is known, the card type is required. The calculation returns a not-found error and
// does not price the bill without VIP rules.
TEST(CheckoutCalc, MemberWithoutCardTypeIsAnError) {
  auto in = Shop();
  AddItem(in, "C1", "SERVE");
  MemberDiscountLine(in, MemberJson(100, 90));
  in.card_type.reset();
  auto out = CalcCheckout(in);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().kind, ErrorKind::kNotFound);
}

// ---- the amount still due ----

TEST(CheckoutCalc, AmountDue) {
  auto in = Shop();
  AddItem(in, "C1", "DRINK");
  AddItem(in, "C2", "SERVE").is_present = 1;
  ManualDiscount(in, 90);
  AddLine(in, "CASH", store::kPayGeneral, 10);
  // A line with available 0 is a payment still pending and must not lower the amount due.
  AddLine(in, "PENDING", store::kPayMemberCard, 5).available = 0;
  AddLine(in, "GIFT", store::kPayPresent, 100);
  auto out = CalcCheckout(in);
  ASSERT_TRUE(out.has_value());
  // 29.969999999999995 collected, 10 paid; the pending card line and the free item's line do not count.
  EXPECT_EQ(ConsumeMoneyDue(*out), (100 * 29.969999999999995 - 100 * 10.0) / 100);
  // The remainder is 19.97 short of a rounding error, and the expected value above repeats the
  // multiply, subtract and divide in the same order so that the doubles match exactly.
  EXPECT_GT(ConsumeMoneyDue(*out), 0);
}

// ---- reading the records lines carry ----

TEST(CheckoutLineInfo, ReadsWhatTheLinesCarry) {
  // Keys are matched without regard to case, as ID and REBATE show, and fields the reader does not
  // use, such as the array here, are ignored.
  auto m = ReadClientInfo(R"({"ID":"M1","canCostMoney":12.5,"REBATE":95,"bornDate":"2000-01-01","extra":[1]})");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->id, "M1");
  EXPECT_EQ(m->can_cost_money, 12.5);
  EXPECT_EQ(m->rebate, 95);
  EXPECT_EQ(m->serve_rebate, 100);  // absent: no discount

  // Empty text, a record that is not an object and a rate given as a string are all refused as a
  // whole; no half-filled member comes back.
  EXPECT_FALSE(ReadClientInfo("").has_value());
  EXPECT_FALSE(ReadClientInfo("[]").has_value());
  EXPECT_FALSE(ReadClientInfo(R"({"id":"M1","rebate":"95"})").has_value());

  auto p = ReadPromotionInfo(R"({"ID":"P1","serveRebate":80,"isUseServeRebate":1,"vipMode":2})");
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->serve_rebate, 80);
  EXPECT_EQ(p->vip_mode, 2);
  // A mode has to be a whole number, so 1.5 makes the record unreadable and is not cut to 1.
  EXPECT_FALSE(ReadPromotionInfo(R"({"vipMode":1.5})").has_value());

  auto t = ReadTicketTypeInfo(R"({"id":"T1","money":50,"factorType":0})");
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->money, 50);

  // A default line carries no record, and that yields no member instead of an error.
  EXPECT_FALSE(MemberOfLine(store::ProPaymentList{}).has_value());
}

}  // namespace calculation_test
}  // namespace spa::checkout
