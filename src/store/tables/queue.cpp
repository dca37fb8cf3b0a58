/*
 * Stores and reads the technicians' queue, the statistics rows that record their turns, the
 * parallel rows for mixed queueing, snapshots of queue changes and the queue log. Plain rows go
 * through static table maps; the aggregates instead pair an ExtendExprs select list with a
 * hand-written FROM, and give one WorkerQueueStatisticsExtend per worker and headship. Statistics
 * live in a current and a history table of the same layout, and ClearStatisticsToHistory moves
 * rows from the first to the second. F_CONSUMEWORKERID links a statistics row to its clock, and
 * through it to the consumed item and the bill. Values are passed in the order their placeholders
 * appear in the SQL, so text and parameter list must be changed together.
 */
#include "store/tables/queue.hpp"

#include <chrono>

#include "app/clock.hpp"
#include "store/table_json.hpp"
#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

namespace {

// Placeholders for what an aggregate does not select, typed so SQL Server's ODBC reports a
// column kind the reader accepts.
constexpr const char* kNullTime = "CAST(NULL AS DATETIME)";
constexpr const char* kNullText = "NULL";

// Gives shop, from and to in exactly the order kInWindow and kChangeFileWindow expect them.
// Further values for a query are appended after these three.
std::vector<Param> WindowParams(const std::string& shop_id, const TimeWindow& w) {
  return Params(shop_id, w.from, w.to);
}

}  // namespace

// Fractions of a second are cut off, so the moment bound into a query is a whole second:
// 12:00:05.9 becomes 12:00:05. The time is the shop's wall clock from the app's clock, not the
// database server's.
core::Datetime ShopNowDatetime() {
  return core::Datetime(core::WallTime(std::chrono::floor<std::chrono::seconds>(app::ShopNow())));
}

// ---- T_WORKERQUEUE ----

const Table<WorkerQueue>& WorkerQueueTable() {
  // F_WORKERID holds the technician's archive id, as the joins on T_WORKER.F_ARCHIVESID show; the
  // show id has to be joined in. The name trun_times follows the column F_TRUNTIMES.
  static const Table<WorkerQueue> t("T_WORKERQUEUE", {
      Col<&WorkerQueue::id>("F_ID", "id", kKey),
      Col<&WorkerQueue::worker_id>("F_WORKERID", "workerId"),
      Col<&WorkerQueue::headship_id>("F_HEADSHIPID", "headshipId"),
      Col<&WorkerQueue::current_index>("F_CURRENTINDEX", "currentIndex"),
      Col<&WorkerQueue::original_index>("F_ORIGINALINDEX", "originalIndex"),
      Col<&WorkerQueue::trun_times>("F_TRUNTIMES", "trunTimes"),
      Col<&WorkerQueue::worker_state>("F_WORKERSTATE", "workerState"),
      Col<&WorkerQueue::queue_state>("F_QUEUESTATE", "queueState"),
      Col<&WorkerQueue::shop_id>("F_SHOPID", "shopId"),
      Col<&WorkerQueue::is_over_time>("F_ISOVERTIME", "isOverTime"),
      Col<&WorkerQueue::schedule_id>("F_SCHEDULEID", "scheduleId", kNullable),
      Col<&WorkerQueue::last_turn_time>("F_LASTTURNTIME", "lastTurnTime"),
      Col<&WorkerQueue::start_time>("F_STARTTIME", "startTime"),
      Col<&WorkerQueue::end_time>("F_ENDTIME", "endTime"),
      Col<&WorkerQueue::out_time>("F_OUTTIME", "outTime"),
      Col<&WorkerQueue::out_off_time>("F_OUTOFFTIME", "outOffTime"),
      Col<&WorkerQueue::is_out>("F_ISOUT", "isOut"),
      Col<&WorkerQueue::last_index>("F_LASTINDEX", "lastIndex"),
      Col<&WorkerQueue::next_index>("F_NEXTINDEX", "nextIndex"),
      Col<&WorkerQueue::last_date_time>("F_LASTDATETIME", "lastDateTime"),
      Col<&WorkerQueue::is_work>("F_ISWORK", "isWork"),
      Col<&WorkerQueue::assistant>("F_ASSISTANT", "assistant"),
      Col<&WorkerQueue::end_date_time>("F_ENDDATETIME", "endDateTime"),
      Col<&WorkerQueue::is_the_watch>("F_ISTHEWATCH", "isTheWatch"),
      Col<&WorkerQueue::before_spell_index>("F_BEFORESPELLINDEX", "beforeSpellIndex"),
      Col<&WorkerQueue::last_start_time_by_goods>("F_LASTSTARTTIMEBYGOODS", "lastStartTimeByGoods"),
      Col<&WorkerQueue::is_apply_over_time>("F_ISAPPLYOVERTIME", "isApplyOverTime"),
      Col<&WorkerQueue::is_break_time>("F_ISBREAKTIME", "isBreakTime"),
  });
  return t;
}

// The JSON names come from the same map as the columns, so a column added to the table appears in
// the JSON as well.
Json ToJson(const WorkerQueue& q) { return TableJson(WorkerQueueTable(), q); }
Result<void> SaveWorkerQueue(Db db, const WorkerQueue& q) { return WorkerQueueTable().Save(db, q); }
Result<std::size_t> DeleteWorkerQueue(Db db, const std::string& id) { return WorkerQueueTable().DeleteByKey(db, id); }

Result<std::vector<WorkerQueue>> ListWorkerQueues(Db db, const std::string& shop_id) {
  return WorkerQueueTable().ListByShop(db, shop_id);
}

namespace {
// Shared by the lookups by worker and by headship. The column name is pasted into the SQL text, so
// it must be a fixed name from the code, as both callers pass; the values are bound as parameters.
Result<std::vector<WorkerQueue>> ListByShopAndIn(Db db, const std::string& shop_id, const char* column,
                                                 const std::vector<std::string>& values) {
  // An empty list matches nothing, and IN () would be a syntax error on SQL Server.
  if (values.empty()) return std::vector<WorkerQueue>{};
  // The shop goes in first because :shop precedes the IN list in the text.
  auto p = Params(shop_id);
  stmt::AddParams(p, values);
  return stmt::Rows(db, WorkerQueueTable(),
                    std::string("WHERE F_SHOPID = :shop AND ") + column + " IN (" + stmt::InList("v", values.size()) +
                        ") ORDER BY F_ID",
                    std::move(p));
}
}  // namespace

Result<std::vector<WorkerQueue>> ListWorkerQueuesByWorkers(Db db, const std::string& shop_id,
                                                           const std::vector<std::string>& worker_ids) {
  return ListByShopAndIn(db, shop_id, "F_WORKERID", worker_ids);
}

Result<std::vector<WorkerQueue>> ListWorkerQueuesByHeadships(Db db, const std::string& shop_id,
                                                             const std::vector<std::string>& headship_ids) {
  return ListByShopAndIn(db, shop_id, "F_HEADSHIPID", headship_ids);
}

Result<std::vector<WorkerQueue>> ListWorkerQueuesBySchedule(Db db, const std::string& shop_id,
                                                            const std::string& schedule_id) {
  return WorkerQueueTable().Select(db, "WHERE F_SHOPID = :shop AND F_SCHEDULEID = :schedule ORDER BY F_ID", shop_id,
                                   schedule_id);
}

// A technician can have one queue row per headship, so all three ids are needed to name a row.
// Should several match, the lowest F_ID is returned.
Result<WorkerQueue> GetWorkerQueue(Db db, const std::string& shop_id, const std::string& worker_id,
                                   const std::string& headship_id) {
  return WorkerQueueTable().SelectFirst(
      db, "WHERE F_SHOPID = :shop AND F_WORKERID = :worker AND F_HEADSHIPID = :headship ORDER BY F_ID", shop_id,
      worker_id, headship_id);
}

// First here means lowest F_ID, not first in the queue; the technician's state and position are
// ignored. GetFirstIdleWorkerQueue is the one that follows the queue order.
Result<WorkerQueue> GetFirstWorkerQueue(Db db, const std::string& shop_id, const std::string& headship_id) {
  return WorkerQueueTable().SelectFirst(db, "WHERE F_SHOPID = :shop AND F_HEADSHIPID = :headship ORDER BY F_ID",
                                        shop_id, headship_id);
}

// Both idle states count, the ordinary and the overtime one. The lowest F_CURRENTINDEX stands
// first, and F_ID settles equal positions so that repeated calls pick the same row.
Result<WorkerQueue> GetFirstIdleWorkerQueue(Db db, const std::string& shop_id, const std::string& headship_id) {
  return WorkerQueueTable().SelectFirst(db,
                                        "WHERE F_SHOPID = :shop AND F_HEADSHIPID = :headship AND F_WORKERSTATE IN "
                                        "(:idle, :overtime) ORDER BY F_CURRENTINDEX, F_ID",
                                        shop_id, headship_id, kWorkerIdle, kWorkerOvertimeIdle);
}

// Returns the queue rows that could serve the goods, in queue order. The technician's state is not
// tested, so busy ones are in the list too and the caller must look at worker_state.
Result<std::vector<WorkerQueue>> ListNextWorkerQueues(Db db, const std::string& shop_id, const std::string& goods_id) {
  // A row passes three tests: its headship has type 0, that headship has a commission template for
  // the goods, and T_WORKERSKILL has no row for this technician, goods and shop. A skill row thus
  // excludes; a technician without any is taken to do everything. EXISTS is used instead of joins
  // so that two templates for one headship do not list a technician twice. Goods and shop are
  // bound twice, once per placeholder.
  return WorkerQueueTable().Select(
      db,
      "WHERE F_SHOPID = :shop"
      " AND EXISTS (SELECT 1 FROM T_HEADSHIP h WHERE h.F_ID = T_WORKERQUEUE.F_HEADSHIPID AND h.F_TYPE = 0)"
      " AND EXISTS (SELECT 1 FROM T_GOODSDEDUCTDETAIL d WHERE d.F_HEADSHIPID = T_WORKERQUEUE.F_HEADSHIPID"
      " AND d.F_GOODSID = :goods)"
      " AND NOT EXISTS (SELECT 1 FROM T_WORKERSKILL k WHERE k.F_WorkerID = T_WORKERQUEUE.F_WORKERID"
      " AND k.F_unGoodsID = :goods2 AND k.F_SHOPID = :shop2)"
      " ORDER BY F_CURRENTINDEX, F_ID",
      shop_id, goods_id, goods_id, shop_id);
}

// Adds the show id and the headship and schedule names for display. The columns are qualified
// because F_ID occurs in all four tables.
const Table<WorkerQueueExtend>& WorkerQueueExtendQuery() {
  // The LEFT JOINs keep a queue row whose worker, headship or schedule is missing, for example one
  // with no schedule assigned; just the joined names are then null.
  static const Table<WorkerQueueExtend> t(
      "T_WORKERQUEUE q LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = q.F_WORKERID LEFT JOIN T_HEADSHIP h ON h.F_ID = "
      "q.F_HEADSHIPID LEFT JOIN T_SCHEDULE s ON s.F_ID = q.F_SCHEDULEID",
      {
          Col<&WorkerQueueExtend::id>("q.F_ID", "id"),
          Col<&WorkerQueueExtend::worker_id>("q.F_WORKERID", "workerId"),
          Col<&WorkerQueueExtend::headship_id>("q.F_HEADSHIPID", "headshipId"),
          Col<&WorkerQueueExtend::worker_state>("q.F_WORKERSTATE", "workerState"),
          Col<&WorkerQueueExtend::queue_state>("q.F_QUEUESTATE", "queueState"),
          Col<&WorkerQueueExtend::shop_id>("q.F_SHOPID", "shopId"),
          Col<&WorkerQueueExtend::is_over_time>("q.F_ISOVERTIME", "isOverTime"),
          Col<&WorkerQueueExtend::schedule_id>("q.F_SCHEDULEID", "scheduleId"),
          Col<&WorkerQueueExtend::last_turn_time>("q.F_LASTTURNTIME", "lastTurnTime"),
          Col<&WorkerQueueExtend::start_time>("q.F_STARTTIME", "startTime"),
          Col<&WorkerQueueExtend::end_time>("q.F_ENDTIME", "endTime"),
          Col<&WorkerQueueExtend::out_time>("q.F_OUTTIME", "outTime"),
          Col<&WorkerQueueExtend::out_off_time>("q.F_OUTOFFTIME", "outOffTime"),
          Col<&WorkerQueueExtend::is_out>("q.F_ISOUT", "isOut"),
          Col<&WorkerQueueExtend::last_date_time>("q.F_LASTDATETIME", "lastDateTime"),
          Col<&WorkerQueueExtend::is_work>("q.F_ISWORK", "isWork"),
          Col<&WorkerQueueExtend::end_date_time>("q.F_ENDDATETIME", "endDateTime"),
          Col<&WorkerQueueExtend::is_the_watch>("q.F_ISTHEWATCH", "isTheWatch"),
          Col<&WorkerQueueExtend::last_start_time_by_goods>("q.F_LASTSTARTTIMEBYGOODS", "lastStartTimeByGoods"),
          Col<&WorkerQueueExtend::is_apply_over_time>("q.F_ISAPPLYOVERTIME", "isApplyOverTime"),
          Col<&WorkerQueueExtend::is_break_time>("q.F_ISBREAKTIME", "isBreakTime"),
          Col<&WorkerQueueExtend::worker_show_id>("w.F_ID", "workerShowId"),
          Col<&WorkerQueueExtend::headship_name>("h.F_NAME", "headshipName"),
          Col<&WorkerQueueExtend::schedule_name>("s.F_NAME", "scheduleName"),
      });
  return t;
}

Json ToJson(const WorkerQueueExtend& q) { return TableJson(WorkerQueueExtendQuery(), q); }

// One argument is compared with both the archive id and the show id, so callers need not know
// which they hold. If it fits more than one row, such as a technician queued under two headships,
// the lowest queue id wins.
Result<WorkerQueueExtend> GetWorkerQueueExtend(Db db, const std::string& shop_id,
                                               const std::string& worker_or_show_id) {
  return stmt::FirstRow(db, WorkerQueueExtendQuery(),
                        "WHERE q.F_SHOPID = :shop AND (q.F_WORKERID = :worker OR w.F_ID = :show) ORDER BY q.F_ID",
                        Params(shop_id, worker_or_show_id, worker_or_show_id));
}

namespace {
// The expressions refer to alias r, which ListWorkerRemainTimes gives to the subquery it puts in
// the FROM clause. Seconds are added up per worker before the division: rows of 90 and 30 make 120
// seconds, which is 2 minutes.
const Table<WorkerRemainTime>& RemainTimeQuery() {
  static const Table<WorkerRemainTime> t("GETREMAINSECONDFORWORKER", {
      Col<&WorkerRemainTime::worker_id>("r.F_WORKERID", "workerId"),
      Col<&WorkerRemainTime::remain_minutes>("SUM(r.F_REMAINSECOND) / 60", "remainMinutes"),
  });
  return t;
}
}  // namespace

Json ToJson(const WorkerRemainTime& r) { return TableJson(RemainTimeQuery(), r); }

Result<std::vector<WorkerRemainTime>> ListWorkerRemainTimes(Db db, const std::string& shop_id) {
  // The dialect supplies the inner select, since the databases differ in how they compute the
  // remaining seconds. It also says whether that select expects the current time as a parameter.
  auto call = db.dialect().RemainSecondsForWorker();
  // When the time is bound it must come before the shop, and it is the shop's wall clock.
  // Otherwise the shop is the only value.
  auto p = call.binds_now ? Params(ShopNowDatetime(), shop_id) : Params(shop_id);
  return stmt::RowsFrom(db, RemainTimeQuery(),
                        "(" + call.select + ") r GROUP BY r.F_WORKERID ORDER BY r.F_WORKERID", std::move(p));
}

// ---- T_WORKERQUEUESTATISTICS and T_WORKERQUEUESTATISTICS_H ----

namespace {
// One list for both statistics tables keeps their maps the same. It returns a fresh vector on each
// call, because each table takes its own.
std::vector<Column<WorkerQueueStatistics>> StatisticsColumns() {
  return {
      Col<&WorkerQueueStatistics::id>("F_ID", "id", kKey),
      Col<&WorkerQueueStatistics::worker_id>("F_WORKERID", "workerId"),
      Col<&WorkerQueueStatistics::headship_id>("F_HEADSHIPID", "headshipId"),
      Col<&WorkerQueueStatistics::date_time>("F_DATETIME", "dateTime"),
      Col<&WorkerQueueStatistics::type>("F_TYPE", "type"),
      Col<&WorkerQueueStatistics::queue_state>("F_QUEUESTATE", "queueState"),
      Col<&WorkerQueueStatistics::turn_time>("F_TURNTIME", "turnTime"),
      Col<&WorkerQueueStatistics::goods_full_time>("F_GOODSFULLTIME", "goodsFullTime"),
      Col<&WorkerQueueStatistics::consume_worker_id>("F_CONSUMEWORKERID", "consumeWorkerId", kNullable),
      Col<&WorkerQueueStatistics::shop_id>("F_SHOPID", "shopId"),
      Col<&WorkerQueueStatistics::user_id>("F_USERID", "userId"),
      Col<&WorkerQueueStatistics::remark>("F_REMARK", "remark"),
      Col<&WorkerQueueStatistics::goods_id>("F_GOODSID", "goodsId"),
      Col<&WorkerQueueStatistics::start_time_by_plan>("F_STARTTIMEBYPLAN", "startTimeByPlan"),
      Col<&WorkerQueueStatistics::start_time_by_goods>("F_STARTTIMEBYGOODS", "startTimeByGoods"),
      Col<&WorkerQueueStatistics::end_date_time>("F_ENDDATETIME", "endDateTime"),
      Col<&WorkerQueueStatistics::type_report>("F_TYPE_REPORT", "typeReport"),
  };
}
// Names the same columns as StatisticsColumns and is used for both the INSERT and the SELECT of
// the move to history. A new column has to be added in both places; if it were missing here, the
// move would leave its value behind.
constexpr const char* kStatisticsColumnList =
    "F_ID, F_WORKERID, F_HEADSHIPID, F_DATETIME, F_TYPE, F_QUEUESTATE, F_TURNTIME, F_GOODSFULLTIME, "
    "F_CONSUMEWORKERID, F_SHOPID, F_USERID, F_REMARK, F_GOODSID, F_STARTTIMEBYPLAN, F_STARTTIMEBYGOODS, "
    "F_ENDDATETIME, F_TYPE_REPORT";
}  // namespace

// Both maps are built on the first call, whichever is asked for. Any store other than kHistory
// yields the current table.
const Table<WorkerQueueStatistics>& WorkerQueueStatisticsTable(StatisticsStore store) {
  static const Table<WorkerQueueStatistics> current("T_WORKERQUEUESTATISTICS", StatisticsColumns());
  static const Table<WorkerQueueStatistics> history("T_WORKERQUEUESTATISTICS_H", StatisticsColumns());
  return store == StatisticsStore::kHistory ? history : current;
}

// The JSON names are equal for both stores, so the table picked by the default argument also
// serves for history rows.
Json ToJson(const WorkerQueueStatistics& s) { return TableJson(WorkerQueueStatisticsTable(), s); }

Result<void> SaveWorkerQueueStatistics(Db db, StatisticsStore store, const WorkerQueueStatistics& s) {
  return WorkerQueueStatisticsTable(store).Save(db, s);
}

// Looks in the one store asked for. A clock whose rows have already been moved is found by asking
// again with kHistory.
Result<std::vector<WorkerQueueStatistics>> ListStatisticsByClock(Db db, StatisticsStore store,
                                                                 const std::string& shop_id,
                                                                 const std::string& consume_worker_id) {
  return WorkerQueueStatisticsTable(store).Select(
      db, "WHERE F_SHOPID = :shop AND F_CONSUMEWORKERID = :clock ORDER BY F_ID", shop_id, consume_worker_id);
}

// Deletes from the chosen store only and reports the number of rows. The table name comes from the
// map, so this follows the same current or history choice as the reads.
Result<std::size_t> DeleteStatisticsByClock(Db db, StatisticsStore store, const std::string& shop_id,
                                            const std::string& consume_worker_id) {
  return stmt::Execute(db,
                       "DELETE FROM " + WorkerQueueStatisticsTable(store).Name() +
                           " WHERE F_SHOPID = :shop AND F_CONSUMEWORKERID = :clock",
                       Params(shop_id, consume_worker_id));
}

Result<std::size_t> DeleteStatisticsByID(Db db, StatisticsStore store, const std::string& id) {
  return WorkerQueueStatisticsTable(store).DeleteByKey(db, id);
}

namespace {
struct IdRow {
  std::string id;
};
// Selects the id alone, because the caller merely wants to know which rows exist and need not load
// whole statistics rows.
const Table<IdRow>& HistoryIdQuery() {
  static const Table<IdRow> t("T_WORKERQUEUESTATISTICS_H", {Col<&IdRow::id>("F_ID", "id")});
  return t;
}
}  // namespace

// Tells which of the given ids are already in the history. The answer is sorted by id and holds
// each id once, so it must not be matched to the input by position.
Result<std::vector<std::string>> ListHistoryStatisticsIDs(Db db, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<std::string>{};
  std::vector<Param> p;
  stmt::AddParams(p, ids);
  auto rows =
      stmt::Rows(db, HistoryIdQuery(), "WHERE F_ID IN (" + stmt::InList("id", ids.size()) + ") ORDER BY F_ID", std::move(p));
  if (!rows) return Fail(rows.error());
  std::vector<std::string> out;
  for (auto& r : *rows) out.push_back(std::move(r.id));
  return out;
}

// Copies the current rows of all shops into the history and then deletes them, inside one
// transaction. Running it again is harmless for rows already copied, since the copy skips ids the
// history has. The copy must come first: the delete decides by what it finds in the history.
Result<void> ClearStatisticsToHistory(Db db) {
  // A local lambda named move, not std::move; the unqualified calls below run it. It takes the Db
  // to work on, so the same steps run inside either the caller's transaction or a new one.
  auto move = [](Db on) -> Result<void> {
    // Only rows that reached the history are deleted, so a row written meanwhile by another
    // program is never lost.
    auto copied = stmt::Execute(on,
                                std::string("INSERT INTO T_WORKERQUEUESTATISTICS_H (") + kStatisticsColumnList +
                                    ") SELECT " + kStatisticsColumnList +
                                    " FROM T_WORKERQUEUESTATISTICS WHERE NOT EXISTS (SELECT 1 FROM "
                                    "T_WORKERQUEUESTATISTICS_H h WHERE h.F_ID = T_WORKERQUEUESTATISTICS.F_ID)",
                                {});
    if (!copied) return Fail(copied.error());
    // Goes by presence in the history, not by what the INSERT just did. With A only in the current
    // table and B in both, the copy adds A and this removes A and B; a row without a history copy
    // stays.
    auto deleted = stmt::Execute(on,
                                 "DELETE FROM T_WORKERQUEUESTATISTICS WHERE EXISTS (SELECT 1 FROM "
                                 "T_WORKERQUEUESTATISTICS_H h WHERE h.F_ID = T_WORKERQUEUESTATISTICS.F_ID)",
                                 {});
    if (!deleted) return Fail(deleted.error());
    return {};
  };
  // When the caller already has a transaction, the move joins it and leaves the commit to the
  // caller, so it succeeds or fails with the caller's other work.
  if (db.tx()) return move(db);
  auto tx = Tx::Begin(db.database());
  if (!tx) return Fail(tx.error());
  // A failed step returns before Commit, so a copy without its delete is never committed by this
  // function.
  if (auto r = move(Db(*tx)); !r) return r;
  return tx->Commit();
}

namespace {

// The JSON form of the aggregate record, and the select lists of each aggregate: one
// expression per field, in record order.
struct ExtendExprs {
  // Worker and headship must come from something aliased t, because kGroupByPair groups and sorts
  // by t.F_WORKERID and t.F_HEADSHIPID.
  std::string worker = "t.F_WORKERID";
  std::string headship = "t.F_HEADSHIPID";
  // The defaults are constants, so they are valid beside a GROUP BY. An aggregate overrides just
  // the fields it computes, and the rest arrive as 0 or null. Designated initialisers are used for
  // that, so overrides must follow the order of the fields here.
  std::string turn = "0";
  std::string queue_state = "0";
  std::string plan = kNullTime;
  std::string goods = kNullTime;
  std::string end = kNullTime;
};

// Turns the expressions into a column map. The callers pass their own FROM text to RowsFrom, so
// the table name given here is not what they read from.
std::unique_ptr<Table<WorkerQueueStatisticsExtend>> ExtendTable(const ExtendExprs& e) {
  using X = WorkerQueueStatisticsExtend;
  return std::make_unique<Table<X>>("T_WORKERQUEUESTATISTICS",
                                    std::vector<Column<X>>{
                                        Col<&X::worker_id>(e.worker, "workerId"),
                                        Col<&X::headship_id>(e.headship, "headshipId"),
                                        Col<&X::turn_time>(e.turn, "turnTime"),
                                        Col<&X::queue_state>(e.queue_state, "queueState"),
                                        Col<&X::max_start_time_by_plan>(e.plan, "maxStartTimeByPlan"),
                                        Col<&X::max_start_time_by_goods>(e.goods, "maxStartTimeByGoods"),
                                        Col<&X::max_end_date_time>(e.end, "maxEndDateTime"),
                                    });
}

// JSON output needs the names and not the expressions, so one map with the default expressions
// serves the results of all the aggregates.
const Table<WorkerQueueStatisticsExtend>& ExtendJson() {
  static const auto t = ExtendTable({});
  return *t;
}

// One output row per worker and headship, in a stable order. The leading space lets it follow
// directly on a WHERE clause or a subquery alias.
constexpr const char* kGroupByPair = " GROUP BY t.F_WORKERID, t.F_HEADSHIPID ORDER BY t.F_WORKERID, t.F_HEADSHIPID";
// Both ends of the window are included. It needs alias t on the source and the three values of
// WindowParams.
constexpr const char* kInWindow = "t.F_SHOPID = :shop AND t.F_DATETIME >= :from AND t.F_DATETIME <= :to";

}  // namespace

Json ToJson(const WorkerQueueStatisticsExtend& e) { return TableJson(ExtendJson(), e); }

// Adds up the turns over current and history rows, so the sum is the same before and after
// ClearStatisticsToHistory runs.
Result<std::vector<WorkerQueueStatisticsExtend>> SumStatisticsTurns(Db db, const std::string& shop_id,
                                                                    const TimeWindow& window) {
  static const auto q = ExtendTable({.turn = "SUM(t.F_TURNTIME)"});
  // Both tables by name: the rows cleared today still count for today.
  auto p = WindowParams(shop_id, window);
  // The second half of the UNION has its own placeholders (:shop2, :from2, :to2), so the same
  // three values are supplied again.
  auto p2 = WindowParams(shop_id, window);
  p.insert(p.end(), p2.begin(), p2.end());
  // UNION ALL matters: rows are reduced to worker, headship and turns, so two separate turns of 1
  // look alike. A plain UNION would merge them and give 1 instead of 2.
  return stmt::RowsFrom(
      db, *q,
      "(SELECT F_WORKERID, F_HEADSHIPID, F_TURNTIME FROM T_WORKERQUEUESTATISTICS WHERE F_SHOPID = :shop AND "
      "F_DATETIME >= :from AND F_DATETIME <= :to UNION ALL SELECT F_WORKERID, F_HEADSHIPID, F_TURNTIME FROM "
      "T_WORKERQUEUESTATISTICS_H WHERE F_SHOPID = :shop2 AND F_DATETIME >= :from2 AND F_DATETIME <= :to2) t" +
          std::string(kGroupByPair),
      std::move(p));
}

// Computes turns for overtime clocks that were recorded with none. Each counts the item's amount
// times the goods' F_FALLTIME: amounts 2 and 1 of a goods with F_FALLTIME 1 give 3.
Result<std::vector<WorkerQueueStatisticsExtend>> SumOvertimeTurns(Db db, const std::string& shop_id,
                                                                  const TimeWindow& window) {
  // The cast makes the product fit the integer turn field; it is applied to the sum and not to
  // each row, so fractions of several rows add up first.
  static const auto q = ExtendTable({.turn = "CAST(SUM(c.F_AMOUNT * g.F_FALLTIME) AS INT)"});
  auto p = WindowParams(shop_id, window);
  p.push_back(MakeParam(kStatOvertime));
  p.push_back(MakeParam(kQueueNormal));
  // The inner joins drop statistics rows without a clock, consumed item or goods, as there is no
  // amount to multiply. The test for F_TURNTIME = 0 keeps clocks that already carry turns from
  // being counted here.
  return stmt::RowsFrom(db, *q,
                        "V_WORKERQUEUESTATISTICS t JOIN T_CONSUMEWORKER cw ON cw.F_ID = t.F_CONSUMEWORKERID"
                        " JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID JOIN T_GOODS g ON g.F_ID = t.F_GOODSID WHERE " +
                            std::string(kInWindow) +
                            " AND t.F_TYPE = :type AND t.F_QUEUESTATE = :state AND t.F_TURNTIME = 0" + kGroupByPair,
                        std::move(p));
}

// Finds the queue state of each pair's latest clock in the window. With state 1 at 10:00 and state
// 0 at 11:00 the answer is 0, because only the rows at 11:00 reach the MAX.
Result<std::vector<WorkerQueueStatisticsExtend>> ListLatestClockKinds(Db db, const std::string& shop_id,
                                                                      const TimeWindow& window) {
  static const auto q = ExtendTable({.queue_state = "MAX(t.F_QUEUESTATE)"});
  // Rows of other types are ignored, so a later entry of some other kind does not hide the latest
  // clock.
  const std::vector<std::string> kinds = {kStatCancelPriority, kStatOvertime, kStatNormal, kStatPriority};
  // The latest time per pair first; rows sharing that time agree on the highest kind.
  auto p = WindowParams(shop_id, window);
  // The values follow the text: window and kinds for the subquery that finds the time, then shop
  // and kinds again for the outer rows.
  stmt::AddParams(p, kinds);
  p.push_back(MakeParam(shop_id));
  stmt::AddParams(p, kinds);
  // The outer WHERE repeats shop and kinds because the join matches on worker, headship and time
  // alone; without it, a row of another shop or type at the same second would enter the MAX. The
  // window need not be repeated, since F_LAST already lies within it.
  return stmt::RowsFrom(db, *q,
                        "V_WORKERQUEUESTATISTICS t JOIN (SELECT t.F_WORKERID, t.F_HEADSHIPID, MAX(t.F_DATETIME) AS "
                        "F_LAST FROM V_WORKERQUEUESTATISTICS t WHERE " +
                            std::string(kInWindow) + " AND t.F_TYPE IN (" + stmt::InList("k", kinds.size()) +
                            ") GROUP BY t.F_WORKERID, t.F_HEADSHIPID) m ON m.F_WORKERID = t.F_WORKERID AND "
                            "m.F_HEADSHIPID = t.F_HEADSHIPID AND m.F_LAST = t.F_DATETIME WHERE t.F_SHOPID = :shop2 "
                            "AND t.F_TYPE IN (" +
                            stmt::InList("j", kinds.size()) + ")" + kGroupByPair,
                        std::move(p));
}

// Counts turns so that several clocks of one technician on the same bill make one turn. Rows that
// belong to no clock count one each.
Result<std::vector<WorkerQueueStatisticsExtend>> CountOneTurnPerBill(Db db, const std::string& shop_id,
                                                                     const TimeWindow& window,
                                                                     const std::vector<std::string>& headship_ids) {
  if (headship_ids.empty()) return std::vector<WorkerQueueStatisticsExtend>{};
  // The CASE gives a bill id for clock rows with turns and null otherwise, and COUNT DISTINCT
  // skips nulls. Two clocks on bill A, one on bill B and one row without a clock make 2 + 1 = 3.
  // COALESCE treats a null clock id and an empty one alike.
  static const auto q = ExtendTable(
      {.turn = "COUNT(DISTINCT CASE WHEN COALESCE(t.F_CONSUMEWORKERID, '') <> '' AND t.F_TURNTIME <> 0 THEN "
               "cw.F_RECEIVEID END) + SUM(CASE WHEN COALESCE(t.F_CONSUMEWORKERID, '') = '' THEN 1 ELSE 0 END)"});
  auto p = WindowParams(shop_id, window);
  stmt::AddParams(p, headship_ids);
  // The LEFT JOIN is needed for the second term: rows without a clock have no partner in
  // T_CONSUMEWORKER and an inner join would lose them.
  return stmt::RowsFrom(db, *q,
                        "V_WORKERQUEUESTATISTICS t LEFT JOIN T_CONSUMEWORKER cw ON cw.F_ID = t.F_CONSUMEWORKERID "
                        "WHERE " +
                            std::string(kInWindow) + " AND t.F_HEADSHIPID IN (" +
                            stmt::InList("h", headship_ids.size()) + ")" + kGroupByPair,
                        std::move(p));
}

namespace {

// Per statistics row: its worker and headship, planned start, real start, end, and whether
// its item runs; then the latest of each per worker and headship.
Result<std::vector<WorkerQueueStatisticsExtend>> ClockTimes(Db db, const std::string& shop_id,
                                                            const ClockTimesOptions& o, bool mixed) {
  // For the planned start, running items take precedence: with a running item planned at 10:00 and
  // a finished one at 11:00 the result is 10:00. If none runs, the inner MAX is null and COALESCE
  // falls back to the latest plan of all. Real start and end are plain maxima.
  static const auto q = ExtendTable({.plan = "COALESCE(MAX(CASE WHEN t.F_RUNNING = 1 THEN t.F_PLAN END), MAX(t.F_PLAN))",
                                     .goods = "MAX(t.F_REAL)",
                                     .end = "MAX(t.F_END)"});
  std::vector<Param> p;
  // Wraps a time so that it counts only when earlier than options.now; later ones become null,
  // which MAX ignores. Each call adds one value and one numbered placeholder, so calls must be
  // made in the order in which the results stand in the SELECT: plan, real, end.
  auto before_now = [&](const std::string& expr) {
    // Without a moment the expression stays as it is and adds no value, so the parameter list then
    // holds just the shop.
    if (!o.now) return expr;
    p.push_back(MakeParam(*o.now));
    return "CASE WHEN " + expr + " < :now" + std::to_string(p.size()) + " THEN " + expr + " END";
  };
  std::string plan = before_now("s.F_STARTTIMEBYPLAN");
  std::string real = before_now("c.F_STARTDATETIME");
  // For a named clock the planned start stands in for the real one. It is taken without the cut at
  // now, so it may lie in the future. The placeholder in the ELSE branch still occurs exactly
  // once.
  if (o.named_start_by_plan) real = "CASE WHEN cw.F_ISNAMED = 1 THEN s.F_STARTTIMEBYPLAN ELSE " + real + " END";
  std::string end = before_now("c.F_ENDDATETIME");
  // The shop is added last because :shop stands in the WHERE, behind the placeholders of the
  // select list.
  p.push_back(MakeParam(shop_id));

  // Mixed queueing takes worker and headship from the virtual row but the planned start from the
  // ordinary statistics row of the same clock and shop. A clock with several rows on either side
  // multiplies the joined rows, which does not alter a maximum.
  std::string from = mixed ? "T_VIRTUALSTATISTICS v JOIN T_WORKERQUEUESTATISTICS s ON s.F_CONSUMEWORKERID = "
                             "v.F_CONSUMEWORKERID AND s.F_SHOPID = v.F_SHOPID"
                           : "T_WORKERQUEUESTATISTICS s";
  const char* owner = mixed ? "v" : "s";
  // A row is running when its item has a start and no end. This looks at the stored times, not at
  // those cut off at now.
  std::string inner = std::string("SELECT ") + owner + ".F_WORKERID AS F_WORKERID, " + owner +
                      ".F_HEADSHIPID AS F_HEADSHIPID, " + plan + " AS F_PLAN, " + real + " AS F_REAL, " + end +
                      " AS F_END, CASE WHEN c.F_STARTDATETIME IS NOT NULL AND c.F_ENDDATETIME IS NULL THEN 1 ELSE 0 "
                      "END AS F_RUNNING FROM " +
                      from +
                      " JOIN T_CONSUMEWORKER cw ON cw.F_ID = s.F_CONSUMEWORKERID JOIN T_CONSUME c ON c.F_ID = "
                      "cw.F_CONSUMEID WHERE " +
                      owner + ".F_SHOPID = :shop";
  // The turns tested are those of the owner: the virtual row for mixed queueing, otherwise the
  // statistics row.
  if (o.turns_only) inner += std::string(" AND ") + owner + ".F_TURNTIME <> 0";
  return stmt::RowsFrom(db, *q, "(" + inner + ") t" + kGroupByPair, std::move(p));
}

}  // namespace

// The ordinary queue: worker and headship are those of the statistics row itself.
// ListVirtualClockTimes is the mixed counterpart.
Result<std::vector<WorkerQueueStatisticsExtend>> ListClockTimes(Db db, const std::string& shop_id,
                                                                const ClockTimesOptions& options) {
  return ClockTimes(db, shop_id, options, false);
}

// ---- T_VIRTUALSTATISTICS ----

const Table<VirtualStatistics>& VirtualStatisticsTable() {
  // Has no planned start or end column, so ClockTimes reaches those through F_CONSUMEWORKERID.
  static const Table<VirtualStatistics> t("T_VIRTUALSTATISTICS", {
      Col<&VirtualStatistics::id>("F_ID", "id", kKey),
      Col<&VirtualStatistics::worker_id>("F_WORKERID", "workerId"),
      Col<&VirtualStatistics::headship_id>("F_HEADSHIPID", "headshipId"),
      Col<&VirtualStatistics::date_time>("F_DATETIME", "dateTime"),
      Col<&VirtualStatistics::type>("F_TYPE", "type"),
      Col<&VirtualStatistics::turn_time>("F_TURNTIME", "turnTime"),
      Col<&VirtualStatistics::consume_worker_id>("F_CONSUMEWORKERID", "consumeWorkerId", kNullable),
      Col<&VirtualStatistics::shop_id>("F_SHOPID", "shopId"),
      Col<&VirtualStatistics::user_id>("F_USERID", "userId"),
      Col<&VirtualStatistics::remark>("F_REMARK", "remark"),
      Col<&VirtualStatistics::goods_id>("F_GOODSID", "goodsId"),
  });
  return t;
}

Json ToJson(const VirtualStatistics& v) { return TableJson(VirtualStatisticsTable(), v); }
Result<void> SaveVirtualStatistics(Db db, const VirtualStatistics& v) { return VirtualStatisticsTable().Save(db, v); }

Result<std::vector<VirtualStatistics>> ListVirtualStatisticsByClock(Db db, const std::string& shop_id,
                                                                    const std::string& consume_worker_id) {
  return VirtualStatisticsTable().Select(db, "WHERE F_SHOPID = :shop AND F_CONSUMEWORKERID = :clock ORDER BY F_ID",
                                         shop_id, consume_worker_id);
}

// Removes the mixed-queue rows of one clock within one shop. The ordinary statistics rows of the
// clock stay and have their own delete.
Result<std::size_t> DeleteVirtualStatisticsByClock(Db db, const std::string& shop_id,
                                                   const std::string& consume_worker_id) {
  return stmt::Execute(db, "DELETE FROM T_VIRTUALSTATISTICS WHERE F_SHOPID = :shop AND F_CONSUMEWORKERID = :clock",
                       Params(shop_id, consume_worker_id));
}

Result<std::size_t> DeleteVirtualStatisticsByID(Db db, const std::string& id) {
  return VirtualStatisticsTable().DeleteByKey(db, id);
}

// Removes all trace of a clock from current, history and virtual statistics, whatever the shop.
// These are three separate statements, so pass a Db inside a transaction if they must take effect
// together.
Result<std::size_t> DeleteStatisticsOfRemovedClock(Db db, const std::string& consume_worker_id) {
  std::size_t removed = 0;
  // The table names are literals from this list, which is why they can be joined into the SQL
  // text.
  for (const char* table : {"T_WORKERQUEUESTATISTICS", "T_WORKERQUEUESTATISTICS_H", "T_VIRTUALSTATISTICS"}) {
    auto r = stmt::Execute(db, std::string("DELETE FROM ") + table + " WHERE F_CONSUMEWORKERID = :clock",
                           Params(consume_worker_id));
    // Stops at the first failure; the number of rows already deleted is not reported in that case.
    if (!r) return Fail(r.error());
    removed += *r;
  }
  return removed;
}

// The virtual rows are read from a single table, so no union is needed as in SumStatisticsTurns.
Result<std::vector<WorkerQueueStatisticsExtend>> SumVirtualTurns(Db db, const std::string& shop_id,
                                                                 const TimeWindow& window) {
  static const auto q = ExtendTable({.turn = "SUM(t.F_TURNTIME)"});
  return stmt::RowsFrom(db, *q, "T_VIRTUALSTATISTICS t WHERE " + std::string(kInWindow) + kGroupByPair,
                        WindowParams(shop_id, window));
}

Result<std::vector<WorkerQueueStatisticsExtend>> ListVirtualClockTimes(Db db, const std::string& shop_id,
                                                                       const ClockTimesOptions& options) {
  return ClockTimes(db, shop_id, options, true);
}

// ---- T_WORKERQUEUECHANGEFILE ----

const Table<WorkerQueueChangeFile>& WorkerQueueChangeFileTable() {
  // The two file columns are marked kLongText as they hold long text; ChangeTimeQuery exists to
  // list the changes without them.
  static const Table<WorkerQueueChangeFile> t("T_WORKERQUEUECHANGEFILE", {
      Col<&WorkerQueueChangeFile::id>("F_ID", "id", kKey),
      Col<&WorkerQueueChangeFile::datetime>("F_DATETIME", "datetime"),
      Col<&WorkerQueueChangeFile::shop_id>("F_SHOPID", "shopId"),
      Col<&WorkerQueueChangeFile::remark>("F_REMARK", "remark"),
      Col<&WorkerQueueChangeFile::end_file>("F_ENDFILE", "endFile", kLongText),
      Col<&WorkerQueueChangeFile::start_file>("F_STARTFILE", "startFile", kLongText),
      Col<&WorkerQueueChangeFile::type>("F_TYPE", "type"),
  });
  return t;
}

Json ToJson(const WorkerQueueChangeFile& f) { return TableJson(WorkerQueueChangeFileTable(), f); }

Result<void> SaveWorkerQueueChangeFile(Db db, const WorkerQueueChangeFile& f) {
  return WorkerQueueChangeFileTable().Save(db, f);
}

Result<WorkerQueueChangeFile> GetWorkerQueueChangeFile(Db db, const std::string& id) {
  return WorkerQueueChangeFileTable().Get(db, id);
}

namespace {
// Newest first, with the higher id ahead when times are equal. The single lookup and the list
// share this text, so the latest file is also the first entry of the list for the same window.
constexpr const char* kChangeFileWindow =
    "WHERE F_SHOPID = :shop AND F_DATETIME >= :from AND F_DATETIME <= :to ORDER BY F_DATETIME DESC, F_ID DESC";

// Reads id and time alone, which keeps the two long text columns out of the list. The full record
// can then be loaded by its id.
const Table<WorkerChangeTime>& ChangeTimeQuery() {
  static const Table<WorkerChangeTime> t("T_WORKERQUEUECHANGEFILE", {
      Col<&WorkerChangeTime::id>("F_ID", "id"),
      Col<&WorkerChangeTime::datetime>("F_DATETIME", "datetime"),
  });
  return t;
}
}  // namespace

// The window limits the search: a newer change after window.to is not considered, and a window
// without changes has no record to return.
Result<WorkerQueueChangeFile> GetLatestWorkerQueueChangeFile(Db db, const std::string& shop_id,
                                                             const TimeWindow& window) {
  return stmt::FirstRow(db, WorkerQueueChangeFileTable(), kChangeFileWindow, WindowParams(shop_id, window));
}

Json ToJson(const WorkerChangeTime& t) { return TableJson(ChangeTimeQuery(), t); }

Result<std::vector<WorkerChangeTime>> ListWorkerQueueChangeTimes(Db db, const std::string& shop_id,
                                                                 const TimeWindow& window) {
  return stmt::Rows(db, ChangeTimeQuery(), kChangeFileWindow, WindowParams(shop_id, window));
}

// ---- T_WORKERQUEUELOG ----

const Table<WorkerQueueLog>& WorkerQueueLogTable() {
  // No column is marked as key, so entries are just inserted and cannot be addressed singly by a
  // key afterwards.
  static const Table<WorkerQueueLog> t("T_WORKERQUEUELOG", {
      Col<&WorkerQueueLog::datetime>("F_DATETIME", "datetime"),
      Col<&WorkerQueueLog::operation>("F_OPERATION", "operation"),
      Col<&WorkerQueueLog::user_name>("F_USERNAME", "userName"),
      Col<&WorkerQueueLog::shop_id>("F_SHOPID", "shopId"),
      Col<&WorkerQueueLog::remark>("F_REMARK", "remark"),
      Col<&WorkerQueueLog::worker_id>("F_WORKERID", "workerId"),
      Col<&WorkerQueueLog::causation>("F_CAUSATION", "causation"),
  });
  return t;
}

Json ToJson(const WorkerQueueLog& l) { return TableJson(WorkerQueueLogTable(), l); }
Result<void> InsertWorkerQueueLog(Db db, const WorkerQueueLog& l) { return WorkerQueueLogTable().Insert(db, l); }

// ---- Clocks as the queue sees them ----

namespace {

// The columns the queue reads of a running clock; worker and headship come from the clock
// or, for mixed queueing, from its T_VIRTUALSTATISTICS row (alias x).
std::unique_ptr<Table<AppointConsumeWorker>> AppointTable(std::string from, const std::string& owner) {
  using A = AppointConsumeWorker;
  // Fields this query does not read are given constants of a fitting kind, so a record has null or
  // 0 there whatever the tables contain. The FROM text must provide the aliases cw, c, g, h and w,
  // plus the owner.
  return std::make_unique<Table<A>>(std::move(from), std::vector<Column<A>>{
      Col<&A::id>("cw.F_ID", "id"),
      Col<&A::consume_id>("cw.F_CONSUMEID", "consumeId"),
      Col<&A::receive_id>("cw.F_RECEIVEID", "receiveId"),
      Col<&A::is_named>("cw.F_ISNAMED", "isNamed"),
      Col<&A::is_add_clock>("cw.F_ISADDCLOCK", "isAddClock"),
      Col<&A::is_sel_clock>("cw.F_SelClock", "isSelClock"),
      Col<&A::headship_type>("h.F_TYPE", "headshipType"),
      Col<&A::headship_id>(owner + ".F_HEADSHIPID", "headshipID"),
      Col<&A::headship_name>("h.F_NAME", "headshipName"),
      Col<&A::worker_id>(owner + ".F_WORKERID", "workerId"),
      Col<&A::worker_show_id>("w.F_ID", "workerShowId"),
      Col<&A::worker_sex>(kNullText, "workerSex"),
      Col<&A::out_datetime>(kNullTime, "outDatetime"),
      Col<&A::back_datetime>(kNullTime, "backDatetime"),
      Col<&A::enter_datetime>("c.F_ENTERDATETIME", "enterDatetime"),
      Col<&A::start_datetime>("c.F_STARTDATETIME", "startDatetime"),
      Col<&A::end_datetime>("c.F_ENDDATETIME", "endDatetime"),
      Col<&A::is_small_goods>("g.F_ISSMALL", "isSmallGoods"),
      Col<&A::headship_trait>("g.F_HEADSHIPTRAIT", "headshipTrait"),
      Col<&A::goods_fall_time>("g.F_FALLTIME", "goodsFallTime"),
      Col<&A::goods_id>("c.F_GOODSID", "goodsID"),
      Col<&A::goods_name>(kNullText, "goodsName"),
      Col<&A::room_id>(kNullText, "roomId"),
      Col<&A::room_show_id>(kNullText, "roomShowId"),
      Col<&A::handbrand_id>(kNullText, "handbrandId"),
      Col<&A::handbrand_show_id>(kNullText, "handbrandShowId"),
      Col<&A::goods_start_times>("0", "goodsStartTimes"),
      Col<&A::is_stop_walkthrough>("0", "isStopWalkthrough"),
      Col<&A::walkthrough_index>("0", "walkthroughIndex"),
      Col<&A::amount>("0", "amount"),
      Col<&A::consume_delay_id>(kNullText, "consumeDelayID"),
      Col<&A::consume_delay>("0", "consumeDelay"),
      Col<&A::worker_card_type>("0", "workerCardType"),
  });
}

// Inner joins: a clock lacking its consumed item, bill or goods does not appear. The text begins
// with a space as it is appended to the FROM of both clock queries.
constexpr const char* kRunningClockJoins =
    " JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID JOIN T_RECEIVE r ON r.F_ID = cw.F_RECEIVEID"
    " JOIN T_GOODS g ON g.F_ID = c.F_GOODSID";
// Keeps clocks on bills not yet checked out, under a headship of type 0, whose item has no end and
// whose goods has F_STARTTIMES above 0. The start is not tested, so an item that was entered but
// not started is included.
constexpr const char* kRunningClockFilter =
    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL AND h.F_TYPE = 0 AND c.F_ENDDATETIME IS NULL"
    " AND g.F_STARTTIMES > 0";

// Headship and worker are taken from the clock itself. T_WORKER is joined with LEFT so that a
// clock without a matching worker still appears, with no show id.
const Table<AppointConsumeWorker>& RunningQueueClockQuery() {
  static const auto t =
      AppointTable(std::string("T_CONSUMEWORKER cw") + kRunningClockJoins +
                       " JOIN T_HEADSHIP h ON h.F_ID = cw.F_HEADSHIPID LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = "
                       "cw.F_WORKERID",
                   "cw");
  return *t;
}

// Here the headship filter and the names follow the virtual row x, not the clock, so the h and w
// joins must use x just as the owner columns do.
const Table<AppointConsumeWorker>& RunningMixedClockQuery() {
  static const auto t =
      AppointTable(std::string("T_VIRTUALSTATISTICS x JOIN T_CONSUMEWORKER cw ON cw.F_ID = x.F_CONSUMEWORKERID") +
                       kRunningClockJoins +
                       " JOIN T_HEADSHIP h ON h.F_ID = x.F_HEADSHIPID LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = "
                       "x.F_WORKERID",
                   "x");
  return *t;
}

}  // namespace

// Serves both kinds of running clock, because the two maps differ in their expressions and not in
// their JSON names.
Json ToJson(const AppointConsumeWorker& c) { return TableJson(RunningQueueClockQuery(), c); }

// Sorted by start, then by time of entry, with the clock id as the final key so that clocks
// entered together keep a fixed order.
Result<std::vector<AppointConsumeWorker>> ListRunningQueueClocks(Db db, const std::string& shop_id) {
  return stmt::Rows(db, RunningQueueClockQuery(),
                    std::string(kRunningClockFilter) + " ORDER BY c.F_STARTDATETIME, c.F_ENTERDATETIME, cw.F_ID",
                    Params(shop_id));
}

// A clock can have several virtual rows and is then listed once for each, which is why x.F_ID ends
// the sort order. EXISTS demands a current statistics row for the clock without multiplying the
// result; a clock whose statistics are all in the history is left out.
Result<std::vector<AppointConsumeWorker>> ListRunningMixedClocks(Db db, const std::string& shop_id) {
  return stmt::Rows(db, RunningMixedClockQuery(),
                    std::string(kRunningClockFilter) +
                        " AND EXISTS (SELECT 1 FROM T_WORKERQUEUESTATISTICS s WHERE s.F_CONSUMEWORKERID = cw.F_ID)"
                        " ORDER BY c.F_STARTDATETIME, c.F_ENTERDATETIME, cw.F_ID, x.F_ID",
                    Params(shop_id));
}

}  // namespace spa::store
