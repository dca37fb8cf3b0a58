/*
 * Wires the payment endpoints to two services that are built once at registration and then shared
 * by the handlers through shared pointers. Each handler wraps the request in an AppContext, reads
 * its body, calls CashService and turns the result into an envelope or a failure answer. The
 * settings are read here, at registration, so a request works with the values found at that time.
 * The ticket routes get their own service, built from the same two keys.
 */
#include "checkout/cash_routes.hpp"

#include "checkout/cash_service.hpp"
#include "checkout/cash_ticket_routes.hpp"
#include "checkout/online_pay_routes.hpp"
#include "http/envelope.hpp"
#include "http/json_body.hpp"

namespace spa::checkout {

void RegisterCashRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env, RefreshBillsFn refresh) {
  CashServiceOptions options;
  options.app_secret = env->settings.app.app_secret;
  options.short_url_service = app::IniValue(env->settings.deploy, "Cloud", "ShortUrlService");
  options.short_url_base = app::IniValue(env->settings.deploy, "Cloud", "ShortUrlBase");
  options.ecoupon_sign_key = app::IniValue(env->settings.deploy, "Gateway", "ECouponSignKey");
  // The ticket service takes its two keys from options here, before options is moved into
  // CashService below; in the other order it would read moved-from strings.
  RegisterTicketRoutes(api, std::make_shared<CashTicketService>(
                                env->db, CashTicketOptions{options.app_secret, options.ecoupon_sign_key}));
  auto service =
      std::make_shared<CashService>(env->db, ServerOnlinePayWatcher(*env), std::move(refresh), std::move(options));

  api.POST("/consume-order/append-payment", http::Doc("cashService.AppendPayment").Takes(PaymentDoc()),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadPaymentDTO);
    if (!dto) return;
    if (auto r = service->AppendPayment(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });

  api.POST("/consume-order/cancel-payment", http::Doc("cashService.CancelPayment").Takes(CancelPaymentDoc()),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadCancelPaymentDTO);
    if (!dto) return;
    if (auto r = service->CancelPayment(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });

  // The body is a bare list of pay ids.
  api.POST("/consume-order/payment",
           http::Doc("cashService.GetPayments").Takes(core::DocKind::kTexts).Answers(http::ListOf(ProPaymentDoc())),
           [service](http::Context& c) {
    http::AppContext a(c);
    // With exceptions turned off, broken JSON comes back as a discarded value and is answered as a
    // bad request. An empty list passes, while a single entry that is not a string rejects the
    // whole request.
    Json body = Json::parse(c.req().body, nullptr, false);
    if (body.is_discarded() || !body.is_array()) return a.BadRequest();
    std::vector<std::string> ids;
    for (const auto& v : body) {
      if (!v.is_string()) return a.BadRequest();
      ids.push_back(v.get<std::string>());
    }
    Json data = Json::array();
    // GetPayments turns a failed read into an empty list, so such a request is still answered with
    // success and [].
    for (const auto& p : service->GetPayments(ids)) data.push_back(ProPaymentJson(p));
    a.Response(200, http::kSuccess, data);
  });

  api.POST("/consume/wx-pay-url",
           http::Doc("cashService.GetVopWxPayURL").Takes(VopWxPayDoc()).Answers(http::One(VopWxPayResDoc())),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadVopWxPayDTO);
    if (!dto) return;
    auto r = service->GetVopWxPayURL(*dto);
    if (!r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, ToJson(*r));
  });
}

}  // namespace spa::checkout
