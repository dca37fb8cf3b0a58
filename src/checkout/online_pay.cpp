/*
 * Charges a customer by pay code through the gateway and follows the order until its outcome is
 * stored. AppendOrder saves and journals the order, sends the charge and hands a message to the
 * watcher, whose scheduled steps query the gateway; Settle stores a final answer, Again plans the
 * next question. Refunds run the same way through a second map. Both maps are shared under mu_,
 * which is released before gateway, database, journal or scheduler calls. The journal lets Resume
 * pick up unfinished work after a restart.
 */
#include "checkout/online_pay.hpp"

#include <algorithm>
#include <optional>

#include "app/log.hpp"
#include "cloud/vop_pay.hpp"
#include "core/datetime.hpp"
#include "core/json.hpp"
#include "queue/queue_parameter.hpp"
#include "store/auto_id.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/supplement.hpp"
#include "store/tables/vop_pay_pro.hpp"

namespace spa::checkout {
namespace {


// Builds a new client for each call; with no ca_file configured, the client keeps its own default.
cloud::VopPayService Gateway(const OnlinePayContext& ctx, std::string url) {
  cloud::VopPayService s;
  s.url = std::move(url);
  if (!ctx.ca_file.empty()) s.ca_file = ctx.ca_file;
  s.timeout = ctx.gateway_timeout;
  return s;
}

// The refund of a whole order, under the order number as the refund number: asked twice, the
// gateway refunds once.
Result<void> SendRefund(const OnlinePayContext& ctx, const std::string& base, const OnlinePaymentMSG& m,
                        bool* may_have_acted) {
  cloud::VopRefundReqDTO req;
  req.terminal_sn = m.terminal_sn;
  req.client_order_sn = m.order_id;
  req.client_refund_sn = m.order_id;
  req.operator_ = m.operator_id;
  req.refund_free = cloud::FenText(m.money);
  auto r = Gateway(ctx, base).Refund(req, m.terminal_key, may_have_acted);
  if (!r) return Fail(r.error());
  return {};
}

// The shop's gateway address; a shop without one cannot take online payments.
Result<std::string> BaseAddress(const OnlinePayContext& ctx, const std::string& stored) {
  auto base = cloud::DecipherBaseUri(stored, ctx.app_secret);
  if (!base) return Fail(base.error());
  // An address that deciphers to nothing is reported as a validation error here, before a request
  // is built.
  if (base->empty()) return Fail(Error::Validation(std::string(kGatewayUnset)));
  return base;
}

}  // namespace

// True means WeChat, false Alipay. The code must be exactly 18 digits, and its first two decide:
// 13 gives WeChat, 28 Alipay, 62 is refused. Comparing the two digits as text gives the numeric
// order because both sides have the same length.
Result<bool> PayCodeIsWeChat(std::string_view code) {
  bool digits = std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (code.size() == 18 && digits) {
    auto head = code.substr(0, 2);
    if (head >= "10" && head <= "15") return true;
    if (head == "28") return false;
  }
  return Fail(Error::Validation(std::string(kPayCodeRefused)));
}

// Lists the open states only, so a state text not known here counts as final. The substring tests
// keep compound states open, for example "REFUND_INPROGRESS".
bool OrderStateIsFinal(std::string_view state) {
  if (state == kInProgress || state == store::kVopPayCreated) return false;
  return state.find("INPROGRESS") == std::string_view::npos && state.find("IN_PROG") == std::string_view::npos;
}

std::string_view OnlinePayTopic(int type) {
  if (type == store::kVopPayRecharge) return kSupplementOnlinePayTopic;
  if (type == store::kVopPayCredit) return kCreditOnlinePayTopic;
  return kConsumeOnlinePayTopic;
}

// ---- the order service ----

Result<void> VopPayProService::AppendOrder(VopPayProDTO& dto) {
  // The pay code is judged first, so a mistyped code uses up no order number and writes nothing.
  auto wx = PayCodeIsWeChat(dto.dynamic_id);
  if (!wx) return Fail(wx.error());
  const auto& ctx = watcher_->context();
  auto params = queue::LoadQueueParameter(db_, dto.shop_id);
  // Checked before the order is written, so an address that cannot be read leaves no order
  // that was never charged.
  auto base = BaseAddress(ctx, params.vop_pay_base_uri);
  if (!base) return Fail(base.error());
  // An order number brought by the caller is kept. Otherwise tenant code and counter are joined,
  // "88" and "1005" giving "88-1005", and the result is written back into dto for the caller.
  if (dto.vop_pay_order_id.empty()) {
    auto key = store::GetNewStringIDByShop(db_, store::kVopPayOrderCounter, dto.shop_id, 1);
    if (!key) return Fail(key.error());
    dto.vop_pay_order_id = params.online_destine_tenant_code + "-" + *key;
  }
  dto.is_wx_pay = *wx;

  store::VopPayPro row;
  row.id = dto.vop_pay_order_id;
  row.type = dto.type;
  row.date_time = app::DatetimeNow();
  row.pay_company = params.online_destine_tenant_id;
  row.money = dto.money;
  // Resume takes up a payment again only while its row still has this state.
  row.state = store::kVopPayCreated;
  row.key_id = dto.key_id;
  row.pay_type = *wx ? "微信" : "支付宝";
  row.shop_id = dto.shop_id;
  row.user_id = dto.user_id;
  if (auto saved = store::SaveVopPayPro(db_, row); !saved)
    log::Error("VopPayProService.AppendOrder 保存支付订单出错", {log::F("订单", row.id), log::Err(saved.error().message)});

  OnlinePaymentMSG msg;
  msg.order_id = dto.vop_pay_order_id;
  msg.terminal_sn = dto.terminal_sn;
  msg.terminal_key = dto.terminal_key;
  msg.notice_msg = dto.notice_msg;
  msg.base_uri = params.vop_pay_base_uri;
  msg.type = dto.type;
  msg.money = dto.money;
  msg.key_id = dto.key_id;
  msg.operator_id = dto.user_id;
  msg.started = app::UtcNow();
  msg.deadline = msg.started + ctx.watch_for;
  // Journaled before the charge leaves: whatever happens to this process from here on, the
  // order is asked about again at the next start.
  if (auto j = watcher_->Journal(msg); !j) {
    (void)store::DeleteVopPayPro(db_, row.id);
    return Fail(j.error());
  }

  cloud::VopPayReqDTO req;
  req.terminal_sn = dto.terminal_sn;
  req.client_order_sn = dto.vop_pay_order_id;
  req.total_free = cloud::FenText(dto.money);
  req.payway = *wx ? "1" : "2";
  req.dynamic_id = dto.dynamic_id;
  req.subject = "店号[" + params.online_destine_tenant_code + "]帐单 - 沃普店务管理系统";
  req.operator_ = dto.user_id;
  // Separates a charge that surely did not happen from one whose answer was lost. Only the first
  // may be undone below; undoing the second could leave a customer charged with no order on
  // record.
  bool may_have_charged = false;
  auto charged = Gateway(ctx, *base).ScanPay(req, dto.terminal_key, &may_have_charged);
  if (!charged && !may_have_charged) {
    // Never reached the gateway, or refused by it: nothing was charged, so the order goes.
    (void)store::DeleteVopPayPro(db_, row.id);
    watcher_->Forget(row.id);
    return Fail(charged.error());
  }
  // An unclear outcome still ends in success for the caller: the order exists, and the watcher
  // finds out what became of it.
  if (!charged)
    log::Warn("VopPayProService.AppendOrder 支付结果未知，等待查询",
              {log::F("订单", row.id), log::Err(charged.error().message)});
  // An accepted charge is watched too, since the line it pays becomes available only when Settle
  // has seen the paid state.
  watcher_->Watch(std::move(msg), ctx.first_delay);
  return {};
}

// Gives the order's state as text. An error means that the gateway gave no usable answer; an order
// it does not know is a normal answer, so callers can tell the two apart.
Result<std::string> VopPayProService::Query(const std::string& base_uri, const std::string& order_id,
                                            const std::string& terminal_sn, const std::string& terminal_key) {
  const auto& ctx = watcher_->context();
  auto base = BaseAddress(ctx, base_uri);
  if (!base) return Fail(base.error());
  cloud::VopQueryReqDTO req;
  req.client_order_sn = order_id;
  req.terminal_sn = terminal_sn;
  auto r = Gateway(ctx, *base).Query(req, terminal_key);
  if (!r) {
    if (r.error().message == kOrderUnknownAtGateway) return std::string(kOrderUnknownAtGateway);
    return Fail(r.error());
  }
  // The status of the answer is looked at before the order's own: while it is in progress,
  // order_status is not consulted.
  if (r->status == kInProgress) return std::string(kInProgress);
  if (!r->order_status.empty()) return r->order_status;
  return std::string(kOrderUnknownAtGateway);
}

// Refunds a whole order in a fixed sequence: journal, send, delete the order row, watch. An error
// does not prove that no money moved, because an unclear answer is returned as an error while the
// watcher goes on with the refund.
Result<void> VopPayProService::Refund(const std::string& base_uri, const std::string& order_id,
                                      const std::string& operator_id, const std::string& terminal_sn,
                                      const std::string& terminal_key) {
  const auto& ctx = watcher_->context();
  auto base = BaseAddress(ctx, base_uri);
  if (!base) return Fail(base.error());
  // Amount, type and paid line come from the stored order, not from the caller; without that row
  // the refund stops before anything is sent.
  auto row = store::GetVopPayPro(db_, order_id);
  if (!row) return Fail(row.error());
  OnlinePaymentMSG m;
  m.order_id = order_id;
  m.terminal_sn = terminal_sn;
  m.terminal_key = terminal_key;
  m.notice_msg = terminal_sn;
  m.base_uri = base_uri;
  // Puts the message in the refund map and under a refund journal entry, apart from a payment
  // watch on the same order number.
  m.refund = true;
  m.type = row->type;
  m.money = row->money;
  m.key_id = row->key_id;
  m.operator_id = operator_id;
  m.started = app::UtcNow();
  m.deadline = m.started + ctx.watch_for;
  // Journaled before it leaves, and kept until the line the order paid is gone.
  if (auto j = watcher_->Journal(m); !j) return Fail(j.error());
  bool may_have_acted = false;
  if (auto r = SendRefund(ctx, *base, m, &may_have_acted); !r) {
    if (may_have_acted) {
      // The money may be back with the customer already: the refund is finished by asking.
      log::Warn("VopPayProService.Refund 退款结果未知，等待查询", {log::F("订单", order_id), log::Err(r.error().message)});
      watcher_->Watch(std::move(m), ctx.poll_every);
    } else {
      // The gateway surely did nothing, so the entry is removed; left in place, it would make the
      // next start carry out a refund the caller was told had failed.
      if (auto j = ctx.journal ? ctx.journal->Remove(order_id, true) : Result<void>{}; !j)
        log::Error("OnlinePay 删除待查询订单记录出错", {log::F("订单", order_id), log::Err(j.error().message)});
    }
    return Fail(r.error());
  }
  if (auto d = store::DeleteVopPayPro(db_, order_id); !d) return Fail(d.error());
  // Refunded: the caller removes the line and releases the order. Should it fail to, the
  // refund is finished here once the gateway reports it.
  watcher_->Watch(std::move(m), ctx.first_delay);
  return {};
}

// Prepares the cancel of an online line: asks the gateway for the current state, refunds a paid
// order, and sets final once nothing more can be charged. The caller then removes its line and
// passes the result to Released.
Result<OrderRelease> VopPayProService::ReleaseForCancel(const std::string& base_uri, const std::string& order_id,
                                                        const std::string& operator_id, const std::string& terminal_sn,
                                                        const std::string& terminal_key) {
  auto state = Query(base_uri, order_id, terminal_sn, terminal_key);
  if (!state) return Fail(state.error());
  OrderRelease out;
  if (!OrderStateIsFinal(*state)) {
    // The order is reported as in progress only while the watcher still follows it. Once the watch
    // has expired both flags stay false, which the caller can tell from a payment under way.
    out.in_progress = *state == kInProgress && watcher_->Watching(order_id);
    return out;
  }
  if (*state == store::kVopPayPaid) {
    if (auto r = Refund(base_uri, order_id, operator_id, terminal_sn, terminal_key); !r) return Fail(r.error());
  }
  out.final = true;
  return out;
}

void VopPayProService::Released(const std::string& order_id, const OrderRelease& release) {
  // An order that is not final keeps its watch, so a charge that goes through late is still
  // noticed.
  if (release.final) watcher_->Forget(order_id);
}

// ---- the watcher ----

Result<void> OnlinePayWatcher::Journal(const OnlinePaymentMSG& msg) {
  // Running without a journal counts as success: orders are then followed in memory only and do
  // not survive a restart.
  if (!ctx_->journal) return {};
  auto r = ctx_->journal->Put(msg);
  if (!r)
    log::Error("OnlinePay 记录待查询订单出错", {log::F("订单", msg.order_id), log::Err(r.error().message)});
  return r;
}

void OnlinePayWatcher::Watch(OnlinePaymentMSG msg, std::chrono::milliseconds delay) {
  // Copied out first, because msg is moved into the map and the scheduled job still needs both
  // values.
  std::string id = msg.order_id;
  bool refund = msg.refund;
  // The starting point for the doubling in Again; a message without a delay begins at the normal
  // polling interval.
  if (msg.next_delay.count() <= 0) msg.next_delay = ctx_->poll_every;
  {
    std::lock_guard lk(mu_);
    (refund ? refunds_ : orders_)[id] = std::move(msg);
  }
  // The job holds a weak pointer so that a pending question does not keep the watcher alive. The
  // map entry is stored before scheduling, since a job with zero delay may run at once and would
  // stop if it found no entry.
  std::weak_ptr<OnlinePayWatcher> self = weak_from_this();
  ctx_->schedule(refund ? RefundJobName(id) : JobName(id), delay, [self, id, refund] {
    if (auto w = self.lock()) refund ? w->RefundStep(id) : w->Step(id);
  });
}

bool OnlinePayWatcher::Watching(const std::string& order_id) {
  std::lock_guard lk(mu_);
  // Looks at payments only; a refund being followed does not count.
  return orders_.contains(order_id);
}

// One round for a payment: query, then settle and drop, or plan the next round.
void OnlinePayWatcher::Step(const std::string& order_id) {
  OnlinePaymentMSG msg;
  {
    std::lock_guard lk(mu_);
    auto it = orders_.find(order_id);
    // A missing entry means the order was forgotten after this job was planned; returning without
    // rescheduling ends the chain.
    if (it == orders_.end()) return;
    // Works on a copy so that the lock is not held during the gateway call.
    msg = it->second;
  }
  VopPayProService service(shared_from_this(), *ctx_->pool);
  auto state = service.Query(msg.base_uri, msg.order_id, msg.terminal_sn, msg.terminal_key);
  // A final answer that could not be stored is asked about again, as an unanswered query is.
  if (state && OrderStateIsFinal(*state) && Settle(msg, *state)) {
    Drop(order_id, false);
    return;
  }
  Again(order_id, false, state ? *state : std::string());
}

void OnlinePayWatcher::RefundStep(const std::string& order_id) {
  OnlinePaymentMSG msg;
  {
    std::lock_guard lk(mu_);
    auto it = refunds_.find(order_id);
    if (it == refunds_.end()) return;
    msg = it->second;
  }
  VopPayProService service(shared_from_this(), *ctx_->pool);
  auto state = service.Query(msg.base_uri, msg.order_id, msg.terminal_sn, msg.terminal_key);
  if (state && *state == store::kVopPayPaid) {
    // Not refunded yet (or the refund never arrived): sent again under the same refund number.
    auto base = BaseAddress(*ctx_, msg.base_uri);
    // No flag is asked for here: whether or not a failed refund reached the gateway, the next
    // round queries the state and decides anew.
    auto sent = base ? SendRefund(*ctx_, *base, msg, nullptr) : Result<void>(Fail(base.error()));
    if (sent && FinishRefund(msg)) return;
    if (!sent)
      log::Error("OnlinePay 退款出错，稍后重试", {log::F("订单", order_id), log::Err(sent.error().message)});
  } else if (state && OrderStateIsFinal(*state)) {
    // Refunded, or never paid: only the line is left to go.
    if (FinishRefund(msg)) return;
  }
  Again(order_id, true, state ? *state : std::string());
}

// Removes the order and what it paid for in one transaction, so that no line remains without its
// order or the reverse. False means nothing was committed and the caller should try again.
bool OnlinePayWatcher::FinishRefund(const OnlinePaymentMSG& msg) {
  auto& pool = *ctx_->pool;
  auto tx = store::Tx::Begin(pool);
  std::optional<Error> failed;
  if (!tx) {
    failed = tx.error();
  } else {
    store::Db db(*tx);
    // Keeps the first error; later deletes may still run, but the commit is skipped and the
    // transaction ends without effect.
    auto check = [&failed](const auto& r) {
      if (!r && !failed) failed = r.error();
    };
    check(store::DeleteVopPayPro(db, msg.order_id));
    if (msg.type == store::kVopPayCheckoutLine && !msg.key_id.empty())
      check(store::DeleteProPaymentList(db, msg.key_id));
    if (msg.type == store::kVopPayRecharge) check(store::DeleteSupplementPaymentsByOrder(db, msg.order_id));
    if (!failed)
      if (auto c = tx->Commit(); !c) failed = c.error();
  }
  if (failed) {
    log::Error("OnlinePay 删除已退款的付款出错", {log::F("订单", msg.order_id), log::Err(failed->message)});
    return false;
  }
  log::Info("OnlinePay 退款已完成，付款已删除", {log::F("订单", msg.order_id), log::F("付款", msg.key_id)});
  // Comes after the commit on purpose: if the process stopped in between, the journal entry would
  // still bring the refund back, whereas dropping it first could leave the refunded line in place.
  Forget(msg.order_id);
  return true;
}

// Decides what follows a round without a result: a steady interval during fast_for, growing pauses
// after that, and an end at the deadline.
void OnlinePayWatcher::Again(const std::string& order_id, bool refund, const std::string& last_state) {
  auto now = app::UtcNow();
  std::chrono::milliseconds delay{0};
  std::optional<OnlinePaymentMSG> expired;
  {
    std::lock_guard lk(mu_);
    auto& map = refund ? refunds_ : orders_;
    auto it = map.find(order_id);
    // The order may have been forgotten during the query; then no new job is planned.
    if (it == map.end()) return;
    auto& m = it->second;
    if (now >= m.deadline) {
      // Moved out before the erase, because the notice at the end still needs the terminal and
      // type.
      expired = std::move(m);
      map.erase(it);
    } else if (now - m.started < ctx_->fast_for) {
      delay = ctx_->poll_every;
    } else {
      // With a polling interval of 2 s and a maximum of 30 s, the pauses after the fast phase are
      // 4, 8, 16, 30 and then 30 s each time.
      m.next_delay = std::min(m.next_delay * 2, ctx_->max_delay);
      delay = m.next_delay;
    }
  }
  if (!expired) {
    std::weak_ptr<OnlinePayWatcher> self = weak_from_this();
    ctx_->schedule(refund ? RefundJobName(order_id) : JobName(order_id), delay, [self, order_id, refund] {
      if (auto w = self.lock()) refund ? w->RefundStep(order_id) : w->Step(order_id);
    });
    return;
  }
  if (refund) {
    // Kept in the journal: the next start asks again.
    log::Error("OnlinePay 退款超过查询期限仍未完成，停止查询",
               {log::F("订单", order_id), log::F("状态", last_state)});
    return;
  }
  // The charge may still go through: the order stays "CREATED", and the cashier may cancel
  // its line once the gateway has been asked once more.
  log::Warn("OnlinePay 超过查询期限仍无最终结果，停止查询", {log::F("订单", order_id), log::F("状态", last_state)});
  // Expiry has already taken the map entry; this call removes the journal entry, so the next start
  // does not take the payment up again.
  Drop(order_id, false);
  if (ctx_->publish) {
    // The terminals' notice shape: not paid (yet); the log says the order was left open.
    Json payload{{"terminalSn", expired->terminal_sn}, {"isSuccess", false}};
    ctx_->publish(OnlinePayTopic(expired->type), payload.dump());
  }
}

void OnlinePayWatcher::Drop(const std::string& order_id, bool refund) {
  {
    std::lock_guard lk(mu_);
    (refund ? refunds_ : orders_).erase(order_id);
  }
  if (ctx_->journal) {
    if (auto r = ctx_->journal->Remove(order_id, refund); !r)
      log::Error("OnlinePay 删除待查询订单记录出错", {log::F("订单", order_id), log::Err(r.error().message)});
  }
}

// Clears both the payment and the refund watch, in memory and in the journal. Jobs already planned
// find no entry and stop.
void OnlinePayWatcher::Forget(const std::string& order_id) {
  Drop(order_id, false);
  Drop(order_id, true);
}

// Reloads the journal at start and returns how many orders are followed again.
int OnlinePayWatcher::Resume() {
  if (!ctx_->journal) return 0;
  int resumed = 0;
  auto now = app::UtcNow();
  for (auto& msg : ctx_->journal->Load()) {
    if (msg.started == app::SysTime{}) msg.started = now;
    // Counted from the original start, not from now. An entry an hour old under a watch time of
    // ten minutes is asked about once and, if still open, expires in Again.
    msg.deadline = msg.started + ctx_->watch_for;
    // Refunds skip the row check: Refund deletes the order row as soon as the gateway accepts, so
    // a missing row does not mean that the refund is finished.
    if (!msg.refund) {
      auto row = store::GetVopPayPro(*ctx_->pool, msg.order_id);
      if (!row && row.error().kind != ErrorKind::kNotFound) {
        // The database may be back later; the entry stays for the next start.
        log::Error("OnlinePay 读取待查询订单出错", {log::F("订单", msg.order_id), log::Err(row.error().message)});
        continue;
      }
      // The order was settled or removed before the stop, leaving only the stale journal entry to
      // clear.
      if (!row || row->state != store::kVopPayCreated) {
        (void)ctx_->journal->Remove(msg.order_id);
        continue;
      }
      if (msg.type == 0) msg.type = row->type;
    }
    log::Info(msg.refund ? "OnlinePay 继续完成未完成的退款" : "OnlinePay 继续查询未完成的支付订单",
              {log::F("订单", msg.order_id)});
    // Asked about at once: these are old already.
    Watch(std::move(msg), std::chrono::milliseconds(0));
    ++resumed;
  }
  return resumed;
}

// Stores a final state and notifies the terminal. True means the payment needs no more questions,
// false that nothing was stored and Step has to ask again.
bool OnlinePayWatcher::Settle(const OnlinePaymentMSG& msg, const std::string& state) {
  auto& pool = *ctx_->pool;
  auto row = store::GetVopPayPro(pool, msg.order_id);
  if (!row) {
    log::Error("OnlinePay 未找到支付订单", {log::F("订单", msg.order_id), log::Err(row.error().message)});
    // An order removed meanwhile (cancelled by the cashier) has nothing left to settle.
    return row.error().kind == ErrorKind::kNotFound;
  }
  bool paid = state == store::kVopPayPaid;
  bool line_gone = false;
  {
    auto tx = store::Tx::Begin(pool);
    if (!tx) {
      log::Error("OnlinePay 开启事务出错", {log::F("订单", msg.order_id), log::Err(tx.error().message)});
      return false;
    }
    store::Db db(*tx);
    // The first write that fails leaves the transaction uncommitted: nothing is stored.
    std::optional<Error> failed;
    auto check = [&failed](const auto& r) {
      if (!r && !failed) failed = r.error();
    };
    if (paid) {
      if (row->type == store::kVopPayCheckoutLine) {
        auto line = store::GetProPaymentList(db, row->key_id);
        if (line && !line->id.empty()) {
          line->available = 1;
          check(store::SaveProPaymentList(db, *line));
        } else if (!line && line.error().kind != ErrorKind::kNotFound) {
          // Only a line that is truly not found counts as gone. Another read error fails the
          // settlement, because taking it for a missing line would refund a valid payment.
          check(line);
        } else {
          line_gone = true;
        }
      } else if (row->type == store::kVopPayRecharge) {
        auto p = store::GetTempSupplementPayment(db, row->key_id);
        if (p) {
          p->avail_able = 1;
          check(store::SaveTempSupplementPayment(db, *p));
        } else if (p.error().kind != ErrorKind::kNotFound) {
          check(p);
        } else {
          line_gone = true;
        }
      }
      // With the line gone the order is not marked paid; its row stays as it is, and the refund
      // below reads the amount from it.
      if (!line_gone) {
        row->state = store::kVopPayPaid;
        check(store::SaveVopPayPro(db, *row));
      }
    } else {
      // Not paid: the order and the line or recharge payments waiting for it disappear together.
      check(store::DeleteVopPayPro(db, row->id));
      if (row->type == store::kVopPayCheckoutLine) check(store::DeleteProPaymentList(db, row->key_id));
      if (row->type == store::kVopPayRecharge) check(store::DeleteSupplementPaymentsByOrder(db, row->id));
    }
    if (!failed) {
      if (auto c = tx->Commit(); !c) failed = c.error();
    }
    if (failed) {
      log::Error("OnlinePay 保存支付结果出错", {log::F("订单", msg.order_id), log::Err(failed->message)});
      return false;
    }
  }
  if (line_gone) {
    // Paid for a line that is no longer there: the money goes back to the customer.
    VopPayProService service(shared_from_this(), pool);
    auto r = service.Refund(msg.base_uri, msg.order_id, row->user_id, msg.terminal_sn, msg.terminal_key);
    if (r) {
      log::Warn("OnlinePay 已支付的订单找不到对应付款，已自动退款", {log::F("订单", msg.order_id)});
      // Refund started its own watch to remove the paid line later; here that line is already
      // gone, so the watch is ended.
      Drop(msg.order_id, true);
    } else {
      log::Error("OnlinePay 已支付的订单找不到对应付款，自动退款失败，稍后重试",
                 {log::F("订单", msg.order_id), log::Err(r.error().message)});
      // Followed until it is refunded, across a restart too.
      OnlinePaymentMSG m = msg;
      m.refund = true;
      m.type = row->type;
      m.money = row->money;
      m.key_id = row->key_id;
      m.operator_id = row->user_id;
      // The refund gets a full watch period of its own instead of what is left of the payment's.
      m.started = app::UtcNow();
      m.deadline = m.started + ctx_->watch_for;
      m.next_delay = {};
      (void)Journal(m);
      Watch(std::move(m), ctx_->poll_every);
    }
    // The charge went through but paid for nothing, so the terminal is told that the payment did
    // not succeed.
    paid = false;
  }
  if (ctx_->publish) {
    Json payload{{"terminalSn", msg.terminal_sn}, {"isSuccess", paid}};
    ctx_->publish(OnlinePayTopic(row->type), payload.dump());
  }
  // Also reached when the automatic refund failed: Step then drops the payment entry only, and the
  // refund entry made above carries on.
  return true;
}

}  // namespace spa::checkout
