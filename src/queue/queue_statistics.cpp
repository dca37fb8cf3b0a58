/*
 * Decides, for one clock of a bill, which statistics rows are written and which are deleted, and
 * how many turns it counts. ProcessClockStatistic drives the rest: it settles the technician's
 * overtime, takes the clock's kind, picks or creates the row, computes its turns from the row's
 * type, and then spreads those turns over the mixed headships. Nothing here touches the store:
 * results gather in a save object, and Append joins those of several clocks. The type has to be
 * settled before the turns, and the turns before the mixed rows, as each step reads the one
 * before.
 */
#include "queue/queue_statistics.hpp"

#include <algorithm>
#include <chrono>

#include "core/timeofday.hpp"

namespace spa::queue {
namespace {

template <typename T>
void MoveAppend(std::vector<T>& to, std::vector<T>& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Whole minutes of d, a started minute counting as one.
std::int64_t MinutesUp(core::WallDuration d) {
  // Counted in nanoseconds so that a fraction of a second also starts a minute: 60 s gives 1, 60.5
  // s gives 2. A negative span is cut toward zero, so -90 s gives -1.
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  constexpr std::int64_t kMinute = 60'000'000'000;
  std::int64_t whole = ns / kMinute;
  if (ns % kMinute > 0) ++whole;
  return whole;
}
// Whole minutes from a to b, a started minute counting as one.
std::int64_t MinutesUp(core::WallTime a, core::WallTime b) { return MinutesUp(b - a); }

// Time from the latest passing of at's time of day to now's. Shift times are stored on
// 1900-01-01, so only their time of day means anything.
core::WallDuration SinceTimeOfDay(core::WallTime at, core::WallTime now) {
  using std::chrono::days;
  // A negative difference means the time of day was last passed yesterday: at 22:00 and now 01:00
  // give -21 h, plus a day 3 h. The result is at least zero and below 24 hours.
  auto since = (now - std::chrono::floor<days>(now)) - (at - std::chrono::floor<days>(at));
  if (since < core::WallDuration::zero()) since += days(1);
  return since;
}

bool IsAddedNotNamed(const store::ConsumeWorker& c) { return c.is_add_clock == 1 && c.is_named != 1; }

struct Gates {
  bool overtime = false;
  bool named = false;
  bool added = false;
};

// The parameters give the starting values; the headship can only open a gate they left shut. A
// stop flag of 1 therefore leaves the parameter's value as it is.
Gates TurnGates(const store::ConsumeWorker& clock, const store::HeadShip& headship,
                const ShopWorkerQueueParameterDTO& p) {
  Gates g{p.is_over_time_add_trun_time, p.is_worker_named_add_trun_time, p.is_worker_append_add_trun_time};
  if (p.is_setting_turn_time_combine_head_ship) {
    if (headship.is_over_time_stop != 1) g.overtime = true;
    if (headship.is_named_stop != 1) g.named = g.added = true;
  }
  // The id is looked up as text within the parameter, and an empty id would be found in any text,
  // hence the check before it.
  if (!headship.id.empty() && p.add_turn_head_ship_by_plan_add_clock.find(headship.id) != std::string::npos &&
      IsAddedNotNamed(clock))
    g.added = true;
  return g;
}

// The fields a new row and an updated row both take from the clock.
void FillFromClock(store::WorkerQueueStatistics& row, const ClockStatisticSnapshot& s,
                   const std::optional<store::Consume>& item, int kind, int turns) {
  row.headship_id = s.clock.headship_id;
  row.goods_id = s.goods.id;
  row.goods_full_time = s.goods.fall_time;
  row.consume_worker_id = s.clock.id;
  row.queue_state = kind;
  row.turn_time = turns;
  // Without an item the row keeps the times it had. With one, both times are overwritten, even by
  // empty ones, which is how a cleared start reaches the row.
  if (item) {
    row.start_time_by_goods = item->start_datetime;
    row.end_date_time = item->end_datetime;
  }
}

}  // namespace

void WorkerQueueStatisticSaveDTO::Append(WorkerQueueStatisticSaveDTO other) {
  MoveAppend(WorkerQueueStatisticsList, other.WorkerQueueStatisticsList);
  MoveAppend(WorkerQueueStatisticsHList, other.WorkerQueueStatisticsHList);
  MoveAppend(VirtualStatisticsList, other.VirtualStatisticsList);
  MoveAppend(DeleteWorkerQueueStatisticsIDs, other.DeleteWorkerQueueStatisticsIDs);
  MoveAppend(DeleteWorkerQueueStatisticsHIDs, other.DeleteWorkerQueueStatisticsHIDs);
  MoveAppend(DeleteVirtualStatisticsIds, other.DeleteVirtualStatisticsIds);
}

// The order of the tests decides: selected wins over named, and named over added. A clock both
// named and added is kind 6 when is_named_add_clock_enque_add_clock is set, otherwise 3.
int ClockKind(const store::ConsumeWorker& clock, const ShopWorkerQueueParameterDTO& p) {
  if (clock.selclock == 1) return kClockSelected;
  if (clock.is_named == 1) {
    if (p.is_named_add_clock_enque_add_clock && clock.is_add_clock == 1) return kClockAdded;
    return kClockNamed;
  }
  if (clock.is_add_clock == 1) return kClockAdded;
  return kClockTurn;
}

// Priority is tested before overtime, so an idle overtime technician in the priority state gets
// the priority type.
std::string StatisticType(const store::WorkerQueue& q) {
  if ((q.worker_state == store::kWorkerIdle || q.worker_state == store::kWorkerOvertimeIdle) &&
      q.queue_state == store::kQueuePriority)
    return store::kStatPriority;
  if (q.is_over_time == 1) return store::kStatOvertime;
  return store::kStatNormal;
}

store::WorkerQueue EffectiveWorkerQueue(store::WorkerQueue q, const ShopWorkerQueueParameterDTO& p,
                                        core::WallTime now) {
  if (p.dont_over_time_minute == 0 || q.is_over_time != 1 || !q.start_time) return q;
  const core::WallTime start = q.start_time->Time();
  std::string end = q.end_date_time ? core::FormatTimeOfDay(q.end_date_time->Time()) : "";
  bool inside = core::IsMatchTime(core::FormatTimeOfDay(now), core::FormatTimeOfDay(start), end);
  // Started minutes count, so with a limit of 30 a shift begun 29 minutes and 1 second ago is
  // already at 30 and stays overtime. Only the copy q is changed.
  if (!inside && MinutesUp(SinceTimeOfDay(start, now)) < p.dont_over_time_minute) q.is_over_time = 0;
  return q;
}

int TurnTime(const std::string& type, int kind, const store::ConsumeWorker& clock, const store::HeadShip& headship,
             int goods_fall_time, double amount, const ShopWorkerQueueParameterDTO& p) {
  // The product is cut toward zero: 3 times 0.5 gives 1.
  const int n = static_cast<int>(goods_fall_time * amount);
  const Gates g = TurnGates(clock, headship, p);
  bool counts = true;  // whether the row type lets the clock count at all
  if (type == store::kStatOvertime) {
    counts = g.overtime;
  } else if (type == store::kStatPriority) {
    counts = p.is_worker_prior_add_trun_time;
  }
  if (!counts) return 0;
  // The row type and the kind must both let the clock count: a named clock on an overtime row
  // needs the overtime and the named gate. Turn and selected clocks depend on the row type alone.
  if (kind == kClockNamed && !g.named) return 0;
  if (kind == kClockAdded && !g.added) return 0;
  return n;
}

Result<ClockStatisticOutcome> ProcessClockStatistic(const ClockStatisticSnapshot& s,
                                                    const ShopWorkerQueueParameterDTO& p, core::WallTime now,
                                                    const StatisticIdSource& ids) {
  ClockStatisticOutcome out;
  auto& save = out.save;
  const bool headship_not_queued = s.headship.type == 1;
  if (headship_not_queued && !s.current && !s.history) return out;

  if (s.goods.start_times == 0 || headship_not_queued) {
    // The clock does not count: whatever it counted before goes.
    for (const auto& v : s.virtuals) save.DeleteVirtualStatisticsIds.push_back(v.id);
    if (s.current) save.DeleteWorkerQueueStatisticsIDs.push_back(s.current->id);
    if (s.history) save.DeleteWorkerQueueStatisticsHIDs.push_back(s.history->id);
    return out;
  }

  // Both the row's type and the mixed rule below read this adjusted row, so they agree on
  // overtime.
  const store::WorkerQueue queue_row = EffectiveWorkerQueue(s.worker_queue, p, now);
  const int kind = ClockKind(s.clock, p);
  const core::Datetime now_dt(now);
  // A copy, because the start time may be cleared below while the snapshot stays as loaded.
  std::optional<store::Consume> item = s.item;

  store::WorkerQueueStatistics row;
  if (s.history || s.current) {
    // The cleared row takes precedence when both exist, and the save further down picks its list
    // by the same test.
    row = s.history ? *s.history : *s.current;
    // Only a change of technician renews the type and planned start; otherwise the row keeps those
    // it was created with, even if the technician's state has changed since.
    if (row.worker_id != s.clock.worker_id) {
      row.remark += s.old_worker_show_id + "->" + s.new_worker_show_id;
      row.worker_id = s.clock.worker_id;
      row.type = row.type_report = StatisticType(queue_row);
      row.start_time_by_plan = now_dt;
      // With a waiting time of 5, a change 4 minutes after the start clears it; at 4 minutes 30
      // seconds the count is 5 and the start stays.
      if (p.is_change_worker_retiming && item && item->start_datetime &&
          MinutesUp(item->start_datetime->Time(), now) < p.waiting_time_for_change_worker_retiming) {
        item->start_datetime.reset();
        out.clear_item_start = true;
      }
    }
  } else {
    auto id = ids(kStatisticsCounter);
    if (!id) return Fail(id.error());
    row.id = *id;
    row.date_time = row.start_time_by_plan = now_dt;
    row.worker_id = s.clock.worker_id;
    row.type = row.type_report = StatisticType(queue_row);
    row.shop_id = s.shop_id;
    row.user_id = s.user_id;
  }
  // A changed technician's row counts by its new type.
  const int turns = TurnTime(row.type, kind, s.clock, s.headship, s.goods.fall_time, s.goods_amount, p);
  FillFromClock(row, s, item, kind, turns);
  if (s.history) {
    save.WorkerQueueStatisticsHList.push_back(row);
  } else {
    save.WorkerQueueStatisticsList.push_back(row);
  }

  // Mixed queueing: the same turns in the goods' other headships.
  if (s.headship_mixeds.empty()) {
    for (const auto& v : s.virtuals) save.DeleteVirtualStatisticsIds.push_back(v.id);
    return out;
  }
  // Starts from the gated turns, so a clock that counts 0 in its own headship gives 0 here too.
  int mixed_turns = row.turn_time;
  std::string remark;
  if (p.is_use_speciald_mix_rule) {
    if (p.is_dont_add_mix_turn_head_ship_by_over_time && queue_row.is_over_time == 1) {
      mixed_turns = 0;
      remark = kMixedNoTurnOvertime;
    }
    // When both rules apply, this one's remark replaces the overtime remark.
    if (p.is_dont_add_mix_turn_head_ship_by_plan_add_clock && IsAddedNotNamed(s.clock)) {
      mixed_turns = 0;
      remark = kMixedNoTurnPlanAddClock;
    }
  }
  for (const auto& headship_id : s.headship_mixeds) {
    auto existing = std::find_if(s.virtuals.begin(), s.virtuals.end(),
                                 [&](const store::VirtualStatistics& v) { return v.headship_id == headship_id; });
    store::VirtualStatistics v;
    if (existing != s.virtuals.end()) {
      // Reusing the stored row keeps its key and creation time, so processing a clock again
      // updates its rows instead of adding more.
      v = *existing;
    } else {
      auto id = ids(kVirtualStatisticsCounter);
      if (!id) return Fail(id.error());
      v.id = *id;
      v.headship_id = headship_id;
      v.consume_worker_id = s.clock.id;
      v.date_time = now_dt;
      v.shop_id = s.shop_id;
      v.user_id = s.user_id;
      v.type = kVirtualMixedType;
    }
    v.worker_id = s.clock.worker_id;
    v.goods_id = s.goods.id;
    v.turn_time = mixed_turns;
    v.remark = remark;
    save.VirtualStatisticsList.push_back(std::move(v));
  }
  // With stored rows for headships A and B and a list of B and C, B is updated, C is new and A is
  // deleted here.
  for (const auto& v : s.virtuals) {
    if (std::find(s.headship_mixeds.begin(), s.headship_mixeds.end(), v.headship_id) == s.headship_mixeds.end())
      save.DeleteVirtualStatisticsIds.push_back(v.id);
  }
  return out;
}

}  // namespace spa::queue
