/*
 * Turns the JSON bodies of payment requests into DTOs, checks them, and does the small
 * calculations a payment needs, without touching the database. One static record per type drives
 * reading, writing and the API description alike. A body is first read, which settles the kinds of
 * its members and rejects amounts that are not finite; CheckPayment then applies the rules that
 * depend on the operation and relies on that first step. The split of card money, the order id and
 * the rate limit are pure functions of their arguments.
 */
#include "checkout/cash_payment.hpp"

#include <cmath>
#include <cstdio>

#include "core/money.hpp"
#include "core/record.hpp"
#include "store/tables/catalogue.hpp"

namespace spa::checkout {
namespace {

// The record is a local static, built once on the first call with thread-safe initialisation. The
// function itself is handed to Nested, so payment and cancel requests share one description of a
// receive.
const core::Record<CashReceiveDTO>& ReceiveRecord() {
  static const core::Record<CashReceiveDTO> r("CashReceiveDTO", {
                                                                    core::Field<&CashReceiveDTO::id>("id"),
                                                                    core::Field<&CashReceiveDTO::version>("version"),
                                                                });
  return r;
}

// No ticket field is marked required, because which ones are needed depends on
// ticketOperationType; CheckPayment decides that per ticket.
const core::Record<FullCourtTicketDTO>& TicketRecord() {
  using D = FullCourtTicketDTO;
  static const core::Record<D> r("FullCourtTicketDTO", {
                                                           core::Field<&D::ticket_operation_type>("ticketOperationType"),
                                                           core::Field<&D::ticket_type_id>("ticketTypeID"),
                                                           core::Field<&D::ticket_amount>("ticketAmount"),
                                                           core::Field<&D::ticket_snid>("ticketSNID"),
                                                       });
  return r;
}

// operationType may be absent (then the checks refuse the request), so it is kept optional.
core::Member<PaymentDTO> OperationTypeMember() {
  return core::Custom<PaymentDTO>(
      "operationType", core::DocKind::kInt,
      [](const Json& v, PaymentDTO& out, const std::string& key, std::string& why) {
        // The comma operator stores the message in why and then yields false, so the reason is set
        // on each refusal.
        if (!v.is_number_integer()) return why = core::KindMismatch(v, key, "int"), false;
        // Read at 64 bits first, so that 3000000000 is refused as a mismatch instead of being
        // narrowed to a wrong int that might name another operation.
        auto n = v.get<long long>();
        if (n < INT32_MIN || n > INT32_MAX) return why = core::KindMismatch(v, key, "int"), false;
        out.operation_type = static_cast<int>(n);
        return true;
      },
      [](const PaymentDTO& in) { return in.operation_type ? Json(*in.operation_type) : Json(nullptr); });
}

const core::Record<PaymentDTO>& PaymentRecord() {
  using D = PaymentDTO;
  // Only userId and shopId carry kRequired. Fields that just some operations need, such as
  // clientID or creditUserId, stay unmarked here and are tested by operation in CheckPayment;
  // marking one here would demand it of the other operations too.
  static const core::Record<D> r("PaymentDTO",
                                 {
                                     OperationTypeMember(),
                                     core::Field<&D::id>("id"),
                                     core::Field<&D::payment_type>("paymentType"),
                                     core::Field<&D::money>("money"),
                                     core::Nested<&D::receives, &ReceiveRecord>("receives"),
                                     core::Field<&D::user_id>("userId", core::kRequired, 50),
                                     core::Field<&D::shop_id>("shopId", core::kRequired, 50),
                                     core::Field<&D::client_id>("clientID"),
                                     core::Field<&D::consume_id>("consumeId"),
                                     core::Field<&D::ticket_operation_type>("ticketOperationType"),
                                     core::Field<&D::ticket_type_id>("ticketTypeID"),
                                     core::Field<&D::ticket_amount>("ticketAmount"),
                                     core::Field<&D::ticket_snid>("ticketSNID"),
                                     core::Field<&D::package_ticket_issuing_id>("packageTicketIssuingId"),
                                     core::Nested<&D::tickets, &TicketRecord>("tickets"),
                                     core::Field<&D::credit_user_id>("creditUserId"),
                                     core::Field<&D::token>("token"),
                                     core::Field<&D::discount_operation_type>("discountOperationType"),
                                     core::Field<&D::rebate>("rebate"),
                                     core::Field<&D::password>("password"),
                                     core::Field<&D::terminal_key>("terminalKey"),
                                     core::Field<&D::dynamic_id>("dynamicId"),
                                     core::Field<&D::terminal_sn>("terminalSn"),
                                 });
  return r;
}

const core::Record<CancelPaymentDTO>& CancelPaymentRecord() {
  using D = CancelPaymentDTO;
  static const core::Record<D> r("CancelPaymentDTO", {
                                                         core::Field<&D::id>("id"),
                                                         core::Nested<&D::receives, &ReceiveRecord>("receives"),
                                                         core::Field<&D::user_id>("userId"),
                                                         core::Field<&D::shop_id>("shopId"),
                                                         core::Field<&D::terminal_sn>("terminalSn"),
                                                         core::Field<&D::terminal_key>("terminalKey"),
                                                         core::Field<&D::token>("token"),
                                                     });
  return r;
}

const core::Record<VopWxPayDTO>& VopWxPayRecord() {
  using D = VopWxPayDTO;
  static const core::Record<D> r("VopWxPayDTO", {
                                                    core::Field<&D::user_id>("userId"),
                                                    core::Field<&D::shop_id>("shopId"),
                                                    core::Field<&D::money>("money"),
                                                });
  return r;
}

const core::Record<VopWxPayResDTO>& VopWxPayResRecord() {
  using D = VopWxPayResDTO;
  static const core::Record<D> r("VopWxPayResDTO", {
                                                       core::Field<&D::order_id>("orderId"),
                                                       core::Field<&D::url>("url"),
                                                       core::Field<&D::query_url>("queryURL"),
                                                   });
  return r;
}

const core::Record<store::ProPaymentList>& ProPaymentRecord() {
  using D = store::ProPaymentList;
  // The AnswerOnly members are produced by their lambdas when a line is written: dateTime becomes
  // null for a line without a time, and isRebate is derived from the line's type.
  static const core::Record<D> r(
      "ProPaymentDTO",
      {
          core::Field<&D::id>("id"),
          core::Field<&D::pay_id>("payId"),
          core::Field<&D::consume_id>("consumeID"),
          core::Field<&D::type>("type"),
          core::Field<&D::name>("name"),
          core::Field<&D::money>("money"),
          core::AnswerOnly<D>("rebate", core::DocKind::kNumber, [](const D& p) { return core::FloatJson(p.rebate); }),
          core::Field<&D::extend_info>("extendInfo"),
          core::AnswerOnly<D>(
              "dateTime", core::DocKind::kDateTime,
              [](const D& p) { return p.date_time ? Json(p.date_time->String()) : Json(nullptr); }, core::kNullable),
          core::Field<&D::discount_operation_type>("discountOperationType"),
          core::Field<&D::rebate_money>("rebateMoney"),
          // Discounts and tickets taken as a discount lower the price rather than pay it.
          core::AnswerOnly<D>("isRebate", core::DocKind::kBool,
                     [](const D& p) {
                       // A discount line is a rebate whatever its ticket_operation_type. An item
                       // or bill ticket is one only with ticket_operation_type 2, so a bill ticket
                       // with 2 gives true and one with 6 gives false.
                       return Json(p.type == store::kPayDiscount ||
                                   ((p.type == store::kPayItemTicket || p.type == store::kPayBillTicket) &&
                                    p.ticket_operation_type == 2));
                     }),
          core::Field<&D::available>("available"),
      });
  return r;
}

}  // namespace

// Each description comes from the record that also reads or writes the JSON, so a field added to a
// record appears in both.
const core::RecordDoc& PaymentDoc() { return PaymentRecord().Doc(); }
const core::RecordDoc& CancelPaymentDoc() { return CancelPaymentRecord().Doc(); }
const core::RecordDoc& VopWxPayDoc() { return VopWxPayRecord().Doc(); }
const core::RecordDoc& VopWxPayResDoc() { return VopWxPayResRecord().Doc(); }
const core::RecordDoc& ProPaymentDoc() { return ProPaymentRecord().Doc(); }

std::optional<PaymentDTO> ReadPaymentDTO(const Json& body) {
  PaymentDTO d;
  // NaN compares false with everything, so it would slip past the 0 to 100 test of the rate in
  // CheckPayment; such values have to be stopped here.
  if (!PaymentRecord().ReadInto(body, d) || !std::isfinite(d.money) || !std::isfinite(d.rebate)) return std::nullopt;
  return d;
}

std::optional<CancelPaymentDTO> ReadCancelPaymentDTO(const Json& body) {
  CancelPaymentDTO d;
  if (!CancelPaymentRecord().ReadInto(body, d)) return std::nullopt;
  return d;
}

std::optional<VopWxPayDTO> ReadVopWxPayDTO(const Json& body) {
  VopWxPayDTO d;
  if (!VopWxPayRecord().ReadInto(body, d) || !std::isfinite(d.money)) return std::nullopt;
  return d;
}

// Returns the message of the first rule that fails, so the order of the tests decides which text
// the caller gets when several are broken.
std::string CheckPayment(const PaymentDTO& d) {
  // Must stay first, since the operation is dereferenced below and an absent one has no value.
  if (!d.operation_type) return "operationType不能为空";
  if (auto r = PaymentRecord().Check(d); !r) return r.error().message;
  int op = *d.operation_type;
  // Cash and oddments may be negative: money handed back on a return, whose items carry
  // negative quantities. The member card, credit and online payments charge someone.
  const bool charges = op == kOpMember || op == kOpCredit || op == kOpOnline;
  // Only zero is refused here: -12.5 passes as cash handed back, while the same amount on a member
  // card is stopped by the charges test below.
  if (op == kOpGeneral || op == kOpOddment) {
    if (d.payment_type.empty()) return std::string(kNoPaymentType);
    if (Fen(d.money) == 0) return std::string(kMoneyZero);
  }
  if (charges && Fen(d.money) <= 0) return std::string(kMoneyNotPositive);
  if (op == kOpMember && d.client_id.empty()) return "clientID不能为空";
  // A retry needs the id of the payment it repeats; its money is not tested because charges does
  // not include this operation.
  if (op == kOpMemberRetry && d.id.empty()) return "id不能为空";
  if (op == kOpPresent && d.consume_id.empty()) return "consumeId不能为空";
  if (op == kOpCredit && d.credit_user_id.empty()) return "creditUserId不能为空";
  if (op == kOpBillTickets) {
    if (d.tickets.empty()) return "tickets不能为空";
    for (const auto& t : d.tickets) {
      // One bad ticket refuses the whole request. Type 6 needs a ticket type and an amount from 1
      // to 99, so 100 is refused; type 7 needs only its serial number, and its ticketAmount may
      // stay 0.
      if (t.ticket_operation_type != 6 && t.ticket_operation_type != 7) return "ticketOperationType不正确";
      if (t.ticket_operation_type == 6 && (t.ticket_amount < 1 || t.ticket_amount > kMaxTicketAmount))
        return "ticketAmount不正确";
      if (t.ticket_operation_type == 6 && t.ticket_type_id.empty()) return "ticketTypeID不能为空";
      if (t.ticket_operation_type == 7 && t.ticket_snid.empty()) return "ticketSNID不能为空";
    }
  }
  if (op == kOpDiscount) {
    // Both ends are allowed: 0 and 100 pass, 100.5 does not. Of the three discount kinds, only 2
    // needs a client.
    if (d.rebate < 0 || d.rebate > 100) return std::string(kRebateOutOfRange);
    if (d.discount_operation_type < 1 || d.discount_operation_type > 3) return "discountOperationType不正确";
    if (d.discount_operation_type == 2 && d.client_id.empty()) return "clientID不能为空";
  }
  return "";
}

std::string CheckRebateLimit(double rebate, double max_rebate) {
  // Despite its name, max_rebate is the lowest rate allowed: with 80, a rate of 75 is refused and
  // 80 passes. Zero or less switches the limit off.
  if (max_rebate > 0 && Fen(rebate) < Fen(max_rebate)) return std::string(kRebateBelowLimit);
  return "";
}

// Splits in proportion to the paid-in share of the spendable money, then caps each part at its
// balance. With 80 paid in, 20 gift and 100 spendable, a charge of 50 becomes 40 and 10. The parts
// stay within both balances only if money does not exceed their sum.
MemberSplit SplitMemberMoney(double money, double fact_money, double present_money, double can_cost_money) {
  MemberSplit s;
  // The guard avoids a division by zero. With a ratio of 0 the whole charge starts as gift money,
  // and the second cap moves what the gift balance cannot cover to the paid-in part.
  double r = can_cost_money > 0 ? core::Decimal(fact_money / can_cost_money) : 0;
  s.fact = core::Decimal(money * r);
  // Taken as the remainder rather than from its own ratio, so that rounding cannot make the two
  // parts differ from the charge.
  s.present = core::Decimal(money - s.fact);
  // With 60 paid in and 60 spendable, a charge of 80 first gives 80 paid-in; the cap makes it 60
  // and moves 20 to the gift part.
  if (Fen(s.fact) > Fen(fact_money)) {
    s.present = core::Decimal(money - fact_money);
    s.fact = fact_money;
  }
  // Runs second so that it also catches an excess the first cap has just moved into the gift part.
  if (Fen(s.present) > Fen(present_money)) {
    s.fact = core::Decimal(money - present_money);
    s.present = present_money;
  }
  return s;
}

std::string PayLinkOrderID(std::string_view tenant_code, core::WallTime now, int same_second) {
  std::string id(tenant_code);
  // Keeps only the digits of the formatted time, dropping its separators. The tenant code above is
  // copied unfiltered, so it must itself hold only letters and digits.
  for (char c : core::FormatDateTime(now))
    if (c >= '0' && c <= '9') id += c;
  // The first id of a second gets no suffix; 1 appends 01 and 12 appends 12. Callers must pass a
  // different number for each further id in that second, or the ids collide.
  if (same_second > 0) {
    // Sixteen characters hold any positive int with its terminator.
    char n[16];
    std::snprintf(n, sizeof n, "%02d", same_second);
    id += n;
  }
  return id;
}

std::string MoneyText(double v) { return store::ShortestDouble(v); }


Json ProPaymentJson(const store::ProPaymentList& p) { return ProPaymentRecord().Write(p); }

Json ToJson(const VopWxPayResDTO& r) { return VopWxPayResRecord().Write(r); }

}  // namespace spa::checkout
