/*
 * Builds the views of open bills and hand brands from separate table reads. For the detail view
 * GetAppointConsume gathers the rows into an AppointConsumeReads, and BuildAppointConsume joins
 * them in memory without touching the database. The search and whole-shop lists use only
 * GetReceiveDTO, the shop list adding a consumption sum. Times become text on the way, with an
 * empty string for a missing one.
 */
#include "bill/bill_query_service.hpp"

#include <algorithm>
#include <map>

#include "bill/bill_tea_service.hpp"
#include "bill/item_columns.hpp"
#include "store/tables/room.hpp"

namespace spa::bill {
namespace {

std::string Text(const store::OptDatetime& t) { return t ? core::FormatDateTime(t->Time()) : std::string(); }


store::ConsumeWorkerDTO ToConsumeWorkerDTO(const store::AppointConsumeWorker& w) {
  store::ConsumeWorkerDTO d;
  d.id = w.id;
  d.consume_id = w.consume_id;
  d.receive_id = w.receive_id;
  d.is_named = w.is_named;
  d.is_add_clock = w.is_add_clock;
  d.is_sel_clock = w.is_sel_clock;
  d.headship_type = w.headship_type;
  d.worker_id = w.worker_id;
  d.worker_show_id = w.worker_show_id;
  d.out_datetime = Text(w.out_datetime);
  d.back_datetime = Text(w.back_datetime);
  d.enter_datetime = Text(w.enter_datetime);
  d.headship_id = w.headship_id;
  d.headship_name = w.headship_name;
  return d;
}

}  // namespace

// Fills only the bill's own columns. Items, teas and the consumption sum keep their defaults until
// a caller sets them.
store::ReceiveDTO GetReceiveDTO(const store::AppointReceive& r) {
  store::ReceiveDTO d;
  d.id = r.id;
  d.datetime = Text(r.datetime);
  d.group_id = r.group_id;
  d.minister_name = r.minister_name;
  d.minister_show_id = r.minister_show_id;
  d.room_show_id = r.room_show_id;
  d.handbrand_show_id = r.handbrand_show_id;
  d.version = r.version;
  d.room_id = r.room_id;
  d.handbrand_id = r.handbrand_id;
  d.singel_hand_id = r.singel_hand_id;
  d.memorandum = r.memorandum;
  d.minister_id = r.minister_id;
  return d;
}

// Gives 2 when the goods have no deduct row, 0 when all their rows have headship type 0, and 1 as
// soon as one row has another type. Rows of type 0, 0 and 3 therefore give 1. A failed deduct read
// leaves the list empty, so every item then gets 2.
int ConsumeDeductType(const std::string& goods_id, const std::vector<store::GoodsDeductDetailExtend>& deducts) {
  int type = 2;
  for (const auto& d : deducts) {
    if (d.detail.goods_id != goods_id) continue;
    if (d.headship_type != 0) return 1;
    type = 0;
  }
  return type;
}

// The loop does not stop at a match, so the last ticket or present line of the item wins: a ticket
// line followed by a present line gives pay type 1 and the id of the present line. Lines of other
// types leave the mark untouched.
ConsumePayMark GetConsumePayMark(const std::string& consume_id, const std::vector<store::ProPaymentList>& payments) {
  ConsumePayMark m;
  for (const auto& p : payments) {
    // Payment lines without an item id are skipped explicitly, otherwise they would match an item
    // whose own id is empty.
    if (p.consume_id.empty() || p.consume_id != consume_id) continue;
    if (p.type == store::kPayItemTicket) {
      // Ticket operation type 2 gives pay type 3; any other ticket gives 2.
      m.pay_type = p.ticket_operation_type == 2 ? 3 : 2;
      m.pay_id = p.id;
    } else if (p.type == store::kPayPresent) {
      m.pay_type = 1;
      m.pay_id = p.id;
    }
  }
  return m;
}

// Bills keep the order of the input. Within a bill, teas holds the charged ones first and then the
// free ones, because the two loops run in that order.
std::vector<store::ReceiveDTO> BuildAppointConsume(const AppointConsumeReads& in) {
  std::vector<store::ReceiveDTO> out;
  out.reserve(in.receives.size());
  for (const auto& r : in.receives) {
    store::ReceiveDTO d = GetReceiveDTO(r);
    for (const auto& c : in.consumes) {
      if (c.receive_id != r.id) continue;
      store::ConsumeDTO item;
      CopyItemColumns(c, item);
      item.start_datetime = Text(c.start_datetime);
      item.end_datetime = Text(c.end_datetime);
      item.enter_datetime = Text(c.enter_datetime);
      item.type = ConsumeDeductType(c.goods_id, in.deducts);
      auto mark = GetConsumePayMark(c.id, in.payments);
      item.pay_type = mark.pay_type;
      item.pay_id = mark.pay_id;
      // An item without a goods type is not tea, even if the list of tea types were to hold an
      // empty id.
      item.is_tea_goods = !c.goods_type1_id.empty() &&
                          std::ranges::find(in.tea_type_ids, c.goods_type1_id) != in.tea_type_ids.end();
      for (const auto& w : in.consume_workers)
        if (w.receive_id == r.id && w.consume_id == c.id) item.consume_workers.push_back(ToConsumeWorkerDTO(w));
      // A charged tea appears twice, as an item and as a tea entry. The entry is copied from the
      // item, so this must come before the item is moved into consumes.
      if (item.is_tea_goods) {
        store::TeaDTO t;
        t.id = item.id;
        t.type = kTeaCharged;
        t.goods_id = item.goods_id;
        t.goods_name = item.goods_name;
        t.goods_type1_name = item.goods_type1_name;
        t.price = item.price;
        t.amount = item.amount;
        t.start_datetime = item.start_datetime;
        t.end_datetime = item.end_datetime;
        t.enter_datetime = item.enter_datetime;
        t.user_id = item.user_id;
        d.teas.push_back(std::move(t));
      }
      d.consumes.push_back(std::move(item));
    }
    // Every free item also becomes a tea entry; its goods type is not checked here, unlike that of
    // charged items.
    for (const auto& g : in.gratist_consumes) {
      if (g.receive_id != r.id) continue;
      store::GratistConsumeDTO f;
      f.id = g.id;
      f.goods_id = g.goods_id;
      f.goods_name = g.goods_name;
      f.goods_type1_name = g.goods_type1_name;
      f.price = g.price;
      f.amount = g.amount;
      f.start_datetime = Text(g.start_datetime);
      f.end_datetime = Text(g.end_datetime);
      f.enter_datetime = Text(g.enter_datetime);
      // Filled from f, so this has to be done before f is moved into gratist_consumes.
      store::TeaDTO t;
      t.id = f.id;
      t.type = kTeaFree;
      t.goods_id = f.goods_id;
      t.goods_name = f.goods_name;
      t.goods_type1_name = f.goods_type1_name;
      t.price = f.price;
      t.amount = f.amount;
      t.start_datetime = f.start_datetime;
      t.end_datetime = f.end_datetime;
      t.enter_datetime = f.enter_datetime;
      d.gratist_consumes.push_back(std::move(f));
      d.teas.push_back(std::move(t));
    }
    out.push_back(std::move(d));
  }
  return out;
}

// The bills are read first because their ids select most of the other rows, and the items before
// the deduct details because they supply the goods ids.
std::vector<store::ReceiveDTO> GetAppointConsume(store::Db db, const std::string& shop_id, const std::string& key_type,
                                                 const std::string& key_value) {
  AppointConsumeReads in;
  auto receives = store::ListAppointReceives(db, shop_id, key_type, key_value);
  if (!receives || receives->empty()) return {};
  in.receives = std::move(*receives);
  std::vector<std::string> ids;
  for (const auto& r : in.receives) ids.push_back(r.id);
  // Each failed read leaves its part of the answer empty.
  if (auto r = store::ListAppointConsumes(db, ids)) in.consumes = std::move(*r);
  if (auto r = store::ListAppointGratistConsumes(db, ids)) in.gratist_consumes = std::move(*r);
  if (auto r = store::ListAppointConsumeWorkers(db, ids)) in.consume_workers = std::move(*r);
  if (auto r = GetTeaTypeIDs(db, shop_id)) in.tea_type_ids = std::move(*r);
  std::vector<std::string> goods;
  // Each goods id is asked for once: items with goods A, B and A give the list A, B.
  for (const auto& c : in.consumes)
    if (std::ranges::find(goods, c.goods_id) == goods.end()) goods.push_back(c.goods_id);
  if (auto r = store::ListGoodsDeductDetailsByGoodsIDs(db, goods)) in.deducts = std::move(*r);
  if (auto r = store::ListProPaymentsByReceiveIDs(db, ids)) in.payments = std::move(*r);
  return BuildAppointConsume(in);
}

// Returns bill columns only, with no items and no sum; a failed read gives an empty list.
std::vector<store::ReceiveDTO> SearchAppointReceive(store::Db db, const std::string& shop_id, const std::string& value) {
  std::vector<store::ReceiveDTO> out;
  auto rows = store::SearchAppointReceives(db, shop_id, value);
  if (!rows) return out;
  for (const auto& r : *rows) out.push_back(GetReceiveDTO(r));
  return out;
}

// Only the bill read can fail the call. The sums are keyed by bill id and matched in memory, then
// narrowed from double to float for the DTO.
Result<std::vector<store::ReceiveDTO>> GetAppointReceiveByShopID(store::Db db, const std::string& shop_id) {
  auto rows = store::ListAppointReceives(db, shop_id, "All", "");
  if (!rows) return Fail(rows.error());
  std::map<std::string, double> sums;
  if (auto s = store::ListReceiveConsumeSums(db, shop_id))  // a failed read gives 0 for every bill
    for (const auto& x : *s) sums[x.key] = x.consume_money;
  std::vector<store::ReceiveDTO> out;
  for (const auto& r : *rows) {
    auto d = GetReceiveDTO(r);
    if (auto it = sums.find(r.id); it != sums.end()) d.consume_money = static_cast<float>(it->second);
    out.push_back(std::move(d));
  }
  return out;
}

// Lists every visible hand brand, used or not. One without an open bill keeps an empty group and
// bill id.
Result<std::vector<HandBrandDTO>> GetHandBrandAll(store::Db db, const std::string& shop_id) {
  auto brands = store::ListVisibleHandBrands(db, shop_id);
  if (!brands) return Fail(brands.error());
  std::vector<store::AppointReceive> bills;
  if (auto r = store::ListAppointReceives(db, shop_id, "All", "")) bills = std::move(*r);  // failed: none in use
  std::vector<HandBrandDTO> out;
  for (const auto& b : *brands) {
    HandBrandDTO d;
    d.id = b.id;
    d.state = b.state;
    d.card_id = b.card_id;
    d.show_id = b.show_id;
    d.shop_id = b.shop_id;
    // The first bill in read order that holds the brand wins. The version is that of the bill, not
    // of the hand brand, while the state above comes from the brand's own row.
    for (const auto& r : bills) {
      if (r.handbrand_id != b.id) continue;
      d.group_id = r.group_id;
      d.receive_id = r.id;
      d.version = r.version;
      break;
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace spa::bill
