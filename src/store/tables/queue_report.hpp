#pragma once
// Read-only reports over the queue: the clock detail (statistics rows with their clocks,
// bills and goods), the state-operation log, attendance and the in-room terminal log.
// Every report is of one shop within a time window (both bounds included); identifier
// lists are bound one placeholder per id, and an empty list is no query.
#include <string>
#include <vector>

#include "core/result.hpp"
#include "store/table.hpp"
#include "store/tables/queue.hpp"

namespace spa::store {

// A statistics row (current or cleared) joined to its clock and the clock's bill.
struct ClockDetail {
  std::string id;
  std::string worker_id;
  std::string work_show_id;
  std::string headship_id;
  OptDatetime date_time;
  int turn_time = 0;
  int goods_full_time = 0;
  std::string shop_id;
  std::string user_id;
  std::string remark;
  std::string type;
  OptDatetime end_date_time1;  // the row's end
  OptDatetime start_time_by_plan;
  OptDatetime start_time_by_goods;
  int queue_state = 0;
  std::string headship_name;
  std::string checkout_id;
  OptDatetime checkout_date_time;
  OptDatetime receive_date_time;
  std::string receive_id;
  std::string goods_id;
  std::string goods_name;
  double start_times = 0;
  OptDatetime start_date_time;
  OptDatetime end_date_time;
  std::string room_id;
  OptDatetime out_date_time;
  std::string hand_brand_id;
  double amount = 0;
  std::string minister_id;
  OptDatetime back_date_time;
  int delay = 0;
  std::string room_show_id;
  std::string hand_brand_show_id;
  OptDatetime lock_time;
  std::string minister_show_id;
};
const Table<ClockDetail>& ClockDetailQuery();
// The shop's statistics rows of both tables in the window, of the listed workers only when
// the list is not empty; by row time, then key.
Result<std::vector<ClockDetail>> ListClockDetails(Db db, const std::string& shop_id, const TimeWindow& window,
                                                  const std::vector<std::string>& worker_ids);

// T_WORKERQUEUELOG rows of the listed technicians (show ids) in the window, newest first.
Result<std::vector<WorkerQueueLog>> ListWorkerQueueLogs(Db db, const std::string& shop_id, const TimeWindow& window,
                                                        const std::vector<std::string>& worker_show_ids);

// A row of the attendance view.
struct Attendance {
  std::string id;
  std::string worker_id;
  std::string show_worker_id;
  std::string worker_name;
  OptDatetime date_time;
  OptDatetime on_time;
  std::string remark;
  std::string shop_id;
  int is_on_duty = 0;
  std::string schedule_id;
  std::string schedule_name;
  OptDatetime schedule_time;
  std::string schedule_type;
  std::string transmit_group;
  std::string state;
  OptDatetime schedule_time_off;
  int is_handcraft = 0;
};
const Table<Attendance>& AttendanceQuery();
// Attendance of the listed workers (archive ids) in the window, newest first.
Result<std::vector<Attendance>> ListAttendances(Db db, const std::string& shop_id, const TimeWindow& window,
                                                const std::vector<std::string>& worker_ids);

// ---- T_SMARTLOG ----

struct SmartLog {
  std::string id;
  OptDatetime date_time;
  std::string shop_id;
  std::string worker_show_id;
  std::string room_show_id;
  std::string hand_brand_show_id;
  std::string type;
  std::string remark;
  std::string receive_id;
  std::string checkout_id;
  std::string consume_id;
  std::string consume_worker_id;  // nullable
};
const Table<SmartLog>& SmartLogTable();
// Terminal log rows of the listed technicians (show ids) in the window, newest first.
Result<std::vector<SmartLog>> ListSmartLogs(Db db, const std::string& shop_id, const TimeWindow& window,
                                            const std::vector<std::string>& worker_show_ids);

}  // namespace spa::store
