/*
 * Maps the reservation endpoints onto one DestineService. The two GET routes pass their query
 * values on unchanged and answer with the service's result or its error. The three POST routes go
 * through PostDestine, which reads the body according to the request kind, runs the operation and
 * turns the outcome into a response. The service is built once at registration and shared by all
 * five handlers.
 */
#include "queue/destine_routes.hpp"

#include "http/envelope.hpp"
#include "messaging/async_task_service.hpp"
#include "queue/destine_service.hpp"

namespace spa::queue {
namespace {

// Unreadable body: 500/500 "请检查参数"; invalid body: 500/400 with the rule's text; a
// refusal or failure of the operation: 500/500 with its text.
template <typename Run>
void PostDestine(http::Context& c, DestineRequest kind, Run run) {
  http::AppContext a(c);
  auto dto = ReadDestine(c.req().body, kind);
  if (!dto) {
    if (dto.error().kind != ErrorKind::kValidation) return a.BadRequest();
    http::MarkErrors({{"DestineDTO", dto.error().message}});
    return a.Response(500, http::kInvalidParams, dto.error().message);
  }
  // run has to give back something that tests false on failure and then offers error().message,
  // since that text goes straight into the response.
  if (auto r = run(*dto); !r) {
    a.SetError(r.error());
    return a.Response(500, http::kError, r.error().message);
  }
  a.Response(200, http::kSuccess, nullptr);
}

}  // namespace

void RegisterDestineRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  // The service refers to the pool the environment owns: each handler keeps both.
  auto service = std::make_shared<DestineService>(
      *env->db, [](const std::string& shop, int flags) { messaging::NoticeUpdateByBill(shop, flags); });

  // The names in Query describe the route, while the handler reads each one by itself, so both
  // have to change together.
  api.GET("/destine_list",
          http::Doc("destine.GetDestineByShopID")
              .Query({"startDateTime", "endDateTime", "shopId", "state", "timeType"})
              .Answers(http::One(DestineListDoc())),
          [env, service](http::Context& c) {
    http::AppContext a(c);
    auto info = service->GetDestineByShopID(c.req().Query("startDateTime"), c.req().Query("endDateTime"),
                                            c.req().Query("shopId"), c.req().Query("state"),
                                            c.req().Query("timeType"));
    if (!info) return a.Fail(info.error());
    a.Response(200, http::kSuccess, *info);
  });
  api.GET("/destine_count",
          http::Doc("destine.GetDestineCount").Query({"startDateTime", "endDateTime"}).Answers(http::Value(core::DocKind::kRecord)),
          [env, service](http::Context& c) {
    http::AppContext a(c);
    auto count = service->GetDestineCount(c.req().Query("startDateTime"), c.req().Query("endDateTime"));
    if (!count) return a.Fail(count.error());
    a.Response(200, http::kSuccess, store::ToJson(*count));
  });
  api.POST("/destine_append", http::Doc("destine.Append").Takes(DestineDoc()), [env, service](http::Context& c) {
    // The lambda can capture by reference because PostDestine calls run before it returns.
    PostDestine(c, DestineRequest::kWrite, [&](const DestineDTO& d) { return service->Append(d); });
  });
  api.POST("/destine_modify", http::Doc("destine.Modify").Takes(DestineDoc()), [env, service](http::Context& c) {
    PostDestine(c, DestineRequest::kWrite, [&](const DestineDTO& d) { return service->Modify(d); });
  });
  api.POST("/destine_cancel", http::Doc("destine.Cancel").Takes(DestineCancelDoc()), [env, service](http::Context& c) {
    // Cancelling reads the body as kCancel and documents it with DestineCancelDoc; the two have to
    // stay in step.
    PostDestine(c, DestineRequest::kCancel, [&](const DestineDTO& d) { return service->Cancel(d); });
  });
}

}  // namespace spa::queue
