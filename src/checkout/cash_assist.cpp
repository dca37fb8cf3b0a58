/*
 * Checks the bills a payment covers, then writes or deletes payment lines together with a
 * change-log row. Reserve comes first, while no transaction is set, and fills a stock of keys;
 * GeneralPayID and NewLineID hand these out later and draw a fresh key only when the stock is
 * empty. GetReceiveList yields the bills and shared pay id in the form AppendPayment takes.
 * AppendPayment saves the line, has UpdateReceive rewrite the bills, and logs last.
 */
#include "checkout/cash_assist.hpp"

#include <algorithm>
#include <cstdio>

#include "app/clock.hpp"
#include "store/auto_id.hpp"
#include "store/tables/update_log.hpp"

namespace spa::checkout {
namespace {


std::string DateDigits(core::WallTime t) {
  std::string d = core::FormatDate(t);  // 2019-05-01
  d.erase(std::remove(d.begin(), d.end(), '-'), d.end());
  return d;
}

}  // namespace

// The padding sets a minimum width and never cuts: on 2019-05-01, shop "01" and number 42 give
// 201905010100000042, while a number above 99999999 makes the id longer. The buffer has room for
// any 64-bit number.
std::string FormatPayID(core::WallTime now, std::string_view shop_id, std::int64_t number) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(number));
  return DateDigits(now) + std::string(shop_id) + digits;
}

bool LineNeedsPayID(const store::ProPaymentList& line) {
  // A ticket line with operation type 5 stops here with false; with 6 it goes on to the type test
  // below.
  if (line.type == store::kPayItemTicket && line.ticket_operation_type < 6) return false;
  return line.type != store::kPayPresent && line.type != store::kPayPromotion;
}

Result<void> CashAssistService::Reserve(const std::vector<CashReceiveDTO>& receives, int lines, bool with_pay_id) {
  if (tx_) return Fail(Error::Internal("keys are drawn before the transaction"));
  std::vector<std::string> ids;
  for (const auto& r : receives) ids.push_back(r.id);
  auto bills = store::ListReceivesByIDs(*pool_, ids);
  if (!bills) return Fail(bills.error());
  bool has_pay_id = std::any_of(bills->begin(), bills->end(), [](const auto& b) { return !b.pay_id.empty(); });
  // One bill that has a pay id is enough to skip the draw, because the group goes on under that
  // id. A repeated call keeps the pay id already held, whereas the line keys below are added to
  // those left over.
  if (with_pay_id && !has_pay_id && !bills->empty() && reserved_pay_id_.empty()) {
    // The stock is empty at this point, so this draws from the counter instead of handing back a
    // reserved id.
    auto id = GeneralPayID(shop_id_);
    if (!id) return Fail(id.error());
    reserved_pay_id_ = *id;
  }
  for (int i = 0; i < lines; ++i) {
    auto key = store::GetNewStringIDByShop(*pool_, store::kProPaymentListCounter, shop_id_, 1);
    if (!key) return Fail(key.error());
    reserved_line_ids_.push_back(*key);
  }
  return {};
}

// A draw that fails midway returns only the error; the ids drawn before it are not handed out.
Result<std::vector<std::string>> CashAssistService::DrawMoneyLogIDs(int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    auto key = store::GetNewStringIDByShop(Db(), store::kMoneyLogCounter, shop_id_, 1);
    if (!key) return Fail(key.error());
    out.push_back(*key);
  }
  return out;
}

Result<std::string> CashAssistService::GeneralPayID(const std::string& shop_id) {
  // The exchange empties the stock as it hands the id over, so one reservation serves one call. A
  // reserved id was drawn for shop_id_, and the argument plays no part in this case.
  if (!reserved_pay_id_.empty()) return std::exchange(reserved_pay_id_, {});
  auto n = store::GetNewStringID(Db(), store::kPayIDCounter, shop_id, 1);
  if (!n) return Fail(n.error());
  return FormatPayID(app::WallNow(), shop_id, *n);
}

Result<std::string> CashAssistService::NewLineID() {
  if (!reserved_line_ids_.empty()) {
    std::string id = reserved_line_ids_.front();
    reserved_line_ids_.pop_front();
    return id;
  }
  return store::GetNewStringIDByShop(Db(), store::kProPaymentListCounter, shop_id_, 1);
}

Result<ReceiveList> CashAssistService::GetReceiveList(const std::vector<CashReceiveDTO>& receives,
                                                      bool check_version) {
  if (receives.empty()) return Fail(Error::Validation(std::string(kNoBillChosen)));
  std::vector<std::string> ids;
  for (const auto& r : receives) ids.push_back(r.id);
  auto stored = store::ListReceivesByIDs(Db(), ids);
  if (!stored) return Fail(stored.error());
  ReceiveList out;
  // Walks the request and not the stored rows, since a missing bill shows only as an id with no
  // match.
  for (const auto& want : receives) {
    auto it = std::find_if(stored->begin(), stored->end(), [&](const auto& b) { return b.id == want.id; });
    if (it == stored->end()) return Fail(Error::NotFound(std::string(kBillMissing)));
    if (check_version && it->version != want.version) return Fail(Error::Conflict(std::string(kBillChanged)));
    if (!it->checkout_id.empty()) return Fail(Error::Conflict(std::string(kBillSettled)));
  }
  // Bills without a pay id fit any group: pay ids "", A, A give A, while A, B is refused.
  for (const auto& b : *stored) {
    if (b.pay_id.empty()) continue;
    if (out.pay_id.empty()) out.pay_id = b.pay_id;
    else if (b.pay_id != out.pay_id) return Fail(Error::Conflict(std::string(kMixedPayIDs)));
  }
  // The bills keep the order the query returned, which need not be that of the request.
  out.receives = std::move(*stored);
  return out;
}

Result<void> CashAssistService::UpdateReceive(const std::string& pay_id, std::vector<store::Receive>& bills) {
  core::Datetime now(app::WallNow());
  for (auto& b : bills) {
    // A bill already in the group gets no second log row. With an empty pay_id no bill changes
    // group, yet each one is still rewritten below under its version guard.
    if (!pay_id.empty() && b.pay_id != pay_id) {
      b.pay_id = pay_id;
      store::UpdateLog log;
      log.table_name = "T_PROPAYMENTLIST";
      log.key_id = pay_id;
      log.receive_id = b.id;
      log.operation = "支付订单-加入订单";
      log.remark = "接待单[" + b.id + "]加入支付订单:" + pay_id;
      log.shop_id = shop_id_;
      log.user_name = user_id_;
      log.platform_type = "录单台";
      log.date_time = now;
      if (auto r = store::SaveUpdateLog(Db(), log); !r) return r;
    }
    auto saved = store::SaveReceiveIfVersion(Db(), b, b.version, true);
    if (!saved) return Fail(saved.error());
    // An error above is a failed write; false here means the guard did not match. Bills earlier in
    // the loop are already written and their versions raised, so undoing them takes a rollback of
    // the transaction and a fresh read of the bills.
    if (!*saved) return Fail(Error::Conflict(std::string(kBillChanged)));
    // A bill read at version 3 is saved under guard 3 and carried on as 4. Without this, a second
    // call with the same bills would be refused as changed.
    ++b.version;
  }
  return {};
}

Result<void> CashAssistService::WritePaymentLog(const store::ProPaymentList& line, std::string_view operation) {
  store::UpdateLog log;
  // The first id found decides: a line with both a pay id and an item id is logged under the pay
  // id, and the bill is used only when neither is set.
  if (!line.pay_id.empty()) {
    log.table_name = "T_PROPAYMENTLIST";
    log.key_id = line.pay_id;
  } else if (!line.consume_id.empty()) {
    log.table_name = "T_CONSUME";
    log.key_id = line.consume_id;
  } else {
    log.table_name = "T_RECEIVE";
    log.key_id = line.receive_id;
  }
  log.operation = std::string(operation);
  log.remark = line.remark;
  log.receive_id = line.receive_id;
  log.consume_id = line.consume_id;
  log.shop_id = shop_id_;
  log.user_name = user_id_;
  log.platform_type = "录单台";
  log.date_time = core::Datetime(app::WallNow());
  return store::SaveUpdateLog(Db(), log);
}

Result<void> CashAssistService::AppendPayment(std::string& pay_id, std::vector<store::Receive>& bills,
                                              store::ProPaymentList& line) {
  bool needs = LineNeedsPayID(line);
  if (needs && pay_id.empty()) {
    auto id = GeneralPayID(shop_id_);
    if (!id) return Fail(id.error());
    pay_id = *id;
  }
  if (line.id.empty()) {
    auto key = NewLineID();
    if (!key) return Fail(key.error());
    line.id = *key;
  }
  // A line that needs no pay id is saved without one, but the bills still receive pay_id below
  // when the caller passed one.
  if (needs) line.pay_id = pay_id;
  line.date_time = core::Datetime(app::WallNow());
  if (line.user_name.empty()) line.user_name = user_id_;
  if (line.shop_id.empty()) line.shop_id = shop_id_;
  // Line, bills and log are separate writes, and a failure returns at once without undoing the
  // earlier ones. They stand or fall together only inside a transaction set with SetTx.
  if (auto r = store::SaveProPaymentList(Db(), line); !r) return r;
  if (auto r = UpdateReceive(pay_id, bills); !r) return r;
  return WritePaymentLog(line, "支付订单-新增付款");
}

Result<void> CashAssistService::DeletePayment(const std::string& line_id) {
  // Read before the delete, because the log row is built from the line's fields. An empty id means
  // there is no such line, so nothing is deleted or logged.
  auto line = store::GetProPaymentList(Db(), line_id);
  if (!line) return Fail(line.error());
  if (line->id.empty()) return {};
  if (auto r = store::DeleteProPaymentList(Db(), line_id); !r) return Fail(r.error());
  return WritePaymentLog(*line, "支付订单-删除付款");
}

}  // namespace spa::checkout
