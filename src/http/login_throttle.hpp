#pragma once
// Guessing passwords is slowed per user name: after a number of wrong passwords within a
// window, every login of that name is refused for a while, the right password too.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/clock.hpp"
#include "http/limits.hpp"

namespace spa::http {

class LoginThrottle {
 public:
  explicit LoginThrottle(LoginLimits limits) : limits_(limits) {}

  enum class Verdict {
    kAllowed,
    kRefused,       // locked; the first refusal of a lock (log it)
    kRefusedQuiet,  // locked; already logged
  };
  // Before checking the password. Times come from the injectable clock.
  Verdict Check(const std::string& name);
  void Failed(const std::string& name);
  void Succeeded(const std::string& name);

 private:
  struct Entry {
    std::deque<app::SysTime> failures;  // the wrong passwords within the window
    app::SysTime locked_until{};
    bool refusal_logged = false;
  };
  void Prune(app::SysTime now);

  LoginLimits limits_;
  std::mutex mu_;
  std::unordered_map<std::string, Entry> names_;
};

}  // namespace spa::http
