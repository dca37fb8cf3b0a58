/*
 * Handles stop requests and service hosting on Windows; on other systems the same functions do
 * nothing or refuse. Console events and service controls both lead to RequestStop, which runs the
 * callback stored by OnStopRequest at most once, on its own thread. In service mode RunAsService
 * hands its thread to the dispatcher, which calls ServiceMain, and that runs the server body and
 * reports its exit status. Status reports depend on g_status_handle, which ServiceMain sets, so in
 * a console process they have no effect. InstallService and UninstallService only talk to the
 * service manager and use none of this state.
 */
#include "app/process.hpp"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "app/self_file.hpp"
#endif

namespace spa::app {

#ifndef _WIN32

void PrepareConsole() {}
void OnStopRequest(std::function<void(std::string_view)>) {}
void BeforeExit(int) {}
bool ServicesSupported() { return false; }
Result<std::string> InstallService() { return Fail(Error::Validation("services are a Windows feature")); }
Result<std::string> UninstallService() { return Fail(Error::Validation("services are a Windows feature")); }
// The same status the Windows version gives when the service dispatcher cannot be started.
int RunAsService(const std::function<int()>&) { return 2; }

#else

namespace {

// Guards g_stop, which is set by the caller of OnStopRequest but read on the threads that deliver
// console events and service controls.
std::mutex g_stop_mu;
std::function<void(std::string_view)> g_stop;
std::atomic<bool> g_stopping{false};
bool g_is_service = false;

SERVICE_STATUS_HANDLE g_status_handle = nullptr;
// Points at the caller's function, not a copy. It stays valid because RunAsService does not return
// while the dispatcher is running.
const std::function<int()>* g_serve = nullptr;
int g_service_exit = 0;

std::wstring WideOf(std::string_view text) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered first. The
  // first call measures and the second fills; with an explicit length, n counts no terminator.
  if (text.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string SystemText(DWORD code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, hence the LocalFree below. Inserts are ignored because there
  // are no arguments to fill placeholders such as %1.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n && buffer) {
    int len = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    text.resize(static_cast<size_t>(len));
    WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(n), text.data(), len, nullptr, nullptr);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  }
  if (buffer) LocalFree(buffer);
  // For example "error 5: Access is denied." on an English system, or just "error 5" when the
  // system has no text for the code.
  return "error " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

// Call it straight after the failed system call, as a later one may replace the thread's last
// error.
Error SystemError(std::string_view what) { return Error::Internal(std::string(what) + ": " + SystemText(GetLastError())); }

// The thread keeps only the pointer, so reason must outlive it; the callers pass string literals.
void RequestStop(const char* reason) {
  std::function<void(std::string_view)> stop;
  {
    std::lock_guard lock(g_stop_mu);
    stop = g_stop;
  }
  // The callback is tested first, so a request arriving before one is registered does not use up
  // the single stop.
  if (!stop || g_stopping.exchange(true)) return;
  // Detached so that the service control handler can return promptly while the shutdown runs.
  std::thread([stop, reason] { stop(reason); }).detach();
}

void SetServiceState(DWORD state, DWORD exit_code = NO_ERROR, DWORD wait_hint_ms = 0) {
  if (!g_status_handle) return;
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  // Stop and shutdown are accepted only while running, so the manager sends no second stop during
  // the pending state.
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  // A non-zero status must be flagged as service-specific for the manager to look at the second
  // field: exit status 1 is reported as ERROR_SERVICE_SPECIFIC_ERROR with the specific code 1.
  status.dwWin32ExitCode = exit_code == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status.dwServiceSpecificExitCode = exit_code;
  status.dwWaitHint = wait_hint_ms;
  SetServiceStatus(g_status_handle, &status);
}

BOOL WINAPI ConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      RequestStop("interrupt");
      return TRUE;
    case CTRL_BREAK_EVENT:
      RequestStop("break");
      return TRUE;
    case CTRL_LOGOFF_EVENT:
      // FALSE passes the event on to the next handler instead of claiming it.
      if (g_is_service) return FALSE;  // a user logging off does not stop a service
      RequestStop("log-off");
      break;
    case CTRL_CLOSE_EVENT:
      RequestStop("console closed");
      break;
    case CTRL_SHUTDOWN_EVENT:
      if (g_is_service) return FALSE;  // the service manager's own shut-down control comes
      RequestStop("system shut-down");
      break;
    default:
      return FALSE;
  }
  // Windows ends the process as soon as this returns: wait here for the stop to end it.
  Sleep(INFINITE);
  return TRUE;
}

void WINAPI ServiceControl(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      // Reported before the stop begins; the other way round, a quick shutdown could report
      // STOPPED and then be overwritten by this pending state. The hint asks the manager to allow
      // 15 seconds.
      SetServiceState(SERVICE_STOP_PENDING, 0, 15000);
      RequestStop(control == SERVICE_CONTROL_STOP ? "service stop" : "system shut-down");
      break;
    default:
      break;
  }
}

void WINAPI ServiceMain(DWORD, LPWSTR*) {
  std::wstring name = WideOf(kServiceName);
  g_status_handle = RegisterServiceCtrlHandlerW(name.c_str(), ServiceControl);
  if (!g_status_handle) return;
  SetServiceState(SERVICE_START_PENDING, 0, 30000);
  // Reported before the body is called, so a long start-up does not hit the manager's start time
  // limit. A failed start therefore shows up as a running service that stops with a non-zero
  // status.
  SetServiceState(SERVICE_RUNNING);
  g_service_exit = (*g_serve)();
  SetServiceState(SERVICE_STOPPED, static_cast<DWORD>(g_service_exit));
}

// Closes the handle at the end of the scope. A copy would close the same handle twice, so keep one
// object per handle.
struct ScHandle {
  SC_HANDLE h = nullptr;
  ~ScHandle() {
    if (h) CloseServiceHandle(h);
  }
};

// Waits until the service reports `state` or the time is up.
bool WaitForState(SC_HANDLE service, DWORD state, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  SERVICE_STATUS status{};
  // The state is checked before the deadline, so there is at least one look even with a zero
  // limit. A failing query ends the wait with false.
  while (QueryServiceStatus(service, &status)) {
    if (status.dwCurrentState == state) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    Sleep(250);
  }
  return false;
}

}  // namespace

void PrepareConsole() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

void OnStopRequest(std::function<void(std::string_view)> stop) {
  {
    std::lock_guard lock(g_stop_mu);
    g_stop = std::move(stop);
  }
  // Registered after the callback is stored, so the first event already finds it.
  SetConsoleCtrlHandler(ConsoleEvent, TRUE);
}

void BeforeExit(int status) {
  // Without this report the manager would see the process vanish while still marked as running and
  // treat it as a crash.
  if (g_status_handle) SetServiceState(SERVICE_STOPPED, static_cast<DWORD>(status));
}

bool ServicesSupported() { return true; }

Result<std::string> InstallService() {
  auto exe = ExecutablePath();
  if (!exe) return Fail(exe.error());
  ScHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE)};
  if (!manager.h) return Fail(SystemError("cannot open the service manager"));
  std::wstring name = WideOf(kServiceName);
  // The quotes keep a path with spaces in one piece; the arguments are part of the registered
  // command, so the manager passes them at each start.
  std::wstring command = L"\"" + exe->wstring() + L"\" -service run";
  ScHandle service{CreateServiceW(manager.h, name.c_str(), L"Spa shop back-office server", SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                  command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr)};
  if (!service.h) return Fail(SystemError("cannot register the service"));

  std::string notes;
  // Started a little after the machine's other automatic services, SQL Server among them.
  SERVICE_DELAYED_AUTO_START_INFO delayed{TRUE};
  // From here on the service exists, so a setting that fails is added to the returned text rather
  // than failing the installation.
  if (!ChangeServiceConfig2W(service.h, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &delayed))
    notes += "\n(delayed start not set: " + SystemText(GetLastError()) + ")";
  // A start that fails (the database not up yet, say) is tried again after 10 seconds.
  SC_ACTION actions[3] = {{SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 60000}};
  SERVICE_FAILURE_ACTIONSW failure{};
  // The failure count starts over after 86400 seconds, one day, without a failure. Failures beyond
  // the third repeat the last action, a restart after 60 seconds.
  failure.dwResetPeriod = 86400;
  failure.cActions = 3;
  failure.lpsaActions = actions;
  if (!ChangeServiceConfig2W(service.h, SERVICE_CONFIG_FAILURE_ACTIONS, &failure))
    notes += "\n(restart on failure not set: " + SystemText(GetLastError()) + ")";
  // By default the restart actions apply only when the process dies without reporting STOPPED.
  // This flag adds the case of STOPPED with a non-zero status, which is how ServiceMain and
  // BeforeExit report a failed run.
  SERVICE_FAILURE_ACTIONS_FLAG on_exit_status{TRUE};
  (void)ChangeServiceConfig2W(service.h, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &on_exit_status);

  // The service database is locked while the manager starts the machine's automatic services
  // (under Wine, about 30 seconds after a new prefix is made): try again for a minute.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!StartServiceW(service.h, 0, nullptr)) {
    DWORD error = GetLastError();
    // Only the locked database is worth waiting for. Another error, or the end of the minute,
    // still returns success with the reason in the text, because the registration stands.
    if (error != ERROR_SERVICE_DATABASE_LOCKED || std::chrono::steady_clock::now() > deadline)
      return "service " + std::string(kServiceName) + " installed; starting it failed: " + SystemText(error) + notes;
    Sleep(500);
  }
  return "service " + std::string(kServiceName) + " installed and started" + notes;
}

Result<std::string> UninstallService() {
  ScHandle manager{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT)};
  if (!manager.h) return Fail(SystemError("cannot open the service manager"));
  std::wstring name = WideOf(kServiceName);
  ScHandle service{OpenServiceW(manager.h, name.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE)};
  if (!service.h) return Fail(SystemError("cannot open service " + std::string(kServiceName)));
  SERVICE_STATUS status{};
  // A refused stop, for instance because the service is not running, is passed over and removal
  // goes ahead. After an accepted stop the service must reach STOPPED first, or it is left
  // registered.
  if (ControlService(service.h, SERVICE_CONTROL_STOP, &status)) {
    if (!WaitForState(service.h, SERVICE_STOPPED, std::chrono::seconds(30)))
      return Fail(Error::Internal("service " + std::string(kServiceName) + " did not stop within 30 seconds"));
  }
  if (!DeleteService(service.h)) return Fail(SystemError("cannot remove service " + std::string(kServiceName)));
  return "service " + std::string(kServiceName) + " stopped and removed";
}

int RunAsService(const std::function<int()>& serve) {
  // Set before the dispatcher starts, so ConsoleEvent already knows to ignore log-off and
  // shut-down events.
  g_is_service = true;
  // A service starts in the system folder; the server's files sit beside the executable.
  if (auto exe = ExecutablePath()) SetCurrentDirectoryW(exe->parent_path().wstring().c_str());
  g_serve = &serve;
  std::wstring name = WideOf(kServiceName);
  SERVICE_TABLE_ENTRYW table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
  // Blocks until the service has stopped. It fails when the process was not started by the service
  // manager, for example when the command is typed in a console.
  if (!StartServiceCtrlDispatcherW(table)) {
    std::fprintf(stderr, "-service run is for the service manager: %s\n", SystemText(GetLastError()).c_str());
    return 2;
  }
  return g_service_exit;
}

#endif

}  // namespace spa::app
