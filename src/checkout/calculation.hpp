#pragma once
// The checkout calculation: from the bills' items, their payment lines, the goods and the
// member, the unit prices (list, time-of-day, VIP, timed), the four discount rates of every
// item, the item columns, the money of the tickets used and the money every discount line
// saved. Pure: the caller loads the rows, the member and "now", and saves what comes back.
//
// Arithmetic is plain binary doubles evaluated left to right with no rounding on the way,
// as the cashier terminals and the back office compute the same figures; 32-bit columns
// (a discount line's rate, the present rebate) take part as the float the row holds.
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/result.hpp"
#include "store/system_parameter.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/member.hpp"
#include "store/tables/ticket.hpp"

namespace spa::checkout {

// A set of rates: one per rebate class (percent, 100 = full price), the modes of a
// promotion and its member factor.
struct DiscountDTO {
  int vip_mode = 0;
  int rebate_mode = 0;
  double goods_rebate = 100;
  double serve_rebate = 100;
  double goods_rebate1 = 100;
  double serve_rebate1 = 100;
  double serve_rebate2 = 100;
  double serve_rebate3 = 100;
  double client_rebate = 0;
};
// Modes 0, class rates 100, member factor 0.
DiscountDTO PlainDiscount();
// Modes 0, class rates 100, member factor 100.
DiscountDTO PromotionDiscount();
// The class rate for a goods type "1".."6"; nullptr for any other type.
const double* ClassRate(const DiscountDTO& d, const std::string& goods_type_id);

// The member of a checkout as the cloud membership service describes it (the fields of its
// member record that pricing reads). A record without an id is no member.
struct CalcMember {
  std::string id;
  std::string name;
  std::string card_type_id;
  double can_cost_money = 0;  // spendable balance
  double rebate = 100;        // member rate
  double goods_rebate = 100;
  double serve_rebate = 100;
  double goods_rebate1 = 100;
  double serve_rebate1 = 100;
  double serve_rebate2 = 100;
  double serve_rebate3 = 100;
};
// Its six class rates as a plain discount.
DiscountDTO MemberDiscount(const CalcMember& m);

// One item during the calculation.
struct CalcConsumeDTO {
  std::string id;
  std::string receive_id;
  std::string goods_id;
  double amount = 0;
  std::string goods_type_id;  // selects the rebate class
  std::string goods_type1_id;
  double original_price = 0;
  double current_price = 0;
  double vip_price = 0;
  bool is_vip_price = false;
  bool is_can_rebate = false;
  double checkout_rebate = 100;
  double client_goods_rebate = 100;
  double ticket_rebate = 100;
  double promotion_rebate = 100;
  double client_rebate = 100;
  double ticket_money = 0;
  double receivable_sum = 0;
  double gathering_sum = 0;
  double single_ticket_rebate = 100;  // a one-item discount ticket's rate (100: none)
  bool has_single_ticket_rebate = false;
  double single_ticket_money = 0;  // money and free-item tickets on this item
  store::OptDatetime start_datetime;
  store::OptDatetime end_datetime;
  store::OptDatetime enter_datetime;
  int is_present = 0;
  std::string back_consume_id;
};

// One bill: its items in entry order and its promotion.
struct CalcReceiveDTO {
  std::string id;
  std::vector<CalcConsumeDTO> consumes;
  bool is_promotion = false;
  DiscountDTO promotion_discount = PromotionDiscount();
};

// The state of one calculation.
struct CalcDTO {
  std::optional<CalcMember> client;
  bool is_vip_mode = false;     // the member pays by member card or credit
  bool is_full_vip_pay = false; // no general payment line exists
  bool is_use_vip_price = false;
  std::vector<CalcReceiveDTO> receives;
  DiscountDTO checkout_discount = PlainDiscount();
  DiscountDTO client_discount = PlainDiscount();
  DiscountDTO ticket_discount = PlainDiscount();
  std::vector<std::string> goods_ids;  // distinct goods of the items, first seen first
};

// The shop parameters the calculation reads.
struct CalcShopParameters {
  bool is_use_worker_factor_for_small_consume = false;
  bool is_minister_duct_for_only_one_consume = false;
  std::string default_tea_type;
};

// Everything one calculation reads, as loaded.
struct CalcInput {
  std::string shop_id;
  std::vector<std::string> receive_ids;  // in request order
  std::vector<std::string> consume_ids;  // items to write and count; empty: all
  // Every line of the bills (by pay id, item or bill), by F_DATETIME then key.
  std::vector<store::ProPaymentList> lines;
  // The first line under the bills' pay ids of kind 1, 6 or 9 naming a member, if any.
  std::optional<store::ProPaymentList> top_client_line;
  // The member asked of the cloud for the request's member id, when no line names one
  // (see MemberOfLine); empty when not asked or not found.
  std::optional<CalcMember> requested_member;
  // The bills' items joined with their goods, by bill, entry time and key.
  std::vector<store::AppointConsume> items;
  // The bills' T_CONSUME rows, to be rewritten.
  std::vector<store::Consume> consumes;
  std::vector<store::Goods> goods;           // the goods of the items
  std::vector<store::GoodsTime> goods_times; // their time-of-day rows
  // The member's card type and its member prices (only read when there is a member).
  std::optional<store::CardType> card_type;
  std::vector<store::ClientPriceDTO> client_prices;
  std::vector<store::Ticket> tickets;            // the tickets used on the items
  std::vector<store::TicketType> ticket_types;   // the shop's ticket types
  store::SystemParameterDTO system;
  core::WallTime now{};  // the shop's wall clock, for timed items still running
};

// What the calculation writes.
struct CalcOutput {
  CalcDTO calc;
  // Items priced, in calculation order (only those of consume_ids when it is not empty).
  std::vector<store::Consume> consumes;
  // The tickets of those items, with the money each one covers.
  std::vector<store::Ticket> tickets;
  // Every input line, with ticket money and the money each discount saved filled in.
  std::vector<store::ProPaymentList> lines;
};

// The member named by the top member line: a member card or discount line carries the
// member record, a credit line the credit record holding it. Empty when the line's record
// cannot be read or names no member; the caller then asks the cloud for the request's member.
std::optional<CalcMember> MemberOfLine(const store::ProPaymentList& line);
// The distinct goods of the items, first seen first (for loading goods and member prices).
std::vector<std::string> GoodsIDsOf(const std::vector<store::AppointConsume>& items);

// The whole calculation. Fails only when a member is found but its card type is missing.
Result<CalcOutput> CalcCheckout(const CalcInput& in);

// The amount still due: 100 x gathering sum over the priced items less 100 x money over the
// lines that count as paid (effective lines, not free-item lines), divided by 100.
double ConsumeMoneyDue(const CalcOutput& out);

// The remark of a priced item: 结账折扣(80)会员折扣(90)促销折扣(..)券折扣(..), then [赠送].
std::string RebateRemark(const CalcConsumeDTO& c);

}  // namespace spa::checkout
