#include "app/tasks.hpp"

#include <condition_variable>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

namespace spa::app {
namespace {

class Pool {
 public:
  void Start(std::size_t n) {
    std::lock_guard lk(mu_);
    if (!threads_.empty()) return;
    stopping_ = false;
    for (std::size_t i = 0; i < n; ++i) threads_.emplace_back([this] { Run(); });
  }

  bool Post(std::function<void()> fn) {
    {
      std::lock_guard lk(mu_);
      if (threads_.empty() || stopping_) return false;
      queue_.push_back(std::move(fn));
    }
    cv_.notify_one();
    return true;
  }

  void Stop() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lk(mu_);
      stopping_ = true;
      threads.swap(threads_);
    }
    cv_.notify_all();
    for (auto& t : threads) t.join();
  }

 private:
  void Run() {
    while (true) {
      std::function<void()> fn;
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      RunGuarded(fn);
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
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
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
