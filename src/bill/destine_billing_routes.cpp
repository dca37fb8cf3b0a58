/*
 * Opens a bill from a reservation over HTTP, passing the body through reading, checking and
 * billing in that order. One service instance is shared by the requests, which matters because its
 * per-shop locks live inside it. The bill itself is opened through the shared Bill object.
 */
#include "bill/destine_billing_routes.hpp"

#include "bill/destine_billing_service.hpp"
#include "http/envelope.hpp"

namespace spa::bill {

void RegisterDestineBillingRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env,
                                  std::shared_ptr<Bill> bill) {
  auto service = std::make_shared<DestineBillingService>(
      env->db, [bill](store::ReceiveDTO dto) { return bill->AddBill(std::move(dto)); });
  api.POST("/destine_billing", http::Doc("destineService.Billing").Takes(DestineBillDoc()), [service](http::Context& c) {
    http::AppContext a(c);
    auto body = Json::parse(c.req().body, nullptr, false);
    if (body.is_discarded()) return a.BadRequest();
    auto dto = ReadDestineBill(body);
    if (!dto) return a.BadRequest();
    // Missing or overlong parameters answer 500 with kInvalidParams, unlike an unreadable body,
    // which is a bad request.
    if (auto r = CheckDestineBill(*dto); !r) {
      http::MarkErrors({{"DestineBillDTO", "userId, shopId, workerIds"}});
      return a.Response(500, http::kInvalidParams, r.error().message);
    }
    if (auto r = service->Billing(*dto); !r) {
      a.SetError(r.error());
      return a.Response(500, http::kError, r.error().message);
    }
    a.Response(200, http::kSuccess, nullptr);
  });
}

}  // namespace spa::bill
