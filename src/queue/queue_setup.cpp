#include "queue/queue_setup.hpp"

#include "core/datetime.hpp"
#include "store/auto_id.hpp"
#include "store/table_json.hpp"

namespace spa::queue {
namespace {

// Reads a text member; null or missing leaves it empty.
bool ReadText(const Json& j, const char* key, std::string& out, std::string& why) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) {
    why = std::string("json: cannot unmarshal ") + it->type_name() + " into field " + key + " of type string";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool ReadInt(const Json& j, const char* key, int& out, std::string& why) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_number_integer() || it->get<std::int64_t>() != static_cast<int>(it->get<std::int64_t>())) {
    why = std::string("json: cannot unmarshal ") + (it->is_number() ? "number " + it->dump() : it->type_name()) +
          " into field " + key + " of type int";
    return false;
  }
  out = it->get<int>();
  return true;
}

std::size_t RuneCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Keys are at most 50 characters; the other texts at most what their column holds.
constexpr std::size_t kIdLimit = 50;
constexpr std::size_t kTextLimit = 4000;

}  // namespace

Result<WorkerQueueSetupDTO> ReadWorkerQueueSetup(std::string_view body) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail(Error::Internal("请检查参数: the body is not a JSON object"));
  WorkerQueueSetupDTO d;
  store::WorkerQueueSetup& r = d.row;
  std::string why;
  bool ok = ReadText(j, "id", r.id, why) && ReadText(j, "name", r.name, why) && ReadText(j, "time", d.time, why) &&
            ReadText(j, "shopId", r.shop_id, why) && ReadInt(j, "isClearAllRecord", r.is_clear_all_record, why) &&
            ReadInt(j, "isBySchedule", r.is_by_schedule, why) && ReadInt(j, "isCheckSchedule", r.is_check_schedule, why) &&
            ReadText(j, "zeroClearingHeadshipIds", r.zero_clearing_headship_ids, why) &&
            ReadText(j, "workerQueueType", r.worker_queue_type, why) &&
            ReadInt(j, "filterOverTime", r.filter_over_time, why) &&
            ReadInt(j, "isScheduleToDispose", r.is_schedule_to_dispose, why) &&
            ReadInt(j, "isTomorrow", r.is_tomorrow, why);
  if (!ok) return Fail(Error::Internal(why));
  if (r.shop_id.empty()) return Fail(Error::Validation("shopId不能为空"));
  const std::pair<const char*, const std::string*> ids[] = {{"id", &r.id}, {"shopId", &r.shop_id}};
  for (const auto& [key, text] : ids) {
    if (RuneCount(*text) > kIdLimit) return Fail(Error::Validation(std::string(key) + "最多50个字符"));
  }
  const std::pair<const char*, const std::string*> texts[] = {{"name", &r.name},
                                                              {"time", &d.time},
                                                              {"zeroClearingHeadshipIds", &r.zero_clearing_headship_ids},
                                                              {"workerQueueType", &r.worker_queue_type}};
  for (const auto& [key, text] : texts) {
    if (RuneCount(*text) > kTextLimit) return Fail(Error::Validation(std::string(key) + "最多4000个字符"));
  }
  if (d.time.empty()) return Fail(Error::Validation("自动整理时间不能为空"));
  // A time the database cannot hold is a bad parameter, unlike one that does not read.
  if (auto when = core::ParseDateTimeStrict(d.time); !when && core::IsOutOfRange(when.error())) {
    return Fail(when.error());
  }
  // A set-up may keep the day's records (0) or clear them (1); either must be said.
  auto clear = j.find("isClearAllRecord");
  if (clear == j.end() || clear->is_null()) return Fail(Error::Validation("isClearAllRecord不能为空"));
  if (r.is_clear_all_record != 0 && r.is_clear_all_record != 1) {
    return Fail(Error::Validation("isClearAllRecord只能是0或1"));
  }
  return d;
}

Result<void> SaveWorkerQueueSetupDTO(store::Db db, const WorkerQueueSetupDTO& dto) {
  auto when = core::ParseDateTimeStrict(dto.time);
  if (!when || dto.time.size() < 19) return Fail(Error::Validation("自动整理时间不能为空"));
  store::WorkerQueueSetup row = dto.row;
  if (row.id.empty()) {
    auto id = store::GetNewStringIDByShop(db, "T_AutoWorkerQueueTime", row.shop_id, 1);
    if (!id) return Fail(id.error());
    row.id = *id;
  }
  row.time = core::Datetime(*when);
  row.last_datetime.reset();
  return store::SaveWorkerQueueSetup(db, row);
}

Result<Json> ListWorkerQueueSetups(store::Db db, const std::string& shop_id) {
  auto rows = store::GetWorkerQueueSetupsByShopID(db, shop_id);
  if (!rows) return Fail(rows.error());
  Json list = Json::array();
  for (const auto& r : *rows) {
    // The row's own form, with the time of day only and without the last run.
    Json j = store::TableJson(store::WorkerQueueSetupTable(), r);
    j["time"] = r.time ? core::FormatTimeOfDay(r.time->Time()) : "";
    j.erase("lastDatetime");
    list.push_back(std::move(j));
  }
  return list;
}

}  // namespace spa::queue
