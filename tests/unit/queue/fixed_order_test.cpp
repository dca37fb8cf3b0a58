// The fixed-order queue, one case per rule: (rows before, clocks, turn sums, now) -> order,
// columns and statistics after.
#include "queue/fixed_order.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "queue_test_util.hpp"

namespace spa::queue {
namespace fixed_order_test {

using namespace testing;
using Kind = QueueEventKind;

struct Case {
  const char* name;
  std::function<QueuePicture()> picture;
  std::string order;  // H1 by position after the update
  std::function<void(const QueueChanges&)> check = [](const QueueChanges&) {};
};

const core::WallTime kNow = At(10, 5);

// A technician at position 3 takes a clock; 2 is stopped, 1 idle, all women.
QueuePicture SkipShop() {
  // With base order X1, X2, R and no turns yet, a charge to X2 gives X1 R X2, as X2 then has 1
  // turn against 0; without a charge the order stays X1 X2 R. Several cases below tell the two
  // outcomes apart by this.
  auto p = Shop({"X1", "X2", "R"}, false);
  Stored(p, "X2", [](auto& r) { r.worker_state = store::kWorkerStopped; });
  p.clocks.push_back(Clock("R", "H1"));
  return p;
}

// Checks the fixed columns of each skipped-turn row and returns the technicians in the order they
// were charged, so that a case can compare them in one line.
std::vector<std::string> Skipped(const QueueChanges& c) {
  std::vector<std::string> out;
  for (const auto& s : c.statistics) {
    EXPECT_EQ(s.type, store::kStatSkipped);
    EXPECT_EQ(s.type_report, store::kStatSkipped);
    EXPECT_EQ(s.turn_time, 1);
    EXPECT_EQ(s.queue_state, 0);
    EXPECT_EQ(s.date_time, core::Datetime(kNow));
    out.push_back(s.worker_id + "/" + s.headship_id);
  }
  return out;
}
using V = std::vector<std::string>;

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"fewer turns first, equal turns in base order",
       [] {
         auto p = Shop({"A", "B", "C", "D"}, false);
         // B and C have no entry and count as 0 turns, so they lead; A and D tie at 1 and fall
         // back to places 1 and 4.
         p.turn_sums = {{{"A", "H1"}, 1}, {{"D", "H1"}, 1}};
         return p;
       },
       "B C A D",
       [](const QueueChanges& c) {
         EXPECT_EQ(RowOf(c, "A").trun_times, 1);
         EXPECT_EQ(RowOf(c, "B").trun_times, 0);
       }},
      {"an idle priority technician goes before everyone whatever the turns",
       [] {
         auto p = Shop({"A", "B", "C"}, false);
         Stored(p, "C", [](auto& r) {
           r.queue_state = store::kQueuePriority;
           r.trun_times = 5;
         });
         p.turn_sums = {{{"C", "H1"}, 5}};
         return p;
       },
       "C A B"},
      {"a reward of 2 turns moves a technician up by two turn bands",
       [] {
         auto p = Shop({"A", "B", "C"}, false);
         // The reward is already taken off the sum: C's 2 turns less 2 leave 0, ahead of A and B
         // with 2.
         p.turn_sums = {{{"A", "H1"}, 2}, {{"B", "H1"}, 2}, {{"C", "H1"}, 2 - 2}};
         return p;
       },
       "C A B"},
      {"a stopped technician passed over gets one skipped turn, an idle one nothing, and the walk ends at the front",
       [] { return SkipShop(); }, "X1 R X2",
       [](const QueueChanges& c) {
         EXPECT_EQ(Skipped(c), (V{"X2/H1"}));
         EXPECT_EQ(RowOf(c, "X2").trun_times, 1);
         EXPECT_EQ(RowOf(c, "R").worker_state, store::kWorkerServing);
         EXPECT_EQ(RowOf(c, "R").trun_times, 0);  // its clock counts once its statistics row is written
         EXPECT_EQ(c.events, (std::vector<QueueEvent>{{Kind::kStart, "R", "H1"}, {Kind::kSkip, "X2", "H1"}}));
       }},
      {"the walk looks at the rows of the clock's headship only",
       [] {
         auto p = SkipShop();
         // Position 2 of another headship: a stopped technician there is not passed over.
         p.rows.push_back(Row("Y", "H2", 2, store::kWorkerStopped));
         p.loaded.push_back(p.rows.back());
         // The H1 row at position 2 now lies further down the load order than H2's.
         std::swap(p.loaded[1], p.loaded[3]);
         // Both lists are swapped alike and now read X1, Y, R, X2. A search for position 2 without
         // the headship would meet Y first and take the wrong row.
         std::swap(p.rows[1], p.rows[3]);
         return p;
       },
       "X1 R X2", [](const QueueChanges& c) { EXPECT_EQ(Skipped(c), (V{"X2/H1"})); }},
      {"a stopped technician of the other sex is not charged",
       [] {
         auto p = SkipShop();
         p.workers[1].sex = "男";
         return p;
       },
       "X1 X2 R", [](const QueueChanges& c) { EXPECT_TRUE(c.statistics.empty()); }},
      {"a technician stopped only after loading is not charged",
       [] {
         auto p = SkipShop();
         // The current row still says stopped, but the row as loaded says idle, and the walk goes
         // by the loaded state.
         p.loaded[1].worker_state = store::kWorkerIdle;
         return p;
       },
       "X1 X2 R", [](const QueueChanges& c) { EXPECT_TRUE(c.statistics.empty()); }},
      {"every stopped technician passed over is charged, once",
       [] {
         auto p = Shop({"X1", "X2", "R"}, false);
         Stored(p, "X1", [](auto& r) { r.worker_state = store::kWorkerStopped; });
         Stored(p, "X2", [](auto& r) { r.worker_state = store::kWorkerStopped; });
         p.clocks.push_back(Clock("R", "H1"));
         // A second clock of the same technician must not charge X1 and X2 again. The charges come
         // out as X2, then X1, since the walk goes from R towards the front; with 1 turn each they
         // then line up behind R in base order.
         p.clocks.push_back(Clock("R", "H1"));
         return p;
       },
       "R X1 X2", [](const QueueChanges& c) { EXPECT_EQ(Skipped(c), (V{"X2/H1", "X1/H1"})); }},
      {"a named clock counts no turn without IsWorkerNamedAddTrunTime: no walk",
       [] {
         auto p = SkipShop();
         // The switch is off here, so the clock changes R's queue state but starts no walk, and X2
         // keeps 0 turns.
         p.clocks[0].is_named = 1;
         return p;
       },
       "X1 X2 R",
       [](const QueueChanges& c) {
         EXPECT_TRUE(c.statistics.empty());
         EXPECT_EQ(RowOf(c, "R").queue_state, store::kQueueNamed);
       }},
      {"a named clock walks with IsWorkerNamedAddTrunTime",
       [] {
         auto p = SkipShop();
         p.clocks[0].is_named = 1;
         p.parameter.is_worker_named_add_trun_time = true;
         return p;
       },
       "X1 R X2", [](const QueueChanges& c) { EXPECT_EQ(Skipped(c), (V{"X2/H1"})); }},
      {"an added clock counts no turn without IsWorkerAppendAddTrunTime",
       [] {
         auto p = SkipShop();
         p.clocks[0].is_add_clock = 1;
         return p;
       },
       "X1 X2 R", [](const QueueChanges& c) { EXPECT_TRUE(c.statistics.empty()); }},
      {"with the trait check a stopped technician without the goods' trait is not charged",
       [] {
         auto p = SkipShop();
         p.parameter.check_worker_head_ship_trait_by_aptotic_queue = true;
         // Traits are compared as bits: 4 and 2 share none, so X2 does not match this clock and is
         // not charged.
         p.clocks[0].headship_trait = 4;
         p.workers[1].headship_trait = 2;
         return p;
       },
       "X1 X2 R", [](const QueueChanges& c) { EXPECT_TRUE(c.statistics.empty()); }},
      {"with the trait check a shared bit in the low 32 bits charges",
       [] {
         auto p = SkipShop();
         p.parameter.check_worker_head_ship_trait_by_aptotic_queue = true;
         // Bit 32 lies outside the compared part; what is left is 2, which X2 shares. The 64-bit 1
         // is needed because shifting a 32-bit int by 32 is undefined.
         p.clocks[0].headship_trait = (std::int64_t{1} << 32) | 2;
         p.workers[1].headship_trait = 2;
         return p;
       },
       "X1 R X2", [](const QueueChanges& c) { EXPECT_EQ(Skipped(c).size(), 1u); }},
      {"a technician in state 7 who goes on a clock is serving and walks",
       [] {
         auto p = SkipShop();
         // State 7 must not hide the new start: R counts as not yet serving, so the walk runs as
         // it does from idle.
         Stored(p, "R", [](auto& r) { r.worker_state = store::kWorkerNearOffDuty; });
         return p;
       },
       "X1 R X2",
       [](const QueueChanges& c) {
         EXPECT_EQ(RowOf(c, "R").worker_state, store::kWorkerServing);
         EXPECT_EQ(Skipped(c).size(), 1u);
       }},
      {"a serving technician without a running clock is idle again, overtime idle in overtime",
       [] {
         // No clock is added, so the stored serving states have nothing behind them and are put
         // back.
         auto p = Shop({"A", "B"}, false);
         Stored(p, "A", [](auto& r) { r.worker_state = store::kWorkerServing; });
         Stored(p, "B", [](auto& r) {
           r.worker_state = store::kWorkerServing;
           r.is_over_time = 1;
           r.queue_state = store::kQueueNamed;
         });
         return p;
       },
       "A B",
       [](const QueueChanges& c) {
         EXPECT_EQ(RowOf(c, "A").worker_state, store::kWorkerIdle);
         EXPECT_EQ(RowOf(c, "B").worker_state, store::kWorkerOvertimeIdle);
         EXPECT_EQ(RowOf(c, "B").queue_state, store::kQueueNormal);
       }},
      {"one turn per bill: the count replaces the sum in the listed headships, skipped turns still count",
       [] {
         auto p = SkipShop();
         // H1 is in the list, so the sums of 3 are ignored: X1 gets its bill count of 1, X2 gets 1
         // plus the skipped turn, which makes 2, and R has 0, which gives R X1 X2.
         p.parameter.one_turn_per_order_head_ship = "H1, H9";
         p.turn_sums = {{{"X1", "H1"}, 3}, {{"X2", "H1"}, 3}};
         p.one_turn_per_bill = {{{"X1", "H1"}, 1}, {{"X2", "H1"}, 1}};
         return p;
       },
       "R X1 X2",
       [](const QueueChanges& c) {
         EXPECT_EQ(RowOf(c, "X1").trun_times, 1);
         EXPECT_EQ(RowOf(c, "X2").trun_times, 2);
       }},
      {"mixed turns are added to the sum",
       [] {
         auto p = Shop({"A", "B"}, false);
         p.mixed_turns = {{{"A", "H1"}, 1}};
         return p;
       },
       "B A", [](const QueueChanges& c) { EXPECT_EQ(RowOf(c, "A").trun_times, 1); }},
      {"an active plus-turn rule of the row's shift adds to the sort weight",
       [] {
         auto p = Shop({"A", "B"}, false);
         p.parameter.is_user_head_ship_schedule = true;
         p.parameter.worker_queue_start_time = "09:00:00";
         p.parameter.worker_queue_end_time = "23:00:00";
         Stored(p, "A", [](auto& r) { r.schedule_id = "S1"; });
         store::HeadshipSchedule rule;
         rule.headship_id = "H1";
         rule.schedule_id = "S1";
         rule.plus_turn = 2;
         rule.active_time = "10:05:00";  // inclusive
         p.headship_schedules = {rule};
         return p;
       },
       "B A", [](const QueueChanges& c) { EXPECT_EQ(RowOf(c, "A").assistant, 2); }},
      {"a plus-turn rule before its time is not active",
       [] {
         auto p = Shop({"A", "B"}, false);
         p.parameter.is_user_head_ship_schedule = true;
         Stored(p, "A", [](auto& r) { r.schedule_id = "S1"; });
         store::HeadshipSchedule rule;
         rule.headship_id = "H1";
         rule.schedule_id = "S1";
         rule.plus_turn = 2;
         // One second after the 10:05:00 of the update, so the weight stays 0 and the base order
         // holds.
         rule.active_time = "10:05:01";
         p.headship_schedules = {rule};
         return p;
       },
       "A B", [](const QueueChanges& c) { EXPECT_EQ(RowOf(c, "A").assistant, 0); }},
      {"overtime turns weigh a technician in overtime with the aptotic overtime rule",
       [] {
         auto p = Shop({"A", "B"}, false);
         p.parameter.is_over_time_by_aptotic_queue = true;
         Stored(p, "A", [](auto& r) { r.is_over_time = 1; });
         // Three overtime turns come out as a weight of 103, not 3, and A sorts behind B, which
         // has none.
         p.overtime_turns = {{{"A", "H1"}, 3}};
         return p;
       },
       "B A", [](const QueueChanges& c) { EXPECT_EQ(RowOf(c, "A").assistant, 103); }},
      {"with IsAddClockPrior an idle technician with an added clock mark is priority",
       [] {
         auto p = Shop({"A", "B"}, false);
         p.parameter.is_add_clock_prior = true;
         p.append_clock_marks = {{"B", "H1"}};
         // A's stored priority has no mark behind it and is reset to normal, so the mark decides
         // in both directions.
         Stored(p, "A", [](auto& r) { r.queue_state = store::kQueuePriority; });
         return p;
       },
       "B A",
       [](const QueueChanges& c) {
         EXPECT_EQ(RowOf(c, "A").queue_state, store::kQueueNormal);
         EXPECT_EQ(RowOf(c, "B").queue_state, store::kQueuePriority);
       }},
      {"equal scores keep the load order",
       [] {
         auto p = Shop({"A", "B", "C"}, false);
         // With one base place shared by the three rows and no turns, nothing in the score
         // separates them; the sort has to be stable.
         for (auto& r : p.rows) r.original_index = 1;
         p.loaded = p.rows;
         return p;
       },
       "A B C"},
  };
  return cases;
}

TEST(FixedOrder, Rules) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    // The picture is a temporary that is gone after this line, so the changes must own their rows
    // and not point into it.
    auto changes = OrderFixed(c.picture(), kNow);
    EXPECT_EQ(Order(changes.rows), c.order);
    c.check(changes);
  }
}

// Runs the update again on its own outcome. The clock that set off a walk is still there, but its
// start is already stored, so nobody may be charged a second time.
TEST(FixedOrder, SecondRunOfAnUpdateChangesNothing) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto picture = c.picture();
    auto first = OrderFixed(picture, kNow);
    auto next = Next(picture, first);
    // What the first run wrote is loaded again.
    for (const auto& s : first.statistics) next.turn_sums[{s.worker_id, s.headship_id}] += s.turn_time;
    // The bill count replaces the sum in listed headships, so the skipped turns have to reach both
    // maps, or X2's 2 turns would fall back to 1 there. A missing key starts at 0.
    for (const auto& s : first.statistics) next.one_turn_per_bill[{s.worker_id, s.headship_id}] += s.turn_time;
    auto again = OrderFixed(next, kNow);
    EXPECT_FALSE(again.Changes(first.rows)) << Order(again.rows);
    EXPECT_TRUE(again.statistics.empty());
    EXPECT_TRUE(again.events.empty());
  }
}

}  // namespace fixed_order_test
}  // namespace spa::queue
