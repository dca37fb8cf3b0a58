/*
 * Registers the POST route that changes technicians through CheckoutWorkerService, answering a bad
 * request for an unreadable body and the service's error when the change fails.
 */
#include "bill/checkout_worker_routes.hpp"

#include "bill/consume_worker_routes.hpp"
#include "http/envelope.hpp"

namespace spa::bill {

void RegisterCheckoutWorkerRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env,
                                  AppendOrUpdateConsumeWorkerFn append_or_update) {
  // The handler captures this pointer, so one service serves the route's requests.
  auto service = std::make_shared<CheckoutWorkerService>(env->db, std::move(append_or_update));
  // The body is the technician change's record; this change reads its own fields of it.
  api.POST("/checkout/update_worker",
           http::Doc("billConsumeWorkerService.ModifyConsumeWorkerWithCheckout").Takes(BillConsumeWorkerDoc()),
           [service](http::Context& c) {
    http::AppContext a(c);
    // With exceptions off, malformed JSON gives a discarded value, tested below.
    Json body = Json::parse(c.req().body, nullptr, false);
    auto req = ReadCheckoutWorkerRequest(body);
    if (body.is_discarded() || !req) return a.BadRequest();
    if (auto r = service->ModifyConsumeWorkerWithCheckout(*req, body); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });
}

}  // namespace spa::bill
