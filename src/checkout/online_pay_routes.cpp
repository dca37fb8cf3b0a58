/*
 * Serves the terminal check-in and owns the one watcher of online payments in the process. A
 * check-in is parsed, passed to the gateway at the configured address, and answered with the two
 * fields the terminal keeps. The watcher is built on first use from the server's settings and
 * wired to the task registry, the MQTT publisher and the journal file. Start-up resumes journaled
 * orders through that same instance, so route handlers and resumed orders share one set of
 * followed orders.
 */
#include "checkout/online_pay_routes.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>

#include "app/log.hpp"
#include "checkout/online_pay.hpp"
#include "cloud/time_task.hpp"
#include "cloud/vop_pay.hpp"
#include "core/record.hpp"
#include "http/envelope.hpp"
#include "messaging/mqtt.hpp"

namespace spa::checkout {
namespace {

using http::AppContext;
using http::Context;

constexpr std::string_view kCheckinBaseUnset = "未设置支付网关的终端签到地址";

// The gateway's check-in record and the key the terminal signs it with.
struct TerminalCheckinBody {
  std::string device_id, terminal_sn, os_info, sign_key;
};

// Built once, on the first call, and safe to reach from several threads since it is a
// function-local static. The same record parses the body and documents the route, so a field added
// here appears in both.
const core::Record<TerminalCheckinBody>& TerminalCheckinRecord() {
  using D = TerminalCheckinBody;
  static const core::Record<D> r("TerminalCheckinReqDTO", {
                                                              core::Field<&D::device_id>("deviceId"),
                                                              core::Field<&D::terminal_sn>("terminalSn"),
                                                              core::Field<&D::os_info>("os_info"),
                                                              core::Field<&D::sign_key>("signKey"),
                                                          });
  return r;
}

// What the terminal keeps from its check-in.
const core::Record<cloud::TerminalCheckinResDTO>& TerminalCheckinResRecord() {
  using D = cloud::TerminalCheckinResDTO;
  static const core::Record<D> r("TerminalCheckinResDTO", {
                                                              core::Field<&D::terminal_sn>("terminal_sn"),
                                                              core::Field<&D::terminal_key>("terminal_key"),
                                                          });
  return r;
}

// A body that does not parse is refused before the configuration is looked at, and an unset
// gateway address is reported before anything is sent.
void TerminalCheckin(Context& c, const http::ServerEnv& env) {
  AppContext a(c);
  auto body = TerminalCheckinRecord().Parse(c.req().body);
  if (!body) return a.BadRequest();
  cloud::VopPayService gateway;
  gateway.url = app::IniValue(env.settings.deploy, "Gateway", "CheckinBaseURI");
  if (gateway.url.empty()) return a.Fail(Error::Internal(std::string(kCheckinBaseUnset)));
  cloud::TerminalCheckinReqDTO req;
  req.device_id = body->device_id;
  req.terminal_sn = body->terminal_sn;
  req.os_info = body->os_info;
  // The signing key travels as a separate argument and is not copied into the request DTO.
  auto r = gateway.TerminalCheckin(std::move(req), body->sign_key);
  if (!r) return a.Fail(r.error());
  a.Response(200, http::kSuccess, TerminalCheckinResRecord().Write(*r));
}

}  // namespace

void RegisterOnlinePayRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  // The handler captures the shared pointer by value, which keeps the settings alive for as long
  // as the route exists.
  api.POST("/terminal/check-in",
           http::Doc("vopPayService.TerminalCheckin")
               .Takes(TerminalCheckinRecord().Doc())
               .Answers(http::One(TerminalCheckinResRecord().Doc())),
           [env](Context& c) { TerminalCheckin(c, *env); });
}

std::shared_ptr<OnlinePayWatcher> ServerOnlinePayWatcher(const http::ServerEnv& env) {
  static std::once_flag once;
  static std::shared_ptr<OnlinePayWatcher> watcher;
  // Only the first call builds the watcher; the env of later calls is ignored, so every caller
  // must mean the same server. Should the building throw, the next call tries again.
  std::call_once(once, [&] {
    auto ctx = std::make_shared<OnlinePayContext>();
    ctx->pool = env.db;
    ctx->app_secret = env.settings.app.app_secret;
    ctx->schedule = [](const std::string& name, std::chrono::milliseconds delay, std::function<void()> action) {
      cloud::GetTimeTaskIns().AddTaskWithInterval(name, delay, std::move(action));
    };
    ctx->publish = [](std::string_view topic, std::string_view payload) { mqtt::PublishOnce(topic, payload); };
    // When the limit cannot be read, watch_for keeps the 24 hours set in OnlinePayContext.
    if (auto limit = OnlinePayWatchLimit(env.settings)) ctx->watch_for = *limit;  // checked at start
    std::string file = app::IniValue(env.settings.deploy, "Gateway", "PendingOrdersFile");
    // The journal copies the secret from the context, so app_secret has to be set before this
    // line. The context is handed over last, once it is complete.
    ctx->journal = std::make_shared<PendingOrderJournal>(file.empty() ? "vop-pending.json" : file, ctx->app_secret);
    watcher = std::make_shared<OnlinePayWatcher>(std::move(ctx));
  });
  return watcher;
}

void ResumeOnlinePayments(const http::ServerEnv& env) {
  // This call also builds the watcher when nothing has asked for it yet.
  int n = ServerOnlinePayWatcher(env)->Resume();
  if (n > 0) log::Info("继续查询未完成的在线支付订单", {log::F("数量", static_cast<std::int64_t>(n))});
}

Result<std::chrono::milliseconds> OnlinePayWatchLimit(const app::Settings& settings) {
  std::string text = app::IniValue(settings.deploy, "Gateway", "WatchHours");
  if (text.empty()) return std::chrono::milliseconds(std::chrono::hours(24));
  double hours = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), hours);
  // The whole text must be a number: "24h" stops at the h and " 24" fails on the space. from_chars
  // accepts "inf" and "nan", hence the isfinite test. The cap of 1e6 hours is 3.6e12 ms, well
  // within long long.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(hours) || hours <= 0 || hours > 1e6)
    return Fail(Error::Validation("Deploy.ini [Gateway] WatchHours must be a positive number: " + text));
  // Hours become whole milliseconds: 0.5 gives 1,800,000. A tiny value such as 1e-7 hours is 0.36
  // ms and rounds to 0, so it is raised to 1 and the limit stays positive.
  return std::chrono::milliseconds(std::max<long long>(1, std::llround(hours * 3'600'000.0)));
}

}  // namespace spa::checkout
