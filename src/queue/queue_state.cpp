/*
 * Brings the technicians' states in a loaded queue picture up to date for a given moment.
 * MaintainStates first gathers who is held by a reservation, then passes each row through
 * Maintain, where reservation, shift, break and approaching end of shift are applied in that
 * order. A later step can overwrite an earlier one as long as the row still counts as free.
 * Changes are made in the picture in memory; nothing is stored here.
 */
#include "queue/queue_state.hpp"

#include <algorithm>
#include <chrono>
#include <set>

#include "core/timeofday.hpp"

namespace spa::queue {
namespace {

using store::WorkerQueue;

bool IsFree(const WorkerQueue& r) {
  return r.worker_state == store::kWorkerIdle || r.worker_state == store::kWorkerOvertimeIdle;
}
// Waiting technicians change; serving, hung, stopped and held ones keep their state.
void SetFree(WorkerQueue& r, int state) {
  if (IsFree(r)) r.worker_state = state;
}

std::string Tod(core::WallTime t) { return core::FormatTimeOfDay(t); }

void Maintain(const QueuePicture& p, WorkerQueue& r, core::WallTime now, const std::set<std::string>& held) {
  const auto& q = p.parameter;
  using std::chrono::minutes;
  const std::string now_tod = Tod(now);

  if (q.is_destine_combine_worker_queue) {
    if (held.contains(r.worker_id))
      SetFree(r, store::kWorkerReserved);
    else if (r.worker_state == store::kWorkerReserved)
      r.worker_state = store::kWorkerIdle;
  }
  // A reserved row skips all the steps below and keeps its overtime and break flags as they were.
  if (r.worker_state == store::kWorkerReserved) return;

  const bool watch = r.is_the_watch == 1 && q.is_use_the_watch;
  const bool shift = r.start_time && r.end_time;

  if (shift) {
    // Only the time of day is kept, so a start of 00:10 less 30 minutes becomes 23:40.
    auto from = Tod(r.start_time->Time() - minutes(q.over_time_minute));
    auto to = Tod(r.end_time->Time() + minutes(q.delay_off_duty_minute));
    int overtime_type = q.over_time_type;
    if (overtime_type == 0) {
      const auto* h = p.FindHeadShip(r.headship_id);
      overtime_type = (h && h->is_over_time_for_early_work == 0) ? 1 : 0;
    }
    const auto& early = q.custom_schede_time_for_early_work;
    if (!early.empty()) {
      if (const auto* s = p.FindSchedule(r.schedule_id); s && s->time) {
        auto start = Tod(s->time->Time());
        // Compares times as texts. With early at 06:00:00, now 07:30:00 and a schedule start of
        // 09:00:00, the type becomes 1.
        if (now_tod != early && start > now_tod && early < now_tod) overtime_type = 1;
      }
    }
    r.is_over_time = 0;
    // Resets to idle first, so an overtime state left by an earlier run goes away unless the test
    // below sets it again.
    SetFree(r, store::kWorkerIdle);
    const bool inside = core::IsMatchTime(now_tod, from, to);
    const bool near_start = core::IsNearStartTime(now_tod, from, to);
    if (!inside && !(overtime_type != 0 && near_start) && !watch) {
      r.is_over_time = 1;
      SetFree(r, store::kWorkerOvertimeIdle);
    }
    if (q.is_suspend_off_duty_worker && r.is_apply_over_time == 1 && !watch && !inside && !near_start &&
        (r.worker_state == store::kWorkerIdle || r.worker_state == store::kWorkerHung ||
         r.worker_state == store::kWorkerOvertimeIdle))
      r.worker_state = store::kWorkerHung;
  }

  if (r.out_time && r.out_off_time) {
    if (core::IsMatchTime(now_tod, Tod(r.out_time->Time()), Tod(r.out_off_time->Time()))) {
      r.is_break_time = 1;
      if (watch && q.is_over_time_by_non_duty) {
        SetFree(r, store::kWorkerOvertimeIdle);
        r.is_over_time = 1;
      }
      // Comes after the overtime step and wins over it, since an overtime-idle row still counts as
      // free.
      if (r.is_out == 1) SetFree(r, store::kWorkerHung);
    } else {
      r.is_break_time = 0;
      if (r.is_out == 1 && q.is_worker_out_time_out_auto_change_state_to_stop) SetFree(r, store::kWorkerStopped);
    }
  }

  // Runs last, on rows still free. With an end of 18:00, 30 minutes of approach and 10 of delay,
  // it covers 17:30 to 18:10.
  if (shift) {
    auto from = Tod(r.end_time->Time() - minutes(q.minites_by_approaching_the_off_duty_time));
    auto to = Tod(r.end_time->Time() + minutes(q.delay_off_duty_minute));
    if (core::IsMatchTime(now_tod, from, to)) SetFree(r, store::kWorkerNearOffDuty);
  }
}

}  // namespace

bool DestineHolds(const store::CurrentDestineWorker& d, core::WallTime now, int delay_minutes) {
  if (!d.start_date_time) return false;
  // Drops fractions so the end second counts in full: a start of 14:00:00 with 15 minutes and no
  // stored end still holds at 14:15:00.7.
  const auto at = std::chrono::floor<std::chrono::seconds>(now);
  const auto start = d.start_date_time->Time();
  if (at < start) return false;
  const auto end = d.end_date_time ? d.end_date_time->Time() : start + std::chrono::minutes(delay_minutes);
  // A shop without hold minutes stores the end at the start: such a reservation holds until
  // it is billed or cancelled.
  return end <= start || at <= end;
}

std::vector<store::CurrentDestineWorker> HoldingDestineWorkers(std::vector<store::CurrentDestineWorker> all,
                                                               core::WallTime now, int delay_minutes) {
  std::erase_if(all, [&](const auto& d) { return !DestineHolds(d, now, delay_minutes); });
  return all;
}

void MaintainStates(QueuePicture& picture, core::WallTime now) {
  std::set<std::string> held;
  for (const auto& d : picture.destine_workers)
    if (DestineHolds(d, now, picture.parameter.destine_delay_minutes)) held.insert(d.worker_archive_id);
  for (auto& r : picture.rows) Maintain(picture, r, now, held);
}

}  // namespace spa::queue
