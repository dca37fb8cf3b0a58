#pragma once
// The daily arrangement set-ups as terminals send and list them (WorkerQueueSetupDTO).
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/queue_parameter.hpp"

namespace spa::queue {

// A set-up as terminals send it (WorkerQueueSetupDTO): the row's members, with its time still
// as the text the terminal sent ("2019-05-01 08:00:00").
struct WorkerQueueSetupDTO {
  std::string id;
  std::string shop_id;
  std::string name;
  std::string time;
  int is_clear_all_record = 0;
  int is_by_schedule = 0;
  int is_check_schedule = 0;
  std::string zero_clearing_headship_ids;
  std::string worker_queue_type;
  int filter_over_time = 0;
  int is_schedule_to_dispose = 0;
  int is_tomorrow = 0;
};

// The request record, for the API reference.
const core::RecordDoc& WorkerQueueSetupDoc();

// Reads a request body. A body that is not readable gives an internal error with the
// reader's text; one that misses a required field (shopId, time, isClearAllRecord as 0 or 1)
// gives a validation error naming it.
Result<WorkerQueueSetupDTO> ReadWorkerQueueSetup(std::string_view body);

// Saves the set-up: its time must read as a date-time ("自动整理时间不能为空" otherwise);
// a new one gets an id from the T_AutoWorkerQueueTime counter; the last run is cleared.
Result<void> SaveWorkerQueueSetupDTO(store::Db db, const WorkerQueueSetupDTO& dto);

// The set-ups of a shop as terminals list them: time as hours:minutes:seconds ("" when null).
Result<Json> ListWorkerQueueSetups(store::Db db, const std::string& shop_id);
// A listed set-up, for the API reference.
const core::RecordDoc& WorkerQueueSetupListDoc();

}  // namespace spa::queue
