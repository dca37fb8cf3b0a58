#pragma once
// What one client may hold of the HTTP side: time-outs, connections, body sizes and login
// attempts. Defaults here; a deployment changes them in Deploy.ini [HTTP] and [Login].
#include <chrono>
#include <cstddef>

#include "app/settings.hpp"
#include "core/result.hpp"

namespace spa::http {

struct HttpLimits {
  // A request's header must be complete this long after the connection opens or after its
  // first byte arrives on a kept-alive connection.
  std::chrono::milliseconds header_timeout{std::chrono::seconds(10)};
  // A kept-alive connection without a new request, a body that stalls or a reply the client
  // does not take is closed after this.
  std::chrono::milliseconds idle_timeout{std::chrono::seconds(60)};
  // Open connections. A new client past it makes room: the connection waiting longest for a
  // request (none in progress) is closed. While every connection has a request in progress,
  // new clients wait until one closes or falls idle.
  std::size_t max_connections = 512;
  // A request body larger than this gets 413 unless its route names a larger limit.
  std::size_t max_body_bytes = 1024 * 1024;
  // The pause of the accept loop when the process is out of descriptors.
  std::chrono::milliseconds accept_backoff{50};
};

struct LoginLimits {
  int max_failures = 5;                          // wrong passwords for one name ...
  std::chrono::seconds window{60};               // ... within this time lock the name ...
  std::chrono::seconds lock{60};                 // ... for this long
};

// [HTTP] HeaderTimeoutSeconds, IdleTimeoutSeconds, MaxConnections, MaxBodyBytes; a value that
// is not a positive whole number is an error naming its key.
Result<HttpLimits> HttpLimitsFromSettings(const app::Settings& s);
// [Login] MaxFailures, WindowSeconds, LockSeconds.
Result<LoginLimits> LoginLimitsFromSettings(const app::Settings& s);

}  // namespace spa::http
