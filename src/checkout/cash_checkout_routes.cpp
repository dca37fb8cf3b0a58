/*
 * Connects two POST endpoints to one CashCheckoutService: each handler reads the request body,
 * calls the service and turns its result into a response. An unreadable body is answered before
 * the service is called, and a service error goes through Fail, so the success response follows
 * only a successful call.
 */
#include "checkout/cash_checkout_routes.hpp"

#include "http/envelope.hpp"

namespace spa::checkout {

void RegisterCashCheckoutRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env,
                                CashCheckoutHooks hooks) {
  // Both handlers capture a copy of this shared pointer, so the service lives as long as either
  // route does.
  auto service = std::make_shared<CashCheckoutService>(env->db, std::move(hooks));

  api.POST("/bill/checkout",
           http::Doc("cashCheckoutService.AppendCheckout").Takes(CheckoutDoc()).Answers(http::One(RetCheckoutDoc())),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = ReadCheckoutDTO(c.req().body);
    if (!dto) {
      if (dto.error().kind != ErrorKind::kValidation) return a.BadRequest();
      http::MarkErrors({{"CheckoutDTO", dto.error().message}});
      return a.Response(500, http::kInvalidParams, "请提交正确的参数");
    }
    auto ret = service->AppendCheckout(*dto);
    if (!ret) return a.Fail(ret.error());
    a.Response(200, http::kSuccess, ToJson(*ret));
  });

  api.POST("/update_checkout", http::Doc("checkOut.UpdateCheckOutRelationEntry").Takes(UpdateCheckOutDoc()),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = ReadUpdateCheckOutDTO(c.req().body);
    if (!dto) return a.BadRequest();
    if (auto r = service->UpdateCheckOutRelationEntry(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });
}

}  // namespace spa::checkout
