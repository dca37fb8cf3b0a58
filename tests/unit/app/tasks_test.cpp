// The worker pool under concurrent posting: every task runs exactly once, work posted to an
// idle pool is never left waiting, a blocked worker does not hold back the others, and a
// stop runs what was queued.
#include "app/tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace spa::app {
namespace tasks_test {

using namespace std::chrono_literals;

// Counts finished tasks and lets a test wait for a number of them, with a generous bound.
class Done {
 public:
  void Add() {
    std::lock_guard lk(mu_);
    ++n_;
    cv_.notify_all();
  }
  bool WaitFor(long n, std::chrono::seconds limit = 60s) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return n_ >= n; });
  }
  long count() {
    std::lock_guard lk(mu_);
    return n_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  long n_ = 0;
};

class TasksTest : public ::testing::Test {
 protected:
  void SetUp() override { StartWorkers(4); }
  void TearDown() override { StopWorkers(); }
};

TEST_F(TasksTest, TasksPostedFromManyThreadsRunExactlyOnce) {
  constexpr int kPosters = 4;
  constexpr int kPerPoster = 20000;
  auto runs = std::make_shared<std::vector<std::atomic<int>>>(kPosters * kPerPoster);
  Done done;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kPerPoster; ++i) {
        Go([runs, &done, k = p * kPerPoster + i] {
          (*runs)[k].fetch_add(1);
          done.Add();
        });
        if (i % 1000 == 0) std::this_thread::sleep_for(100us);  // let the pool run dry now and then
      }
    });
  }
  for (auto& t : posters) t.join();
  ASSERT_TRUE(done.WaitFor(kPosters * kPerPoster)) << done.count();
  for (std::size_t k = 0; k < runs->size(); ++k) ASSERT_EQ((*runs)[k].load(), 1) << k;
  StopWorkers();  // before what the tasks point at goes
}

TEST_F(TasksTest, WorkPostedToAnIdlePoolIsTakenEveryTime) {
  // Each task is posted only after the previous one ran and the pool went quiet again, so a
  // wake-up lost between a worker's last look at the queue and its sleep would hang here.
  Done done;
  for (int i = 0; i < 300; ++i) {
    Go([&done] { done.Add(); });
    ASSERT_TRUE(done.WaitFor(i + 1, 30s)) << "task " << i << " never ran";
    if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(i % 200));
  }
  StopWorkers();
}

TEST_F(TasksTest, TasksPostedByTasksRun) {
  Done done;
  std::function<void(int)> chain = [&](int left) {
    done.Add();
    if (left > 0) Go([&chain, left] { chain(left - 1); });
  };
  for (int c = 0; c < 8; ++c) Go([&chain] { chain(999); });
  ASSERT_TRUE(done.WaitFor(8 * 1000)) << done.count();
  StopWorkers();
}

TEST_F(TasksTest, ABlockedWorkerDoesNotHoldBackTheOthers) {
  // Three workers wait for a release that only the last task gives: each later task must
  // reach a worker of its own, not queue behind the blocked ones.
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  Done done;
  for (int i = 0; i < 3; ++i) {
    Go([&] {
      std::unique_lock lk(mu);
      cv.wait_for(lk, 60s, [&] { return released; });
      done.Add();
    });
  }
  Go([&] {
    {
      std::lock_guard lk(mu);
      released = true;
    }
    cv.notify_all();
    done.Add();
  });
  ASSERT_TRUE(done.WaitFor(4, 30s)) << done.count();
  StopWorkers();
}

TEST(Tasks, StopRunsWhatWasQueuedAndLaterWorkStillRuns) {
  StartWorkers(2);
  Done done;
  std::atomic<int> ran{0};
  for (int i = 0; i < 1000; ++i) Go([&] { ran.fetch_add(1); });
  StopWorkers();
  EXPECT_EQ(ran.load(), 1000);
  Go([&] { done.Add(); });  // without the pool: on a thread of its own
  ASSERT_TRUE(done.WaitFor(1, 30s));
  StartWorkers(2);  // and the pool starts again
  Go([&] { done.Add(); });
  ASSERT_TRUE(done.WaitFor(2, 30s));
  StopWorkers();
}

}  // namespace tasks_test
}  // namespace spa::app
