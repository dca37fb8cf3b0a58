#pragma once
// The requests of the payment endpoints and the pure rules they are checked and split by.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checkout/cash_assist.hpp"
#include "core/json.hpp"
#include "core/money.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/tables/checkout.hpp"

namespace spa::checkout {

using core::Fen;

inline constexpr std::string_view kBadParams = "请提交正确的参数";
inline constexpr std::string_view kMoneyNotPositive = "付款金额必须大于0";
inline constexpr std::string_view kMoneyZero = "付款金额不能为0";
inline constexpr std::string_view kNoPaymentType = "请选择付款方式";
inline constexpr std::string_view kRebateOutOfRange = "折扣必须在0到100之间";
inline constexpr std::string_view kRebateBelowLimit = "折扣低于当前用户允许的最低折扣";
inline constexpr std::string_view kItemNotInBills = "该项目不属于所选接待单";
inline constexpr std::string_view kLineMissing = "该预付记录不存在";

// Payment operations (PaymentDTO.operationType).
inline constexpr int kOpGeneral = 0;
inline constexpr int kOpMember = 1;
inline constexpr int kOpMemberRetry = 2;
inline constexpr int kOpOddment = 3;
inline constexpr int kOpItemTicket = 5;
inline constexpr int kOpPresent = 6;
inline constexpr int kOpDiscount = 7;
inline constexpr int kOpBillTickets = 8;
inline constexpr int kOpCredit = 9;
inline constexpr int kOpOnline = 10;
// Tickets entered by hand in one request, at most (each becomes a stored ticket).
inline constexpr int kMaxTicketAmount = 99;

// One whole-bill ticket of a request: 6 entered by hand (ticketAmount of the type), 7 by
// serial number, taken at the cloud.
struct FullCourtTicketDTO {
  int ticket_operation_type = 0;
  std::string ticket_type_id;
  int ticket_amount = 0;
  std::string ticket_snid;
};

struct PaymentDTO {
  std::string id;
  std::optional<int> operation_type;
  std::string payment_type;
  double money = 0;
  std::vector<CashReceiveDTO> receives;
  std::string user_id, shop_id, client_id, consume_id;
  int ticket_operation_type = 0;
  std::string ticket_type_id;
  int ticket_amount = 0;
  std::string ticket_snid, package_ticket_issuing_id;
  std::vector<FullCourtTicketDTO> tickets;
  std::string credit_user_id, token;
  int discount_operation_type = 0;
  double rebate = 0;
  std::string password, terminal_key, dynamic_id, terminal_sn;
};

struct CancelPaymentDTO {
  std::string id;
  std::vector<CashReceiveDTO> receives;
  std::string user_id, shop_id, terminal_sn, terminal_key, token;
};

struct VopWxPayDTO {
  std::string user_id, shop_id;
  double money = 0;
};

struct VopWxPayResDTO {
  std::string order_id, url, query_url;
};

// Reading the bodies: nullopt when the body is not the record (a member of the wrong kind).
std::optional<PaymentDTO> ReadPaymentDTO(const Json& body);
std::optional<CancelPaymentDTO> ReadCancelPaymentDTO(const Json& body);
std::optional<VopWxPayDTO> ReadVopWxPayDTO(const Json& body);
// The records' descriptions, for the API reference.
const core::RecordDoc& PaymentDoc();
const core::RecordDoc& CancelPaymentDoc();
const core::RecordDoc& VopWxPayDoc();
const core::RecordDoc& VopWxPayResDoc();
const core::RecordDoc& ProPaymentDoc();

// The checks of a payment request before anything is read or written: the required keys of
// the operations that are validated, money other than 0 for cash and oddments and above 0 for
// the member card, credit and online payments, a rate in 0..100. Empty: accepted.
std::string CheckPayment(const PaymentDTO& d);
// A discount rate against the operator's lowest allowed rate (0: no limit).
std::string CheckRebateLimit(double rebate, double max_rebate);

// How a member card payment is split between the card's paid-in and gift money.
struct MemberSplit {
  double fact = 0;
  double present = 0;
};
MemberSplit SplitMemberMoney(double money, double fact_money, double present_money, double can_cost_money);

// A scan-to-pay link's order id: the tenant code, then the shop time as 14 digits
// (20190501134500), then, for the n-th further id of the same second, n as at least two digits
// (gateways take letters and digits only).
std::string PayLinkOrderID(std::string_view tenant_code, core::WallTime now, int same_second);

// Money in remarks: the shortest decimal that reads back the same (100, 12.5).
std::string MoneyText(double v);

// A line as listed to terminals.
Json ProPaymentJson(const store::ProPaymentList& p);
Json ToJson(const VopWxPayResDTO& r);

}  // namespace spa::checkout
