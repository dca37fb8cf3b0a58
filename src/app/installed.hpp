#pragma once
// A service installed once at start-up and reached from anywhere afterwards (the queue update,
// the board regeneration, the change notices). Before installation, or after it is cleared,
// Get() gives null and callers do nothing.
#include <memory>
#include <mutex>

namespace spa::app {

template <class T>
class Installed {
 public:
  void Set(std::shared_ptr<T> service) {
    std::lock_guard lk(mu_);
    service_ = std::move(service);
  }
  std::shared_ptr<T> Get() const {
    std::lock_guard lk(mu_);
    return service_;
  }

 private:
  mutable std::mutex mu_;
  std::shared_ptr<T> service_;
};

}  // namespace spa::app
