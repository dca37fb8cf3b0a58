/*
 * Connects the prior queue's HTTP endpoints to the queue services. Each handler opens the database
 * from the shared environment, passes the path parameters or the parsed body on, and wraps the
 * outcome in the common response envelope. The two listings and the update turn a service error
 * into a failure answer before any data is written out.
 */
#include "queue/prior_queue_routes.hpp"

#include "http/envelope.hpp"
#include "messaging/async_task_service.hpp"
#include "queue/clock_prior_queue_service.hpp"

namespace spa::queue {

void RegisterPriorQueueRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  // The handlers capture the shared pointer by value, so the environment lives as long as the
  // routes do.
  api.GET("/prior-queue-data/:shopId",
          http::Doc("clockPriorQueueService.GetPriorQueueData").Answers(http::ListOf(ClockPriorQueueDoc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    auto rows = GetPriorQueueData(store::Db(*env->db), c.Param("shopId"));
    if (!rows) return a.Fail(rows.error());
    Json list = Json::array();
    for (const auto& r : *rows) list.push_back(ToJson(r));
    a.Response(200, http::kSuccess, list);
  });
  api.GET("/worker-next/:shopId", http::Doc("clockPriorQueueService.GetNextBellData").Answers(http::ListOf(NextBellDoc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    auto rows = GetNextBellData(store::Db(*env->db), c.Param("shopId"));
    if (!rows) return a.Fail(rows.error());
    Json list = Json::array();
    for (const auto& r : *rows) list.push_back(ToJson(r));
    a.Response(200, http::kSuccess, list);
  });
  api.POST("/prior-queue/update", http::Doc("clockPriorQueueService.Update").Takes(PriorQueueOperatingDoc()),
           [env](http::Context& c) {
    http::AppContext a(c);
    auto dto = ReadPriorQueueOperating(c.req().body);
    if (!dto) {
      // A conflict found while reading the body is answered with status 500, the invalid-parameter
      // code and its own message, and is marked under the DTO's name. Other reading errors get the
      // general bad-request answer.
      if (dto.error().kind != ErrorKind::kConflict) return a.BadRequest();
      http::MarkErrors({{"PriorQueueOperatingDTO", dto.error().message}});
      return a.Response(500, http::kInvalidParams, dto.error().message);
    }
    // The notice is handed in as a callback, which leaves it to the update to decide when to send
    // it and with which flags.
    auto r = UpdatePriorQueue(*env->db, *dto, [](const std::string& shop, int flags) {
      messaging::NoticeUpdateByBill(shop, flags);
    });
    if (!r) {
      a.SetError(r.error());
      return a.Response(500, http::kError, r.error().message);
    }
    // Success carries no data, so clients have to read the lists again to see the new order.
    a.Response(200, http::kSuccess, nullptr);
  });
  api.GET("/next-tech/list/:shopId/:goodsId",
          http::Doc("workerQueueService.GetNextTechList").Answers(http::ListOf(store::WorkerQueueTable().Doc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    a.Response(200, http::kSuccess,
               GetNextTechList(store::Db(*env->db), c.Param("shopId"), c.Param("goodsId")));
  });
  api.GET("/worker-destine/list/:shopId/:workId",
          http::Doc("workerQueueService.GetCurrentDestineWorkerOne").Answers(http::Value(core::DocKind::kRecords)),
          [env](http::Context& c) {
    http::AppContext a(c);
    a.Response(200, http::kSuccess,
               GetCurrentDestineWorkerOne(store::Db(*env->db), c.Param("shopId"), c.Param("workId")));
  });
}

}  // namespace spa::queue
