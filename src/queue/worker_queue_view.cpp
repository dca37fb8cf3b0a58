/*
 * Answers the read-only queries about the queue and its technicians as JSON. The queue view joins
 * the queue rows of one picture with named clocks, remaining times, reservations and running
 * clocks, which are first put into maps and sets so that each row needs only lookups. The queue
 * and technician lists go through view structs whose records define the JSON names and also supply
 * the reference documents; the other lists write the store's rows directly. Nothing is changed
 * here, so no shop hold is taken.
 */
#include "queue/worker_queue_view.hpp"

#include <map>
#include <set>

#include "core/record.hpp"
#include "queue/queue_picture.hpp"
#include "queue/settled_clocks.hpp"
#include "store/system_parameter.hpp"
#include "store/tables/destine.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/staff.hpp"
#include "store/tables/statements.hpp"
#include "store/tables/system.hpp"

namespace spa::queue {
namespace {


// These texts stand where a technician's id would be while none is assigned. Clocks that share one
// of them do not belong to one person, so they must not be counted together.
bool IsPlaceholder(const std::string& worker) { return worker == "女" || worker == "男" || worker == "随意"; }

// Moves the stored states 2 to 5 down by one, so 3 is shown as 2; every other value, 0 and 1
// included, becomes 0. The view also sends the stored value unchanged as workerState.
int DisplayState(int s) {
  switch (s) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return 0;
  }
}


// One row of the queue view (WorkerQueueDTO).
struct WorkerQueueView {
  std::string id;
  std::string worker_id;
  std::string worker_show_id;
  std::string headship_id;
  int named_clock_num = 0;
  int turn_clock_num = 0;
  std::string schedule_id;
  std::string schedule_name;
  int worker_state = 0;
  int queue_state = 0;
  int remain_minutes = 0;
  int original_index = 0;
  int current_index = 0;
  std::string phone;
  bool is_destine = false;
  bool is_wait = false;
  int state = 0;
  std::string head_ship_flag;
  int is_the_watch = 0;
  std::string name;
  int is_over_time = 0;
  std::string sex;
  std::string last_date_time;  // "" when never
};

// Ties each field to its JSON name for both the output and the document. The static is built on
// first use and lives on, so the returned reference stays valid. A field added to the struct
// appears in the answer only once it is listed here.
const core::Record<WorkerQueueView>& WorkerQueueViewRecord() {
  using D = WorkerQueueView;
  static const core::Record<D> r("WorkerQueueDTO", {
                                                       core::Field<&D::id>("id"),
                                                       core::Field<&D::worker_id>("workerID"),
                                                       core::Field<&D::worker_show_id>("workerShowID"),
                                                       core::Field<&D::headship_id>("headshipID"),
                                                       core::Field<&D::named_clock_num>("namedClockNum"),
                                                       core::Field<&D::turn_clock_num>("turnClockNum"),
                                                       core::Field<&D::schedule_id>("scheduleID"),
                                                       core::Field<&D::schedule_name>("scheduleName"),
                                                       core::Field<&D::worker_state>("workerState"),
                                                       core::Field<&D::queue_state>("queueState"),
                                                       core::Field<&D::remain_minutes>("remainMinutes"),
                                                       core::Field<&D::original_index>("originalIndex"),
                                                       core::Field<&D::current_index>("currentIndex"),
                                                       core::Field<&D::phone>("phone"),
                                                       core::Field<&D::is_destine>("isDestine"),
                                                       core::Field<&D::is_wait>("isWait"),
                                                       core::Field<&D::state>("state"),
                                                       core::Field<&D::head_ship_flag>("headShipFlag"),
                                                       core::Field<&D::is_the_watch>("isTheWatch"),
                                                       core::Field<&D::name>("name"),
                                                       core::Field<&D::is_over_time>("isOverTime"),
                                                       core::Field<&D::sex>("sex"),
                                                       core::Field<&D::last_date_time>("lastDateTime", core::kDateTimeText),
                                                   });
  return r;
}

// A technician as the lists show it (WokerDTO).
struct WorkerView {
  std::string archives_id;
  std::string id;
  std::string name;
  std::string headship_id;
  std::string state;
  std::string work_state;
  std::string sex;
  int is_queue = 0;
  std::string shop_id;
  std::string card_id;  // no cards here: always ""
  int card_type = 0;
};

// Works like WorkerQueueViewRecord: the list below is what decides the JSON members of a
// technician.
const core::Record<WorkerView>& WorkerViewRecord() {
  using D = WorkerView;
  static const core::Record<D> r("WokerDTO", {
                                                 core::Field<&D::archives_id>("archivesId"),
                                                 core::Field<&D::id>("id"),
                                                 core::Field<&D::name>("name"),
                                                 core::Field<&D::headship_id>("headshipId"),
                                                 core::Field<&D::state>("state"),
                                                 core::Field<&D::work_state>("workState"),
                                                 core::Field<&D::sex>("sex"),
                                                 core::Field<&D::is_queue>("isQueue"),
                                                 core::Field<&D::shop_id>("shopId"),
                                                 core::Field<&D::card_id>("cardId"),
                                                 core::Field<&D::card_type>("cardType"),
                                             });
  return r;
}

}  // namespace

const core::RecordDoc& WorkerQueueViewDoc() { return WorkerQueueViewRecord().Doc(); }
const core::RecordDoc& WorkerDoc() { return WorkerViewRecord().Doc(); }
// The queries' documents are named after their FROM clause; the reference needs a plain name.
static core::RecordDoc Named(core::RecordDoc doc, std::string name) {
  // doc was taken by value, so the renaming does not touch the document that belongs to the query.
  doc.name = std::move(name);
  return doc;
}
const core::RecordDoc& WorkerSkillDoc() {
  // Static because a reference is returned: the renamed copy has to outlive the call, and it is
  // made only once.
  static const core::RecordDoc d = Named(store::WorkerGoodsQuery().Doc(), "WokerSkillDTO");
  return d;
}
const core::RecordDoc& OpenLeaveDoc() {
  static const core::RecordDoc d = Named(store::WorkerLeaveDTOQuery().Doc(), "WorkerLeaveDTO");
  return d;
}

// Builds the view in two stages: all reads and lookup tables first, then one output row per loaded
// queue row. Any failed read ends the call with its error, so a partly filled view is never
// returned.
Result<Json> GetWorkerQueue(store::Db db, const std::string& shop_id, core::WallTime now) {
  auto picture = LoadQueuePicture(db, shop_id, now, PictureFor::kView);
  if (!picture) return Fail(picture.error());
  const auto& p = *picture;
  // Uses the picture's own window, so the named clocks are counted over the same period as the
  // rest of the picture.
  auto named = LoadNamedClocks(db, shop_id, p.window);
  if (!named) return Fail(named.error());
  auto remain = store::ListWorkerRemainTimes(db, shop_id);
  if (!remain) return Fail(remain.error());
  std::map<std::string, int> remain_of;
  // Keyed by technician alone; if a technician came back more than once, the last row would win.
  for (const auto& r : *remain) remain_of[r.worker_id] = r.remain_minutes;
  std::set<std::string> destined;
  // Keeps archive ids, which are compared with the queue row's worker_id below. That id is a
  // different one from the show id in Worker::id.
  for (const auto& d : p.destine_workers) destined.insert(d.worker_archive_id);
  // Counts a technician's clocks that have no end time, leaving out small goods and placeholders.
  std::map<std::string, int> running;
  for (const auto& k : p.clocks)
    if (k.is_small_goods == 0 && !k.end_datetime && !IsPlaceholder(k.worker_id)) running[k.worker_id]++;

  std::vector<WorkerQueueView> list;
  for (const auto& r : p.loaded) {
    // Both lookups can return null. The row is still listed then, with empty technician texts or
    // an empty shift name, so a queue row does not vanish because its master data is absent.
    const auto* w = p.FindWorker(r.worker_id);
    const auto* s = p.FindSchedule(r.schedule_id);
    auto text = [&](std::string store::Worker::*m) { return w ? w->*m : std::string(); };
    // Named clocks are looked up by technician and headship together, whereas remaining time,
    // reservations and running clocks go by technician only. Two rows of one technician under
    // different headships would therefore differ in the first and agree in the others.
    auto n = named->find({r.worker_id, r.headship_id});
    auto rm = remain_of.find(r.worker_id);
    auto run = running.find(r.worker_id);
    WorkerQueueView v;
    // id and workerShowID both carry the show id; the archive id goes out as workerID.
    v.id = text(&store::Worker::id);
    v.worker_id = r.worker_id;
    v.worker_show_id = text(&store::Worker::id);
    v.headship_id = r.headship_id;
    v.named_clock_num = n == named->end() ? 0 : n->second;
    v.turn_clock_num = r.trun_times;
    v.schedule_id = r.schedule_id;
    v.schedule_name = s ? s->name : "";
    v.worker_state = r.worker_state;
    v.queue_state = r.queue_state;
    v.remain_minutes = rm == remain_of.end() ? 0 : rm->second;
    v.original_index = r.original_index;
    v.current_index = r.current_index;
    v.phone = text(&store::Worker::telephone);
    v.is_destine = destined.contains(r.worker_id);
    // True from the second unfinished clock on: a count of 1 gives false, a count of 2 gives true.
    v.is_wait = run != running.end() && run->second > 1;
    v.state = DisplayState(r.worker_state);
    v.head_ship_flag = text(&store::Worker::headship_flag);
    v.is_the_watch = r.is_the_watch;
    v.name = text(&store::Worker::name);
    v.is_over_time = r.is_over_time;
    v.sex = text(&store::Worker::sex);
    v.last_date_time = core::FormatDateTime(r.last_date_time);
    list.push_back(std::move(v));
  }
  return WorkerQueueViewRecord().Write(list);
}

// Joins each technician with the is_queue value of their headship, which is read once into a map
// instead of once per technician.
Result<Json> GetAllWorkers(store::Db db) {
  auto workers = store::ListWorkers(db);
  if (!workers) return Fail(workers.error());
  auto headships = store::ListHeadShips(db);
  if (!headships) return Fail(headships.error());
  std::map<std::string, int> is_queue;
  for (const auto& h : *headships) is_queue[h.id] = h.is_queue;
  std::vector<WorkerView> list;
  for (const auto& w : *workers) {
    // A technician whose headship is not in the list is kept and gets is_queue 0.
    auto q = is_queue.find(w.headship_id);
    // Designated initialisers must follow the order of the struct's declaration. The card fields
    // are not named and so keep their defaults, an empty text and 0.
    list.push_back(WorkerView{.archives_id = w.archives_id,
                              .id = w.id,
                              .name = w.name,
                              .headship_id = w.headship_id,
                              .state = w.state,
                              .work_state = w.work_state,
                              .sex = w.sex,
                              .is_queue = q == is_queue.end() ? 0 : q->second,
                              .shop_id = w.shop_id});
  }
  return WorkerViewRecord().Write(list);
}

Result<Json> GetWorkerSkills(store::Db db, const std::string& shop_id, const std::string& worker_id) {
  auto goods = store::ListWorkerGoods(db, shop_id, worker_id);
  if (!goods) return Fail(goods.error());
  // Starts as an array on purpose: a default-constructed Json is null, and a worker without goods
  // should give an empty list.
  Json list = Json::array();
  for (const auto& g : *goods) list.push_back(store::ToJson(g));
  return list;
}

Json GetHeadShips(store::Db db) {
  Json list = Json::array();
  // The loop runs only if the read succeeded; otherwise the empty array is returned, which is why
  // this function needs no Result. Callers that must notice a failure cannot use it for that.
  if (auto rows = store::ListHeadShips(db))
    for (const auto& h : *rows) list.push_back(store::ToJson(h));
  return list;
}

Json GetSchedulesByShop(store::Db db, const std::string& shop_id) {
  Json list = Json::array();
  // Follows the same rule as GetHeadShips: an error and a shop without shifts both give an empty
  // array.
  if (auto rows = store::ListSchedules(db, shop_id))
    for (const auto& s : *rows) list.push_back(store::ToJson(s));
  return list;
}

Result<Json> GetOpenLeaves(store::Db db, const std::string& worker_id) {
  auto rows = store::ListOpenLeaves(db, worker_id);
  // Unlike the two lists above, a failed read is reported here, so an empty array means that the
  // worker has no open leave.
  if (!rows) return Fail(rows.error());
  Json list = Json::array();
  for (const auto& l : *rows) list.push_back(store::ToJson(l));
  return list;
}

}  // namespace spa::queue
