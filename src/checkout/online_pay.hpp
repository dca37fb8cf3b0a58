#pragma once
// Online payment orders: a WeChat or Alipay payment code scanned at the cashier is charged at
// the payment gateway under an order (T_VOPPAYPRO), and a watcher asks the gateway about the
// order until it is paid or has failed. Paid: the order is kept "PAID" and the line it pays
// turns effective. Failed: the order and its pending line are removed. Either way the terminal
// hears {"terminalSn","isSuccess"} on the order kind's topic.
//
// Each order has its own watcher job ("OnlinePay-" + order number) that polls, backing off
// from 1 s, until a deadline; jobs never share messages and nothing waits for a queue slot.
// A charge whose answer was lost (transport error, time-out, unreadable answer) is kept pending
// and watched: only an explicit refusal by the gateway removes the order.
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

// One order being watched. The terminal key stays in memory only.
struct OnlinePaymentMSG {
  std::string order_id, terminal_sn, terminal_key, notice_msg;
  std::string base_uri;  // the shop's gateway address as stored (enciphered)
  app::SysTime deadline{};
  std::chrono::milliseconds next_delay{1000};
};

// What the order service and the watcher share: the database, the secret that deciphers the
// gateway address, how jobs are scheduled and how notices are published.
struct OnlinePayContext {
  std::shared_ptr<store::Database> pool;
  std::string app_secret;
  std::string ca_file;  // empty: the client's default
  std::chrono::milliseconds gateway_timeout{15000};
  std::chrono::milliseconds first_delay{3000};
  std::chrono::milliseconds max_delay{30000};
  std::chrono::minutes watch_for{10};
  // Runs action once after delay under name, replacing a pending job of that name.
  std::function<void(const std::string& name, std::chrono::milliseconds delay, std::function<void()> action)> schedule;
  std::function<void(std::string_view topic, std::string_view payload)> publish;
  // Where the orders being followed are kept across a restart; none: memory only.
  std::shared_ptr<PendingOrderJournal> journal;
};

// Payment code -> WeChat (true) or Alipay (false); anything else is refused.
Result<bool> PayCodeIsWeChat(std::string_view dynamic_id);
std::string_view OnlinePayTopic(int type);

class OnlinePayWatcher : public std::enable_shared_from_this<OnlinePayWatcher> {
 public:
  explicit OnlinePayWatcher(std::shared_ptr<OnlinePayContext> ctx) : ctx_(std::move(ctx)) {}

  // Starts watching the order: its first step runs after delay.
  void Watch(OnlinePaymentMSG msg, std::chrono::milliseconds delay);
  // One watcher step for the order: asks the gateway, then settles, removes or polls again.
  void Step(const std::string& order_id);
  bool Watching(const std::string& order_id);
  // At start-up: follows again every order of the journal that is still "CREATED"; entries
  // of orders settled or removed meanwhile are dropped. Returns how many are followed.
  int Resume();
  static std::string JobName(const std::string& order_id) { return "OnlinePay-" + order_id; }
  const OnlinePayContext& context() const { return *ctx_; }

 private:
  // Stores the gateway's final answer and sends the notice; false when it could not be stored
  // (nothing changed, no notice: the order is asked about again).
  bool Settle(const OnlinePaymentMSG& msg, const std::string& state);
  void Forget(const std::string& order_id);
  std::shared_ptr<OnlinePayContext> ctx_;
  std::mutex mu_;
  std::map<std::string, OnlinePaymentMSG> orders_;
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
  // Refunds the whole order; the order row goes only when the gateway accepted.
  Result<void> Refund(const std::string& base_uri, const std::string& order_id, const std::string& operator_id,
                      const std::string& terminal_sn, const std::string& terminal_key);

 private:
  std::shared_ptr<OnlinePayWatcher> watcher_;
  store::Db db_;
};

}  // namespace spa::checkout
