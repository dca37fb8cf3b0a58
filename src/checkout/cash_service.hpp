#pragma once
// The payment façade: every payment of a group of bills is added, cancelled and listed here,
// and each write is followed by the bills' refresh. Each method checks the bills and writes
// its line through CashAssistService inside one transaction; calls to the cloud and the
// payment gateway run outside any transaction (before it, or between two), so a slow cloud
// never holds the database's writer or a pooled connection.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "checkout/cash_assist.hpp"
#include "checkout/cash_payment.hpp"
#include "checkout/refresh_bills.hpp"
#include "core/result.hpp"
#include "store/database.hpp"

namespace spa::checkout {

class OnlinePayWatcher;
class CashTicketService;

inline constexpr std::string_view kMemberWrongCard = "请选择正确的会员卡号";
inline constexpr std::string_view kMemberDisabled = "该卡号已经停用";
inline constexpr std::string_view kMemberBalanceLow = "支付金额不能大于会员可用余额";
inline constexpr std::string_view kMemberWrongPassword = "会员密码错误，不允许支付";
inline constexpr std::string_view kMemberTwice = "同一会员不允许进行多次支付";
inline constexpr std::string_view kMemberPending = "储值卡-未扣款";
inline constexpr std::string_view kMemberPaid = "储值卡";
inline constexpr std::string_view kWrongKind = "类型不对应，取消失败";
inline constexpr std::string_view kOnlineInProgress = "在线支付正在处理中，请稍后再取消";
inline constexpr std::string_view kPresentNotFree = "非赠送项目，不能进行取消赠送操作";
inline constexpr std::string_view kPresentAlready = "已赠送项目，不能进行赠送操作";

struct CashServiceOptions {
  std::string app_secret;        // enciphers members' passwords for comparison
  std::string ecoupon_sign_key;  // signs online coupon questions to the payment gateway
  std::string short_url_service; // the link shortener's address
  std::string short_url_base;    // the public base short codes are appended to
};

// The group's whole-bill discount line of discount operation op, updated in place or made new
// (drawing the pay id when pay_id is empty), with its change-log row, on the assistant's
// transaction.
Result<void> AppendOrUpdateDiscountPayment(CashAssistService& assist, std::string& pay_id, int op, double rate,
                                           const std::string& client_id, const std::string& extend_info,
                                           const std::string& ticket_id);

class CashService {
 public:
  CashService(std::shared_ptr<store::Database> pool, std::shared_ptr<OnlinePayWatcher> watcher, RefreshBillsFn refresh,
              CashServiceOptions options)
      : pool_(std::move(pool)), watcher_(std::move(watcher)), refresh_(std::move(refresh)), options_(std::move(options)) {}

  // Runs the operation's method; the request is checked first (CheckPayment).
  Result<void> AppendPayment(const PaymentDTO& d);
  Result<void> CancelPayment(const CancelPaymentDTO& d);
  // Every line of the bills by time; a failing read gives an empty list.
  std::vector<store::ProPaymentList> GetPayments(const std::vector<std::string>& receive_ids);
  Result<VopWxPayResDTO> GetVopWxPayURL(const VopWxPayDTO& d);

  // The methods, one per operation (public for tests).
  Result<void> AppendGeneralPayment(const PaymentDTO& d, int type);
  Result<void> AppendMemberPayment(const PaymentDTO& d);
  Result<void> RePayMemberPayment(const PaymentDTO& d);
  Result<void> AppendCreditPayment(const PaymentDTO& d);
  Result<void> AppendDiscountPayment(const PaymentDTO& d);
  Result<void> Present(const PaymentDTO& d);
  Result<void> AppendOnlinePayment(const PaymentDTO& d);

 private:
  Result<void> Refresh(const std::vector<CashReceiveDTO>& receives, const std::string& user_id,
                       const std::string& shop_id);
  Result<void> CancelLine(const CancelPaymentDTO& d, const store::ProPaymentList& line);
  // The ticket and coupon methods (item and whole-bill tickets, their cancel).
  CashTicketService Tickets() const;
  // A scan-to-pay link's order id (PayLinkOrderID): digits are added only to the second and
  // later ids of one second and tenant code.
  std::string NextPayLinkOrderID(const std::string& tenant_code);

  std::shared_ptr<store::Database> pool_;
  std::shared_ptr<OnlinePayWatcher> watcher_;
  RefreshBillsFn refresh_;
  CashServiceOptions options_;
  std::mutex links_mu_;
  std::string links_second_;                  // the shop time of the ids issued last
  std::map<std::string, int> links_issued_;  // ids of that second by tenant code and time
};

}  // namespace spa::checkout
