/*
 * Takes item tickets, whole-bill tickets and online coupons as payments, cancels them, and looks
 * them up before use. A payment runs in two phases: checks, key draws and calls to the member
 * cloud or coupon gateway come first, then one transaction rechecks the bills and writes the
 * tickets, the payment lines and the bills' update. Tickets taken at the cloud are handed back
 * when a later step fails, while an online coupon leaves a local record that lets a retry go on.
 * The ticket ids stored on a payment line are the link by which a cancel finds what to undo.
 */
#include "checkout/cash_ticket.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "checkout/cash_assist.hpp"
#include "checkout/cash_common.hpp"
#include "checkout/cash_service.hpp"
#include "checkout/online_pay.hpp"
#include "cloud/member.hpp"
#include "core/record.hpp"
#include "queue/queue_parameter.hpp"
#include "store/auto_id.hpp"
#include "store/table_json.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/catalogue.hpp"

namespace spa::checkout {
namespace {

// Adds exactly 24 hours rather than moving to the end of a day: a ticket entered at 10:30 ends at
// 10:30 the next day.
core::Datetime Tomorrow(const core::Datetime& now) { return core::Datetime(now.Time() + std::chrono::hours(24)); }

// A ticket entered by hand at the cashier: its type's face value, valid until this time tomorrow.
store::Ticket HandTicket(const std::string& id, const store::TicketType& type, const core::Datetime& now,
                         const std::string& user_id, const std::string& shop_id) {
  store::Ticket t;
  t.id = id;
  // Both start at the face value. SpreadMoneyTickets may later lower money to the part really
  // used, while old_money keeps the original amount.
  t.money = t.old_money = type.money;
  t.start_date = now;
  t.end_date = Tomorrow(now);
  t.type = type.id;
  t.state = 0;
  t.send_user = user_id;
  t.send_shop_id = shop_id;
  t.send_date = now;
  t.giving_count = type.giving_count;
  return t;
}

// The whole type row is stored as JSON in a line's extend_info, so the line keeps the terms the
// ticket was taken under even if the catalogue changes later.
std::string TypeJson(const store::TicketType& t) { return store::TableJson(store::TicketTypeTable(), t).dump(); }

// Builds the comma-separated list kept in a line's ticket_id; SplitIDs reads it back on a cancel,
// so both must agree on the separator and ids must not contain a comma.
std::string Join(const std::vector<store::Ticket>& tickets) {
  std::string out;
  for (const auto& t : tickets) {
    if (!out.empty()) out += ",";
    out += t.id;
  }
  return out;
}

// The reverse of Join. Empty pieces are dropped, so "A,,B" gives A and B, and an empty list gives
// no ids at all. The loop runs while at equals the size, which ends the scan cleanly after a
// trailing comma.
std::vector<std::string> SplitIDs(const std::string& list) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= list.size()) {
    auto comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    if (comma > at) out.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  return out;
}

// Draws n ticket keys before the transaction.
Result<std::vector<std::string>> DrawTicketIDs(store::Database& pool, const std::string& shop_id, int n) {
  // Keys are drawn one at a time and the first failure discards the whole batch, so a caller gets
  // either n keys or an error. With n at zero or below the result is an empty list, not an error.
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    auto key = store::GetNewStringIDByShop(pool, store::kTicketCounter, shop_id, 1);
    if (!key) return Fail(key.error());
    out.push_back(*key);
  }
  return out;
}

// The item and whether it belongs to the named bills.
Result<store::Consume> ItemOfBills(store::Db db, const std::string& consume_id,
                                   const std::vector<store::Receive>& bills) {
  // An empty id, an unknown item and an item of another bill all get the same refusal; only a real
  // store failure is passed on as its own error.
  if (consume_id.empty()) return Fail(Refused(kItemNotInBills));
  auto item = store::GetConsume(db, consume_id);
  if (!item && item.error().IsNotFound()) return Fail(Refused(kItemNotInBills));
  if (!item) return Fail(item.error());
  bool ours = std::any_of(bills.begin(), bills.end(), [&](const auto& b) { return b.id == item->receive_id; });
  if (!ours) return Fail(Refused(kItemNotInBills));
  return item;
}

// Refuses an item that already carries a line (free or a ticket).
Result<void> ItemFree(store::Db db, const std::string& consume_id) {
  // Not finding a line is the good outcome here. Any other read error stops the payment, since
  // treating it as "free" could put a second line on the item.
  auto taken = store::GetFirstProPaymentByConsumeID(db, consume_id);
  if (!taken && !taken.error().IsNotFound()) return Fail(taken.error());
  if (taken && !taken->id.empty()) {
    std::string x = taken->type == store::kPayPresent ? "赠送" : "用券";
    return Fail(Refused("该项目已" + x + ", 请先取消" + x + "后再进行次操作"));
  }
  return {};
}

// Gives tickets taken at the cloud back after a local failure; a failure is only logged.
void GiveBack(const cloud::DavoziService& davozi, const std::vector<store::Ticket>& tickets, const PaymentDTO& d) {
  // Each ticket is tried on its own, so one failed return does not keep the others from going
  // back. The caller still reports the failure that led here, not this one.
  for (const auto& t : tickets) {
    auto r = davozi.CancelPrePayByTicket(t.snid, t.package_ticket_issuing_id, d.shop_id, d.user_id);
    if (!r)
      log::Error("CashTicketService 退还云端券出错", {log::F("券", t.snid), log::Err(r.error().message)});
  }
}

// What an item ticket request obtained before the transaction.
struct Obtained {
  // Filled by one of the three branches of AppendTicketPayment, so that a single transaction body
  // can serve tickets from all sources.
  std::vector<store::Ticket> tickets;
  store::TicketType type;
  // name becomes the payment line's name; text opens its remark.
  std::string name, text;
  // Set once the cloud has handed over a ticket; undo gives tickets back only when this is true.
  bool from_cloud = false;
  std::optional<store::OnlineECoupon> coupon;  // the coupon record to mark used
};

}  // namespace

namespace {

// Built on the first call and kept for the life of the program. Writing and documentation share
// this one record, so a field added here appears in both.
const core::Record<TicketInfoDTO>& TicketInfoRecord() {
  using D = TicketInfoDTO;
  static const core::Record<D> r("TicketInfoDTO", {
                                                      core::Field<&D::sn_id>("snId"),
                                                      core::Field<&D::name>("name"),
                                                      core::Field<&D::price>("price"),
                                                      core::Field<&D::type_id>("typeId"),
                                                      core::Field<&D::state>("state"),
                                                      core::Field<&D::factor_type>("factorType"),
                                                  });
  return r;
}

}  // namespace

Json ToJson(const TicketInfoDTO& t) { return TicketInfoRecord().Write(t); }
const core::RecordDoc& TicketInfoDoc() { return TicketInfoRecord().Doc(); }

// Also serves as the test for "is this an online coupon": any operation outside these three gives
// nullopt. The last member chooses which shop number is sent to the gateway, the Alipay store id
// or the tenant code.
std::optional<CouponKind> CouponKindOf(int op) {
  switch (op) {
    case kTicketKoubei: return CouponKind{"口碑券", "口碑", "/api/ticket/dzopen/code/use", true};
    case kTicketMeituan: return CouponKind{"美团券", "美团", "/api/ticket/dzopen/code/use", false};
    case kTicketVop: return CouponKind{"沃普券", "", "/api/ticket/vop/code/use", false};
    default: return std::nullopt;
  }
}

// Uses the tickets up in order and cuts each to what is still owed. With 100 due and two tickets
// of 60, the first stays 60, the second becomes 40 and 0 is returned; a third would become 0. With
// 100 due and one ticket of 30, 70 is returned for the customer to pay another way.
double SpreadMoneyTickets(double due, std::vector<store::Ticket>& tickets) {
  for (auto& t : tickets) {
    if (due < t.money) {
      t.money = due;
      due = 0;
    } else {
      due -= t.money;
    }
  }
  return due;
}

std::string ItemTicketRemark(std::string_view text, const store::TicketType& type, std::size_t count,
                             std::string_view package_issue_id, std::string_view goods_name) {
  // A package ticket shows its issuing id, other tickets show their count and face value; both
  // forms end with the goods the ticket was spent on.
  std::string out(text);
  if (package_issue_id.empty())
    out += "[" + type.name + "]*[" + std::to_string(count) + "]*[" + MoneyText(type.money) + "] -> [";
  else
    out += "[" + type.name + "] [" + std::string(package_issue_id) + "] -> [";
  out += std::string(goods_name) + "]";
  return out;
}

// Copies only the store::Ticket part of the cloud's answer; whatever the DTO adds to it is
// dropped, which leaves a row ready for SaveTicket.
store::Ticket TicketFromCloud(const cloud::TicketDTO& c) { return static_cast<const store::Ticket&>(c); }

// The gateway sends amounts as text. from_chars does not skip blanks itself, hence the loop, and
// it stops at the first character that is no part of a number: " 12.5元" gives 12.5.
double CouponAmount(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Empty text, words, a leading plus sign and out-of-range values all end as 0, as do "inf" and
  // "nan", which from_chars would accept. An unreadable amount therefore makes a ticket worth 0
  // rather than an error.
  if (ec != std::errc() || !std::isfinite(v)) return 0;
  return v;
}

// ---- item tickets ----

Result<void> CashTicketService::AppendTicketPayment(const PaymentDTO& d) {
  // The order matters throughout: refuse what can be refused locally, obtain the tickets, reserve,
  // then write everything in one transaction. Moving a remote call into the transaction would hold
  // the database during a slow answer.
  auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
  int op = d.ticket_operation_type;
  // Only hand entry can bring several tickets at once; the other operations yield exactly one, so
  // the amount is not looked at for them.
  if (op == kTicketByHand && (d.ticket_amount < 1 || d.ticket_amount > kMaxTicketAmount))
    return Fail(Refused(kBadParams));
  if ((op == kTicketBySerial || op == kTicketPackage || CouponKindOf(op)) && d.ticket_snid.empty())
    return Fail(Refused(kBadParams));

  // The bills and the item are checked before anything is taken at the cloud or the gateway.
  CashAssistService assist(*pool_, d.shop_id, d.user_id);
  {
    // This first check avoids taking a ticket for a request that is bound to be refused. It is
    // repeated inside the transaction, because another terminal may change the bills or pay for
    // the item while the cloud is being asked.
    auto list = assist.GetReceiveList(d.receives);
    if (!list) return Fail(list.error());
    auto item = ItemOfBills(*pool_, d.consume_id, list->receives);
    if (!item) return Fail(item.error());
    if (auto r = ItemFree(*pool_, d.consume_id); !r) return r;
  }

  auto davozi = Member(params, d.token);
  core::Datetime now = Now();
  Obtained got;
  if (op == kTicketByHand) {
    auto type = store::GetTicketType(*pool_, d.ticket_type_id);
    if (!type) return Fail(type.error());
    // A whole-bill discount cannot be applied to a single item; it goes through
    // AppendFullCourtTicketPayment.
    if (type->factor_type == kFactorBillRebate) return Fail(Refused(kBillDiscountOnItem));
    got.type = *type;
    bool rebate = type->factor_type == kFactorItemRebate;
    got.name = rebate ? "单品折扣券" : "单品抵金券";
    got.text = rebate ? "录入单品折扣券" : "录入单品抵金券";
    auto ids = DrawTicketIDs(*pool_, d.shop_id, d.ticket_amount);
    if (!ids) return Fail(ids.error());
    for (const auto& id : *ids) {
      store::Ticket t = HandTicket(id, *type, now, d.user_id, d.shop_id);
      t.is_e_coupon = 0;
      t.remark = rebate ? "开单录入单品折扣劵" : "开单录入单品抵金劵";
      got.tickets.push_back(std::move(t));
    }
  } else if (op == kTicketBySerial || op == kTicketPackage) {
    cloud::TicketPrePayDTO pre{d.ticket_snid, d.package_ticket_issuing_id, d.shop_id, d.user_id};
    auto taken = op == kTicketBySerial ? davozi.PrePayByTicket(pre) : davozi.PrePayByPackageTicket(pre);
    if (!taken) return Fail(taken.error());
    store::Ticket t = TicketFromCloud(*taken);
    // The id must be set before the payment line is written, since the line's ticket_id is how a
    // cancel finds this row.
    if (t.id.empty()) {
      // Kept under a key of the shop's own when the cloud names none.
      auto key = DrawTicketIDs(*pool_, d.shop_id, 1);
      if (!key) {
        GiveBack(davozi, {t}, d);
        return Fail(key.error());
      }
      t.id = key->front();
    }
    // Falls back to what the cashier entered when the cloud leaves these out. The serial number is
    // copied to the payment line, and a cancel sends it back to the cloud from there.
    if (t.snid.empty()) t.snid = d.ticket_snid;
    if (t.package_ticket_issuing_id.empty()) t.package_ticket_issuing_id = d.package_ticket_issuing_id;
    got.tickets.push_back(t);
    got.from_cloud = true;
    // The type is read from the shop's own database by the id the cloud gave. The ticket is
    // already taken by now, so from here on a failure has to give it back.
    auto type = store::GetTicketType(*pool_, t.type);
    if (!type) {
      GiveBack(davozi, got.tickets, d);
      return Fail(type.error());
    }
    got.type = *type;
    bool rebate = type->factor_type == kFactorItemRebate;
    if (op == kTicketBySerial) {
      got.name = rebate ? "单品折扣券" : "单品抵金券";
      got.text = rebate ? "使用单品折扣券" : "使用单品抵金券";
    } else {
      got.name = "套票";
      got.text = "使用套券";
    }
  } else if (auto kind = CouponKindOf(op)) {
    // Online coupons: the configured ticket type and the shop's number at the platform.
    const std::string& type_id = op == kTicketKoubei   ? params.kou_bei_ticket_type_id
                                 : op == kTicketMeituan ? params.mei_tuan_ticket_type_id
                                                        : params.vop_ticket_type_id;
    // One message covers both a missing setting and a setting that names an unknown ticket type,
    // since either way the shop has to configure the type.
    std::string unset_type = "请先设置核销券类型，在进行" + kind->label + "核销";
    if (type_id.empty()) return Fail(Refused(unset_type));
    auto type = store::GetTicketType(*pool_, type_id);
    if (!type && type.error().IsNotFound()) return Fail(Refused(unset_type));
    if (!type) return Fail(type.error());
    // Koubei identifies the shop by its Alipay store id, the other two by the tenant code. Either
    // setting missing stops the request before the gateway is asked.
    cloud::TicketCodeDTO ask;
    if (kind->koubei) {
      if (params.vop_pay_extended_ali_store_id.empty())
        return Fail(Refused("请先设置券核销店号[VopPayExtendedAliStoreID]，在进行口碑券核销"));
      ask.ali_merchant_shop_id = params.vop_pay_extended_ali_store_id;
    } else {
      if (params.online_destine_tenant_code.empty())
        return Fail(Refused("请先设置券核销店号[OnlineDestineTenantCode]，在进行" + kind->label + "核销"));
      ask.client_shop_code = params.online_destine_tenant_code;
    }
    ask.operator_ = d.user_id;
    ask.ticket_code = d.ticket_snid;
    // The signing key and the gateway address are checked before the call, because the call itself
    // uses the coupon up.
    if (options_.ecoupon_sign_key.empty()) return Fail(Refused(kECouponKeyUnset));
    auto base = cloud::DecipherBaseUri(params.vop_pay_base_uri, options_.app_secret);
    if (!base) return Fail(base.error());
    if (base->empty()) return Fail(Refused(kGatewayUnset));

    // Read before the gateway call, so a database failure stops here while the coupon is still
    // unused. The result also decides below whether a refusal by the gateway can be overcome.
    auto recorded = store::GetOnlineECouponByCode(*pool_, d.ticket_snid);
    if (!recorded && !recorded.error().IsNotFound()) return Fail(recorded.error());
    cloud::VopPayService gateway;
    gateway.url = cloud::JoinUrl(*base, kind->path);
    auto used = gateway.VerityECoupon(ask, options_.ecoupon_sign_key);
    cloud::TicketCodeDataDTO data;
    store::OnlineECoupon rec;
    if (used) {
      data = *used;
      if (data.ticket_code.empty()) data.ticket_code = d.ticket_snid;
      // Kept before the local write: should that fail, the next try finds the coupon that
      // the gateway has already used.
      if (recorded) rec = *recorded;
      else {
        // A code seen for the first time gets a new key; a known code keeps its record's id, so
        // the save below goes to the same record.
        auto key = store::GetNewStringIDByShop(*pool_, store::kOnlineECouponCounter, d.shop_id, 1);
        if (!key) return Fail(key.error());
        rec.id = *key;
      }
      std::string id = rec.id;
      // Filled by position, so this list must follow the member order of store::OnlineECoupon;
      // QueryTicketInfo builds the same record the same way and has to change with it.
      rec = store::OnlineECoupon{id,          data.buyer_pay_amount, data.current_price, data.discount_amount,
                                 data.item_id, data.item_name,        data.koubei_subsidy_amount,
                                 data.original_price, data.receipt_amount, data.request_id, data.ticket_code,
                                 data.ticket_trans_id, data.use_date,  data.use_shop_id,   data.use_shop_name,
                                 "",          "",                     now,               d.user_id,
                                 0};
      // Saved on the pool, outside the payment's transaction, so a rollback of the payment leaves
      // this record in place for the next try.
      if (auto r = store::SaveOnlineECoupon(*pool_, rec); !r) return r;
    } else if (used.error().kind == ErrorKind::kValidation && recorded && recorded->is_done == 0) {
      // Refused now, but looked up here earlier and not used yet: used as recorded then.
      rec = *recorded;
      data.item_name = rec.item_name;
      data.original_price = rec.original_price;
      data.receipt_amount = rec.receipt_amount;
      data.ticket_trans_id = rec.ticket_trans_id;
    } else {
      return Fail(used.error());
    }
    // Carried into the transaction, where is_done is set together with the payment line.
    got.coupon = rec;
    auto ids = DrawTicketIDs(*pool_, d.shop_id, 1);
    if (!ids) return Fail(ids.error());
    store::Ticket t;
    t.id = ids->front();
    // The ticket is worth the original price, while buyer_pay_money keeps the receipt amount: an
    // original price of "100" with a receipt of "80" covers 100 of the item and records 80.
    t.money = t.old_money = CouponAmount(data.original_price);
    t.buyer_pay_money = CouponAmount(data.receipt_amount);
    t.start_date = now;
    t.end_date = Tomorrow(now);
    t.type = type->id;
    t.state = 0;
    t.send_user = d.user_id;
    t.send_shop_id = d.shop_id;
    t.send_date = now;
    t.giving_count = 0;
    t.is_e_coupon = 1;
    t.snid = d.ticket_snid;
    t.e_coupon_name = kind->e_name;
    t.e_coupon_item_name = kind->e_name + data.item_name;
    t.remark = kind->e_name + "核销流水号:" + data.ticket_trans_id;
    t.business_name = kind->label;
    got.tickets.push_back(std::move(t));
    got.type = *type;
    // Changes only this copy of the type. The amount then shows in the remark and in extend_info,
    // and the forced item-money factor makes SpreadMoneyTickets cap the coupon at the item's
    // price, whatever factor the configured type has.
    got.type.money = CouponAmount(data.original_price);
    got.type.factor_type = kFactorItemMoney;
    got.name = got.text = "使用" + kind->label;
  } else {
    // Any other operation takes no ticket.
    return {};
  }

  // Passes the result through unchanged and returns cloud tickets only on failure. It wraps both
  // the reservation and the transaction, so each failing exit after this point gives them back.
  auto undo = [&](Result<void> r) {
    if (!r && got.from_cloud) GiveBack(davozi, got.tickets, d);
    return r;
  };
  // Done before the transaction opens, as key draws are elsewhere in these methods.
  if (auto r = assist.Reserve(d.receives, 1, false); !r) return undo(r);
  return undo(InTx(assist, [&](store::Db db) -> Result<void> {
    // Bills, item and the "no line yet" rule are read again here; these are the checks that count
    // for the write.
    auto list = assist.GetReceiveList(d.receives);
    if (!list) return Fail(list.error());
    auto item = ItemOfBills(db, d.consume_id, list->receives);
    if (!item) return Fail(item.error());
    if (auto r = ItemFree(db, d.consume_id); !r) return r;
    auto goods = store::GetGoodsByID(db, item->goods_id);
    if (!goods) return Fail(goods.error());
    // The amount due is worked out from the current goods price, not from the price stored on the
    // item.
    double due = item->amount * goods->price;
    for (auto& t : got.tickets) {
      t.consume_id = item->id;
      t.receive_id = item->receive_id;
      if (t.remark.empty()) t.remark = "系统券";
    }
    // For two pieces at 80 and one ticket of 100, due is 160, remaining 60, ticket_money 100 and
    // gathering_sum 60. A discount type skips the spread, so remaining stays at due and
    // ticket_money is 0 here.
    double remaining = due;
    if (got.type.factor_type == kFactorItemMoney) remaining = SpreadMoneyTickets(due, got.tickets);
    // Saved after the spread, so each row holds the amount really used.
    for (const auto& t : got.tickets)
      if (auto r = store::SaveTicket(db, t); !r) return r;

    // The item goes back to its full goods price with every rate at 100, so the ticket is set
    // against the undiscounted amount and earlier discounts do not stack with it.
    item->price = goods->price;
    item->rebate = 100;
    item->ticket_money = due - remaining;
    item->gathering_sum = remaining;
    item->receivable_sum = due;
    item->checkout_rebate = item->client_goods_rebate = item->ticket_rebate = item->promotion_rebate = 100;
    if (auto r = store::SaveConsume(db, *item); !r) return r;

    store::ProPaymentList line;
    line.type = store::kPayItemTicket;
    line.money = item->ticket_money;
    line.name = got.name;
    line.consume_id = item->id;
    line.ticket_consume_type = got.type.consume_type;
    line.ticket_type = got.type.cost_type;
    line.ticket_type_id = got.type.id;
    line.extend_info = TypeJson(got.type);
    // All tickets are named on the one line, but only the first serial number is kept. That is
    // enough: only hand entry gives several tickets, and HandTicket sets no serial number.
    line.ticket_id = Join(got.tickets);
    line.ticket_snid = got.tickets.empty() ? "" : got.tickets.front().snid;
    line.ticket_operation_type = op;
    line.remark = ItemTicketRemark(got.text, got.type, got.tickets.size(), d.package_ticket_issuing_id, goods->name);
    line.available = 1;
    std::string pay_id = list->pay_id;
    if (auto r = assist.AppendPayment(pay_id, list->receives, line); !r) return r;
    if (got.coupon) {
      // Marked used in the same transaction as the line: if the line is not written, is_done stays
      // 0 and the coupon can be tried again.
      got.coupon->is_done = 1;
      if (auto r = store::SaveOnlineECoupon(db, *got.coupon); !r) return r;
    }
    return {};
  }));
}

// ---- whole-bill tickets ----

Result<void> CashTicketService::AppendFullCourtTicketPayment(const PaymentDTO& d) {
  auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
  auto davozi = Member(params, d.token);
  CashAssistService assist(*pool_, d.shop_id, d.user_id);
  // The bills as the terminal sees them, before any ticket is taken at the cloud.
  if (auto list = assist.GetReceiveList(d.receives); !list) return Fail(list.error());

  // Pairs a ticket with the operation it came from, since hand-entered and cloud tickets share one
  // list and each line must record its own operation for a later cancel.
  struct Taken {
    store::Ticket ticket;
    int op = 0;
  };
  std::vector<Taken> tickets;
  core::Datetime now = Now();

  // Entered by hand: their types are read (and checked) before the cloud is asked anything.
  for (const auto& want : d.tickets) {
    // Unknown or item-only types end the request here, while there is nothing yet to give back.
    if (want.ticket_operation_type != kTicketBillByHand) continue;
    auto type = store::GetTicketType(*pool_, want.ticket_type_id);
    if (!type) return Fail(type.error());
    if (type->factor_type != kFactorBillRebate && type->factor_type != kFactorBillMoney)
      return Fail(Refused(kItemTicketOnBill));
    auto ids = DrawTicketIDs(*pool_, d.shop_id, want.ticket_amount);
    if (!ids) return Fail(ids.error());
    for (const auto& id : *ids) tickets.push_back({HandTicket(id, *type, now, d.user_id, d.shop_id), kTicketBillByHand});
  }

  // All serial numbers go to the cloud in one batch call, so there is one answer to handle instead
  // of a partly taken set.
  std::vector<cloud::TicketPrePayDTO> serials;
  for (const auto& want : d.tickets)
    if (want.ticket_operation_type == kTicketBillBySerial)
      serials.push_back({want.ticket_snid, "", d.shop_id, d.user_id});
  std::vector<store::Ticket> from_cloud;
  if (!serials.empty()) {
    auto taken = davozi.PrePayByBatchTicket(serials);
    if (!taken) return Fail(taken.error());
    for (const auto& c : *taken) {
      store::Ticket t = TicketFromCloud(c);
      // A separate copy of the cloud tickets, made before the move, so that undo never sends
      // hand-entered tickets to the cloud.
      from_cloud.push_back(t);
      tickets.push_back({std::move(t), kTicketBillBySerial});
    }
    // Hand-entered tickets already have their keys and are skipped; only cloud tickets that came
    // without an id get one.
    for (auto& t : tickets) {
      if (!t.ticket.id.empty()) continue;
      auto key = DrawTicketIDs(*pool_, d.shop_id, 1);
      if (!key) {
        GiveBack(davozi, from_cloud, d);
        return Fail(key.error());
      }
      t.ticket.id = key->front();
    }
  }
  // With no cloud tickets the list is empty and this does nothing, so the exits below can use it
  // without asking where the tickets came from.
  auto undo = [&](Result<void> r) {
    if (!r) GiveBack(davozi, from_cloud, d);
    return r;
  };

  // Every ticket's type: a whole-bill discount (a rate) or a whole-bill money ticket.
  std::vector<store::TicketType> types;
  int discounts = 0;
  for (const auto& t : tickets) {
    auto type = store::GetTicketType(*pool_, t.ticket.type);
    if (!type) return undo(Fail(type.error()));
    if (type->factor_type != kFactorBillRebate && type->factor_type != kFactorBillMoney)
      return undo(Fail(Refused(kItemTicketOnBill)));
    if (type->factor_type == kFactorBillRebate) ++discounts;
    types.push_back(*type);
  }
  // A request without any whole-bill ticket succeeds and writes nothing.
  if (tickets.empty()) return {};

  // A discount ticket writes two lines, its own and the group's discount line, so it counts twice:
  // two money tickets and one discount reserve 3 + 1 = 4.
  if (auto r = assist.Reserve(d.receives, static_cast<int>(tickets.size()) + discounts); !r) return undo(r);
  return undo(InTx(assist, [&](store::Db db) -> Result<void> {
    auto list = assist.GetReceiveList(d.receives);
    if (!list) return Fail(list.error());
    std::string pay_id = list->pay_id;
    // Drawn once before the loop, so that all the tickets' lines and the discount line share one
    // pay id.
    if (pay_id.empty()) {
      auto id = assist.GeneralPayID(d.shop_id);
      if (!id) return Fail(id.error());
      pay_id = *id;
    }
    for (std::size_t i = 0; i < tickets.size(); ++i) {
      store::Ticket& t = tickets[i].ticket;
      const store::TicketType& type = types[i];
      bool rebate = type.factor_type == kFactorBillRebate;
      t.remark = rebate ? "开单录入整单折扣劵" : "开单录入整单抵金劵";
      t.business_name = t.package_ticket_issuing_id.empty() ? "系统券" : "套票券";
      if (auto r = store::SaveTicket(db, t); !r) return r;

      store::ProPaymentList line;
      auto key = assist.NewLineID();
      if (!key) return Fail(key.error());
      line.id = *key;
      line.type = store::kPayBillTicket;
      line.pay_id = pay_id;
      line.date_time = Now();
      // For a discount type the ticket's money holds a rate, not an amount. It goes to rebate and
      // line.money is left alone, otherwise the rate would count as money paid.
      if (rebate) line.rebate = static_cast<float>(t.money);
      else line.money = t.money;
      line.name = "(全场券)" + type.name;
      line.ticket_consume_type = type.consume_type;
      line.ticket_type = type.cost_type;
      line.ticket_type_id = type.id;
      line.extend_info = TypeJson(type);
      line.ticket_id = t.id;
      line.ticket_snid = t.snid;
      line.ticket_operation_type = tickets[i].op;
      line.remark = "整单消费券 [" + type.name + "]*[" + MoneyText(type.money) + "]";
      line.user_name = d.user_id;
      line.shop_id = d.shop_id;
      line.available = 1;
      if (auto r = store::SaveProPaymentList(db, line); !r) return r;
      // These lines are saved directly rather than through assist.AppendPayment, so the change log
      // has to be written here as well.
      if (auto r = assist.WritePaymentLog(line, "支付订单-新增付款"); !r) return r;
      // The discount line carries this ticket's id, which is how CancelTicketPayment finds and
      // removes it along with the ticket.
      if (rebate)
        if (auto r = AppendOrUpdateDiscountPayment(assist, pay_id, 3, t.money, "", TypeJson(type), t.id); !r) return r;
    }
    // Once after the loop is enough, as the bills are updated for the pay id that all the lines
    // share.
    return assist.UpdateReceive(pay_id, list->receives);
  }));
}

// ---- cancelling ----

Result<void> CashTicketService::CancelTicketPayment(const CancelPaymentDTO& d, const store::ProPaymentList& line) {
  // The operation and the tickets come from the stored line, not from the request, so the caller
  // cannot steer the cancel to another kind of ticket.
  if (line.type != store::kPayItemTicket && line.type != store::kPayBillTicket) return Fail(Refused(kNotATicketLine));
  auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
  int op = line.ticket_operation_type;
  // Only the tickets this line names: another line's tickets (a second whole-bill ticket,
  // say) are never touched.
  auto named = store::ListTicketsByIDs(*pool_, SplitIDs(line.ticket_id));
  if (!named) return Fail(named.error());

  std::optional<store::OnlineECoupon> coupon;
  // An online coupon must have its local record; without one there is nothing to reset and the
  // cancel is refused before anything changes.
  if (CouponKindOf(op)) {
    auto c = store::GetOnlineECouponByCode(*pool_, line.ticket_snid);
    if (!c && c.error().IsNotFound()) return Fail(Refused(kTicketNotRecorded));
    if (!c) return Fail(c.error());
    coupon = *c;
  }

  // Tickets taken at the cloud go back first; the line stays until the cloud agrees.
  std::vector<store::Ticket> answered;
  if (op == kTicketBySerial || op == kTicketPackage || op == kTicketBillBySerial) {
    // Taken from the ticket rows because the payment line has no field set for it; it stays empty
    // for a ticket that is not part of a package.
    std::string package_id;
    for (const auto& t : *named)
      if (!t.package_ticket_issuing_id.empty()) package_id = t.package_ticket_issuing_id;
    auto back = Member(params, d.token).CancelPrePayByTicket(line.ticket_snid, package_id, d.shop_id, d.user_id);
    if (!back) return Fail(back.error());
    // The cloud's view of the returned ticket is kept for saving below; an answer without an id
    // cannot be stored and is skipped.
    if (!back->id.empty()) answered.push_back(TicketFromCloud(*back));
  }

  CashAssistService assist(*pool_, d.shop_id, d.user_id);
  return InTx(assist, [&](store::Db db) -> Result<void> {
    auto list = assist.GetReceiveList(d.receives, false);  // a cancel needs no bill version
    if (!list) return Fail(list.error());
    if (coupon) {
      // Clearing is_done lets the same code pay again: AppendTicketPayment accepts a recorded
      // coupon at 0 even when the gateway refuses it as invalid.
      coupon->is_done = 0;
      if (auto r = store::SaveOnlineECoupon(db, *coupon); !r) return r;
    }
    // Only an item ticket changed an item; a whole-bill line has no consume_id to follow.
    if (line.type == store::kPayItemTicket) {
      auto item = store::GetConsume(db, line.consume_id);
      if (!item) return Fail(item.error());
      item->ticket_rebate = 100;
      item->ticket_money = 0;
      if (auto r = store::SaveConsume(db, *item); !r) return r;
    }
    // Deletes come before the saves: the cloud may answer with an id that is also in named, and
    // the other order would remove the row just written.
    for (const auto& t : *named)
      if (auto r = store::TicketTable().DeleteByKey(db, t.id); !r) return Fail(r.error());
    for (const auto& t : answered)
      if (auto r = store::SaveTicket(db, t); !r) return r;
    // Removes the whole-bill discount lines that were made from this ticket, which would otherwise
    // go on lowering the bill. Both ids are needed for the search, so it is skipped when either is
    // empty.
    if (!line.pay_id.empty() && !line.ticket_id.empty()) {
      auto discounts = store::ListDiscountsByTicketID(db, line.pay_id, line.ticket_id);
      if (!discounts) return Fail(discounts.error());
      for (const auto& x : *discounts)
        if (auto r = assist.DeletePayment(x.id); !r) return r;
    }
    if (auto r = assist.DeletePayment(line.id); !r) return r;
    // Runs last, when the line and its discounts are gone, so the bills are updated from what
    // remains.
    return assist.UpdateReceive(list->pay_id, list->receives);
  });
}

// ---- look-up ----

Result<TicketInfoDTO> CashTicketService::QueryTicketInfo(const PaymentDTO& d) {
  if (d.shop_id.empty() || d.user_id.empty() || d.ticket_snid.empty()) return Fail(Refused(kBadParams));
  auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
  // Asked for every kind of look-up, serial tickets and Koubei included; this is why the tenant
  // code is not checked again further down.
  if (params.online_destine_tenant_code.empty()) return Fail(Refused(kTicketQueryNeedsTenant));
  int op = d.ticket_operation_type;
  TicketInfoDTO info;
  if (op == kTicketBySerial) {
    // A look-up only reads the ticket and does not take it. Its name, price and factor come from
    // the shop's own type row, its state from the cloud.
    auto t = Member(params, d.token).GetTicketBySnID(d.ticket_snid);
    if (!t) return Fail(t.error());
    auto type = store::GetTicketType(*pool_, t->type);
    if (!type) return Fail(type.error());
    info.sn_id = t->snid.empty() ? d.ticket_snid : t->snid;
    info.name = type->name;
    info.price = type->money;
    info.type_id = type->id;
    info.state = t->state;
    info.factor_type = type->factor_type;
    return info;
  }
  auto kind = CouponKindOf(op);
  if (!kind) return Fail(Refused(kBadParams));
  cloud::TicketCodeDTO ask;
  if (kind->koubei) {
    if (params.vop_pay_extended_ali_store_id.empty())
      return Fail(Refused("请先设置券核销店号[VopPayExtendedAliStoreID]，在进行口碑券核销"));
    ask.ali_merchant_shop_id = params.vop_pay_extended_ali_store_id;
  } else {
    ask.client_shop_code = params.online_destine_tenant_code;
  }
  ask.operator_ = d.user_id;
  ask.ticket_code = d.ticket_snid;
  if (options_.ecoupon_sign_key.empty()) return Fail(Refused(kECouponKeyUnset));
  auto base = cloud::DecipherBaseUri(params.vop_pay_base_uri, options_.app_secret);
  if (!base) return Fail(base.error());
  if (base->empty()) return Fail(Refused(kGatewayUnset));
  cloud::VopPayService gateway;
  // The look-up uses the base address as it stands, whereas using a coupon appends the path of its
  // kind.
  gateway.url = *base;
  auto data = gateway.QueryECoupon(ask, options_.ecoupon_sign_key);
  if (!data) return Fail(data.error());
  // Recorded once per code; a code already recorded is answered from the gateway's data too.
  auto recorded = store::GetOnlineECouponByCode(*pool_, d.ticket_snid);
  if (!recorded && !recorded.error().IsNotFound()) return Fail(recorded.error());
  // An existing record is left untouched, so its is_done mark survives repeated look-ups. The new
  // record is what allows a payment to go on when the gateway later refuses the code.
  if (!recorded) {
    auto key = store::GetNewStringIDByShop(*pool_, store::kOnlineECouponCounter, d.shop_id, 1);
    if (!key) return Fail(key.error());
    std::string code = data->ticket_code.empty() ? d.ticket_snid : data->ticket_code;
    store::OnlineECoupon rec{*key,         data->buyer_pay_amount, data->current_price, data->discount_amount,
                             data->item_id, data->item_name,        data->koubei_subsidy_amount,
                             data->original_price, data->receipt_amount, data->request_id, code,
                             data->ticket_trans_id, data->use_date, data->use_shop_id, data->use_shop_name,
                             "",           "",                      Now(),               d.user_id,
                             0};
    if (auto r = store::SaveOnlineECoupon(*pool_, rec); !r) return Fail(r.error());
  }
  // The gateway names no ticket type, so type_id, state and factor_type keep their defaults for an
  // online coupon.
  info.sn_id = d.ticket_snid;
  info.name = data->item_name;
  info.price = CouponAmount(data->original_price);
  return info;
}

Result<std::vector<store::TicketType>> CashTicketService::GetTicketTypes(const std::string& shop_id) {
  return store::ListTicketTypes(*pool_, shop_id);
}

}  // namespace spa::checkout
