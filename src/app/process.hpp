#pragma once
// The process's life on the operating system: the console, requests to stop from outside
// (signals on Linux; the console's Ctrl+C, Ctrl+Break and close, log-off and shut-down, and
// the service manager's stop on Windows), and running as a Windows service.
#include <functional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace spa::app {

// Console output in UTF-8 (a Windows console otherwise shows the Chinese texts in its own
// code page). Nothing to do on Linux.
void PrepareConsole();

// Calls `stop` (once, on a thread of its own) when the process is asked to stop by something
// other than a POSIX signal, which the caller watches itself: on Windows the console's
// close, log-off and shut-down events, Ctrl+Break, and the service manager's stop. `stop`
// must end the process (ExitProcess after a clean shutdown). Nothing to do on Linux.
void OnStopRequest(std::function<void(std::string_view reason)> stop);

// Called right before the process exits on purpose: a service tells the service manager
// it has stopped, with the exit status.
void BeforeExit(int status);

// The Windows service. The name the service manager knows the server by.
inline constexpr std::string_view kServiceName = "SpaServer";

// Registers the running executable as a service that starts with the machine (and is
// started now), or stops and removes it. Errors carry the system's text.
Result<std::string> InstallService();
Result<std::string> UninstallService();

// Runs `serve` as the service's body: hands the main thread to the service manager, reports
// the service running, and calls `serve` on the service's thread after changing to the
// executable's folder (a service starts in the system folder). Returns the exit status.
int RunAsService(const std::function<int()>& serve);

// Whether this build can be a service (Windows).
bool ServicesSupported();

}  // namespace spa::app
