#include "core/shared_read.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace spa::core {
namespace shared_read_test {

using Clock = SharedRead<int>::Clock;

// Counts its computations; each value is the computation's number.
struct Counter {
  std::atomic<int> runs{0};
  std::function<int()> Fn() {
    return [this] { return ++runs; };
  }
};

TEST(SharedRead, GivesEachCallerOnlyAValueComputedAfterItsRequestArrived) {
  SharedRead<int> shared;
  Counter n;
  const auto before = Clock::now();
  EXPECT_EQ(*shared.Get("0101", before, n.Fn()), 1);
  // Asked before that computation began: it will do.
  EXPECT_EQ(*shared.Get("0101", before, n.Fn()), 1);
  // Asked after it: a commit may have come in between, so it is computed again.
  EXPECT_EQ(*shared.Get("0101", Clock::now(), n.Fn()), 2);
  // Another shop has its own value; a request of unknown arrival always gets a fresh one.
  EXPECT_EQ(*shared.Get("0102", before, n.Fn()), 3);
  EXPECT_EQ(*shared.Get("0101", Clock::time_point::max(), n.Fn()), 4);
  EXPECT_EQ(n.runs, 4);
}

TEST(SharedRead, ABurstArrivingDuringAComputationSharesTheNextOne) {
  SharedRead<int> shared;
  std::atomic<int> runs{0};
  std::promise<void> release;
  auto released = release.get_future().share();
  auto compute = [&] {
    int run = ++runs;
    if (run == 1) released.wait();  // the first computation runs until the burst has come
    return run;
  };
  auto first = std::async(std::launch::async, [&] { return *shared.Get("0101", Clock::now(), compute); });
  while (runs == 0) std::this_thread::yield();

  // These requests arrive after the running computation began: it may miss a commit they
  // follow, so they wait for the next one, and share it.
  constexpr int kBurst = 8;
  std::vector<std::future<int>> burst;
  for (int i = 0; i < kBurst; ++i)
    burst.push_back(std::async(std::launch::async, [&] { return *shared.Get("0101", Clock::now(), compute); }));
  while (shared.Users("0101") < 1 + kBurst) std::this_thread::yield();
  release.set_value();

  EXPECT_EQ(first.get(), 1);
  for (auto& f : burst) EXPECT_EQ(f.get(), 2);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(shared.Users("0101"), 0u);
}

TEST(SharedRead, AFailedComputationLeavesTheNextCallerToComputeAgain) {
  SharedRead<int> shared;
  const auto before = Clock::now();
  EXPECT_THROW(shared.Get("0101", before, [] () -> int { throw std::runtime_error("database gone"); }),
               std::runtime_error);
  Counter n;
  EXPECT_EQ(*shared.Get("0101", before, n.Fn()), 1);
  EXPECT_EQ(shared.Users("0101"), 0u);
}

TEST(SharedRead, KeepsTheLastValuesOfAFewShopsOnly) {
  SharedRead<int> shared(2);
  Counter n;
  const auto before = Clock::now();
  for (const char* shop : {"A", "B", "C"}) shared.Get(shop, before, n.Fn());
  EXPECT_EQ(n.runs, 3);
  EXPECT_EQ(*shared.Get("C", before, n.Fn()), 3);  // kept
  EXPECT_EQ(*shared.Get("A", before, n.Fn()), 4);  // the least recent, dropped
}

}  // namespace shared_read_test
}  // namespace spa::core
