#pragma once
// Staff tables: technicians (T_WORKER), headships, mixed queueing, plus-turn rules, shifts,
// leave and skill exclusions. Worker ids everywhere are T_WORKER.F_ARCHIVESID; F_ID is the
// show id printed and called out.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::store {

using OptDatetime = std::optional<core::Datetime>;

// Personnel states of T_WORKER.F_STATE.
inline constexpr const char* kWorkerEmployed = "正常";
inline constexpr const char* kWorkerLeft = "离职";

// ---- T_WORKER ----

struct Worker {
  std::string archives_id;  // key: the worker id of every F_WORKERID
  std::string id;           // show id
  std::string name;
  std::string sex;
  OptDatetime born_date;
  std::string telephone;
  std::string headship_id;
  std::string id_card;
  OptDatetime join_date;
  std::string state;
  OptDatetime dimission_date;
  std::string address;
  std::string remark;
  std::string shop_id;
  double deduct_quotiety = 0;
  int index = 0;
  std::string work_state;
  int index_type = 0;
  std::string transmit_group;
  OptDatetime start_date_time;
  std::string salary;
  std::string photo_path;
  double name_deduct_quotiety = 0;
  std::string password;
  OptDatetime lunary_born_date;
  int is_deduct_enable = 0;
  std::string true_name;
  std::string strong_suit;
  std::string nation;
  int stature = 0;
  std::string diploma;
  std::string health;
  OptDatetime start_working_date;
  std::string family;
  std::string experience;
  int is_archives = 0;
  int is_contract = 0;
  std::string deduct_quotiety_type;
  std::string name_deduct_quotiety_type;
  std::string card_id;
  std::string popedom_value;
  std::string headship_flag;
  int card_type = 0;
  int att_id = 0;
  int headship_trait = 0;
  int is_recommend = 0;
  std::string worker_room_id;
  std::string dispose_option_id;
  std::string zodiac;
  int is_marry = 0;
  std::string qq;
  std::string pet_name;
  std::string document;
  std::string team_id;
  std::string open_id;
};

const Table<Worker>& WorkerTable();
Json ToJson(const Worker& w);

Result<void> SaveWorker(Db db, const Worker& w);
// Every row of the database, by archive id.
Result<std::vector<Worker>> ListWorkers(Db db);
// The shop's employed staff ("正常"): the queue's worker list, by archive id.
Result<std::vector<Worker>> ListEmployedWorkers(Db db, const std::string& shop_id);
Result<std::vector<Worker>> ListWorkersByArchiveIds(Db db, const std::vector<std::string>& archives_ids);
Result<Worker> GetWorker(Db db, const std::string& archives_id);
Result<Worker> GetWorkerByShowId(Db db, const std::string& shop_id, const std::string& show_id);
// Staff who have not left and carry a staff card, by show id (the device worker list).
Result<std::vector<Worker>> ListDeviceWorkers(Db db);

// The rest room of a worker (T_WORKERROOM by F_WORKERROOMID).
struct WorkerRoom {
  std::string worker_id;
  std::string worker_room_id;
  std::string worker_room_name;
};
const Table<WorkerRoom>& WorkerRoomQuery();
Json ToJson(const WorkerRoom& r);
// Workers without a rest room are left out; ordered by worker id.
Result<std::vector<WorkerRoom>> ListWorkerRooms(Db db, const std::vector<std::string>& worker_ids);

// A goods a worker may serve (only these two fields are filled).
struct WorkerExtend {
  std::string goods_id;
  std::string goods_name;
};
const Table<WorkerExtend>& WorkerGoodsQuery();
Json ToJson(const WorkerExtend& g);
// Timed goods sold in the shop that have a commission template for a headship the worker
// is queued in there, less the worker's exclusions; by goods id.
Result<std::vector<WorkerExtend>> ListWorkerGoods(Db db, const std::string& shop_id, const std::string& worker_id);

// ---- T_HEADSHIP ----

struct HeadShip {
  std::string id;
  std::string name;
  int is_queue = 0;
  int attendance = 0;
  int is_named_prior = 0;
  int is_named_stop = 0;
  int is_over_time_stop = 0;
  int type = 0;  // 0: queued technician grades
  int is_change_model = 0;
  int is_over_time_for_early_work = 0;
  int order_index = 0;
  int available = 0;
};

const Table<HeadShip>& HeadShipTable();
Json ToJson(const HeadShip& h);
Result<void> SaveHeadShip(Db db, const HeadShip& h);
Result<HeadShip> GetHeadShip(Db db, const std::string& id);
// Every headship (the table has no shop), by id.
Result<std::vector<HeadShip>> ListHeadShips(Db db);

// A headship with the turn extremes of the shop's queue rows in it.
struct HeadShipExtend {
  std::string id;
  std::string name;
  int is_queue = 0;
  int attendance = 0;
  int is_named_prior = 0;
  int is_named_stop = 0;
  int is_over_time_stop = 0;
  int type = 0;
  int is_change_model = 0;
  int is_over_time_for_early_work = 0;
  int max_turn_time = 0;
  int min_turn_time = 0;
  int count = 0;  // queue rows
};
const Table<HeadShipExtend>& HeadShipExtendQuery();
Json ToJson(const HeadShipExtend& h);
// One record per headship that has queue rows in the shop, by headship id.
Result<std::vector<HeadShipExtend>> ListHeadShipTurnExtremes(Db db, const std::string& shop_id);

// ---- T_HEADSHIPMIXED ----

struct HeadShipMixed {
  std::int64_t auto_id = 0;  // key, numbered by the database
  std::string goods_id;
  std::string shop_id;
  std::string cascade_headship;  // comma-separated headship ids
};

const Table<HeadShipMixed>& HeadShipMixedTable();
Json ToJson(const HeadShipMixed& m);
// The first row (lowest F_AUTOID) for the goods in the shop, or the not-found error.
Result<HeadShipMixed> GetHeadShipMixed(Db db, const std::string& goods_id, const std::string& shop_id);

// ---- T_HEADSHIPSCHEDULE ----

struct HeadshipSchedule {
  std::string id;
  std::string shop_id;
  std::string schedule_id;  // nullable
  std::string headship_id;
  int condition = 0;
  int plus_turn = 0;
  std::string active_time;  // 09:30:00
};

const Table<HeadshipSchedule>& HeadshipScheduleTable();
Json ToJson(const HeadshipSchedule& h);
Result<void> SaveHeadshipSchedule(Db db, const HeadshipSchedule& h);
Result<std::vector<HeadshipSchedule>> ListHeadshipSchedules(Db db, const std::string& shop_id);

// ---- T_SCHEDULE ----

struct Schedule {
  std::string id;
  std::string name;
  OptDatetime time;  // on duty
  std::string type;
  std::string remark;
  OptDatetime timeoff;  // off duty
  int drawflag = 0;
  std::string shop_id;
  int distance_minute = 0;
  OptDatetime out_time;      // break window start
  OptDatetime out_time_off;  // break window end
  int out_distance_minute = 0;
  std::string worker_queue_shedule_id;
  int scheduletime_auto_id = 0;
  int queue_index = 0;
};

const Table<Schedule>& ScheduleTable();
Json ToJson(const Schedule& s);
Result<void> SaveSchedule(Db db, const Schedule& s);
Result<std::vector<Schedule>> ListSchedules(Db db, const std::string& shop_id);
Result<Schedule> GetSchedule(Db db, const std::string& id);

// ---- T_LEAVE ----

inline constexpr const char* kLeaveStateLeave = "请假";  // F_ISSTOP = 1
inline constexpr const char* kLeaveStatePause = "暂停";

struct WorkerLeave {
  std::int64_t auto_id = 0;  // key, from the T_LEAVE counter (NewLeaveID)
  std::string worker_id;
  std::string shop_id;
  OptDatetime begin_time;
  OptDatetime end_time;
  std::string reason;
  std::string remark;
  OptDatetime end_leave_time;  // null while the leave is open
  std::string user_id;
  std::string state;
  double day_count = 0;
  int is_leave = 0;
  int is_stop = 0;
};

const Table<WorkerLeave>& WorkerLeaveTable();
Json ToJson(const WorkerLeave& l);
// The next record number, from the counter without shop.
Result<std::int64_t> NewLeaveID(Db db);
Result<void> SaveWorkerLeave(Db db, const WorkerLeave& l);
Result<WorkerLeave> GetWorkerLeave(Db db, std::int64_t auto_id);
// The worker's open records, other than except_auto_id, whose begin or end time lies in
// [begin, end]: a new leave must not overlap them.
Result<std::int64_t> CountOverlappingLeaves(Db db, const std::string& worker_id, std::int64_t except_auto_id,
                                            const core::Datetime& begin, const core::Datetime& end);

struct WorkerLeaveDTO {
  std::int64_t auto_id = 0;
  std::string worker_id;
  std::string worker_show_id;
  std::string headship_name;
  std::string shop_id;
  OptDatetime begin_time;
  OptDatetime end_time;
  std::string reason;
  double day_count = 0;
  int is_stop = 0;
  int is_leave = 0;
};
const Table<WorkerLeaveDTO>& WorkerLeaveDTOQuery();
Json ToJson(const WorkerLeaveDTO& l);
// The worker's open records with show id and main headship name, by record number.
Result<std::vector<WorkerLeaveDTO>> ListOpenLeaves(Db db, const std::string& worker_id);

// ---- T_WORKERSKILL ----

struct WorkerSkill {
  std::string id;
  std::string worker_id;
  std::string headship_id;
  std::string un_goods_id;  // goods the worker must not be given
  std::string shop_id;
  std::string remark;
};

const Table<WorkerSkill>& WorkerSkillTable();
Json ToJson(const WorkerSkill& s);
Result<void> SaveWorkerSkill(Db db, const WorkerSkill& s);
Result<std::vector<WorkerSkill>> ListWorkerSkills(Db db, const std::string& shop_id);

}  // namespace spa::store
