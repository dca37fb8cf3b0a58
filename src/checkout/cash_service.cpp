/*
 * Takes and cancels payments on a group of bills, keeping the local payment lines in step with the
 * cloud's member and credit accounts and with the online gateway. AppendPayment and CancelPayment
 * are the entry points: they check the request, hand it to a routine chosen by payment kind, and
 * run the refresh callback once the lines are stored. Calls to the cloud or the gateway stay
 * outside the database transactions, so each of those paths has its own order of steps for
 * surviving a failure between the two sides. Member card and online payments first commit a line
 * with available 0, while a credit is booked in the cloud first and taken back if the line cannot
 * be written. The pay-link code at the end writes no payment line and shares only the order number
 * state guarded by links_mu_.
 */
#include "checkout/cash_service.hpp"

#include <algorithm>
#include <cctype>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "checkout/cash_ticket.hpp"
#include "checkout/cash_common.hpp"
#include "checkout/online_pay.hpp"
#include "cloud/member.hpp"
#include "cloud/short_url.hpp"
#include "core/cipher.hpp"
#include "core/money.hpp"
#include "queue/queue_parameter.hpp"
#include "store/auto_id.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/user.hpp"
#include "store/tables/vop_pay_pro.hpp"

namespace spa::checkout {
namespace {

// The member as the cloud holds it, able to pay money.
Result<cloud::ClientDTO> CheckClient(const cloud::DavoziService& s, const std::string& client_id, double money) {
  // Three separate refusals follow the read: an empty id means no such card, then the disabled
  // state, then the balance. A failed read is logged and passed on as it is.
  auto c = s.GetClientByID(client_id);
  if (!c) {
    log::Error("CashMemberService.CheckClient调用出错", {log::Err(c.error().message)});
    return Fail(c.error());
  }
  if (c->id.empty()) return Fail(Refused(kMemberWrongCard));
  if (c->state == "停用") return Fail(Refused(kMemberDisabled));
  // Both amounts go through Fen before they are compared, and equality passes: a balance of 50 can
  // pay exactly 50.
  if (Fen(c->can_cost_money) < Fen(money)) return Fail(Refused(kMemberBalanceLow));
  return c;
}

std::string Upper(std::string s) {
  // std::toupper is undefined for negative values, so each char is first widened as unsigned.
  for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

// A member with a password pays only with it (compared enciphered, as the cloud keeps it).
Result<void> CheckPassword(const cloud::ClientDTO& c, const std::string& password, const std::string& app_secret) {
  // A member without a stored password passes whatever was typed.
  if (c.password.empty()) return {};
  auto enc = core::TextCipher(app_secret).EncryStr(password);
  // The enciphered texts are compared without regard to letter case, and a failure to encipher
  // counts as a wrong password.
  if (!enc || Upper(*enc) != Upper(c.password)) return Fail(Refused(kMemberWrongPassword));
  return {};
}

std::string DiscountName(int op) {
  switch (op) {
    case 1: return "(手)整单打折";
    case 2: return "(卡)整单打折";
    case 3: return "(券)整单打折";
    default: return "";
  }
}

// The group's discount line of this kind, updated in place or made new.
Result<void> WriteDiscount(CashAssistService& assist, std::string& pay_id, int op, double rate,
                           const std::string& client_id, const std::string& extend_info, const std::string& ticket_id) {
  // pay_id works in both directions: an empty one is replaced by a newly drawn id, which the
  // caller must then write to the bills. A line is looked up by pay id and discount kind together,
  // so a cashier's discount (1) and a card discount (2) can stand side by side, while repeating
  // kind 1 rewrites the existing line.
  store::Db db = assist.Db();
  store::ProPaymentList line;
  bool update = false;
  if (!pay_id.empty()) {
    auto found = store::ListProPaymentsByTypeAndDiscountOperation(db, pay_id, store::kPayDiscount, op);
    if (!found) return Fail(found.error());
    if (!found->empty()) {
      line = found->front();
      update = true;
    }
  }
  if (pay_id.empty()) {
    auto id = assist.GeneralPayID(assist.ShopID());
    if (!id) return Fail(id.error());
    pay_id = *id;
  }
  if (!update) {
    // Only a new line draws an id; an updated one keeps the id it was found with, so the save
    // addresses the same line.
    auto key = assist.NewLineID();
    if (!key) return Fail(key.error());
    line.id = *key;
  }
  line.type = store::kPayDiscount;
  // A discount line carries a rate and no amount, so money stays 0 even when an existing line is
  // rewritten.
  line.money = 0;
  line.rebate = static_cast<float>(rate);
  line.name = DiscountName(op);
  line.remark = line.name + ":" + MoneyText(rate);
  line.extend_info = extend_info;
  line.pay_id = pay_id;
  line.date_time = Now();
  line.client_id = client_id;
  line.ticket_id = ticket_id;
  line.discount_operation_type = op;
  line.user_name = assist.UserID();
  line.shop_id = assist.ShopID();
  line.available = 1;
  if (auto r = store::SaveProPaymentList(db, line); !r) return r;
  return assist.WritePaymentLog(line, update ? "支付订单-修改整单折扣" : "支付订单-新增整单折扣");
}

// After a debit: the member's discount line, unless the member has no discount or the group
// has one already.
Result<void> AddMemberDiscount(CashAssistService& assist, std::string pay_id, const store::ProPaymentList& line) {
  // extend_info holds the member snapshot that AppendMemberPayment stored. If it cannot be read,
  // the discount is skipped and success returned, because the card is already debited and the
  // payment must still be confirmed.
  Json j = Json::parse(line.extend_info, nullptr, false);
  if (j.is_discarded()) return {};
  auto m = cloud::ClientFromJson(j);
  if (!m) return {};
  // A rate of 100 means no reduction. All six must be 100 to skip the line; a single rate of 90 is
  // enough to go on.
  bool none = m->goods_rebate == 100 && m->serve_rebate == 100 && m->goods_rebate1 == 100 &&
              m->serve_rebate1 == 100 && m->serve_rebate2 == 100 && m->serve_rebate3 == 100;
  if (none) return {};
  auto found = store::ListProPaymentsByTypeAndDiscountOperation(assist.Db(), pay_id, store::kPayDiscount, 2);
  if (!found) return Fail(found.error());
  if (!found->empty()) return {};
  // The rate is passed as 0 because a member has several rates; they travel in extend_info
  // instead.
  return WriteDiscount(assist, pay_id, 2, 0, line.client_id, line.extend_info, "");
}

// Marks a debited member line effective, with its member discount, on the open transaction.
Result<void> ConfirmMemberLine(CashAssistService& assist, const std::string& line_id) {
  // Used by both the first payment and the retry. The discount is written before the line is
  // marked, and an error there leaves the line pending, so a later retry goes through both steps
  // again.
  auto line = store::GetProPaymentList(assist.Db(), line_id);
  if (!line) return Fail(line.error());
  if (line->id.empty()) return Fail(Refused("请选择正确的支付订单"));
  if (auto r = AddMemberDiscount(assist, line->pay_id, *line); !r) return r;
  line->available = 1;
  // The name is more than a label: CancelLine compares it with kMemberPending to tell whether the
  // card was debited. It has to change together with available.
  line->name = std::string(kMemberPaid);
  return store::SaveProPaymentList(assist.Db(), *line);
}

std::vector<std::string> Ids(const std::vector<CashReceiveDTO>& receives) {
  std::vector<std::string> ids;
  for (const auto& r : receives) ids.push_back(r.id);
  return ids;
}

void ReplaceFirst(std::string& s, std::string_view what, std::string_view with) {
  // Replaces one occurrence at most, and leaves the text alone when the placeholder is absent.
  auto at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
}

}  // namespace

// Makes WriteDiscount reachable from outside this unit. The caller gets back a newly drawn pay_id
// through the reference and still has to store it on the bills.
Result<void> AppendOrUpdateDiscountPayment(CashAssistService& assist, std::string& pay_id, int op, double rate,
                                           const std::string& client_id, const std::string& extend_info,
                                           const std::string& ticket_id) {
  return WriteDiscount(assist, pay_id, op, rate, client_id, extend_info, ticket_id);
}

// A new ticket service is built for each call, with its own copies of the two keys, so no ticket
// state is kept between payments.
CashTicketService CashService::Tickets() const {
  CashTicketOptions o;
  o.app_secret = options_.app_secret;
  o.ecoupon_sign_key = options_.ecoupon_sign_key;
  return CashTicketService(pool_, std::move(o));
}

Result<void> CashService::Refresh(const std::vector<CashReceiveDTO>& receives, const std::string& user_id,
                                  const std::string& shop_id) {
  // Without a callback there is nothing to refresh, and that counts as success.
  if (!refresh_) return {};
  return refresh_(RefreshBillsRequest{Ids(receives), user_id, shop_id});
}

// Checks the request, then picks the routine by operation type. The cases that break leave r to
// the shared code below, which refreshes after success; the cases that return bypass it.
Result<void> CashService::AppendPayment(const PaymentDTO& d) {
  if (auto why = CheckPayment(d); !why.empty()) {
    log::Info("CashService.AppendPayment 参数不正确", {log::F("原因", why)});
    return Fail(Refused(kBadParams));
  }
  Result<void> r;
  // The dereference relies on CheckPayment having turned away a request without an operation type.
  switch (*d.operation_type) {
    case kOpGeneral: r = AppendGeneralPayment(d, store::kPayGeneral); break;
    case kOpOddment: r = AppendGeneralPayment(d, store::kPayOddment); break;
    case kOpMember: return AppendMemberPayment(d);  // refreshes itself
    case kOpMemberRetry: r = RePayMemberPayment(d); break;
    case kOpPresent: r = Present(d); break;
    case kOpDiscount: r = AppendDiscountPayment(d); break;
    case kOpCredit: r = AppendCreditPayment(d); break;
    case kOpOnline: return AppendOnlinePayment(d);  // the gateway's answer makes the line count
    case kOpItemTicket: r = Tickets().AppendTicketPayment(d); break;
    case kOpBillTickets: r = Tickets().AppendFullCourtTicketPayment(d); break;
    default: return {};
  }
  if (!r) return r;
  // By now the payment is committed, so a failed refresh is logged and the caller still gets
  // success. Reporting an error here would invite the cashier to enter the same payment twice.
  if (auto f = Refresh(d.receives, d.user_id, d.shop_id); !f)
    log::Error("CashService.ManualRefreshPromotion 调用出错", {log::Err(f.error().message)});
  return {};
}

// ---- general payment and oddment ----

Result<void> CashService::AppendGeneralPayment(const PaymentDTO& d, int type) {
  // General payments and oddments differ only in the stored type. Reserve runs before the
  // transaction is opened, and the bills are read inside it, so the line is attached to the group
  // as it stands at that moment.
  CashAssistService assist(*pool_, d.shop_id, d.user_id);
  if (auto r = assist.Reserve(d.receives, 1); !r) return r;
  return InTx(assist, [&](store::Db) -> Result<void> {
    auto list = assist.GetReceiveList(d.receives);
    if (!list) return Fail(list.error());
    store::ProPaymentList line;
    line.type = type;
    line.money = d.money;
    line.name = d.payment_type;
    line.remark = d.payment_type + "付款" + MoneyText(d.money) + "元";
    line.available = 1;
    std::string pay_id = list->pay_id;
    return assist.AppendPayment(pay_id, list->receives, line);
  });
}

// ---- member card ----

Result<void> CashService::AppendMemberPayment(const PaymentDTO& d) {
  // Runs in three stages: commit a pending line, debit the card in the cloud, then confirm the
  // line in a second transaction. The checks on card, balance and password come first, so a
  // refusal there leaves nothing behind.
  auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
  auto davozi = Member(params, d.token);
  auto client = CheckClient(davozi, d.client_id, d.money);
  if (!client) return Fail(client.error());
  if (auto r = CheckPassword(*client, d.password, options_.app_secret); !r) return r;
  // The split is fixed once, from the balances before the debit, and stored on the line. The retry
  // and the refund reuse the stored parts, so the same amounts go back to the same balances.
  auto split = SplitMemberMoney(d.money, client->fact_money, client->present_money, client->can_cost_money);

  CashAssistService assist(*pool_, d.shop_id, d.user_id);
  // The count is 2 here because this path may write two lines, the payment and the member's
  // discount.
  if (auto r = assist.Reserve(d.receives, 2); !r) return r;
  // The id is drawn before the line is written, so the committed line already names the debit that
  // is about to be asked for.
  auto log_ids = assist.DrawMoneyLogIDs(1);
  if (!log_ids) return Fail(log_ids.error());

  store::ProPaymentList line;
  auto written = InTx(assist, [&](store::Db db) -> Result<void> {
    auto list = assist.GetReceiveList(d.receives);
    if (!list) return Fail(list.error());
    // A card may pay only once per payment group. Bills without a pay id have no group yet, so
    // there is nothing to search.
    if (!list->pay_id.empty()) {
      auto same = store::ListMemberCardPayments(db, list->pay_id, client->id);
      if (!same) return Fail(same.error());
      if (!same->empty()) return Fail(Refused(kMemberTwice));
    }
    cloud::ClientDTO snapshot = *client;
    // The snapshot shows the balance as it will be after the debit: 200 available and 50 paid is
    // stored as 150. The cloud's own figure is not touched here.
    snapshot.can_cost_money = core::Decimal(snapshot.can_cost_money - d.money);
    line.type = store::kPayMemberCard;
    line.client_id = client->id;
    line.money = d.money;
    line.client_fact_money = split.fact;
    line.client_present_money = split.present;
    line.name = std::string(kMemberPending);
    // The line does not count as paid until ConfirmMemberLine sets this to 1.
    line.available = 0;
    line.extend_info = cloud::ToJson(snapshot).dump();
    line.money_log_id = log_ids->front();
    line.remark = "会员卡[" + client->id + "]付款" + MoneyText(d.money) + "元";
    std::string pay_id = list->pay_id;
    return assist.AppendPayment(pay_id, list->receives, line);
  });
  if (!written) return written;

  // The pending line is committed: whatever happens to the debit, it can be retried or
  // cancelled, and its money-log id makes a repeated debit safe.
  cloud::ClientPrePayDTO pre;
  pre.client_id = client->id;
  pre.money = d.money;
  pre.shop_id = d.shop_id;
  pre.user_id = d.user_id;
  // Neither line.pay_id nor line.id is set in this method; assist.AppendPayment fills them in
  // through the line passed to it, so this must come after the first transaction.
  pre.order_id = line.pay_id;
  pre.money_log_id = line.money_log_id;
  pre.fact_money = split.fact;
  pre.present_money = split.present;
  // A failed debit returns at once and leaves the line pending, since an error does not prove that
  // the cloud booked nothing.
  if (auto r = davozi.PrePayByCard(pre); !r) return r;

  auto confirmed = InTx(assist, [&](store::Db) { return ConfirmMemberLine(assist, line.id); });
  if (!confirmed) {
    log::Error("CashMemberService.AppendMemberPayment 扣款后确认出错",
               {log::F("付款", line.id), log::Err(confirmed.error().message)});
    // The message asks for a retry on purpose: RePayMemberPayment will find the debit in the
    // cloud's money log and only repeat the confirmation.
    return Fail(Error::Database("会员卡已扣款，付款确认失败，请重试支付"));
  }
  // The card is debited and the line effective: a failed refresh does not undo that.
  if (auto f = Refresh(d.receives, d.user_id, d.shop_id); !f)
    log::Error("CashService.ManualRefreshPromotion 调用出错", {log::Err(f.error().message)});
  return {};
}

// Finishes a member payment whose line stayed pending. The checks below let through only a card
// line that is not yet effective and that no cancel has started on.
Result<void> CashService::RePayMemberPayment(const PaymentDTO& d) {
  auto line = store::GetProPaymentList(*pool_, d.id);
  if (!line) return Fail(line.error());
  if (line->id.empty()) return Fail(Refused("请选择正确的支付订单"));
  if (line->client_id.empty()) return Fail(Refused("非储值卡订单不需要重试支付"));
  if (line->available != 0) return Fail(Refused("已扣款订单不需要重试支付"));
  // A refund id means that CancelLine has already marked this line. Debiting now would work
  // against that cancel, so the line can only be removed.
  if (!line->cancel_money_log_id.empty()) return Fail(Refused("该支付订单已退款，请删除"));

  // No version is required: the failed debit that left the line pending raised it.
  CashAssistService assist(*pool_, d.shop_id, d.user_id);
  auto list = assist.GetReceiveList(d.receives, false);
  if (!list) return Fail(list.error());
  // The line id comes from the request, so the line must belong to the payment group of the bills
  // named with it.
  if (list->pay_id.empty() || list->pay_id != line->pay_id) return Fail(Refused("请选择正确的支付订单"));

  auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
  auto davozi = Member(params, d.token);
  // The money log decides whether to debit. If the first debit was booked but its answer was lost,
  // the entry is found and the card is left alone; if there is no entry, the debit is sent again
  // under the same id.
  auto booked = davozi.GetMoneyLogByID(line->money_log_id);
  if (!booked) return Fail(booked.error());
  if (booked->id.empty()) {
    // The balance or state may have changed since the first attempt, so both are checked again.
    // The amounts come from the stored line and not from the request.
    auto client = CheckClient(davozi, line->client_id, line->money);
    if (!client) return Fail(client.error());
    cloud::ClientPrePayDTO pre;
    pre.client_id = line->client_id;
    pre.money = line->money;
    pre.shop_id = d.shop_id;
    pre.user_id = d.user_id;
    pre.order_id = line->pay_id;
    pre.money_log_id = line->money_log_id;
    pre.fact_money = line->client_fact_money;
    pre.present_money = line->client_present_money;
    if (auto r = davozi.PrePayByCard(pre); !r) return r;
  }
  if (auto r = assist.Reserve(d.receives, 1); !r) return r;
  return InTx(assist, [&](store::Db) -> Result<void> {
    // The bills are read a second time because the cloud calls took place since the first read,
    // and UpdateReceive should work from their present state.
    auto again = assist.GetReceiveList(d.receives, false);
    if (!again) return Fail(again.error());
    if (auto r = ConfirmMemberLine(assist, line->id); !r) return r;
    return assist.UpdateReceive(again->pay_id, again->receives);
  });
}

// ---- credit ----

Result<void> CashService::AppendCreditPayment(const PaymentDTO& d) {
  // Here the cloud goes first: the credit is booked, then recorded locally, and taken back if the
  // recording fails. The line can therefore be written as effective at once, with no pending
  // stage.
  auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
  auto davozi = Member(params, d.token);
  CashAssistService assist(*pool_, d.shop_id, d.user_id);
  if (auto r = assist.Reserve(d.receives, 1); !r) return r;
  auto list = assist.GetReceiveList(d.receives);
  if (!list) return Fail(list.error());
  std::string pay_id = list->pay_id;
  // The cloud request carries the pay id, so a group without one needs it before the call and not
  // when the line is written.
  if (pay_id.empty()) {
    auto id = assist.GeneralPayID(d.shop_id);
    if (!id) return Fail(id.error());
    pay_id = *id;
  }
  cloud::CreditPrePayDTO pre;
  pre.user_info_id = d.credit_user_id;
  pre.money = d.money;
  pre.shop_id = d.shop_id;
  pre.user_id = d.user_id;
  pre.pay_id = pay_id;
  auto credit = davozi.PrePayByCredit(pre);
  if (!credit) return Fail(credit.error());

  auto written = InTx(assist, [&](store::Db db) -> Result<void> {
    auto now = assist.GetReceiveList(d.receives);
    if (!now) return Fail(now.error());
    // Another payment may have given the group a pay id during the cloud call. If P1 was drawn and
    // sent but the bills now carry P2, the write fails and the credit is undone; bills that still
    // have none go on with P1.
    if (!now->pay_id.empty() && now->pay_id != pay_id) return Fail(Error::Conflict(std::string(kBillChanged)));
    store::CreditInfo info;
    info.id = credit->id;
    info.datetime = credit->datetime;
    info.user_info_id = credit->user_info_id;
    // Falls back to the id that was sent when the cloud's answer leaves it out.
    info.pay_id = credit->pay_id.empty() ? pay_id : credit->pay_id;
    info.checkout_id = credit->checkout_id;
    info.money = credit->money;
    info.state = credit->state;
    info.user_id = credit->user_id;
    info.remark = credit->remark;
    info.re_payment_info_id = credit->re_payment_info_id;
    info.shop_id = credit->shop_id;
    if (auto r = store::SaveCreditInfo(db, info); !r) return r;
    store::ProPaymentList line;
    line.type = store::kPayCredit;
    line.money = d.money;
    line.name = "挂账";
    // CancelLine reads the credit's id back from this text, so a change to its format affects
    // cancelling too.
    line.extend_info = cloud::ToJson(*credit).dump();
    line.remark = "挂账付款" + MoneyText(d.money) + "元";
    line.available = 1;
    std::string id = pay_id;
    return assist.AppendPayment(id, now->receives, line);
  });
  if (!written) {
    // The cloud holds a credit that no line records: take it back.
    cloud::CreditPrePayDTO undo;
    undo.id = credit->id;
    undo.shop_id = d.shop_id;
    undo.user_id = d.user_id;
    // A failed undo is only logged; the caller gets the error that stopped the write, which is the
    // one that explains the refusal.
    if (auto u = davozi.CancelPrePayByCredit(undo); !u)
      log::Error("CashCreditService.AppendCreditPayment 撤销挂账出错",
                 {log::F("挂账", credit->id), log::Err(u.error().message)});
  }
  return written;
}

// ---- whole-bill discount ----

Result<void> CashService::AppendDiscountPayment(const PaymentDTO& d) {
  // The cashier's own rate is bounded by the operator's limit; a card discount takes the
  // member's rates and a ticket discount the ticket's.
  if (d.discount_operation_type == 1) {
    auto users = store::ListUsers(*pool_);
    if (!users) return Fail(users.error());
    for (const auto& u : *users)
      if (u.user_name == d.user_id)
        if (auto why = CheckRebateLimit(d.rebate, u.max_rebate); !why.empty()) return Fail(Refused(why));
  }
  std::string extend_info, client_id;
  // A card discount takes no money, so the balance is not compared; the password still is. The
  // request goes to the cloud before Reserve and the transaction.
  if (d.discount_operation_type == 2) {
    auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
    auto client = Member(params, d.token).GetClientByID(d.client_id);
    if (!client) return Fail(client.error());
    if (client->id.empty()) return Fail(Refused(kMemberWrongCard));
    if (auto r = CheckPassword(*client, d.password, options_.app_secret); !r) return r;
    // The whole member record is kept on the line, because the rates that apply are in it.
    extend_info = cloud::ToJson(*client).dump();
    client_id = client->id;
  }
  CashAssistService assist(*pool_, d.shop_id, d.user_id);
  if (auto r = assist.Reserve(d.receives, 1); !r) return r;
  return InTx(assist, [&](store::Db) -> Result<void> {
    auto list = assist.GetReceiveList(d.receives);
    if (!list) return Fail(list.error());
    std::string pay_id = list->pay_id;
    if (auto r = WriteDiscount(assist, pay_id, d.discount_operation_type, d.rebate, client_id, extend_info, ""); !r)
      return r;
    // WriteDiscount stores the line but not the bills. This call puts the pay id on them,
    // including one that WriteDiscount has just drawn.
    return assist.UpdateReceive(pay_id, list->receives);
  });
}

// ---- item given free ----

Result<void> CashService::Present(const PaymentDTO& d) {
  // Marks one item as free and records a payment line for it in the same transaction, so the
  // item's flag and the line change together.
  CashAssistService assist(*pool_, d.shop_id, d.user_id);
  if (auto r = assist.Reserve(d.receives, 1, false); !r) return r;
  return InTx(assist, [&](store::Db db) -> Result<void> {
    auto list = assist.GetReceiveList(d.receives);
    if (!list) return Fail(list.error());
    auto item = store::GetConsume(db, d.consume_id);
    // A missing item is the caller's mistake and gets a refusal; other read errors are passed on
    // unchanged.
    if (!item && item.error().IsNotFound()) return Fail(Refused(kItemNotInBills));
    if (!item) return Fail(item.error());
    // The item id comes from the request, so the item must sit on one of the named bills.
    bool ours = std::any_of(list->receives.begin(), list->receives.end(),
                            [&](const auto& b) { return b.id == item->receive_id; });
    if (!ours) return Fail(Refused(kItemNotInBills));
    // An item can be given free or paid by ticket, not both. An existing line of either sort
    // blocks this one, and the message names which must be cancelled first.
    auto taken = store::GetFirstProPaymentByConsumeID(db, d.consume_id);
    if (taken && !taken->id.empty()) {
      std::string x = taken->type == store::kPayPresent ? "赠送" : "用券";
      return Fail(Refused("该项目已" + x + ", 请先取消" + x + "后再进行次操作"));
    }
    // Not found is the wanted answer here; any other error stops the operation, because it leaves
    // open whether the item is taken.
    if (!taken && !taken.error().IsNotFound()) return Fail(taken.error());
    if (item->is_present != 0) return Fail(Refused(kPresentAlready));
    // Cancelling reverses these two fields, setting is_present to 0 and rebate to 100, so the two
    // places must change together.
    item->is_present = 1;
    item->rebate = 0;
    if (auto r = store::SaveConsume(db, *item); !r) return r;
    auto goods = store::GetGoodsByID(db, item->goods_id);
    // The name is used only in the remark, so a failed read falls back to the goods id and does
    // not stop the payment.
    std::string goods_name = goods ? goods->name : item->goods_id;
    store::ProPaymentList line;
    line.type = store::kPayPresent;
    line.money = item->receivable_sum;
    line.name = "项目赠送";
    line.consume_id = item->id;
    line.remark = "项目赠送 " + goods_name + "*" + MoneyText(item->amount);
    line.available = 1;
    std::string pay_id = list->pay_id;
    return assist.AppendPayment(pay_id, list->receives, line);
  });
}

// ---- online payment by payment code ----

Result<void> CashService::AppendOnlinePayment(const PaymentDTO& d) {
  // wx has two layers: a failed result means the code was not accepted, while the value inside
  // tells WeChat (true) from Alipay (false). Testing wx alone does not choose the provider.
  auto wx = PayCodeIsWeChat(d.dynamic_id);
  if (!wx) return Fail(wx.error());
  // Checked before anything is stored, so a server without a watcher leaves no pending line.
  if (!watcher_) return Fail(Error::Internal("online payment is not set up"));
  auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
  CashAssistService assist(*pool_, d.shop_id, d.user_id);
  if (auto r = assist.Reserve(d.receives, 1); !r) return r;
  auto key = store::GetNewStringIDByShop(*pool_, store::kVopPayOrderCounter, d.shop_id, 1);
  if (!key) return Fail(key.error());
  // Joins the tenant code and a counter drawn per shop: code T1 and counter 25 give T1-25. The
  // same id goes on the line and to the gateway, and a cancel later finds the order by it.
  std::string order_id = params.online_destine_tenant_code + "-" + *key;

  store::ProPaymentList line;
  auto written = InTx(assist, [&](store::Db) -> Result<void> {
    auto list = assist.GetReceiveList(d.receives);
    if (!list) return Fail(list.error());
    line.type = store::kPayOnline;
    line.money = d.money;
    line.name = *wx ? "微信支付" : "支付宝支付";
    // The line stays out of the paid amount until the gateway's answer arrives, which is why
    // AppendPayment does not refresh after this path.
    line.available = 0;
    line.vop_pay_order_id = order_id;
    line.remark = "[" + line.name + "]付款" + MoneyText(d.money) + "元";
    std::string pay_id = list->pay_id;
    return assist.AppendPayment(pay_id, list->receives, line);
  });
  if (!written) return written;

  // The charge runs after the pending line is committed, so the gateway is never waited
  // for inside a transaction; a refusal removes the line again.
  VopPayProDTO order;
  order.user_id = d.user_id;
  order.shop_id = d.shop_id;
  order.type = store::kVopPayCheckoutLine;
  order.terminal_sn = d.terminal_sn;
  order.terminal_key = d.terminal_key;
  order.dynamic_id = d.dynamic_id;
  order.money = d.money;
  order.notice_msg = d.terminal_sn;
  // Ties the gateway order to the payment line; the id was filled in when the line was written
  // above.
  order.key_id = line.id;
  order.vop_pay_order_id = order_id;
  auto charged = VopPayProService(watcher_, *pool_).AppendOrder(order);
  if (!charged) {
    // Taking the line away needs its own transaction, as the first one is already committed. The
    // caller gets the charge error whether or not the removal works.
    auto removed = InTx(assist, [&](store::Db) { return assist.DeletePayment(line.id); });
    if (!removed)
      log::Error("CashOnlineService.AppendOnlinePayment 删除未支付记录出错",
                 {log::F("付款", line.id), log::Err(removed.error().message)});
    return Fail(charged.error());
  }
  return {};
}

// ---- cancelling ----

Result<void> CashService::CancelPayment(const CancelPaymentDTO& d) {
  if (d.id.empty() || d.user_id.empty() || d.shop_id.empty() || d.receives.empty())
    return Fail(Refused(kBadParams));
  // This first read finds the line and its type. The card branch of CancelLine reads it again
  // inside a transaction, since it may change in between.
  auto line = store::GetProPaymentList(*pool_, d.id);
  if (!line) return Fail(line.error());
  if (line->id.empty()) return Fail(Refused(kLineMissing));
  // Only a line of the named bills.
  auto lines = store::ListProPaymentsByReceiveIDs(*pool_, Ids(d.receives));
  if (!lines) return Fail(lines.error());
  // Knowing a line's id is not enough: it must be among the lines of the bills in the request,
  // otherwise the answer is the same as for a line that does not exist.
  if (std::none_of(lines->begin(), lines->end(), [&](const auto& l) { return l.id == d.id; }))
    return Fail(Refused(kLineMissing));
  // The bills still open, before the cloud or the gateway is asked anything. A cancel needs
  // no bill version: a failed debit raises it behind the terminal's back.
  CashAssistService check(*pool_, d.shop_id, d.user_id);
  if (auto list = check.GetReceiveList(d.receives, false); !list) return Fail(list.error());
  if (auto r = CancelLine(d, *line); !r) return r;
  if (auto f = Refresh(d.receives, d.user_id, d.shop_id); !f)
    log::Error("CashService.ManualRefreshPromotion 调用出错", {log::Err(f.error().message)});
  return {};
}

// Undoes one line according to its type. Where money or credit is held elsewhere, that side is
// settled first and the local line removed afterwards, so a failure outside leaves the line in
// place to be cancelled again.
Result<void> CashService::CancelLine(const CancelPaymentDTO& d, const store::ProPaymentList& line) {
  CashAssistService assist(*pool_, d.shop_id, d.user_id);
  // Removes the line (and more, through extra) and rewrites the bills guarded by the version
  // read here, so a checkout that settled them meanwhile makes the removal fail.
  auto remove = [&](auto&& extra) {
    return InTx(assist, [&](store::Db db) -> Result<void> {
      auto list = assist.GetReceiveList(d.receives, false);
      if (!list) return Fail(list.error());
      // extra runs first, and an error from it stops both the deletion and the rewrite of the
      // bills.
      if (auto r = extra(db); !r) return r;
      if (auto r = assist.DeletePayment(line.id); !r) return r;
      return assist.UpdateReceive(list->pay_id, list->receives);
    });
  };
  auto nothing = [](store::Db) -> Result<void> { return {}; };

  switch (line.type) {
    case store::kPayGeneral:
    case store::kPayOddment:
    case store::kPayDiscount:
      // These kinds moved nothing outside the local database, so removing the line is the whole
      // cancel.
      return remove(nothing);

    case store::kPayPresent:
      return remove([&](store::Db db) -> Result<void> {
        auto item = store::GetConsume(db, line.consume_id);
        if (!item) return Fail(item.error());
        // A line whose item is no longer marked free does not match its item, and the cancel is
        // refused without changing either.
        if (item->is_present == 0) return Fail(Refused(kPresentNotFree));
        item->is_present = 0;
        item->rebate = 100;
        return store::SaveConsume(db, *item);
      });

    case store::kPayMemberCard: {
      auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
      auto davozi = Member(params, d.token);
      // Works on a copy, because the marking step below may replace it with a newer state of the
      // line.
      store::ProPaymentList l = line;
      // An effective line was debited, whatever its money-log id holds (a line written back
      // from the cloud may carry none).
      bool was_effective = line.name != kMemberPending;
      // Becomes true only if this call stores the refund id. Nothing can have been refunded under
      // an id that new, so the lookup in the cloud is then skipped.
      bool fresh = false;
      if (l.cancel_money_log_id.empty()) {
        auto ids = assist.DrawMoneyLogIDs(1);
        if (!ids) return Fail(ids.error());
        // The refund id is kept before the cloud is asked, with the bills rewritten guarded:
        // a cancel that stops half-way is finished by repeating it, a checkout no longer counts
        // the line, and a cancel running at the same time finds this id and reuses it.
        auto marked = InTx(assist, [&](store::Db db) -> Result<void> {
          auto list = assist.GetReceiveList(d.receives, false);
          if (!list) return Fail(list.error());
          auto now = store::GetProPaymentList(db, line.id);
          if (!now) return Fail(now.error());
          if (now->id.empty()) return Fail(Refused(kLineMissing));
          l = *now;
          // Another cancel stored its refund id after the first read. Its id is kept, the one
          // drawn here goes unused, and fresh stays false so that the money log is consulted.
          if (!l.cancel_money_log_id.empty()) return {};
          // Must be read before the next lines overwrite the name with the pending one; afterwards
          // a debited line could no longer be told from one that never was.
          was_effective = l.name != kMemberPending;
          l.cancel_money_log_id = ids->front();
          l.name = std::string(kMemberPending);
          l.available = 0;
          fresh = true;
          if (auto r = store::SaveProPaymentList(db, l); !r) return r;
          return assist.UpdateReceive(list->pay_id, list->receives);
        });
        if (!marked) return marked;
      }
      // An earlier cancel recorded the refund id: the cloud's money log tells whether the
      // refund was booked.
      bool refund = true;
      if (!fresh) {
        auto booked = davozi.GetMoneyLogByID(l.cancel_money_log_id);
        if (!booked) return Fail(booked.error());
        // No entry under the refund id means the refund still has to be made; an entry means only
        // the local removal is left.
        refund = booked->id.empty();
      }
      // A line still pending: the debit's money log decides. Every debit draws its id before
      // its line is written, so a pending line without one was effective when an earlier
      // cancel marked it.
      bool debited = was_effective;
      // Take a pending line with debit id M1. If the cloud has an entry for M1, the card was
      // charged and must be refunded; if it has none, the line is simply removed. A failed lookup
      // stops the cancel, as guessing could lose or give away money.
      if (refund && !debited) {
        debited = l.money_log_id.empty();
        if (!debited) {
          auto booked = davozi.GetMoneyLogByID(l.money_log_id);
          if (!booked) return Fail(booked.error());
          debited = !booked->id.empty();
        }
      }
      if (refund && debited) {
        cloud::ClientPrePayDTO pre;
        pre.client_id = l.client_id;
        pre.money = l.money;
        pre.shop_id = d.shop_id;
        pre.user_id = d.user_id;
        pre.order_id = l.pay_id;
        // The refund is booked under the stored refund id, not the debit's id, and with the stored
        // split: a payment of 50 taken as 40 and 10 goes back as 40 and 10.
        pre.money_log_id = l.cancel_money_log_id;
        pre.fact_money = l.client_fact_money;
        pre.present_money = l.client_present_money;
        // On an error the line keeps its refund id and pending name, so the next cancel starts
        // from the money log lookup.
        if (auto r = davozi.CancelPrePayByCard(pre); !r) return r;
      }
      return remove([&](store::Db db) -> Result<void> {
        // The member's discount came with the card payment, so the discount lines of this client
        // in the same group go in the same transaction.
        auto discounts = store::ListDiscountsByClientID(db, l.pay_id, l.client_id);
        if (!discounts) return Fail(discounts.error());
        for (const auto& x : *discounts)
          if (auto r = assist.DeletePayment(x.id); !r) return r;
        return {};
      });
    }

    case store::kPayCredit: {
      Json j = Json::parse(line.extend_info, nullptr, false);
      std::optional<cloud::CreditInfoDTO> info;
      if (!j.is_discarded())
        if (auto read = cloud::CreditInfoFromJson(j)) info = *read;
      // The cloud's credit id is known only from this text. Without it the credit could not be
      // taken back, so the line is kept and the cancel refused.
      if (!info || info->id.empty()) return Fail(Refused("取消挂账失败, 解析失败"));
      auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
      cloud::CreditPrePayDTO pre;
      pre.id = info->id;
      pre.shop_id = d.shop_id;
      pre.user_id = d.user_id;
      if (auto r = Member(params, d.token).CancelPrePayByCredit(pre); !r) return r;
      return remove([&](store::Db db) -> Result<void> {
        // The local credit record written with the payment goes together with its line.
        auto gone = store::DeleteCreditInfo(db, info->id);
        if (!gone) return Fail(gone.error());
        return {};
      });
    }

    case store::kPayOnline: {
      if (!watcher_) return Fail(Error::Internal("online payment is not set up"));
      auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
      VopPayProService gateway(watcher_, *pool_);
      // A paid order is refunded first; one without a final answer keeps its row, so that a
      // later "PAID" is refunded by the watcher.
      auto release = gateway.ReleaseForCancel(params.vop_pay_base_uri, line.vop_pay_order_id, d.user_id,
                                              d.terminal_sn, d.terminal_key);
      if (!release) return Fail(release.error());
      // The order is still being dealt with, so the line stays and the cashier can try again.
      if (release->in_progress) return Fail(Refused(kOnlineInProgress));
      auto removed = remove([&](store::Db db) -> Result<void> {
        // The result is dropped on purpose: a row that could not be deleted should not keep the
        // payment line on the bills.
        if (release->final) (void)store::DeleteVopPayPro(db, line.vop_pay_order_id);
        return {};
      });
      // Called only once the removal has succeeded; if it failed, the line still exists and the
      // gateway service is not told that the order was released.
      if (removed) gateway.Released(line.vop_pay_order_id, *release);
      return removed;
    }

    case store::kPayItemTicket:
    case store::kPayBillTicket:
      // Ticket lines have their own way back in the ticket service and do not use remove.
      return Tickets().CancelTicketPayment(d, line);

    default:
      return {};
  }
}

// ---- listing ----

std::vector<store::ProPaymentList> CashService::GetPayments(const std::vector<std::string>& receive_ids) {
  // The return type has no room for an error, so a failed read is logged and looks to the caller
  // like bills without payments.
  auto lines = store::ListProPaymentsByReceiveIDs(*pool_, receive_ids);
  if (!lines) {
    log::Error("CashService.GetPayments 读取付款出错", {log::Err(lines.error().message)});
    return {};
  }
  return *lines;
}

// ---- scan-to-pay link ----

std::string CashService::NextPayLinkOrderID(const std::string& tenant_code) {
  const core::WallTime now(std::chrono::time_point_cast<core::WallDuration>(app::ShopNow()));
  // The id with count 0 serves as the key under which the ids given out in this second are
  // counted.
  const std::string base = PayLinkOrderID(tenant_code, now, 0);
  // Handlers share one service, so the remembered second and the counts are read and changed under
  // this lock.
  std::lock_guard lock(links_mu_);
  const std::string second = core::FormatDateTime(now);
  // A new second makes the old counts useless; clearing them keeps the map from growing.
  if (second != links_second_) {
    links_second_ = second;
    links_issued_.clear();
  }
  // The count is used first and raised afterwards: three calls with the same tenant code in one
  // second get 0, 1 and 2, and so different order ids.
  return PayLinkOrderID(tenant_code, now, links_issued_[base]++);
}

Result<VopWxPayResDTO> CashService::GetVopWxPayURL(const VopWxPayDTO& d) {
  if (d.user_id.empty() || d.shop_id.empty()) return Fail(Refused(kBadParams));
  // An amount that comes to zero or less in Fen is refused before any setting is read or link
  // made.
  if (Fen(d.money) <= 0) return Fail(Refused(kMoneyNotPositive));
  auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
  if (params.we_chat_client_pay_scan_qr_code_uri.empty())
    return Fail(Refused("参数 WeChatClientPayScanQRCodeURI未设置,请检查"));
  VopWxPayResDTO res;
  res.order_id = NextPayLinkOrderID(params.online_destine_tenant_code);
  std::string long_url = params.we_chat_client_pay_scan_qr_code_uri;
  // Each placeholder is filled once, and one that the configured template lacks is passed over.
  // The order id put in here is the same one used in query_url below, so the link and the status
  // query speak of one order.
  ReplaceFirst(long_url, "[BASEURI]", params.we_chat_base_uri);
  ReplaceFirst(long_url, "[ShopID]", d.shop_id);
  ReplaceFirst(long_url, "[OrderID]", res.order_id);
  ReplaceFirst(long_url, "[money]", MoneyText(d.money));
  ReplaceFirst(long_url, "[CrmID]", params.we_chat_crmid);
  cloud::ShortURLService shortener;
  shortener.url = options_.short_url_service;
  auto code = shortener.GenerationShortURL(
      {params.online_destine_tenant_id, params.online_destine_tenant_code, long_url});
  if (!code) return Fail(code.error());
  // The two parts are joined as they are, so the configured base must bring its own separator.
  res.url = options_.short_url_base + *code;
  res.query_url = cloud::JoinUrl(params.online_member_service_uri, "client/payorder/" + res.order_id + "/checkTime/120");
  return res;
}

}  // namespace spa::checkout
