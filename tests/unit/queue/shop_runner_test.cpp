// The per-shop runner: one run at a time, requests during a run coalesce into one more run,
// and the shop's other writers wait for a run in progress.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

#include "queue/shop_runner.hpp"

namespace spa::queue {
namespace shop_runner_test {

using namespace std::chrono_literals;

struct Threads {
  std::mutex mu;
  std::vector<std::thread> all;
  void Spawn(std::function<void()> f) {
    std::lock_guard lk(mu);
    all.emplace_back(std::move(f));
  }
  ~Threads() { Join(); }
  // Before the runner the threads use goes away.
  void Join() {
    std::unique_lock lk(mu);
    for (std::size_t i = 0; i < all.size(); ++i) {
      auto t = std::move(all[i]);
      lk.unlock();
      if (t.joinable()) t.join();
      lk.lock();
    }
  }
};

// A gate the first run waits at, so requests arrive while it runs.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  bool entered = false;
  void Wait() {
    std::unique_lock lk(mu);
    entered = true;
    cv.notify_all();
    cv.wait(lk, [&] { return open; });
  }
  void WaitEntered() {
    std::unique_lock lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, 30s, [&] { return entered; }));
  }
  void Open() {
    std::lock_guard lk(mu);
    open = true;
    cv.notify_all();
  }
};

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(10ms);
  return done();
}

TEST(ShopRunner, TenRequestsDuringARunGiveOneMoreRun) {
  Gate gate;
  std::atomic<int> runs = 0, running = 0, overlap = 0;
  {
    Threads threads;
    ShopRunner runner([&](std::function<void()> f) { threads.Spawn(std::move(f)); });
    auto work = [&] {
      if (running.fetch_add(1) != 0) overlap++;
      if (runs.fetch_add(1) == 0) gate.Wait();
      running--;
    };
    runner.Request("0101", work);
    gate.WaitEntered();
    for (int i = 0; i < 10; ++i) runner.Request("0101", work);
    gate.Open();
    EXPECT_TRUE(WaitFor([&] { return runs == 2; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(runs, 2);
    // Idle again: the next request runs once more.
    runner.Request("0101", work);
    EXPECT_TRUE(WaitFor([&] { return runs == 3; }));
    threads.Join();
  }
  EXPECT_EQ(overlap, 0);
}

TEST(ShopRunner, ShopsRunIndependently) {
  Gate gate;
  std::atomic<int> other = 0;
  Threads threads;
  ShopRunner runner([&](std::function<void()> f) { threads.Spawn(std::move(f)); });
  runner.Request("0101", [&] { gate.Wait(); });
  gate.WaitEntered();
  runner.Request("0202", [&] { other++; });
  EXPECT_TRUE(WaitFor([&] { return other == 1; }));
  gate.Open();
  threads.Join();
}

TEST(ShopRunner, WritersWaitForARunInProgress) {
  Gate gate;
  std::atomic<bool> finished = false;
  Threads threads;
  ShopRunner runner([&](std::function<void()> f) { threads.Spawn(std::move(f)); });
  runner.Request("0101", [&] {
    gate.Wait();
    std::this_thread::sleep_for(20ms);
    finished = true;
  });
  gate.WaitEntered();
  std::thread opener([&] { gate.Open(); });
  {
    auto hold = runner.Hold("0101");
    EXPECT_TRUE(finished);
  }
  opener.join();
  // A run asked for while a writer holds the shop waits for it.
  std::atomic<int> runs = 0;
  {
    // Another shop: the first one's run may still be finishing its bookkeeping.
    auto hold = runner.Hold("0202");
    runner.Request("0202", [&] { runs++; });
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(runs, 0);
  }
  EXPECT_TRUE(WaitFor([&] { return runs == 1; }));
  threads.Join();
}

TEST(ShopRunner, AFailingRunDoesNotStopLaterRuns) {
  std::atomic<int> runs = 0;
  Threads threads;
  ShopRunner runner([&](std::function<void()> f) { threads.Spawn(std::move(f)); });
  runner.Request("0101", [&] {
    runs++;
    throw std::runtime_error("boom");
  });
  EXPECT_TRUE(WaitFor([&] { return runs == 1; }));
  std::this_thread::sleep_for(20ms);
  runner.Request("0101", [&] { runs++; });
  EXPECT_TRUE(WaitFor([&] { return runs == 2; }));
  threads.Join();
}

}  // namespace shop_runner_test
}  // namespace spa::queue
