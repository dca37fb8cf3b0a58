/*
 * Runs a registry of named timer jobs against real time: jobs bump atomics from other threads
 * while the test thread polls those atomics through WaitFor. Each fixture test gets its own
 * registry and its own string stream, so job counts and announced text start out empty. To show
 * that a job did not run, a test first lets a later marker job go off and then reads the counter.
 * The last test leaves the fixture and fetches the process-wide instance from several threads at
 * once.
 */
#include "cloud/time_task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace spa::cloud {
namespace time_task_test {

using namespace std::chrono_literals;

// Polls until pred holds; generous, since the machine may be loaded.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 20s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class TimeTaskTest : public ::testing::Test {
 protected:
  // A job added after the others with a later due time: once it has run, every earlier
  // timer that was still pending has gone off too.
  void WaitPast(std::chrono::milliseconds delay) {
    // Shared ownership, because the job can outlive this call: if the wait gives up, the function
    // returns while the marker may still fire and write the flag.
    auto done = std::make_shared<std::atomic<bool>>(false);
    registry_.AddTaskWithInterval("marker", delay, [done] { *done = true; });
    ASSERT_TRUE(WaitFor([&] { return done->load(); }));
    std::this_thread::sleep_for(100ms);  // let a job posted just before the marker finish
    // A one-shot job stays counted after it has run, so the marker has to be taken off by hand.
    registry_.RemoveTask("marker");
  }

  // Declared before the registry that is built with it: members are destroyed in reverse order, so
  // the stream outlives the registry.
  std::ostringstream console_;
  TimeTaskService registry_{console_};
};

TEST_F(TimeTaskTest, AddingUnderATakenNameReplacesThePendingJob) {
  std::atomic<int> first{0}, second{0};
  registry_.AddTaskWithInterval("OnlinePay-T001-0101-000001", 300ms, [&] { ++first; });
  registry_.AddTaskWithInterval("OnlinePay-T001-0101-000001", 300ms, [&] { ++second; });
  EXPECT_EQ(registry_.GetTaskNum(), 1);
  ASSERT_TRUE(WaitFor([&] { return second.load() == 1; }));
  // Counting starts after the second job has run, so the first one has had far more than its own
  // 300 ms to show up.
  WaitPast(400ms);
  EXPECT_EQ(first.load(), 0);
  EXPECT_EQ(second.load(), 1);
}

TEST_F(TimeTaskTest, RemovedJobsNeverRunAndUnknownNamesOnlyWriteTheLine) {
  std::atomic<int> runs{0};
  registry_.AddTaskWithInterval("a", 200ms, [&] { ++runs; });
  registry_.AddTask("b", 200ms, [&] { ++runs; });
  registry_.RemoveTask("a");
  registry_.RemoveTask("b");
  registry_.RemoveTask("nobody");
  EXPECT_EQ(registry_.GetTaskNum(), 0);
  EXPECT_FALSE(registry_.CheckTask("a"));
  WaitPast(500ms);
  EXPECT_EQ(runs.load(), 0);
  EXPECT_NE(console_.str().find("| [removed] token [nobody] by Task \n"), std::string::npos) << console_.str();
}

TEST_F(TimeTaskTest, AJobMayRegisterItselfAgainFromItsOwnAction) {
  std::atomic<int> runs{0};
  // Captures itself by reference, so it has to be a named object that outlives its timers. Runs 1
  // and 2 register a successor; run 3 does not, which ends the chain.
  std::function<void()> step = [&] {
    if (++runs < 3) registry_.AddTaskWithInterval("poll", 20ms, step);
  };
  registry_.AddTaskWithInterval("poll", 20ms, step);
  ASSERT_TRUE(WaitFor([&] { return runs.load() == 3; }));
  EXPECT_TRUE(registry_.CheckTask("poll"));
  EXPECT_EQ(registry_.GetTaskNum(), 1);
}

TEST_F(TimeTaskTest, OneShotJobsStayCountedUntilRemoved) {
  std::atomic<int> runs{0};
  registry_.AddTaskWithInterval("x", 10ms, [&] { ++runs; });
  registry_.AddTaskWithInterval("y", 10ms, [&] { ++runs; });
  ASSERT_TRUE(WaitFor([&] { return runs.load() == 2; }));
  EXPECT_EQ(registry_.GetTaskNum(), 2);
  EXPECT_TRUE(registry_.CheckTask("x"));
  registry_.RemoveAll();
  EXPECT_EQ(registry_.GetTaskNum(), 0);
}

TEST_F(TimeTaskTest, RepeatingJobsRunUntilRemoved) {
  std::atomic<int> runs{0};
  registry_.AddTask("tick", 30ms, [&] { ++runs; });
  ASSERT_TRUE(WaitFor([&] { return runs.load() >= 3; }));
  registry_.RemoveTask("tick");
  int after = runs.load();
  // 200 ms is more than six periods of 30 ms, so a timer that survived the removal would overshoot
  // the one extra run allowed.
  WaitPast(200ms);
  EXPECT_LE(runs.load(), after + 1);  // one run may have been on its way when it was removed
}

TEST_F(TimeTaskTest, JobsRunOutsideTheLockAndBesideEachOther) {
  std::atomic<bool> release{false};
  std::atomic<int> runs{0};
  // This job counts after its wait, so a count of 1 before the release can only come from the
  // quick job.
  registry_.AddTaskWithInterval("slow", 10ms, [&] {
    WaitFor([&] { return release.load(); });
    ++runs;
  });
  registry_.AddTaskWithInterval("quick", 20ms, [&] { ++runs; });
  // The registry answers and the second job runs while the first one is still busy.
  ASSERT_TRUE(WaitFor([&] { return runs.load() == 1; }));
  EXPECT_EQ(registry_.GetTaskNum(), 2);
  release = true;
  // Also keeps the locals alive until the slow job, which refers to them, has counted.
  ASSERT_TRUE(WaitFor([&] { return runs.load() == 2; }));
}

TEST_F(TimeTaskTest, AddedJobsAreAnnouncedWithTheirDurationInSeconds) {
  registry_.AddTaskWithInterval("OnlinePay-1", 3s, [] {});
  registry_.AddTask("UpdateVersion", 30min, [] {});
  registry_.RemoveAll();
  // regex_match has to cover the whole text, so a line written by RemoveAll would fail the test
  // too. 30 minutes appear as 1800.
  std::regex added(R"(^\d\d:\d\d:\d\d\| \[ added \] taskName \[OnlinePay-1\] duration=\[ 3\] \n)"
                   R"(\d\d:\d\d:\d\d\| \[ added \] taskName \[UpdateVersion\] duration=\[1800\] \n$)");
  EXPECT_TRUE(std::regex_match(console_.str(), added)) << console_.str();
}

TEST(GetTimeTaskIns, IsOneInstanceForEveryCaller) {
  std::vector<TimeTaskService*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own slot of a vector sized beforehand, so no lock is needed; the joins
  // come before the reads.
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &GetTimeTaskIns(); });
  for (auto& t : threads) t.join();
  for (auto* p : seen) EXPECT_EQ(p, seen[0]);
}

}  // namespace time_task_test
}  // namespace spa::cloud
