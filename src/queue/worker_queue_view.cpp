#include "queue/worker_queue_view.hpp"

#include <map>
#include <set>

#include "queue/queue_picture.hpp"
#include "store/system_parameter.hpp"
#include "store/tables/destine.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/staff.hpp"
#include "store/tables/statements.hpp"
#include "store/tables/system.hpp"

namespace spa::queue {
namespace {

using store::stmt::Params;

// Named clocks per worker and headship entered in the business day.
struct NamedSum {
  std::string worker_id;
  std::string headship_id;
  double amount = 0;
};

const store::Table<NamedSum>& NamedSumQuery() {
  using store::Col;
  static const store::Table<NamedSum> t(
      "T_CONSUMEWORKER", std::vector<store::Column<NamedSum>>{
                             Col<&NamedSum::worker_id>("cw.F_WORKERID", "workerId"),
                             Col<&NamedSum::headship_id>("cw.F_HEADSHIPID", "headshipId"),
                             Col<&NamedSum::amount>("SUM(c.F_AMOUNT)", "amount"),
                         });
  return t;
}

Result<std::map<WorkerHeadship, int>> LoadNamedClocks(store::Db db, const std::string& shop_id,
                                                      const store::TimeWindow& w) {
  const auto& d = db.dialect();
  auto rows = store::stmt::RowsFrom(
      db, NamedSumQuery(),
      "T_CONSUMEWORKER cw" + d.NoLock() + " JOIN T_CONSUME c" + d.NoLock() +
          " ON c.F_ID = cw.F_CONSUMEID JOIN T_RECEIVE r" + d.NoLock() +
          " ON r.F_ID = cw.F_RECEIVEID WHERE r.F_SHOPID = :shop AND cw.F_ISNAMED = 1 AND c.F_ENTERDATETIME >= :from "
          "AND c.F_ENTERDATETIME <= :to GROUP BY cw.F_WORKERID, cw.F_HEADSHIPID",
      Params(shop_id, w.from, w.to));
  if (!rows) return Fail(rows.error());
  std::map<WorkerHeadship, int> out;
  for (const auto& r : *rows) out[{r.worker_id, r.headship_id}] = static_cast<int>(r.amount);
  return out;
}

bool IsPlaceholder(const std::string& worker) { return worker == "女" || worker == "男" || worker == "随意"; }

int DisplayState(int s) {
  switch (s) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 0;
  }
}

std::string DateTimeText(const store::OptDatetime& t) { return t ? core::FormatDateTime(t->Time()) : ""; }

}  // namespace

Result<Json> GetWorkerQueue(store::Db db, const std::string& shop_id, core::WallTime now) {
  auto picture = LoadQueuePicture(db, shop_id, now);
  if (!picture) return Fail(picture.error());
  const auto& p = *picture;
  auto named = LoadNamedClocks(db, shop_id, p.window);
  if (!named) return Fail(named.error());
  auto remain = store::ListWorkerRemainTimes(db, shop_id);
  if (!remain) return Fail(remain.error());
  std::map<std::string, int> remain_of;
  for (const auto& r : *remain) remain_of[r.worker_id] = r.remain_minutes;
  std::set<std::string> destined;
  for (const auto& d : p.destine_workers) destined.insert(d.worker_archive_id);
  std::map<std::string, int> running;
  for (const auto& k : p.clocks)
    if (k.is_small_goods == 0 && !k.end_datetime && !IsPlaceholder(k.worker_id)) running[k.worker_id]++;

  Json list = Json::array();
  for (const auto& r : p.loaded) {
    const auto* w = p.FindWorker(r.worker_id);
    const auto* s = p.FindSchedule(r.schedule_id);
    auto text = [&](std::string store::Worker::*m) { return w ? w->*m : std::string(); };
    auto n = named->find({r.worker_id, r.headship_id});
    auto rm = remain_of.find(r.worker_id);
    auto run = running.find(r.worker_id);
    Json j;
    j["id"] = text(&store::Worker::id);
    j["workerID"] = r.worker_id;
    j["workerShowID"] = text(&store::Worker::id);
    j["headshipID"] = r.headship_id;
    j["namedClockNum"] = n == named->end() ? 0 : n->second;
    j["turnClockNum"] = r.trun_times;
    j["scheduleID"] = r.schedule_id;
    j["scheduleName"] = s ? s->name : "";
    j["workerState"] = r.worker_state;
    j["queueState"] = r.queue_state;
    j["remainMinutes"] = rm == remain_of.end() ? 0 : rm->second;
    j["originalIndex"] = r.original_index;
    j["currentIndex"] = r.current_index;
    j["phone"] = text(&store::Worker::telephone);
    j["isDestine"] = destined.contains(r.worker_id);
    j["isWait"] = run != running.end() && run->second > 1;
    j["state"] = DisplayState(r.worker_state);
    j["headShipFlag"] = text(&store::Worker::headship_flag);
    j["isTheWatch"] = r.is_the_watch;
    j["name"] = text(&store::Worker::name);
    j["isOverTime"] = r.is_over_time;
    j["sex"] = text(&store::Worker::sex);
    j["lastDateTime"] = DateTimeText(r.last_date_time);
    list.push_back(std::move(j));
  }
  return list;
}

Result<Json> GetAllWorkers(store::Db db) {
  auto workers = store::ListWorkers(db);
  if (!workers) return Fail(workers.error());
  auto headships = store::ListHeadShips(db);
  if (!headships) return Fail(headships.error());
  std::map<std::string, int> is_queue;
  for (const auto& h : *headships) is_queue[h.id] = h.is_queue;
  Json list = Json::array();
  for (const auto& w : *workers) {
    auto q = is_queue.find(w.headship_id);
    list.push_back(Json{{"archivesId", w.archives_id},
                        {"id", w.id},
                        {"name", w.name},
                        {"headshipId", w.headship_id},
                        {"state", w.state},
                        {"workState", w.work_state},
                        {"sex", w.sex},
                        {"isQueue", q == is_queue.end() ? 0 : q->second},
                        {"shopId", w.shop_id},
                        {"cardId", ""},
                        {"cardType", 0}});
  }
  return list;
}

Result<Json> GetWorkerSkills(store::Db db, const std::string& shop_id, const std::string& worker_id) {
  auto goods = store::ListWorkerGoods(db, shop_id, worker_id);
  if (!goods) return Fail(goods.error());
  Json list = Json::array();
  for (const auto& g : *goods) list.push_back(Json{{"goodsID", g.goods_id}, {"goodsName", g.goods_name}});
  return list;
}

Json GetHeadShips(store::Db db) {
  Json list = Json::array();
  if (auto rows = store::ListHeadShips(db))
    for (const auto& h : *rows) list.push_back(store::ToJson(h));
  return list;
}

Json GetSchedulesByShop(store::Db db, const std::string& shop_id) {
  Json list = Json::array();
  if (auto rows = store::ListSchedules(db, shop_id))
    for (const auto& s : *rows) list.push_back(store::ToJson(s));
  return list;
}

Result<Json> GetOpenLeaves(store::Db db, const std::string& worker_id) {
  auto rows = store::ListOpenLeaves(db, worker_id);
  if (!rows) return Fail(rows.error());
  Json list = Json::array();
  for (const auto& l : *rows) list.push_back(store::ToJson(l));
  return list;
}

}  // namespace spa::queue
