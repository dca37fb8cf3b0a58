// The queue's report endpoints: clock detail, state-operation log, attendance, in-room
// terminal log, and the queue snapshots.
#include "http/envelope.hpp"
#include "queue/queue_report.hpp"
#include "queue/queue_routes.hpp"

namespace spa::queue {
namespace {

using Report = Result<Json> (*)(store::Db, const SearchClockDetailDTO&);

// Unreadable body: 500/500 "请检查参数"; bad shopId or time: 500/500 "参数不正确"; failed
// query: 500/10000 with its text.
void PostReport(http::Context& c, const http::ServerEnv& env, const char* label, Report report) {
  http::AppContext a(c, label);
  auto q = ReadSearchClockDetail(c.req().body);
  if (!q) {
    if (q.error().kind == ErrorKind::kValidation) return a.Response(500, http::kError, q.error().message);
    return a.BadRequest();
  }
  auto list = report(store::Db(*env.db), *q);
  if (!list) return a.Fail(list.error());
  a.Response(200, http::kSuccess, *list);
}

}  // namespace

void RegisterQueueReportRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  api.POST("/clock-detail-log", [env](http::Context& c) {
    PostReport(c, *env, "workerQueueStatistic.GetClockDetail", GetClockDetail);
  });
  api.POST("/schedule-log", [env](http::Context& c) {
    PostReport(c, *env, "workerQueueStatistic.GetScheduleLog", GetScheduleLog);
  });
  api.POST("/attendance-record", [env](http::Context& c) {
    PostReport(c, *env, "workerQueueStatistic.GetAttendanceRecords", GetAttendanceRecords);
  });
  api.POST("/xlq-operate-log", [env](http::Context& c) {
    PostReport(c, *env, "workerQueueStatistic.GetXlqOperateRecords", GetXlqOperateRecords);
  });
  api.GET("/change-queue/times", [env](http::Context& c) {
    http::AppContext a(c, "workerQueueChangeFile.GetQueueChangeTimes");
    auto list = GetQueueChangeTimes(store::Db(*env->db), c.req().Query("shopId"), c.req().Query("startTime"),
                                    c.req().Query("endTime"));
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, *list);
  });
  api.GET("/queue-change/:id", [env](http::Context& c) {
    http::AppContext a(c, "workerQueueChangeFile.GetQueueByTime");
    auto f = GetQueueByTime(store::Db(*env->db), c.Param("id"));
    if (!f) return a.Fail(f.error());
    a.Response(200, http::kSuccess, *f);
  });
}

}  // namespace spa::queue
