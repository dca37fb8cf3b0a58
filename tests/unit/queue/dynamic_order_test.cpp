// The dynamic queue, one case per rule: (rows before, clocks, clock times, now) -> order and
// columns after.
#include "queue/dynamic_order.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "queue_test_util.hpp"

namespace spa::queue {
namespace dynamic_order_test {

using namespace testing;
using Kind = QueueEventKind;

// A's clock started at 10:00 in H1 (running, its statistics row gives the start).
QueuePicture AStarted(QueuePicture p) {
  // A start shows in two places, the running clock and a statistics row for the same technician
  // and headship. Cases that cancel or finish the clock edit the two separately.
  p.clocks.push_back(Clock("A", "H1"));
  store::WorkerQueueStatisticsExtend t;
  t.worker_id = "A";
  t.headship_id = "H1";
  t.max_start_time_by_plan = t.max_start_time_by_goods = Dt(10);
  p.clock_times.push_back(t);
  return p;
}

// The picture after B started at 10:00 (A C B), with A's clock starting at 10:02 now.
QueuePicture BThenA(int skip_minutes) {
  // B starts from place 2 and drops behind C, giving A C B; A's start then comes two minutes after
  // B's. The first update runs at 10:01, before A's clock exists, so the two starts reach the
  // queue in separate updates.
  auto first = Shop({"A", "B", "C"}, true);
  first.clocks.push_back(Clock("B", "H1"));
  store::WorkerQueueStatisticsExtend t;
  t.worker_id = "B";
  t.headship_id = "H1";
  t.max_start_time_by_plan = Dt(10);
  first.clock_times.push_back(t);
  // Set before the first update because Next builds the second picture from this one, and the
  // minutes must reach the later run too.
  first.parameter.skip_minites_for_dynamic = skip_minutes;
  auto p = Next(first, OrderDynamic(first, At(10, 1)));
  EXPECT_EQ(Order(p.rows), "A C B");
  p.clocks.push_back(Clock("A", "H1"));
  t.worker_id = "A";
  t.max_start_time_by_plan = Dt(10, 2);
  p.clock_times.push_back(t);
  return p;
}

// A started (B C A) and the clock was cancelled again, with the place reached remembered.
QueuePicture ACancelled(int dynamic_queue_type, bool prior_by_changed) {
  // Two updates run in here, the start at 10:01 and the cancellation at 10:02, so a caller's own
  // update at 10:05 finds the cancellation already stored and reports no event for it.
  auto first = AStarted(Shop({"A", "B", "C"}, true));
  first.parameter.dynamic_queue_type = dynamic_queue_type;
  first.parameter.is_proir_by_changed_worker = prior_by_changed;
  auto p = Next(first, OrderDynamic(first, At(10, 1)));
  p.clocks.clear();
  p.clock_times.clear();
  return Next(p, OrderDynamic(p, At(10, 2)));
}

// The fixed-order test uses the same name; the separate inner namespaces keep the two structs, and
// the two Cases functions, distinct at link time.
struct Case {
  const char* name;
  // A function and not a ready picture, so both tests build their own copy and changes made in one
  // run cannot leak into another.
  std::function<QueuePicture()> picture;
  std::string order;  // H1 by position after the update
  std::function<void(const QueueChanges&)> check = [](const QueueChanges&) {};
};

// Five minutes after A's 10:00 start and later than the clock starts and ends used below, the last
// of which is 10:04.
const core::WallTime kNow = At(10, 5);

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a normal clock sends the starter behind everyone, remembering the old place",
       [] { return AStarted(Shop({"A", "B", "C"}, true)); }, "B C A",
       [](const QueueChanges& c) {
         const auto& a = RowOf(c, "A");
         // A stood first, so 1 is kept; 0 in this column means that no old place is remembered.
         EXPECT_EQ(a.last_index, 1);
         EXPECT_EQ(a.worker_state, store::kWorkerServing);
         EXPECT_EQ(a.is_work, 1);
         EXPECT_EQ(a.last_date_time, Dt(10));
         EXPECT_EQ(c.events, (std::vector<QueueEvent>{{Kind::kStart, "A", "H1"}}));
       }},
      {"cancelling the clock before anyone else starts puts the technician back in front",
       [] {
         auto first = AStarted(Shop({"A", "B", "C"}, true));
         auto p = Next(first, OrderDynamic(first, kNow));
         p.clocks.clear();
         // With the statistics row gone too, the clock has left no end time, which is how a
         // cancellation differs from the finish below.
         p.clock_times.clear();
         return p;
       },
       "A B C",
       [](const QueueChanges& c) {
         const auto& a = RowOf(c, "A");
         EXPECT_EQ(a.last_index, 0);
         EXPECT_EQ(a.worker_state, store::kWorkerIdle);
         EXPECT_EQ(a.is_work, 0);
         EXPECT_EQ(c.events, (std::vector<QueueEvent>{{Kind::kCancel, "A", "H1"}}));
       }},
      {"a finished clock keeps the new place and forgets the old one",
       [] {
         auto first = AStarted(Shop({"A", "B", "C"}, true));
         auto p = Next(first, OrderDynamic(first, kNow));
         p.clocks.clear();
         // The row stays and now carries an end of 10:04. Together with the missing clock this
         // reads as a finish, so A keeps place 3 instead of returning to place 1.
         p.clock_times[0].max_end_date_time = Dt(10, 4);
         return p;
       },
       "B C A",
       [](const QueueChanges& c) {
         EXPECT_EQ(RowOf(c, "A").last_index, 0);
         EXPECT_EQ(RowOf(c, "A").worker_state, store::kWorkerIdle);
         EXPECT_EQ(c.events, (std::vector<QueueEvent>{{Kind::kFinish, "A", "H1"}}));
       }},
      {"a finished clock of a technician in overtime leaves them overtime idle",
       [] {
         auto first = AStarted(Shop({"A", "B", "C"}, true));
         auto p = Next(first, OrderDynamic(first, kNow));
         // Overtime is set on the row after the start, so the finish has to choose the idle state
         // by is_over_time.
         Stored(p, "A", [](auto& r) { r.is_over_time = 1; });
         p.clocks.clear();
         p.clock_times[0].max_end_date_time = Dt(10, 4);
         return p;
       },
       "B C A", [](const QueueChanges& c) { EXPECT_EQ(RowOf(c, "A").worker_state, store::kWorkerOvertimeIdle); }},
      {"an unchanged shop changes nothing: same rows, no events",
       [] {
         auto first = AStarted(Shop({"A", "B", "C"}, true));
         return Next(first, OrderDynamic(first, kNow));
       },
       "B C A",
       [](const QueueChanges& c) {
         EXPECT_TRUE(c.events.empty());
         EXPECT_TRUE(c.statistics.empty());
       }},
      {"a named clock sets queue state 3 and in a named-stop headship does not move anyone",
       [] {
         auto p = AStarted(Shop({"A", "B", "C"}, true));
         p.clocks[0].is_named = 1;
         // The named-stop flag turns the start into a kStop event: A stays first but is still
         // marked as serving.
         p.headships[0].is_named_stop = 1;
         return p;
       },
       "A B C",
       [](const QueueChanges& c) {
         EXPECT_EQ(RowOf(c, "A").queue_state, store::kQueueNamed);
         EXPECT_EQ(RowOf(c, "A").worker_state, store::kWorkerServing);
         EXPECT_EQ(c.events, (std::vector<QueueEvent>{{Kind::kStop, "A", "H1"}}));
       }},
      {"a named clock without named stop moves the technician like any other",
       [] {
         auto p = AStarted(Shop({"A", "B", "C"}, true));
         p.clocks[0].is_named = 1;
         return p;
       },
       "B C A"},
      {"named as priority: a named technician of a named-prior headship goes in front after the clock",
       [] {
         auto first = AStarted(Shop({"A", "B", "C"}, true));
         first.clocks[0].is_named = 1;
         // The headship flag matters when the clock ends: the named state turns into priority,
         // which lifts A from the back to place 1.
         first.headships[0].is_named_prior = 1;
         auto p = Next(first, OrderDynamic(first, kNow));
         p.clocks.clear();
         p.clock_times[0].max_end_date_time = Dt(10, 4);
         return p;
       },
       "A B C", [](const QueueChanges& c) { EXPECT_EQ(RowOf(c, "A").queue_state, store::kQueuePriority); }},
      {"a stopped technician is ranked behind everyone not stopped",
       [] {
         auto p = Shop({"A", "B", "C"}, true);
         Stored(p, "A", [](auto& r) { r.worker_state = store::kWorkerStopped; });
         return p;
       },
       "B C A"},
      {"a priority technician goes in front, stored from -1000 on in priority mode",
       [] {
         auto p = Shop({"A", "B", "C"}, true);
         p.parameter.dynamic_queue_type = 0;
         Stored(p, "B", [](auto& r) { r.queue_state = store::kQueuePriority; });
         Stored(p, "C", [](auto& r) { r.queue_state = store::kQueuePriority; });
         return p;
       },
       "B C A",
       [](const QueueChanges& c) {
         // Priority rows are numbered upward from -1000 in their own order, B then C, while the
         // ordinary count starts at 1 on its own, so A gets 1 although two rows stand before it.
         EXPECT_EQ(RowOf(c, "B").next_index, -1000);
         EXPECT_EQ(RowOf(c, "C").next_index, -999);
         EXPECT_EQ(RowOf(c, "A").next_index, 1);
       }},
      {"a priority technician goes in front with positive places outside priority mode",
       [] {
         auto p = Shop({"A", "B", "C"}, true);
         Stored(p, "C", [](auto& r) { r.queue_state = store::kQueuePriority; });
         return p;
       },
       "C A B", [](const QueueChanges& c) { EXPECT_EQ(RowOf(c, "C").next_index, 1); }},
      {"with the shift-change model an off-duty technician waits behind everyone on duty",
       [] {
         auto p = Shop({"D", "A", "B"}, true);
         p.parameter.schdule_change_model = 1;
         p.headships[0].is_change_model = 1;
         for (const char* w : {"A", "B"})
           Stored(p, w, [](auto& r) {
             r.schedule_id = "S1";
             r.start_time = Dt(9);
             r.end_time = Dt(18);
           });
         // D stands first but works from 18:00 to 23:00; at 10:05 that shift has not begun, while
         // the 9:00 to 18:00 shift of A and B has.
         Stored(p, "D", [](auto& r) {
           r.schedule_id = "S2";
           r.start_time = Dt(18);
           r.end_time = Dt(23);
         });
         return p;
       },
       "A B D"},
      {"a start time moved by exactly 3 seconds is no event",
       [] {
         auto first = AStarted(Shop({"A", "B", "C"}, true));
         auto p = Next(first, OrderDynamic(first, kNow));
         // The tolerance includes its limit: 10:00:03 against the stored 10:00:00 still counts as
         // the same start, and 10:00:04 in the next case does not.
         p.clock_times[0].max_start_time_by_plan = Dt(10, 0, 3);
         return p;
       },
       "B C A", [](const QueueChanges& c) { EXPECT_TRUE(c.events.empty()); }},
      {"a start time moved by 4 seconds is a new start",
       [] {
         auto first = AStarted(Shop({"A", "B", "C"}, true));
         auto p = Next(first, OrderDynamic(first, kNow));
         p.clock_times[0].max_start_time_by_plan = Dt(10, 0, 4);
         return p;
       },
       "B C A", [](const QueueChanges& c) { EXPECT_EQ(c.events.size(), 1u); }},
      {"a later starter goes behind an earlier one",
       [] {
         auto first = AStarted(Shop({"A", "B", "C"}, true));
         auto p = Next(first, OrderDynamic(first, kNow));
         p.clocks.push_back(Clock("B", "H1"));
         store::WorkerQueueStatisticsExtend t;
         t.worker_id = "B";
         t.headship_id = "H1";
         t.max_start_time_by_plan = Dt(10, 3);
         p.clock_times.push_back(t);
         return p;
       },
       "C A B"},
      {"a technician in state 7 who goes on a clock is serving",
       [] {
         auto p = AStarted(Shop({"A", "B", "C"}, true));
         Stored(p, "A", [](auto& r) { r.worker_state = store::kWorkerNearOffDuty; });
         return p;
       },
       "B C A", [](const QueueChanges& c) { EXPECT_EQ(RowOf(c, "A").worker_state, store::kWorkerServing); }},
      {"serving in one headship makes the technician busy but not working in the other",
       [] {
         auto p = AStarted(Shop({"A", "B"}, true));
         p.rows.push_back(Row("A", "H2", 1));
         p.loaded.push_back(Row("A", "H2", 1));
         return p;
       },
       "B A",
       [](const QueueChanges& c) {
         EXPECT_EQ(RowOf(c, "A", "H2").worker_state, store::kWorkerServing);
         EXPECT_EQ(RowOf(c, "A", "H2").is_work, 0);
         // A loses the front place in H1 but keeps place 1 in H2, where no clock was started.
         EXPECT_EQ(RowOf(c, "A", "H2").current_index, 1);
       }},
      {"without SkipMinitesForDynamic a later starter goes behind an earlier one", [] { return BThenA(0); },
       "C B A"},
      {"within SkipMinitesForDynamic the later starter keeps the order of the previous places",
       [] { return BThenA(5); }, "C A B"},
      {"a cancelled clock with IsProirByChangedWorker remembers the place reached",
       [] { return ACancelled(1, true); }, "A B C",
       [](const QueueChanges& c) {
         EXPECT_EQ(RowOf(c, "A").original_index, 4);
         EXPECT_TRUE(c.events.empty());
       }},
      {"a technician changed on a bill within SkipMinitesForChangedWorker returns to the remembered place",
       [] {
         auto p = ACancelled(5, false);
         // The new start at 10:03 lies within ten minutes of both the first start at 10:00 and the
         // cancellation at 10:02.
         p.parameter.skip_minites_for_changed_worker = 10;
         p.clocks.push_back(Clock("A", "H1"));
         store::WorkerQueueStatisticsExtend t;
         t.worker_id = "A";
         t.headship_id = "H1";
         t.max_start_time_by_plan = t.max_start_time_by_goods = Dt(10, 3);
         p.clock_times.push_back(t);
         return p;
       },
       "B C A",
       [](const QueueChanges& c) {
         // A plain start would also give B C A; the cleared original_index is what shows that the
         // remembered place was used up.
         EXPECT_EQ(RowOf(c, "A").original_index, 0);
         EXPECT_EQ(RowOf(c, "A").last_index, 1);
       }},
      {"an overtime-stop headship does not move a technician who starts off duty",
       [] {
         auto p = AStarted(Shop({"A", "B", "C"}, true));
         // This flag is the one difference from the first case, and it turns B C A into A B C.
         p.headships[0].is_over_time_stop = 1;
         return p;
       },
       "A B C"},
  };
  return cases;
}

TEST(DynamicOrder, Rules) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto picture = c.picture();
    auto changes = OrderDynamic(picture, kNow);
    EXPECT_EQ(Order(changes.rows), c.order);
    c.check(changes);
  }
}

// Feeds the outcome of an update back in at the same time and expects nothing to move. A start,
// cancellation or finish reported once must not come up again, and no place may drift; A, for
// example, must not be sent behind the others twice.
TEST(DynamicOrder, SecondRunOfAnUpdateChangesNothing) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto picture = c.picture();
    auto first = OrderDynamic(picture, kNow);
    auto again = OrderDynamic(Next(picture, first), kNow);
    EXPECT_FALSE(again.Changes(first.rows));
    // The rows are compared by index, so both runs have to return them in the same order; the JSON
    // text covers the written columns at once.
    for (std::size_t i = 0; i < first.rows.size(); ++i)
      EXPECT_EQ(store::ToJson(first.rows[i]).dump(), store::ToJson(again.rows[i]).dump());
    EXPECT_TRUE(again.events.empty());
  }
}

}  // namespace dynamic_order_test
}  // namespace spa::queue
