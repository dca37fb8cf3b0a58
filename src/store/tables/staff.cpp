/*
 * Reads, writes and turns into JSON the staff records, with one column map per record behind all
 * three. A map is a static Table that ties a struct member to a column and a JSON name, so a field
 * added there reaches the SQL and the JSON together. Maps over a plain table have a key and serve
 * saves as well as reads. Maps over a join or a subquery have no key and are only read. Queries
 * with a fixed set of parameters mostly go through the Table's own methods; ID lists and joined
 * records go through stmt::Rows, which takes a parameter vector.
 */
#include "store/tables/staff.hpp"

#include "store/auto_id.hpp"
#include "store/table_json.hpp"
#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

// ---- T_WORKER ----

const Table<Worker>& WorkerTable() {
  // A local static is built once, on the first call, even when threads race for it, and the
  // reference returned stays valid until the program ends. Each Col gives the member, the column
  // and the JSON name. The strings are used as written, so "joindate" stays in lower case beside
  // "bornDate". kKey sits on F_ARCHIVESID and not on F_ID, because other tables refer to a worker
  // by the archive id.
  static const Table<Worker> t("T_WORKER", {
      Col<&Worker::archives_id>("F_ARCHIVESID", "archivesId", kKey),
      Col<&Worker::id>("F_ID", "id"),
      Col<&Worker::name>("F_NAME", "name"),
      Col<&Worker::sex>("F_SEX", "sex"),
      Col<&Worker::born_date>("F_BORNDATE", "bornDate"),
      Col<&Worker::telephone>("F_TELEPHONE", "telephone"),
      Col<&Worker::headship_id>("F_HEADSHIPID", "headshipId"),
      Col<&Worker::id_card>("F_IDCARD", "idCard"),
      Col<&Worker::join_date>("F_JOINDATE", "joindate"),
      Col<&Worker::state>("F_STATE", "state"),
      Col<&Worker::dimission_date>("F_DIMISSIONDATE", "dimissionDate"),
      Col<&Worker::address>("F_ADDRESS", "address"),
      Col<&Worker::remark>("F_REMARK", "remark"),
      Col<&Worker::shop_id>("F_SHOPID", "shopId"),
      Col<&Worker::deduct_quotiety>("F_DEDUCTQUOTIETY", "deductQuotiety"),
      Col<&Worker::index>("F_INDEX", "index"),
      Col<&Worker::work_state>("F_WORKSTATE", "workState"),
      Col<&Worker::index_type>("F_INDEXTYPE", "indexType"),
      Col<&Worker::transmit_group>("F_TRANSMITGROUP", "transmitGroup"),
      Col<&Worker::start_date_time>("F_STARTDATETIME", "startDateTime"),
      Col<&Worker::salary>("F_SALARY", "salary"),
      Col<&Worker::photo_path>("F_PHOTOPATH", "photoPath"),
      Col<&Worker::name_deduct_quotiety>("F_NAMEDEDUCTQUOTIETY", "nameDeductQuotiety"),
      Col<&Worker::password>("F_PASSWORD", "password"),
      Col<&Worker::lunary_born_date>("F_LUNARYBORNDATE", "lunaryBornDate"),
      Col<&Worker::is_deduct_enable>("F_ISDEDUCTENABLE", "isDeductEnable"),
      Col<&Worker::true_name>("F_TRUENAME", "trueName"),
      Col<&Worker::strong_suit>("F_STRONGSUIT", "strongSuit"),
      Col<&Worker::nation>("F_NATION", "nation"),
      Col<&Worker::stature>("F_STATURE", "stature"),
      Col<&Worker::diploma>("F_DIPLOMA", "diploma"),
      Col<&Worker::health>("F_HEALTH", "health"),
      Col<&Worker::start_working_date>("F_STARTWORKINGDATE", "startWorkingDate"),
      Col<&Worker::family>("F_FAMILY", "family"),
      Col<&Worker::experience>("F_EXPERIENCE", "experience"),
      Col<&Worker::is_archives>("F_ISARCHIVES", "isArchives"),
      Col<&Worker::is_contract>("F_ISCONTRACT", "isContract"),
      Col<&Worker::deduct_quotiety_type>("F_DEDUCTQUOTIETYTYPE", "deductQuotietyType"),
      Col<&Worker::name_deduct_quotiety_type>("F_NAMEDEDUCTQUOTIETYTYPE", "nameDeductQuotietyType"),
      Col<&Worker::card_id>("F_CARDID", "cardId"),
      Col<&Worker::popedom_value>("F_POPEDOMVALUE", "popedomValue"),
      Col<&Worker::headship_flag>("F_HEADSHIPFLAG", "headshipFlag"),
      Col<&Worker::card_type>("F_CARDTYPE", "cardType"),
      Col<&Worker::att_id>("F_ATTID", "attId"),
      Col<&Worker::headship_trait>("F_HEADSHIPTRAIT", "headshipTrait"),
      Col<&Worker::is_recommend>("F_ISRECOMMEND", "isRecommend"),
      Col<&Worker::worker_room_id>("F_WORKERROOMID", "workerRoomId"),
      Col<&Worker::dispose_option_id>("F_DISPOSEOPTIONID", "disposeOptionId"),
      Col<&Worker::zodiac>("F_ZODIAC", "zodiac"),
      Col<&Worker::is_marry>("F_ISMARRY", "isMarry"),
      Col<&Worker::qq>("F_QQ", "qq"),
      Col<&Worker::pet_name>("F_PETNAME", "petName"),
      Col<&Worker::document>("F_DOCUMENT", "document"),
      Col<&Worker::team_id>("F_TEAMID", "teamId"),
      Col<&Worker::open_id>("F_OPENID", "openId"),
  });
  return t;
}

Json ToJson(const Worker& w) { return TableJson(WorkerTable(), w); }

// Worker cannot mark a field as untouched: an int not filled in is 0 and a string is empty. To
// change one field of a stored row, read it with GetWorker, alter it and pass the whole record
// back.
Result<void> SaveWorker(Db db, const Worker& w) { return WorkerTable().Save(db, w); }

Result<std::vector<Worker>> ListWorkers(Db db) { return WorkerTable().List(db); }

Result<std::vector<Worker>> ListEmployedWorkers(Db db, const std::string& shop_id) {
  // Values are given in the order of the placeholders: shop_id for :shop, then the state for
  // :state. The equality test also drops rows whose F_STATE is NULL, whereas ListDeviceWorkers
  // keeps them.
  return WorkerTable().Select(db, "WHERE F_SHOPID = :shop AND F_STATE = :state ORDER BY F_ARCHIVESID", shop_id,
                              kWorkerEmployed);
}

Result<std::vector<Worker>> ListWorkersByArchiveIds(Db db, const std::vector<std::string>& archives_ids) {
  // An empty list would give "IN ()", which many databases reject as a syntax error. No ids means
  // no rows, so this is a success with an empty vector and not an error.
  if (archives_ids.empty()) return std::vector<Worker>{};
  std::vector<Param> p;
  stmt::AddParams(p, archives_ids);
  // Two ids give "IN (:w0, :w1)" with two parameters; both sides are sized from archives_ids, so
  // they cannot get out of step. Rows come back by archive id and not in the order asked for. An
  // unknown id is simply absent and a repeated id gives its row once, so match results by
  // archives_id and never by position.
  return stmt::Rows(db, WorkerTable(),
                    "WHERE F_ARCHIVESID IN (" + stmt::InList("w", archives_ids.size()) + ") ORDER BY F_ARCHIVESID",
                    std::move(p));
}

Result<Worker> GetWorker(Db db, const std::string& archives_id) { return WorkerTable().Get(db, archives_id); }

Result<Worker> GetWorkerByShowId(Db db, const std::string& shop_id, const std::string& show_id) {
  // A show id is looked up within one shop. If several rows there share it, the ORDER BY makes the
  // lowest archive id win every time. F_STATE is not tested, so a worker who has left can be found
  // too; a caller that needs employed staff must check the state.
  return WorkerTable().SelectFirst(db, "WHERE F_SHOPID = :shop AND F_ID = :id ORDER BY F_ARCHIVESID", shop_id, show_id);
}

Result<std::vector<Worker>> ListDeviceWorkers(Db db) {
  // In SQL, NULL <> 'x' is unknown and not true, so without the IS NULL test a worker with no
  // state would drop out of the list. A card id counts only if it is neither NULL nor empty. There
  // is no shop condition, so show ids may repeat across shops, and F_ARCHIVESID as second sort key
  // keeps the order of such rows fixed.
  return WorkerTable().Select(
      db, "WHERE (F_STATE IS NULL OR F_STATE <> :left) AND F_CARDID IS NOT NULL AND F_CARDID <> '' ORDER BY F_ID, "
          "F_ARCHIVESID",
      kWorkerLeft);
}

const Table<WorkerRoom>& WorkerRoomQuery() {
  // The table name is a whole FROM clause and the columns carry its aliases, since F_ID exists in
  // both tables. The inner join is what leaves out a worker whose F_WORKERROOMID is NULL or
  // matches no room.
  static const Table<WorkerRoom> t("T_WORKER w JOIN T_WORKERROOM r ON r.F_ID = w.F_WORKERROOMID", {
      Col<&WorkerRoom::worker_id>("w.F_ARCHIVESID", "workerId"),
      Col<&WorkerRoom::worker_room_id>("r.F_ID", "workerRoomId"),
      Col<&WorkerRoom::worker_room_name>("r.F_NAME", "workerRoomName"),
  });
  return t;
}

Json ToJson(const WorkerRoom& r) { return TableJson(WorkerRoomQuery(), r); }

Result<std::vector<WorkerRoom>> ListWorkerRooms(Db db, const std::vector<std::string>& worker_ids) {
  if (worker_ids.empty()) return std::vector<WorkerRoom>{};
  std::vector<Param> p;
  stmt::AddParams(p, worker_ids);
  // The "w" given to InList only names placeholders (:w0, :w1) and has nothing to do with the
  // alias w of T_WORKER. The result can be shorter than worker_ids, so pair rows by worker_id.
  return stmt::Rows(db, WorkerRoomQuery(),
                    "WHERE w.F_ARCHIVESID IN (" + stmt::InList("w", worker_ids.size()) + ") ORDER BY w.F_ARCHIVESID",
                    std::move(p));
}

const Table<WorkerExtend>& WorkerGoodsQuery() {
  // Only T_GOODS stands in the FROM clause. ListWorkerGoods tests the other tables in subqueries,
  // so the two columns here need no DISTINCT.
  static const Table<WorkerExtend> t("T_GOODS g", {
      Col<&WorkerExtend::goods_id>("g.F_ID", "goodsID"),
      Col<&WorkerExtend::goods_name>("g.F_NAME", "goodsName"),
  });
  return t;
}

Json ToJson(const WorkerExtend& g) { return TableJson(WorkerGoodsQuery(), g); }

Result<std::vector<WorkerExtend>> ListWorkerGoods(Db db, const std::string& shop_id, const std::string& worker_id) {
  // EXISTS only asks whether a match is there, so a goods with commission rows for two headships
  // the worker is queued in still comes out once; a join would list it twice. Shop and worker are
  // each needed in two places and have a placeholder for each. Params must follow the order in the
  // text: shop, shop2, worker, worker2. Moving a condition means moving its value as well. The
  // exclusion test looks at worker and goods only, whatever shop or headship the T_WORKERSKILL row
  // names.
  return stmt::Rows(db, WorkerGoodsQuery(),
                    "WHERE g.F_STARTTIMES > 0"
                    " AND EXISTS (SELECT 1 FROM T_SHOPGOODS sg WHERE sg.F_GOODSID = g.F_ID AND sg.F_SHOPID = :shop)"
                    " AND EXISTS (SELECT 1 FROM T_GOODSDEDUCTDETAIL d JOIN T_WORKERQUEUE q"
                    " ON q.F_HEADSHIPID = d.F_HEADSHIPID WHERE d.F_GOODSID = g.F_ID AND q.F_SHOPID = :shop2"
                    " AND q.F_WORKERID = :worker)"
                    " AND NOT EXISTS (SELECT 1 FROM T_WORKERSKILL k WHERE k.F_WorkerID = :worker2"
                    " AND k.F_unGoodsID = g.F_ID)"
                    " ORDER BY g.F_ID",
                    Params(shop_id, shop_id, worker_id, worker_id));
}

// ---- T_HEADSHIP ----

const Table<HeadShip>& HeadShipTable() {
  // There is no shop column: headships are common to all shops. What differs per shop, such as the
  // turn counts, comes from T_WORKERQUEUE through HeadShipExtendQuery.
  static const Table<HeadShip> t("T_HEADSHIP", {
      Col<&HeadShip::id>("F_ID", "id", kKey),
      Col<&HeadShip::name>("F_NAME", "name"),
      Col<&HeadShip::is_queue>("F_ISQUEUE", "isQueue"),
      Col<&HeadShip::attendance>("F_ATTENDANCE", "attendance"),
      Col<&HeadShip::is_named_prior>("F_ISNAMEDPRIOR", "isNamedPrior"),
      Col<&HeadShip::is_named_stop>("F_ISNAMEDSTOP", "isNamedStop"),
      Col<&HeadShip::is_over_time_stop>("F_ISOVERTIMESTOP", "isOverTimeStop"),
      Col<&HeadShip::type>("F_TYPE", "type"),
      Col<&HeadShip::is_change_model>("F_ISCHANGEMODEL", "isChangeModel"),
      Col<&HeadShip::is_over_time_for_early_work>("F_IsOverTimeForEarlyWork", "isOverTimeForEarlyWork"),
      Col<&HeadShip::order_index>("F_ORDERINDEX", "orderIndex"),
      Col<&HeadShip::available>("F_AVAILABLE", "available"),
  });
  return t;
}

Json ToJson(const HeadShip& h) { return TableJson(HeadShipTable(), h); }
Result<void> SaveHeadShip(Db db, const HeadShip& h) { return HeadShipTable().Save(db, h); }
Result<HeadShip> GetHeadShip(Db db, const std::string& id) { return HeadShipTable().Get(db, id); }
Result<std::vector<HeadShip>> ListHeadShips(Db db) { return HeadShipTable().List(db); }

// The FROM clause itself holds the :shop placeholder, so any statement built on this map must
// supply the shop as its first parameter. Queue rows with turns 3, 5 and 9 for one headship give a
// minimum of 3, a maximum of 9 and a count of 3. The inner join drops headships with no queue rows
// in the shop, so the count is at least 1.
const Table<HeadShipExtend>& HeadShipExtendQuery() {
  // The shop's turn extremes are grouped first, so the headship columns need no GROUP BY.
  static const Table<HeadShipExtend> t(
      "T_HEADSHIP h JOIN (SELECT F_HEADSHIPID, MAX(F_TRUNTIMES) AS F_MAXTURNTIME, MIN(F_TRUNTIMES) AS F_MINTURNTIME, "
      "COUNT(*) AS F_COUNT FROM T_WORKERQUEUE WHERE F_SHOPID = :shop GROUP BY F_HEADSHIPID) q "
      "ON q.F_HEADSHIPID = h.F_ID",
      {
          Col<&HeadShipExtend::id>("h.F_ID", "id"),
          Col<&HeadShipExtend::name>("h.F_NAME", "name"),
          Col<&HeadShipExtend::is_queue>("h.F_ISQUEUE", "isQueue"),
          Col<&HeadShipExtend::attendance>("h.F_ATTENDANCE", "attendance"),
          Col<&HeadShipExtend::is_named_prior>("h.F_ISNAMEDPRIOR", "isNamedPrior"),
          Col<&HeadShipExtend::is_named_stop>("h.F_ISNAMEDSTOP", "isNamedStop"),
          Col<&HeadShipExtend::is_over_time_stop>("h.F_ISOVERTIMESTOP", "isOverTimeStop"),
          Col<&HeadShipExtend::type>("h.F_TYPE", "type"),
          Col<&HeadShipExtend::is_change_model>("h.F_ISCHANGEMODEL", "isChangeModel"),
          Col<&HeadShipExtend::is_over_time_for_early_work>("h.F_IsOverTimeForEarlyWork", "isOverTimeForEarlyWork"),
          Col<&HeadShipExtend::max_turn_time>("q.F_MAXTURNTIME", "maxTurnTime"),
          Col<&HeadShipExtend::min_turn_time>("q.F_MINTURNTIME", "minTurnTime"),
          Col<&HeadShipExtend::count>("q.F_COUNT", "count"),
      });
  return t;
}

Json ToJson(const HeadShipExtend& h) { return TableJson(HeadShipExtendQuery(), h); }

Result<std::vector<HeadShipExtend>> ListHeadShipTurnExtremes(Db db, const std::string& shop_id) {
  // The text passed here has no placeholder, yet one parameter is needed: shop_id fills the :shop
  // inside the map's FROM clause. A shop with no queue rows gives an empty vector.
  return stmt::Rows(db, HeadShipExtendQuery(), "ORDER BY h.F_ID", Params(shop_id));
}

// ---- T_HEADSHIPMIXED ----

const Table<HeadShipMixed>& HeadShipMixedTable() {
  static const Table<HeadShipMixed> t("T_HEADSHIPMIXED", {
      Col<&HeadShipMixed::auto_id>("F_AUTOID", "autoID", kKey),
      Col<&HeadShipMixed::goods_id>("F_GOODSID", "goodsID"),
      Col<&HeadShipMixed::shop_id>("F_SHOPID", "shopID"),
      Col<&HeadShipMixed::cascade_headship>("F_CASCADEHEADSHIP", "cascadeHeadship"),
  });
  return t;
}

Json ToJson(const HeadShipMixed& m) { return TableJson(HeadShipMixedTable(), m); }

Result<HeadShipMixed> GetHeadShipMixed(Db db, const std::string& goods_id, const std::string& shop_id) {
  // More than one row may match, and the ORDER BY makes the choice the same on each call.
  // cascade_headship comes back as the stored comma-separated text; splitting it is left to the
  // caller.
  return HeadShipMixedTable().SelectFirst(db, "WHERE F_GOODSID = :goods AND F_SHOPID = :shop ORDER BY F_AUTOID",
                                          goods_id, shop_id);
}

// ---- T_HEADSHIPSCHEDULE ----

const Table<HeadshipSchedule>& HeadshipScheduleTable() {
  // schedule_id is a plain string with no null state of its own, so the column is flagged
  // kNullable. The JSON name "PlusTurn" begins with a capital, unlike its neighbours, and clients
  // must match it exactly.
  static const Table<HeadshipSchedule> t("T_HEADSHIPSCHEDULE", {
      Col<&HeadshipSchedule::id>("F_ID", "id", kKey),
      Col<&HeadshipSchedule::shop_id>("F_SHOPID", "shopID"),
      Col<&HeadshipSchedule::schedule_id>("F_SCHEDULEID", "scheduleId", kNullable),
      Col<&HeadshipSchedule::headship_id>("F_HEADSHIPID", "headshipId"),
      Col<&HeadshipSchedule::condition>("F_CONDITION", "condition"),
      Col<&HeadshipSchedule::plus_turn>("F_PLUSTURN", "PlusTurn"),
      Col<&HeadshipSchedule::active_time>("F_ACTIVETIME", "activeTime"),
  });
  return t;
}

Json ToJson(const HeadshipSchedule& h) { return TableJson(HeadshipScheduleTable(), h); }
Result<void> SaveHeadshipSchedule(Db db, const HeadshipSchedule& h) { return HeadshipScheduleTable().Save(db, h); }
Result<std::vector<HeadshipSchedule>> ListHeadshipSchedules(Db db, const std::string& shop_id) {
  // The filter is on the shop alone, so rules with and without a schedule_id both come back.
  return HeadshipScheduleTable().ListByShop(db, shop_id);
}

// ---- T_SCHEDULE ----

const Table<Schedule>& ScheduleTable() {
  // The four clock fields are optional, so a missing time stays distinct from a real one; the
  // minute counts are plain ints and have no such state. Column and JSON strings must keep their
  // exact spelling, including F_WORKERQUEUESHEDULEID and "scheduletimeautoID", as the database and
  // the JSON readers go by them.
  static const Table<Schedule> t("T_SCHEDULE", {
      Col<&Schedule::id>("F_ID", "id", kKey),
      Col<&Schedule::name>("F_NAME", "name"),
      Col<&Schedule::time>("F_TIME", "time"),
      Col<&Schedule::type>("F_TYPE", "type"),
      Col<&Schedule::remark>("F_REMARK", "remark"),
      Col<&Schedule::timeoff>("F_TIMEOFF", "timeoff"),
      Col<&Schedule::drawflag>("F_DRAWFLAG", "drawflag"),
      Col<&Schedule::shop_id>("F_SHOPID", "shopId"),
      Col<&Schedule::distance_minute>("F_DISTANCEMINUTE", "distanceMinute"),
      Col<&Schedule::out_time>("F_OUTTIME", "outTime"),
      Col<&Schedule::out_time_off>("F_OUTTIMEOFF", "outTimeOff"),
      Col<&Schedule::out_distance_minute>("F_OUTDISTANCEMINUTE", "outDistanceMinute"),
      Col<&Schedule::worker_queue_shedule_id>("F_WORKERQUEUESHEDULEID", "workerQueueSheduleID"),
      Col<&Schedule::scheduletime_auto_id>("F_SCHEDULETIMEAUTOID", "scheduletimeautoID"),
      Col<&Schedule::queue_index>("F_QUEUEINDEX", "queueIndex"),
  });
  return t;
}

Json ToJson(const Schedule& s) { return TableJson(ScheduleTable(), s); }
Result<void> SaveSchedule(Db db, const Schedule& s) { return ScheduleTable().Save(db, s); }
Result<std::vector<Schedule>> ListSchedules(Db db, const std::string& shop_id) {
  return ScheduleTable().ListByShop(db, shop_id);
}
Result<Schedule> GetSchedule(Db db, const std::string& id) { return ScheduleTable().Get(db, id); }

// ---- T_LEAVE ----

const Table<WorkerLeave>& WorkerLeaveTable() {
  // The key is set by the caller and not by the database. F_ENDLEAVETIME decides whether a record
  // is open: CountOverlappingLeaves and ListOpenLeaves both look for NULL there and do not consult
  // F_STATE.
  static const Table<WorkerLeave> t("T_LEAVE", {
      Col<&WorkerLeave::auto_id>("F_AUTOID", "autoId", kKey),
      Col<&WorkerLeave::worker_id>("F_WORKERID", "workerId"),
      Col<&WorkerLeave::shop_id>("F_SHOPID", "shopId"),
      Col<&WorkerLeave::begin_time>("F_BEGINTIME", "beginTime"),
      Col<&WorkerLeave::end_time>("F_ENDTIME", "endTime"),
      Col<&WorkerLeave::reason>("F_REASON", "reason"),
      Col<&WorkerLeave::remark>("F_REMARK", "remark"),
      Col<&WorkerLeave::end_leave_time>("F_ENDLEAVETIME", "endLeaveTime"),
      Col<&WorkerLeave::user_id>("F_USERID", "userId"),
      Col<&WorkerLeave::state>("F_STATE", "state"),
      Col<&WorkerLeave::day_count>("F_DAYCOUNT", "dayCount"),
      Col<&WorkerLeave::is_leave>("F_ISLEAVE", "isLeave"),
      Col<&WorkerLeave::is_stop>("F_ISSTOP", "isStop"),
  });
  return t;
}

Json ToJson(const WorkerLeave& l) { return TableJson(WorkerLeaveTable(), l); }

// Call this before saving a new leave, check the result, put the number in auto_id and then call
// SaveWorkerLeave. A record still at the default auto_id of 0 has not been given a number.
Result<std::int64_t> NewLeaveID(Db db) { return GetNewAutoID(db, "T_LEAVE", 1); }

Result<void> SaveWorkerLeave(Db db, const WorkerLeave& l) { return WorkerLeaveTable().Save(db, l); }

Result<WorkerLeave> GetWorkerLeave(Db db, std::int64_t auto_id) {
  // std::int64_t is long on some platforms and long long on others, which are different types even
  // at equal width. The cast hands over the same type everywhere.
  return WorkerLeaveTable().Get(db, static_cast<long long>(auto_id));
}

Result<std::int64_t> CountOverlappingLeaves(Db db, const std::string& worker_id, std::int64_t except_auto_id,
                                            const core::Datetime& begin, const core::Datetime& end) {
  // Both ends count as inside. For 10:00 to 12:00, an open record from 11:00 to 13:00 is counted
  // through its begin time, and one that ends at exactly 10:00 through its end time. A NULL end
  // time matches nothing, which leaves the begin time to decide. When a saved leave is being
  // changed, pass its own number as except_auto_id, or it would count itself. begin and end are
  // bound twice, once for each pair of placeholders.
  return stmt::Number(db,
                      "SELECT COUNT(*) FROM T_LEAVE WHERE F_WORKERID = :worker AND F_ENDLEAVETIME IS NULL"
                      " AND F_AUTOID <> :id AND ((F_BEGINTIME >= :b1 AND F_BEGINTIME <= :e1)"
                      " OR (F_ENDTIME >= :b2 AND F_ENDTIME <= :e2))",
                      Params(worker_id, static_cast<long long>(except_auto_id), begin, end, begin, end));
}

const Table<WorkerLeaveDTO>& WorkerLeaveDTOQuery() {
  // The left joins keep a leave in the list even if its worker or headship row is gone; the show
  // id or headship name is then NULL in the result. The headship is the one the worker has now,
  // not the one held when the leave was entered. The shop is that of the leave row, which need not
  // be the worker's present shop.
  static const Table<WorkerLeaveDTO> t(
      "T_LEAVE l LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = l.F_WORKERID LEFT JOIN T_HEADSHIP h ON h.F_ID = "
      "w.F_HEADSHIPID",
      {
          Col<&WorkerLeaveDTO::auto_id>("l.F_AUTOID", "autoId"),
          Col<&WorkerLeaveDTO::worker_id>("l.F_WORKERID", "workerId"),
          Col<&WorkerLeaveDTO::worker_show_id>("w.F_ID", "workerShowId"),
          Col<&WorkerLeaveDTO::headship_name>("h.F_NAME", "headshipName"),
          Col<&WorkerLeaveDTO::shop_id>("l.F_SHOPID", "shopId"),
          Col<&WorkerLeaveDTO::begin_time>("l.F_BEGINTIME", "beginTime"),
          Col<&WorkerLeaveDTO::end_time>("l.F_ENDTIME", "endTime"),
          Col<&WorkerLeaveDTO::reason>("l.F_REASON", "reason"),
          Col<&WorkerLeaveDTO::day_count>("l.F_DAYCOUNT", "dayCount"),
          Col<&WorkerLeaveDTO::is_stop>("l.F_ISSTOP", "isStop"),
          Col<&WorkerLeaveDTO::is_leave>("l.F_ISLEAVE", "isLeave"),
      });
  return t;
}

Json ToJson(const WorkerLeaveDTO& l) { return TableJson(WorkerLeaveDTOQuery(), l); }

Result<std::vector<WorkerLeaveDTO>> ListOpenLeaves(Db db, const std::string& worker_id) {
  // end_time is not looked at: a leave planned to end yesterday stays in the list until its
  // F_ENDLEAVETIME is set. The worker is matched in every shop.
  return stmt::Rows(db, WorkerLeaveDTOQuery(),
                    "WHERE l.F_WORKERID = :worker AND l.F_ENDLEAVETIME IS NULL ORDER BY l.F_AUTOID", Params(worker_id));
}

// ---- T_WORKERSKILL ----

const Table<WorkerSkill>& WorkerSkillTable() {
  // A row here takes a goods away from a worker: ListWorkerGoods drops each goods found in
  // F_unGoodsID for that worker. That query names F_WorkerID and F_unGoodsID directly, so a
  // renamed column must be changed there as well as in this map.
  static const Table<WorkerSkill> t("T_WORKERSKILL", {
      Col<&WorkerSkill::id>("F_ID", "id", kKey),
      Col<&WorkerSkill::worker_id>("F_WorkerID", "workerId"),
      Col<&WorkerSkill::headship_id>("F_HeadShipID", "headshipId"),
      Col<&WorkerSkill::un_goods_id>("F_unGoodsID", "unGoodsId"),
      Col<&WorkerSkill::shop_id>("F_SHOPID", "shopId"),
      Col<&WorkerSkill::remark>("F_Remark", "remark"),
  });
  return t;
}

Json ToJson(const WorkerSkill& s) { return TableJson(WorkerSkillTable(), s); }
Result<void> SaveWorkerSkill(Db db, const WorkerSkill& s) { return WorkerSkillTable().Save(db, s); }
Result<std::vector<WorkerSkill>> ListWorkerSkills(Db db, const std::string& shop_id) {
  return WorkerSkillTable().ListByShop(db, shop_id);
}

}  // namespace spa::store
