#include "queue/queue_setup.hpp"

#include "core/datetime.hpp"
#include "core/record.hpp"
#include "store/auto_id.hpp"
#include "store/table_json.hpp"

namespace spa::queue {
namespace {

// A text member of another kind names only that kind ("number"), as the set-up screens have
// always been told; the other rules are the declaration's own.
template <auto M>
core::Member<WorkerQueueSetupDTO> SetupText(std::string key, unsigned rules, int max_chars) {
  auto m = core::Field<M>(std::move(key), rules, max_chars);
  m.read = [](const Json& v, WorkerQueueSetupDTO& out, const std::string& k, std::string& why) {
    if (!v.is_string()) return why = "json: cannot unmarshal " + std::string(v.type_name()) + " into field " + k +
                                     " of type string",
                        false;
    out.*M = v.get<std::string>();
    return true;
  };
  return m;
}

// Keys are at most 50 characters; the other texts at most what their column holds.
constexpr int kIdLimit = 50;
constexpr int kTextLimit = 4000;

const core::Record<WorkerQueueSetupDTO>& WorkerQueueSetupRecord() {
  using D = WorkerQueueSetupDTO;
  static const core::Record<D> r(
      "WorkerQueueSetupDTO",
      {
          SetupText<&D::id>("id", 0, kIdLimit),
          SetupText<&D::shop_id>("shopId", core::kRequired, kIdLimit),
          SetupText<&D::name>("name", 0, kTextLimit),
          SetupText<&D::time>("time", core::kDateTimeText, kTextLimit),
          core::Field<&D::is_clear_all_record>("isClearAllRecord"),
          core::Field<&D::is_by_schedule>("isBySchedule"),
          core::Field<&D::is_check_schedule>("isCheckSchedule"),
          SetupText<&D::zero_clearing_headship_ids>("zeroClearingHeadshipIds", 0, kTextLimit),
          SetupText<&D::worker_queue_type>("workerQueueType", 0, kTextLimit),
          core::Field<&D::filter_over_time>("filterOverTime"),
          core::Field<&D::is_schedule_to_dispose>("isScheduleToDispose"),
          core::Field<&D::is_tomorrow>("isTomorrow"),
      });
  return r;
}

}  // namespace

const core::RecordDoc& WorkerQueueSetupDoc() { return WorkerQueueSetupRecord().Doc(); }

Result<WorkerQueueSetupDTO> ReadWorkerQueueSetup(std::string_view body) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail(Error::Internal("请检查参数: the body is not a JSON object"));
  WorkerQueueSetupDTO d;
  if (auto r = WorkerQueueSetupRecord().ReadInto(j, d); !r) return Fail(r.error());
  // A missing shop comes before the lengths.
  if (d.shop_id.empty()) return Fail(Error::Validation("shopId不能为空"));
  if (auto r = WorkerQueueSetupRecord().Check(d); !r) return Fail(r.error());
  if (d.time.empty()) return Fail(Error::Validation("自动整理时间不能为空"));
  // A time the database cannot hold is a bad parameter, unlike one that does not read.
  if (auto when = core::ParseDateTimeStrict(d.time); !when && core::IsOutOfRange(when.error())) {
    return Fail(when.error());
  }
  // A set-up may keep the day's records (0) or clear them (1); either must be said.
  auto clear = j.find("isClearAllRecord");
  if (clear == j.end() || clear->is_null()) return Fail(Error::Validation("isClearAllRecord不能为空"));
  if (d.is_clear_all_record != 0 && d.is_clear_all_record != 1) {
    return Fail(Error::Validation("isClearAllRecord只能是0或1"));
  }
  return d;
}

Result<void> SaveWorkerQueueSetupDTO(store::Db db, const WorkerQueueSetupDTO& dto) {
  auto when = core::ParseDateTimeStrict(dto.time);
  if (!when || dto.time.size() < 19) return Fail(Error::Validation("自动整理时间不能为空"));
  store::WorkerQueueSetup row;
  row.id = dto.id;
  row.name = dto.name;
  row.shop_id = dto.shop_id;
  row.is_clear_all_record = dto.is_clear_all_record;
  row.is_by_schedule = dto.is_by_schedule;
  row.is_check_schedule = dto.is_check_schedule;
  row.zero_clearing_headship_ids = dto.zero_clearing_headship_ids;
  row.worker_queue_type = dto.worker_queue_type;
  row.filter_over_time = dto.filter_over_time;
  row.is_schedule_to_dispose = dto.is_schedule_to_dispose;
  row.is_tomorrow = dto.is_tomorrow;
  if (row.id.empty()) {
    auto id = store::GetNewStringIDByShop(db, "T_AutoWorkerQueueTime", row.shop_id, 1);
    if (!id) return Fail(id.error());
    row.id = *id;
  }
  row.time = core::Datetime(*when);
  row.last_datetime.reset();
  return store::SaveWorkerQueueSetup(db, row);
}

const core::RecordDoc& WorkerQueueSetupListDoc() {
  static const core::RecordDoc doc = [] {
    core::RecordDoc d = store::WorkerQueueSetupTable().Doc();
    d.name = "WorkerQueueSetupListItem";
    std::erase_if(d.fields, [](const core::FieldDoc& f) { return f.key == "lastDatetime"; });
    for (auto& f : d.fields) {
      if (f.key == "time") f = core::FieldDoc{.key = "time", .kind = core::DocKind::kTimeOfDay};
    }
    return d;
  }();
  return doc;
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
