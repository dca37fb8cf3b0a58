/*
 * Carries a member card recharge from entry to booking, with its whole state kept in database rows
 * rather than in memory. A new or changed recharge is checked against the cloud and the local
 * tables, then written as one main row with its technician and ticket rows. Payments are attached
 * afterwards, and online ones count only once they are marked effective. Confirming needs payments
 * that cover the amount due, books the recharge in the cloud, sets the trade number and then
 * deletes the local rows. A filled trade number means booked, and from then on changes, payments
 * and deletion are refused. Listing joins the rows with names and member data for terminals.
 */
#include "checkout/supplement_service.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "checkout/cash_common.hpp"
#include "checkout/cash_payment.hpp"
#include "checkout/cash_service.hpp"
#include "checkout/online_pay.hpp"
#include "cloud/member.hpp"
#include "core/record.hpp"
#include "queue/queue_parameter.hpp"
#include "store/auto_id.hpp"
#include "store/table_json.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/member.hpp"
#include "store/tables/staff.hpp"
#include "store/tables/ticket.hpp"
#include "store/tables/vop_pay_pro.hpp"

namespace spa::checkout {
namespace {

core::LocalDatetime LocalNow() {
  return core::LocalDatetime(core::WallTime(std::chrono::time_point_cast<core::WallDuration>(app::ShopNow())));
}

// A float column's value as its shortest text reads (3.3, not 3.299999952).
double FloatValue(float f) {
  char buf[32];
  // Without a format argument to_chars writes the fewest digits that read back as the same float.
  // It adds no terminating zero, so the text is cut at end before strtod reads it.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  if (ec != std::errc()) return f;
  return std::strtod(std::string(buf, end).c_str(), nullptr);
}

// Returns the ids sorted and without repeats, so {"b", "a", "b"} becomes {"a", "b"}. Check relies
// on this when it compares the number of ids with the number of rows found.
std::vector<std::string> Distinct(const std::vector<std::string>& ids) {
  std::set<std::string> s(ids.begin(), ids.end());
  return {s.begin(), s.end()};
}

// A pending recharge as terminals list it: the row, its member as the cloud holds them, and
// its effective payments, technicians, timed goods of the card type and gift tickets.
struct PendingPayment {
  std::string id, type;
  double money = 0;
  std::string supplement_id, vop_pay_order_id;
};
// Filled by List from a technician row. worker_show_id comes from a separate lookup and stays
// empty when that lookup finds nobody.
struct PendingWorker {
  double deduct_factor = 0, deduct = 0, money_factor = 0;
  std::string worker_id, worker_show_id, supplement_id;
};
struct PendingByTime {
  double price = 0, amount = 0;  // the float columns as they are
  std::string remark, goods_id, goods_name;
};
struct PendingTicket {
  cloud::TicketDTO ticket;
  int amount = 0, validity_date = 0;
  std::string present_card_id;
  int present_amount = 0;
  std::string supplement_id;
};
// One entry of the listing, joined from several sources. name, client_can_cost_money,
// client_shop_id and move_tel come from the cloud's member, card_type_name from the local card
// type, and the other plain fields from the recharge row.
struct PendingSupplement {
  std::string id, client_id, name;
  store::OptDatetime date_time;
  double money = 0, can_cost_money = 0;
  std::string remark, user_id, shop_id, card_type_id, card_type_name;
  double client_can_cost_money = 0;
  std::string supplement_type, worker_deduct;
  double fact_money = 0, credit_money = 0;
  std::string client_shop_id;
  double card_money = 0, card_can_cost_money = 0;
  int un_supplement_id = 0;
  double integral = 0;
  std::string trade_no, move_tel;
  double present_money = 0;
  std::vector<PendingPayment> payments;
  std::vector<PendingWorker> workers;
  std::vector<PendingByTime> by_time;
  std::vector<PendingTicket> tickets;
};

// The record is built on the first call and shared by later ones, so the returned reference stays
// valid. The quoted names are the JSON keys terminals see, and renaming one changes the answer.
const core::Record<PendingPayment>& PendingPaymentRecord() {
  using D = PendingPayment;
  static const core::Record<D> r("SupplementPaymentDTO", {
                                                             core::Field<&D::id>("id"),
                                                             core::Field<&D::type>("type"),
                                                             core::Field<&D::money>("money"),
                                                             core::Field<&D::supplement_id>("supplementId"),
                                                             core::Field<&D::vop_pay_order_id>("vopPayOrderId"),
                                                         });
  return r;
}

const core::Record<PendingWorker>& PendingWorkerRecord() {
  using D = PendingWorker;
  static const core::Record<D> r("SupplementWorkerDTO", {
                                                            core::Field<&D::deduct_factor>("deductFactor"),
                                                            core::Field<&D::deduct>("deduct"),
                                                            core::Field<&D::money_factor>("moneyFactor"),
                                                            core::Field<&D::worker_id>("workerId"),
                                                            core::Field<&D::worker_show_id>("workerShowId"),
                                                            core::Field<&D::supplement_id>("supplementId"),
                                                        });
  return r;
}

const core::Record<PendingByTime>& PendingByTimeRecord() {
  using D = PendingByTime;
  static const core::Record<D> r("SupplementByTimeDTO", {
                                                            core::Field<&D::price>("price"),
                                                            core::Field<&D::amount>("amount"),
                                                            core::Field<&D::remark>("remark"),
                                                            core::Field<&D::goods_id>("goodsId"),
                                                            core::Field<&D::goods_name>("goodsName"),
                                                        });
  return r;
}

// A gift ticket: the cloud's ticket record with the recharge's own members after it.
const core::RecordDoc& PendingTicketDoc() {
  // Works on a copy of the cloud's ticket description, so the added fields and the new name do not
  // leak into other users of cloud::TicketDoc.
  static const core::RecordDoc d = [] {
    core::RecordDoc r = cloud::TicketDoc();
    r.name = "SupplementTicketDTO";
    // These keys and kinds must agree with what PendingTicketsJson writes. The compiler does not
    // tie the two together, so a change to one needs the same change to the other.
    for (auto [key, kind] : {std::pair{"amount", core::DocKind::kInt}, {"validityDate", core::DocKind::kInt},
                             {"presentCardId", core::DocKind::kText}, {"presentAmount", core::DocKind::kInt},
                             {"supplementId", core::DocKind::kText}}) {
      core::FieldDoc f;
      f.key = key;
      f.kind = kind;
      r.fields.push_back(std::move(f));
    }
    return r;
  }();
  return d;
}

// Writes the cloud's ticket object first and then sets the recharge's own keys on that same
// object, which keeps the result flat. A recharge without tickets gives an empty array, not null.
Json PendingTicketsJson(const PendingSupplement& s) {
  Json list = Json::array();
  for (const auto& t : s.tickets) {
    Json tj = cloud::ToJson(t.ticket);
    tj["amount"] = t.amount;
    tj["validityDate"] = t.validity_date;
    tj["presentCardId"] = t.present_card_id;
    tj["presentAmount"] = t.present_amount;
    tj["supplementId"] = t.supplement_id;
    list.push_back(std::move(tj));
  }
  return list;
}

core::Member<PendingSupplement> PendingTicketsMember() {
  auto m = core::AnswerOnly<PendingSupplement>("ticketDTOS", core::DocKind::kRecords, &PendingTicketsJson);
  // The writer is a plain function and says nothing about the shape of its output, so the
  // description is attached here. It points at a static object and therefore never dangles.
  m.doc.record = &PendingTicketDoc();
  return m;
}

// Serves both the answer written by List and the description returned by PendingSupplementDoc, so
// a field added here appears in both.
const core::Record<PendingSupplement>& PendingSupplementRecord() {
  using D = PendingSupplement;
  static const core::Record<D> r(
      "PendingSupplementDTO",
      {
          core::Field<&D::id>("id"),
          core::Field<&D::client_id>("clientId"),
          core::Field<&D::name>("name"),
          core::AnswerOnly<D>(
              "dateTime", core::DocKind::kDateTime,
              [](const D& s) { return s.date_time ? Json(s.date_time->String()) : Json(nullptr); }, core::kNullable),
          core::Field<&D::money>("money"),
          core::Field<&D::can_cost_money>("canCostMoney"),
          core::Field<&D::remark>("remark"),
          core::Field<&D::user_id>("userId"),
          core::Field<&D::shop_id>("shopId"),
          core::Field<&D::card_type_id>("cardTypeId"),
          core::Field<&D::card_type_name>("cardTypeName"),
          core::Field<&D::client_can_cost_money>("clientCanCostMoney"),
          core::Field<&D::supplement_type>("supplementType"),
          core::Field<&D::worker_deduct>("workerDeduct"),
          core::Field<&D::fact_money>("factMoney"),
          core::Field<&D::credit_money>("creditMoney"),
          core::Field<&D::client_shop_id>("clientShopId"),
          core::Field<&D::card_money>("cardMoney"),
          core::Field<&D::card_can_cost_money>("cardCanCostMoney"),
          core::Field<&D::un_supplement_id>("unSupplementId"),
          core::Field<&D::integral>("integral"),
          core::Field<&D::trade_no>("tradeNo"),
          core::Field<&D::move_tel>("moveTel"),
          core::Field<&D::present_money>("presentMoney"),
          core::Nested<&D::payments, &PendingPaymentRecord>("supplementPaymentDTOs"),
          core::Nested<&D::workers, &PendingWorkerRecord>("supplementWorkerDTOS"),
          core::Nested<&D::by_time, &PendingByTimeRecord>("supplementByTimeDTOS"),
          PendingTicketsMember(),
      });
  return r;
}

}  // namespace

// ---- bodies ----

namespace {

const core::Record<SupplementPayDTO>& SupplementPayRecord() {
  using D = SupplementPayDTO;
  static const core::Record<D> r("SupplementPayDTO", {
                                                         core::Field<&D::payment_type>("paymentType"),
                                                         core::Field<&D::operation_type>("operationType"),
                                                         core::Field<&D::money>("money"),
                                                         core::Field<&D::supplement_id>("supplementId"),
                                                         core::Field<&D::terminal_key>("terminalKey"),
                                                         core::Field<&D::dynamic_id>("dynamicId"),
                                                         core::Field<&D::terminal_sn>("terminalSn"),
                                                         core::Field<&D::user_id>("userId"),
                                                         core::Field<&D::shop_id>("shopId"),
                                                     });
  return r;
}

const core::Record<DeleteSupplementDTO>& DeleteSupplementRecord() {
  using D = DeleteSupplementDTO;
  static const core::Record<D> r("DeleteSupplementDTO", {
                                                            core::Field<&D::supplement_id>("supplementId"),
                                                            core::Field<&D::user_id>("userId"),
                                                            core::Field<&D::shop_id>("shopId"),
                                                            core::Field<&D::terminal_sn>("terminalSn"),
                                                            core::Field<&D::terminal_key>("terminalKey"),
                                                        });
  return r;
}

const core::Record<DeleteSupplementPayDTO>& DeleteSupplementPayRecord() {
  using D = DeleteSupplementPayDTO;
  static const core::Record<D> r("DeleteSupplementPayDTO", {
                                                               core::Field<&D::id>("id"),
                                                               core::Field<&D::user_id>("userId"),
                                                               core::Field<&D::shop_id>("shopId"),
                                                               core::Field<&D::terminal_sn>("terminalSn"),
                                                               core::Field<&D::terminal_key>("terminalKey"),
                                                           });
  return r;
}

const core::Record<ConfirmSupplementDTO>& ConfirmSupplementRecord() {
  using D = ConfirmSupplementDTO;
  static const core::Record<D> r("ConfirmSupplementDTO", {
                                                             core::Field<&D::supplement_id>("supplementId"),
                                                             core::Field<&D::tenant_id>("tenantId"),
                                                             core::Field<&D::shop_code>("shopCode"),
                                                             core::Field<&D::user_id>("userId"),
                                                             core::Field<&D::token>("token"),
                                                         });
  return r;
}

// Reads a body into a fresh value and hands it out only if the record accepts the whole body. On
// refusal the partly filled value is dropped and the caller gets nullopt.
template <typename T>
std::optional<T> ReadBy(const core::Record<T>& record, const Json& body) {
  T d{};
  if (!record.ReadInto(body, d)) return std::nullopt;
  return d;
}

}  // namespace

std::optional<SupplementPayDTO> ReadSupplementPayDTO(const Json& b) {
  auto d = ReadBy(SupplementPayRecord(), b);
  // NaN and infinity are refused here because AppendSupplementPay converts the amount with Fen and
  // compares it, which has no sensible result for them.
  if (d && !std::isfinite(d->money)) return std::nullopt;
  return d;
}
std::optional<DeleteSupplementDTO> ReadDeleteSupplementDTO(const Json& b) { return ReadBy(DeleteSupplementRecord(), b); }
std::optional<DeleteSupplementPayDTO> ReadDeleteSupplementPayDTO(const Json& b) {
  return ReadBy(DeleteSupplementPayRecord(), b);
}
std::optional<ConfirmSupplementDTO> ReadConfirmSupplementDTO(const Json& b) {
  return ReadBy(ConfirmSupplementRecord(), b);
}

// The descriptions come from the same records that parse the bodies, so documented keys and
// accepted keys cannot drift apart.
const core::RecordDoc& SupplementPayDoc() { return SupplementPayRecord().Doc(); }
const core::RecordDoc& DeleteSupplementDoc() { return DeleteSupplementRecord().Doc(); }
const core::RecordDoc& DeleteSupplementPayDoc() { return DeleteSupplementPayRecord().Doc(); }
const core::RecordDoc& ConfirmSupplementDoc() { return ConfirmSupplementRecord().Doc(); }
const core::RecordDoc& PendingSupplementDoc() { return PendingSupplementRecord().Doc(); }

// ---- pure rules ----

double RoundTwo(double v) {
  // Rounds through decimal text, so it is the stored binary value that gets rounded: 2.675 is held
  // slightly below that figure and gives 2.67, not 2.68.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return std::strtod(buf, nullptr);
}

// Both the card's rate and the technician's share are percentages, hence the division by 100 *
// 100. A rate of 3.3, a recharge of 1000 and a share of 50 give 3.3 * 1000 * 50 / 10000 = 16.5.
// The deduct uses the unrounded rate; only the two returned figures are rounded.
SupplementDeduct TechnicianDeduct(float card_deduct, double money, double money_factor) {
  double rate = FloatValue(card_deduct);
  return {RoundTwo(rate), RoundTwo(rate * money * money_factor / 10000)};
}

// Joins payments of the same type into one, in order of first appearance. A 100, B 50, A 20
// becomes A 120, B 50 with types "A;B;". A merged entry keeps the id and other fields of the first
// payment of its type, so it no longer stands for a single row.
MergedPayments MergePayments(const std::vector<store::TempSupplementPayment>& effective) {
  MergedPayments out;
  for (const auto& p : effective) {
    auto it = std::find_if(out.payments.begin(), out.payments.end(), [&](const auto& m) { return m.type == p.type; });
    if (it != out.payments.end()) {
      it->money += p.money;
      continue;
    }
    out.payments.push_back(p);
    out.types += p.type + ";";
  }
  return out;
}

// Adds whole numbers from Fen instead of doubles, where 0.7 + 0.1 comes out as 0.7999999999999999
// and would fail to cover 0.8. Paying more than is due also passes, and a recharge with nothing
// due is covered by an empty list.
bool PaymentsCover(const std::vector<store::TempSupplementPayment>& effective, double fact_money) {
  long long paid = 0;
  for (const auto& p : effective) paid += Fen(p.money);
  return paid >= Fen(fact_money);
}

// Writes one "id:share%:deduct;" group per technician, each closed by a semicolon, with the
// numbers formatted by MoneyText. No technicians gives an empty string.
std::string EmployeeInfo(const std::vector<WorkerShare>& shares) {
  std::string out;
  for (const auto& s : shares) out += s.show_id + ":" + MoneyText(s.money_factor) + "%:" + MoneyText(s.deduct) + ";";
  return out;
}

Json SupplementPaymentJson(const store::TempSupplementPayment& p) {
  return store::TableJson(store::TempSupplementPaymentTable(), p);
}

// ---- adding and changing ----

Result<SupplementService::Checked> SupplementService::Check(const cloud::AddSupplementDTO& d) {
  // Gathers everything Write needs without saving a recharge, technician or ticket row, so a
  // refusal here leaves the stored recharge as it was. The cloud is asked first, and its answer
  // supplies the card type and integral that are stored later.
  auto params = queue::LoadQueueParameter(*pool_, d.shop_id);
  auto info = Member(params, d.token).CheckClientSupplement(d);
  if (!info) return Fail(info.error());
  Checked c;
  c.info = *info;

  std::vector<std::string> type_ids;
  for (const auto& t : d.add_ticket_type_list) type_ids.push_back(t.ticket_type_id);
  // Two gifts may share one ticket type, and the table has one row for it. Without removing
  // repeats, two ids would be compared with one row found and a valid request refused.
  type_ids = Distinct(type_ids);
  if (!type_ids.empty()) {
    auto found = store::ListTicketTypesByIDs(*pool_, type_ids);
    if (!found) return Fail(found.error());
    if (found->size() != type_ids.size()) return Fail(Refused(kSupplementBadTickets));
  }

  std::vector<std::string> worker_ids;
  for (const auto& w : d.supplement_worker_list) worker_ids.push_back(w.worker_id);
  worker_ids = Distinct(worker_ids);
  if (!worker_ids.empty()) {
    auto found = store::ListWorkersByArchiveIds(*pool_, worker_ids);
    if (!found) return Fail(found.error());
    if (found->size() != worker_ids.size()) return Fail(Refused(kSupplementBadWorkers));
    // The card type is read only when there are technicians, because only their deduct depends on
    // its rate.
    auto card = store::GetCardType(*pool_, d.card_type_id);
    if (!card) return Fail(card.error());
    // Runs over the list as sent, not the distinct ids, so a technician entered twice gets two
    // rows, each with its own share and key.
    for (const auto& w : d.supplement_worker_list) {
      auto key = store::GetNewStringIDByShop(*pool_, store::kTempSupplementWorkerCounter, d.shop_id, 1);
      if (!key) return Fail(key.error());
      auto share = TechnicianDeduct(card->deduct, d.money, w.money_factor);
      store::TempSupplementWorker row;
      row.id = *key;
      row.worker_id = w.worker_id;
      row.money_factor = w.money_factor;
      row.deduct_factor = share.deduct_factor;
      // The amount is worked out now and stored. A later change of the card type's rate does not
      // touch a pending recharge until it is updated.
      row.deduct = share.deduct;
      c.workers.push_back(row);
    }
  }
  for (const auto& t : d.add_ticket_type_list) {
    auto key = store::GetNewStringIDByShop(*pool_, store::kTempSupplementTicketCounter, d.shop_id, 1);
    if (!key) return Fail(key.error());
    // Copies the ticket as sent but replaces its id with one from the shop's counter. The recharge
    // id is still open at this point and is filled in by Write.
    store::TempSupplementTicket row = t;
    row.id = *key;
    c.tickets.push_back(row);
  }
  return c;
}

// Saves the main row and its technician and ticket rows in one transaction, so a recharge is never
// stored with only part of them. With replace set, an existing recharge is overwritten and its old
// technician and ticket rows are exchanged for the new ones; payments stay.
Result<void> SupplementService::Write(const cloud::AddSupplementDTO& d, const std::string& id, const Checked& c,
                                      bool replace) {
  store::TempSupplement row;
  row.id = id;
  row.client_id = d.client_id;
  // Also set on an update, so the stored time is that of the last change and not of the first
  // entry.
  row.datetime = Now();
  row.start_datetime = d.start_datetime;
  row.end_datetime = d.end_datetime;
  row.money = d.money;
  row.can_cost_money = d.can_cost_money;
  row.remark = d.remark;
  row.user_id = d.user_id;
  row.shop_id = d.shop_id;
  // Takes the card type from the cloud's answer to the check, not from the request.
  row.card_type_id = c.info.card_type.id;
  row.type = d.payment_type;
  row.supplement_type = d.supplement_type;
  // The amount the customer has to pay now, which ConfirmSupplement compares with the payments. A
  // recharge of 1000 with 200 in arrears stores 800.
  row.fact_money = d.money - d.arrears_money;
  // Comes out as the arrears: with 1200 spendable and 200 in arrears, 1200 - (1200 - 200) = 200.
  row.not_can_cost_money = d.can_cost_money - (d.can_cost_money - d.arrears_money);
  row.credit_money = d.credit_money;
  row.card_can_cost_money = d.can_cost_money;
  row.integral = c.info.supplement_integral;
  return InTx(*pool_, [&](store::Db db) -> Result<void> {
    // UpdateSupplement looked at the row before the cloud check, and a confirm may have finished
    // since. The same save call serves new and existing rows, so saving without another look could
    // bring back a booked recharge as a pending one.
    if (replace) {
      // Still pending and not booked meanwhile.
      auto now = store::GetTempSupplement(db, id);
      if (!now && now.error().IsNotFound()) return Fail(Refused(kSupplementMissing));
      if (!now) return Fail(now.error());
      if (!now->trade_no.empty()) return Fail(Refused(kSupplementBooked));
    }
    if (auto r = store::SaveTempSupplement(db, row); !r) return r;
    // The new technician and ticket rows carry fresh ids and would not overwrite the old ones.
    // Left in place, the old rows would be counted along with the new.
    if (replace) {
      if (auto r = store::DeleteSupplementWorkers(db, id); !r) return Fail(r.error());
      if (auto r = store::DeleteSupplementTickets(db, id); !r) return Fail(r.error());
    }
    // Taken by value because the checked data is const, and the recharge id is known only now.
    for (auto w : c.workers) {
      w.supplement_id = id;
      if (auto r = store::SaveTempSupplementWorker(db, w); !r) return r;
    }
    for (auto t : c.tickets) {
      t.supplement_id = id;
      if (auto r = store::SaveTempSupplementTicket(db, t); !r) return r;
    }
    return {};
  });
}

// The id is drawn only after the check has passed, and any id the caller sent is ignored. The
// request is returned with the new id filled in, which later payment and confirm calls need.
Result<cloud::AddSupplementDTO> SupplementService::AddSupplement(cloud::AddSupplementDTO d) {
  auto c = Check(d);
  if (!c) return Fail(c.error());
  auto id = store::GetNewStringIDByShop(*pool_, store::kTempSupplementCounter, d.shop_id, 1);
  if (!id) return Fail(id.error());
  if (auto r = Write(d, *id, *c, false); !r) return Fail(r.error());
  d.supplement_id = *id;
  return d;
}

Result<void> SupplementService::UpdateSupplement(const cloud::AddSupplementDTO& d) {
  if (d.supplement_id.empty()) return Fail(Refused(kSupplementNoID));
  // Looks at the stored row first, so an unknown or booked recharge is refused without asking the
  // cloud. Payments already taken are kept, so raising the amount may require a further payment
  // before confirming.
  if (auto p = Pending(d.supplement_id); !p) return Fail(p.error());
  auto c = Check(d);
  if (!c) return Fail(c.error());
  return Write(d, d.supplement_id, *c, true);
}

// The gate in front of changing, paying, cancelling and deleting. A missing row and a booked one
// each get their own refusal, while other database errors are passed on unchanged.
Result<store::TempSupplement> SupplementService::Pending(const std::string& id) {
  auto s = store::GetTempSupplement(*pool_, id);
  if (!s && s.error().IsNotFound()) return Fail(Refused(kSupplementMissing));
  if (!s) return Fail(s.error());
  if (!s->trade_no.empty()) return Fail(Refused(kSupplementBooked));
  return s;
}

// Paying and cancelling answer with this list, so the terminal sees what counts after its request.
Result<std::vector<store::TempSupplementPayment>> SupplementService::Effective(const std::string& supplement_id) {
  return store::ListEffectiveSupplementPayments(*pool_, supplement_id);
}

// ---- payments ----

Result<std::vector<store::TempSupplementPayment>> SupplementService::AppendSupplementPay(const SupplementPayDTO& d) {
  if (d.operation_type == kSupplementPayOnline) {
    // The code is tested before anything is stored, and a code that is not recognised ends the
    // request. This also guarantees that the same call has a value when it is dereferenced further
    // down.
    if (auto wx = PayCodeIsWeChat(d.dynamic_id); !wx) return Fail(wx.error());
  }
  // Other operations add nothing.
  if (d.operation_type != kSupplementPayGeneral && d.operation_type != kSupplementPayOnline)
    return Effective(d.supplement_id);
  // Tested after the conversion by Fen, so the amount must be positive in the unit PaymentsCover
  // adds up.
  if (Fen(d.money) <= 0) return Fail(Refused(kMoneyNotPositive));
  auto s = Pending(d.supplement_id);
  if (!s) return Fail(s.error());

  if (d.operation_type == kSupplementPayGeneral) {
    if (d.payment_type.empty()) return Fail(Refused(kNoPaymentType));
    auto key = store::GetNewStringIDByShop(*pool_, store::kTempSupplementPaymentCounter, s->shop_id, 1);
    if (!key) return Fail(key.error());
    store::TempSupplementPayment p;
    p.id = *key;
    p.type = d.payment_type;
    p.money = d.money;
    p.supplement_id = s->id;
    // A general payment counts at once. It has no online order, so cancelling it later only
    // removes the row.
    p.avail_able = 1;
    if (auto r = store::SaveTempSupplementPayment(*pool_, p); !r) return Fail(r.error());
    return Effective(s->id);
  }

  // Payment code: the pending payment is committed first, then charged outside any
  // transaction; the watcher makes it effective or removes it, and a refusal removes it here.
  if (!watcher_) return Fail(Error::Internal("online payment is not set up"));
  bool wx = *PayCodeIsWeChat(d.dynamic_id);
  // The shop named in the request wins, and the recharge's own shop fills in when it is empty. It
  // selects the parameters and the counters for both new ids.
  std::string shop = d.shop_id.empty() ? s->shop_id : d.shop_id;
  auto params = queue::LoadQueueParameter(*pool_, shop);
  auto order_key = store::GetNewStringIDByShop(*pool_, store::kVopPayOrderCounter, shop, 1);
  if (!order_key) return Fail(order_key.error());
  auto key = store::GetNewStringIDByShop(*pool_, store::kTempSupplementPaymentCounter, shop, 1);
  if (!key) return Fail(key.error());
  store::TempSupplementPayment p;
  p.id = *key;
  // The stored type is the display text itself, and MergePayments groups by it. Changing the
  // wording would split older and newer payments into separate entries.
  p.type = wx ? "微信支付" : "支付宝支付";
  p.money = d.money;
  p.supplement_id = s->id;
  // The order number is the shop's tenant code, a dash and the counter value, so T1 and 25 give
  // "T1-25". Its presence on a row is how the cancel and delete paths recognise an online payment.
  p.vop_pay_order_id = params.online_destine_tenant_code + "-" + *order_key;
  // Zero keeps the payment out of the effective list, so a recharge cannot be confirmed on a
  // charge that has not gone through.
  p.avail_able = 0;
  if (auto r = store::SaveTempSupplementPayment(*pool_, p); !r) return Fail(r.error());

  VopPayProDTO order;
  order.user_id = d.user_id;
  order.shop_id = shop;
  order.type = store::kVopPayRecharge;
  order.terminal_sn = d.terminal_sn;
  order.terminal_key = d.terminal_key;
  order.dynamic_id = d.dynamic_id;
  order.money = d.money;
  order.notice_msg = d.terminal_sn;
  // Links the order to the payment row saved above, which is why that row needs its id before the
  // charge starts.
  order.key_id = p.id;
  order.vop_pay_order_id = p.vop_pay_order_id;
  if (auto charged = VopPayProService(watcher_, *pool_).AppendOrder(order); !charged) {
    // A failed removal is only logged, since the caller should learn why the charge failed. The
    // row left behind is still not effective and adds nothing to the amount paid.
    if (auto gone = store::DeleteTempSupplementPayment(*pool_, p.id); !gone)
      log::Error("SupplementService.AppendSupplementPay 删除未支付记录出错",
                 {log::F("付款", p.id), log::Err(gone.error().message)});
    return Fail(charged.error());
  }
  // The new payment appears in this answer only if it has already become effective.
  return Effective(s->id);
}

// Releases the online order behind a payment but leaves the payment row alone. Callers must delete
// that row next and then pass the result to ReleasedOnline, in that order.
Result<OrderRelease> SupplementService::RefundOnline(const store::TempSupplementPayment& p,
                                                     const std::string& shop_id, const std::string& user_id,
                                                     const std::string& terminal_sn,
                                                     const std::string& terminal_key) {
  if (!watcher_) return Fail(Error::Internal("online payment is not set up"));
  auto params = queue::LoadQueueParameter(*pool_, shop_id);
  VopPayProService gateway(watcher_, *pool_);
  auto release = gateway.ReleaseForCancel(params.vop_pay_base_uri, p.vop_pay_order_id, user_id, terminal_sn,
                                          terminal_key);
  if (!release) return Fail(release.error());
  // While the order is still in progress its outcome is open, so the cancel is refused before any
  // local row is touched and can be tried again later.
  if (release->in_progress) return Fail(Refused(kOnlineInProgress));
  // Never paid: only the order row is left to go. An order without a final answer keeps its
  // row, so that a later "PAID" is refunded by the watcher.
  if (release->final) (void)store::DeleteVopPayPro(*pool_, p.vop_pay_order_id);
  return release;
}

// Reports the release back to the payment service after the payment row has gone. Callers have
// been through RefundOnline first, which already fails without a watcher.
void SupplementService::ReleasedOnline(const std::string& order_id, const OrderRelease& release) {
  if (watcher_) VopPayProService(watcher_, *pool_).Released(order_id, release);
}

Result<std::vector<store::TempSupplementPayment>> SupplementService::CancelSupplementPay(
    const DeleteSupplementPayDTO& d) {
  auto p = store::GetTempSupplementPayment(*pool_, d.id);
  if (!p && p.error().IsNotFound()) return Fail(Refused(kSupplementPaymentMissing));
  if (!p) return Fail(p.error());
  auto s = Pending(p->supplement_id);
  // A payment whose recharge no longer exists can still be cancelled, so only that one refusal is
  // let through, recognised by its message. A booked recharge still stops here. Beyond this line s
  // may hold an error and must be tested before use.
  if (!s && s.error().message != kSupplementMissing) return Fail(s.error());
  // The conditional covers both tests: s->shop_id is read only if the request names no shop and
  // the recharge was found. With neither, the shop stays empty.
  std::string shop = d.shop_id.empty() && s ? s->shop_id : d.shop_id;
  OrderRelease release;
  if (!p->vop_pay_order_id.empty()) {
    auto r = RefundOnline(*p, shop, d.user_id, d.terminal_sn, d.terminal_key);
    if (!r) return Fail(r.error());
    release = *r;
  }
  // Reached only after the online order has been released. If the release fails, the row stays and
  // the cancel can be repeated.
  if (auto r = store::DeleteTempSupplementPayment(*pool_, p->id); !r) return Fail(r.error());
  if (!p->vop_pay_order_id.empty()) ReleasedOnline(p->vop_pay_order_id, release);
  // Uses the payment's own recharge id because the recharge itself may not have been found.
  return Effective(p->supplement_id);
}

Result<void> SupplementService::DeleteSupplement(const DeleteSupplementDTO& d) {
  auto s = Pending(d.supplement_id);
  if (!s) return Fail(s.error());
  std::string shop = d.shop_id.empty() ? s->shop_id : d.shop_id;
  // Takes all payments, not just the effective ones, so an online order still waiting for its
  // result is released too.
  auto payments = store::ListSupplementPayments(*pool_, {s->id});
  if (!payments) return Fail(payments.error());
  // One by one: a refunded payment's row goes at once, so a later failure never leaves a
  // refunded payment behind to be refunded or counted again.
  for (const auto& p : *payments) {
    // Payments without an online order need no release and go with the other rows in the
    // transaction below.
    if (p.vop_pay_order_id.empty()) continue;
    auto release = RefundOnline(p, shop, d.user_id, d.terminal_sn, d.terminal_key);
    if (!release) {
      log::Error("SupplementService.DeleteSupplement 退款出错",
                 {log::F("充值", s->id), log::F("付款", p.id), log::Err(release.error().message)});
      // Stops at the first failed refund and keeps the recharge. Payments handled so far are
      // already gone, so repeating the delete goes on with the remaining ones.
      return Fail(release.error());
    }
    if (auto r = store::DeleteTempSupplementPayment(*pool_, p.id); !r) return Fail(r.error());
    ReleasedOnline(p.vop_pay_order_id, *release);
  }
  // Runs only when every online payment has been released. The local rows go together, so a
  // failure leaves the recharge in place to be deleted again.
  return InTx(*pool_, [&](store::Db db) -> Result<void> {
    if (auto r = store::DeleteTempSupplement(db, s->id); !r) return Fail(r.error());
    if (auto r = store::DeleteSupplementWorkers(db, s->id); !r) return Fail(r.error());
    if (auto r = store::DeleteSupplementTickets(db, s->id); !r) return Fail(r.error());
    if (auto r = store::DeleteSupplementPaymentsBySupplement(db, s->id); !r) return Fail(r.error());
    return {};
  });
}

// ---- confirming ----

Result<void> SupplementService::ConfirmSupplement(const ConfirmSupplementDTO& d) {
  // Reads the row directly instead of through Pending, because a booked recharge must get past
  // this point to have its rows cleaned up.
  auto s = store::GetTempSupplement(*pool_, d.supplement_id);
  if (!s && s.error().IsNotFound()) return Fail(Refused(kSupplementMissing));
  if (!s) return Fail(s.error());

  // An empty trade number means the cloud has not been recorded as having booked it. A repeat
  // after a failed clean-up skips the whole block and goes straight to deleting.
  if (s->trade_no.empty()) {
    auto payments = Effective(s->id);
    if (!payments) return Fail(payments.error());
    // With 800 due, payments of 500 and 300 pass and 500 alone is refused. This happens before the
    // cloud is called.
    if (!PaymentsCover(*payments, s->fact_money)) return Fail(Refused(kSupplementNotPaid));
    auto workers = store::ListSupplementWorkers(*pool_, {s->id});
    if (!workers) return Fail(workers.error());
    auto tickets = store::ListSupplementTickets(*pool_, {s->id});
    if (!tickets) return Fail(tickets.error());

    // Finds the ids technicians are shown under. A failed or incomplete lookup does not stop the
    // booking; the archive id is sent in the text instead.
    std::vector<std::string> worker_ids;
    for (const auto& w : *workers) worker_ids.push_back(w.worker_id);
    std::map<std::string, std::string> show_ids;
    if (auto found = store::ListWorkersByArchiveIds(*pool_, Distinct(worker_ids)))
      for (const auto& w : *found) show_ids[w.archives_id] = w.id;
    std::vector<WorkerShare> shares;
    for (const auto& w : *workers)
      shares.push_back({show_ids.count(w.worker_id) ? show_ids[w.worker_id] : w.worker_id, w.money_factor, w.deduct});

    auto merged = MergePayments(*payments);
    cloud::AddSupplementDTO up;
    up.supplement_id = s->id;  // the order id the cloud books the recharge under, the same on a repeat
    up.tenant_id = d.tenant_id;
    up.shop_code = d.shop_code;
    up.date_time = LocalNow();
    up.money = s->money;
    up.supplement_type = s->supplement_type;
    up.can_cost_money = s->can_cost_money;
    // Turns round the subtraction made in Write: 1000 recharged with 800 due gives back 200 in
    // arrears.
    up.arrears_money = s->money - s->fact_money;
    up.credit_money = s->credit_money;
    up.shop_id = s->shop_id;
    up.client_id = s->client_id;
    up.remark = s->remark;
    up.card_type_id = s->card_type_id;
    up.payment_type = merged.types;
    up.employee_info = EmployeeInfo(shares);
    up.add_ticket_type_list = *tickets;
    up.supplement_worker_list = *workers;
    up.supplement_payment_list = merged.payments;
    up.start_datetime = s->start_datetime;
    up.end_datetime = s->end_datetime;
    // The operator who confirms, who may differ from the one stored when the recharge was entered.
    up.user_id = d.user_id;
    up.token = d.token;
    auto params = queue::LoadQueueParameter(*pool_, s->shop_id);
    // If the cloud refuses or cannot be reached, nothing local has changed. The recharge stays
    // pending with its payments and can be confirmed again under the same id.
    if (auto r = Member(params, d.token).AddByOfflineSystem(up); !r) return r;

    // Booked: kept before the clean-up, so a repeat after a failed clean-up books nothing.
    store::TempSupplement booked = *s;
    // The recharge's own id serves as trade number. What matters to the later checks is only that
    // it is no longer empty.
    booked.trade_no = s->id;
    // A failure here is logged and not returned, because the cloud has already booked the
    // recharge. The clean-up below still runs and normally removes the row anyway.
    if (auto r = store::SaveTempSupplement(*pool_, booked); !r)
      log::Error("SupplementService.ConfirmSupplement 标记已入账出错",
                 {log::F("充值", s->id), log::Err(r.error().message)});
  }

  // All four deletions share one transaction, so a failed clean-up keeps the main row together
  // with its trade number for the next attempt.
  auto cleaned = InTx(*pool_, [&](store::Db db) -> Result<void> {
    if (auto r = store::DeleteTempSupplement(db, s->id); !r) return Fail(r.error());
    if (auto r = store::DeleteSupplementTickets(db, s->id); !r) return Fail(r.error());
    if (auto r = store::DeleteSupplementPaymentsBySupplement(db, s->id); !r) return Fail(r.error());
    if (auto r = store::DeleteSupplementWorkers(db, s->id); !r) return Fail(r.error());
    return {};
  });
  if (!cleaned) {
    log::Error("SupplementService.ConfirmSupplement 充值已入账，删除本地记录出错",
               {log::F("充值", s->id), log::Err(cleaned.error().message)});
    // A separate message, so the caller can tell a booked recharge with leftover rows from one
    // that was not booked.
    return Fail(Error::Database(std::string(kSupplementCleanupFailed)));
  }
  return {};
}

// ---- listing ----

Result<Json> SupplementService::List(const std::vector<store::TempSupplement>& rows, const std::string& token) {
  // Loads payments, technicians and tickets for all rows with one query each and sorts them to
  // their recharge later by supplement id. A failure in any of these three ends the listing.
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.id);
  auto payments = store::ListSupplementPayments(*pool_, ids);
  if (!payments) return Fail(payments.error());
  auto workers = store::ListSupplementWorkers(*pool_, ids);
  if (!workers) return Fail(workers.error());
  auto tickets = store::ListSupplementTickets(*pool_, ids);
  if (!tickets) return Fail(tickets.error());

  // From here on the lookups only add names and details. If one fails, the listing goes on and the
  // fields concerned stay blank.
  std::vector<std::string> worker_ids, type_ids, card_ids;
  for (const auto& w : *workers) worker_ids.push_back(w.worker_id);
  for (const auto& t : *tickets) type_ids.push_back(t.ticket_type_id);
  for (const auto& r : rows) card_ids.push_back(r.card_type_id);
  std::map<std::string, std::string> show_ids;
  if (auto found = store::ListWorkersByArchiveIds(*pool_, Distinct(worker_ids)))
    for (const auto& w : *found) show_ids[w.archives_id] = w.id;
  std::map<std::string, store::TicketType> ticket_types;
  if (auto found = store::ListTicketTypesByIDs(*pool_, Distinct(type_ids)))
    for (const auto& t : *found) ticket_types[t.id] = t;
  std::map<std::string, std::string> card_names;
  for (const auto& id : Distinct(card_ids))
    if (auto c = store::GetCardType(*pool_, id)) card_names[id] = c->name;
  std::map<std::string, std::vector<store::CardTypeByTime>> by_time;
  std::vector<std::string> goods_ids;
  if (auto found = store::ListCardTypeByTimes(*pool_, Distinct(card_ids)))
    for (const auto& g : *found) {
      by_time[g.card_type_id].push_back(g);
      goods_ids.push_back(g.goods_id);
    }
  std::map<std::string, std::string> goods_names;
  if (auto found = store::GetGoodsByIDs(*pool_, Distinct(goods_ids)))
    for (const auto& g : *found) goods_names[g.id] = g.name;

  // The members as the cloud holds them; a member the cloud cannot give is listed without.
  std::map<std::string, cloud::ClientDTO> members;
  // The first row's shop decides the parameters for every cloud call below, so the rows passed in
  // should belong to one shop. An empty list leaves the shop blank.
  std::string shop = rows.empty() ? "" : rows.front().shop_id;
  auto davozi = Member(queue::LoadQueueParameter(*pool_, shop), token);
  for (const auto& r : rows) {
    // A member with several pending recharges is fetched from the cloud once, and a recharge
    // without a member is not looked up at all.
    if (r.client_id.empty() || members.count(r.client_id)) continue;
    auto c = davozi.GetClientByID(r.client_id);
    if (!c) {
      log::Warn("SupplementService 读取会员信息出错", {log::F("会员", r.client_id), log::Err(c.error().message)});
      // The blank entry marks the member as tried, so later recharges of the same member do not
      // repeat the failing call.
      members[r.client_id] = {};
      continue;
    }
    members[r.client_id] = *c;
  }

  std::vector<PendingSupplement> out;
  for (const auto& r : rows) {
    // For a recharge without a member id the lookup creates a blank entry, so the member fields
    // below get default values.
    const auto& m = members[r.client_id];
    PendingSupplement j;
    j.id = r.id;
    j.client_id = r.client_id;
    j.name = m.name;
    j.date_time = r.datetime;
    j.money = r.money;
    j.can_cost_money = r.can_cost_money;
    j.remark = r.remark;
    j.user_id = r.user_id;
    j.shop_id = r.shop_id;
    j.card_type_id = r.card_type_id;
    j.card_type_name = card_names.count(r.card_type_id) ? card_names[r.card_type_id] : std::string();
    j.client_can_cost_money = m.can_cost_money;
    j.supplement_type = r.supplement_type;
    j.worker_deduct = r.worker_deduct;
    j.fact_money = r.fact_money;
    j.credit_money = r.credit_money;
    j.client_shop_id = m.shop_id;
    j.card_money = r.card_money;
    j.card_can_cost_money = r.card_can_cost_money;
    j.un_supplement_id = r.un_supplement_id;
    j.integral = r.integral;
    j.trade_no = r.trade_no;
    j.move_tel = m.move_tel;
    j.present_money = r.present_money;
    // The query also returns online payments still waiting for their result, and this filter
    // leaves them out.
    for (const auto& p : *payments)
      if (p.supplement_id == r.id && p.avail_able == 1)
        j.payments.push_back({p.id, p.type, p.money, p.supplement_id, p.vop_pay_order_id});
    // A technician who is not found is listed with an empty show id. ConfirmSupplement differs
    // here and falls back to the archive id.
    for (const auto& w : *workers)
      if (w.supplement_id == r.id)
        j.workers.push_back({w.deduct_factor, w.deduct, w.money_factor, w.worker_id,
                             show_ids.count(w.worker_id) ? show_ids[w.worker_id] : std::string(), w.supplement_id});
    // The timed goods belong to the card type, so recharges of the same card type list the same
    // goods.
    for (const auto& g : by_time[r.card_type_id])
      j.by_time.push_back({g.price, g.amount, g.remark, g.goods_id,
                           goods_names.count(g.goods_id) ? goods_names[g.goods_id] : std::string()});
    for (const auto& t : *tickets) {
      if (t.supplement_id != r.id) continue;
      PendingTicket pt;
      // This is the id of the pending ticket row, not of a ticket the member already holds.
      pt.ticket.id = t.id;
      pt.ticket.type = t.ticket_type_id;
      // A ticket type that was not found leaves name and money at their defaults, and the ticket
      // is still listed.
      if (auto it = ticket_types.find(t.ticket_type_id); it != ticket_types.end()) {
        pt.ticket.money = it->second.money;
        pt.ticket.name = it->second.name;
      }
      pt.ticket.client_id = r.client_id;
      pt.ticket.shop_id = r.shop_id;
      pt.amount = t.ticket_amount;
      pt.validity_date = t.effective_days;
      pt.present_card_id = t.present_card_id;
      pt.present_amount = t.present_amount;
      pt.supplement_id = t.supplement_id;
      j.tickets.push_back(std::move(pt));
    }
    out.push_back(std::move(j));
  }
  return PendingSupplementRecord().Write(out);
}

Result<Json> SupplementService::UnfinishedSupplement(const std::string& shop_id, const std::string& token) {
  auto rows = store::ListTempSupplements(*pool_, shop_id);
  if (!rows) return Fail(rows.error());
  return List(*rows, token);
}

// Does not go through Pending, so a booked recharge whose clean-up failed can still be read, with
// its trade number in the answer.
Result<Json> SupplementService::GetSupplement(const std::string& supplement_id, const std::string& token) {
  auto row = store::GetTempSupplement(*pool_, supplement_id);
  if (!row && row.error().IsNotFound()) return Fail(Refused(kSupplementMissing));
  if (!row) return Fail(row.error());
  auto list = List({*row}, token);
  if (!list) return Fail(list.error());
  // List writes one entry for each row it is given, so the single row passed in guarantees that
  // the first element exists.
  return list->at(0);
}

}  // namespace spa::checkout
