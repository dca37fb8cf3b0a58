#include "http/middleware.hpp"

#include <boost/stacktrace.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "core/datetime.hpp"
#include "http/envelope.hpp"
#include "http/token.hpp"

namespace spa::http {

Middleware AccessLog() {
  return [](Context& c, const Next& next) {
    auto start = std::chrono::steady_clock::now();
    next();
    auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    using namespace std::chrono;
    auto now = app::ShopNow();
    std::string when = core::FormatDateTime(core::WallTime(duration_cast<nanoseconds>(now.time_since_epoch())));
    // The query string is left out: the login carries the password there.
    char line[512];
    // Method and path are the client's texts: cut, so the line stays whole and small.
    std::snprintf(line, sizeof line, "[HTTP] %s | %3d | %10.3fms | %15s | %-7s %s\n", when.c_str(), c.reply().status,
                  elapsed, c.req().remote.c_str(), log::Cut(c.req().method, 32).c_str(), log::Cut(c.req().path).c_str());
    std::fputs(line, stdout);
    std::fflush(stdout);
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
