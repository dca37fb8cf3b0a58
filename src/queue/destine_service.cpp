#include "queue/destine_service.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>

#include "app/clock.hpp"
#include "messaging/async_task_service.hpp"
#include "queue/dto_read.hpp"
#include "queue/queue_parameter.hpp"
#include "store/auto_id.hpp"

namespace spa::queue {
namespace {

std::string DateTimeText(const store::OptDatetime& t) { return t ? core::FormatDateTime(t->Time()) : ""; }

core::WallTime Now() { return core::WallTime(app::ShopNow()); }

Result<core::Datetime> ParseWindowBound(const std::string& text, const char* what) {
  auto t = core::ParseDateTimeStrict(text);
  if (!t) return Fail(Error::Validation(std::string(what) + "格式不正确: " + text));
  return core::Datetime(*t);
}

// Runs a list read over ids in slices, so a long list never meets SQL Server's limit on
// parameters per statement.
template <typename T, typename Read>
Result<std::vector<T>> InSlices(const std::vector<std::string>& ids, Read read) {
  constexpr std::size_t kSlice = 500;
  std::vector<T> out;
  for (std::size_t i = 0; i < ids.size(); i += kSlice) {
    std::vector<std::string> part(ids.begin() + i, ids.begin() + std::min(ids.size(), i + kSlice));
    auto rows = read(part);
    if (!rows) return Fail(rows.error());
    out.insert(out.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
  }
  return out;
}

}  // namespace

Result<DestineDTO> ReadDestine(std::string_view body, DestineRequest kind) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail(Error::Internal("请检查参数"));
  DestineDTO d;
  std::string why;
  int amount = 0;
  bool ok = dto::Text(j, "id", d.id, why) && dto::Text(j, "name", d.name, why) &&
            dto::Text(j, "telephone", d.telephone, why) &&
            dto::Text(j, "comeDateTime", d.come_date_time, why) && dto::Text(j, "goodsId", d.goods_id, why) &&
            dto::Int(j, "amount", amount, why) && dto::Text(j, "roomId", d.room_id, why) &&
            dto::Text(j, "roomShowId", d.room_show_id, why) && dto::Text(j, "remark", d.remark, why) &&
            dto::Text(j, "state", d.state, why) && dto::Text(j, "information", d.information, why) &&
            dto::Texts(j, "workerIds", d.worker_ids, why) && dto::Text(j, "userId", d.user_id, why) &&
            dto::Text(j, "shopId", d.shop_id, why);
  if (!ok) return Fail(Error::Internal(why));
  if (auto it = j.find("amount"); it != j.end() && !it->is_null()) d.amount = amount;

  if (kind == DestineRequest::kCancel) {
    if (d.shop_id.empty()) return Fail(Error::Validation("shopId不能为空"));
    if (dto::RuneCount(d.shop_id) > 50) return Fail(Error::Validation("shopId最多50个字符"));
    if (dto::RuneCount(d.user_id) > 50) return Fail(Error::Validation("userId最多50个字符"));
    return d;
  }
  if (d.name.empty()) return Fail(Error::Validation("name不能为空"));
  if (d.telephone.empty()) return Fail(Error::Validation("telephone不能为空"));
  if (auto v = dto::CheckUserShop(d.user_id, d.shop_id); !v.empty()) return Fail(Error::Validation(v));
  return d;
}

Result<DestineRecord> BuildDestineRecord(const DestineDTO& dto, const store::Destine* stored,
                                         const std::vector<store::DestineWork>& stored_workers,
                                         int delay_minutes, core::WallTime now,
                                         const DestineKeyDrawer& draw) {
  auto come = core::ParseDateTimeStrict(dto.come_date_time);
  if (dto.come_date_time.empty() || !come) return Fail(Error::Validation(kDestineTimeMissing));
  const auto arrival = std::chrono::floor<std::chrono::seconds>(*come);

  DestineRecord rec;
  auto& d = rec.destine;
  if (stored) {
    d = *stored;  // keeps the creation time, source, client and bill
  } else {
    auto id = draw("T_DESTINE");
    if (!id) return Fail(id.error());
    d.id = *id;
    d.datetime = core::Datetime(std::chrono::floor<std::chrono::seconds>(now));
    d.source = 0;
  }
  d.name = dto.name;
  d.telephone = dto.telephone;
  d.suretel = dto.telephone;
  d.come_date_time = d.start_date_time = core::Datetime(arrival);
  d.end_date_time = core::Datetime(arrival + std::chrono::minutes(delay_minutes));
  d.remark = dto.remark;
  d.shop_id = dto.shop_id;
  d.user_id = dto.user_id;
  d.state = store::kDestineOpen;
  d.room_id = dto.room_id;    // written as null when empty
  d.goods_id = dto.goods_id;  // likewise
  d.amount = dto.amount.value_or(0);

  auto named = [&](const std::string& w) {
    return std::find(dto.worker_ids.begin(), dto.worker_ids.end(), w) != dto.worker_ids.end();
  };
  for (const auto& w : stored_workers) {
    if (named(w.worker_id))
      rec.save.push_back(w);
    else
      rec.delete_ids.push_back(w.id);
  }
  for (const auto& w : dto.worker_ids) {
    if (w.empty()) continue;
    bool has_row =
        std::any_of(rec.save.begin(), rec.save.end(), [&](const auto& s) { return s.worker_id == w; });
    if (has_row) continue;
    auto id = draw("T_DESTINEWORKER");
    if (!id) return Fail(id.error());
    rec.save.push_back({0, *id, d.id, w});
  }
  return rec;
}

int DestineListTotal(std::size_t listed, int complete, bool open_listed) {
  return static_cast<int>(listed) + (open_listed ? complete : 0);
}

Json DestineEntry(const store::DestineExtend& d, const std::vector<store::DestineNamedWorker>& workers,
                  const std::vector<store::DestineRemark>& remarks) {
  Json worker_ids = Json::array(), worker_show_ids = Json::array(), notes = Json::array();
  for (const auto& w : workers) {
    worker_ids.push_back(w.worker_archive_id);
    worker_show_ids.push_back(w.worker_show_id);
  }
  for (const auto& r : remarks) {
    notes.push_back(Json{
        {"id", r.id}, {"datetime", DateTimeText(r.datetime)}, {"remark", r.remark}, {"UserID", r.user_id}});
  }
  Json j;
  j["id"] = d.id;
  j["name"] = d.name;
  j["telephone"] = d.telephone;
  j["comeDateTime"] = DateTimeText(d.start_date_time);
  j["goodsId"] = d.goods_id;
  j["goodsName"] = d.goods_name;
  j["amount"] = d.amount;
  j["roomId"] = d.room_id;
  j["roomShowId"] = d.room_show_id;
  j["remark"] = d.remark;
  j["state"] = d.state;
  j["information"] = "";
  j["workerIds"] = std::move(worker_ids);
  j["userId"] = d.user_id;
  j["shopId"] = d.shop_id;
  j["goodsShowId"] = "";
  j["workerShowIds"] = std::move(worker_show_ids);
  j["destineRemarks"] = std::move(notes);
  return j;
}

Result<void> DestineService::Write(const DestineDTO& dto, bool append) {
  // The arrival is checked before anything is read or drawn; everything is read and every key
  // drawn before the transaction, so its connection never waits for another one.
  if (dto.come_date_time.empty() || !core::ParseDateTimeStrict(dto.come_date_time))
    return Fail(Error::Validation(kDestineTimeMissing));
  std::optional<store::Destine> stored;
  std::vector<store::DestineWork> stored_workers;
  if (!dto.id.empty()) {
    auto d = store::GetDestine(db_, dto.id);
    if (!d) return Fail(d.error().IsNotFound() ? Error::Validation(kDestineNotFound) : d.error());
    stored = std::move(*d);
    auto w = store::ListDestineWorks(db_, dto.id);
    if (!w) return Fail(w.error());
    stored_workers = std::move(*w);
  }
  const auto params = LoadQueueParameter(db_, dto.shop_id);
  auto rec = BuildDestineRecord(dto, stored ? &*stored : nullptr, stored_workers,
                                params.destine_delay_minutes, Now(), [&](const char* counter) {
                                  return store::GetNewStringIDByShop(store::Db(db_), counter, dto.shop_id, 1);
                                });
  if (!rec) return Fail(rec.error());
  if (append) rec->destine.source = 0;

  {
    auto tx = store::Tx::Begin(db_);
    if (!tx) return Fail(tx.error());
    store::Db db(*tx);
    if (auto r = store::SaveDestine(db, rec->destine); !r) return r;
    for (const auto& w : rec->save)
      if (auto r = store::SaveDestineWork(db, w); !r) return r;
    for (const auto& id : rec->delete_ids)
      if (auto r = store::DeleteDestineWork(db, id); !r) return Fail(r.error());
    if (auto c = tx->Commit(); !c) return c;
  }
  if (notice_) notice_(dto.shop_id, messaging::kNoticeWorkerQueue);
  return {};
}

Result<void> DestineService::Append(const DestineDTO& dto) { return Write(dto, true); }
Result<void> DestineService::Modify(const DestineDTO& dto) { return Write(dto, false); }

Result<void> DestineService::Cancel(const DestineDTO& dto) {
  if (dto.id.empty()) return Fail(Error::Validation(kDestineNotFound));
  auto d = store::GetDestine(db_, dto.id);
  if (!d) return Fail(d.error().IsNotFound() ? Error::Validation(kDestineNotFound) : d.error());
  d->state = store::kDestineCancelled;
  if (dto.amount) d->amount = *dto.amount;
  {
    auto tx = store::Tx::Begin(db_);
    if (!tx) return Fail(tx.error());
    store::Db db(*tx);
    if (auto r = store::SaveDestine(db, *d); !r) return r;
    if (auto c = tx->Commit(); !c) return c;
  }
  if (notice_) notice_(d->shop_id.empty() ? dto.shop_id : d->shop_id, messaging::kNoticeWorkerQueue);
  return {};
}

Result<Json> DestineService::GetDestineByShopID(const std::string& start, const std::string& end,
                                                const std::string& shop_id, const std::string& state,
                                                const std::string& time_type) {
  auto from = ParseWindowBound(start, "开始时间");
  if (!from) return Fail(from.error());
  auto to = ParseWindowBound(end, "结束时间");
  if (!to) return Fail(to.error());
  const auto time = time_type == "create-time" ? store::DestineTime::kCreated : store::DestineTime::kStart;
  const bool open = state == store::kDestineOpen;
  store::Db db(db_);
  auto listed = store::ListDestines(db, shop_id, *from, *to, time,
                                    open ? store::DestineStates::kOpen : store::DestineStates::kNotOpen);
  if (!listed) return Fail(listed.error());
  auto done = store::ListDestines(db, shop_id, *from, *to, time, store::DestineStates::kDone);
  if (!done) return Fail(done.error());

  std::vector<std::string> ids;
  for (const auto& d : *listed) ids.push_back(d.id);
  auto workers = InSlices<store::DestineNamedWorker>(
      ids, [&](const std::vector<std::string>& part) { return store::ListDestineNamedWorkers(db, part); });
  if (!workers) return Fail(workers.error());
  auto remarks = InSlices<store::DestineRemark>(
      ids, [&](const std::vector<std::string>& part) { return store::ListDestineRemarks(db, part); });
  if (!remarks) return Fail(remarks.error());

  Json list = Json::array();
  std::map<std::string, std::vector<store::DestineNamedWorker>> workers_of;
  for (auto& w : *workers) workers_of[w.destine_id].push_back(std::move(w));
  std::map<std::string, std::vector<store::DestineRemark>> remarks_of;
  for (auto& r : *remarks) remarks_of[r.destine_id].push_back(std::move(r));
  for (const auto& d : *listed) list.push_back(DestineEntry(d, workers_of[d.id], remarks_of[d.id]));
  const int complete = static_cast<int>(done->size());
  Json j;
  j["completeAmount"] = complete;
  j["totalAmount"] = DestineListTotal(listed->size(), complete, open);
  j["destineDTOList"] = std::move(list);
  return j;
}

Result<store::DestineCount> DestineService::GetDestineCount(const std::string& start,
                                                            const std::string& end) {
  auto from = ParseWindowBound(start, "开始时间");
  if (!from) return Fail(from.error());
  auto to = ParseWindowBound(end, "结束时间");
  if (!to) return Fail(to.error());
  return store::CountDestines(store::Db(db_), *from, *to);
}

}  // namespace spa::queue
