#include "http/middleware.hpp"

#include <boost/stacktrace.hpp>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "core/datetime.hpp"
#include "http/envelope.hpp"
#include "http/token.hpp"

namespace spa::http {

namespace {

// Access lines go through stdout's own buffer and are flushed a moment later by one thread,
// instead of one write per request; a normal exit flushes what is left.
std::atomic<bool> g_access_pending{false};

void StartAccessFlusher() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::thread([] {
      while (true) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (g_access_pending.exchange(false)) std::fflush(stdout);
      }
    }).detach();
  });
}

// The shop-clock time of the line, formatted once per second and thread.
const char* AccessTime() {
  using namespace std::chrono;
  thread_local long long last = -1;
  thread_local std::string text;
  auto now = app::ShopNow();
  long long sec = duration_cast<seconds>(now.time_since_epoch()).count();
  if (sec != last) {
    last = sec;
    text = core::FormatDateTime(core::WallTime(duration_cast<nanoseconds>(now.time_since_epoch())));
  }
  return text.c_str();
}

}  // namespace

void WriteAccessLine(int status, double elapsed_ms, std::string_view remote, std::string_view method,
                     std::string_view path) {
  StartAccessFlusher();
  char line[512];
  int n = std::snprintf(line, sizeof line, "[HTTP] %s | %3d | %10.3fms | %15.*s | %-7.*s %.*s\n", AccessTime(), status,
                        elapsed_ms, static_cast<int>(std::min<std::size_t>(remote.size(), 64)), remote.data(),
                        static_cast<int>(std::min<std::size_t>(method.size(), 32)), method.data(),
                        static_cast<int>(std::min<std::size_t>(path.size(), 256)), path.data());
  if (n > 0) std::fwrite(line, 1, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1), stdout);
  g_access_pending.store(true, std::memory_order_relaxed);
}

Middleware AccessLog() {
  return [](Context& c, const Next& next) {
    auto start = std::chrono::steady_clock::now();
    next();
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The query string is left out: the login carries the password there.
    WriteAccessLine(c.reply().status, elapsed, c.req().remote, c.req().method, c.req().path);
  };
}

Middleware Recovery() {
  return [](Context& c, const Next& next) {
    auto fault = [&c](const char* what) {
      std::cerr << "[Recovery] panic recovered: " << what << "\n" << boost::stacktrace::stacktrace() << std::flush;
      c.reply().status = 500;
      c.reply().headers.clear();
      c.reply().body.clear();
      c.reply().written = true;
      c.Abort();
    };
    try {
      next();
    } catch (const std::exception& e) {
      fault(e.what());
    } catch (...) {
      fault("unknown fault");
    }
  };
}

Middleware Cors() {
  return [](Context& c, const Next& next) {
    if (c.req().HasHeader("Origin")) {
      Reply& r = c.reply();
      r.SetHeader("Access-Control-Allow-Origin", "*");
      r.SetHeader("Access-Control-Allow-Methods", "POST, GET, OPTIONS, PUT, DELETE,UPDATE");
      r.SetHeader("Access-Control-Allow-Headers",
                  "Authorization, Content-Length, X-CSRF-Token, Token,session,X_Requested_With,Accept, Origin, Host, "
                  "Connection, Accept-Encoding, Accept-Language,DNT, X-CustomHeader, Keep-Alive, User-Agent, "
                  "X-Requested-With, If-Modified-Since, Cache-Control, Content-Type, Pragma");
      r.SetHeader("Access-Control-Expose-Headers",
                  "Content-Length, Access-Control-Allow-Origin, Access-Control-Allow-Headers,Cache-Control,Content-"
                  "Language,Content-Type,Expires,Last-Modified,Pragma,FooBar");
      r.SetHeader("Access-Control-Max-Age", "172800");
      r.SetHeader("Access-Control-Allow-Credentials", "false");
    }
    if (c.req().method == "OPTIONS") c.Json(200, "\"Options Request!\"");
    next();
  };
}

Middleware TokenCheck(std::string jwt_secret) {
  return [secret = std::move(jwt_secret)](Context& c, const Next& next) {
    std::string token = c.req().Header("Authorization");
    int code = kSuccess;
    if (token.empty()) {
      code = kInvalidParams;
    } else {
      switch (http::CheckToken(token, secret)) {
        case TokenStatus::kOk: break;
        case TokenStatus::kInvalid: code = kErrorAuthCheckTokenFail; break;
        case TokenStatus::kExpired: code = kErrorAuthCheckTokenTimeout; break;
      }
    }
    if (code != kSuccess) {
      c.Json(401, Envelope(code, nullptr, code));
      c.Abort();
      return;
    }
    next();
  };
}

}  // namespace spa::http
