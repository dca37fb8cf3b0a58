// The ordering that follows an arrangement in the same adjustment: its keys go behind the
// arrangement's keys and the rows are numbered by walking the combined sorted list, so every
// row counts twice and its later key gives its place.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "queue/dynamic_order.hpp"
#include "queue/fixed_order.hpp"
#include "queue/queue_picture.hpp"
#include "queue_test_util.hpp"

namespace spa::queue {
namespace arranged_order_test {

using namespace testing;

store::Schedule Shift(const std::string& id, int from, int to) {
  store::Schedule s;
  s.id = id;
  s.time = Dt(from);
  s.timeoff = Dt(to);
  s.shop_id = "0101";
  return s;
}

store::Dispose Roster(const std::string& worker, const std::string& day1) {
  store::Dispose d;
  d.work_id = worker;
  d.f1 = day1;
  return d;
}

// A at 1 on the 13:00 shift, B at 2 without roster, C at 3 on the 09:00 shift; D at 1 of H2
// on the 13:00 shift.
QueuePicture Day(bool dynamic) {
  auto p = Shop({"A", "B", "C"}, dynamic);
  p.rows.push_back(Row("D", "H2", 1));
  if (dynamic) p.rows.back().original_index = 0;
  p.workers.push_back(Tech("D"));
  p.loaded = p.rows;
  p.schedules = {Shift("S9", 9, 18), Shift("S13", 13, 22)};
  p.disposes = {Roster("A", "S13"), Roster("C", "S9"), Roster("D", "S13")};
  p.schedule_day = 1;
  return p;
}

struct Case {
  const char* name;
  bool dynamic;
  ArrangeOptions options;
  std::function<void(QueuePicture&)> setup;
  std::string order;                  // H1 by position after
  std::map<std::string, int> current;  // F_CURRENTINDEX after, by technician
};

const core::WallTime kNow = At(8);

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"fixed, by shift start: the shift keys come last, so the shift order holds over the turns",
       false,
       {.is_sort_by_schedule = true},
       [](QueuePicture& p) { p.turn_sums[{"C", "H1"}] = 2; },
       "C A B",
       {{"C", 4}, {"A", 5}, {"B", 6}, {"D", 2}}},
      {"fixed, without the shift sort: the turns decide behind the earlier positions' keys",
       false,
       {},
       [](QueuePicture& p) { p.turn_sums[{"A", "H1"}] = 1; },
       "B C A",
       {{"B", 4}, {"C", 5}, {"A", 6}, {"D", 2}}},
      {"dynamic, by shift start: a technician starting a clock keeps the shift order's place",
       true,
       {.is_sort_by_schedule = true},
       [](QueuePicture& p) { p.clocks = {Clock("C", "H1")}; },
       "C A B",
       {{"C", 4}, {"A", 5}, {"B", 6}, {"D", 2}}},
      {"dynamic, without the shift sort: every row counts for both its keys",
       true,
       {},
       [](QueuePicture& p) { p.clocks = {Clock("C", "H1")}; },
       "A B C",
       {{"A", 2}, {"B", 4}, {"C", 6}, {"D", 2}}},
  };
  return cases;
}

// The adjustment's steps on a picture: the arrangement, then the ordering on its rows with
// its working entries kept.
QueueChanges ArrangeThenOrder(QueuePicture p, const ArrangeOptions& options) {
  ArrangedEntries kept;
  auto arranged = Arrange(p, options, "", kNow, &kept);
  p.rows = std::move(arranged.rows);
  p.arranged = std::move(kept);
  return p.IsDynamic() ? OrderDynamic(p, kNow) : OrderFixed(p, kNow);
}

TEST(ArrangedOrder, CombinedKeys) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto p = Day(c.dynamic);
    c.setup(p);
    auto changes = ArrangeThenOrder(p, c.options);
    EXPECT_EQ(Order(changes.rows), c.order);
    for (const auto& [worker, index] : c.current)
      EXPECT_EQ(RowOf(changes, worker, worker == "D" ? "H2" : "H1").current_index, index) << worker;
  }
}

}  // namespace arranged_order_test
}  // namespace spa::queue
