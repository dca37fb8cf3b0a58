#pragma once
// Settling a group of bills (AppendCheckout) and reopening a checkout that was changed at the
// cloud (UpdateCheckOutRelationEntry).
//
// A checkout is prepared without a transaction (bills, items, lines, balance, summary rows,
// tickets, credit records, the technicians' money) and with every key it needs drawn from the
// pool; then it is written in one transaction. Each bill it settles (or, when chosen items
// are split off into a new bill, each bill they leave) is rewritten guarded by the version
// the terminal loaded and by being still open, so of two checkouts of one group exactly one
// commits. Rooms, the change notice and the receipt follow the commit only, and nothing after
// the commit reports a committed checkout as failed.
//
// Money is compared in whole fen: every amount is rounded to fen before it is summed.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "checkout/cash_assist.hpp"
#include "checkout/deduct.hpp"
#include "cloud/member_records.hpp"
#include "core/json.hpp"
#include "core/money.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/checkout.hpp"

namespace spa::checkout {

using core::Fen;

inline constexpr std::string_view kCheckoutRepeated = "该接待单已结账，不能重复结账操作";
inline constexpr std::string_view kCheckoutUnbalanced = "结账失败:支付金额不等于消费金额";
inline constexpr std::string_view kCheckoutOpenItem = "结账失败:当前有未完成的项目";
inline constexpr std::string_view kCheckoutPendingLine =
    "结账失败:有未完成的付款(储值卡未扣款或在线支付未确认)，请等其完成或撤销后再结账";
inline constexpr std::string_view kCheckoutForeignItem = "结账失败:所选项目不属于所选接待单";
inline constexpr std::string_view kCheckoutCreditUnreadable = "结账失败:挂账记录无法读取";
inline constexpr std::string_view kReopenCloudFailed = "改结帐单失败, 解析失败";
inline constexpr std::string_view kReopenSaveBillFailed = "保存线下接待单失败";

// Summary names of lines that are not summarised under their own name.
inline constexpr std::string_view kSummaryPresent = "赠送";
inline constexpr std::string_view kSummaryRebate = "折扣";

// ---- requests and answers ----

struct CheckoutDTO {
  std::vector<CashReceiveDTO> receives;  // receives (required)
  std::vector<std::string> consume_ids;  // consumeIDs: items to settle; empty = all items
  std::string user_id;                   // userId (required)
  std::string shop_id;                   // shopId (required)
};
// A body that is not a JSON object, or a member of the wrong kind: kInternal (the terminal
// gets "请检查参数"); receives, userId or shopId missing or blank, or an id over 50
// characters: kValidation.
Result<CheckoutDTO> ReadCheckoutDTO(std::string_view body);

// A body that is not a JSON object, or a member of the wrong kind: kInternal.
Result<cloud::UpdateCheckOutDTO> ReadUpdateCheckOutDTO(std::string_view body);
// The request records' descriptions, for the API reference.
const core::RecordDoc& CheckoutDoc();
const core::RecordDoc& UpdateCheckOutDoc();

struct CheckoutPaymentDTO {
  store::CheckoutPayment payment;
  std::string client_name;  // the member's name from T_CLIENT, empty when unknown
};

// The receipt.
struct RetCheckoutDTO {
  std::string checkout_id;
  std::string datetime;  // 2019-05-01 13:45:00
  double consume_money = 0;
  double money = 0;  // the summary rows that count as business income
  double rebate_money = 0;
  double gathering_money = 0;
  std::string user_id;
  std::string shop_id;
  std::vector<CheckoutPaymentDTO> payments;
};
Json ToJson(const RetCheckoutDTO& r);
const core::RecordDoc& RetCheckoutDoc();

// ---- rules without I/O ----

// The checkout's totals in fen: over the lines that count (effective, not presents) and over
// the settled items.
struct CheckoutTotals {
  std::int64_t ticket = 0;      // item and whole-bill ticket lines
  std::int64_t oddment = 0;     // oddment lines
  std::int64_t gathering = 0;   // general and online payment lines: the money taken in
  std::int64_t paid = 0;        // every line that counts
  std::int64_t receivable = 0;  // the items' receivable sums
  std::int64_t consume = 0;     // the items' gathering sums: what must be paid
  std::int64_t rebate = 0;      // receivable - consume
  bool Balanced() const { return paid == consume; }
};
CheckoutTotals SumCheckout(const std::vector<store::ProPaymentList>& lines,
                           const std::vector<store::Consume>& items);

// The distinct names of the general, member card and online lines, in line order, joined by
// "|" (names compared whole: one containing another is still listed).
std::string PaymentTypesText(const std::vector<store::ProPaymentList>& lines);

// The summary rows of the lines, without keys: amounts added under the line's name (tickets
// under their kind's name, presents under "赠送", saved money under "折扣"); each member card
// line makes a row of its own with the member and its balance after the payment.
std::vector<store::CheckoutPayment> SummaryRows(const std::vector<store::ProPaymentList>& lines);

// The ticket summary name of a ticket line by how the ticket was taken.
std::string_view TicketSummaryName(int ticket_operation_type);

// The ids in the lines' comma-separated ticket lists, each once, in order.
std::vector<std::string> TicketIDsOf(const std::vector<store::ProPaymentList>& lines);

// Distinct non-empty room ids of the bills, first seen first.
std::vector<std::string> RoomsOf(const std::vector<store::Receive>& bills);

// ---- the service ----

struct CashCheckoutHooks {
  // Sets a room's state through the room operation (its change-log row and board follow).
  std::function<Result<void>(const std::string& room_id, std::string_view state, const std::string& user_id,
                             const std::string& shop_id)>
      set_room_state;
  // The change notice after a commit (flags of messaging::NoticeUpdateByBill).
  std::function<void(const std::string& shop_id, int flags)> notice;
  // Copies a commission template onto a clock (the bill area's rule).
  UpdateGoodsDeductFn update_goods_deduct;
  // The authorities trusted for the cloud (empty: the deployment's).
  std::string ca_file;
};

class CashCheckoutService {
 public:
  CashCheckoutService(std::shared_ptr<store::Database> db, CashCheckoutHooks hooks)
      : db_(std::move(db)), hooks_(std::move(hooks)) {}

  // Settles the bills (or the chosen items, split off into a new bill) and answers the receipt.
  Result<RetCheckoutDTO> AppendCheckout(const CheckoutDTO& dto) const;

  // Writes back the bill records of a checkout reopened at the cloud, removes the old checkout
  // with its summary rows, and sets the bills' rooms in use again. All or nothing: an answer
  // without bills, a failed write, or bills of the old checkout that the answer does not bring
  // back open change nothing and answer kReopenCloudFailed (a failed bill write
  // kReopenSaveBillFailed).
  Result<void> UpdateCheckOutRelationEntry(const cloud::UpdateCheckOutDTO& dto) const;

 private:
  std::shared_ptr<store::Database> db_;
  CashCheckoutHooks hooks_;
};

}  // namespace spa::checkout
