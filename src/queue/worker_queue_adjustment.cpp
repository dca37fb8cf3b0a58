/*
 * Reads a queue adjustment from JSON into a checked request and applies it to one shop's queue.
 * AdjustWorkerQueue loads the rows and the roster into a QueuePicture, changes them in memory by
 * operation type, passes the result through state maintenance and ordering, and saves the changes
 * in one call. The shop is held from the load to the save. The record declarations at the top
 * serve both the reading and the documentation returned by WorkerQueueAdjustmentDoc.
 */
#include "queue/worker_queue_adjustment.hpp"

#include <algorithm>
#include <set>

#include "app/clock.hpp"
#include "core/record.hpp"
#include "queue/dynamic_order.hpp"
#include "queue/fixed_order.hpp"
#include "queue/queue_picture.hpp"
#include "queue/queue_state.hpp"
#include "store/auto_id.hpp"
#include "store/tables/queue.hpp"

namespace spa::queue {

namespace {

const core::Record<WorkerAdjustmentDTO>& WorkerAdjustmentRecord() {
  using D = WorkerAdjustmentDTO;
  static const core::Record<D> r("WorkerAdjustmentDTO", {
                                                           core::Field<&D::worker_id>("workerId"),
                                                           core::Field<&D::head_ship_id>("headShipId"),
                                                           core::Field<&D::index>("index"),
                                                       });
  return r;
}

// The workers list names the item's type when it or an item has another kind.
bool ReadWorkers(const Json& v, WorkerQueueAdjustmentDTO& out, const std::string& key, std::string& why) {
  // The comma expression stores the message in why and returns false. Items are gathered in a
  // local list and moved to out only when all have been read, so a refused list leaves out.workers
  // as it was.
  if (!v.is_array()) return why = core::KindMismatch(v, key, "[]WorkerAdjustmentDTO"), false;
  std::vector<WorkerAdjustmentDTO> workers;
  for (const auto& w : v) {
    if (!w.is_object()) return why = core::KindMismatch(w, key, "WorkerAdjustmentDTO"), false;
    WorkerAdjustmentDTO a;
    if (auto r = WorkerAdjustmentRecord().ReadInto(w, a); !r) return why = r.error().message, false;
    workers.push_back(std::move(a));
  }
  out.workers = std::move(workers);
  return true;
}
Json WriteWorkers(const WorkerQueueAdjustmentDTO& in) { return WorkerAdjustmentRecord().Write(in.workers); }

core::Member<WorkerQueueAdjustmentDTO> Workers() {
  auto m = core::Custom<WorkerQueueAdjustmentDTO>("workers", core::DocKind::kRecords, ReadWorkers, WriteWorkers);
  // Only a pointer is stored; it stays valid because the record it points into is a function-local
  // static.
  m.doc.record = &WorkerAdjustmentRecord().Doc();
  return m;
}

const core::Record<WorkerQueueAdjustmentDTO>& WorkerQueueAdjustmentRecord() {
  using D = WorkerQueueAdjustmentDTO;
  static const core::Record<D> r("WorkerQueueAdjustmentDTO",
                                 {
                                     core::Field<&D::operation_type>("operationType"),
                                     core::Field<&D::user_id>("userId", core::kRequired, 50),
                                     core::Field<&D::shop_id>("shopId", core::kRequired, 50),
                                     core::Field<&D::schedule_type>("scheduleType"),
                                     core::Field<&D::is_use_history>("isUseHistory"),
                                     core::Field<&D::is_sort_by_schedule>("isSortBySchedule"),
                                     core::Field<&D::is_clear_all_record>("isClearAllRecord"),
                                     core::Field<&D::is_head_ship_to_zero>("isHeadShipToZero"),
                                     core::Field<&D::head_ship_ids>("headShipIds"),
                                     Workers(),
                                 });
  return r;
}

}  // namespace

const core::RecordDoc& WorkerQueueAdjustmentDoc() { return WorkerQueueAdjustmentRecord().Doc(); }

Result<WorkerQueueAdjustmentDTO> ReadWorkerQueueAdjustment(std::string_view body) {
  auto d = WorkerQueueAdjustmentRecord().Parse(body);
  if (!d) return d;
  if (auto r = WorkerQueueAdjustmentRecord().Check(*d); !r) return Fail(r.error());
  return d;
}

namespace {

// Membership: a row for every listed pair, none for the others. New rows take the position
// value of the headship's last row and the roster's shift.
Result<void> SetMembership(store::Database& database, QueuePicture& p, const WorkerQueueAdjustmentDTO& d) {
  // Serves twice: it skips a pair listed a second time, so no pair gets two new rows, and it
  // decides below which rows stay.
  std::set<WorkerHeadship> listed;
  for (const auto& w : d.workers) {
    WorkerHeadship pair{w.worker_id, w.head_ship_id};
    if (!listed.insert(pair).second) continue;
    bool exists = std::any_of(p.rows.begin(), p.rows.end(), [&](const store::WorkerQueue& r) {
      return r.worker_id == pair.first && r.headship_id == pair.second;
    });
    if (exists) continue;
    auto id = store::GetNewStringIDByShop(store::Db(database), "T_WORKERQUEUE", p.shop_id, 1);
    if (!id) return Fail(id.error());
    store::WorkerQueue r;
    r.id = *id;
    r.worker_id = pair.first;
    r.headship_id = pair.second;
    r.shop_id = p.shop_id;
    r.worker_state = store::kWorkerIdle;
    r.queue_state = store::kQueueNormal;
    // A new row ties with the highest position of its headship instead of going one past it:
    // beside rows at 4 and 7 it gets 7. Rows added earlier in this loop count too, and a headship
    // without rows leaves the default value.
    for (const auto& o : p.rows) {
      if (o.headship_id != r.headship_id) continue;
      if (p.IsDynamic()) {
        r.current_index = std::max(r.current_index, o.current_index);
        r.next_index = std::max(r.next_index, o.next_index);
      } else {
        r.original_index = std::max(r.original_index, o.original_index);
      }
    }
    ApplyRosterShift(p, r);
    p.rows.push_back(std::move(r));
  }
  // Erasing comes last so that a new row can still take its position from a row that leaves in the
  // same request. An empty workers list removes every row.
  std::erase_if(p.rows, [&](const store::WorkerQueue& r) { return !listed.contains({r.worker_id, r.headship_id}); });
  return {};
}

// Pairs without a row are ignored, and when a pair is listed twice the later index wins. A dynamic
// queue gets the index as both current and next position, a fixed one as its original position.
void SetPositions(QueuePicture& p, const WorkerQueueAdjustmentDTO& d) {
  for (const auto& w : d.workers)
    for (auto& r : p.rows) {
      if (r.worker_id != w.worker_id || r.headship_id != w.head_ship_id) continue;
      if (p.IsDynamic())
        r.current_index = r.next_index = w.index;
      else
        r.original_index = w.index;
    }
}

}  // namespace

Result<void> AdjustWorkerQueue(WorkerQueueService& service, const WorkerQueueAdjustmentDTO& d) {
  auto& database = service.db();
  {
    // Held from the load to the save; otherwise another writer could change rows that this save
    // then replaces from an older picture.
    auto hold = service.Hold(d.shop_id);
    const core::WallTime now(app::ShopNow());
    auto loaded = LoadQueuePicture(store::Db(database), d.shop_id, now);
    if (!loaded) return Fail(loaded.error());
    QueuePicture& p = *loaded;
    p.user_id = d.user_id;
    // A roster that cannot be loaded does not stop the adjustment: the list is emptied and the
    // work goes on without it.
    if (!LoadRoster(store::Db(database), p, d.schedule_type == 1)) p.disposes.clear();

    std::vector<store::WorkerQueueStatistics> statistics;
    switch (d.operation_type) {
      case 1:
        if (auto r = SetMembership(database, p, d); !r) return r;
        break;
      case 2: SetPositions(p, d); break;
      case 3: {
        std::string previous;
        if (d.is_use_history) {
          auto s = LoadPreviousDaySnapshot(store::Db(database), p);
          if (!s) return Fail(s.error());
          previous = std::move(*s);
        }
        ArrangeOptions o{d.is_head_ship_to_zero, d.is_use_history, d.is_sort_by_schedule, d.head_ship_ids};
        // The outcome is collected in locals and moved into p only after Arrange has returned,
        // since Arrange works from p itself.
        ArrangedEntries kept;
        auto arranged = Arrange(p, o, previous, now, &kept);
        p.arranged = std::move(kept);
        p.rows = std::move(arranged.rows);
        statistics = std::move(arranged.statistics);
        break;
      }
      // Any other type leaves the rows as loaded, but maintenance, ordering and the save below
      // still run.
      default: break;
    }

    QueueChanges changes;
    if (!p.rows.empty()) {
      MaintainStates(p, now);
      changes = p.IsDynamic() ? OrderDynamic(p, now) : OrderFixed(p, now);
    } else {
      // Nothing is left to order, for instance after a membership request with no workers, but the
      // changes are still built and saved.
      changes = MakeChanges(p, {});
    }
    // The arrangement's statistics go ahead of those the ordering produced, in the order the two
    // steps ran.
    changes.statistics.insert(changes.statistics.begin(), statistics.begin(), statistics.end());
    // Clearing the day's statistics (every shop's) commits with the rows or not at all.
    std::function<Result<void>(store::Db)> clear;
    if (d.operation_type == 3 && d.is_clear_all_record)
      clear = [](store::Db db) { return store::ClearStatisticsToHistory(db); };
    if (auto r = SaveQueueChanges(database, p, changes, now, clear); !r) return r;
  }
  // Reached only after a successful save, and with the shop already released.
  service.Notify();
  return {};
}

}  // namespace spa::queue
