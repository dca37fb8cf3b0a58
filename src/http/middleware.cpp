/*
 * Supplies the layers that wrap request handling: access logging, exception recovery, cross-origin
 * headers and the token check. Each factory returns a callable that works by what it does before,
 * after or instead of calling next. AccessLog times the rest of the chain and passes the figures
 * to WriteAccessLine, which formats into a stack buffer and leaves the flush to a background
 * thread. Recovery turns an exception from inside next into a 500, so it covers only the layers
 * placed after it.
 */
#include "http/middleware.hpp"

#include <boost/stacktrace.hpp>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <charconv>
#include <chrono>
#include <cmath>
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
        // The flag is cleared before the flush and raised after a write, so a line written while
        // the flush runs raises it again and goes out in the next round, about 100 ms later.
        if (g_access_pending.exchange(false)) std::fflush(stdout);
      }
    }).detach();
  });
}

// The shop-clock time of the line, formatted once per second and thread.
const char* AccessTime() {
  using namespace std::chrono;
  // Each thread has its own cache, so no lock is needed; the returned pointer holds until the same
  // thread's next call.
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

namespace {

// Right-aligns (or left-aligns) text in a field of the given width, like printf's "%*s".
char* Pad(char* p, std::string_view text, std::size_t width, bool left) {
  // Text longer than width is copied whole, never cut, so the buffer must have room for the longer
  // of the two.
  std::size_t fill = text.size() < width ? width - text.size() : 0;
  if (!left) p = std::fill_n(p, fill, ' ');
  p = std::copy(text.begin(), text.end(), p);
  if (left) p = std::fill_n(p, fill, ' ');
  return p;
}

// "%10.3f" of the elapsed milliseconds from whole microseconds; false when the value is out of
// the plain range or so near a rounding tie that only printf itself rounds it the same way.
bool FormatMillis(double ms, char* field, std::size_t& size) {
  // Written as a negation so that NaN, for which both comparisons are false, is refused too.
  if (!(ms >= 0 && ms < 1e9)) return false;
  double us = ms * 1000;
  double whole = std::floor(us);
  double frac = us - whole;
  // 1.2345 ms is 1234.5 us, a tie that the multiplication may have shifted to either side, so it
  // is left to printf.
  if (std::fabs(frac - 0.5) < 1e-6) return false;
  // 12.3456 ms gives whole 12345 and frac 0.6, so micros is 12346 and the field reads "12.346"
  // after four spaces.
  auto micros = static_cast<unsigned long long>(whole) + (frac > 0.5 ? 1 : 0);
  char digits[32];
  char* end = std::to_chars(digits, digits + sizeof digits, micros / 1000).ptr;
  unsigned rest = static_cast<unsigned>(micros % 1000);
  *end++ = '.';
  *end++ = static_cast<char>('0' + rest / 100);
  *end++ = static_cast<char>('0' + rest / 10 % 10);
  *end++ = static_cast<char>('0' + rest % 10);
  size = static_cast<std::size_t>(Pad(field, std::string_view(digits, static_cast<std::size_t>(end - digits)), 10, false) - field);
  return true;
}

}  // namespace

std::size_t FormatAccessLine(char* line, std::size_t capacity, std::string_view time, int status, double elapsed_ms,
                             std::string_view remote, std::string_view method, std::string_view path) {
  remote = remote.substr(0, 64);
  method = method.substr(0, 32);
  path = path.substr(0, 256);
  char ms_field[40];
  std::size_t ms_size = 0;
  // The hand-written path does not check the space left as it goes, so these conditions must
  // guarantee it. Other input takes the snprintf call below, which has the same layout.
  if (capacity == 512 && time.size() <= 64 && status >= 0 && status <= 999 && FormatMillis(elapsed_ms, ms_field, ms_size)) {
    // Everything fits: 64 + 3 + 40 + 64 + 32 + 256 and the separators stay under 512.
    char* p = line;
    p = std::copy_n("[HTTP] ", 7, p);
    p = std::copy(time.begin(), time.end(), p);
    p = std::copy_n(" | ", 3, p);
    char code[4];
    char* code_end = std::to_chars(code, code + sizeof code, status).ptr;
    p = Pad(p, std::string_view(code, static_cast<std::size_t>(code_end - code)), 3, false);
    p = std::copy_n(" | ", 3, p);
    p = std::copy_n(ms_field, ms_size, p);
    p = std::copy_n("ms | ", 5, p);
    p = Pad(p, remote, 15, false);
    p = std::copy_n(" | ", 3, p);
    p = Pad(p, method, 7, true);
    *p++ = ' ';
    p = std::copy(path.begin(), path.end(), p);
    *p++ = '\n';
    return static_cast<std::size_t>(p - line);
  }
  int n = std::snprintf(line, capacity, "[HTTP] %.*s | %3d | %10.3fms | %15.*s | %-7.*s %.*s\n",
                        static_cast<int>(time.size()), time.data(), status, elapsed_ms, static_cast<int>(remote.size()),
                        remote.data(), static_cast<int>(method.size()), method.data(), static_cast<int>(path.size()),
                        path.data());
  // snprintf returns the length the full text would have had. A text of 600 characters in 512
  // bytes is cut, and 511 is the number really stored.
  if (n <= 0 || capacity == 0) return 0;
  return std::min<std::size_t>(static_cast<std::size_t>(n), capacity - 1);
}

void WriteAccessLine(int status, double elapsed_ms, std::string_view remote, std::string_view method,
                     std::string_view path) {
  StartAccessFlusher();
  char line[512];
  std::size_t n = FormatAccessLine(line, sizeof line, AccessTime(), status, elapsed_ms, remote, method, path);
  if (n > 0) std::fwrite(line, 1, n, stdout);
  g_access_pending.store(true, std::memory_order_relaxed);
}

Middleware AccessLog() {
  return [](Context& c, const Next& next) {
    // From the moment the whole request was read: the wait for a free worker counts too.
    auto start = std::min(std::chrono::steady_clock::now(), c.req().received);
    // An exception passing through here would skip the log line, so Recovery has to run inside
    // this layer for a failed request to be logged.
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
      // Whatever the handler had already put into the reply is dropped, so the client gets an
      // empty 500 and not half an answer with stale headers.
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
    // The chain goes on after this answer. The router writes its 404 only to a reply not yet
    // marked written.
    if (c.req().method == "OPTIONS") c.Json(200, "\"Options Request!\"");
    next();
  };
}

Middleware TokenCheck(std::string jwt_secret) {
  return [secret = std::move(jwt_secret)](Context& c, const Next& next) {
    // The header's whole value is passed on as the token; no scheme word such as "Bearer" is
    // stripped here.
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
    // The HTTP status is 401 for each kind of refusal, and the code in the envelope tells them
    // apart. Returning without calling next is also what Router::Admit reads as a refusal.
    if (code != kSuccess) {
      c.Json(401, Envelope(code, nullptr, code));
      c.Abort();
      return;
    }
    next();
  };
}

}  // namespace spa::http
