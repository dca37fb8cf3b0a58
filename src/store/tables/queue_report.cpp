/*
 * Builds the queue reports as parameterised SELECTs over one shop and a time window. A list
 * function first makes the three fixed parameters, then InFilter appends the id parameters and
 * returns the matching SQL text, and stmt::Rows runs the whole against a table descriptor. The
 * parameters carry no names, so shop, from, to and the ids must be added in the order their
 * placeholders stand in the text. Clock details treat an empty id list as no restriction, whereas
 * the log, attendance and terminal lists return no rows for it.
 */
#include "store/tables/queue_report.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

namespace {

// "AND <column> IN (:w0, ...)" with its parameters appended; nothing for an empty list.
std::string InFilter(std::string_view column, const std::vector<std::string>& ids, std::vector<Param>& params) {
  // Empty text means no restriction, so a caller that wants no rows for no ids must return before
  // coming here. Writing "IN ()" instead would be a syntax error on SQL Server.
  if (ids.empty()) return "";
  // The ids go behind the parameters already present: with shop, from and to in place, two ids
  // make five parameters, and the text gains two placeholders. Both must come from the same list
  // or the statement and its values no longer match.
  stmt::AddParams(params, ids);
  return " AND " + std::string(column) + " IN (" + stmt::InList("w", ids.size()) + ")";
}

}  // namespace

// The statistics row t is the base, and the LEFT JOINs keep it even when it has no clock,
// headship, room, hand brand or minister, so columns from the joined aliases can be NULL. The
// minister is matched on F_ARCHIVESID, and that worker's F_ID becomes the minister's show id.
const Table<ClockDetail>& ClockDetailQuery() {
  using D = ClockDetail;
  // The aliases set here are used by the column list and by the WHERE text of ListClockDetails, so
  // a rename must reach all of them. end_date_time1 is read from the statistics row and
  // end_date_time from the clock, two separate values.
  static const Table<D> t(
      "V_WORKERQUEUESTATISTICS t LEFT JOIN T_CONSUMEWORKER cw ON cw.F_ID = t.F_CONSUMEWORKERID "
      "LEFT JOIN V_WORKERQUEUEDETAIL d ON d.f_id = t.F_CONSUMEWORKERID "
      "LEFT JOIN T_HEADSHIP h ON h.F_ID = t.F_HEADSHIPID LEFT JOIN T_ROOM rm ON rm.F_ID = d.f_roomid "
      "LEFT JOIN T_HANDBRAND hb ON hb.F_ID = d.f_handbrandid LEFT JOIN T_WORKER m ON m.F_ARCHIVESID = d.f_ministerid",
      {
          Col<&D::id>("t.F_ID", "id"),
          Col<&D::worker_id>("t.F_WORKERID", "workerId"),
          Col<&D::work_show_id>("d.F_SHOWWORKERID", "workShowId"),
          Col<&D::headship_id>("t.F_HEADSHIPID", "headShipId"),
          Col<&D::date_time>("t.F_DATETIME", "dateTime"),
          Col<&D::turn_time>("t.F_TURNTIME", "turnTime"),
          Col<&D::goods_full_time>("t.F_GOODSFULLTIME", "goodsFullTime"),
          Col<&D::shop_id>("t.F_SHOPID", "shopId"),
          Col<&D::user_id>("t.F_USERID", "userId"),
          Col<&D::remark>("t.F_REMARK", "remark"),
          Col<&D::type>("t.F_TYPE", "type"),
          Col<&D::end_date_time1>("t.F_ENDDATETIME", "enddateTime1"),
          Col<&D::start_time_by_plan>("t.F_STARTTIMEBYPLAN", "startTimeByPlan"),
          Col<&D::start_time_by_goods>("t.F_STARTTIMEBYGOODS", "startTimeByGoods"),
          Col<&D::queue_state>("t.F_QUEUESTATE", "queueState"),
          Col<&D::headship_name>("h.F_NAME", "headShipName"),
          Col<&D::checkout_id>("d.f_checkoutid", "checkOutId"),
          Col<&D::checkout_date_time>("d.f_checkoutdatetime", "checkOutDateTime"),
          Col<&D::receive_date_time>("d.f_receivedatetime", "receiveDateTime"),
          Col<&D::receive_id>("d.f_receiveid", "receiveId"),
          Col<&D::goods_id>("d.f_goodsID", "goodsId"),
          Col<&D::goods_name>("d.f_goodsname", "goodsName"),
          Col<&D::start_times>("d.f_starttimes", "startTimes"),
          Col<&D::start_date_time>("d.f_startdatetime", "startDateTime"),
          Col<&D::end_date_time>("d.f_enddatetime", "endDateTime"),
          Col<&D::room_id>("d.f_roomid", "roomId"),
          Col<&D::out_date_time>("d.f_outdatetime", "outDateTime"),
          Col<&D::hand_brand_id>("d.f_handbrandid", "handBrandId"),
          Col<&D::amount>("d.f_amount", "amount"),
          Col<&D::minister_id>("d.f_ministerid", "miniterId"),
          Col<&D::back_date_time>("d.f_backdatetime", "backDateTime"),
          Col<&D::delay>("d.F_DELAY", "delay"),
          Col<&D::room_show_id>("rm.F_SHOWID", "roomShowId"),
          Col<&D::hand_brand_show_id>("hb.F_SHOWID", "handBrandShowId"),
          Col<&D::lock_time>("cw.F_LOCKTIME", "lockTime"),
          Col<&D::minister_show_id>("m.F_ID", "ministerShowId"),
      });
  return t;
}

Result<std::vector<ClockDetail>> ListClockDetails(Db db, const std::string& shop_id, const TimeWindow& window,
                                                  const std::vector<std::string>& worker_ids) {
  auto p = Params(shop_id, window.from, window.to);
  std::string workers = InFilter("t.F_WORKERID", worker_ids, p);
  // Both bounds are inclusive, so a row stamped 12:00 is returned for a window of 08:00 to 12:00
  // and again for one of 12:00 to 18:00; a caller that adds up adjacent windows must allow for
  // that. Unlike the other reports here, this one runs oldest first.
  return stmt::Rows(db, ClockDetailQuery(),
                    "WHERE t.F_SHOPID = :shop AND t.F_DATETIME >= :from AND t.F_DATETIME <= :to" + workers +
                        " ORDER BY t.F_DATETIME, t.F_ID",
                    std::move(p));
}

Result<std::vector<WorkerQueueLog>> ListWorkerQueueLogs(Db db, const std::string& shop_id, const TimeWindow& window,
                                                        const std::vector<std::string>& worker_show_ids) {
  // Without this return InFilter would add no condition for an empty list, and the log of the
  // whole shop would come back.
  if (worker_show_ids.empty()) return std::vector<WorkerQueueLog>{};
  auto p = Params(shop_id, window.from, window.to);
  // F_WORKERID of this table is compared with show ids, while the attendance filter on a column of
  // the same name takes archive ids; the two kinds of list are not interchangeable.
  std::string workers = InFilter("F_WORKERID", worker_show_ids, p);
  return stmt::Rows(db, WorkerQueueLogTable(),
                    "WHERE F_SHOPID = :shop AND F_DATETIME >= :from AND F_DATETIME <= :to" + workers +
                        " ORDER BY F_DATETIME DESC",
                    std::move(p));
}

// Describes a view and marks no column with kKey, so it serves filtered reads such as
// ListAttendances rather than work by key.
const Table<Attendance>& AttendanceQuery() {
  using A = Attendance;
  static const Table<A> t("V_ATTENDANCE", {
      Col<&A::id>("F_ID", "id"),
      Col<&A::worker_id>("F_WORKERID", "workerId"),
      Col<&A::show_worker_id>("F_SHOWWORKERID", "showWorkerId"),
      Col<&A::worker_name>("F_WORKERNAME", "workerName"),
      Col<&A::date_time>("F_DATETIME", "dateTime"),
      Col<&A::on_time>("F_ONTIME", "onTime"),
      Col<&A::remark>("F_REMARK", "remark"),
      Col<&A::shop_id>("F_SHOPID", "shopId"),
      Col<&A::is_on_duty>("F_ISONDUTY", "isOnDuty"),
      Col<&A::schedule_id>("F_SCHEDULEID", "scheduleId"),
      Col<&A::schedule_name>("F_SCHEDULENAME", "scheduleName"),
      Col<&A::schedule_time>("F_SCHEDULETIME", "scheduleTime"),
      Col<&A::schedule_type>("F_SCHEDULETYPE", "scheduleType"),
      Col<&A::transmit_group>("F_TRANSMITGROUP", "transMitGroup"),
      Col<&A::state>("F_STATE", "state"),
      Col<&A::schedule_time_off>("F_SCHEDULETIMEOFF", "scheduleTimeOff"),
      Col<&A::is_handcraft>("F_ISHANDCRAFT", "isHandCraft"),
  });
  return t;
}

Result<std::vector<Attendance>> ListAttendances(Db db, const std::string& shop_id, const TimeWindow& window,
                                                const std::vector<std::string>& worker_ids) {
  if (worker_ids.empty()) return std::vector<Attendance>{};
  auto p = Params(shop_id, window.from, window.to);
  std::string workers = InFilter("F_WORKERID", worker_ids, p);
  // F_ID breaks ties between rows of the same time, which keeps their order the same from one call
  // to the next.
  return stmt::Rows(db, AttendanceQuery(),
                    "WHERE F_SHOPID = :shop AND F_DATETIME >= :from AND F_DATETIME <= :to" + workers +
                        " ORDER BY F_DATETIME DESC, F_ID DESC",
                    std::move(p));
}

const Table<SmartLog>& SmartLogTable() {
  static const Table<SmartLog> t("T_SMARTLOG", {
      Col<&SmartLog::id>("F_ID", "id", kKey),
      Col<&SmartLog::date_time>("F_DATETIME", "dateTime"),
      Col<&SmartLog::shop_id>("F_SHOPID", "shopId"),
      Col<&SmartLog::worker_show_id>("F_WORKERSHOWID", "workerShowId"),
      Col<&SmartLog::room_show_id>("F_ROOMSHOWID", "roomShowId"),
      Col<&SmartLog::hand_brand_show_id>("F_HANDBRANDSHOWID", "handBrandShowId"),
      Col<&SmartLog::type>("F_TYPE", "type"),
      Col<&SmartLog::remark>("F_REMARK", "remark"),
      Col<&SmartLog::receive_id>("F_RECEIVEID", "receiveId"),
      Col<&SmartLog::checkout_id>("F_CHECKOUTID", "checkOutId"),
      Col<&SmartLog::consume_id>("F_CONSUMEID", "consumeId"),
      Col<&SmartLog::consume_worker_id>("F_CONSUMEWORKERID", "consumeWorkerId", kNullable),
  });
  return t;
}

Result<std::vector<SmartLog>> ListSmartLogs(Db db, const std::string& shop_id, const TimeWindow& window,
                                            const std::vector<std::string>& worker_show_ids) {
  // The same guard as in the other per-technician lists: no ids must give no rows, not the whole
  // shop's terminal log.
  if (worker_show_ids.empty()) return std::vector<SmartLog>{};
  auto p = Params(shop_id, window.from, window.to);
  std::string workers = InFilter("F_WORKERSHOWID", worker_show_ids, p);
  return stmt::Rows(db, SmartLogTable(),
                    "WHERE F_SHOPID = :shop AND F_DATETIME >= :from AND F_DATETIME <= :to" + workers +
                        " ORDER BY F_DATETIME DESC, F_ID DESC",
                    std::move(p));
}

}  // namespace spa::store
