/*
 * Registers two endpoints over one shared BillInvalidService: a POST that cancels a bill and a GET
 * that lists cancelled bills in a time range. The POST passes through body parsing, CheckCancel
 * and the service in that order, and stops at the first failure. The GET answers success with null
 * data when it finds nothing.
 */
#include "bill/bill_invalid_routes.hpp"

#include "bill/bill_invalid_service.hpp"
#include "bill/room_generate_service.hpp"
#include "core/record.hpp"
#include "http/envelope.hpp"
#include "http/json_body.hpp"
#include "messaging/async_task_service.hpp"

namespace spa::bill {

void RegisterBillInvalidRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  // Both handlers capture this shared_ptr, which keeps the service alive after registration
  // returns.
  auto service = std::make_shared<BillInvalidService>(
      env->db, [](const std::string& shop) { StartRoomStateRegeneration(shop); },
      [](const std::string& shop, int flags) { messaging::NoticeUpdateByBill(shop, flags); });

  api.POST("/cosume-order/cancel-bill", http::Doc("billInvalidService.Cancel").Takes(store::ReceiveRecord().Doc()),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, store::ReadReceiveDTO);
    if (!dto) return;
    if (auto why = CheckCancel(*dto); !why.empty()) {
      // The exact reason goes to MarkErrors, while the client gets a fixed text.
      http::MarkErrors({{"ReceiveDTO", why}});
      return a.Response(500, http::kError, "参数不正确");
    }
    if (auto r = service->Cancel(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });

  api.GET("/delete-receives",
          http::Doc("billInvalidService.GetAppointConsume")
              .Query({"shopId", "startDateTime", "endDateTime"})
              .Answers(http::OrNull(http::ListOf(DeleteReceiveDoc()))),
          [service](http::Context& c) {
    http::AppContext a(c);
    auto from = core::ParseDateTimeStrict(c.req().Query("startDateTime"));
    auto to = core::ParseDateTimeStrict(c.req().Query("endDateTime"));
    // The list never fails: unreadable bounds find nothing.
    std::vector<DeleteReceiveDTO> list;
    // One unreadable bound is enough to skip the query, so there is no open-ended range.
    if (from && to) list = service->GetAppointConsume(c.req().Query("shopId"), core::Datetime(*from), core::Datetime(*to));
    if (list.empty()) return a.Response(200, http::kSuccess, nullptr);
    Json data = Json::array();
    for (const auto& d : list) data.push_back(d);
    a.Response(200, http::kSuccess, data);
  });
}

}  // namespace spa::bill
