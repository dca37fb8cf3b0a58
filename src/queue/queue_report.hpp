#pragma once
// The queue's read-only reports for terminals: clock detail, state-operation log,
// attendance, in-room terminal log and the queue snapshots. Each answers a list of records
// whose fields are all texts (dates as 2019-05-01 13:45:00, empty when unset).
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/queue.hpp"

namespace spa::queue {

struct SearchClockDetailDTO {
  std::string shop_id;
  std::string start_time;  // 2019-05-01 00:00:00; empty: no lower bound
  std::string end_time;    // empty: no upper bound
  std::string worker_id;       // ids separated by commas, each possibly in single quotes
  std::string worker_show_id;  // the same, of show ids
};

// Reads the request body. An unreadable body is a kInternal error; a missing or too long
// shopId, or a time that is not a date-time, the kValidation error "参数不正确".
Result<SearchClockDetailDTO> ReadSearchClockDetail(std::string_view body);
// The request and answer records, for the API reference.
const core::RecordDoc& SearchClockDetailDoc();
const core::RecordDoc& ClockDetailDoc();
const core::RecordDoc& ScheduleLogDoc();
const core::RecordDoc& AttendanceDoc();
const core::RecordDoc& XlqOperateDoc();
const core::RecordDoc& QueueChangeTimeDoc();
// "'1001', '1002',1003" -> 1001, 1002, 1003 (empty pieces dropped).
std::vector<std::string> SplitIdList(std::string_view text);

Result<Json> GetClockDetail(store::Db db, const SearchClockDetailDTO& q);
Result<Json> GetScheduleLog(store::Db db, const SearchClockDetailDTO& q);
Result<Json> GetAttendanceRecords(store::Db db, const SearchClockDetailDTO& q);
Result<Json> GetXlqOperateRecords(store::Db db, const SearchClockDetailDTO& q);

// Snapshots of the shop's queue in the window (texts as above, both required), newest first.
Result<Json> GetQueueChangeTimes(store::Db db, const std::string& shop_id, std::string_view start,
                                 std::string_view end);
// One snapshot with its stored texts.
Result<Json> GetQueueByTime(store::Db db, const std::string& id);

}  // namespace spa::queue
