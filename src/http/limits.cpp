/*
 * Turns the optional [HTTP] and [Login] keys of the deployment settings into typed limits. Each
 * value goes through Number, which supplies a default or an error naming the key. The first bad
 * key ends the reading, so a caller gets either a complete set of limits or one error.
 */
#include "http/limits.hpp"

#include <algorithm>
#include <charconv>
#include <string>

namespace spa::http {
namespace {

// A positive whole number from Deploy.ini (sections and keys are kept in lower case), or the
// default when the key is absent.
Result<long long> Number(const app::Settings& s, const std::string& section, const std::string& key, long long def) {
  // Changes only the ASCII letters A to Z, whatever the locale, to match the stored spelling; the
  // error text keeps the mixed-case names.
  auto lower = [](const std::string& t) {
    std::string out;
    for (char c : t) out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    return out;
  };
  auto sec = s.deploy.find(lower(section));
  if (sec == s.deploy.end()) return def;
  auto it = sec->second.find(lower(key));
  // A key that is present with an empty value counts as absent and takes the default.
  if (it == sec->second.end() || it->second.empty()) return def;
  const std::string& v = it->second;
  long long n = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  // The whole text must be digits: "10s" stops at the s and is refused, as are "0", "-5" and a
  // number too large for long long.
  if (ec != std::errc() || p != v.data() + v.size() || n <= 0) {
    return Fail(Error::Validation("Deploy.ini [" + section + "] " + key + " \"" + v +
                                  "\" is not a positive whole number"));
  }
  return n;
}

}  // namespace

Result<HttpLimits> HttpLimitsFromSettings(const app::Settings& s) {
  HttpLimits l;
  // The 10 and 60 passed here override the time-outs set in HttpLimits, so a new default must be
  // changed in both places. The connection and body defaults come from the struct itself.
  auto header = Number(s, "HTTP", "HeaderTimeoutSeconds", 10);
  if (!header) return Fail(header.error());
  auto idle = Number(s, "HTTP", "IdleTimeoutSeconds", 60);
  if (!idle) return Fail(idle.error());
  auto conns = Number(s, "HTTP", "MaxConnections", static_cast<long long>(l.max_connections));
  if (!conns) return Fail(conns.error());
  auto body = Number(s, "HTTP", "MaxBodyBytes", static_cast<long long>(l.max_body_bytes));
  if (!body) return Fail(body.error());
  l.header_timeout = std::chrono::seconds(*header);
  l.idle_timeout = std::chrono::seconds(*idle);
  l.max_connections = static_cast<std::size_t>(*conns);
  l.max_body_bytes = static_cast<std::size_t>(*body);
  return l;
}

Result<LoginLimits> LoginLimitsFromSettings(const app::Settings& s) {
  LoginLimits l;
  auto failures = Number(s, "Login", "MaxFailures", l.max_failures);
  if (!failures) return Fail(failures.error());
  auto window = Number(s, "Login", "WindowSeconds", l.window.count());
  if (!window) return Fail(window.error());
  auto lock = Number(s, "Login", "LockSeconds", l.lock.count());
  if (!lock) return Fail(lock.error());
  // The cap keeps the cast to int in range: 5000000000 becomes 1000000.
  l.max_failures = static_cast<int>(std::min<long long>(*failures, 1000000));
  l.window = std::chrono::seconds(*window);
  l.lock = std::chrono::seconds(*lock);
  return l;
}

}  // namespace spa::http
