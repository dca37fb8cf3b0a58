#include "checkout/supplement_routes.hpp"

#include "checkout/online_pay_routes.hpp"
#include "checkout/supplement_service.hpp"
#include "http/envelope.hpp"

namespace spa::checkout {
namespace {

Json PaymentsJson(const std::vector<store::TempSupplementPayment>& payments) {
  Json data = Json::array();
  for (const auto& p : payments) data.push_back(SupplementPaymentJson(p));
  return data;
}

// The body as the reader takes it; nullopt answers "请检查参数".
template <typename R>
auto Body(http::Context& c, R read) -> decltype(read(Json())) {
  Json body = Json::parse(c.req().body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  return read(body);
}

std::optional<cloud::AddSupplementDTO> ReadAdd(const Json& body) {
  auto d = cloud::AddSupplementFromJson(body);
  if (!d) return std::nullopt;
  return *d;
}

}  // namespace

void RegisterSupplementRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  auto service = std::make_shared<SupplementService>(env->db, ServerOnlinePayWatcher(*env));

  api.POST("/supplement/add", [service](http::Context& c) {
    http::AppContext a(c, "supplementService.AddSupplement");
    auto dto = Body(c, ReadAdd);
    if (!dto) return a.BadRequest();
    auto r = service->AddSupplement(std::move(*dto));
    if (!r) return a.Fail(r.error());
    r->token.clear();  // the terminal's cloud token is not sent back
    a.Response(200, http::kSuccess, cloud::ToJson(*r));
  });

  api.POST("/supplement/update", [service](http::Context& c) {
    http::AppContext a(c, "supplementService.UpdateSupplement");
    auto dto = Body(c, ReadAdd);
    if (!dto) return a.BadRequest();
    if (auto r = service->UpdateSupplement(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });

  api.POST("/supplement/delete", [service](http::Context& c) {
    http::AppContext a(c, "supplementService.DeleteSupplement");
    auto dto = Body(c, ReadDeleteSupplementDTO);
    if (!dto) return a.BadRequest();
    if (auto r = service->DeleteSupplement(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, std::string(kSupplementDeleted));
  });

  api.POST("/supplement/pay", [service](http::Context& c) {
    http::AppContext a(c, "supplementService.AppendSupplementPay");
    auto dto = Body(c, ReadSupplementPayDTO);
    if (!dto) return a.BadRequest();
    auto r = service->AppendSupplementPay(*dto);
    if (!r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, PaymentsJson(*r));
  });

  api.POST("/supplement/cancel-pay", [service](http::Context& c) {
    http::AppContext a(c, "supplementService.CancelSupplementPay");
    auto dto = Body(c, ReadDeleteSupplementPayDTO);
    if (!dto) return a.BadRequest();
    auto r = service->CancelSupplementPay(*dto);
    if (!r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, PaymentsJson(*r));
  });

  api.POST("/supplement/confirm", [service](http::Context& c) {
    http::AppContext a(c, "supplementService.ConfirmSupplement");
    auto dto = Body(c, ReadConfirmSupplementDTO);
    if (!dto) return a.BadRequest();
    if (auto r = service->ConfirmSupplement(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });

  api.GET("/supplement/list", [service](http::Context& c) {
    http::AppContext a(c, "supplementService.UnfinishedSupplement");
    auto r = service->UnfinishedSupplement(c.req().Query("shopId"), c.req().Query("token"));
    if (!r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, *r);
  });

  api.GET("/supplement/one", [service](http::Context& c) {
    http::AppContext a(c, "supplementService.GetSupplement");
    auto r = service->GetSupplement(c.req().Query("supplementId"), c.req().Query("token"));
    if (!r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, *r);
  });
}

}  // namespace spa::checkout
