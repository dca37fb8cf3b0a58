/*
 * Gathers the rows a price calculation needs, runs CalcCheckout on them, and either returns the
 * result or stores the rows that changed. Load does the reading for both Calc and RefreshConsume;
 * StoreRefresh then filters the output through ChangedRows and has SaveCalcOutput write it in one
 * transaction. Reading and pricing happen before that transaction begins, so stored rows can
 * change in between. MakeRefreshBills chains the steps that follow a payment change, from picking
 * the open bills to the notice.
 */
#include "checkout/cash_calc_service.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "app/clock.hpp"
#include "checkout/cash_promotion_service.hpp"
#include "cloud/member.hpp"
#include "queue/queue_parameter.hpp"
#include "store/table_json.hpp"
#include "store/tables/system.hpp"

namespace spa::checkout {
namespace {

CalcMember MemberOf(const cloud::ClientDTO& c) {
  CalcMember m;
  m.id = c.id;
  m.name = c.name;
  m.card_type_id = c.card_type_id;
  m.can_cost_money = c.can_cost_money;
  m.rebate = c.rebate;
  m.goods_rebate = c.goods_rebate;
  m.serve_rebate = c.serve_rebate;
  m.goods_rebate1 = c.goods_rebate1;
  m.serve_rebate1 = c.serve_rebate1;
  m.serve_rebate2 = c.serve_rebate2;
  m.serve_rebate3 = c.serve_rebate3;
  return m;
}

// Keeps the rows of `rows` whose column values differ from the stored row of the same key.
template <typename T>
void KeepChanged(const store::Table<T>& table, const std::vector<T>& stored, std::vector<T>& rows) {
  // Both sides are turned into the JSON text of a one-row table and compared as strings, so the
  // comparison follows the table's columns without naming them here.
  std::unordered_map<std::string, std::string> before;
  for (const auto& row : stored) {
    std::string text;
    store::AppendTableJson(text, table, std::vector<T>{row});
    before.emplace(row.id, std::move(text));
  }
  std::erase_if(rows, [&](const T& row) {
    auto it = before.find(row.id);
    // A row with no stored counterpart counts as changed and is kept.
    if (it == before.end()) return false;
    std::string text;
    store::AppendTableJson(text, table, std::vector<T>{row});
    return text == it->second;
  });
}

}  // namespace

Result<std::vector<std::string>> OpenReceiveIDs(store::Db db, const std::vector<std::string>& ids) {
  auto bills = store::ListReceivesByIDs(db, ids);
  if (!bills) return Fail(bills.error());
  std::vector<std::string> open;
  for (const auto& id : ids) {
    const bool is_open = std::any_of(bills->begin(), bills->end(), [&](const store::Receive& r) {
      return r.id == id && r.checkout_id.empty();
    });
    // Walking the request keeps its order: for B, A, B with B open and A checked out, the result
    // is just B.
    if (is_open && std::find(open.begin(), open.end(), id) == open.end()) open.push_back(id);
  }
  return open;
}

// The comparison is with what Load read, not with what the database holds now. The output is taken
// by value and trimmed in place.
CalcOutput ChangedRows(const CalcInput& in, CalcOutput out) {
  KeepChanged(store::ConsumeTable(), in.consumes, out.consumes);
  KeepChanged(store::TicketTable(), in.tickets, out.tickets);
  KeepChanged(store::ProPaymentListTable(), in.lines, out.lines);
  return out;
}

MemberLookupFn CloudMemberLookup(std::shared_ptr<store::Database> db, std::string ca_file) {
  return [db = std::move(db), ca_file = std::move(ca_file)](
             const std::string& shop_id, const std::string& client_id,
             const std::string& token) -> std::optional<CalcMember> {
    // Loaded inside the call, because the shop is known only from the request.
    const auto params = queue::LoadQueueParameter(*db, shop_id);
    cloud::DavoziService cloud;
    cloud.url = params.online_member_service_uri;
    cloud.token = token;
    // With no ca_file the service object keeps its own default.
    if (!ca_file.empty()) cloud.ca_file = ca_file;
    auto client = cloud.GetClientByID(client_id);  // the client logs its own failures
    // An answer without an id counts as no member, the same as no answer.
    if (!client || client->id.empty()) return std::nullopt;
    return MemberOf(*client);
  };
}

// Stops at the first failure with earlier rows already written on tx, so tx may be committed only
// after this succeeds.
Result<void> SaveCalcOutput(store::Tx& tx, const CalcOutput& out) {
  for (const auto& c : out.consumes) {
    if (auto r = store::ConsumeTable().Update(tx, c); !r) return Fail(r.error());
  }
  for (const auto& t : out.tickets) {
    if (auto r = store::UpdateTicketMoney(tx, t); !r) return Fail(r.error());
  }
  for (const auto& l : out.lines) {
    if (auto r = store::UpdateProPaymentMoney(tx, l); !r) return Fail(r.error());
  }
  return {};
}

Result<CalcInput> CashCalcService::Load(const CashCalcDTO& dto) const {
  store::Database& db = *db_;
  CalcInput in;
  in.shop_id = dto.shop_id;
  in.receive_ids = dto.receive_ids;
  in.consume_ids = dto.consume_ids;
  auto system = store::GetAllSystem(db);
  // A failed read falls back to CurrentSystemParameter and does not fail the request.
  in.system = system ? store::InitSystemParameter(*system) : store::CurrentSystemParameter();
  if (auto lines = store::ListProPaymentsByReceiveIDs(db, dto.receive_ids)) in.lines = std::move(*lines);
  if (auto top = store::GetTopClientPayment(db, dto.receive_ids)) in.top_client_line = std::move(*top);

  // The member: the bills' member line, else the member chosen at the terminal.
  std::optional<CalcMember> member;
  if (in.top_client_line) member = MemberOfLine(*in.top_client_line);
  // The cloud is asked only when the stored lines name no member, the terminal sent a client id
  // and a lookup was given. The refresh passes a null lookup, so that last test is needed.
  if (!member && !dto.client_id.empty() && lookup_) {
    // Also kept apart from the member line, so the calculation can tell a member chosen at the
    // terminal from one already on the bills.
    in.requested_member = lookup_(dto.shop_id, dto.client_id, dto.token);
    member = in.requested_member;
  }

  auto items = store::ListAppointConsumes(db, dto.receive_ids);
  if (!items) return Fail(items.error());
  in.items = std::move(*items);
  auto consumes = store::ListConsumesByReceiveIDs(db, dto.receive_ids);
  if (!consumes) return Fail(consumes.error());
  in.consumes = std::move(*consumes);

  // The ids come from in.items, not in.consumes; goods, time-of-day prices and member prices are
  // all read for this one list.
  const auto goods_ids = GoodsIDsOf(in.items);
  auto goods = store::GetGoodsByIDs(db, goods_ids);
  if (!goods) return Fail(goods.error());
  in.goods = std::move(*goods);
  auto times = store::GetGoodsTimeByGoodsIDs(db, goods_ids);
  if (!times) return Fail(times.error());
  in.goods_times = std::move(*times);

  if (member) {
    auto card = store::GetCardType(db, member->card_type_id);
    if (card) {
      in.card_type = std::move(*card);
    } else if (!card.error().IsNotFound()) {
      return Fail(card.error());
    }  // a missing card type is the calculation's own error
    // Member prices are read when either flag is 1; otherwise client_prices stays empty.
    if (in.card_type && (in.card_type->is_vip_price == 1 || in.card_type->is_vip_price_by_no_cash == 1)) {
      auto prices = store::ListClientPrices(db, goods_ids, dto.shop_id, in.card_type->id);
      if (!prices) return Fail(prices.error());
      in.client_prices = std::move(*prices);
    }
  }

  // Tickets are found through the items they belong to, so the consumes must be loaded before this
  // point.
  std::vector<std::string> consume_ids;
  consume_ids.reserve(in.consumes.size());
  for (const auto& c : in.consumes) consume_ids.push_back(c.id);
  auto tickets = store::ListTicketsByConsumeIDs(db, consume_ids);
  if (!tickets) return Fail(tickets.error());
  in.tickets = std::move(*tickets);
  // Ticket types matter only where there are tickets, so a group without any saves the query.
  if (!in.tickets.empty()) {
    auto types = store::ListTicketTypes(db, dto.shop_id);
    if (!types) return Fail(types.error());
    in.ticket_types = std::move(*types);
  }
  // The time is taken once, so the whole calculation works with the same moment.
  in.now = core::WallTime(app::ShopNow());
  return in;
}

Result<CalcOutput> CashCalcService::Calc(const CashCalcDTO& dto) const {
  auto in = Load(dto);
  if (!in) return Fail(in.error());
  return CalcCheckout(*in);
}

Result<void> CashCalcService::RefreshConsume(const CashCalcDTO& dto) const {
  CashCalcDTO all = dto;
  all.consume_ids.clear();  // a refresh stores every item of the bills
  // Loads and prices here instead of through Calc, because StoreRefresh also needs the input to
  // tell which rows changed.
  auto in = Load(all);
  if (!in) return Fail(in.error());
  auto out = CalcCheckout(*in);
  if (!out) return Fail(out.error());
  return StoreRefresh(*in, std::move(*out));
}

Result<void> CashCalcService::StoreRefresh(const CalcInput& in, CalcOutput out) const {
  // Rows the calculation leaves as they are stay out of the transaction, which holds the
  // database's one writer for less time; nothing changed means nothing to write.
  const CalcOutput changed = ChangedRows(in, std::move(out));
  if (changed.consumes.empty() && changed.tickets.empty() && changed.lines.empty()) return {};
  auto tx = store::Tx::Begin(*db_);
  if (!tx) return Fail(tx.error());
  if (auto r = SaveCalcOutput(*tx, changed); !r) return r;  // the guard rolls back
  return tx->Commit();
}

// Promotion lines are not refreshed first, so the amount rests on the lines as they are stored.
Result<double> CashCalcService::GetConsumeMoneyByClient(const CashCalcDTO& dto) const {
  auto out = Calc(dto);
  if (!out) return Fail(out.error());
  return ConsumeMoneyDue(*out);
}

RefreshBillsFn MakeRefreshBills(std::shared_ptr<store::Database> db, BillNoticeFn notice) {
  return [db = std::move(db), notice = std::move(notice)](const RefreshBillsRequest& req) -> Result<void> {
    // There is no early return for an empty list: when none of the bills is open, the steps below
    // still run, and the notice goes out if they succeed.
    auto open = OpenReceiveIDs(*db, req.receive_ids);
    if (!open) return Fail(open.error());
    CashPromotionService promotions(db);
    // Must come before the recalculation, since Load reads the payment lines and should find the
    // refreshed promotion lines among them. If the recalculation then fails, nothing here undoes
    // this step.
    if (auto r = promotions.RefreshPromotionPayment({*open, req.user_id, req.shop_id, {}}); !r) return r;
    CashCalcService calc(db, nullptr);  // the stored lines name the member; no token here
    CashCalcDTO dto;
    dto.receive_ids = *open;
    dto.shop_id = req.shop_id;
    if (auto r = calc.RefreshConsume(dto); !r) return r;
    // Reached only after the new values are stored, so a terminal that reloads on the notice finds
    // them. An empty notice function is allowed and sends nothing.
    if (notice) notice(req.shop_id, 4);  // room state only
    return {};
  };
}

}  // namespace spa::checkout
