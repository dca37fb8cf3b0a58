#pragma once
// Error reports to a Sentry-protocol service (the store endpoint), sent beside the
// request on a background thread. Nothing is sent when no DSN is configured.
#include <map>
#include <string>

namespace spa::cloud {

struct ErrorReport {
  std::string message;
  std::map<std::string, std::string> tags;
};

// Configures the reporter; an empty DSN disables it. Returns false for a DSN it cannot read.
bool InitErrorReports(const std::string& dsn, const std::string& release);
// Queues a report; never blocks on the network.
void ReportError(ErrorReport report);
// Waits until queued reports are sent or timeout_ms passes (tests, orderly exit).
void FlushErrorReports(int timeout_ms);

}  // namespace spa::cloud
