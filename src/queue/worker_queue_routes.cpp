// The technician queue's endpoints: the queue view, state operations, leave records and the
// read-only lookups of technicians, skills, headships and shifts.
#include "app/clock.hpp"
#include "app/tasks.hpp"
#include "core/shared_read.hpp"
#include "http/envelope.hpp"
#include "messaging/mqtt.hpp"
#include "queue/queue_routes.hpp"
#include "queue/worker_queue_adjustment.hpp"
#include "queue/worker_queue_operating.hpp"
#include "queue/worker_queue_service.hpp"
#include "queue/worker_queue_view.hpp"
#include "store/tables/staff.hpp"

namespace spa::queue {
namespace {

// Bad body: 500/500 with the text; invalid body: 500/400; refusal or failure: 500/500.
template <typename Dto, typename Read, typename Run>
void PostOperation(http::Context& c, Read read, Run run) {
  // Runs one POST operation from body to answer: read turns the body into a Dto, run carries the
  // operation out, and exactly one Response or BadRequest ends the request. Both are template
  // parameters, so any reader returning a Result and any lambda taking the Dto will fit.
  http::AppContext a(c);
  auto dto = read(c.req().body);
  // Nothing has been written at this point, since run is not called until the body has been read.
  // The error's kind alone picks the answer, and only kValidation passes its own message on here.
  if (!dto) {
    if (dto.error().kind == ErrorKind::kValidation) return a.Response(500, http::kInvalidParams, dto.error().message);
    return a.BadRequest();
  }
  // The message of the failed operation goes into the answer unchanged, so the error texts
  // produced by the operations are what the terminal receives.
  if (auto r = run(*dto); !r) {
    a.SetError(r.error());
    return a.Response(500, http::kError, r.error().message);
  }
  a.Response(200, http::kSuccess, nullptr);
}

}  // namespace

// Builds one WorkerQueueService for the POST handlers and opens the GET handlers directly on the
// database. The handlers capture env and service as shared pointers by value, which keeps both
// alive for as long as the routes exist.
void RegisterWorkerQueueRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  auto service = std::make_shared<WorkerQueueService>(
      env->db, [](std::function<void()> f) { app::Go(std::move(f)); },
      [](std::string_view topic, std::string_view payload) { mqtt::PublishOnce(topic, payload); });
  // This must be the same instance that the handlers below capture: the per-shop holds live in its
  // runner, so a second service would not keep its writers apart from those of the first.
  InstallWorkerQueueService(service);

  // The SharedRead is created once, in the lambda's capture, when the route is registered. Created
  // inside the handler it would be new for each request and nothing would be shared.
  api.GET("/worker_statistic/:shopid",
          http::Doc("workerQueue.GetWorkerQueue").Answers(http::ListOf(WorkerQueueViewDoc())),
          [env, shared = std::make_shared<core::SharedRead<Result<std::string>>>()](http::Context& c) {
    http::AppContext a(c);
    // Every queue screen re-reads on each notice: the burst shares one reading.
    auto text = shared->Get(c.Param("shopid"), c.req().received, [&]() -> Result<std::string> {
      // The shop's time is taken inside the shared function, so requests served by one reading all
      // see the queue as of the same moment.
      auto list = GetWorkerQueue(store::Db(*env->db), c.Param("shopid"), core::WallTime(app::ShopNow()));
      if (!list) return Fail(list.error());
      // Serialising here means that the text is shared too, not just the rows. The arguments give
      // compact output with non-ASCII characters left as they are; replace substitutes invalid
      // UTF-8, where the default handler would throw.
      return list->dump(-1, ' ', false, Json::error_handler_t::replace);
    });
    if (!*text) return a.Fail(text->error());
    a.ResponseText(200, http::kSuccess, **text);
  });
  api.GET("/worker_leave/record/:workerId",
          http::Doc("workerLeave.GetNotEndLeaveByWorkerID").Answers(http::ListOf(OpenLeaveDoc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    auto list = GetOpenLeaves(store::Db(*env->db), c.Param("workerId"));
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, *list);
  });
  api.GET("/shop-schedule/:shopId",
          http::Doc("schedule.GetScheduleByShopID").Answers(http::ListOf(store::ScheduleTable().Doc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    // There is no error branch because GetSchedulesByShop returns plain Json, with a failed read
    // already turned into an empty list.
    a.Response(200, http::kSuccess, GetSchedulesByShop(store::Db(*env->db), c.Param("shopId")));
  });
  api.GET("/worker-skill/:shopId/:workerId",
          http::Doc("worker.GetWorkerSkillByWorkerID").Answers(http::ListOf(WorkerSkillDoc())), [env](http::Context& c) {
    http::AppContext a(c);
    auto list = GetWorkerSkills(store::Db(*env->db), c.Param("shopId"), c.Param("workerId"));
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, *list);
  });
  api.GET("/head-ship/all", http::Doc("headShip.GetHeadShip").Answers(http::ListOf(store::HeadShipTable().Doc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    a.Response(200, http::kSuccess, GetHeadShips(store::Db(*env->db)));
  });
  api.GET("/worker/all", http::Doc("worker.GetAll").Answers(http::ListOf(WorkerDoc())), [env](http::Context& c) {
    http::AppContext a(c);
    auto list = GetAllWorkers(store::Db(*env->db));
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, *list);
  });

  api.POST("/worker_state_modify",
           http::Doc("workerQueueOperating.ModifyWorkerState").Takes(WorkerQueueOperatingDoc()),
           [service](http::Context& c) {
    // The lambda may capture by reference because PostOperation calls it before returning and does
    // not keep it.
    PostOperation<WorkerQueueOperatingDTO>(c, ReadWorkerQueueOperating,
                                           [&](const WorkerQueueOperatingDTO& d) { return ModifyWorkerState(*service, d); });
  });
  api.POST("/worker-leave/set", http::Doc("workerLeave.Save").Takes(WorkerLeaveDoc()), [service](http::Context& c) {
    PostOperation<WorkerLeaveRequest>(c, ReadWorkerLeave,
                                      [&](const WorkerLeaveRequest& d) { return SaveWorkerLeave(*service, d); });
  });
  // Takes the same body and reader as the set route; the path alone decides whether the leave is
  // saved or ended.
  api.POST("/worker-leave/end", http::Doc("workerLeave.EndLeave").Takes(WorkerLeaveDoc()), [service](http::Context& c) {
    PostOperation<WorkerLeaveRequest>(c, ReadWorkerLeave,
                                      [&](const WorkerLeaveRequest& d) { return EndWorkerLeave(*service, d); });
  });
  api.POST("/worker_queue_adjustment_update",
           http::Doc("workerQueueAdjustment.Update").Takes(WorkerQueueAdjustmentDoc()), [service](http::Context& c) {
    PostOperation<WorkerQueueAdjustmentDTO>(
        c, ReadWorkerQueueAdjustment,
        [&](const WorkerQueueAdjustmentDTO& d) { return AdjustWorkerQueue(*service, d); });
  });
}

}  // namespace spa::queue
