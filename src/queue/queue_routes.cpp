/*
 * Connects the HTTP paths for queue parameters and arrangement set-ups to the functions that load,
 * save and delete them. Each handler takes its input from the path, the query or the body, calls
 * one such function and wraps the outcome in the common answer envelope. The handlers keep no
 * state; the database comes from the environment the routes share.
 */
#include "queue/queue_routes.hpp"

#include "http/envelope.hpp"
#include "queue/queue_parameter.hpp"
#include "queue/queue_setup.hpp"

namespace spa::queue {
namespace {

void GetWorkerQueueParaByShopID(http::Context& c, const http::ServerEnv& env) {
  http::AppContext a(c);
  auto rows = store::GetWorkerQueueParaByShopID(*env.db, c.Param("shopid"));
  if (!rows) return a.Fail(rows.error());
  a.Response(200, http::kSuccess, store::ToJson(*rows));
}

void GetWorkerParameteByShopID(http::Context& c, const http::ServerEnv& env) {
  http::AppContext a(c);
  // LoadQueueParameter's result goes straight to JSON, so this handler has no error answer of its
  // own.
  a.Response(200, http::kSuccess, ToJson(LoadQueueParameter(*env.db, c.Param("shopid"))));
}

void GetworkerQueueSetUpList(http::Context& c, const http::ServerEnv& env) {
  http::AppContext a(c);
  auto list = ListWorkerQueueSetups(*env.db, c.req().Query("shopId"));
  if (!list) return a.Fail(list.error());
  a.Response(200, http::kSuccess, *list);
}

void SaveWorkerQueueSetUp(http::Context& c, const http::ServerEnv& env) {
  http::AppContext a(c);
  auto dto = ReadWorkerQueueSetup(c.req().body);
  if (!dto) {
    // A broken rule is answered as invalid parameters with the text that names it; an unreadable
    // body becomes a bad request with the reader's text.
    if (dto.error().kind == ErrorKind::kValidation) return a.Response(500, http::kInvalidParams, dto.error().message);
    return a.BadRequest(dto.error().message);
  }
  if (auto r = SaveWorkerQueueSetupDTO(*env.db, *dto); !r) {
    // The error is put on the context separately because the answer is written by hand here, with
    // the save's own message, and not through Fail.
    a.SetError(r.error());
    return a.Response(500, http::kError, r.error().message);
  }
  a.Response(200, http::kSuccess, nullptr);
}

void DeleteWorkerQueueSetUp(http::Context& c, const http::ServerEnv& env) {
  http::AppContext a(c);
  if (auto r = store::DeleteWorkerQueueSetupByID(*env.db, c.req().Query("id")); !r) return a.Fail(r.error());
  a.Response(200, http::kSuccess, "删除成功");
}

}  // namespace

// The handlers capture the shared pointer by value, which keeps the environment alive for later
// requests. The path names "shopid" and the query names "shopId" and "id" must match what the
// handlers ask for.
void RegisterQueueParameterRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  api.GET("/worker_queue_para/:shopid",
          http::Doc("workerQueuePara.GetWorkerQueueParaByShopID").Answers(http::ListOf(store::WorkerQueueParaTable().Doc())),
          [env](http::Context& c) { GetWorkerQueueParaByShopID(c, *env); });
  api.GET("/shop-worker-queue/:shopid",
          http::Doc("workerQueuePara.GetWorkerParameteByShopID").Answers(http::One(QueueParameterDoc())),
          [env](http::Context& c) { GetWorkerParameteByShopID(c, *env); });
  api.GET("/worker_queue_setup_list",
          http::Doc("workerQueueSetup.GetWorkerQueueSetUpList").Query({"shopId"}).Answers(http::ListOf(WorkerQueueSetupListDoc())),
          [env](http::Context& c) { GetworkerQueueSetUpList(c, *env); });
  api.POST("/worker_queue_setup_save", http::Doc("workerQueueSetup.SaveWorkerQueueSetUp").Takes(WorkerQueueSetupDoc()),
           [env](http::Context& c) { SaveWorkerQueueSetUp(c, *env); });
  api.GET("/worker_queue_setup_delete",
          http::Doc("workerQueueSetup.DeleteWorkerQueueSetUp").Query({"id"}).Answers(http::Value(core::DocKind::kText)),
          [env](http::Context& c) { DeleteWorkerQueueSetUp(c, *env); });
}

}  // namespace spa::queue
