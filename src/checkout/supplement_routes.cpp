/*
 * Puts the supplement operations on HTTP: adding, changing, deleting, paying, cancelling a
 * payment, confirming and two lookups. Each handler turns the request into arguments, makes one
 * call to a shared SupplementService and answers with its result or its error, so the business
 * rules stay in the service. The POST handlers read a JSON body through a reader function, while
 * the GET handlers take query parameters. When the body gives no DTO, the handler returns at once
 * and the service is not called.
 */
#include "checkout/supplement_routes.hpp"

#include "checkout/online_pay_routes.hpp"
#include "checkout/supplement_service.hpp"
#include "http/envelope.hpp"
#include "http/json_body.hpp"

namespace spa::checkout {
namespace {

// Starts from an explicit array so that no payments gives [] and not null, which is what a default
// Json value would be. The order of the payments is kept.
Json PaymentsJson(const std::vector<store::TempSupplementPayment>& payments) {
  Json data = Json::array();
  for (const auto& p : payments) data.push_back(SupplementPaymentJson(p));
  return data;
}

// Adapts AddSupplementFromJson to the optional that the body readers here return. A failure
// becomes nullopt, so any detail it carried ends here. Add and update share this reader and
// therefore accept the same body.
std::optional<cloud::AddSupplementDTO> ReadAdd(const Json& body) {
  auto d = cloud::AddSupplementFromJson(body);
  if (!d) return std::nullopt;
  return *d;
}

}  // namespace

void RegisterSupplementRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  // One service is made at registration and captured by each handler, which keeps it alive as long
  // as the routes. Anything stored in it would be shared between requests. It gets the process's
  // watcher, the same one that resumes journaled orders, and this call builds that watcher if it
  // does not exist yet.
  auto service = std::make_shared<SupplementService>(env->db, ServerOnlinePayWatcher(*env));

  api.POST("/supplement/add",
           http::Doc("supplementService.AddSupplement")
               .Takes(cloud::AddSupplementDoc())
               .Answers(http::One(cloud::AddSupplementDoc())),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadAdd);
    if (!dto) return;
    // The DTO is moved into the service, so from here on only r may be used. The answer is built
    // from what the service returned, not from the request.
    auto r = service->AddSupplement(std::move(*dto));
    if (!r) return a.Fail(r.error());
    // This must stay ahead of ToJson, which writes the answer from the same object.
    r->token.clear();  // the terminal's cloud token is not sent back
    a.Response(200, http::kSuccess, cloud::ToJson(*r));
  });

  api.POST("/supplement/update",
           http::Doc("supplementService.UpdateSupplement").Takes(cloud::AddSupplementDoc()),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadAdd);
    if (!dto) return;
    // The DTO is passed without a move, and success carries null as its data: a caller that wants
    // the changed supplement has to fetch it.
    if (auto r = service->UpdateSupplement(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });

  api.POST("/supplement/delete",
           http::Doc("supplementService.DeleteSupplement")
               .Takes(DeleteSupplementDoc())
               .Answers(http::Value(core::DocKind::kText)),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadDeleteSupplementDTO);
    if (!dto) return;
    if (auto r = service->DeleteSupplement(*dto); !r) return a.Fail(r.error());
    // The data is a fixed text, matching the text answer declared for the route, and says nothing
    // about which supplement was deleted.
    a.Response(200, http::kSuccess, std::string(kSupplementDeleted));
  });

  api.POST("/supplement/pay",
           http::Doc("supplementService.AppendSupplementPay")
               .Takes(SupplementPayDoc())
               .Answers(http::ListOf(store::TempSupplementPaymentTable().Doc())),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadSupplementPayDTO);
    if (!dto) return;
    // The service returns a list of payments rather than a single one, and the whole list is sent
    // back.
    auto r = service->AppendSupplementPay(*dto);
    if (!r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, PaymentsJson(*r));
  });

  api.POST("/supplement/cancel-pay",
           http::Doc("supplementService.CancelSupplementPay")
               .Takes(DeleteSupplementPayDoc())
               .Answers(http::ListOf(store::TempSupplementPaymentTable().Doc())),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadDeleteSupplementPayDTO);
    if (!dto) return;
    // Answers in the same form as /supplement/pay, through the same helper, so a change to
    // PaymentsJson reaches both routes. An empty list is still sent as [].
    auto r = service->CancelSupplementPay(*dto);
    if (!r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, PaymentsJson(*r));
  });

  api.POST("/supplement/confirm",
           http::Doc("supplementService.ConfirmSupplement").Takes(ConfirmSupplementDoc()),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadConfirmSupplementDTO);
    if (!dto) return;
    // Only failure carries information here: r exists just inside the if, and success answers
    // null.
    if (auto r = service->ConfirmSupplement(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });

  api.GET("/supplement/list",
          http::Doc("supplementService.UnfinishedSupplement")
              .Query({"shopId", "token"})
              .Answers(http::ListOf(PendingSupplementDoc())),
          [service](http::Context& c) {
    http::AppContext a(c);
    // Both parameters go to the service as they arrive; nothing is tested here, so what an absent
    // shopId or token means is decided there. The result is sent without conversion, unlike the
    // payment lists.
    auto r = service->UnfinishedSupplement(c.req().Query("shopId"), c.req().Query("token"));
    if (!r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, *r);
  });

  api.GET("/supplement/one",
          http::Doc("supplementService.GetSupplement")
              .Query({"supplementId", "token"})
              .Answers(http::One(PendingSupplementDoc())),
          [service](http::Context& c) {
    http::AppContext a(c);
    // Uses the same document type as the list route, but for one supplement picked by its id.
    // Whatever error the service returns, such as for an id it refuses, goes out through Fail like
    // the others.
    auto r = service->GetSupplement(c.req().Query("supplementId"), c.req().Query("token"));
    if (!r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, *r);
  });
}

}  // namespace spa::checkout
