#pragma once
// VopRemoteService: the client every call to the chain's cloud REST services goes through.
// It sends JSON, returns the raw answer body and turns failed answers into readable errors;
// callers decode the answer themselves. Calls block (up to the time-out): run them on the
// worker pool. One value may be used from many threads at once.
#include <chrono>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace spa::cloud {

inline constexpr std::string_view kServerBusy = "服务器太忙了，请稍后再试！";

struct VopRemoteService {
  std::string url;    // the full address of one call
  std::string token;  // sent unchanged as "Authorization"; empty: no such header
  std::chrono::milliseconds timeout{15000};  // the whole exchange
  std::string ca_file = DefaultCaFileForClients();

  // may_have_acted, when given, is set on a failure: true only when the request was sent and
  // its answer was lost (time-out, broken connection), false when it never left (no
  // connection, unknown name, TLS failure) or the service answered with an error status.
  Result<std::string> Post(std::string_view body, bool* may_have_acted = nullptr) const;
  Result<std::string> Get() const;

  static std::string DefaultCaFileForClients();
};

// The error of an answer outside 200-207, from its status and body (pure, for tests).
// 401 and 403 give their reason phrase whatever the body.
Error ErrorOfAnswer(long status, std::string_view body);

// The standard reason phrase of an HTTP status ("Bad Gateway"); empty for unknown codes.
std::string_view StatusText(long status);

}  // namespace spa::cloud
