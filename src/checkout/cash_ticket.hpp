#pragma once
// Tickets and coupons as payments: a ticket used on one item (line kind 4: entered by hand,
// by serial number or as a package ticket taken at the cloud, or an online platform coupon
// used at the payment gateway) and whole-bill tickets (kind 10, one line per ticket), their
// cancel, the look-up of a ticket before use and the shop's ticket types.
//
// Cloud and gateway calls run before the local transaction; when the local write then fails,
// tickets taken at the cloud are given back at once, and a coupon the gateway has used stays
// recorded (T_ONLINEECoupon, not done) so that the next try uses it without the gateway.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checkout/cash_payment.hpp"
#include "cloud/member_records.hpp"
#include "cloud/vop_pay.hpp"
#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/ticket.hpp"

namespace spa::checkout {

inline constexpr std::string_view kBillDiscountOnItem = "整单折扣劵不能抵用单品";
inline constexpr std::string_view kItemTicketOnBill = "单品劵不能整单抵用";
inline constexpr std::string_view kNotATicketLine = "非用券项目，不能进行取消用券操作";
inline constexpr std::string_view kTicketQueryNeedsTenant = "请先设置券核销店号[OnlineDestineTenantCode]，在进行券查询";
inline constexpr std::string_view kECouponKeyUnset = "未设置券核销签名密钥";
inline constexpr std::string_view kTicketNotRecorded = "该券记录不存在";

// Ticket operations (ticketOperationType).
inline constexpr int kTicketByHand = 0;
inline constexpr int kTicketBySerial = 1;
inline constexpr int kTicketPackage = 2;
inline constexpr int kTicketKoubei = 3;
inline constexpr int kTicketMeituan = 4;
inline constexpr int kTicketVop = 5;
inline constexpr int kTicketBillByHand = 6;
inline constexpr int kTicketBillBySerial = 7;

// Ticket type factor types (T_TICKETTYPE.F_FACTORTYPE).
inline constexpr int kFactorItemMoney = 0;
inline constexpr int kFactorBillRebate = 1;
inline constexpr int kFactorItemRebate = 2;
inline constexpr int kFactorBillMoney = 3;

// The answer of a ticket look-up.
struct TicketInfoDTO {
  std::string sn_id, name;
  double price = 0;
  std::string type_id;
  int state = 0;
  int factor_type = 0;
};
Json ToJson(const TicketInfoDTO& t);
const core::RecordDoc& TicketInfoDoc();

// What differs between the three online coupon kinds.
struct CouponKind {
  std::string label;        // "口碑券", "美团券", "沃普券"
  std::string e_name;       // "口碑", "美团", "" : the ticket's F_ECOUPONNAME
  std::string path;         // the gateway's verification path
  bool koubei = false;      // asks by the Alipay store id, else by the tenant code
};
// Nullopt for an operation that is not an online coupon.
std::optional<CouponKind> CouponKindOf(int ticket_operation_type);

// A money ticket covers at most what is left of the item: each ticket in order takes its
// face value (its money) while it fits, the one that no longer fits records only the rest
// and the ones after it 0. Returns what is left for the customer to pay.
double SpreadMoneyTickets(double due, std::vector<store::Ticket>& tickets);

// The item ticket line's remark.
std::string ItemTicketRemark(std::string_view text, const store::TicketType& type, std::size_t count,
                             std::string_view package_issue_id, std::string_view goods_name);

// A ticket as the cloud answered it, as the local row.
store::Ticket TicketFromCloud(const cloud::TicketDTO& t);
// An amount the gateway sends as text ("50.00"); 0 when it is not a number.
double CouponAmount(std::string_view text);

struct CashTicketOptions {
  std::string app_secret;        // deciphers the shop's gateway address
  std::string ecoupon_sign_key;  // signs coupon questions to the gateway
};

class CashTicketService {
 public:
  CashTicketService(std::shared_ptr<store::Database> pool, CashTicketOptions options)
      : pool_(std::move(pool)), options_(std::move(options)) {}

  // Payment operation 5: tickets on one item of the named bills.
  Result<void> AppendTicketPayment(const PaymentDTO& d);
  // Payment operation 8: whole-bill tickets, one line each.
  Result<void> AppendFullCourtTicketPayment(const PaymentDTO& d);
  // Cancel of a line of kind 4 or 10 (the line as read by the caller).
  Result<void> CancelTicketPayment(const CancelPaymentDTO& d, const store::ProPaymentList& line);
  // A ticket by serial number (operation 1) or an online coupon (3, 4, 5), nothing taken.
  Result<TicketInfoDTO> QueryTicketInfo(const PaymentDTO& d);
  Result<std::vector<store::TicketType>> GetTicketTypes(const std::string& shop_id);

 private:
  std::shared_ptr<store::Database> pool_;
  CashTicketOptions options_;
};

}  // namespace spa::checkout
