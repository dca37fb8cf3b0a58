/*
 * Prices the items of one checkout and works out what its discount, ticket and member card lines
 * are worth. CalcCheckout drives it: Prepare gathers member, bills and whole-bill rates into a
 * CalcDTO, CalcRebates sets each item's rates, and CalcPrice its unit prices and amount.
 * WriteConsume turns both into row columns, WriteTickets spreads a row's ticket money over its
 * tickets, and WriteLines derives the savings from the finished rows, so the order matters. The
 * input stays untouched; results are copies in CalcOutput, which ConsumeMoneyDue reads afterwards.
 */
#include "checkout/calculation.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "checkout/line_info.hpp"
#include "core/money.hpp"
#include "core/timeofday.hpp"

namespace spa::checkout {

DiscountDTO PlainDiscount() { return DiscountDTO{}; }

// The factor of 100 keeps promotion mode 2 neutral until a line sets its own: 100 * 80 / 100
// leaves 80, whereas PlainDiscount's 0 would turn every class rate to 0.
DiscountDTO PromotionDiscount() {
  DiscountDTO d;
  d.client_rebate = 100;
  return d;
}

namespace {

// Maps a goods type to its rate field. The length test rejects an empty id before [0] is read and
// keeps "10" from matching '1'. The pointer refers into d and lasts only as long as d.
double* ClassRateOf(DiscountDTO& d, const std::string& goods_type_id) {
  if (goods_type_id.size() != 1) return nullptr;
  switch (goods_type_id[0]) {
    case '1': return &d.serve_rebate;
    case '2': return &d.goods_rebate;
    case '3': return &d.serve_rebate1;
    case '4': return &d.serve_rebate2;
    case '5': return &d.serve_rebate3;
    case '6': return &d.goods_rebate1;
    default: return nullptr;
  }
}

void SetClassRates(DiscountDTO& d, double rate) {
  d.goods_rebate = d.serve_rebate = d.goods_rebate1 = rate;
  d.serve_rebate1 = d.serve_rebate2 = d.serve_rebate3 = rate;
}

// Leaves client_rebate out, so mode 2 in CalcRebates can scale the classes by that factor without
// scaling the factor itself.
template <typename F>
void ForEachClassRate(DiscountDTO& d, F f) {
  for (double* r : {&d.goods_rebate, &d.serve_rebate, &d.goods_rebate1, &d.serve_rebate1, &d.serve_rebate2,
                    &d.serve_rebate3}) {
    f(*r);
  }
}

std::string TimeOf(const store::OptDatetime& t) { return t ? core::FormatTimeOfDay(t->Time()) : std::string(); }

// Whether t's time of day lies in the daily period [start, end].
bool InPeriod(const store::OptDatetime& t, const store::OptDatetime& start, const store::OptDatetime& end) {
  if (!t) return false;
  return core::IsMatchTime(TimeOf(t), TimeOf(start), TimeOf(end));
}

// Whole minutes plus the rest as a fraction, as the terminals measure a running service.
double Minutes(core::WallDuration d) {
  // Ticks count nanoseconds here: 90 s is 90e9 ticks, so whole is 1, rest 30e9 and the result 1.5.
  const core::WallTicks per_minute = core::WallTicks(60) * 1'000'000'000;
  core::WallTicks ticks = d.count();
  core::WallTicks whole = ticks / per_minute;
  core::WallTicks rest = ticks % per_minute;
  return static_cast<double>(whole) + static_cast<double>(rest) / 60e9;
}

// Ids in a comma-separated ticket list, empty pieces not counted.
int CountIDs(const std::string& list) {
  int n = 0;
  std::size_t start = 0;
  // "a,,b" counts 2 and an empty list 0; the last round sets start past size(), which ends the
  // loop.
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) ++n;
    start = end + 1;
  }
  return n;
}

const store::Goods* FindGoods(const std::vector<store::Goods>& goods, const std::string& id) {
  for (const auto& g : goods) {
    if (g.id == id) return &g;
  }
  return nullptr;
}

bool Wanted(const std::vector<std::string>& ids, const std::string& id) {
  return ids.empty() || std::find(ids.begin(), ids.end(), id) != ids.end();
}

// ---- preparation ----

CalcConsumeDTO NewCalcConsume(const store::AppointConsume& a, const std::vector<store::ProPaymentList>& lines) {
  CalcConsumeDTO c;
  c.id = a.id;
  c.receive_id = a.receive_id;
  c.goods_id = a.goods_id;
  c.amount = a.amount;
  c.goods_type_id = a.goods_type_id;
  c.goods_type1_id = a.goods_type1_id;
  c.start_datetime = a.start_datetime;
  c.end_datetime = a.end_datetime;
  c.enter_datetime = a.enter_datetime;
  c.is_present = a.is_present;
  c.back_consume_id = a.back_consume_id;
  c.original_price = c.current_price = c.vip_price = a.old_price;
  c.is_can_rebate = a.can_rebate == 1;
  for (const auto& l : lines) {
    if (l.type != store::kPayItemTicket || l.consume_id != c.id) continue;
    auto type = ReadTicketTypeInfo(l.extend_info);
    if (!type) continue;
    // Money tickets add up: 10 per ticket with the ids "a,b" gives 20. A type 2 ticket holds its
    // percentage in money, and the last such line wins. Type 4 covers one unit at the item's
    // stored price.
    switch (type->factor_type) {
      case 0: c.single_ticket_money += type->money * CountIDs(l.ticket_id); break;
      case 2:
        c.single_ticket_rebate = type->money;
        c.has_single_ticket_rebate = true;
        break;
      case 4: c.single_ticket_money += a.old_price; break;
      default: break;
    }
  }
  return c;
}

Result<CalcDTO> Prepare(const CalcInput& in) {
  CalcDTO calc;
  bool has_general = false;
  // Whole-bill discounts; the later line of a kind wins. Member discount lines carry the
  // member, whose rates the member step sets.
  for (const auto& l : in.lines) {
    if (l.type == store::kPayGeneral) has_general = true;
    if (l.type != store::kPayDiscount) continue;
    const double rate = static_cast<double>(l.rebate);
    if (l.discount_operation_type == 1) SetClassRates(calc.checkout_discount, rate);
    if (l.discount_operation_type == 3) SetClassRates(calc.ticket_discount, rate);
  }

  // The member: the first member line, else the member the request named.
  if (in.top_client_line) {
    if (auto m = MemberOfLine(*in.top_client_line)) {
      calc.client = *m;
      // A member named by a discount line does not pay by card, so is_vip_mode stays false and the
      // other promotion mode and card type switch apply.
      calc.is_vip_mode = in.top_client_line->type == store::kPayMemberCard || in.top_client_line->type == store::kPayCredit;
    }
  }
  if (!calc.client && in.requested_member && !in.requested_member->id.empty()) {
    calc.client = *in.requested_member;
    calc.is_vip_mode = true;
  }
  if (calc.client) calc.is_full_vip_pay = !has_general;
  calc.client_discount = calc.client ? MemberDiscount(*calc.client) : PlainDiscount();

  // Bills with their promotions and items; a bill named twice is priced once.
  std::set<std::string> seen;
  for (const auto& rid : in.receive_ids) {
    if (!seen.insert(rid).second) continue;
    CalcReceiveDTO r;
    r.id = rid;
    for (const auto& l : in.lines) {
      if (l.type != store::kPayPromotion || l.receive_id != rid) continue;
      auto p = ReadPromotionInfo(l.extend_info);
      if (!p) continue;
      DiscountDTO& d = r.promotion_discount;
      // Only fields a line flags with 1 are taken over, so several promotion lines on one bill
      // merge, while the two modes below come from the last readable line. Class rates never
      // flagged keep 100.
      if (p->is_use_goods_rebate == 1) d.goods_rebate = p->goods_rebate;
      if (p->is_use_goods_rebate1 == 1) d.goods_rebate1 = p->goods_rebate1;
      if (p->is_use_serve_rebate == 1) d.serve_rebate = p->serve_rebate;
      if (p->is_use_serve_rebate1 == 1) d.serve_rebate1 = p->serve_rebate1;
      if (p->is_use_serve_rebate2 == 1) d.serve_rebate2 = p->serve_rebate2;
      if (p->is_use_serve_rebate3 == 1) d.serve_rebate3 = p->serve_rebate3;
      if (p->is_use_client_rebate == 1) d.client_rebate = p->client_rebate;
      d.vip_mode = p->vip_mode;
      d.rebate_mode = p->rebate_mode;
      r.is_promotion = true;
    }
    for (const auto& a : in.items) {
      if (a.receive_id != rid) continue;
      r.consumes.push_back(NewCalcConsume(a, in.lines));
      if (std::find(calc.goods_ids.begin(), calc.goods_ids.end(), a.goods_id) == calc.goods_ids.end()) {
        calc.goods_ids.push_back(a.goods_id);
      }
    }
    calc.receives.push_back(std::move(r));
  }

  // Member prices.
  if (calc.client) {
    if (!in.card_type) return Fail(Error::NotFound("会员卡类型不存在: " + calc.client->card_type_id));
    calc.is_use_vip_price = calc.is_vip_mode ? in.card_type->is_vip_price == 1 : in.card_type->is_vip_price_by_no_cash == 1;
  }
  return calc;
}

// ---- rates ----

void CalcRebates(CalcDTO& calc, const CalcInput& in) {
  for (auto& r : calc.receives) {
    // Copies, since the mode changes them per bill: one bill's promotion must not alter the
    // member's rates for the next.
    DiscountDTO member = calc.client_discount;
    DiscountDTO promotion = r.promotion_discount;
    if (calc.client && r.is_promotion) {
      int mode = calc.is_vip_mode ? promotion.vip_mode : promotion.rebate_mode;
      // With nothing left on the card, the parameter takes the member's advantages away.
      if (calc.is_vip_mode && calc.client->can_cost_money == 0 && in.system.can_has_rebate_or_vip_price_when_no_money) {
        mode = 0;
      }
      // Decides how member and promotion rates combine on a bill that has both: 0 drops both, 1
      // keeps the promotion only, and 2 keeps both with the promotion scaled by its member factor,
      // so a factor of 90 turns a rate of 80 into 72. Other values leave both as they are.
      if (mode == 0) {
        SetClassRates(member, 100);
        SetClassRates(promotion, 100);
      } else if (mode == 1) {
        SetClassRates(member, 100);
      } else if (mode == 2) {
        const double factor = promotion.client_rebate;
        ForEachClassRate(promotion, [&](double& rate) { rate = factor * rate / 100; });
      }
    }
    for (auto& c : r.consumes) {
      // Items that allow no discount, and free ones, stay at 100 throughout; the continue also
      // skips a one-item ticket's rate.
      if (!c.is_can_rebate || c.is_present == 1) {
        c.checkout_rebate = c.client_goods_rebate = c.ticket_rebate = c.promotion_rebate = 100;
        continue;
      }
      if (calc.client) c.client_rebate = calc.client->rebate;
      if (const double* checkout = ClassRate(calc.checkout_discount, c.goods_type_id)) {
        c.checkout_rebate = *checkout;
        // Dereferenced without a test because ClassRate returns null by goods type alone, and the
        // lookup above succeeded for this type.
        c.client_goods_rebate = *ClassRate(member, c.goods_type_id);
        c.ticket_rebate = *ClassRate(calc.ticket_discount, c.goods_type_id);
        c.promotion_rebate = *ClassRate(promotion, c.goods_type_id);
      }
      // Placed last so that a one-item ticket replaces the whole-bill ticket rate, and applies
      // even to a goods type without a class.
      if (c.has_single_ticket_rebate) c.ticket_rebate = c.single_ticket_rebate;
    }
  }
}

// ---- prices ----

void CalcPrice(CalcConsumeDTO& c, const CalcDTO& calc, const CalcInput& in) {
  const store::Goods* goods = FindGoods(in.goods, c.goods_id);
  const double list_price = goods ? goods->price : 0;
  c.original_price = c.current_price = c.vip_price = list_price;
  // Free and returned items keep the list price.
  if (c.is_present == 1 || !c.back_consume_id.empty()) return;

  // Time-of-day price: the last period holding the entry time.
  const store::GoodsTime* period = nullptr;
  for (const auto& t : in.goods_times) {
    if (t.goods_id == c.goods_id && InPeriod(c.enter_datetime, t.star_period_time, t.end_period_time)) period = &t;
  }
  if (period) c.original_price = c.current_price = period->start_times_price;

  // VIP price: the goods' VIP price, over it the first time-of-day member price, over that
  // the card type's first member price for the entry time.
  bool vip = calc.is_use_vip_price && calc.client;
  if (vip && !calc.is_full_vip_pay && !in.system.is_use_client_price_grant_checkout) vip = false;
  if (vip && calc.client->can_cost_money == 0 && in.system.can_has_rebate_or_vip_price_when_no_money) vip = false;
  if (vip) {
    std::optional<double> price;
    if (goods) price = goods->vip_price;
    for (const auto& t : in.goods_times) {
      if (t.goods_id == c.goods_id && InPeriod(c.enter_datetime, t.star_period_time, t.end_period_time)) {
        price = t.client_start_times_price;
        break;
      }
    }
    for (const auto& p : in.client_prices) {
      if (p.goods_id == c.goods_id && InPeriod(c.enter_datetime, p.start_time, p.end_time)) {
        price = p.vip_price;
        break;
      }
    }
    if (price) {
      c.current_price = c.vip_price = *price;
      c.is_vip_price = true;
    }
  }

  // Timed goods (rooms and the like): a first block, then a price per further block.
  if (!goods || goods->timing_type == 0) return;
  // The goods' own first block is the default. A period holding the start time, not the entry time
  // used above, replaces it, and with no break the last match wins.
  double first_price = goods->start_times_price;
  double first_minutes = goods->start_times;
  for (const auto& t : in.goods_times) {
    if (t.goods_id == c.goods_id && InPeriod(c.start_datetime, t.star_period_time, t.end_period_time)) {
      first_price = t.start_times_price;
      first_minutes = t.start_times;
    }
  }
  const bool by_amount = goods->timing_type == 2;
  double price = 0;
  double amount = c.amount;
  // Without a start time, goods whose time_keeping is 0 or less keep the prices found above.
  // Otherwise the item costs nothing yet, through a price of 0 or, for timing type 2, an amount of
  // 0. A service shorter than time_keeping minutes is treated the same way below.
  if (!c.start_datetime) {
    if (goods->time_keeping <= 0) return;
    if (by_amount) {
      amount = 0;
      price = goods->times_price;
    }
  } else {
    const core::WallTime end = c.end_datetime ? c.end_datetime->Time() : in.now;
    const double minutes = Minutes(end - c.start_datetime->Time());
    if (minutes < goods->time_keeping) {
      if (by_amount) {
        price = goods->times_price;
        amount = 0;
      }
    } else if (minutes > first_minutes) {
      // Every block begun counts in full. With a first block of 60 minutes at 100 and then 40 per
      // 30 minutes, 95 minutes give 100 + 40 * ceil(35 / 30) = 180. A block length of 0 would
      // divide by zero, so only the first price counts then.
      const double v =
          first_price + (goods->times > 0 ? goods->times_price * std::ceil((minutes - first_minutes) / goods->times) : 0);
      if (by_amount) {
        amount = v;
        price = goods->times_price;
      } else {
        price = v;
      }
    } else {
      price = first_price;
    }
  }
  // Replaces both prices set above, a VIP price included; vip_price and is_vip_price keep what
  // that step stored.
  c.original_price = c.current_price = price;
  c.amount = amount;
}

// ---- writing ----

void WriteConsume(store::Consume& row, CalcConsumeDTO& c) {
  const bool free = c.is_present == 1;
  row.old_price = c.original_price;
  row.amount = c.amount;
  double rate = 100;
  if (free) {
    row.checkout_rebate = row.client_goods_rebate = row.ticket_rebate = row.promotion_rebate = 100;
  } else {
    row.checkout_rebate = c.checkout_rebate;
    row.client_goods_rebate = c.client_goods_rebate;
    row.ticket_rebate = c.ticket_rebate;
    row.promotion_rebate = c.promotion_rebate;
    // Rates of 80, 90, 100 and 100 combine to 72. Keep the factors in this order, the / 100 * 100
    // included: regrouping doubles can change the last digits, and the figures must match the
    // terminals'.
    rate = c.checkout_rebate / 100 * 100 * (c.client_goods_rebate / 100) * (c.ticket_rebate / 100) *
           (c.promotion_rebate / 100);
  }
  // This column carries the VIP price mark; WriteLines reads it back to total the VIP saving.
  row.is_to_go = c.is_vip_price ? 1 : 0;
  row.rebate = rate;
  // At 72 percent a price of 50 becomes 36; with an amount of 2, receivable_sum is 100 and
  // gathering_sum 72. A free item keeps its price and receivable_sum but gathers 0.
  row.price = rate * c.current_price / 100;
  row.old_sum = c.amount * c.original_price;
  row.receivable_sum = c.amount * c.current_price;
  row.gathering_sum = free ? 0 : row.price * c.amount;
  if (c.single_ticket_money > 0) row.ticket_money = std::min(c.single_ticket_money, row.gathering_sum);
  row.remark = RebateRemark(c);
  c.receivable_sum = row.receivable_sum;
  c.gathering_sum = row.gathering_sum;
  c.ticket_money = row.ticket_money;
}

// Shares out each row's ticket_money over its tickets in input order. With 30 to cover, two money
// tickets of 20 take 20 and 10; a type 4 ticket takes whatever is left. Tickets of other or
// unknown types are copied with their money as stored.
void WriteTickets(const std::vector<store::Consume>& rows, const CalcInput& in, std::vector<store::Ticket>& out) {
  for (const auto& row : rows) {
    double m = row.ticket_money;
    for (const auto& stored : in.tickets) {
      if (stored.consume_id != row.id) continue;
      store::Ticket t = stored;
      auto type = std::find_if(in.ticket_types.begin(), in.ticket_types.end(),
                               [&](const store::TicketType& tt) { return tt.id == t.type; });
      if (type != in.ticket_types.end()) {
        if (type->factor_type == 0) {
          t.money = std::min(m, t.old_money);
          m -= t.money;
        } else if (type->factor_type == 4) {
          t.money = t.old_money = m;
          m = 0;
        }
      }
      out.push_back(std::move(t));
    }
  }
}

// Gives `sum` to the last of the lines and 0 to the others, so a discount is counted once.
void GiveToLast(std::vector<store::ProPaymentList*>& lines, double sum) {
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i]->rebate_money = i + 1 == lines.size() ? sum : 0;
}

// Splits `sum` over the lines by their money, in whole fen, the rest on the last line.
void SplitByMoney(std::vector<store::ProPaymentList*>& lines, double sum) {
  if (lines.empty()) return;
  double total = 0;
  for (const auto* l : lines) total += l->money;
  double given = 0;
  // A sum of 10 over lines of 1 and 2 gives 3.33 and 10 - 3.33 = 6.67; taking the remainder last
  // keeps the shares adding up to the sum. If the lines' money totals 0, the last line gets
  // everything.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const double share = total > 0 ? core::Decimal(sum * lines[i]->money / total) : 0;
    lines[i]->rebate_money = share;
    given += share;
  }
  lines.back()->rebate_money = lines.size() == 1 ? sum : sum - given;
}

void WriteLines(const std::vector<store::Consume>& rows, const CalcDTO& calc, std::vector<store::ProPaymentList>& lines) {
  double checkout_sum = 0, member_sum = 0, ticket_sum = 0, vip_sum = 0;
  std::unordered_map<std::string, double> promotion_sums;  // per bill
  // Seeding every bill with 0 lets contains() below recognise the bills of this calculation, so
  // promotion lines of other bills stay untouched.
  for (const auto& r : calc.receives) promotion_sums[r.id] = 0;

  for (const auto& row : rows) {
    double m = row.receivable_sum;
    const double t = row.ticket_rebate;
    bool single_rebated = false;
    for (auto& l : lines) {
      if (l.type != store::kPayItemTicket || l.consume_id != row.id) continue;
      auto type = ReadTicketTypeInfo(l.extend_info);
      if (!type) continue;
      if (type->factor_type == 0 || type->factor_type == 4) {
        l.money = row.ticket_money;
      } else if (type->factor_type == 2 && t != 100) {
        // A one-item ticket comes off first and its saving goes on its own line; single_rebated
        // then keeps the same rate from being counted again in ticket_sum.
        l.rebate_money = (100 - t) * m / 100;
        m = m * t / 100;
        single_rebated = true;
      }
    }
    if (row.is_to_go == 1) vip_sum += row.old_sum - row.receivable_sum;
    // Promotion, then the manual discount, then the member's: each saves its part of what
    // the one before left.
    auto take = [&m](double rate, double& sum) {
      if (rate == 100) return;
      sum += (100 - rate) * m / 100;
      m = m * rate / 100;
    };
    // A receivable sum of 100 with promotion 80, manual 90 and member 95 saves 20, then 8, then
    // 3.6, and leaves 68.4. A whole-bill ticket rate takes its part of that remainder.
    take(row.promotion_rebate, promotion_sums[row.receive_id]);
    take(row.checkout_rebate, checkout_sum);
    take(row.client_goods_rebate, member_sum);
    if (!single_rebated && t != 100) ticket_sum += m * (100 - t) / 100;
  }

  // These lists point into lines, so the vector must not grow or be reordered while they are in
  // use.
  std::vector<store::ProPaymentList*> checkout_lines, member_lines, ticket_lines, card_lines;
  std::unordered_map<std::string, std::vector<store::ProPaymentList*>> promotion_lines;
  for (auto& l : lines) {
    if (l.type == store::kPayDiscount) {
      if (l.discount_operation_type == 1) checkout_lines.push_back(&l);
      if (l.discount_operation_type == 2) member_lines.push_back(&l);
      if (l.discount_operation_type == 3) ticket_lines.push_back(&l);
    } else if (l.type == store::kPayPromotion && promotion_sums.contains(l.receive_id)) {
      promotion_lines[l.receive_id].push_back(&l);
    } else if (l.type == store::kPayMemberCard) {
      card_lines.push_back(&l);
    }
  }
  GiveToLast(checkout_lines, checkout_sum);
  GiveToLast(member_lines, member_sum);
  GiveToLast(ticket_lines, ticket_sum);
  for (auto& [bill, bill_lines] : promotion_lines) GiveToLast(bill_lines, promotion_sums[bill]);
  SplitByMoney(card_lines, vip_sum);
}

}  // namespace

const double* ClassRate(const DiscountDTO& d, const std::string& goods_type_id) {
  // The cast lets both forms share one mapping: ClassRateOf takes an address and writes nothing,
  // and the result goes out as const.
  return ClassRateOf(const_cast<DiscountDTO&>(d), goods_type_id);
}

DiscountDTO MemberDiscount(const CalcMember& m) {
  DiscountDTO d;
  d.goods_rebate = m.goods_rebate;
  d.serve_rebate = m.serve_rebate;
  d.goods_rebate1 = m.goods_rebate1;
  d.serve_rebate1 = m.serve_rebate1;
  d.serve_rebate2 = m.serve_rebate2;
  d.serve_rebate3 = m.serve_rebate3;
  return d;
}

std::optional<CalcMember> MemberOfLine(const store::ProPaymentList& line) {
  auto m = line.type == store::kPayCredit ? ReadCreditClientInfo(line.extend_info) : ReadClientInfo(line.extend_info);
  if (!m || m->id.empty()) return std::nullopt;
  return m;
}

std::vector<std::string> GoodsIDsOf(const std::vector<store::AppointConsume>& items) {
  std::vector<std::string> ids;
  for (const auto& a : items) {
    if (std::find(ids.begin(), ids.end(), a.goods_id) == ids.end()) ids.push_back(a.goods_id);
  }
  return ids;
}

// Reads the item's rates, which CalcRebates has set to 100 for a free item, so that item gets only
// the [赠送] mark.
std::string RebateRemark(const CalcConsumeDTO& c) {
  std::string s;
  auto add = [&](const char* label, double rate) {
    if (rate != 100) s += std::string(label) + "(" + store::ShortestDouble(rate) + ")";
  };
  add("结账折扣", c.checkout_rebate);
  add("会员折扣", c.client_goods_rebate);
  add("促销折扣", c.promotion_rebate);
  add("券折扣", c.ticket_rebate);
  if (c.is_present == 1) s += "[赠送]";
  return s;
}

Result<CalcOutput> CalcCheckout(const CalcInput& in) {
  auto prepared = Prepare(in);
  if (!prepared) return Fail(prepared.error());
  CalcOutput out;
  out.calc = std::move(*prepared);
  CalcRebates(out.calc, in);
  for (auto& r : out.calc.receives) {
    for (auto& c : r.consumes) CalcPrice(c, out.calc, in);
  }

  for (auto& r : out.calc.receives) {
    for (auto& c : r.consumes) {
      if (!Wanted(in.consume_ids, c.id)) continue;
      auto stored = std::find_if(in.consumes.begin(), in.consumes.end(),
                                 [&](const store::Consume& row) { return row.id == c.id; });
      // An item without a loaded row is not written, and so adds nothing to the savings or the
      // amount due.
      if (stored == in.consumes.end()) continue;
      store::Consume row = *stored;
      WriteConsume(row, c);
      out.consumes.push_back(std::move(row));
    }
  }
  WriteTickets(out.consumes, in, out.tickets);
  out.lines = in.lines;
  // Works from the written rows, so with consume_ids set the discount lines hold the savings of
  // the selected items only.
  WriteLines(out.consumes, out.calc, out.lines);
  return out;
}

double ConsumeMoneyDue(const CalcOutput& out) {
  double items = 0;
  // With 72 to gather and 50 paid the result is (7200 - 5000) / 100 = 22; overpayment gives a
  // negative one. Effective ticket lines count as paid with the money WriteLines gave them.
  for (const auto& row : out.consumes) items += 100 * row.gathering_sum;
  double paid = 0;
  for (const auto& l : out.lines) {
    if (l.available != 1 || l.type == store::kPayPresent) continue;
    paid += 100 * l.money;
  }
  return (items - paid) / 100;
}

}  // namespace spa::checkout
