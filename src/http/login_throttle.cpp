#include "http/login_throttle.hpp"

namespace spa::http {
namespace {
// Names are at most 50 characters, so this bounds the table to a few megabytes even when
// every attempt uses a new name.
constexpr std::size_t kMaxNames = 20000;
}  // namespace

LoginThrottle::Verdict LoginThrottle::Check(const std::string& name) {
  auto now = app::UtcNow();
  std::lock_guard lk(mu_);
  auto it = names_.find(name);
  if (it == names_.end()) return Verdict::kAllowed;
  Entry& e = it->second;
  if (e.locked_until != app::SysTime{}) {
    if (now < e.locked_until) {
      if (e.refusal_logged) return Verdict::kRefusedQuiet;
      e.refusal_logged = true;
      return Verdict::kRefused;
    }
    names_.erase(it);  // the lock is over: a fresh count
  }
  return Verdict::kAllowed;
}

void LoginThrottle::Failed(const std::string& name) {
  auto now = app::UtcNow();
  std::lock_guard lk(mu_);
  if (names_.size() >= kMaxNames && !names_.contains(name)) Prune(now);
  Entry& e = names_[name];
  if (e.locked_until != app::SysTime{}) return;  // already locked
  while (!e.failures.empty() && now - e.failures.front() >= limits_.window) e.failures.pop_front();
  e.failures.push_back(now);
  if (static_cast<int>(e.failures.size()) >= limits_.max_failures) {
    e.locked_until = now + limits_.lock;
    e.failures.clear();
  }
}

void LoginThrottle::Succeeded(const std::string& name) {
  std::lock_guard lk(mu_);
  names_.erase(name);
}

void LoginThrottle::Prune(app::SysTime now) {
  std::erase_if(names_, [&](const auto& kv) {
    const Entry& e = kv.second;
    if (e.locked_until != app::SysTime{}) return now >= e.locked_until;
    return e.failures.empty() || now - e.failures.back() >= limits_.window;
  });
  // Still full of fresh names: forget the counts that have not locked anything.
  if (names_.size() >= kMaxNames) {
    std::erase_if(names_, [](const auto& kv) { return kv.second.locked_until == app::SysTime{}; });
  }
}

}  // namespace spa::http
