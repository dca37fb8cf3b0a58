#pragma once
// Manual state operations on queue rows (hang, stop, watch, zeroing, reward and penalty
// turns, priority, leave states, shift change) with their log, and leave records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/datetime.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "queue/worker_queue_service.hpp"
#include "store/database.hpp"

namespace spa::queue {

struct WorkerQueueOperatingDTO {
  std::vector<std::string> worker_ids;
  std::vector<std::string> head_ship_ids;
  std::string schedule_id;
  int operation_type = 0;
  std::string operation_value;
  std::string user_id;
  std::string shop_id;
  std::string causation;
};

// A body that is not JSON (or has a member of the wrong kind) is an internal error; a
// missing or too long userId/shopId a validation error.
const core::RecordDoc& WorkerQueueOperatingDoc();
Result<WorkerQueueOperatingDTO> ReadWorkerQueueOperating(std::string_view body);

// The operation and its log on db (a transaction the caller holds, with the shop held);
// keys draws statistics ids (the transaction itself on SQLite, the database on SQL Server).
Result<void> SaveWorkerQueueOperation(store::Db db, store::Db keys, const WorkerQueueOperatingDTO& d,
                                      core::WallTime now);

// One transaction with the operation and its log, then the shop's queue update in the background.
Result<void> ModifyWorkerState(WorkerQueueService& service, const WorkerQueueOperatingDTO& d);

struct WorkerLeaveRequest {
  std::int64_t auto_id = -1;  // missing or not positive: a new record
  std::string worker_id;
  std::string begin_time;
  std::string end_time;
  double day_count = 0;
  std::string user_id;
  std::string shop_id;
  std::string reason;
  int is_leave = 0;
  int is_stop = 0;
};

const core::RecordDoc& WorkerLeaveDoc();
Result<WorkerLeaveRequest> ReadWorkerLeave(std::string_view body);
Result<void> SaveWorkerLeave(WorkerQueueService& service, const WorkerLeaveRequest& d);
Result<void> EndWorkerLeave(WorkerQueueService& service, const WorkerLeaveRequest& d);

}  // namespace spa::queue
