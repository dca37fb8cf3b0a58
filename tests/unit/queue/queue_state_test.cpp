// State maintenance from shift times: a table of cases, each a row before and the state,
// overtime and break marks after, at a shop time.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "queue/queue_state.hpp"
#include "queue_test_util.hpp"

namespace spa::queue {
namespace queue_state_test {

using namespace testing;

// Checks how MaintainStates rewrites the rows of a picture in place from the shop time, the shift,
// reservations and breaks. The tests start from ShiftShop, a shop with the single technician A,
// adjust the picture, call MaintainStates and read the row back. In the cases the worker states
// stand as numbers: 1 idle, 2 serving, 3 hung, 4 stopped, 5 overtime idle, 6 held by a
// reservation, 7 near off duty. DestineHolds and HoldingDestineWorkers are also called directly,
// which checks the reservation window apart from the state.
struct Case {
  const char* name;
  int state_before;
  core::WallTime now;
  std::function<void(QueuePicture&, store::WorkerQueue&)> setup;
  int state_after;
  int overtime_after;
};

// Shift 10:00-22:00; OverTimeMinute 30, DelayOffDutyMinute 10, approaching 0, OverTimeType 0,
// the headship counts early work as on duty.
QueuePicture ShiftShop() {
  auto p = Shop({"A"}, false);
  auto& q = p.parameter;
  // These two limits explain the times in the cases: 09:40 is 20 minutes before the shift, within
  // the 30, while 22:05 lies within the 10 minutes after its end and 22:15 beyond them.
  q.over_time_minute = 30;
  q.delay_off_duty_minute = 10;
  p.headships[0].is_over_time_for_early_work = 1;
  auto& r = p.rows[0];
  r.schedule_id = "S1";
  r.start_time = Dt(10);
  r.end_time = Dt(22);
  store::Schedule s;
  s.id = "S1";
  s.name = "早班";
  s.time = Dt(10);
  s.timeoff = Dt(22);
  p.schedules.push_back(s);
  return p;
}

TEST(MaintainStates, Cases) {
  auto none = [](QueuePicture&, store::WorkerQueue&) {};
  auto watch = [](QueuePicture& p, store::WorkerQueue& r) {
    p.parameter.is_use_the_watch = true;
    r.is_the_watch = 1;
  };
  auto held = [](QueuePicture& p, store::WorkerQueue&) {
    p.parameter.is_destine_combine_worker_queue = true;
    store::CurrentDestineWorker d;
    d.worker_archive_id = "A";
    // The hold runs past the end of the shift, so it covers the cases at 15:00 and at 23:00. At
    // 23:00 the rows in states 2, 3 and 7 keep their state but get the overtime mark; the held row
    // keeps 0 there as well.
    d.start_date_time = Dt(14);
    d.end_date_time = Dt(23, 30);
    p.destine_workers.push_back(d);
  };
  std::vector<Case> cases = {
      {"inside the window before the shift start is on duty", 5, At(9, 40), none, 1, 0},
      {"inside the shift is on duty", 1, At(15), none, 1, 0},
      {"after the window goes to overtime idle", 1, At(22, 15), none, 5, 1},
      {"before the window without early overtime goes to overtime", 1, At(8), none, 5, 1},
      {"early with an overtime type stays idle",
       1, At(8),
       [](QueuePicture& p, store::WorkerQueue&) { p.parameter.over_time_type = 1; }, 1, 0},
      {"a technician on watch is not put into overtime", 1, At(22, 15), watch, 1, 0},
      {"inside the approaching window goes near off duty", 1, At(22, 5), none, 7, 0},
      {"near off duty stays near off duty", 7, At(23), none, 7, 1},
      {"serving is never changed by the shift", 2, At(23), none, 2, 1},
      {"hung stays hung outside the window", 3, At(23), none, 3, 1},
      {"a started reservation holds an idle technician", 1, At(15), held, 6, 0},
      {"a held technician without reservation returns to idle", 6, At(15),
       [](QueuePicture& p, store::WorkerQueue&) { p.parameter.is_destine_combine_worker_queue = true; }, 1, 0},
      {"a held technician keeps the rest of the row", 6, At(23), held, 6, 0},
      {"off duty with applied overtime is suspended", 1, At(23, 30),
       [](QueuePicture& p, store::WorkerQueue& r) {
         // With the setting and the applied overtime together, 23:30 leads to 3 instead of the 5
         // seen at 22:15. The overtime mark is set in both cases.
         p.parameter.is_suspend_off_duty_worker = true;
         r.is_apply_over_time = 1;
       },
       3, 1},
      {"out during the break is hung", 1, At(15),
       [](QueuePicture&, store::WorkerQueue& r) {
         r.out_time = Dt(14);
         r.out_off_time = Dt(16);
         r.is_out = 1;
       },
       3, 0},
      {"still out after the break is stopped when set", 1, At(17),
       [](QueuePicture& p, store::WorkerQueue& r) {
         // At 17:00 the break has been over for an hour while is_out is still 1; with this setting
         // the row goes to 4, not to the 3 it has during the break.
         p.parameter.is_worker_out_time_out_auto_change_state_to_stop = true;
         r.out_time = Dt(14);
         r.out_off_time = Dt(16);
         r.is_out = 1;
       },
       4, 0},
      {"without shift times nothing changes", 5, At(23),
       [](QueuePicture&, store::WorkerQueue& r) {
         r.start_time.reset();
         r.end_time.reset();
       },
       5, 0},
  };
  for (const auto& c : cases) {
    auto p = ShiftShop();
    // r refers into the picture, so after the call it shows what MaintainStates wrote. It stays
    // valid only while setup adds no row to p.rows.
    auto& r = p.rows[0];
    r.worker_state = c.state_before;
    c.setup(p, r);
    MaintainStates(p, c.now);
    EXPECT_EQ(r.worker_state, c.state_after) << c.name;
    EXPECT_EQ(r.is_over_time, c.overtime_after) << c.name;
  }
}

// A reservation holds its technicians from its start to its end, both included; the shop's
// hold minutes end one stored without an end. One whose end is not after its start (a shop
// without hold minutes) holds until it is billed or cancelled, when it leaves the open ones.
// Shift 10:00-22:00, so A is on duty throughout.
TEST(MaintainStates, ReservationHoldFollowsItsWindow) {
  struct HoldCase {
    const char* name;
    std::optional<core::Datetime> start;
    std::optional<core::Datetime> end;
    core::WallTime now;
    int state_before;
    int state_after;
    bool holds;
    // Matters to a reservation stored without an end: 15:00 plus 20 minutes still holds at
    // 15:20:00 and no longer at 15:20:01.
    int delay_minutes = 20;
  };
  const std::vector<HoldCase> cases = {
      {"before the start an idle technician stays idle", Dt(15), Dt(15, 15), At(14, 59, 59), 1, 1, false},
      {"at the start the technician is held", Dt(15), Dt(15, 15), At(15), 1, 6, true},
      {"inside the window the technician is held", Dt(15), Dt(15, 15), At(15, 10), 1, 6, true},
      {"at the end the technician is still held", Dt(15), Dt(15, 15), At(15, 15), 6, 6, true},
      {"after the end the hold is released", Dt(15), Dt(15, 15), At(15, 15, 1), 6, 1, false},
      {"without an end the hold lasts the hold minutes", Dt(15), std::nullopt, At(15, 20), 6, 6, true},
      {"without an end the hold ends after the hold minutes", Dt(15), std::nullopt, At(15, 20, 1), 6, 1, false},
      {"without a start nothing is held", std::nullopt, Dt(15, 15), At(15, 10), 1, 1, false},
      {"a serving technician keeps serving", Dt(15), Dt(15, 15), At(15, 10), 2, 2, true},
      {"an end at the start holds hours later", Dt(15), Dt(15), At(21, 50), 1, 6, true, 0},
      {"an end at the start holds whatever the hold minutes", Dt(15), Dt(15), At(21, 50), 6, 6, true},
      {"an end before the start holds too", Dt(15), Dt(14), At(21, 50), 1, 6, true},
      {"an end at the start holds no one before the start", Dt(15), Dt(15), At(14, 59, 59), 1, 1, false, 0},
      {"no end and no hold minutes holds hours later", Dt(15), std::nullopt, At(21, 50), 1, 6, true, 0},
      {"one second of hold minutes is still a window", Dt(15), Dt(15, 0, 1), At(15, 0, 2), 6, 1, false, 0},
  };
  for (const auto& c : cases) {
    auto p = ShiftShop();
    p.parameter.is_destine_combine_worker_queue = true;
    p.parameter.destine_delay_minutes = c.delay_minutes;
    store::CurrentDestineWorker d;
    d.worker_archive_id = "A";
    d.start_date_time = c.start;
    d.end_date_time = c.end;
    p.destine_workers.push_back(d);
    p.rows[0].worker_state = c.state_before;
    MaintainStates(p, c.now);
    EXPECT_EQ(p.rows[0].worker_state, c.state_after) << c.name;
    // Hold and state are compared separately because they can differ: the serving technician stays
    // in state 2 although the reservation holds.
    EXPECT_EQ(DestineHolds(d, c.now, c.delay_minutes), c.holds) << c.name;
  }
  // Without the shop's setting a reservation holds no one.
  auto p = ShiftShop();
  store::CurrentDestineWorker d;
  d.worker_archive_id = "A";
  d.start_date_time = Dt(15);
  d.end_date_time = Dt(15, 15);
  p.destine_workers.push_back(d);
  MaintainStates(p, At(15, 10));
  EXPECT_EQ(p.rows[0].worker_state, 1);
  // The helper receives only the list, the time and the minutes, so it answers regardless of the
  // shop's setting, which MaintainStates applies. The end at 15:15 still counts; 15:16 does not.
  EXPECT_EQ(HoldingDestineWorkers(p.destine_workers, At(15, 16), 20).size(), 0u);
  EXPECT_EQ(HoldingDestineWorkers(p.destine_workers, At(15, 15), 20).size(), 1u);
}

TEST(MaintainStates, BreakMarkFollowsTheBreakWindow) {
  auto p = ShiftShop();
  auto& r = p.rows[0];
  r.out_time = Dt(14);
  r.out_off_time = Dt(16);
  MaintainStates(p, At(15));
  // is_out is not set here, so only the break mark follows the window. The row is not hung as it
  // is in the case above where the technician is out.
  EXPECT_EQ(r.is_break_time, 1);
  MaintainStates(p, At(16, 30));
  EXPECT_EQ(r.is_break_time, 0);
  EXPECT_EQ(r.worker_state, 1);
}

}  // namespace queue_state_test
}  // namespace spa::queue
