/*
 * Supplies the current time, either from the system clock or from a replacement function held in a
 * mutex-guarded global. Shop readings all derive from UtcNow by adding a fixed eight hours, so one
 * replacement moves them together. ScopedClock installs a function that reads its own locked
 * state, which Set and Advance change.
 */
#include "app/clock.hpp"

#include <atomic>
#include <memory>
#include <mutex>

namespace spa::app {
namespace {
std::mutex g_mu;
std::shared_ptr<std::function<SysTime()>> g_now;  // null: system clock
constexpr auto kShopOffset = std::chrono::hours(8);
}  // namespace

SysTime UtcNow() {
  std::shared_ptr<std::function<SysTime()>> f;
  {
    std::lock_guard lk(g_mu);
    // Copied under the lock but called outside it, so a replacement may itself call SetClock
    // without deadlock.
    f = g_now;
  }
  return f ? (*f)() : std::chrono::system_clock::now();
}

ShopTime ToShopTime(SysTime t) {
  return ShopTime(t.time_since_epoch() + kShopOffset);
}

ShopTime ShopNow() { return ToShopTime(UtcNow()); }

core::WallTime WallNow() { return core::WallTime(ShopNow()); }
core::Datetime DatetimeNow() { return core::Datetime(WallNow()); }
core::Datetime DatetimeNowToSecond() {
  return core::Datetime(core::WallTime(std::chrono::floor<std::chrono::seconds>(ShopNow())));
}

void SetClock(std::function<SysTime()> now) {
  std::lock_guard lk(g_mu);
  g_now = now ? std::make_shared<std::function<SysTime()>>(std::move(now)) : nullptr;
}

struct ScopedClock::State {
  std::mutex mu;
  SysTime t;
};

ScopedClock::ScopedClock(SysTime fixed) : state_(new State{.mu = {}, .t = fixed}) {
  State* s = state_;
  SetClock([s] {
    std::lock_guard lk(s->mu);
    return s->t;
  });
}

ScopedClock::~ScopedClock() {
  // Uninstalled before its state is deleted; this restores the system clock, not an earlier
  // replacement.
  SetClock({});
  delete state_;
}

void ScopedClock::Set(SysTime t) {
  std::lock_guard lk(state_->mu);
  state_->t = t;
}

void ScopedClock::Advance(std::chrono::system_clock::duration d) {
  std::lock_guard lk(state_->mu);
  state_->t += d;
}

}  // namespace spa::app
