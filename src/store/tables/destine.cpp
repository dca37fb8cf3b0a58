/*
 * Stores and queries room bookings with their assigned workers and remarks, and the monthly
 * dispose rows. Each column list is a function-local static that serves both the SQL and the JSON
 * of its struct; the joined lists serve reads only. Queries append their WHERE and ORDER BY text
 * to such a list and pass values without names, so the values must stand in the order in which the
 * placeholders appear in the finished statement, the select list included.
 */
#include "store/tables/destine.hpp"

#include "store/table_json.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

// ---- T_DESTINE ----

const Table<Destine>& DestineTable() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. Each entry ties a struct field to its column and its JSON name; renaming the latter
  // changes what readers of the JSON see.
  static const Table<Destine> t("T_DESTINE", {
      Col<&Destine::id>("F_ID", "id", kKey),
      Col<&Destine::name>("F_NAME", "name"),
      Col<&Destine::telephone>("F_TELEPHONE", "telephone"),
      Col<&Destine::datetime>("F_DATETIME", "datetime"),
      Col<&Destine::come_date_time>("F_COMEDATETIME", "comeDateTime"),
      Col<&Destine::remark>("F_REMARK", "remark"),
      Col<&Destine::user_id>("F_USERID", "userId"),
      Col<&Destine::state>("F_STATE", "state"),
      Col<&Destine::shop_id>("F_SHOPID", "shopId"),
      Col<&Destine::client_id>("F_CLIENTID", "clientId", kNullable),
      Col<&Destine::room_id>("F_ROOMID", "roomId", kNullable),
      Col<&Destine::start_date_time>("F_STARTDATETIME", "startDateTime"),
      Col<&Destine::end_date_time>("F_ENDDATETIME", "endDateTime"),
      Col<&Destine::receive_id>("F_RECEIVEID", "receiveId", kNullable),
      Col<&Destine::is_checked>("F_ISCHECKED", "isChecked"),
      Col<&Destine::suretel>("F_SURETEL", "suretel"),
      Col<&Destine::goods_id>("F_GOODSID", "goodsId", kNullable),
      Col<&Destine::amount>("F_AMOUNT", "amount"),
      Col<&Destine::source>("F_SOURCE", "source"),
  });
  return t;
}

Json ToJson(const Destine& d) { return TableJson(DestineTable(), d); }
Result<void> SaveDestine(Db db, const Destine& d) { return DestineTable().Save(db, d); }
Result<Destine> GetDestine(Db db, const std::string& id) { return DestineTable().Get(db, id); }

// Open bookings whose start has already passed by the shop's clock, earliest first. The comparison
// is strict, so a booking starting exactly now is left out, as is one with a NULL start. The end
// time plays no part here.
Result<std::vector<Destine>> ListStartedDestines(Db db, const std::string& shop_id) {
  return DestineTable().Select(
      db, "WHERE F_SHOPID = :shop AND F_STATE = :state AND F_STARTDATETIME < :now ORDER BY F_STARTDATETIME, F_ID",
      shop_id, kDestineOpen, ShopNowDatetime());
}

const Table<DestineExtend>& DestineExtendQuery() {
  // The left joins keep bookings that have no room, or whose room has no goods; their joined
  // columns are then NULL. The goods name and show id come from the goods of the room, while
  // goodsId is the booking's own F_GOODSID, so the two can differ.
  static const Table<DestineExtend> t(
      "T_DESTINE d LEFT JOIN T_ROOM rm ON rm.F_ID = d.F_ROOMID LEFT JOIN T_GOODS g ON g.F_ID = rm.F_GOODSID",
      {
          Col<&DestineExtend::id>("d.F_ID", "id"),
          Col<&DestineExtend::name>("d.F_NAME", "name"),
          Col<&DestineExtend::telephone>("d.F_TELEPHONE", "telephone"),
          Col<&DestineExtend::start_date_time>("d.F_STARTDATETIME", "startDateTime"),
          Col<&DestineExtend::user_id>("d.F_USERID", "userId"),
          Col<&DestineExtend::state>("d.F_STATE", "state"),
          Col<&DestineExtend::shop_id>("d.F_SHOPID", "shopId"),
          Col<&DestineExtend::room_id>("d.F_ROOMID", "roomId"),
          Col<&DestineExtend::room_show_id>("rm.F_SHOWID", "roomShowId"),
          Col<&DestineExtend::goods_id>("d.F_GOODSID", "goodsId"),
          Col<&DestineExtend::goods_show_id>("g.F_ID", "goodsShowId"),
          Col<&DestineExtend::goods_name>("g.F_NAME", "goodsName"),
          Col<&DestineExtend::amount>("d.F_AMOUNT", "amount"),
          Col<&DestineExtend::source>("d.F_SOURCE", "source"),
          Col<&DestineExtend::remark>("d.F_REMARK", "remark"),
      });
  return t;
}

Json ToJson(const DestineExtend& d) { return TableJson(DestineExtendQuery(), d); }

// Lists a shop's bookings in a window that includes both ends. The chosen time column is used for
// the filter and the sort alike, so rows come in the order of the time that was asked for, with
// the key settling ties.
Result<std::vector<DestineExtend>> ListDestines(Db db, const std::string& shop_id, const core::Datetime& from,
                                                const core::Datetime& to, DestineTime time, DestineStates states) {
  // Column names cannot be bound as values, so the name is joined into the text; it is one of two
  // literals and never caller input.
  std::string column = time == DestineTime::kCreated ? "d.F_DATETIME" : "d.F_STARTDATETIME";
  const char* state = states == DestineStates::kNotOpen ? " AND d.F_STATE <> :state" : " AND d.F_STATE = :state";
  // The operator and the value work as a pair. kNotOpen gives F_STATE <> kDestineOpen, which
  // returns cancelled and done bookings alike; kDone gives F_STATE = kDestineDone; anything else
  // gives F_STATE = kDestineOpen. A new state choice has to be handled in both lines.
  const char* value = states == DestineStates::kDone ? kDestineDone : kDestineOpen;
  return stmt::Rows(db, DestineExtendQuery(),
                    "WHERE d.F_SHOPID = :shop AND " + column + " >= :from AND " + column + " <= :to" + state +
                        " ORDER BY " + column + ", d.F_ID",
                    Params(shop_id, from, to, value));
}

namespace {
// Three of these columns hold placeholders inside the select list, so any query on this table must
// pass the open, cancelled and done states, in that order, before its WHERE values. Moving a
// column means moving its value as well.
const Table<DestineCount>& DestineCountQuery() {
  static const Table<DestineCount> t("T_DESTINE", {
      Col<&DestineCount::normal_amount>("COALESCE(SUM(CASE WHEN F_STATE = :open THEN 1 ELSE 0 END), 0)",
                                        "normalAmount"),
      Col<&DestineCount::cancel_amount>("COALESCE(SUM(CASE WHEN F_STATE = :cancelled THEN 1 ELSE 0 END), 0)",
                                        "cancelAmount"),
      Col<&DestineCount::total_amount>("COUNT(*)", "totalAmount"),
      Col<&DestineCount::finish_amount>("COALESCE(SUM(CASE WHEN F_STATE = :done THEN 1 ELSE 0 END), 0)",
                                        "finishAmount"),
  });
  return t;
}
}  // namespace

Json ToJson(const DestineCount& c) { return TableJson(DestineCountQuery(), c); }

// Counts bookings by creation time, both ends included, over all shops. With 5 rows of which 2 are
// open, 1 is cancelled and 2 are done, the result is normal 2, cancel 1, finish 2, total 5. A row
// in some other state would raise only the total.
Result<DestineCount> CountDestines(Db db, const core::Datetime& from, const core::Datetime& to) {
  auto rows = stmt::Rows(db, DestineCountQuery(), "WHERE F_DATETIME >= :from AND F_DATETIME <= :to",
                         Params(kDestineOpen, kDestineCancelled, kDestineDone, from, to));
  if (!rows) return Fail(rows.error());
  // An aggregate without GROUP BY yields one row even when nothing matches, with COALESCE turning
  // the NULL sums into 0; the empty case is a fallback giving the default counts.
  return rows->empty() ? DestineCount{} : rows->front();
}

// ---- T_DESTINEWORKER ----

const Table<DestineWork>& DestineWorkTable() {
  // The list for reading, JSON and deletes by key; it includes F_AUTOID, which the listings sort
  // by.
  static const Table<DestineWork> t("T_DESTINEWORKER", {
      Col<&DestineWork::auto_id>("F_AUTOID", "autoId"),
      Col<&DestineWork::id>("F_ID", "Id", kKey),
      Col<&DestineWork::destine_id>("F_DESTINEID", "destineId"),
      Col<&DestineWork::worker_id>("F_WORKERID", "workerId"),
  });
  return t;
}

namespace {
// F_AUTOID is the database's (an identity column on SQL Server): writes leave it out.
const Table<DestineWork>& DestineWorkWrites() {
  static const Table<DestineWork> t("T_DESTINEWORKER", {
      Col<&DestineWork::id>("F_ID", "Id", kKey),
      Col<&DestineWork::destine_id>("F_DESTINEID", "destineId"),
      Col<&DestineWork::worker_id>("F_WORKERID", "workerId"),
  });
  return t;
}
}  // namespace

Json ToJson(const DestineWork& w) { return TableJson(DestineWorkTable(), w); }
// Goes through the list without F_AUTOID, so an auto_id set in the struct is not written. A new
// column of this table has to be added to both lists, or it will be read but never saved.
Result<void> SaveDestineWork(Db db, const DestineWork& w) { return DestineWorkWrites().Save(db, w); }

Result<std::vector<DestineWork>> ListDestineWorks(Db db, const std::string& destine_id) {
  return DestineWorkTable().Select(db, "WHERE F_DESTINEID = :destine ORDER BY F_AUTOID, F_ID", destine_id);
}

Result<std::size_t> DeleteDestineWork(Db db, const std::string& id) { return DestineWorkTable().DeleteByKey(db, id); }

namespace {
// F_WORKERID holds the worker's archive id, so the join runs over F_ARCHIVESID and the show id is
// T_WORKER's own F_ID. An assignment without a matching worker stays in the result with no show
// id; several workers sharing an archive id would give a row each.
const Table<DestineNamedWorker>& NamedWorkerQuery() {
  static const Table<DestineNamedWorker> t("T_DESTINEWORKER dw LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = dw.F_WORKERID",
                                           {
                                               Col<&DestineNamedWorker::destine_id>("dw.F_DESTINEID", "destineId"),
                                               Col<&DestineNamedWorker::worker_archive_id>("dw.F_WORKERID",
                                                                                           "workerArchiveId"),
                                               Col<&DestineNamedWorker::worker_show_id>("w.F_ID", "workerShowId"),
                                           });
  return t;
}

// The inner join needs the booking to exist, since shop, state and times are filtered on it;
// worker and room are optional and only add their ids for display.
const Table<CurrentDestineWorker>& CurrentDestineWorkerQuery() {
  static const Table<CurrentDestineWorker> t(
      "T_DESTINEWORKER dw JOIN T_DESTINE d ON d.F_ID = dw.F_DESTINEID LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = "
      "dw.F_WORKERID LEFT JOIN T_ROOM rm ON rm.F_ID = d.F_ROOMID",
      {
          Col<&CurrentDestineWorker::worker_archive_id>("dw.F_WORKERID", "workerArchiveId"),
          Col<&CurrentDestineWorker::worker_id>("w.F_ID", "workerId"),
          Col<&CurrentDestineWorker::start_date_time>("d.F_STARTDATETIME", "startDateTime"),
          Col<&CurrentDestineWorker::end_date_time>("d.F_ENDDATETIME", "endDateTime"),
          Col<&CurrentDestineWorker::room_id>("d.F_ROOMID", "roomId"),
          Col<&CurrentDestineWorker::room_show_id>("rm.F_SHOWID", "roomShowId"),
          Col<&CurrentDestineWorker::suretel>("d.F_SURETEL", "suretel"),
          Col<&CurrentDestineWorker::name>("d.F_NAME", "name"),
          Col<&CurrentDestineWorker::destine_id>("d.F_ID", "destineId"),
          Col<&CurrentDestineWorker::phone>("d.F_TELEPHONE", "phone"),
      });
  return t;
}
}  // namespace

Json ToJson(const DestineNamedWorker& w) { return TableJson(NamedWorkerQuery(), w); }
Json ToJson(const CurrentDestineWorker& w) { return TableJson(CurrentDestineWorkerQuery(), w); }

Result<std::vector<DestineNamedWorker>> ListDestineNamedWorkers(Db db, const std::vector<std::string>& destine_ids) {
  // An empty list would produce IN (), which is not valid SQL on common databases, so the answer
  // is given without a query.
  if (destine_ids.empty()) return std::vector<DestineNamedWorker>{};
  std::vector<Param> p;
  stmt::AddParams(p, destine_ids);
  // The list is sized by the number of ids, matching the values added above one for one. Sorting
  // by booking first keeps each booking's workers together for a caller that groups them.
  return stmt::Rows(db, NamedWorkerQuery(),
                    "WHERE dw.F_DESTINEID IN (" + stmt::InList("d", destine_ids.size()) +
                        ") ORDER BY dw.F_DESTINEID, dw.F_AUTOID, dw.F_ID",
                    std::move(p));
}

// The same query at the shop's current time. Note that the other function takes the time before
// the worker id.
Result<std::vector<CurrentDestineWorker>> ListCurrentDestineWorkers(Db db, const std::string& shop_id,
                                                                    const std::string& worker_id) {
  return ListCurrentDestineWorkersAt(db, shop_id, ShopNowDatetime(), worker_id);
}

Result<std::vector<CurrentDestineWorker>> ListCurrentDestineWorkersAt(Db db, const std::string& shop_id,
                                                                      const core::Datetime& now,
                                                                      const std::string& worker_id) {
  // The time is passed twice because the condition has two placeholders for it, :now and :now2.
  auto p = Params(shop_id, kDestineOpen, now, now);
  // A booking without an end, or with an end not after its start, counts as open-ended. Start
  // 10:00 and end 10:00 is still returned at 15:00; start 10:00 and end 11:00 is returned at 11:00
  // but no longer at 11:01.
  std::string where =
      "WHERE d.F_SHOPID = :shop AND d.F_STATE = :state AND d.F_STARTDATETIME <= :now AND "
      "(d.F_ENDDATETIME IS NULL OR d.F_ENDDATETIME <= d.F_STARTDATETIME OR d.F_ENDDATETIME >= :now2)";
  // An empty worker id means the workers of all current bookings. The extra condition stands last
  // in the WHERE text, so its value must be appended last too.
  if (!worker_id.empty()) {
    where += " AND dw.F_WORKERID = :worker";
    p.push_back(MakeParam(worker_id));
  }
  return stmt::Rows(db, CurrentDestineWorkerQuery(), where + " ORDER BY d.F_STARTDATETIME, d.F_ID, dw.F_AUTOID, dw.F_ID",
                    std::move(p));
}

// ---- T_DESTINE_REMARK ----

const Table<DestineRemark>& DestineRemarkTable() {
  static const Table<DestineRemark> t("T_DESTINE_REMARK", {
      Col<&DestineRemark::id>("F_ID", "id", kKey),
      Col<&DestineRemark::destine_id>("F_DESTINEID", "destineId"),
      Col<&DestineRemark::datetime>("F_DATETIME", "datetime"),
      Col<&DestineRemark::remark>("F_REMARK", "remark"),
      Col<&DestineRemark::user_id>("F_USERID", "userId"),
  });
  return t;
}

Json ToJson(const DestineRemark& r) { return TableJson(DestineRemarkTable(), r); }
Result<void> SaveDestineRemark(Db db, const DestineRemark& r) { return DestineRemarkTable().Save(db, r); }

// Remarks of several bookings in one query, grouped by booking and oldest first within each; no
// ids give an empty list without touching the database.
Result<std::vector<DestineRemark>> ListDestineRemarks(Db db, const std::vector<std::string>& destine_ids) {
  if (destine_ids.empty()) return std::vector<DestineRemark>{};
  std::vector<Param> p;
  stmt::AddParams(p, destine_ids);
  return stmt::Rows(db, DestineRemarkTable(),
                    "WHERE F_DESTINEID IN (" + stmt::InList("d", destine_ids.size()) +
                        ") ORDER BY F_DESTINEID, F_DATETIME, F_ID",
                    std::move(p));
}

Result<std::size_t> DeleteDestineRemark(Db db, const std::string& id) {
  return DestineRemarkTable().DeleteByKey(db, id);
}

// ---- T_DISPOSE ----

const Table<Dispose>& DisposeTable() {
  // No column is marked as key here, unlike the other stored tables, and rows are written by plain
  // insert. F_1 to F_31 map one to one onto f1 to f31.
  static const Table<Dispose> t("T_DISPOSE", {
      Col<&Dispose::id>("F_ID", "id"),
      Col<&Dispose::work_id>("F_WORKID", "workID"),
      Col<&Dispose::month>("F_MONTH", "month"),
      Col<&Dispose::shop_id>("F_SHOPID", "shopID"),
      Col<&Dispose::last_schedule_id>("F_LASTSCHEDULEID", "lastScheduleID"),
      Col<&Dispose::last_dispose_option>("F_LASTDISPOSEOPTION", "lastDisposeOption"),
      Col<&Dispose::tmp_last_dispose_option>("F_TMPLASTDISPOSEOPTION", "tmpLastDisposeOption"),
      Col<&Dispose::user_id>("F_USER", "userId"),
      Col<&Dispose::remark>("F_REMARK", "remark"),
      Col<&Dispose::f1>("F_1", "f1"),
      Col<&Dispose::f2>("F_2", "f2"),
      Col<&Dispose::f3>("F_3", "f3"),
      Col<&Dispose::f4>("F_4", "f4"),
      Col<&Dispose::f5>("F_5", "f5"),
      Col<&Dispose::f6>("F_6", "f6"),
      Col<&Dispose::f7>("F_7", "f7"),
      Col<&Dispose::f8>("F_8", "f8"),
      Col<&Dispose::f9>("F_9", "f9"),
      Col<&Dispose::f10>("F_10", "f10"),
      Col<&Dispose::f11>("F_11", "f11"),
      Col<&Dispose::f12>("F_12", "f12"),
      Col<&Dispose::f13>("F_13", "f13"),
      Col<&Dispose::f14>("F_14", "f14"),
      Col<&Dispose::f15>("F_15", "f15"),
      Col<&Dispose::f16>("F_16", "f16"),
      Col<&Dispose::f17>("F_17", "f17"),
      Col<&Dispose::f18>("F_18", "f18"),
      Col<&Dispose::f19>("F_19", "f19"),
      Col<&Dispose::f20>("F_20", "f20"),
      Col<&Dispose::f21>("F_21", "f21"),
      Col<&Dispose::f22>("F_22", "f22"),
      Col<&Dispose::f23>("F_23", "f23"),
      Col<&Dispose::f24>("F_24", "f24"),
      Col<&Dispose::f25>("F_25", "f25"),
      Col<&Dispose::f26>("F_26", "f26"),
      Col<&Dispose::f27>("F_27", "f27"),
      Col<&Dispose::f28>("F_28", "f28"),
      Col<&Dispose::f29>("F_29", "f29"),
      Col<&Dispose::f30>("F_30", "f30"),
      Col<&Dispose::f31>("F_31", "f31"),
  });
  return t;
}

Json ToJson(const Dispose& d) { return TableJson(DisposeTable(), d); }
Result<void> InsertDispose(Db db, const Dispose& d) { return DisposeTable().Insert(db, d); }

Result<std::vector<Dispose>> ListDisposes(Db db, const std::string& shop_id, const core::Date& first_day) {
  // The whole first day rather than its midnight alone: the two backends write midnight
  // with and without milliseconds.
  core::Date next(first_day.Day() + std::chrono::days(1));
  // The upper bound is exclusive: for the first of March it takes F_MONTH from that midnight up
  // to, but not including, midnight of the second. Rows dated later in the month do not match.
  return DisposeTable().Select(db, "WHERE F_SHOPID = :shop AND F_MONTH >= :day AND F_MONTH < :next ORDER BY F_WORKID, F_ID",
                               shop_id, first_day, next);
}

}  // namespace spa::store
