#pragma once
// One computation of a read shared by the requests that want it at the same time.
//
// Every board and queue screen of a shop re-reads the board or the queue on each notice, so a
// single change brings a burst of identical reads. A SharedRead computes such a read once for
// the burst. A caller names the time its request arrived (`since`) and gets a value whose
// computation began at or after that time, so it sees every commit made before it asked, as if
// it had computed the value itself. Callers that arrive while a computation runs that began
// before them wait for it to end and share the next one.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace spa::core {

template <typename Value>
class SharedRead {
 public:
  using Clock = std::chrono::steady_clock;

  // Keeps the last value of at most max_keys keys (shops), the least recent dropped first.
  explicit SharedRead(std::size_t max_keys = 64) : max_keys_(max_keys) {}
  SharedRead(const SharedRead&) = delete;
  SharedRead& operator=(const SharedRead&) = delete;

  std::shared_ptr<const Value> Get(const std::string& key, Clock::time_point since,
                                   const std::function<Value()>& compute) {
    std::unique_lock lk(mu_);
    Entry& e = entries_[key];  // std::map: the reference holds while the entry is pinned
    ++e.users;
    for (;;) {
      if (e.last && e.last_started >= since) {
        --e.users;
        return e.last;
      }
      if (!e.running) break;
      const auto seen = e.generation;
      cv_.wait(lk, [&] { return e.generation != seen; });
    }
    e.running = true;
    const auto started = Clock::now();
    lk.unlock();
    std::shared_ptr<const Value> value;
    try {
      value = std::make_shared<const Value>(compute());
    } catch (...) {
      lk.lock();
      Finish(e, nullptr, started);
      throw;
    }
    lk.lock();
    Finish(e, value, started);
    Trim(key);
    return value;
  }

  // Callers of key waiting for a computation, or computing (tests).
  std::size_t Users(const std::string& key) const {
    std::lock_guard lk(mu_);
    auto it = entries_.find(key);
    return it == entries_.end() ? 0 : it->second.users;
  }

 private:
  struct Entry {
    std::shared_ptr<const Value> last;
    Clock::time_point last_started{};
    bool running = false;
    std::size_t users = 0;       // callers inside Get for this key
    unsigned long generation = 0;  // computations ended
  };

  void Finish(Entry& e, std::shared_ptr<const Value> value, Clock::time_point started) {
    e.running = false;
    if (value) {
      e.last = std::move(value);
      e.last_started = started;
    }
    ++e.generation;
    --e.users;
    cv_.notify_all();
  }

  // Drops the least recent unused keys beyond max_keys_ (the shop id comes from the path).
  void Trim(const std::string& keep) {
    while (entries_.size() > max_keys_) {
      auto oldest = entries_.end();
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == keep || it->second.users > 0 || it->second.running) continue;
        if (oldest == entries_.end() || it->second.last_started < oldest->second.last_started) oldest = it;
      }
      if (oldest == entries_.end()) return;
      entries_.erase(oldest);
    }
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, Entry> entries_;
  std::size_t max_keys_;
};

}  // namespace spa::core
