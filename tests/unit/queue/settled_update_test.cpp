// Whatever shop an update starts from, the next update of the unchanged shop changes nothing:
// seeded random shops (states, queue states, shifts, remembered places, clocks, parameters)
// through both orderings.
#include <gtest/gtest.h>

#include <random>

#include "queue/dynamic_order.hpp"
#include "queue/fixed_order.hpp"
#include "queue_test_util.hpp"

namespace spa::queue {
namespace settled_update_test {

using namespace testing;

// Builds two to seven technicians in H1 and draws their state freely, without keeping combinations
// consistent: remembered places may repeat, and a shift may start at 18:00 and end at 17:00.
QueuePicture RandomShop(std::mt19937& rng, bool dynamic) {
  // Gives 0 to n - 1. All draws share one engine, so adding or moving a draw changes every shop
  // drawn after it.
  auto pick = [&](int n) { return static_cast<int>(rng() % n); };
  std::vector<std::string> workers;
  int n = 2 + pick(6);
  for (int i = 0; i < n; ++i) workers.push_back("W" + std::to_string(i));
  auto p = Shop(workers, dynamic);
  auto& q = p.parameter;
  q.dynamic_queue_type = std::vector<int>{0, 1, 3, 5}[pick(4)];
  q.is_proir_by_changed_worker = pick(2);
  q.skip_minites_for_dynamic = pick(2) * 5;
  q.skip_minites_for_changed_worker = pick(2) * 10;
  q.schdule_change_model = pick(2);
  q.time_quantum_for_dynamic_queue = pick(3);
  q.is_add_clock_prior = pick(2);
  q.is_worker_named_add_trun_time = pick(2);
  auto& h = p.headships[0];
  h.is_change_model = pick(2);
  h.is_named_prior = pick(2);
  h.is_named_stop = pick(2);
  h.is_over_time_stop = pick(2);
  for (auto& r : p.rows) {
    // State 1 fills three of the eight places, so it comes up more often than each of the others.
    r.worker_state = std::vector<int>{1, 1, 1, 2, 3, 4, 5, 7}[pick(8)];
    r.queue_state = 1 + pick(3);
    r.is_over_time = pick(4) == 0;
    if (pick(3) == 0) {
      r.schedule_id = "S";
      r.start_time = Dt(pick(2) ? 9 : 18);
      r.end_time = Dt(pick(2) ? 17 : 23);
    }
    if (pick(4) == 0) r.original_index = 1 + pick(n);
    if (pick(4) == 0) r.last_index = 1 + pick(n);
    if (pick(4) == 0) r.is_work = 1;
  }
  for (const auto& w : workers) {
    if (pick(3) != 0) continue;
    p.clocks.push_back(Clock(w, "H1", pick(2), pick(2)));
    store::WorkerQueueStatisticsExtend t;
    t.worker_id = w;
    t.headship_id = "H1";
    t.max_start_time_by_plan = t.max_start_time_by_goods = Dt(9, pick(60));
    p.clock_times.push_back(t);
  }
  // Sums run from -1 to 2, and a technician who is not picked has no entry at all.
  for (auto& r : p.rows)
    if (pick(4) == 0) p.turn_sums[{r.worker_id, r.headship_id}] = pick(4) - 1;
  // Shop() copied the rows before they were randomised, so the copy must be renewed last, or the
  // picture would start with changes already pending.
  p.loaded = p.rows;
  return p;
}

TEST(SettledUpdate, TheNextUpdateOfAnUnchangedShopChangesNothing) {
  std::mt19937 rng(20240501);
  const auto now = At(10, 5);
  for (int i = 0; i < 2000; ++i) {
    bool dynamic = i % 2;
    auto picture = RandomShop(rng, dynamic);
    auto order = [&](const QueuePicture& p) { return dynamic ? OrderDynamic(p, now) : OrderFixed(p, now); };
    auto first = order(picture);
    auto next = Next(picture, first);
    // The turns booked by the first update count in the next one, as if stored: a sum of -1 with a
    // booked turn of 1 becomes 0. A missing entry starts from 0.
    for (const auto& s : first.statistics) next.turn_sums[{s.worker_id, s.headship_id}] += s.turn_time;
    auto again = order(next);
    // Stops at the first shop that fails. Its number alone does not rebuild it, because the engine
    // must first draw all the shops before it.
    ASSERT_FALSE(again.Changes(first.rows)) << "shop " << i << (dynamic ? " dynamic" : " fixed");
    ASSERT_TRUE(again.events.empty()) << "shop " << i;
    ASSERT_TRUE(again.statistics.empty()) << "shop " << i;
    // The settled numbering keeps the order the rules gave.
    EXPECT_EQ(Order(again.rows), Order(first.rows));
  }
}

}  // namespace settled_update_test
}  // namespace spa::queue
