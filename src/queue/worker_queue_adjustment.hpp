#pragma once
// The front desk's manual adjustment of the queue: membership, positions by hand, and the
// daily arrangement, followed by state maintenance and the ordering, saved like an update.
#include <string>
#include <string_view>
#include <vector>

#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "queue/worker_queue_service.hpp"

namespace spa::queue {

struct WorkerAdjustmentDTO {
  std::string worker_id;
  std::string head_ship_id;
  int index = 0;
};

struct WorkerQueueAdjustmentDTO {
  std::vector<WorkerAdjustmentDTO> workers;
  int operation_type = 0;  // 1 membership, 2 positions, 3 arrangement
  std::string user_id;
  std::string shop_id;
  int schedule_type = 0;  // 1: the roster of the next day
  bool is_use_history = false;
  bool is_sort_by_schedule = false;
  bool is_clear_all_record = false;
  bool is_head_ship_to_zero = false;
  std::vector<std::string> head_ship_ids;
};

const core::RecordDoc& WorkerQueueAdjustmentDoc();
Result<WorkerQueueAdjustmentDTO> ReadWorkerQueueAdjustment(std::string_view body);
Result<void> AdjustWorkerQueue(WorkerQueueService& service, const WorkerQueueAdjustmentDTO& d);

}  // namespace spa::queue
