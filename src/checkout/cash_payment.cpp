#include "checkout/cash_payment.hpp"

#include <cmath>

#include "core/money.hpp"
#include "queue/dto_read.hpp"
#include "store/tables/catalogue.hpp"

namespace spa::checkout {
namespace {

// Reads an optional member: absent or null leaves it; a value of another kind fails.
bool Text(const Json& o, const char* key, std::string& out) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool Number(const Json& o, const char* key, double& out) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_number()) return false;
  out = it->get<double>();
  return std::isfinite(out);
}

bool Int(const Json& o, const char* key, int& out) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_number_integer()) return false;
  auto v = it->get<long long>();
  if (v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

bool Receives(const Json& o, std::vector<CashReceiveDTO>& out) {
  auto it = o.find("receives");
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  for (const auto& r : *it) {
    if (!r.is_object()) return false;
    CashReceiveDTO d;
    if (!Text(r, "id", d.id) || !Int(r, "version", d.version)) return false;
    out.push_back(std::move(d));
  }
  return true;
}

bool Tickets(const Json& o, std::vector<FullCourtTicketDTO>& out) {
  auto it = o.find("tickets");
  if (it == o.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  for (const auto& t : *it) {
    if (!t.is_object()) return false;
    FullCourtTicketDTO d;
    if (!Int(t, "ticketOperationType", d.ticket_operation_type) || !Text(t, "ticketTypeID", d.ticket_type_id) ||
        !Int(t, "ticketAmount", d.ticket_amount) || !Text(t, "ticketSNID", d.ticket_snid))
      return false;
    out.push_back(std::move(d));
  }
  return true;
}

std::string Required(const std::string& v, const char* key) {
  if (v.empty()) return std::string(key) + "不能为空";
  if (queue::dto::RuneCount(v) > 50) return std::string(key) + "最多50个字符";
  return "";
}

}  // namespace

std::optional<PaymentDTO> ReadPaymentDTO(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  PaymentDTO d;
  int op = 0;
  auto it = body.find("operationType");
  if (it != body.end() && !it->is_null()) {
    if (!Int(body, "operationType", op)) return std::nullopt;
    d.operation_type = op;
  }
  bool ok = Text(body, "id", d.id) && Text(body, "paymentType", d.payment_type) && Number(body, "money", d.money) &&
            Receives(body, d.receives) && Text(body, "userId", d.user_id) && Text(body, "shopId", d.shop_id) &&
            Text(body, "clientID", d.client_id) && Text(body, "consumeId", d.consume_id) &&
            Int(body, "ticketOperationType", d.ticket_operation_type) && Text(body, "ticketTypeID", d.ticket_type_id) &&
            Int(body, "ticketAmount", d.ticket_amount) && Text(body, "ticketSNID", d.ticket_snid) &&
            Text(body, "packageTicketIssuingId", d.package_ticket_issuing_id) && Tickets(body, d.tickets) &&
            Text(body, "creditUserId", d.credit_user_id) && Text(body, "token", d.token) &&
            Int(body, "discountOperationType", d.discount_operation_type) && Number(body, "rebate", d.rebate) &&
            Text(body, "password", d.password) && Text(body, "terminalKey", d.terminal_key) &&
            Text(body, "dynamicId", d.dynamic_id) && Text(body, "terminalSn", d.terminal_sn);
  if (!ok) return std::nullopt;
  return d;
}

std::optional<CancelPaymentDTO> ReadCancelPaymentDTO(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  CancelPaymentDTO d;
  bool ok = Text(body, "id", d.id) && Receives(body, d.receives) && Text(body, "userId", d.user_id) &&
            Text(body, "shopId", d.shop_id) && Text(body, "terminalSn", d.terminal_sn) &&
            Text(body, "terminalKey", d.terminal_key) && Text(body, "token", d.token);
  if (!ok) return std::nullopt;
  return d;
}

std::optional<VopWxPayDTO> ReadVopWxPayDTO(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  VopWxPayDTO d;
  if (!Text(body, "userId", d.user_id) || !Text(body, "shopId", d.shop_id) || !Number(body, "money", d.money))
    return std::nullopt;
  return d;
}

std::string CheckPayment(const PaymentDTO& d) {
  if (!d.operation_type) return "operationType不能为空";
  for (auto why : {Required(d.user_id, "userId"), Required(d.shop_id, "shopId")})
    if (!why.empty()) return why;
  int op = *d.operation_type;
  bool moves_money = op == kOpGeneral || op == kOpMember || op == kOpOddment || op == kOpCredit || op == kOpOnline;
  if (op == kOpGeneral || op == kOpOddment) {
    if (d.payment_type.empty()) return std::string(kNoPaymentType);
  }
  if (moves_money && Fen(d.money) <= 0) return std::string(kMoneyNotPositive);
  if (op == kOpMember && d.client_id.empty()) return "clientID不能为空";
  if (op == kOpMemberRetry && d.id.empty()) return "id不能为空";
  if (op == kOpPresent && d.consume_id.empty()) return "consumeId不能为空";
  if (op == kOpCredit && d.credit_user_id.empty()) return "creditUserId不能为空";
  if (op == kOpBillTickets) {
    if (d.tickets.empty()) return "tickets不能为空";
    for (const auto& t : d.tickets) {
      if (t.ticket_operation_type != 6 && t.ticket_operation_type != 7) return "ticketOperationType不正确";
      if (t.ticket_operation_type == 6 && (t.ticket_amount < 1 || t.ticket_amount > kMaxTicketAmount))
        return "ticketAmount不正确";
      if (t.ticket_operation_type == 6 && t.ticket_type_id.empty()) return "ticketTypeID不能为空";
      if (t.ticket_operation_type == 7 && t.ticket_snid.empty()) return "ticketSNID不能为空";
    }
  }
  if (op == kOpDiscount) {
    if (d.rebate < 0 || d.rebate > 100) return std::string(kRebateOutOfRange);
    if (d.discount_operation_type < 1 || d.discount_operation_type > 3) return "discountOperationType不正确";
    if (d.discount_operation_type == 2 && d.client_id.empty()) return "clientID不能为空";
  }
  return "";
}

std::string CheckRebateLimit(double rebate, double max_rebate) {
  if (max_rebate > 0 && Fen(rebate) < Fen(max_rebate)) return std::string(kRebateBelowLimit);
  return "";
}

MemberSplit SplitMemberMoney(double money, double fact_money, double present_money, double can_cost_money) {
  MemberSplit s;
  double r = can_cost_money > 0 ? core::Decimal(fact_money / can_cost_money) : 0;
  s.fact = core::Decimal(money * r);
  s.present = core::Decimal(money - s.fact);
  if (Fen(s.fact) > Fen(fact_money)) {
    s.present = core::Decimal(money - fact_money);
    s.fact = fact_money;
  }
  if (Fen(s.present) > Fen(present_money)) {
    s.fact = core::Decimal(money - present_money);
    s.present = present_money;
  }
  return s;
}

std::string MoneyText(double v) { return store::ShortestDouble(v); }


Json ProPaymentJson(const store::ProPaymentList& p) {
  Json j;
  j["id"] = p.id;
  j["payId"] = p.pay_id;
  j["consumeID"] = p.consume_id;
  j["type"] = p.type;
  j["name"] = p.name;
  j["money"] = p.money;
  j["rebate"] = core::FloatJson(p.rebate);
  j["extendInfo"] = p.extend_info;
  j["dateTime"] = p.date_time ? Json(p.date_time->String()) : Json(nullptr);
  j["discountOperationType"] = p.discount_operation_type;
  j["rebateMoney"] = p.rebate_money;
  j["isRebate"] = p.type == store::kPayDiscount ||
                  ((p.type == store::kPayItemTicket || p.type == store::kPayBillTicket) && p.ticket_operation_type == 2);
  j["available"] = p.available;
  return j;
}

Json ToJson(const VopWxPayResDTO& r) {
  Json j;
  j["orderId"] = r.order_id;
  j["url"] = r.url;
  j["queryURL"] = r.query_url;
  return j;
}

}  // namespace spa::checkout
