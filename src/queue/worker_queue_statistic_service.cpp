/*
 * Turns the clocks of a bill operation into the queue statistics to be saved with it. For each
 * clock a snapshot of everything the rules depend on is read first, then ProcessClockStatistic
 * decides on that snapshot, and its output is appended to one collected DTO. The two entry points
 * differ in where the existing rows come from: the general one reads them from the database, the
 * checkout one is handed them. Both return the collected changes instead of saving them, and may
 * clear the start time of a caller's item.
 */
#include "queue/worker_queue_statistic_service.hpp"

#include <algorithm>

#include "app/clock.hpp"
#include "core/datetime.hpp"
#include "store/auto_id.hpp"

namespace spa::queue {
namespace {

// Splits at commas and drops empty pieces; spaces are kept. For "A1,,B2" the pieces are "A1", an
// empty one that is skipped, and "B2"; start then becomes 7, past the size of 6, and the loop
// ends. An empty text gives an empty list.
std::vector<std::string> SplitIds(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string piece = text.substr(start, comma - start);
    if (!piece.empty()) out.push_back(std::move(piece));
    start = comma + 1;
  }
  return out;
}

// The show id of a technician; empty for a placeholder clock ("男", "女", "随意"), which has
// no technician yet.
Result<std::string> ShowId(store::Db db, const std::string& worker_id) {
  auto w = store::GetWorker(db, worker_id);
  if (w) return w->id;
  if (w.error().IsNotFound()) return std::string();
  return Fail(w.error());
}

// Reads what one clock's statistics depend on. current: the clock's current row when the
// caller already has it (checked-out bills), in which case nothing else existing is read.
Result<ClockStatisticSnapshot> LoadSnapshot(store::Db db, const store::ConsumeWorker& clock,
                                            const store::Consume& item, bool is_checkout,
                                            const std::optional<store::WorkerQueueStatistics>& current,
                                            const std::string& shop_id, const std::string& user_id) {
  ClockStatisticSnapshot s;
  s.shop_id = shop_id;
  s.user_id = user_id;
  s.clock = clock;
  s.item = item;
  s.goods_id = item.goods_id;
  s.goods_amount = item.amount;
  // A clock whose headship cannot be read fails the whole snapshot, and so does an item whose
  // goods cannot be read. Only an item without a goods id skips the goods.
  auto headship = store::GetHeadShip(db, clock.headship_id);
  if (!headship) return Fail(headship.error());
  s.headship = std::move(*headship);
  if (!s.goods_id.empty()) {
    auto goods = store::GetGoodsByID(db, s.goods_id);
    if (!goods) return Fail(goods.error());
    s.goods = std::move(*goods);
  }
  // Having no mixed row is normal and leaves headship_mixeds empty; other errors end the work. The
  // clock's own headship is left out of the list: with "A,B,C" and a clock of headship B, A and C
  // remain.
  auto mixed = store::GetHeadShipMixed(db, s.goods_id, shop_id);
  if (mixed) {
    for (auto& h : SplitIds(mixed->cascade_headship))
      if (h != clock.headship_id) s.headship_mixeds.push_back(std::move(h));
  } else if (!mixed.error().IsNotFound()) {
    return Fail(mixed.error());
  }
  // At checkout, history and virtuals stay unset, so the rules see only the row the caller passed,
  // or none.
  if (is_checkout) {
    s.current = current;
  } else {
    // Only the first row of each store is used. The loop variable may share its name with the
    // namespace because a name before :: is looked up only among namespaces, types and templates.
    for (auto store : {store::StatisticsStore::kCurrent, store::StatisticsStore::kHistory}) {
      auto rows = store::ListStatisticsByClock(db, store, shop_id, clock.id);
      if (!rows) return Fail(rows.error());
      if (rows->empty()) continue;
      (store == store::StatisticsStore::kCurrent ? s.current : s.history) = std::move(rows->front());
    }
    auto virtuals = store::ListVirtualStatisticsByClock(db, shop_id, clock.id);
    if (!virtuals) return Fail(virtuals.error());
    s.virtuals = std::move(*virtuals);
  }
  // A clock may have no queue row; worker_queue then keeps its initial value and only a real read
  // error is returned.
  auto queue_row = store::GetWorkerQueue(db, shop_id, clock.worker_id, clock.headship_id);
  if (queue_row) {
    s.worker_queue = std::move(*queue_row);
  } else if (!queue_row.error().IsNotFound()) {
    return Fail(queue_row.error());
  }
  // The history row takes precedence over the current one when both exist. The show ids are filled
  // only if the technician differs: a row of W1 and a clock of W2 load both, while the same
  // technician leaves both empty.
  const auto* existing = s.history ? &*s.history : s.current ? &*s.current : nullptr;
  if (existing && existing->worker_id != clock.worker_id) {
    auto old_show = ShowId(db, existing->worker_id);
    if (!old_show) return Fail(old_show.error());
    auto new_show = ShowId(db, clock.worker_id);
    if (!new_show) return Fail(new_show.error());
    s.old_worker_show_id = std::move(*old_show);
    s.new_worker_show_id = std::move(*new_show);
  }
  return s;
}

// The lambda holds copies of db and shop_id, so it does not depend on the caller's string, and
// each call draws one id for the counter it is given.
StatisticIdSource IdsOn(store::Db db, const std::string& shop_id) {
  return [db, shop_id](std::string_view counter) { return store::GetNewStringIDByShop(db, counter, shop_id, 1); };
}

}  // namespace

Result<WorkerQueueStatisticSaveDTO> GenerateWorkerQueueStatistic(store::Db db, std::vector<store::Consume>& items,
                                                                 const std::vector<store::ConsumeWorker>& clocks,
                                                                 const std::string& shop_id,
                                                                 const std::string& user_id) {
  WorkerQueueStatisticSaveDTO out;
  const auto params = LoadQueueParameter(db, shop_id);
  const auto ids = IdsOn(db, shop_id);
  for (const auto& clock : clocks) {
    auto item = std::find_if(items.begin(), items.end(),
                             [&](const store::Consume& c) { return c.id == clock.consume_id; });
    if (item == items.end()) continue;
    auto s = LoadSnapshot(db, clock, *item, false, std::nullopt, shop_id, user_id);
    if (!s) return Fail(s.error());
    auto r = ProcessClockStatistic(*s, params, core::WallTime(app::ShopNow()), ids);
    if (!r) return Fail(r.error());
    // Changes the caller's item at once. LoadSnapshot copies the item for each clock, so later
    // clocks of the same item already see the cleared start time.
    if (r->clear_item_start) item->start_datetime.reset();
    out.Append(std::move(r->save));
  }
  return out;
}

Result<WorkerQueueStatisticSaveDTO> GenerateWorkerQueueStatisticWithCheckout(
    store::Db db, store::Consume& item, const std::vector<store::ConsumeWorker>& clocks,
    const std::vector<store::WorkerQueueStatistics>& current_rows, const std::string& shop_id,
    const std::string& user_id) {
  WorkerQueueStatisticSaveDTO out;
  const auto params = LoadQueueParameter(db, shop_id);
  const auto ids = IdsOn(db, shop_id);
  for (const auto& clock : clocks) {
    std::optional<store::WorkerQueueStatistics> current;
    auto row = std::find_if(current_rows.begin(), current_rows.end(),
                            [&](const store::WorkerQueueStatistics& r) { return r.consume_worker_id == clock.id; });
    // A clock without a row in current_rows is still processed, with current left empty.
    if (row != current_rows.end()) current = *row;
    auto s = LoadSnapshot(db, clock, item, true, current, shop_id, user_id);
    if (!s) return Fail(s.error());
    auto r = ProcessClockStatistic(*s, params, core::WallTime(app::ShopNow()), ids);
    if (!r) return Fail(r.error());
    if (r->clear_item_start) item.start_datetime.reset();
    out.Append(std::move(r->save));
  }
  return out;
}

}  // namespace spa::queue
