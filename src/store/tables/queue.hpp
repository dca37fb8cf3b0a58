#pragma once
// Queue tables: the rotation queue rows, the per-clock statistics (current and cleared),
// the turns mixed queueing gives to other headships, the queue snapshots, the operator log,
// and the records the queue shares (aggregates per worker and headship, clocks as the queue
// sees them).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "store/table.hpp"
#include "store/tables/staff.hpp"

namespace spa::store {

// Technician states (F_WORKERSTATE) and queue states (F_QUEUESTATE).
inline constexpr int kWorkerIdle = 1;
inline constexpr int kWorkerServing = 2;
inline constexpr int kWorkerHung = 3;
inline constexpr int kWorkerStopped = 4;
inline constexpr int kWorkerOvertimeIdle = 5;
inline constexpr int kWorkerReserved = 6;
inline constexpr int kWorkerNearOffDuty = 7;
inline constexpr int kQueuePriority = 1;
inline constexpr int kQueueNormal = 2;
inline constexpr int kQueueNamed = 3;

// The current shop time as a bound value (whole seconds), from the injectable clock.
core::Datetime ShopNowDatetime();

// ---- T_WORKERQUEUE ----

struct WorkerQueue {
  std::string id;
  std::string worker_id;
  std::string headship_id;
  int current_index = 0;
  int original_index = 0;
  int trun_times = 0;
  int worker_state = 0;
  int queue_state = 0;
  std::string shop_id;
  int is_over_time = 0;
  std::string schedule_id;  // nullable
  int last_turn_time = 0;
  OptDatetime start_time;
  OptDatetime end_time;
  OptDatetime out_time;
  OptDatetime out_off_time;
  int is_out = 0;
  int last_index = 0;
  int next_index = 0;
  OptDatetime last_date_time;
  int is_work = 0;
  int assistant = 0;
  OptDatetime end_date_time;
  int is_the_watch = 0;
  int before_spell_index = 0;
  OptDatetime last_start_time_by_goods;
  int is_apply_over_time = 0;
  int is_break_time = 0;
  bool operator==(const WorkerQueue&) const = default;
};

const Table<WorkerQueue>& WorkerQueueTable();
Json ToJson(const WorkerQueue& q);
Result<void> SaveWorkerQueue(Db db, const WorkerQueue& q);
Result<std::size_t> DeleteWorkerQueue(Db db, const std::string& id);
// Lists are ordered by row id unless said otherwise.
Result<std::vector<WorkerQueue>> ListWorkerQueues(Db db, const std::string& shop_id);
Result<std::vector<WorkerQueue>> ListWorkerQueuesByWorkers(Db db, const std::string& shop_id,
                                                           const std::vector<std::string>& worker_ids);
Result<std::vector<WorkerQueue>> ListWorkerQueuesByHeadships(Db db, const std::string& shop_id,
                                                             const std::vector<std::string>& headship_ids);
Result<std::vector<WorkerQueue>> ListWorkerQueuesBySchedule(Db db, const std::string& shop_id,
                                                            const std::string& schedule_id);
Result<WorkerQueue> GetWorkerQueue(Db db, const std::string& shop_id, const std::string& worker_id,
                                   const std::string& headship_id);
// The headship's first row by row id.
Result<WorkerQueue> GetFirstWorkerQueue(Db db, const std::string& shop_id, const std::string& headship_id);
// The headship's first waiting technician (state 1 or 5) by position.
Result<WorkerQueue> GetFirstIdleWorkerQueue(Db db, const std::string& shop_id, const std::string& headship_id);
// The next-technician list for a goods: rows of technician headships (kind 0) that have a
// commission template for the goods, without workers this shop excludes from it; by position.
Result<std::vector<WorkerQueue>> ListNextWorkerQueues(Db db, const std::string& shop_id, const std::string& goods_id);

struct WorkerQueueExtend {
  std::string id;
  std::string worker_id;
  std::string headship_id;
  int worker_state = 0;
  int queue_state = 0;
  std::string shop_id;
  int is_over_time = 0;
  std::string schedule_id;
  int last_turn_time = 0;
  OptDatetime start_time;
  OptDatetime end_time;
  OptDatetime out_time;
  OptDatetime out_off_time;
  int is_out = 0;
  OptDatetime last_date_time;
  int is_work = 0;
  OptDatetime end_date_time;
  int is_the_watch = 0;
  OptDatetime last_start_time_by_goods;
  int is_apply_over_time = 0;
  int is_break_time = 0;
  std::string worker_show_id;
  std::string headship_name;
  std::string schedule_name;
};
const Table<WorkerQueueExtend>& WorkerQueueExtendQuery();
Json ToJson(const WorkerQueueExtend& q);
// A queue row of the technician named by archive id or show id, with show id, headship
// name and shift name; the lowest row id when the technician is queued in several headships.
Result<WorkerQueueExtend> GetWorkerQueueExtend(Db db, const std::string& shop_id, const std::string& worker_or_show_id);

struct WorkerRemainTime {
  std::string worker_id;
  int remain_minutes = 0;
};
Json ToJson(const WorkerRemainTime& r);
// Minutes each technician of the shop still has to serve on running clocks, as of shop now;
// by worker id.
Result<std::vector<WorkerRemainTime>> ListWorkerRemainTimes(Db db, const std::string& shop_id);

// ---- T_WORKERQUEUESTATISTICS and T_WORKERQUEUESTATISTICS_H ----

// F_TYPE values.
inline constexpr const char* kStatNormal = "正常";
inline constexpr const char* kStatOvertime = "加班";
inline constexpr const char* kStatPriority = "优钟";
inline constexpr const char* kStatCancelPriority = "取消优钟";
inline constexpr const char* kStatZero = "清零";
inline constexpr const char* kStatReward = "奖钟";
inline constexpr const char* kStatPenalty = "罚钟";
inline constexpr const char* kStatSkipped = "跳钟";

struct WorkerQueueStatistics {
  std::string id;
  std::string worker_id;
  std::string headship_id;
  OptDatetime date_time;
  std::string type;
  int queue_state = 0;  // 2 turn, 3 named, 6 added, 7 selected clock; 0 manual rows
  int turn_time = 0;
  int goods_full_time = 0;
  std::string consume_worker_id;  // nullable: no clock for manual rows
  std::string shop_id;
  std::string user_id;
  std::string remark;
  std::string goods_id;
  OptDatetime start_time_by_plan;
  OptDatetime start_time_by_goods;
  OptDatetime end_date_time;
  std::string type_report;
};
// The cleared table has the same columns.
using WorkerQueueStatisticsH = WorkerQueueStatistics;

enum class StatisticsStore { kCurrent, kHistory };

const Table<WorkerQueueStatistics>& WorkerQueueStatisticsTable(StatisticsStore store = StatisticsStore::kCurrent);
Json ToJson(const WorkerQueueStatistics& s);
Result<void> SaveWorkerQueueStatistics(Db db, StatisticsStore store, const WorkerQueueStatistics& s);
// The rows of one clock, by row id.
Result<std::vector<WorkerQueueStatistics>> ListStatisticsByClock(Db db, StatisticsStore store,
                                                                 const std::string& shop_id,
                                                                 const std::string& consume_worker_id);
Result<std::size_t> DeleteStatisticsByClock(Db db, StatisticsStore store, const std::string& shop_id,
                                            const std::string& consume_worker_id);
Result<std::size_t> DeleteStatisticsByID(Db db, StatisticsStore store, const std::string& id);
// Which of these ids are in the cleared table (sorted).
Result<std::vector<std::string>> ListHistoryStatisticsIDs(Db db, const std::vector<std::string>& ids);
// Moves every row of every shop into the cleared table. Runs in db's transaction, or in one
// of its own.
Result<void> ClearStatisticsToHistory(Db db);

// Aggregate per worker and headship; each query fills only what it selects.
struct WorkerQueueStatisticsExtend {
  std::string worker_id;
  std::string headship_id;
  int turn_time = 0;
  int queue_state = 0;
  OptDatetime max_start_time_by_plan;
  OptDatetime max_start_time_by_goods;
  OptDatetime max_end_date_time;
};
Json ToJson(const WorkerQueueStatisticsExtend& e);

// Aggregates are ordered by worker and headship; windows include both bounds.
struct TimeWindow {
  core::Datetime from;
  core::Datetime to;
};

// Sum of F_TURNTIME over both statistics tables in the window.
Result<std::vector<WorkerQueueStatisticsExtend>> SumStatisticsTurns(Db db, const std::string& shop_id,
                                                                    const TimeWindow& window);
// Overtime turns: item amount x goods turn weight over the window's rows of kind "加班",
// queue state 2 and no turns of their own.
Result<std::vector<WorkerQueueStatisticsExtend>> SumOvertimeTurns(Db db, const std::string& shop_id,
                                                                  const TimeWindow& window);
// The kind (queue_state) of each worker's latest clock row ("取消优钟", "加班", "正常", "优钟")
// in the window.
Result<std::vector<WorkerQueueStatisticsExtend>> ListLatestClockKinds(Db db, const std::string& shop_id,
                                                                      const TimeWindow& window);
// For the listed headships: different bills among the window's rows with turns that belong
// to a clock, plus the window's rows that belong to no clock. No headships, no query.
Result<std::vector<WorkerQueueStatisticsExtend>> CountOneTurnPerBill(Db db, const std::string& shop_id,
                                                                     const TimeWindow& window,
                                                                     const std::vector<std::string>& headship_ids);

// Latest planned start, real start and end of the clocks behind the shop's current
// statistics rows (the dynamic queue).
struct ClockTimesOptions {
  bool turns_only = false;            // only rows with F_TURNTIME <> 0
  bool named_start_by_plan = false;   // a named clock's real start is its planned start
  std::optional<core::Datetime> now;  // set: only times before now count
};
Result<std::vector<WorkerQueueStatisticsExtend>> ListClockTimes(Db db, const std::string& shop_id,
                                                                const ClockTimesOptions& options);

// ---- T_VIRTUALSTATISTICS ----

struct VirtualStatistics {
  std::string id;
  std::string worker_id;
  std::string headship_id;  // the receiving headship
  OptDatetime date_time;
  std::string type;
  int turn_time = 0;
  std::string consume_worker_id;  // nullable
  std::string shop_id;
  std::string user_id;
  std::string remark;
  std::string goods_id;
};

const Table<VirtualStatistics>& VirtualStatisticsTable();
Json ToJson(const VirtualStatistics& v);
Result<void> SaveVirtualStatistics(Db db, const VirtualStatistics& v);
Result<std::vector<VirtualStatistics>> ListVirtualStatisticsByClock(Db db, const std::string& shop_id,
                                                                    const std::string& consume_worker_id);
Result<std::size_t> DeleteVirtualStatisticsByClock(Db db, const std::string& shop_id,
                                                   const std::string& consume_worker_id);
Result<std::size_t> DeleteVirtualStatisticsByID(Db db, const std::string& id);
// Every statistics row of a clock that is being removed (current, cleared and mixed-queueing),
// whatever shop wrote it: the clock's turns go with it. The number of rows removed.
Result<std::size_t> DeleteStatisticsOfRemovedClock(Db db, const std::string& consume_worker_id);
Result<std::vector<WorkerQueueStatisticsExtend>> SumVirtualTurns(Db db, const std::string& shop_id,
                                                                 const TimeWindow& window);
// ListClockTimes seen through the mixed-queue rows, with their worker and headship.
Result<std::vector<WorkerQueueStatisticsExtend>> ListVirtualClockTimes(Db db, const std::string& shop_id,
                                                                       const ClockTimesOptions& options);

// ---- T_WORKERQUEUECHANGEFILE ----

struct WorkerQueueChangeFile {
  std::string id;
  OptDatetime datetime;
  std::string shop_id;
  std::string remark;
  std::string end_file;    // JSON array of queue records after the update
  std::string start_file;  // and before it
  int type = 0;
};

const Table<WorkerQueueChangeFile>& WorkerQueueChangeFileTable();
Json ToJson(const WorkerQueueChangeFile& f);
Result<void> SaveWorkerQueueChangeFile(Db db, const WorkerQueueChangeFile& f);
Result<WorkerQueueChangeFile> GetWorkerQueueChangeFile(Db db, const std::string& id);
// The newest snapshot of the shop in the window.
Result<WorkerQueueChangeFile> GetLatestWorkerQueueChangeFile(Db db, const std::string& shop_id,
                                                             const TimeWindow& window);

struct WorkerChangeTime {
  std::string id;
  OptDatetime datetime;
};
Json ToJson(const WorkerChangeTime& t);
// Snapshots of the shop in the window, newest first.
Result<std::vector<WorkerChangeTime>> ListWorkerQueueChangeTimes(Db db, const std::string& shop_id,
                                                                 const TimeWindow& window);

// ---- T_WORKERQUEUELOG ----

struct WorkerQueueLog {
  OptDatetime datetime;
  std::string operation;
  std::string user_name;
  std::string shop_id;
  std::string remark;
  std::string worker_id;  // the technician's show id
  std::string causation;
};

const Table<WorkerQueueLog>& WorkerQueueLogTable();
Json ToJson(const WorkerQueueLog& l);
// Appends the row (the table has no key).
Result<void> InsertWorkerQueueLog(Db db, const WorkerQueueLog& l);

// ---- Clocks as the queue sees them ----

struct AppointConsumeWorker {
  std::string id;  // clock
  std::string consume_id;
  std::string receive_id;
  int is_named = 0;
  int is_add_clock = 0;
  int is_sel_clock = 0;
  int headship_type = 0;
  std::string headship_id;
  std::string headship_name;
  std::string worker_id;
  std::string worker_show_id;
  std::string worker_sex;
  OptDatetime out_datetime;
  OptDatetime back_datetime;
  OptDatetime enter_datetime;
  OptDatetime start_datetime;
  OptDatetime end_datetime;
  int is_small_goods = 0;
  std::int64_t headship_trait = 0;
  int goods_fall_time = 0;
  std::string goods_id;
  std::string goods_name;
  std::string room_id;
  std::string room_show_id;
  std::string handbrand_id;
  std::string handbrand_show_id;
  double goods_start_times = 0;
  int is_stop_walkthrough = 0;
  int walkthrough_index = 0;
  double amount = 0;
  std::string consume_delay_id;
  int consume_delay = 0;
  int worker_card_type = 0;
};
Json ToJson(const AppointConsumeWorker& c);

// Running clocks of technician headships (kind 0) on open bills of the shop whose item has
// not ended and whose goods are timed; by item start, then entry, then clock id.
Result<std::vector<AppointConsumeWorker>> ListRunningQueueClocks(Db db, const std::string& shop_id);
// The same clocks through their mixed-queue rows, with those rows' worker and headship.
Result<std::vector<AppointConsumeWorker>> ListRunningMixedClocks(Db db, const std::string& shop_id);

}  // namespace spa::store
