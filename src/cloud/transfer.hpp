#pragma once
// One HTTP(S) exchange over libcurl, shared by the cloud clients. Blocking: callers run it on
// the worker pool, never on a network thread. Certificates are always verified.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace spa::cloud {

struct Transfer {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::optional<std::string> body;   // sent as the request body when set
  std::chrono::milliseconds timeout{15000};  // the whole exchange
  std::string ca_file;               // trusted authorities (PEM); empty: the system's store
  bool follow_redirects = false;
  std::uint64_t max_bytes = 0;       // 0: no cap on the answer body
  // When set, the body is handed over piece by piece instead of being collected;
  // returning false aborts the transfer.
  std::function<bool(std::string_view)> sink;
  // With a 401 or 403 answer the body is neither read nor collected.
  bool skip_body_of_auth_failures = false;
};

struct TransferAnswer {
  long status = 0;
  std::string body;
};

// Transport failures (no connection, time-out, refused certificate, cap exceeded) are
// remote errors whose text says what happened; it never holds the address or the headers.
// request_sent, when given, tells whether any byte of the request was written to the peer:
// false after a refused connection, an unknown name or a failed TLS handshake, so the peer
// cannot have acted on it.
Result<TransferAnswer> Perform(const Transfer& t, bool* request_sent = nullptr);

// Percent-encodes a text for a query value (UTF-8 bytes as %XX).
std::string EscapeQueryValue(std::string_view text);

// The address without its query and fragment (for log lines: queries may carry signatures).
std::string UrlForLog(std::string_view url);

// The trusted-authority file that cloud calls use unless they set their own
// (Deploy.ini [Cloud] CaFile). Set once at start.
void SetDefaultCaFile(std::string path);
std::string DefaultCaFile();

}  // namespace spa::cloud
