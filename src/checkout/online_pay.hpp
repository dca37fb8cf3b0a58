#pragma once
// Online payment orders: a WeChat or Alipay payment code scanned at the cashier is charged at
// the payment gateway under an order (T_VOPPAYPRO), and a watcher asks the gateway about the
// order until it is paid or has failed. Paid: the order is kept "PAID" and the line it pays
// turns effective. Failed: the order and its pending line are removed. Either way the terminal
// hears {"terminalSn","isSuccess"} on the order kind's topic.
//
// Each order has its own watcher job ("OnlinePay-" + order number) that polls every second at
// first, then backing off to every 30 s, until the gateway gives a final answer or the order
// is older than the watch limit; jobs never share messages and nothing waits for a queue slot.
// A charge that certainly never reached the gateway, or that the gateway refused, is an error
// and leaves no order; one whose answer was lost after it was sent is kept pending and watched.
//
// Nothing that moves money is lost in a crash: an order is in the pending-orders journal
// before its charge is sent, and a refund before it is sent; at start-up every journaled order
// and refund is asked about again and finished.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/clock.hpp"
#include "core/result.hpp"
#include "checkout/online_pay_journal.hpp"
#include "store/database.hpp"

namespace spa::checkout {

inline constexpr std::string_view kPayCodeRefused = "请使用微信或者支付宝付款码支付";
inline constexpr std::string_view kConsumeOnlinePayTopic = "/vop/consume-online-pay";
inline constexpr std::string_view kSupplementOnlinePayTopic = "/vop/supplement-online-pay";
inline constexpr std::string_view kCreditOnlinePayTopic = "/vop/credit-online-pay";
inline constexpr std::string_view kOrderUnknownAtGateway = "交易不存在";
inline constexpr std::string_view kInProgress = "IN_PROG";
inline constexpr std::string_view kGatewayUnset = "未设置支付网关地址";

// An order request from the callers (checkout line, recharge payment, credit repayment).
struct VopPayProDTO {
  std::string user_id, shop_id;
  int type = 0;  // as T_VOPPAYPRO.F_TYPE
  std::string terminal_sn, terminal_key, dynamic_id;
  double money = 0;
  std::string notice_msg;
  std::string key_id;           // the line the order pays
  std::string vop_pay_order_id; // the order number; made here when empty
  bool is_wx_pay = false;       // set here
};

// One order (or one refund) being followed. The terminal key stays in memory, and in the
// journal only enciphered.
struct OnlinePaymentMSG {
  std::string order_id, terminal_sn, terminal_key, notice_msg;
  std::string base_uri;  // the shop's gateway address as stored (enciphered)
  // A refund being finished: the order is refunded (when still paid) and the line it paid
  // removed. The order's kind, line and operator come with it, since its row goes first.
  bool refund = false;
  int type = 0;
  double money = 0;
  std::string key_id, operator_id;
  app::SysTime started{};   // when the order was made or the refund began
  app::SysTime deadline{};  // followed until then
  std::chrono::milliseconds next_delay{0};
};

// What the order service and the watcher share: the database, the secret that deciphers the
// gateway address, how jobs are scheduled and how notices are published.
struct OnlinePayContext {
  std::shared_ptr<store::Database> pool;
  std::string app_secret;
  std::string ca_file;  // empty: the client's default
  std::chrono::milliseconds gateway_timeout{15000};
  std::chrono::milliseconds first_delay{3000};
  // Polled every poll_every for the first fast_for of an order, then backing off to max_delay.
  std::chrono::milliseconds poll_every{1000};
  std::chrono::milliseconds fast_for{60000};
  std::chrono::milliseconds max_delay{30000};
  // How old an order may grow while it is followed without a final answer.
  std::chrono::milliseconds watch_for{std::chrono::hours(24)};
  // Runs action once after delay under name, replacing a pending job of that name.
  std::function<void(const std::string& name, std::chrono::milliseconds delay, std::function<void()> action)> schedule;
  std::function<void(std::string_view topic, std::string_view payload)> publish;
  // Where the orders and refunds being followed are kept across a restart; none: memory only.
  std::shared_ptr<PendingOrderJournal> journal;
};

// What a cancel of a line paid by an online order may do, after one question to the gateway.
struct OrderRelease {
  bool in_progress = false;  // still being paid and watched: the cancel must wait
  bool final = false;        // the gateway's answer is final (a paid order is refunded by now):
                             // the order row goes with the line; otherwise it is kept
};

// Payment code -> WeChat (true) or Alipay (false); anything else is refused.
Result<bool> PayCodeIsWeChat(std::string_view dynamic_id);
std::string_view OnlinePayTopic(int type);
// Whether the gateway's state of an order will not change any more: anything but "IN_PROG",
// "CREATED" (made, not paid yet) and the states of work in progress ("..._INPROGRESS").
bool OrderStateIsFinal(std::string_view state);

class OnlinePayWatcher : public std::enable_shared_from_this<OnlinePayWatcher> {
 public:
  explicit OnlinePayWatcher(std::shared_ptr<OnlinePayContext> ctx) : ctx_(std::move(ctx)) {}

  // Starts following the order (or the refund): its first step runs after delay. The caller
  // has journaled it.
  void Watch(OnlinePaymentMSG msg, std::chrono::milliseconds delay);
  // One watcher step for the order: asks the gateway, then settles, removes or polls again.
  void Step(const std::string& order_id);
  // One step of a refund being finished.
  void RefundStep(const std::string& order_id);
  bool Watching(const std::string& order_id);
  // Stops following the order and drops its journal entry (and its refund's, if any).
  void Forget(const std::string& order_id);
  // At start-up: follows again every journaled refund, and every journaled order that is still
  // "CREATED", each asked about at once; entries of orders settled or removed meanwhile are
  // dropped. Returns how many are followed.
  int Resume();
  static std::string JobName(const std::string& order_id) { return "OnlinePay-" + order_id; }
  static std::string RefundJobName(const std::string& order_id) { return "OnlinePayRefund-" + order_id; }
  const OnlinePayContext& context() const { return *ctx_; }
  // Keeps the order (or refund) in the journal; no journal: nothing to do.
  Result<void> Journal(const OnlinePaymentMSG& msg);

 private:
  // Stores the gateway's final answer and sends the notice; false when it could not be stored
  // (nothing changed, no notice: the order is asked about again).
  bool Settle(const OnlinePaymentMSG& msg, const std::string& state);
  // The order is refunded (or was never paid): removes its row and the line it paid, then its
  // journal entry. False when the database refused.
  bool FinishRefund(const OnlinePaymentMSG& msg);
  // Schedules the next step, or gives up past the deadline.
  void Again(const std::string& order_id, bool refund, const std::string& last_state);
  // Stops following the order (or its refund) and drops that journal entry.
  void Drop(const std::string& order_id, bool refund);
  std::shared_ptr<OnlinePayContext> ctx_;
  std::mutex mu_;
  std::map<std::string, OnlinePaymentMSG> orders_, refunds_;
};

class VopPayProService {
 public:
  // db: the caller's transaction when it has one, else the pool.
  VopPayProService(std::shared_ptr<OnlinePayWatcher> watcher, store::Db db) : watcher_(std::move(watcher)), db_(db) {}

  // Makes the order, charges it and starts watching it. The order number is written back into
  // dto. A lost answer still succeeds (the order is pending and watched); a refusal by the
  // gateway removes the order and is returned.
  Result<void> AppendOrder(VopPayProDTO& dto);
  // "IN_PROG", the gateway's order status ("PAID", ...) or "交易不存在".
  Result<std::string> Query(const std::string& base_uri, const std::string& order_id, const std::string& terminal_sn,
                            const std::string& terminal_key);
  // Refunds the whole order; the order row goes only when the gateway accepted. The refund is
  // journaled before it is sent and stays there until Released (or a restart) has removed the
  // line it paid; a refund the gateway certainly did not act on leaves no entry.
  Result<void> Refund(const std::string& base_uri, const std::string& order_id, const std::string& operator_id,
                      const std::string& terminal_sn, const std::string& terminal_key);
  // Before a cancel removes a line that an order pays: asks the gateway once and refunds the
  // order when it is paid. An order still in progress holds the cancel back while the watcher
  // follows it; once the watcher has given up, the line may go.
  Result<OrderRelease> ReleaseForCancel(const std::string& base_uri, const std::string& order_id,
                                        const std::string& operator_id, const std::string& terminal_sn,
                                        const std::string& terminal_key);
  // After the cancel removed the line: an order with a final answer is no longer followed and
  // its journal entries go; one without stays followed, so a later "PAID" is refunded.
  void Released(const std::string& order_id, const OrderRelease& release);

 private:
  std::shared_ptr<OnlinePayWatcher> watcher_;
  store::Db db_;
};

}  // namespace spa::checkout
