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
void PostReport(http::Context& c, const http::ServerEnv& env, Report report) {
  http::AppContext a(c);
  auto q = ReadSearchClockDetail(c.req().body);
  if (!q) {
    // Only a validation error carries its own text to the terminal; other kinds fall through to
    // the general bad-request answer, and the report does not run in either case.
    if (q.error().kind == ErrorKind::kValidation) return a.Response(500, http::kError, q.error().message);
    return a.BadRequest();
  }
  // The report function is called only with a request that ReadSearchClockDetail has accepted.
  auto list = report(store::Db(*env.db), *q);
  if (!list) return a.Fail(list.error());
  a.Response(200, http::kSuccess, *list);
}

}  // namespace

// Each handler holds its own copy of the shared pointer, so the environment lives as long as the
// routes do.
void RegisterQueueReportRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  // The four POST routes differ in the function handed to PostReport. The record named in Answers
  // is not tied to that function by the compiler, so change the two together.
  api.POST("/clock-detail-log",
           http::Doc("workerQueueStatistic.GetClockDetail").Takes(SearchClockDetailDoc()).Answers(http::ListOf(ClockDetailDoc())),
           [env](http::Context& c) { PostReport(c, *env, GetClockDetail); });
  api.POST("/schedule-log",
           http::Doc("workerQueueStatistic.GetScheduleLog").Takes(SearchClockDetailDoc()).Answers(http::ListOf(ScheduleLogDoc())),
           [env](http::Context& c) { PostReport(c, *env, GetScheduleLog); });
  api.POST("/attendance-record",
           http::Doc("workerQueueStatistic.GetAttendanceRecords")
               .Takes(SearchClockDetailDoc())
               .Answers(http::ListOf(AttendanceDoc())),
           [env](http::Context& c) { PostReport(c, *env, GetAttendanceRecords); });
  api.POST("/xlq-operate-log",
           http::Doc("workerQueueStatistic.GetXlqOperateRecords")
               .Takes(SearchClockDetailDoc())
               .Answers(http::ListOf(XlqOperateDoc())),
           [env](http::Context& c) { PostReport(c, *env, GetXlqOperateRecords); });
  api.GET("/change-queue/times",
          http::Doc("workerQueueChangeFile.GetQueueChangeTimes")
              .Query({"shopId", "startTime", "endTime"})
              .Answers(http::ListOf(QueueChangeTimeDoc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    // The times go in as raw query text. GetQueueChangeTimes checks them, and a bad one is
    // answered through Fail, unlike in PostReport, which writes the validation answer itself.
    auto list = GetQueueChangeTimes(store::Db(*env->db), c.req().Query("shopId"), c.req().Query("startTime"),
                                    c.req().Query("endTime"));
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, *list);
  });
  api.GET("/queue-change/:id",
          http::Doc("workerQueueChangeFile.GetQueueByTime").Answers(http::One(store::WorkerQueueChangeFileTable().Doc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    // The name "id" must match the ":id" part of the path. The answer is a single record, not a
    // list.
    auto f = GetQueueByTime(store::Db(*env->db), c.Param("id"));
    if (!f) return a.Fail(f.error());
    a.Response(200, http::kSuccess, *f);
  });
}

}  // namespace spa::queue
