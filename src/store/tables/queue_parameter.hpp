#pragma once
// T_WORKERQUEUEPARAMETER (the shop's named queue parameters) and T_AutoWorkerQueueTime
// (the daily arrangement set-ups that terminals list, save and delete).
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::store {

struct WorkerQueuePara {
  std::string id;  // parameter name
  std::string value;
  std::string shop_id;
  std::string remark;
  std::string is_hide;
  std::string type;
  std::string key;  // row key
  std::string version;
  std::optional<core::Datetime> add_date;
};

const Table<WorkerQueuePara>& WorkerQueueParaTable();
Json ToJson(const std::vector<WorkerQueuePara>& rows);
// All parameter rows of a shop, in key order.
Result<std::vector<WorkerQueuePara>> GetWorkerQueueParaByShopID(Db db, const std::string& shop_id);

struct WorkerQueueSetup {
  std::string id;
  std::string name;
  std::optional<core::Datetime> time;
  std::string shop_id;
  int is_clear_all_record = 0;
  int is_by_schedule = 0;
  int is_check_schedule = 0;
  std::string zero_clearing_headship_ids;
  std::string worker_queue_type;
  int filter_over_time = 0;
  int is_schedule_to_dispose = 0;
  int is_tomorrow = 0;
  std::optional<core::Datetime> last_datetime;
};

const Table<WorkerQueueSetup>& WorkerQueueSetupTable();
Result<std::vector<WorkerQueueSetup>> GetWorkerQueueSetupsByShopID(Db db, const std::string& shop_id);
Result<WorkerQueueSetup> GetWorkerQueueSetupByID(Db db, const std::string& id);
Result<void> SaveWorkerQueueSetup(Db db, const WorkerQueueSetup& row);
Result<void> DeleteWorkerQueueSetupByID(Db db, const std::string& id);

}  // namespace spa::store
