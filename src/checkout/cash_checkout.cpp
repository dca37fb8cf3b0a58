/*
 * Settles groups of bills and reopens settled ones. Request bodies are read through record
 * descriptions into DTOs. AppendCheckout then collects everything it will write in one
 * SaveCheckOutDTO, using pure rules for totals, summary rows and ticket ids, and saves it in a
 * single transaction that first checks the payment lines and bills again.
 * UpdateCheckOutRelationEntry works from the cloud's answer instead: it writes the returned
 * records back and deletes the old checkout. Summary rows must be built before keys are drawn,
 * because their number decides how many keys are needed. Room and notice hooks run only after a
 * commit.
 */
#include "checkout/cash_checkout.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "checkout/line_info.hpp"
#include "cloud/member.hpp"
#include "core/json_member.hpp"
#include "core/record.hpp"
#include "messaging/async_task_service.hpp"
#include "queue/queue_parameter.hpp"
#include "store/auto_id.hpp"
#include "store/system_parameter.hpp"
#include "store/table_json.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/member.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/staff.hpp"
#include "store/tables/system.hpp"
#include "store/tables/ticket.hpp"
#include "store/tables/update_log.hpp"

namespace spa::checkout {
namespace {

// Limit for userId and shopId, shared by the record description and the explicit check in
// ReadCheckoutDTO: 50 characters pass, 51 are refused.
constexpr int kMaxIdLength = 50;


// Sums stay in integer fen and are turned into yuan only when a stored or answered field is
// filled, so 12345 becomes 123.45. Adding doubles instead could make equal amounts compare
// unequal, as 0.1 + 0.2 does with 0.3.
double Yuan(std::int64_t fen) { return static_cast<double>(fen) / 100; }

// An empty string counts as blank too, since the search for a non-space character then also ends
// in npos.
bool Blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The checkout request matches keys ignoring case, as terminals vary it.
const core::Record<CashReceiveDTO>& CheckoutReceiveRecord() {
  static const core::Record<CashReceiveDTO> r("CashReceiveDTO",
                                              {
                                                  core::Field<&CashReceiveDTO::id>("id"),
                                                  core::Field<&CashReceiveDTO::version>("version"),
                                              },
                                              true);
  return r;
}

// receives carries no required flag here, so ReadCheckoutDTO tests for its presence itself. The
// nested record is passed as a function, which lets each record be built on first use whatever the
// order of static initialisation.
const core::Record<CheckoutDTO>& CheckoutRecord() {
  static const core::Record<CheckoutDTO> r(
      "CheckoutDTO",
      {
          core::Nested<&CheckoutDTO::receives, &CheckoutReceiveRecord>("receives"),
          core::Field<&CheckoutDTO::consume_ids>("consumeIDs"),
          core::Field<&CheckoutDTO::user_id>("userId", core::kRequired, kMaxIdLength),
          core::Field<&CheckoutDTO::shop_id>("shopId", core::kRequired, kMaxIdLength),
      },
      true);
  return r;
}

// No field is marked required, so UpdateCheckOutRelationEntry tests checkout_id for being empty
// before it deletes anything by it.
const core::Record<cloud::UpdateCheckOutDTO>& UpdateCheckOutRecord() {
  using D = cloud::UpdateCheckOutDTO;
  static const core::Record<D> r("UpdateCheckOutDTO",
                                 {
                                     core::Field<&D::checkout_id>("checkOutId"),
                                     core::Field<&D::user_id>("userId"),
                                     core::Field<&D::tenant_id>("tenantId"),
                                     core::Field<&D::shop_code>("shopCode"),
                                     core::Field<&D::shop_id>("shopId"),
                                     core::Field<&D::token>("token"),
                                 },
                                 true);
  return r;
}

// A summary row as the receipt lists it: the stored row and the member's name.
const core::RecordDoc& CheckoutPaymentDoc() {
  // Copies the table's own description and extends the copy, so a column added to the table
  // description appears in the receipt's as well. The added clientName must stay in step with the
  // key that CheckoutPaymentsMember writes.
  static const core::RecordDoc d = [] {
    core::RecordDoc r = store::CheckoutPaymentTable().Doc();
    r.name = "CheckoutPaymentDTO";
    core::FieldDoc name;
    name.key = "clientName";
    name.kind = core::DocKind::kText;
    r.fields.push_back(std::move(name));
    return r;
  }();
  return d;
}

core::Member<RetCheckoutDTO> CheckoutPaymentsMember() {
  auto m = core::Custom<RetCheckoutDTO>(
      "checkoutPaymentDTOList", core::DocKind::kRecords,
      // An answer only: never read.
      [](const Json& v, RetCheckoutDTO&, const std::string& key, std::string& why) {
        // The comma expression stores the message in why and then returns false, so reading this
        // member fails whatever the value is.
        return why = core::KindMismatch(v, key, "[]CheckoutPaymentDTO"), false;
      },
      [](const RetCheckoutDTO& r) {
        Json list = Json::array();
        for (const auto& p : r.payments) {
          // Each row is written by the table's own JSON mapping, then clientName is added, because
          // the name belongs to the DTO and not to the stored row.
          Json row = store::TableJson(store::CheckoutPaymentTable(), p.payment);
          row["clientName"] = p.client_name;
          list.push_back(std::move(row));
        }
        return list;
      });
  // The member keeps only a pointer, so the description has to outlive it; CheckoutPaymentDoc
  // returns a function-local static, which does.
  m.doc.record = &CheckoutPaymentDoc();
  return m;
}

const core::Record<RetCheckoutDTO>& RetCheckoutRecord() {
  static const core::Record<RetCheckoutDTO> r("RetCheckoutDTO",
                                              {
                                                  core::Field<&RetCheckoutDTO::checkout_id>("checkoutID"),
                                                  core::Field<&RetCheckoutDTO::datetime>("datetime", core::kDateTimeText),
                                                  core::Field<&RetCheckoutDTO::consume_money>("consumeMoney"),
                                                  core::Field<&RetCheckoutDTO::money>("money"),
                                                  core::Field<&RetCheckoutDTO::rebate_money>("rebateMoney"),
                                                  core::Field<&RetCheckoutDTO::gathering_money>("gatheringMoney"),
                                                  core::Field<&RetCheckoutDTO::user_id>("userId"),
                                                  core::Field<&RetCheckoutDTO::shop_id>("shopId"),
                                                  CheckoutPaymentsMember(),
                                              });
  return r;
}

// Whether two reads of a group's lines hold the same lines with the same money and state.
bool SameLines(const std::vector<store::ProPaymentList>& a, const std::vector<store::ProPaymentList>& b) {
  // With equal sizes and unique ids, finding every line of a in b is enough: an added line changes
  // the size, and one line swapped for another leaves an id of a unmatched.
  if (a.size() != b.size()) return false;
  for (const auto& l : a) {
    auto it = std::find_if(b.begin(), b.end(), [&](const auto& x) { return x.id == l.id; });
    // Money is compared in fen, so a difference in the last bits of a double does not count as a
    // change, while a difference of one fen does.
    if (it == b.end() || it->available != l.available || it->type != l.type || Fen(it->money) != Fen(l.money) ||
        it->consume_id != l.consume_id)
      return false;
  }
  return true;
}

// Pending lines (available 0) and presents are no payment. SumCheckout leaves them out of every
// total, although SummaryRows still lists presents.
bool Counts(const store::ProPaymentList& l) { return l.available != 0 && l.type != store::kPayPresent; }

// Makes the log row for one settled bill: receive_id names that bill, while the remark lists all
// bills of the checkout. The checkout must already have its id, receive_ids and datetime, as
// datetime is dereferenced without a test.
store::UpdateLog CheckoutLog(const store::Checkout& c, const std::string& receive_id) {
  store::UpdateLog log;
  log.table_name = "T_CHECKOUT";
  log.key_id = c.id;
  log.receive_id = receive_id;
  log.operation = "结账";
  log.remark = "接待单：" + c.receive_ids;
  log.shop_id = c.shop_id;
  log.user_name = c.user_id;
  log.platform_type = "录单台";
  log.date_time = *c.datetime;
  return log;
}

// Everything one checkout writes, prepared before its transaction.
struct SaveCheckOutDTO {
  // Its id stays empty until DrawCheckoutKeys fills it in; the other fields are set while the
  // checkout is prepared.
  store::Checkout checkout;
  std::vector<store::Receive> original_receives;      // as requested, with their loaded versions
  std::vector<store::Receive> current_receives;       // the bills settled
  std::vector<store::Consume> consumes;               // the items settled
  std::vector<store::ConsumeWorker> consume_workers;  // their clocks, money and deduct computed
  std::vector<store::Ticket> tickets;
  std::vector<store::CreditInfo> credit_infos;
  // Built without keys; DrawCheckoutKeys later gives each row its id and the checkout's id.
  std::vector<store::CheckoutPayment> checkout_payments;
  // The lines this checkout settles, which can be fewer than the group has when only chosen items
  // are settled.
  std::vector<store::ProPaymentList> pro_payments;
  // True when only some of the items are settled. current_receives then holds one new bill, and
  // original_receives are the bills the items leave.
  bool is_dismantling = false;
  // Shared by the checkout, its settled bills and its payment lines; taken from the loaded bills
  // or newly drawn when they have none.
  std::string pay_id;
};

// The checkout's key and its summary rows' keys (one allocation for all of them).
Result<void> DrawCheckoutKeys(store::Db db, const std::string& shop_id, SaveCheckOutDTO& s) {
  // The checkout's id comes first, because every summary row below copies it into checkout_id.
  auto checkout_id = store::GetNewStringIDByShop(db, store::kCheckoutCounter, shop_id, 1);
  if (!checkout_id) return Fail(checkout_id.error());
  s.checkout.id = *checkout_id;
  const int n = static_cast<int>(s.checkout_payments.size());
  // A checkout without summary rows needs no further numbers, so the second counter is left
  // untouched.
  if (n == 0) return {};
  auto last = store::GetNewID(db, store::kCheckoutPaymentCounter, shop_id, n, store::kCounterByShop);
  if (!last) return Fail(last.error());
  for (int i = 0; i < n; ++i) {
    auto& row = s.checkout_payments[i];
    // The counter answers the last number of the block it reserved, so the rows count up to it:
    // with a last value of 12 and n = 3 they get 10, 11 and 12.
    row.id = shop_id + "-" + store::FormatCounter(last->format, last->value - (n - 1) + i);
    row.checkout_id = s.checkout.id;
  }
  return {};
}

// A failed read of the system table does not stop a checkout: it is logged and the parameters
// currently held are used instead.
store::SystemParameterDTO LoadSystemParameter(store::Database& db) {
  auto rows = store::GetAllSystem(db);
  if (!rows) {
    log::Warn("cashCheckoutService.LoadSystemParameter", {log::Err(rows.error().message)});
    return store::CurrentSystemParameter();
  }
  return store::InitSystemParameter(*rows);
}

}  // namespace

// ---- requests and answers ----

const core::RecordDoc& CheckoutDoc() { return CheckoutRecord().Doc(); }
const core::RecordDoc& UpdateCheckOutDoc() { return UpdateCheckOutRecord().Doc(); }
const core::RecordDoc& RetCheckoutDoc() { return RetCheckoutRecord().Doc(); }

Result<CheckoutDTO> ReadCheckoutDTO(std::string_view body) {
  // Parsing with exceptions switched off yields a discarded value for malformed text, so bad JSON
  // and JSON that is not an object end in the same error.
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail(Error::Internal("请求不是对象"));
  CheckoutDTO d;
  if (auto r = CheckoutRecord().ReadInto(j, d); !r) return Fail(r.error());
  // Presence is tested on the JSON itself, because in the filled DTO a missing receives and an
  // empty array would look alike.
  if (!core::FindMember(j, "receives")) return Fail(Error::Validation("receives 必填"));
  // The terminals know these messages: a blank id is missing too, a long one "过长".
  for (auto [key, v] : {std::pair{"userId", &d.user_id}, std::pair{"shopId", &d.shop_id}}) {
    if (Blank(*v)) return Fail(Error::Validation(std::string(key) + " 必填"));
    if (core::CharCount(*v) > static_cast<std::size_t>(kMaxIdLength)) return Fail(Error::Validation(std::string(key) + " 过长"));
  }
  return d;
}

Result<cloud::UpdateCheckOutDTO> ReadUpdateCheckOutDTO(std::string_view body) {
  return UpdateCheckOutRecord().Parse(body);
}

Json ToJson(const RetCheckoutDTO& r) { return RetCheckoutRecord().Write(r); }

// ---- rules without I/O ----


CheckoutTotals SumCheckout(const std::vector<store::ProPaymentList>& lines,
                           const std::vector<store::Consume>& items) {
  // Adds up lines and items separately; Balanced() then compares paid with consume. For example,
  // an item receivable at 200.00 with a gathering sum of 180.00, paid by 150.00 general and a
  // 30.00 ticket, gives paid 18000, consume 18000 and rebate 2000. A further present of 20.00
  // changes none of these.
  CheckoutTotals t;
  for (const auto& l : lines) {
    if (!Counts(l)) continue;
    const std::int64_t m = Fen(l.money);
    switch (l.type) {
      case store::kPayItemTicket:
      case store::kPayBillTicket:
        t.ticket += m;
        break;
      case store::kPayOddment:
        t.oddment += m;
        break;
      case store::kPayGeneral:
      case store::kPayOnline:
        t.gathering += m;
        break;
      // Other counting kinds, such as member card and credit lines, have no total of their own but
      // are still added to paid below. Without that, a bill paid by card would never balance.
      default:
        break;
    }
    t.paid += m;
  }
  for (const auto& c : items) {
    t.receivable += Fen(c.receivable_sum);
    t.consume += Fen(c.gathering_sum);
  }
  t.rebate = t.receivable - t.consume;
  return t;
}

std::string PaymentTypesText(const std::vector<store::ProPaymentList>& lines) {
  std::vector<std::string> names;
  for (const auto& l : lines) {
    // Tickets, credit, oddments and presents are not named in the checkout's type text; they show
    // up in the summary rows instead.
    if (l.type != store::kPayGeneral && l.type != store::kPayMemberCard && l.type != store::kPayOnline)
      continue;
    // A linear search keeps the names in line order, which a set would lose. Lines named A, B, A
    // give "A|B".
    if (std::find(names.begin(), names.end(), l.name) == names.end()) names.push_back(l.name);
  }
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : "|") + n;
  return out;
}

std::string_view TicketSummaryName(int ticket_operation_type) {
  switch (ticket_operation_type) {
    case 2:
      return "套票券";
    case 3:
      return "口碑券";
    case 4:
      return "美团券";
    case 5:
      return "沃普券";
    // Every code outside 2 to 5 falls under this name, so a new kind of ticket is summed here
    // until it gets a case of its own.
    default:
      return "系统券";
  }
}

// Walks the lines once, keeping rows and their fen amounts in two vectors of equal length, and
// converts to yuan at the end. Whoever pushes a row must push its amount too, or the last loop
// pairs rows with the wrong sums.
std::vector<store::CheckoutPayment> SummaryRows(const std::vector<store::ProPaymentList>& lines) {
  std::vector<store::CheckoutPayment> rows;
  std::vector<std::int64_t> fen;               // each row's amount in fen
  // Holds positions rather than pointers, because rows may reallocate as it grows.
  std::map<std::string, std::size_t> by_name;  // rows that further amounts of a name join
  // Joins an amount to the row of that name or opens a new one. Two lines of one name with 50.00
  // and 30.00 make a single row of 80.00, placed where the first one appeared.
  auto add = [&](std::string_view name, double amount) {
    auto it = by_name.find(std::string(name));
    if (it != by_name.end()) {
      fen[it->second] += Fen(amount);
      return;
    }
    store::CheckoutPayment row;
    row.type = std::string(name);
    by_name.emplace(row.type, rows.size());
    rows.push_back(std::move(row));
    fen.push_back(Fen(amount));
  };
  for (const auto& l : lines) {
    switch (l.type) {
      // This row is not entered in by_name, so a second card line, or another line with the same
      // name, never merges into it and the member's balance stays with its own payment.
      case store::kPayMemberCard: {
        store::CheckoutPayment row;
        row.type = l.name;
        row.client_id = l.client_id;
        // When the member record in extend_info cannot be read, the row is still made and only
        // this balance keeps its default.
        if (auto member = ReadClientInfo(l.extend_info)) row.client_can_cost_money = member->can_cost_money;
        row.client_fact_money = l.client_fact_money;
        row.client_present_money = l.client_present_money;
        rows.push_back(std::move(row));
        fen.push_back(Fen(l.money));
        break;
      }
      case store::kPayGeneral:
      case store::kPayCredit:
      case store::kPayOddment:
      case store::kPayOnline:
        add(l.name, l.money);
        break;
      case store::kPayItemTicket:
      case store::kPayBillTicket:
        // A ticket line without money leaves no row; its ticket is still found through TicketIDsOf
        // and marked as used.
        if (l.money > 0) add(TicketSummaryName(l.ticket_operation_type), l.money);
        break;
      case store::kPayPresent:
        add(kSummaryPresent, l.money);
        break;
      default:
        break;
    }
    // Runs after the switch, so money saved on a line of any kind is collected here, in addition
    // to the row its payment may have made.
    if (l.rebate_money > 0) add(kSummaryRebate, l.rebate_money);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].gathering = Yuan(fen[i]);
  return rows;
}

// Splits each list at its commas and skips empty pieces and repeats: "a,,b" followed by "b,c"
// gives a, b, c. The views point into the lines' own strings and are copied only when an id is
// kept.
std::vector<std::string> TicketIDsOf(const std::vector<store::ProPaymentList>& lines) {
  std::vector<std::string> ids;
  for (const auto& l : lines) {
    std::string_view rest = l.ticket_id;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      std::string_view id = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
      if (id.empty() || std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
      ids.emplace_back(id);
    }
  }
  return ids;
}

// A group can hold several bills of one room; listing the room once means its state is set once
// after the commit.
std::vector<std::string> RoomsOf(const std::vector<store::Receive>& bills) {
  std::vector<std::string> rooms;
  for (const auto& b : bills) {
    if (!b.room_id.empty() && std::find(rooms.begin(), rooms.end(), b.room_id) == rooms.end())
      rooms.push_back(b.room_id);
  }
  return rooms;
}

// ---- the service ----

Result<RetCheckoutDTO> CashCheckoutService::AppendCheckout(const CheckoutDTO& dto) const {
  store::Database& pool = *db_;
  const auto shop_params = queue::LoadQueueParameter(pool, dto.shop_id);
  const auto system = LoadSystemParameter(pool);
  // Taken once, so the checkout, a split-off bill, the tickets and the log rows all carry the same
  // time.
  const core::Datetime now(app::WallNow());

  SaveCheckOutDTO s;
  // Bills: as the terminal loaded them, one pay id at most, none settled.
  CashAssistService assist(pool, dto.shop_id, dto.user_id);
  auto list = assist.GetReceiveList(dto.receives);
  if (!list) {
    // The assist service reports a settled bill through its message text, which is turned here
    // into the conflict answer for a repeated checkout. Changing kBillSettled on one side only
    // would lose that mapping.
    if (list.error().message == kBillSettled) return Fail(Error::Conflict(std::string(kCheckoutRepeated)));
    return Fail(list.error());
  }
  for (const auto& b : list->receives) {
    if (!b.checkout_id.empty()) return Fail(Error::Conflict(std::string(kCheckoutRepeated)));
  }
  s.original_receives = list->receives;
  s.pay_id = list->pay_id;
  // Bills that already belong to a payment group keep its id; a new one is drawn only when none of
  // them has any.
  if (s.pay_id.empty()) {
    auto id = assist.GeneralPayID(dto.shop_id);
    if (!id) return Fail(id.error());
    s.pay_id = *id;
  }
  std::vector<std::string> receive_ids;
  for (const auto& b : s.original_receives) receive_ids.push_back(b.id);

  // Items: all of the bills, or the chosen ones split off into a new bill.
  auto items = store::ListConsumesByReceiveIDs(pool, receive_ids);
  if (!items) return Fail(items.error());
  // The set removes repeated ids, and the size comparison below depends on that. With two items
  // and the request [a, a], a plain list would have size 2 and look like a choice of all items.
  std::set<std::string> chosen(dto.consume_ids.begin(), dto.consume_ids.end());
  for (const auto& id : chosen) {
    if (std::none_of(items->begin(), items->end(), [&](const auto& c) { return c.id == id; }))
      return Fail(Error::Validation(std::string(kCheckoutForeignItem)));
  }
  // The loop above has shown that each chosen id belongs to the group, so a smaller count means a
  // real part of it. Two of five items are split off; five of five settle the original bills, as
  // an empty choice does.
  if (!chosen.empty() && chosen.size() < items->size()) {
    auto key = store::GetNewStringIDByShop(pool, store::kReceiveCounter, dto.shop_id, 1);
    if (!key) return Fail(key.error());
    store::Receive bill;
    bill.id = *key;
    bill.datetime = now;
    bill.user_id = dto.user_id;
    bill.shop_id = dto.shop_id;
    bill.amount = 1;
    bill.male_amount = 1;
    bill.is_stroke_card = 0;
    bill.update_time = now;
    bill.version = 0;
    s.current_receives.push_back(std::move(bill));
    for (auto& c : *items) {
      if (!chosen.count(c.id)) continue;
      // The id is read from the stored bill because the local one has been moved from. Pointing
      // the item at the new bill is what takes it off its old one.
      c.receive_id = s.current_receives.front().id;
      s.consumes.push_back(c);
    }
    s.is_dismantling = true;
  } else {
    s.current_receives = s.original_receives;
    s.consumes = *items;
  }

  // Lines: all of the group; with chosen items, the group's own and those of the chosen items.
  auto lines = store::ListProPaymentsByReceiveIDs(pool, receive_ids);
  if (!lines) return Fail(lines.error());
  // A pending line (a member card not yet debited, an online payment not yet confirmed) could
  // still complete after the group is settled: the cashier finishes or cancels it first.
  if (std::any_of(lines->begin(), lines->end(), [](const auto& l) { return l.available == 0; }))
    return Fail(Error::Conflict(std::string(kCheckoutPendingLine)));
  for (const auto& l : *lines) {
    // Lines without an item belong to the group as a whole and go with whichever items are
    // settled; lines of items that were not chosen stay behind.
    if (chosen.empty() || l.consume_id.empty() || chosen.count(l.consume_id)) s.pro_payments.push_back(l);
  }

  // Balance, in whole fen.
  const CheckoutTotals totals = SumCheckout(s.pro_payments, s.consumes);
  if (!totals.Balanced()) return Fail(Error::Validation(std::string(kCheckoutUnbalanced)));
  // An item without an end time is still running. Whether it may be settled is a system setting,
  // and only the items of this checkout are looked at.
  if (!system.can_check_before_end_consume &&
      std::any_of(s.consumes.begin(), s.consumes.end(), [](const auto& c) { return !c.end_datetime; }))
    return Fail(Error::Validation(std::string(kCheckoutOpenItem)));

  // The checkout row.
  store::Checkout& c = s.checkout;
  c.datetime = now;
  // consume takes the receivable sum, before any rebate, while the amount that had to be paid is
  // totals.consume. With 200.00 receivable and 180.00 to pay, this is 200.00 and rebate_money is
  // 20.00.
  c.consume = Yuan(totals.receivable);
  c.earnest = 0;
  c.rebate = 100;
  c.rebate_money = Yuan(totals.rebate);
  c.oddment = Yuan(totals.oddment);
  c.gathering = 0;
  c.type = PaymentTypesText(s.pro_payments);
  c.user_id = dto.user_id;
  c.ticket = Yuan(totals.ticket);
  c.shop_id = dto.shop_id;
  c.effect = "满意";
  c.client_rebate = 100;
  c.gathering_sum = Yuan(totals.gathering);
  c.pay_id = s.pay_id;
  // The ids are joined by single spaces, as in "R1 R2". This has to be complete before CheckoutLog
  // copies it into the remarks.
  for (const auto& b : s.current_receives) c.receive_ids += (c.receive_ids.empty() ? "" : " ") + b.id;

  s.checkout_payments = SummaryRows(s.pro_payments);

  // Tickets used and credit records.
  auto tickets = store::ListTicketsByIDs(pool, TicketIDsOf(s.pro_payments));
  if (!tickets) return Fail(tickets.error());
  s.tickets = std::move(*tickets);
  std::vector<std::string> credit_ids;
  for (const auto& l : s.pro_payments) {
    if (l.type != store::kPayCredit) continue;
    // A credit line carries its credit record as JSON. Text that cannot be read refuses the
    // checkout, since the record could not be tied to it; a record without an id is accepted and
    // simply has nothing to update.
    Json j = Json::parse(l.extend_info, nullptr, false);
    if (j.is_discarded()) return Fail(Error::Validation(std::string(kCheckoutCreditUnreadable)));
    auto info = cloud::CreditInfoFromJson(j);
    if (!info) return Fail(Error::Validation(std::string(kCheckoutCreditUnreadable)));
    if (!info->id.empty()) credit_ids.push_back(info->id);
  }
  auto credits = store::ListCreditInfos(pool, credit_ids);
  if (!credits) return Fail(credits.error());
  s.credit_infos = std::move(*credits);

  // The technicians' money and deduct. A clock whose item, technician or headship cannot be
  // read keeps its stored values.
  std::vector<std::string> item_ids;
  for (const auto& i : s.consumes) item_ids.push_back(i.id);
  auto clocks = store::ListConsumeWorkersByConsumeIDs(pool, item_ids);
  if (!clocks) return Fail(clocks.error());
  CalcShopParameters shop;
  shop.is_use_worker_factor_for_small_consume = shop_params.is_use_worker_factor_for_small_consume;
  shop.is_minister_duct_for_only_one_consume = shop_params.is_minister_duct_for_only_one_consume;
  shop.default_tea_type = shop_params.default_tea_type;
  for (auto& clock : *clocks) {
    auto item = std::find_if(s.consumes.begin(), s.consumes.end(),
                             [&](const auto& i) { return i.id == clock.consume_id; });
    // A clock without a matching item cannot be calculated and is carried through as read.
    if (item == s.consumes.end()) {
      s.consume_workers.push_back(clock);
      continue;
    }
    // Done before the clock is copied into the input and before the fallback below, so the clock
    // follows its item to the new bill even when its money cannot be recalculated.
    if (s.is_dismantling) clock.receive_id = item->receive_id;  // the clock goes with its item
    DeductInput in;
    in.consume = *item;
    in.clock = clock;
    in.system = system;
    in.shop = shop;
    auto goods = store::GetGoodsByID(pool, item->goods_id);
    auto worker = store::GetWorker(pool, clock.worker_id);
    auto headship = store::GetHeadShip(pool, clock.headship_id);
    // One missing record does not refuse the customer's checkout: the clock keeps the money
    // already stored, and is still saved for its possible change of bill.
    if (!goods || !worker || !headship) {
      s.consume_workers.push_back(clock);
      continue;
    }
    in.goods = std::move(*goods);
    in.worker = std::move(*worker);
    in.headship = std::move(*headship);
    // A rule for this item and headship is optional; without one CalcDeduct is called with the
    // default rule.
    if (auto rule = store::GetGoodsDeductDetailByHeadship(pool, item->goods_id, clock.headship_id))
      in.rule = *rule;
    s.consume_workers.push_back(CalcDeduct(in, hooks_.update_goods_deduct));
  }

  // The checkout's keys. SQLite has one writer: they are drawn on the checkout's own
  // transaction (no commit of their own, and no second connection). SQL Server draws each on a
  // pooled session of its own, so there they are drawn before the transaction begins: a
  // request never holds one connection while it waits for another.
  const bool keys_in_tx = pool.IsSqlite();
  if (!keys_in_tx) {
    if (auto r = DrawCheckoutKeys(pool, dto.shop_id, s); !r) return Fail(r.error());
  }

  // The save: all or nothing.
  {
    // Each failure in this block returns before Commit is reached, so the writes made so far do
    // not take effect.
    auto tx = store::Tx::Begin(pool);
    if (!tx) return Fail(tx.error());
    store::Db db(*tx);
    if (keys_in_tx) {
      if (auto r = DrawCheckoutKeys(db, dto.shop_id, s); !r) return Fail(r.error());
    }
    const Error changed = Error::Conflict(std::string(kBillChanged));
    // The lines again, inside the transaction: one added, removed, confirmed or turned pending
    // since they were read (a member card refund under way, an online payment settled by the
    // watcher) fails the checkout rather than settle what is no longer there.
    auto again = store::ListProPaymentsByReceiveIDs(db, receive_ids);
    if (!again) return Fail(again.error());
    // Compares the full group as first read, not just the lines being settled, so a change to a
    // line left behind also refuses the checkout.
    if (!SameLines(*lines, *again)) return Fail(changed);
    // Bills first: each still as the terminal loaded it and still open, else nothing is written.
    if (s.is_dismantling) {
      // Works on a copy, so the loaded bills stay as they were. The bills left behind lose their
      // pay id, because that id now belongs to the settled part, and they get no checkout id, so
      // they remain open for a later checkout.
      for (auto b : s.original_receives) {
        b.pay_id.clear();
        auto saved = store::SaveReceiveIfVersion(db, b, b.version, true);
        if (!saved) return Fail(saved.error());
        if (!*saved) return Fail(changed);
      }
      // The new bill has just received its key and has no loaded version to compare, so it is
      // saved without the version guard.
      for (auto& b : s.current_receives) {
        b.pay_id = s.pay_id;
        b.checkout_id = c.id;
        if (auto r = store::SaveReceive(db, b); !r) return Fail(r.error());
      }
    } else {
      for (auto& b : s.current_receives) {
        b.pay_id = s.pay_id;
        // The checkout's id must be known by now; DrawCheckoutKeys has run on either path, before
        // or just inside the transaction.
        b.checkout_id = c.id;
        auto saved = store::SaveReceiveIfVersion(db, b, b.version, true);
        if (!saved) return Fail(saved.error());
        if (!*saved) return Fail(changed);
      }
    }
    if (auto r = store::SaveCheckout(db, c); !r) return Fail(r.error());
    for (auto& l : s.pro_payments) {
      l.pay_id = s.pay_id;
      if (auto r = store::SaveProPaymentList(db, l); !r) return Fail(r.error());
    }
    for (const auto& row : s.checkout_payments) {
      if (auto r = store::SaveCheckoutPayment(db, row); !r) return Fail(r.error());
    }
    // For a split this also stores the items' new bill id, set during the preparation.
    for (const auto& i : s.consumes) {
      if (auto r = store::SaveConsume(db, i); !r) return Fail(r.error());
    }
    for (auto& t : s.tickets) {
      t.checkout_id = c.id;
      t.checkout_user = c.user_id;
      t.checkout_shop_id = c.shop_id;
      t.checkout_time = c.datetime;
      if (auto r = store::SaveTicket(db, t); !r) return Fail(r.error());
    }
    for (auto& ci : s.credit_infos) {
      ci.checkout_id = c.id;
      if (auto r = store::SaveCreditInfo(db, ci); !r) return Fail(r.error());
    }
    std::vector<std::string> clock_ids;
    for (const auto& w : s.consume_workers) clock_ids.push_back(w.id);
    // The clocks are read again in the transaction, because their money was calculated from reads
    // made before it began.
    auto stored = store::ListConsumeWorkersByIDs(db, clock_ids);
    if (!stored) return Fail(stored.error());
    for (const auto& w : s.consume_workers) {
      auto it = std::find_if(stored->begin(), stored->end(), [&](const auto& x) { return x.id == w.id; });
      // A clock that has disappeared since the preparation is skipped, so saving does not bring it
      // back.
      if (it == stored->end()) continue;
      store::ConsumeWorker row = w;
      // Such a clock takes the row just read as its base; only the bill id comes from the
      // preparation, and the four money fields are set to zero.
      if (w.headship_id.empty()) {
        // No commission template for the clock's headship: it earns nothing.
        row = *it;
        row.receive_id = w.receive_id;
        row.deduct = row.money_factor = row.deduct_factor = row.money = 0;
      }
      if (auto r = store::SaveConsumeWorker(db, row); !r) return Fail(r.error());
    }
    // One log row for each settled bill. Bills that only lost items to a split get none.
    for (const auto& b : s.current_receives) {
      if (auto r = store::SaveUpdateLog(db, CheckoutLog(c, b.id)); !r) return Fail(r.error());
    }
    if (auto r = tx->Commit(); !r) return Fail(r.error());
  }

  // Committed: from here on nothing fails the checkout.
  for (const auto& room : RoomsOf(s.current_receives)) {
    // Without a room hook there is nothing to do for any room, so the loop ends at once. A failing
    // hook is only logged, and the other rooms are still tried.
    if (!hooks_.set_room_state) break;
    if (auto r = hooks_.set_room_state(room, "已结账", dto.user_id, dto.shop_id); !r)
      log::Warn("cashCheckoutService.AppendCheckout 房间状态",
                {log::F("roomId", room), log::Err(r.error().message)});
  }
  if (hooks_.notice) hooks_.notice(dto.shop_id, messaging::kNoticeBoardAndQueue);

  // The receipt is filled from the prepared values just committed; only the income kinds and the
  // members' names are read from the database again.
  RetCheckoutDTO ret;
  ret.checkout_id = c.id;
  ret.datetime = core::FormatDateTime(c.datetime->Time());
  ret.consume_money = c.consume;
  ret.rebate_money = c.rebate_money;
  ret.gathering_money = c.gathering_sum;
  ret.user_id = dto.user_id;
  ret.shop_id = dto.shop_id;
  // Only summary rows whose name is a listed money type count as income. With rows of 100.00 and
  // 50.00 and only the first one's name listed, money is 100.00. If the list cannot be read, money
  // stays 0 and the receipt is still answered.
  if (auto kinds = store::ListMoneyTypes(pool)) {
    std::int64_t money = 0;
    for (const auto& row : s.checkout_payments) {
      if (std::any_of(kinds->begin(), kinds->end(), [&](const auto& k) { return k.name == row.type; }))
        money += Fen(row.gathering);
    }
    ret.money = Yuan(money);
  } else {
    log::Error("cashCheckoutService.AppendCheckout 读取营业收入类型出错",
               {log::F("checkoutId", c.id), log::Err(kinds.error().message)});
  }
  std::vector<std::string> client_ids;
  for (const auto& row : s.checkout_payments) {
    if (!row.client_id.empty()) client_ids.push_back(row.client_id);
  }
  std::vector<store::Client> clients;
  // Names are looked up in one query, and only when a member card row exists. If it fails, the
  // receipt goes out with empty names.
  if (!client_ids.empty()) {
    if (auto found = store::ListClientsByIDs(pool, client_ids)) {
      clients = std::move(*found);
    } else {
      log::Error("cashCheckoutService.AppendCheckout 读取会员出错",
                 {log::F("checkoutId", c.id), log::Err(found.error().message)});
    }
  }
  for (const auto& row : s.checkout_payments) {
    CheckoutPaymentDTO p;
    p.payment = row;
    auto it =
        std::find_if(clients.begin(), clients.end(), [&](const auto& m) { return m.id == row.client_id; });
    if (!row.client_id.empty() && it != clients.end()) p.client_name = it->name;
    ret.payments.push_back(std::move(p));
  }
  return ret;
}

// Asks the cloud for the reopened records, writes them back in one transaction, removes the old
// checkout and then updates the rooms. An error returned before the commit means nothing was
// changed; one returned after it concerns a room only.
Result<void> CashCheckoutService::UpdateCheckOutRelationEntry(const cloud::UpdateCheckOutDTO& dto) const {
  store::Database& pool = *db_;
  const auto shop_params = queue::LoadQueueParameter(pool, dto.shop_id);

  // The cloud is asked before the transaction begins: no write lock is held across a call
  // that may take its whole time-out.
  cloud::DavoziService cloud;
  cloud.url = shop_params.online_member_service_uri;
  cloud.token = dto.token;
  // Set only when configured, so that an empty setting leaves the client's own default in place.
  if (!hooks_.ca_file.empty()) cloud.ca_file = hooks_.ca_file;
  auto entry = cloud.UpdateCheckOut(dto.checkout_id, dto.user_id, dto.tenant_id, dto.shop_code, dto.shop_id,
                                    dto.token);
  if (!entry) return Fail(Error::Remote(std::string(kReopenCloudFailed)));
  // An answer without a bill record reopens nothing: the settled group stays as it is.
  if (std::none_of(entry->receives.begin(), entry->receives.end(), [](const auto& b) { return !b.id.empty(); })) {
    log::Error("checkOut.UpdateCheckOutRelationEntry 云端未返回接待单", {log::F("checkOutId", dto.checkout_id)});
    return Fail(Error::Remote(std::string(kReopenCloudFailed)));
  }

  // Filled while bills are written but used after the commit, so it is declared outside the
  // transaction's block.
  std::vector<std::string> rooms;
  {
    auto tx = store::Tx::Begin(pool);
    if (!tx) return Fail(tx.error());
    store::Db db(*tx);
    // Taken by value because the checkout id may be cleared before saving. A bill that names some
    // other checkout keeps that id.
    for (auto b : entry->receives) {
      if (b.id.empty()) continue;
      // The bill is open again: it no longer names the checkout removed below.
      if (!dto.checkout_id.empty() && b.checkout_id == dto.checkout_id) b.checkout_id.clear();
      if (auto r = store::SaveReceive(db, b); !r) {
        log::Error("checkOut.UpdateCheckOutRelationEntry 保存接待单出错",
                   {log::F("receiveId", b.id), log::Err(r.error().message)});
        return Fail(Error::Database(std::string(kReopenSaveBillFailed)));
      }
      if (!b.room_id.empty() && std::find(rooms.begin(), rooms.end(), b.room_id) == rooms.end())
        rooms.push_back(b.room_id);
    }
    for (const auto& i : entry->consume_list) {
      if (i.id.empty()) continue;
      if (auto r = store::SaveConsume(db, i); !r) return Fail(r.error());
    }
    for (const auto& w : entry->consume_worker_list) {
      if (w.id.empty()) continue;
      if (auto r = store::SaveConsumeWorker(db, w); !r) return Fail(r.error());
    }
    for (const auto& l : entry->pro_payment_lists) {
      if (l.id.empty()) continue;
      if (auto r = store::SaveProPaymentList(db, l); !r) return Fail(r.error());
    }
    // The pointers refer to elements of entry's list, which is neither changed nor destroyed while
    // they are used.
    std::vector<const store::WorkerQueueStatistics*> stats;
    std::vector<std::string> stat_ids;
    for (const auto& st : entry->worker_queue_statistics_list) {
      if (st.id.empty()) continue;
      stats.push_back(&st);
      stat_ids.push_back(st.id);
    }
    if (auto history = store::ListHistoryStatisticsIDs(db, stat_ids)) {
      for (const auto* st : stats) {
        // The binary search relies on the history ids arriving in sorted order. A row whose id is
        // in the history is updated there, and any other goes to the current table, so one id does
        // not end up in both.
        bool cleared = std::binary_search(history->begin(), history->end(), st->id);
        auto where = cleared ? store::StatisticsStore::kHistory : store::StatisticsStore::kCurrent;
        if (auto r = store::SaveWorkerQueueStatistics(db, where, *st); !r) return Fail(r.error());
      }
    } else {
      // When the lookup itself fails, no statistics row is written, as its proper table is
      // unknown; the reopening goes on.
      log::Warn("checkOut.UpdateCheckOutRelationEntry 查询统计出错", {log::Err(history.error().message)});
    }
    // The old checkout goes with its summary rows, so that settling the group again is not
    // counted twice; but only when every bill it settled was written back open, as no bill may
    // name a checkout that is gone.
    if (!dto.checkout_id.empty()) {
      // Counted after the bills were saved and on the same transaction, so bills just cleared no
      // longer count. If the checkout had settled three bills and the cloud returned two, one is
      // left and the whole reopening is abandoned.
      auto left = store::CountReceivesOfCheckout(db, dto.checkout_id);
      if (!left) return Fail(left.error());
      if (*left > 0) {
        log::Error("checkOut.UpdateCheckOutRelationEntry 云端接待单不全",
                   {log::F("checkOutId", dto.checkout_id), log::F("未写回", *left)});
        return Fail(Error::Remote(std::string(kReopenCloudFailed)));
      }
      if (auto r = store::DeleteCheckoutPayments(db, dto.checkout_id); !r) return Fail(r.error());
      if (auto r = store::DeleteCheckout(db, dto.checkout_id); !r) return Fail(r.error());
    }
    if (auto r = tx->Commit(); !r) return Fail(r.error());
  }

  Result<void> first;
  for (const auto& room : rooms) {
    if (!hooks_.set_room_state) break;
    auto r = hooks_.set_room_state(room, "使用中", dto.user_id, dto.shop_id);
    // first starts as success and is replaced only while it still is one, so the earliest room
    // error is answered while every later room is still tried. The records are already committed
    // by then and stay reopened.
    if (!r && first) first = Fail(r.error());
  }
  if (hooks_.notice) hooks_.notice(dto.shop_id, messaging::kNoticeBoardAndQueue);
  return first;
}

}  // namespace spa::checkout
