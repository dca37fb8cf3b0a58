/*
 * Loads what the queue rules need from the shop's database, runs them and writes back the outcome
 * of a reordering. Both reading calls start from an empty ClockAssist, fill it with
 * PrepareBaseData and LoadWaiting, and only then let ProposeTechnicians work on it, so the minutes
 * it adds stay in memory. UpdatePriorQueue reads the waiting clocks afresh inside its own
 * transaction and calls notice at the end. The two look-ups at the bottom give an empty list
 * instead of an error.
 */
#include "queue/clock_prior_queue_service.hpp"

#include <chrono>

#include "app/clock.hpp"
#include "core/record.hpp"
#include "queue/queue_parameter.hpp"
#include "queue/queue_state.hpp"
#include "queue/worker_queue_view.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/destine.hpp"
#include "store/tables/update_log.hpp"

namespace spa::queue {
namespace {


// A missing key and a null both give the fallback, so PrepareBaseData needs no test per field.
template <class T>
T Value(const Json& j, const char* key, T fallback) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return fallback;
  return it->get<T>();
}

Result<void> LoadWaiting(store::Db db, const std::string& shop_id, ClockAssist& a) {
  auto waiting = store::ListWalkthroughClocks(db, shop_id);
  if (!waiting) return Fail(waiting.error());
  a.waiting = std::move(*waiting);
  std::vector<std::string> goods;
  for (const auto& c : a.waiting)
    if (std::find(goods.begin(), goods.end(), c.goods_id) == goods.end()) goods.push_back(c.goods_id);
  // A failed goods read is not an error here: goods_list stays empty and ProposeTechnicians takes
  // the minutes from each clock's goods_start_times.
  if (auto g = store::GetGoodsByIDs(db, goods)) a.goods_list = std::move(*g);
  return {};
}

}  // namespace

namespace {

const core::Record<PriorQueueOperatingDTO>& PriorQueueOperatingRecord() {
  using D = PriorQueueOperatingDTO;
  static const core::Record<D> r("PriorQueueOperatingDTO",
                                 {
                                     core::Field<&D::consume_worker_id>("consumeWorkerId"),
                                     core::Field<&D::operation_type>("operationType"),
                                     core::Field<&D::operation_value>("operationValue"),
                                     core::Field<&D::user_id>("userId", core::kRequired, 50),
                                     core::Field<&D::shop_id>("shopId", core::kRequired, 50),
                                 });
  return r;
}

}  // namespace

const core::RecordDoc& PriorQueueOperatingDoc() { return PriorQueueOperatingRecord().Doc(); }

Result<PriorQueueOperatingDTO> ReadPriorQueueOperating(std::string_view body) {
  auto d = PriorQueueOperatingRecord().Parse(body);
  if (!d) return d;
  // This screen has its own texts for the two required members (and counts bytes).
  for (auto [key, v] :
       {std::pair<const char*, const std::string*>{"UserID", &d->user_id}, {"ShopID", &d->shop_id}}) {
    if (v->empty()) return Fail(Error::Conflict(std::string(key) + " 为必填字段"));
    if (core::CharCount(*v) > 50) return Fail(Error::Conflict(std::string(key) + " 长度不能超过50个字符"));
  }
  return d;
}

Result<void> PrepareBaseData(store::Db db, const std::string& shop_id, ClockAssist& a) {
  // The queue view is the one read whose failure is passed on, as there is nobody to propose
  // without it; the list reads further down leave their field empty on failure.
  auto view = GetWorkerQueue(db, shop_id, app::WallNow());
  if (!view) return Fail(view.error());
  for (const auto& e : *view) {
    PriorViewEntry p;
    p.worker_id = Value<std::string>(e, "workerID", "");
    p.worker_show_id = Value<std::string>(e, "workerShowID", "");
    p.headship_id = Value<std::string>(e, "headshipID", "");
    p.sex = Value<std::string>(e, "sex", "");
    p.worker_state = Value<int>(e, "workerState", 0);
    p.remain_minutes = Value<int>(e, "remainMinutes", 0);
    p.current_index = Value<int>(e, "currentIndex", 0);
    // Entries are appended, so a second call with the same ClockAssist would list each technician
    // twice.
    a.worker_queues.push_back(std::move(p));
  }
  if (auto s = store::ListWorkerSkills(db, shop_id)) a.worker_skills = std::move(*s);
  if (auto w = store::ListEmployedWorkers(db, shop_id))
    for (const auto& x : *w) a.worker_traits[x.archives_id] = x.headship_trait;
  if (auto h = store::ListHeadShips(db))
    for (const auto& x : *h) a.headship_names[x.id] = x.name;
  a.prior_show_over_time_worker = LoadQueueParameter(db, shop_id).is_prior_show_over_time_worker;
  return {};
}

Result<std::vector<ClockPriorQueueDTO>> GetPriorQueueData(store::Db db, const std::string& shop_id) {
  ClockAssist a;
  if (auto r = PrepareBaseData(db, shop_id, a); !r) return Fail(r.error());
  if (auto r = LoadWaiting(db, shop_id, a); !r) return Fail(r.error());
  return ProposeTechnicians(a);
}

Result<std::vector<NextBellDTO>> GetNextBellData(store::Db db, const std::string& shop_id) {
  ClockAssist a;
  if (auto r = PrepareBaseData(db, shop_id, a); !r) return Fail(r.error());
  if (auto r = LoadWaiting(db, shop_id, a); !r) return Fail(r.error());
  // Has to run before BuildNextBell, which needs the finished proposals to fill pre and to leave
  // those technicians out of the other sections.
  auto proposals = ProposeTechnicians(a);
  return BuildNextBell(a, proposals);
}

Result<void> UpdatePriorQueue(store::Database& database, const PriorQueueOperatingDTO& d,
                              const std::function<void(const std::string&, int)>& notice) {
  {
    // Reading, renumbering and writing share one transaction, because the new numbers are worked
    // out from the order just read. The enclosing block ends the transaction object's life before
    // notice runs.
    auto tx = store::Tx::Begin(database);
    if (!tx) return Fail(tx.error());
    auto waiting = store::ListWalkthroughClocks(*tx, d.shop_id);
    if (!waiting) return Fail(waiting.error());
    std::vector<WaitingSlot> slots;
    for (const auto& c : *waiting) slots.push_back({c.id, c.walkthrough_index, c.is_stop_walkthrough});
    auto change = ReorderWaiting(slots, d.consume_worker_id, d.operation_type);
    if (!change) return Fail(change.error());
    // ReorderWaiting keeps the slots in the order given, so index i is the same clock in both
    // lists. Only changed values are written: when 200, 300, 400 become 200, 400, 300, that makes
    // two updates.
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const auto& before = slots[i];
      const auto& after = change->slots[i];
      if (after.walkthrough_index != before.walkthrough_index)
        if (auto r = store::UpdateWalkthroughIndex(*tx, after.walkthrough_index, after.id); !r)
          return Fail(r.error());
      if (after.is_stop_walkthrough != before.is_stop_walkthrough)
        if (auto r = store::UpdateIsStopWalkthrough(*tx, after.is_stop_walkthrough, after.id); !r)
          return Fail(r.error());
    }
    // Not null by the time it is used: ReorderWaiting has already refused an id that is not among
    // the waiting clocks.
    const store::AppointConsumeWorker* clock = nullptr;
    for (const auto& c : *waiting)
      if (c.id == d.consume_worker_id) clock = &c;
    store::UpdateLog log;
    log.table_name = "T_PRIORQUEUE";
    log.key_id = d.consume_worker_id;
    log.date_time = core::Datetime(app::WallNow());
    log.shop_id = d.shop_id;
    log.user_name = d.user_id;
    log.room_id = clock->room_show_id;
    log.operation = change->log_text;
    // Uses the row as read before the change; the entry time is left empty when the clock has
    // none.
    log.remark = clock->goods_name + "->" + clock->worker_id + "->" +
                 (clock->enter_datetime ? core::FormatDateTime(clock->enter_datetime->Time()) : "");
    log.platform_type = "录单台";
    log.is_upload = 0;
    (void)store::SaveUpdateLog(*tx, log);  // the log is not worth losing the change for
    if (auto r = tx->Commit(); !r) return r;
  }
  if (notice) notice(d.shop_id, 2);
  return {};
}

Json GetNextTechList(store::Db db, const std::string& shop_id, const std::string& goods_id) {
  Json list = Json::array();
  // A failed read and a shop without matching rows look the same to the caller: an empty array.
  if (auto rows = store::ListNextWorkerQueues(db, shop_id, goods_id))
    for (const auto& r : *rows) list.push_back(store::ToJson(r));
  return list;
}

Json GetCurrentDestineWorkerOne(store::Db db, const std::string& shop_id, const std::string& worker_id) {
  Json list = Json::array();
  // One reading of the clock serves both the query and the holding rule, so they work with the
  // same moment; the query gets it cut down to whole seconds.
  const auto now = app::WallNow();
  const core::Datetime at(std::chrono::floor<std::chrono::seconds>(now));
  auto rows = store::ListCurrentDestineWorkersAt(db, shop_id, at, worker_id);
  if (!rows) return list;
  // The reservations that hold the technician in the queue, by the queue's own rule.
  const int delay = LoadQueueParameter(db, shop_id).destine_delay_minutes;
  for (const auto& r : HoldingDestineWorkers(std::move(*rows), now, delay)) list.push_back(store::ToJson(r));
  return list;
}

}  // namespace spa::queue
