// Proposals for waiting clocks, the next-technician board and the reordering of waiting
// clocks, on hand-made snapshots.
#include <gtest/gtest.h>

#include "queue/clock_prior_queue.hpp"

namespace spa::queue {
namespace clock_prior_queue_test {

// Runs the waiting-clock logic on values built in memory, without a database. Entry makes a
// technician's queue row, Waiting a clock and Assist the goods and headship names around them. The
// filled ClockAssist goes to ProposeTechnicians, and the board test hands those proposals on to
// BuildNextBell together with the same ClockAssist, so the two must agree. ReorderWaiting stands
// apart and works on a plain list of slots.
PriorViewEntry Entry(std::string id, std::string sex, int state, int remain, int index,
                     std::string headship = "01") {
  // The id is copied, not moved, because the next element still reads it. The values must follow
  // the member order of PriorViewEntry.
  return {id, "S" + id, std::move(headship), std::move(sex), state, remain, index};
}

store::AppointConsumeWorker Waiting(std::string id, std::string plan, int stop = 0, std::string goods = "G1",
                                    std::string headship = "01") {
  store::AppointConsumeWorker c;
  c.id = std::move(id);
  // The plan is a placeholder for the wanted sex, 女, 男 or 随意, and not a technician's id.
  c.worker_id = std::move(plan);
  c.is_stop_walkthrough = stop;
  c.goods_id = std::move(goods);
  c.headship_id = std::move(headship);
  return c;
}

ClockAssist Assist(double minutes) {
  ClockAssist a;
  store::Goods g;
  g.id = "G1";
  // The length of the goods is what a proposed clock adds to a technician's load.
  g.start_times = minutes;
  a.goods_list = {g};
  a.headship_names = {{"01", "足疗技师"}, {"02", "按摩技师"}};
  return a;
}

TEST(PriorQueue, SecondClockGoesToWhoeverFinishesFirst) {
  struct Case {
    const char* name;
    double minutes;
    const char* second;
  };
  const Case cases[] = {
      {"the idle one's new load exceeds the busy one's: the busy one", 45, "B"},
      {"the idle one's new load is below the busy one's: the idle one again", 5, "A"},
      {"equal loads go by queue position: the busy one stands first", 10, "B"},
  };
  for (const auto& c : cases) {
    auto a = Assist(c.minutes);
    // B is busy for 10 more minutes at position 1 and A is idle at position 2. The first clock
    // goes to A, as 0 is less than 10. A's load then becomes the goods' minutes: 45 exceeds 10 and
    // gives B, 5 gives A again, and 10 ties, so position decides for B.
    a.worker_queues = {Entry("B", "女", store::kWorkerServing, 10, 1),
                       Entry("A", "女", store::kWorkerIdle, 0, 2)};
    a.waiting = {Waiting("K1", "女"), Waiting("K2", "女")};
    auto out = ProposeTechnicians(a);
    ASSERT_EQ(out.size(), 2u) << c.name;
    EXPECT_EQ(out[0].prior_worker_id, "A") << c.name;
    EXPECT_FALSE(out[0].is_working) << c.name;
    EXPECT_EQ(out[1].prior_worker_id, c.second) << c.name;
  }
}

TEST(PriorQueue, WhoMayBeProposed) {
  struct Case {
    const char* name;
    std::function<void(ClockAssist&)> arrange;
    const char* expected;
  };
  const Case cases[] = {
      {"sex must match the placeholder", [](ClockAssist& a) { a.waiting[0].worker_id = "男"; }, "M"},
      {"any sex for 随意", [](ClockAssist& a) { a.waiting[0].worker_id = "随意"; }, "F"},
      {"another headship never", [](ClockAssist& a) { a.waiting[0].headship_id = "02"; }, ""},
      {"a paused clock gets nobody", [](ClockAssist& a) { a.waiting[0].is_stop_walkthrough = 1; }, ""},
      {"an excluded goods skips the technician",
       [](ClockAssist& a) {
         // The entry names F together with G1 and thereby rules her out. M is no substitute, since
         // the clock asks for 女, so nobody is left.
         a.worker_skills.push_back({"k", "F", "01", "G1", "0101", ""});
       },
       ""},
      {"trait bits must be shared", [](ClockAssist& a) { a.goods_list[0].headship_trait = 4; }, ""},
      {"shared trait bits pass",
       [](ClockAssist& a) {
         // 4 and 6 share the bit 4, so F passes. In the case before she has no traits at all and
         // fails.
         a.goods_list[0].headship_trait = 4;
         a.worker_traits["F"] = 6;
       },
       "F"},
      {"overtime idle only when shown",
       [](ClockAssist& a) {
         a.worker_queues[0].worker_state = store::kWorkerOvertimeIdle;
         a.prior_show_over_time_worker = true;
       },
       "F"},
      {"overtime idle hidden",
       [](ClockAssist& a) { a.worker_queues[0].worker_state = store::kWorkerOvertimeIdle; }, ""},
      {"stopped technicians never",
       [](ClockAssist& a) { a.worker_queues[0].worker_state = store::kWorkerStopped; }, ""},
  };
  for (const auto& c : cases) {
    auto a = Assist(30);
    // Unchanged, this setup would propose F: she is idle, stands first and matches the clock's sex
    // and headship. Each case then alters what its name says.
    a.worker_queues = {Entry("F", "女", store::kWorkerIdle, 0, 1),
                       Entry("M", "男", store::kWorkerIdle, 0, 2)};
    a.waiting = {Waiting("K1", "女")};
    c.arrange(a);
    auto out = ProposeTechnicians(a);
    // A clock that finds nobody still yields a proposal, with an empty technician id.
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].prior_worker_id, c.expected) << c.name;
  }
}

TEST(PriorQueue, Board) {
  auto a = Assist(40);
  a.worker_queues = {
      Entry("A", "女", store::kWorkerIdle, 0, 1),      Entry("B", "男", store::kWorkerIdle, 0, 2),
      Entry("C", "女", store::kWorkerServing, 15, 3),  Entry("D", "男", store::kWorkerServing, 14, 4),
      Entry("E", "男", store::kWorkerServing, 60, 5),  Entry("F", "女", store::kWorkerStopped, 0, 6),
      Entry("G", "女", store::kWorkerIdle, 0, 1, "02")};
  // K1 takes A, the first idle woman. K2 is paused and gets nobody, yet it is counted among the
  // wishes on the board.
  a.waiting = {Waiting("K1", "女"), Waiting("K2", "随意", 1)};
  auto proposals = ProposeTechnicians(a);
  auto board = BuildNextBell(a, proposals);
  // One board per headship. G stands at position 1 of 02 and does not disturb the order in 01.
  ASSERT_EQ(board.size(), 2u);
  const auto& b = board[0];
  EXPECT_EQ(b.headship_id, "01");
  EXPECT_EQ(b.headship_name, "足疗技师");
  EXPECT_EQ(b.pre.female_count, 1);
  EXPECT_EQ(b.pre.any_count, 1);  // the paused clock still counts
  ASSERT_EQ(b.pre.workers.size(), 1u);
  EXPECT_EQ(b.pre.workers[0].worker_show_id, "SA");
  ASSERT_EQ(b.free.workers.size(), 1u);  // A is proposed, so only B is free
  EXPECT_EQ(b.free.workers[0].worker_show_id, "SB");
  EXPECT_EQ(b.free.male_count, 1);
  // 14 minutes still belong to the first section, so D and C lie on either side of its border at
  // 15.
  ASSERT_EQ(b.work[0].workers.size(), 1u);
  EXPECT_EQ(b.work[0].workers[0].worker_show_id, "SD");
  ASSERT_EQ(b.work[1].workers.size(), 1u);  // 15 minutes: the second section
  EXPECT_EQ(b.work[1].workers[0].worker_show_id, "SC");
  EXPECT_EQ(b.work[1].female_count, 1);
  ASSERT_EQ(b.work[4].workers.size(), 1u);
  EXPECT_EQ(b.work[4].workers[0].worker_show_id, "SE");
  EXPECT_EQ(board[1].headship_id, "02");
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test. It
  // pins member names and their order up to the free section.
  EXPECT_EQ(
      ToJson(b).dump().rfind(
          R"({"headshipID":"01","headshipName":"足疗技师","preSection":{"maleCount":0,"feMaleCount":1,"anyCount":1,"workers":[{"workerShowID":"SA","remainMinutes":0,"sex":"女"}]},"freeSection")",
          0),
      0u);
}

TEST(PriorQueue, Reorder) {
  // The slots have no index yet, and K3 is already paused. The list is const, so each call below
  // starts from this same state.
  const std::vector<WaitingSlot> three{{"K1", 0, 0}, {"K2", 0, 0}, {"K3", 0, 1}};
  struct Case {
    const char* name;
    const char* id;
    int op;
    std::vector<int> indices;
    const char* log;
  };
  // Unmoved slots are numbered 200, 300, 400 by place, which leaves room at both ends. K3 put
  // first gets 100 and the last one moved back gets 500, while a move between neighbours swaps
  // their numbers, as with K2 at 200 and K1 at 300.
  const Case cases[] = {
      {"first to the front", "K3", 1, {200, 300, 100}, "预排-优先"},
      {"moving the first forward", "K1", 3, {100, 300, 400}, "预排-前移"},
      {"moving the second forward swaps", "K2", 3, {300, 200, 400}, "预排-前移"},
      {"moving back swaps", "K1", 2, {300, 200, 400}, "预排-后移"},
      {"moving the last back", "K3", 2, {200, 300, 500}, "预排-后移"},
      {"an unknown type changes nothing", "K1", 9, {0, 0, 0}, ""},
  };
  for (const auto& c : cases) {
    auto r = ReorderWaiting(three, c.id, c.op);
    // An unknown type is not an error: the call succeeds with the indices untouched and an empty
    // log text.
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->log_text, c.log) << c.name;
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(r->slots[i].walkthrough_index, c.indices[i]) << c.name << " " << i;
  }
  auto pause = ReorderWaiting(three, "K1", 4);
  ASSERT_TRUE(pause);
  EXPECT_EQ(pause->slots[0].is_stop_walkthrough, 1);
  // Pausing leaves the order alone, so the index stays 0 and no renumbering takes place.
  EXPECT_EQ(pause->slots[0].walkthrough_index, 0);
  EXPECT_EQ(ReorderWaiting(three, "K3", 4).error().message, kAlreadyPaused);
  EXPECT_EQ(ReorderWaiting(three, "K1", 5).error().message, kNotPaused);
  // K3 is the paused slot, so it can be resumed, while pausing it a second time is refused above.
  auto resume = ReorderWaiting(three, "K3", 5);
  ASSERT_TRUE(resume);
  EXPECT_EQ(resume->slots[2].is_stop_walkthrough, 0);
  // The operation itself is valid here. The refusal comes from the id, which is not in the list.
  EXPECT_EQ(ReorderWaiting(three, "K9", 1).error().message, kNotWaiting);
}

}  // namespace clock_prior_queue_test
}  // namespace spa::queue
