/*
 * Gives each shop its own writer mutex and folds overlapping update requests into one extra run,
 * with mu_ guarding the map and the flags.
 */
#include "queue/shop_runner.hpp"

namespace spa::queue {

ShopRunner::Shop& ShopRunner::Of(const std::string& shop) {
  std::lock_guard lk(mu_);
  auto& s = shops_[shop];
  if (!s) s = std::make_unique<Shop>();
  return *s;
}

std::unique_lock<std::mutex> ShopRunner::Hold(const std::string& shop) { return std::unique_lock(Of(shop).writer); }

void ShopRunner::Request(const std::string& shop, std::function<void()> work) {
  // Of has released mu_ again by now; calling it under the lock below would deadlock.
  Shop& s = Of(shop);
  {
    std::lock_guard lk(mu_);
    if (s.running) {
      s.again = true;
      return;
    }
    s.running = true;
    s.again = false;
  }
  spawn_([this, &s, work = std::move(work)] { Loop(s, work); });
}

void ShopRunner::Loop(Shop& s, const std::function<void()>& work) {
  while (true) {
    {
      std::lock_guard hold(s.writer);
      try {
        work();
      } catch (...) {
        // A failed run must not leave the shop marked as running for ever.
      }
    }
    // One lock covers both flags, so a request gets another run here or starts a new loop.
    std::lock_guard lk(mu_);
    if (!s.again) {
      s.running = false;
      return;
    }
    s.again = false;
  }
}

}  // namespace spa::queue
