/*
 * Maps two queue tables to structs and offers thin reads and writes over them. Each descriptor is
 * a function-local static that pairs a struct member with its SQL column and its JSON name, and
 * the free functions hand the work to that descriptor, so a column change is made in one place.
 * Parameter rows are only listed and turned into JSON here, while set-up rows are also fetched,
 * saved and deleted by key. Errors travel back to the caller in Result.
 */
#include "store/tables/queue_parameter.hpp"

#include "store/table_json.hpp"

namespace spa::store {

// The row key is F_KEY, not F_ID, which holds the parameter name, so a lookup by key on this table
// must be given the F_KEY value.
const Table<WorkerQueuePara>& WorkerQueueParaTable() {
  static const Table<WorkerQueuePara> t("T_WORKERQUEUEPARAMETER", {
      Col<&WorkerQueuePara::id>("F_ID", "id", kNullable),
      Col<&WorkerQueuePara::value>("F_VALUE", "value", kNullable),
      Col<&WorkerQueuePara::shop_id>("F_SHOPID", "shopId", kNullable),
      Col<&WorkerQueuePara::remark>("F_REMARK", "remark", kNullable),
      Col<&WorkerQueuePara::is_hide>("F_ISHIDE", "isHide", kNullable),
      Col<&WorkerQueuePara::type>("F_TYPE", "type", kNullable),
      Col<&WorkerQueuePara::key>("F_KEY", "key", kKey),
      Col<&WorkerQueuePara::version>("F_VERSION", "version", kNullable),
      Col<&WorkerQueuePara::add_date>("F_ADDDATE", "addDate", kRfc3339),
  });
  return t;
}

Json ToJson(const std::vector<WorkerQueuePara>& rows) { return TableJson(WorkerQueueParaTable(), rows); }

Result<std::vector<WorkerQueuePara>> GetWorkerQueueParaByShopID(Db db, const std::string& shop_id) {
  return WorkerQueueParaTable().ListByShop(db, shop_id);
}

const Table<WorkerQueueSetup>& WorkerQueueSetupTable() {
  static const Table<WorkerQueueSetup> t("T_AutoWorkerQueueTime", {
      Col<&WorkerQueueSetup::id>("F_ID", "id", kKey),
      Col<&WorkerQueueSetup::name>("F_NAME", "name", kNullable),
      Col<&WorkerQueueSetup::time>("F_TIME", "time"),
      Col<&WorkerQueueSetup::shop_id>("F_SHOPID", "shopId", kNullable),
      Col<&WorkerQueueSetup::is_clear_all_record>("F_IsClearAllRecord", "isClearAllRecord"),
      Col<&WorkerQueueSetup::is_by_schedule>("F_IsBySchedule", "isBySchedule"),
      Col<&WorkerQueueSetup::is_check_schedule>("F_IsCheckSchedule", "isCheckSchedule"),
      Col<&WorkerQueueSetup::zero_clearing_headship_ids>("F_ZEROCLEARINGHEADSHIPIDS", "zeroClearingHeadshipIds",
                                                         kNullable),
      Col<&WorkerQueueSetup::worker_queue_type>("F_WORKERQUEUETYPE", "workerQueueType", kNullable),
      Col<&WorkerQueueSetup::filter_over_time>("F_FILTEROVERTIME", "filterOverTime"),
      Col<&WorkerQueueSetup::is_schedule_to_dispose>("F_ISScheduleToDispose", "isScheduleToDispose"),
      Col<&WorkerQueueSetup::is_tomorrow>("F_IsTomorrow", "isTomorrow"),
      Col<&WorkerQueueSetup::last_datetime>("F_LASTDATETIME", "lastDatetime"),
  });
  return t;
}

Result<std::vector<WorkerQueueSetup>> GetWorkerQueueSetupsByShopID(Db db, const std::string& shop_id) {
  return WorkerQueueSetupTable().ListByShop(db, shop_id);
}

// Looks up by F_ID alone with no shop condition, so a caller that needs a particular shop must
// compare shop_id on the returned row.
Result<WorkerQueueSetup> GetWorkerQueueSetupByID(Db db, const std::string& id) {
  return WorkerQueueSetupTable().Get(db, id);
}

Result<void> SaveWorkerQueueSetup(Db db, const WorkerQueueSetup& row) { return WorkerQueueSetupTable().Save(db, row); }

Result<void> DeleteWorkerQueueSetupByID(Db db, const std::string& id) {
  // What DeleteByKey returns on success is dropped, so the caller learns of a failure but not
  // whether a row was there.
  auto n = WorkerQueueSetupTable().DeleteByKey(db, id);
  if (!n) return Fail(n.error());
  return {};
}

}  // namespace spa::store
