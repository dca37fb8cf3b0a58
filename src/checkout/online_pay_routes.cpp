#include "checkout/online_pay_routes.hpp"

#include <mutex>

#include "app/log.hpp"
#include "checkout/online_pay.hpp"
#include "cloud/time_task.hpp"
#include "cloud/vop_pay.hpp"
#include "http/envelope.hpp"
#include "messaging/mqtt.hpp"

namespace spa::checkout {
namespace {

using http::AppContext;
using http::Context;

constexpr std::string_view kCheckinBaseUnset = "未设置支付网关的终端签到地址";

void TerminalCheckin(Context& c, const http::ServerEnv& env) {
  AppContext a(c, "vopPayService.TerminalCheckin");
  Json body = Json::parse(c.req().body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return a.BadRequest();
  cloud::TerminalCheckinReqDTO req;
  std::string sign_key;
  for (auto [key, out] : {std::pair{"deviceId", &req.device_id}, std::pair{"terminalSn", &req.terminal_sn},
                          std::pair{"os_info", &req.os_info}, std::pair{"signKey", &sign_key}}) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) continue;
    if (!it->is_string()) return a.BadRequest();
    *out = it->get<std::string>();
  }
  cloud::VopPayService gateway;
  gateway.url = app::IniValue(env.settings.deploy, "Gateway", "CheckinBaseURI");
  if (gateway.url.empty()) return a.Fail(Error::Internal(std::string(kCheckinBaseUnset)));
  auto r = gateway.TerminalCheckin(req, sign_key);
  if (!r) return a.Fail(r.error());
  a.Response(200, http::kSuccess, cloud::ToJson(*r));
}

}  // namespace

void RegisterOnlinePayRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  api.POST("/terminal/check-in", [env](Context& c) { TerminalCheckin(c, *env); });
}

std::shared_ptr<OnlinePayWatcher> ServerOnlinePayWatcher(const http::ServerEnv& env) {
  static std::once_flag once;
  static std::shared_ptr<OnlinePayWatcher> watcher;
  std::call_once(once, [&] {
    auto ctx = std::make_shared<OnlinePayContext>();
    ctx->pool = env.db;
    ctx->app_secret = env.settings.app.app_secret;
    ctx->schedule = [](const std::string& name, std::chrono::milliseconds delay, std::function<void()> action) {
      cloud::GetTimeTaskIns().AddTaskWithInterval(name, delay, std::move(action));
    };
    ctx->publish = [](std::string_view topic, std::string_view payload) { mqtt::PublishOnce(topic, payload); };
    std::string file = app::IniValue(env.settings.deploy, "Gateway", "PendingOrdersFile");
    ctx->journal = std::make_shared<PendingOrderJournal>(file.empty() ? "vop-pending.json" : file, ctx->app_secret);
    watcher = std::make_shared<OnlinePayWatcher>(std::move(ctx));
  });
  return watcher;
}

void ResumeOnlinePayments(const http::ServerEnv& env) {
  int n = ServerOnlinePayWatcher(env)->Resume();
  if (n > 0) log::Info("继续查询未完成的在线支付订单", {log::F("数量", static_cast<std::int64_t>(n))});
}

}  // namespace spa::checkout
