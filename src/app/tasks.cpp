#include "app/tasks.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace spa::app {
namespace {

// Work is handed from the network threads to the workers many thousand times a second, and
// putting a thread to sleep and waking it costs more than most requests. So:
// - an idle worker parks on its own wake-up (no herd on one condition, no waker contending
//   with the woken), and the worker idle for the shortest time is woken first (its caches
//   are warm, and the others stay asleep);
// - a worker that runs out of work first watches the queue for a moment before it parks,
//   and while one does, new work wakes nobody: the watcher takes it. It watches by yielding
//   its processor, so a network thread or a busy worker that has something to do goes
//   first; only one worker watches at a time, so an idle server spends next to nothing on it.
class Pool {
 public:
  void Start(std::size_t n) {
    std::lock_guard lk(mu_);
    if (!threads_.empty()) return;
    stopping_ = false;
    for (std::size_t i = 0; i < n; ++i) {
      workers_.push_back(std::make_unique<Worker>());
      threads_.emplace_back([this, w = workers_.back().get()] { Run(*w); });
    }
  }

  // Takes fn only when the pool accepts it.
  bool Post(std::function<void()>& fn) {
    Worker* wake = nullptr;
    {
      std::lock_guard lk(mu_);
      if (threads_.empty() || stopping_) return false;
      queue_.push_back(std::move(fn));
      queued_.store(queue_.size(), std::memory_order_release);
      if (!watching_.load(std::memory_order_acquire) && !parked_.empty()) {
        wake = parked_.back();
        parked_.pop_back();
      }
    }
    if (wake) wake->Wake();
    return true;
  }

  void Stop() {
    std::vector<std::thread> threads;
    std::vector<Worker*> parked;
    {
      std::lock_guard lk(mu_);
      stopping_ = true;
      threads.swap(threads_);
      parked.swap(parked_);
    }
    for (Worker* w : parked) w->Wake();
    for (auto& t : threads) t.join();
    std::lock_guard lk(mu_);
    workers_.clear();
  }

 private:
  struct Worker {
    std::mutex mu;
    std::condition_variable cv;
    bool signalled = false;  // under mu; set by the one who took it off the parked list

    void Wake() {
      {
        std::lock_guard lk(mu);
        signalled = true;
      }
      cv.notify_one();
    }
    void Wait() {
      std::unique_lock lk(mu);
      cv.wait(lk, [this] { return signalled; });
      signalled = false;
    }
  };

  // Under load the next request comes sooner than this; an idle server parks after it.
  static constexpr auto kWatchTime = std::chrono::microseconds(30);

  void Run(Worker& self) {
    std::unique_lock lk(mu_);
    while (true) {
      if (!queue_.empty()) {
        auto fn = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_release);
        // More work than this worker: hand the rest to a parked one, unless someone watches.
        Worker* wake = nullptr;
        if (!queue_.empty() && !watching_.load(std::memory_order_acquire) && !parked_.empty()) {
          wake = parked_.back();
          parked_.pop_back();
        }
        lk.unlock();
        if (wake) wake->Wake();
        RunGuarded(fn);
        fn = nullptr;  // what it captured goes before the next wait
        lk.lock();
        continue;
      }
      if (stopping_) return;
      if (!watching_.load(std::memory_order_relaxed)) {
        watching_.store(true, std::memory_order_release);
        lk.unlock();
        auto until = std::chrono::steady_clock::now() + kWatchTime;
        while (queued_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
          std::this_thread::yield();
        lk.lock();
        watching_.store(false, std::memory_order_release);
        // Work posted while this worker watched woke nobody: this worker takes it now, and
        // wakes a parked one for any more.
        if (!queue_.empty() || stopping_) continue;
      }
      parked_.push_back(&self);
      lk.unlock();
      self.Wait();
      lk.lock();
    }
  }

  static void RunGuarded(const std::function<void()>& fn) {
    try {
      fn();
    } catch (const std::exception& e) {
      // Background work reports its own errors; a fault must not take the pool down.
      std::cerr << "task failed: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "task failed" << std::endl;
    }
  }

  std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  std::atomic<std::size_t> queued_{0};  // queue_.size(), readable without mu_
  std::atomic<bool> watching_{false};   // changed under mu_
  std::vector<Worker*> parked_;         // idle workers, the latest last
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

Pool& ThePool() {
  static Pool* pool = new Pool();  // lives until the process ends
  return *pool;
}

}  // namespace

void StartWorkers(std::size_t threads) { ThePool().Start(threads); }

void Go(std::function<void()> fn) {
  if (ThePool().Post(fn)) return;
  std::thread([fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
    }
  }).detach();
}

void StopWorkers() { ThePool().Stop(); }

}  // namespace spa::app
