// The statistics rows of one clock: kinds, row types and turns by the parameters and the
// headship, then what happens to a clock's existing rows and its mixed-queueing rows.
#include "queue/queue_statistics.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace spa::queue {
namespace queue_statistics_test {

using namespace std::chrono;

// Drives ProcessClockStatistic from a snapshot of one clock to the rows and deletions it wants
// stored. A case starts from Base, changes the snapshot and the shop parameters, and Process runs
// it with predictable keys from FakeIds. The outcome carries separate lists for current rows,
// cleared rows and mixed-queueing rows, the ids to delete, and a flag asking to clear the item's
// start. Nothing is written to a database, so the checks read those lists directly. The last tests
// cover a failing key source, the overtime rule of EffectiveWorkerQueue and the joining of two
// outcomes.
core::WallTime At(int h, int mi = 0) {
  return core::WallTime(local_days{year{2024} / 5 / 1}) + hours(h) + minutes(mi);
}
core::Datetime Dt(int h, int mi = 0) { return core::Datetime(At(h, mi)); }

// Technician W1 on a 60-minute goods worth one turn per unit, two units, in headship H1.
ClockStatisticSnapshot Base() {
  ClockStatisticSnapshot s;
  s.shop_id = "0101";
  s.user_id = "U1";
  s.clock.id = "K1";
  s.clock.consume_id = "C1";
  s.clock.worker_id = "W1";
  s.clock.headship_id = "H1";
  store::Consume item;
  item.id = "C1";
  item.goods_id = "G1";
  item.amount = 2;
  // The start at 10:00 is 30 minutes before the default shop time of 10:30; the two retiming cases
  // with 31 and 30 minutes depend on that distance.
  item.start_datetime = Dt(10);
  s.item = item;
  s.goods_id = "G1";
  // Turns are counted from this amount: the case with a fractional amount changes only this field
  // and leaves the item's own amount at 2.
  s.goods_amount = 2;
  s.goods.id = "G1";
  s.goods.start_times = 60;
  s.goods.fall_time = 1;
  s.headship.id = "H1";
  s.worker_queue.worker_id = "W1";
  s.worker_queue.headship_id = "H1";
  // A serving technician is not treated as a priority one even with queue state 1, so the priority
  // cases have to change this state as well.
  s.worker_queue.worker_state = store::kWorkerServing;
  s.worker_queue.queue_state = store::kQueueNormal;
  return s;
}

// Keys S1, S2 ... for statistics rows and V1, V2 ... for mixed-queueing rows.
struct FakeIds {
  int statistics = 0;
  int virtuals = 0;
  StatisticIdSource Source() {
    // The function keeps a pointer to this object, so the FakeIds must outlive the source it hands
    // out. Both counters run separately, which lets a mixed row be V1 next to a statistics row S1.
    return [this](std::string_view counter) -> Result<std::string> {
      if (counter == kStatisticsCounter) return "S" + std::to_string(++statistics);
      if (counter == kVirtualStatisticsCounter) return "V" + std::to_string(++virtuals);
      // An unknown counter is refused, so a key drawn from the wrong sequence fails the test
      // instead of passing under a plausible name.
      return Fail(Error::Internal("unexpected counter " + std::string(counter)));
    };
  }
};

ClockStatisticOutcome Process(const ClockStatisticSnapshot& s, const ShopWorkerQueueParameterDTO& p,
                          core::WallTime now = At(10, 30)) {
  // New counters for each call, so the first new row is S1 whatever ran before. A failure is
  // reported and an empty outcome returned, after which the caller's own checks still run.
  FakeIds ids;
  auto r = ProcessClockStatistic(s, p, now, ids.Source());
  EXPECT_TRUE(r) << r.error().message;
  return r ? *r : ClockStatisticOutcome{};
}

// ---- kinds, types and turns of a new row ----

struct TurnCase {
  const char* name;
  std::function<void(ClockStatisticSnapshot&, ShopWorkerQueueParameterDTO&)> set;
  int kind;
  const char* type;
  int turns;
};

TEST(QueueStatistics, NewRowKindTypeAndTurns) {
  using S = ClockStatisticSnapshot;
  using P = ShopWorkerQueueParameterDTO;
  // Unless a gate closes it, a row gets fall time times amount, cut to a whole number: 1 * 2 = 2
  // for Base, and 3 * 1.5 = 4.5 gives 4. The expected kinds are 2 for a turn clock, 3 named, 6
  // added and 7 selected, where selected wins over named.
  const std::vector<TurnCase> cases = {
      {"turn clock counts fall time times amount", [](S&, P&) {}, 2, "正常", 2},
      {"fractional amount is truncated", [](S& s, P&) { s.goods.fall_time = 3, s.goods_amount = 1.5; }, 2, "正常", 4},
      {"named clock without the named gate counts 0", [](S& s, P&) { s.clock.is_named = 1; }, 3, "正常", 0},
      {"named clock with the named gate counts",
       [](S& s, P& p) { s.clock.is_named = 1, p.is_worker_named_add_trun_time = true; }, 3, "正常", 2},
      {"added clock without the added gate counts 0", [](S& s, P&) { s.clock.is_add_clock = 1; }, 6, "正常", 0},
      {"added clock with the added gate counts",
       [](S& s, P& p) { s.clock.is_add_clock = 1, p.is_worker_append_add_trun_time = true; }, 6, "正常", 2},
      {"added clock of a headship listed for plan added clocks counts",
       [](S& s, P& p) { s.clock.is_add_clock = 1, p.add_turn_head_ship_by_plan_add_clock = "H0,H1"; }, 6, "正常", 2},
      {"listed headship does not open the gate for a named added clock",
       [](S& s, P& p) {
         // The parameter turns the clock that is both named and added into kind 6, but the list of
         // headships helps only added clocks that are not named, so it still counts 0.
         s.clock.is_add_clock = s.clock.is_named = 1, p.is_named_add_clock_enque_add_clock = true;
         p.add_turn_head_ship_by_plan_add_clock = "H1";
       },
       6, "正常", 0},
      {"named and added clock is named", [](S& s, P&) { s.clock.is_named = s.clock.is_add_clock = 1; }, 3, "正常", 0},
      {"named and added clock is added when the parameter says so",
       [](S& s, P& p) {
         s.clock.is_named = s.clock.is_add_clock = 1, p.is_named_add_clock_enque_add_clock = true;
         // For the same named and added clock the general gate for added clocks does count, unlike
         // the headship list in the case before.
         p.is_worker_append_add_trun_time = true;
       },
       6, "正常", 2},
      {"selected clock is kind 7 and counts", [](S& s, P&) { s.clock.selclock = 1, s.clock.is_named = 1; }, 7, "正常", 2},
      {"overtime technician counts 0 without the overtime gate", [](S& s, P&) { s.worker_queue.is_over_time = 1; }, 2,
       "加班", 0},
      {"overtime technician counts with the overtime gate",
       [](S& s, P& p) { s.worker_queue.is_over_time = 1, p.is_over_time_add_trun_time = true; }, 2, "加班", 2},
      {"overtime named clock needs the named gate too",
       [](S& s, P& p) {
         // The gates add up: overtime is let through, but the clock is also named and that gate is
         // closed, so the result is 0.
         s.worker_queue.is_over_time = 1, s.clock.is_named = 1, p.is_over_time_add_trun_time = true;
       },
       3, "加班", 0},
      {"combined with the headship: overtime counts unless the headship stops it",
       [](S& s, P& p) { s.worker_queue.is_over_time = 1, p.is_setting_turn_time_combine_head_ship = true; }, 2, "加班",
       2},
      {"combined with the headship: a headship stopping overtime counts 0",
       [](S& s, P& p) {
         s.worker_queue.is_over_time = 1, p.is_setting_turn_time_combine_head_ship = true;
         s.headship.is_over_time_stop = s.headship.is_named_stop = 1;
       },
       2, "加班", 0},
      {"combined with the headship: named counts unless the headship stops it",
       [](S& s, P& p) { s.clock.is_named = 1, p.is_setting_turn_time_combine_head_ship = true; }, 3, "正常", 2},
      {"combined with the headship: a headship stopping named counts 0",
       [](S& s, P& p) {
         // When combined with the headship the default turns round: the named clock counts 2
         // without the shop's named gate, and it is the headship's stop mark that brings it to 0.
         s.clock.is_named = 1, p.is_setting_turn_time_combine_head_ship = true, s.headship.is_named_stop = 1;
       },
       3, "正常", 0},
      {"priority technician counts 0 without the priority gate",
       [](S& s, P&) { s.worker_queue.worker_state = 1, s.worker_queue.queue_state = 1; }, 2, "优钟", 0},
      {"priority technician counts with the priority gate",
       [](S& s, P& p) {
         // State 5 counts as priority here just as state 1 does in the case before; only the gate
         // makes the difference between 0 and 2 turns.
         s.worker_queue.worker_state = 5, s.worker_queue.queue_state = 1, p.is_worker_prior_add_trun_time = true;
       },
       2, "优钟", 2},
      {"priority queue state of a serving technician is no priority",
       [](S& s, P&) { s.worker_queue.queue_state = 1, s.worker_queue.is_over_time = 1; }, 2, "加班", 0},
      {"technician without queue row is normal", [](S& s, P&) { s.worker_queue = {}; }, 2, "正常", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Base();
    // A fresh parameter object has its gates closed, so a case names just the ones it opens and
    // nothing carries over from the previous case.
    ShopWorkerQueueParameterDTO p;
    c.set(s, p);
    auto out = Process(s, p);
    ASSERT_EQ(out.save.WorkerQueueStatisticsList.size(), 1u);
    const auto& row = out.save.WorkerQueueStatisticsList[0];
    // The row's queue_state holds the kind of the clock, not the technician's queue state from the
    // snapshot.
    EXPECT_EQ(row.queue_state, c.kind);
    EXPECT_EQ(row.type, c.type);
    EXPECT_EQ(row.type_report, c.type);
    EXPECT_EQ(row.turn_time, c.turns);
  }
}

TEST(QueueStatistics, NewRowFields) {
  auto s = Base();
  // The end lies after the shop time of 10:30 and is still expected in the row: the item's times
  // are taken over as they are.
  s.item->end_datetime = Dt(11);
  s.goods.fall_time = 2;
  auto out = Process(s, {}, At(10, 30));
  ASSERT_EQ(out.save.WorkerQueueStatisticsList.size(), 1u);
  EXPECT_TRUE(out.save.WorkerQueueStatisticsHList.empty());
  const auto& row = out.save.WorkerQueueStatisticsList[0];
  EXPECT_EQ(row.id, "S1");
  EXPECT_EQ(row.worker_id, "W1");
  EXPECT_EQ(row.headship_id, "H1");
  EXPECT_EQ(row.goods_id, "G1");
  EXPECT_EQ(row.goods_full_time, 2);
  EXPECT_EQ(row.consume_worker_id, "K1");
  EXPECT_EQ(row.shop_id, "0101");
  EXPECT_EQ(row.user_id, "U1");
  EXPECT_EQ(row.date_time, Dt(10, 30));
  // A new row is planned from the moment of processing, 10:30, while the start by goods stays the
  // item's own 10:00.
  EXPECT_EQ(row.start_time_by_plan, Dt(10, 30));
  EXPECT_EQ(row.start_time_by_goods, Dt(10));
  EXPECT_EQ(row.end_date_time, Dt(11));
  // Fall time 2 times amount 2.
  EXPECT_EQ(row.turn_time, 4);
  EXPECT_FALSE(out.clear_item_start);
}

// ---- existing rows, technician changes, clocks that do not count, mixed queueing ----

store::WorkerQueueStatistics Existing(const std::string& id, const std::string& worker) {
  store::WorkerQueueStatistics r;
  r.id = id;
  r.worker_id = worker;
  r.headship_id = "H1";
  r.type = r.type_report = "正常";
  r.queue_state = 2;
  r.turn_time = 1;
  r.consume_worker_id = "K1";
  r.shop_id = "0101";
  // User U0, the time 09:00 and 1 turn differ from the U1, 10:30 and 2 turns a new row would get,
  // so the checks can tell kept fields from rewritten ones.
  r.user_id = "U0";
  r.remark = "";
  r.date_time = r.start_time_by_plan = Dt(9);
  return r;
}

store::VirtualStatistics Virtual(const std::string& id, const std::string& headship) {
  store::VirtualStatistics v;
  v.id = id;
  v.worker_id = "W1";
  v.headship_id = headship;
  // The same clock as in Base, so these rows stand for what an earlier run stored for it.
  v.consume_worker_id = "K1";
  v.type = kVirtualMixedType;
  v.turn_time = 1;
  v.date_time = Dt(9);
  return v;
}

std::vector<std::string> Ids(const std::vector<store::VirtualStatistics>& v) {
  std::vector<std::string> out;
  // Packs a row into one text of id, headship, turns and remark. With no remark it ends in a
  // colon, as in V1:H2:2: for a new row in H2.
  for (const auto& x : v) out.push_back(x.id + ":" + x.headship_id + ":" + std::to_string(x.turn_time) + ":" + x.remark);
  return out;
}

struct ChangeCase {
  const char* name;
  std::function<void(ClockStatisticSnapshot&, ShopWorkerQueueParameterDTO&)> set;
  // An ASSERT inside a check leaves only that function, so the loop still goes on to the remaining
  // cases.
  std::function<void(const ClockStatisticOutcome&)> check;
};

TEST(QueueStatistics, ExistingRowsAndMixedQueueing) {
  using S = ClockStatisticSnapshot;
  using P = ShopWorkerQueueParameterDTO;
  using O = ClockStatisticOutcome;
  using V = std::vector<std::string>;
  const std::vector<ChangeCase> cases = {
      {"goods without service minutes writes nothing and deletes the clock's rows",
       [](S& s, P&) {
         // Without service minutes the clock does not count at all, so rows from an earlier run
         // have to go from the current, the cleared and the mixed table alike.
         s.goods.start_times = 0;
         s.current = Existing("S7", "W1"), s.history = Existing("H7", "W1");
         s.virtuals = {Virtual("V7", "H2"), Virtual("V8", "H3")};
       },
       [](const O& o) {
         EXPECT_TRUE(o.save.WorkerQueueStatisticsList.empty());
         EXPECT_TRUE(o.save.WorkerQueueStatisticsHList.empty());
         EXPECT_TRUE(o.save.VirtualStatisticsList.empty());
         EXPECT_EQ(o.save.DeleteWorkerQueueStatisticsIDs, V{"S7"});
         EXPECT_EQ(o.save.DeleteWorkerQueueStatisticsHIDs, V{"H7"});
         EXPECT_EQ(o.save.DeleteVirtualStatisticsIds, (V{"V7", "V8"}));
       }},
      {"clock without goods counts nothing", [](S& s, P&) { s.goods = {}, s.goods_id.clear(); },
       [](const O& o) { EXPECT_TRUE(o.save.WorkerQueueStatisticsList.empty()); }},
      {"unqueued headship without rows does nothing", [](S& s, P&) { s.headship.type = 1; },
       [](const O& o) {
         EXPECT_TRUE(o.save.WorkerQueueStatisticsList.empty());
         EXPECT_TRUE(o.save.DeleteWorkerQueueStatisticsIDs.empty());
       }},
      {"unqueued headship with a row deletes it",
       [](S& s, P&) { s.headship.type = 1, s.current = Existing("S7", "W1"); },
       [](const O& o) {
         EXPECT_TRUE(o.save.WorkerQueueStatisticsList.empty());
         EXPECT_EQ(o.save.DeleteWorkerQueueStatisticsIDs, V{"S7"});
       }},
      {"existing current row is updated in place with the clock's kind and turns",
       [](S& s, P&) { s.current = Existing("S7", "W1"), s.clock.is_named = 1; },
       [](const O& o) {
         ASSERT_EQ(o.save.WorkerQueueStatisticsList.size(), 1u);
         const auto& r = o.save.WorkerQueueStatisticsList[0];
         EXPECT_EQ(r.id, "S7");
         EXPECT_EQ(r.queue_state, 3);
         EXPECT_EQ(r.turn_time, 0);
         // An update keeps when and by whom the row was created and where it was planned. Kind and
         // turns follow the clock as it is now: named without the gate, hence 3 and 0.
         EXPECT_EQ(r.date_time, Dt(9));
         EXPECT_EQ(r.start_time_by_plan, Dt(9));
         EXPECT_EQ(r.user_id, "U0");
         EXPECT_EQ(r.start_time_by_goods, Dt(10));
         EXPECT_EQ(r.remark, "");
       }},
      {"existing cleared row is updated in the cleared table, not the current one",
       [](S& s, P&) { s.current = Existing("S7", "W1"), s.history = Existing("H7", "W1"); },
       [](const O& o) {
         // When the clock has a row in both tables, the cleared one takes the new values, here 2
         // turns; S7 must not be written again beside it.
         EXPECT_TRUE(o.save.WorkerQueueStatisticsList.empty());
         ASSERT_EQ(o.save.WorkerQueueStatisticsHList.size(), 1u);
         EXPECT_EQ(o.save.WorkerQueueStatisticsHList[0].id, "H7");
         EXPECT_EQ(o.save.WorkerQueueStatisticsHList[0].turn_time, 2);
       }},
      {"technician change rewrites worker, remark, type and planned start",
       [](S& s, P&) {
         // The row's W0 against the clock's W1 is what marks a change of technician. The two
         // display numbers are appended to the remark already there, which gives R;101->102.
         auto r = Existing("S7", "W0");
         r.remark = "R;";
         s.current = r;
         s.old_worker_show_id = "101", s.new_worker_show_id = "102";
         s.worker_queue.is_over_time = 1;
       },
       [](const O& o) {
         ASSERT_EQ(o.save.WorkerQueueStatisticsList.size(), 1u);
         const auto& r = o.save.WorkerQueueStatisticsList[0];
         EXPECT_EQ(r.worker_id, "W1");
         EXPECT_EQ(r.remark, "R;101->102");
         EXPECT_EQ(r.type, "加班");
         // Base would give 2 turns, but the new technician is in overtime and that gate is closed.
         EXPECT_EQ(r.turn_time, 0);  // by its new type
         EXPECT_EQ(r.start_time_by_plan, Dt(10, 30));
         EXPECT_EQ(r.date_time, Dt(9));
         EXPECT_FALSE(o.clear_item_start);
       }},
      {"technician change soon after the start clears the item's start",
       [](S& s, P& p) {
         s.current = Existing("S7", "W0");
         // 30 minutes have passed since the start, fewer than the 31 allowed, so the service is
         // timed anew.
         p.is_change_worker_retiming = true, p.waiting_time_for_change_worker_retiming = 31;
       },
       [](const O& o) {
         EXPECT_TRUE(o.clear_item_start);
         ASSERT_EQ(o.save.WorkerQueueStatisticsList.size(), 1u);
         // The row loses its start by goods together with the item; otherwise it would keep a time
         // the item no longer has.
         EXPECT_FALSE(o.save.WorkerQueueStatisticsList[0].start_time_by_goods);
       }},
      {"technician change after the waiting time keeps the item's start",
       [](S& s, P& p) {
         s.current = Existing("S7", "W0");
         // The limit itself is already too late: 30 minutes passed against a waiting time of 30
         // leaves the start alone.
         p.is_change_worker_retiming = true, p.waiting_time_for_change_worker_retiming = 30;
       },
       [](const O& o) {
         EXPECT_FALSE(o.clear_item_start);
         EXPECT_EQ(o.save.WorkerQueueStatisticsList[0].start_time_by_goods, Dt(10));
       }},
      {"goods mixed into another headship writes one mixed row there with the same turns",
       [](S& s, P&) { s.headship_mixeds = {"H2"}; },
       [](const O& o) {
         // The 2 turns are those of the clock's own row, credited once more in H2.
         EXPECT_EQ(Ids(o.save.VirtualStatisticsList), V{"V1:H2:2:"});
         const auto& v = o.save.VirtualStatisticsList[0];
         EXPECT_EQ(v.worker_id, "W1");
         EXPECT_EQ(v.consume_worker_id, "K1");
         EXPECT_EQ(v.goods_id, "G1");
         EXPECT_EQ(v.type, "混排自动加一轮");
         EXPECT_EQ(v.date_time, Dt(10, 30));
         EXPECT_EQ(v.shop_id, "0101");
         EXPECT_TRUE(o.save.DeleteVirtualStatisticsIds.empty());
       }},
      {"existing mixed rows are updated, those of headships no longer mixed deleted",
       [](S& s, P&) {
         s.current = Existing("S7", "W1");
         s.headship_mixeds = {"H2", "H4"};
         s.virtuals = {Virtual("V7", "H2"), Virtual("V8", "H3")};
       },
       [](const O& o) {
         // H2 keeps its key V7 and goes from 1 turn to 2, H4 has no row yet and draws V1, and the
         // row of H3, no longer in the list, is deleted. The result follows the order of the mixed
         // headships.
         EXPECT_EQ(Ids(o.save.VirtualStatisticsList), (V{"V7:H2:2:", "V1:H4:2:"}));
         EXPECT_EQ(o.save.DeleteVirtualStatisticsIds, V{"V8"});
       }},
      {"no mixed headships left deletes the clock's mixed rows",
       [](S& s, P&) { s.virtuals = {Virtual("V7", "H2")}; },
       [](const O& o) {
         EXPECT_TRUE(o.save.VirtualStatisticsList.empty());
         EXPECT_EQ(o.save.DeleteVirtualStatisticsIds, V{"V7"});
       }},
      {"special mix rule: overtime gives no mixed turns",
       [](S& s, P& p) {
         s.headship_mixeds = {"H2"}, s.worker_queue.is_over_time = 1, p.is_over_time_add_trun_time = true;
         p.is_use_speciald_mix_rule = p.is_dont_add_mix_turn_head_ship_by_over_time = true;
       },
       [](const O& o) {
         // The technician's own row still counts 2. The mixed row is written too, with 0 turns and
         // a remark giving the reason, rather than left out.
         EXPECT_EQ(o.save.WorkerQueueStatisticsList[0].turn_time, 2);
         EXPECT_EQ(Ids(o.save.VirtualStatisticsList), V{"V1:H2:0:加班时不增加混排轮数"});
       }},
      {"special mix rule: planned added clock gives no mixed turns",
       [](S& s, P& p) {
         // The gate for added clocks is open, so the 0 in the mixed row comes from the special
         // rule and not from a clock that counts nothing.
         s.headship_mixeds = {"H2"}, s.clock.is_add_clock = 1, p.is_worker_append_add_trun_time = true;
         p.is_use_speciald_mix_rule = p.is_dont_add_mix_turn_head_ship_by_plan_add_clock = true;
       },
       [](const O& o) { EXPECT_EQ(Ids(o.save.VirtualStatisticsList), V{"V1:H2:0:排钟加钟不增加混排轮数"}); }},
      {"special mix rule off: overtime still gives the row's turns",
       [](S& s, P& p) {
         s.headship_mixeds = {"H2"}, s.worker_queue.is_over_time = 1, p.is_over_time_add_trun_time = true;
         // This setting has no effect without the switch for the special rule, so the mixed row
         // gets the full 2 turns.
         p.is_dont_add_mix_turn_head_ship_by_over_time = true;
       },
       [](const O& o) { EXPECT_EQ(Ids(o.save.VirtualStatisticsList), V{"V1:H2:2:"}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Base();
    ShopWorkerQueueParameterDTO p;
    c.set(s, p);
    c.check(Process(s, p, At(10, 30)));
  }
}

TEST(QueueStatistics, KeyAllocationErrorEndsTheClock) {
  auto s = Base();
  // Calls ProcessClockStatistic directly, as Process expects success. Base has no stored row, so a
  // key is needed, and the source's error must come back with its text unchanged.
  StatisticIdSource failing = [](std::string_view) -> Result<std::string> { return Fail(Error::Database("no key")); };
  auto r = ProcessClockStatistic(s, {}, At(10), failing);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "no key");
}

// An overtime technician counts as not in overtime for DontOverTimeMinute minutes after
// the start time of day, while the shop clock is outside the row's own window. Shift times
// are stored on 1900-01-01 in the shop database: only their time of day counts.
TEST(QueueStatistics, RecentOvertimeOutsideTheWindowIsNoOvertime) {
  struct Case {
    const char* name;
    int dont_minutes;
    core::WallTime now;
    int expected_overtime;
  };
  const core::Datetime shift_start(core::WallTime(local_days{year{1900} / 1 / 1}) + hours(10));
  // Running the table for both dates shows that the date part of the start plays no role in the
  // count of minutes.
  for (const auto& start : {Dt(10), shift_start}) {
    store::WorkerQueue q;
    q.is_over_time = 1;
    q.start_time = start;
    // The row's own window ends at 12:00, so 11:00 is inside and 12:30 outside, 150 minutes after
    // the start.
    q.end_date_time = Dt(12);
    // The minutes must be fewer than the limit: 150 is below 180 and lifts the overtime, but not
    // below 120. At 12:29:30 the half minute is rounded up to 150, which is not below 150. At
    // 09:30 the last start was yesterday at 10:00, 1410 minutes ago.
    const std::vector<Case> cases = {
        {"parameter off keeps overtime", 0, At(12, 30), 1},
        {"inside the window keeps overtime", 180, At(11), 1},
        {"outside the window and recent is no overtime", 180, At(12, 30), 0},
        {"a started minute counts whole", 150, At(12, 29) + seconds(30), 1},
        {"outside the window but long ago keeps overtime", 120, At(12, 30), 1},
        {"before the start time of day counts from yesterday's start", 180, At(9, 30), 1},
        {"the day after still counts from the start time of day", 180, At(12, 30) + days(1), 0},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (start == shift_start ? " (shift time on 1900-01-01)" : ""));
      ShopWorkerQueueParameterDTO p;
      p.dont_over_time_minute = c.dont_minutes;
      // The cases share q, so the function has to return the adjusted row and leave q alone: the
      // third case expects 0 and the fourth 1 again.
      EXPECT_EQ(EffectiveWorkerQueue(q, p, c.now).is_over_time, c.expected_overtime);
    }
  }
}

TEST(QueueStatistics, AppendKeepsOrder) {
  WorkerQueueStatisticSaveDTO a, b;
  a.DeleteWorkerQueueStatisticsIDs = {"1"};
  b.DeleteWorkerQueueStatisticsIDs = {"2"};
  b.DeleteVirtualStatisticsIds = {"V"};
  // Entries of b go behind those of a, and a list that was empty in a simply takes over b's.
  a.Append(b);
  EXPECT_EQ(a.DeleteWorkerQueueStatisticsIDs, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(a.DeleteVirtualStatisticsIds, (std::vector<std::string>{"V"}));
}

}  // namespace queue_statistics_test
}  // namespace spa::queue
