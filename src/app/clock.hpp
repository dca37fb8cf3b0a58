#pragma once
// The one source of "now". Tests replace it; nothing else reads the system clock.
#include <chrono>
#include <functional>

#include "core/datetime.hpp"

namespace spa::app {

using SysTime = std::chrono::system_clock::time_point;
// The shop's wall-clock reading (China time, UTC+8), as a value without zone.
using ShopTime = std::chrono::local_time<std::chrono::system_clock::duration>;

// The current instant (for token expiry and anything measured in Unix seconds).
SysTime UtcNow();
// The shop's wall clock: UTC plus eight hours, read as a wall-clock value.
ShopTime ShopNow();
// The shop's wall clock as the date-time values that records hold: as read, and cut to
// whole seconds.
core::WallTime WallNow();
core::Datetime DatetimeNow();
core::Datetime DatetimeNowToSecond();
// Converts an instant to the shop's wall clock.
ShopTime ToShopTime(SysTime t);

// Replaces the clock (tests); an empty function restores the system clock.
void SetClock(std::function<SysTime()> now);

// Sets the clock to a fixed instant for the lifetime of the guard.
class ScopedClock {
 public:
  explicit ScopedClock(SysTime fixed);
  ~ScopedClock();
  void Set(SysTime t);
  void Advance(std::chrono::system_clock::duration d);
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  struct State;
  State* state_;
};

}  // namespace spa::app
