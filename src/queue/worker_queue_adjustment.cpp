#include "queue/worker_queue_adjustment.hpp"

#include <algorithm>
#include <set>

#include "app/clock.hpp"
#include "queue/dto_read.hpp"
#include "queue/dynamic_order.hpp"
#include "queue/fixed_order.hpp"
#include "queue/queue_picture.hpp"
#include "queue/queue_state.hpp"
#include "store/auto_id.hpp"
#include "store/tables/queue.hpp"

namespace spa::queue {

Result<WorkerQueueAdjustmentDTO> ReadWorkerQueueAdjustment(std::string_view body) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail(Error::Internal("请检查参数"));
  WorkerQueueAdjustmentDTO d;
  std::string why;
  bool ok = dto::Int(j, "operationType", d.operation_type, why) && dto::Text(j, "userId", d.user_id, why) &&
            dto::Text(j, "shopId", d.shop_id, why) && dto::Int(j, "scheduleType", d.schedule_type, why) &&
            dto::Bool(j, "isUseHistory", d.is_use_history, why) &&
            dto::Bool(j, "isSortBySchedule", d.is_sort_by_schedule, why) &&
            dto::Bool(j, "isClearAllRecord", d.is_clear_all_record, why) &&
            dto::Bool(j, "isHeadShipToZero", d.is_head_ship_to_zero, why) &&
            dto::Texts(j, "headShipIds", d.head_ship_ids, why);
  if (ok) {
    auto it = j.find("workers");
    if (it != j.end() && !it->is_null()) {
      if (!it->is_array()) {
        ok = false, why = dto::Mismatch(*it, "workers", "[]WorkerAdjustmentDTO");
      } else {
        for (const auto& w : *it) {
          if (!w.is_object()) {
            ok = false, why = dto::Mismatch(w, "workers", "WorkerAdjustmentDTO");
            break;
          }
          WorkerAdjustmentDTO a;
          ok = dto::Text(w, "workerId", a.worker_id, why) && dto::Text(w, "headShipId", a.head_ship_id, why) &&
               dto::Int(w, "index", a.index, why);
          if (!ok) break;
          d.workers.push_back(std::move(a));
        }
      }
    }
  }
  if (!ok) return Fail(Error::Internal(why));
  if (auto v = dto::CheckUserShop(d.user_id, d.shop_id); !v.empty()) return Fail(Error::Validation(v));
  return d;
}

namespace {

// Membership: a row for every listed pair, none for the others. New rows take the position
// value of the headship's last row and the roster's shift.
Result<void> SetMembership(store::Database& database, QueuePicture& p, const WorkerQueueAdjustmentDTO& d) {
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
  std::erase_if(p.rows, [&](const store::WorkerQueue& r) { return !listed.contains({r.worker_id, r.headship_id}); });
  return {};
}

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
    auto hold = service.Hold(d.shop_id);
    const core::WallTime now(app::ShopNow());
    auto loaded = LoadQueuePicture(store::Db(database), d.shop_id, now);
    if (!loaded) return Fail(loaded.error());
    QueuePicture& p = *loaded;
    p.user_id = d.user_id;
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
        ArrangedEntries kept;
        auto arranged = Arrange(p, o, previous, now, &kept);
        p.arranged = std::move(kept);
        p.rows = std::move(arranged.rows);
        statistics = std::move(arranged.statistics);
        break;
      }
      default: break;
    }

    QueueChanges changes;
    if (!p.rows.empty()) {
      MaintainStates(p, now);
      changes = p.IsDynamic() ? OrderDynamic(p, now) : OrderFixed(p, now);
    } else {
      changes = MakeChanges(p, {});
    }
    changes.statistics.insert(changes.statistics.begin(), statistics.begin(), statistics.end());
    // Clearing the day's statistics (every shop's) commits with the rows or not at all.
    std::function<Result<void>(store::Db)> clear;
    if (d.operation_type == 3 && d.is_clear_all_record)
      clear = [](store::Db db) { return store::ClearStatisticsToHistory(db); };
    if (auto r = SaveQueueChanges(database, p, changes, now, clear); !r) return r;
  }
  service.Notify();
  return {};
}

}  // namespace spa::queue
