/*
 * Carries out state operations on technicians' queue rows and keeps their leave records. Each
 * change runs in one transaction while the shop is held, and the shop's queue update is started
 * once it has committed. SaveWorkerQueueOperation is the common core: it chooses rows, acts by
 * operation type and logs each technician acted on. The leave functions store their record first
 * and then call that core with a request built by LeaveOperation, keeping the record even if the
 * state change is refused.
 */
#include "queue/worker_queue_operating.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "app/clock.hpp"
#include "core/record.hpp"
#include "store/auto_id.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/staff.hpp"
#include "store/tables/statements.hpp"

namespace spa::queue {
namespace {

using store::WorkerQueue;

// Refusals used by the rules below; in order they say that the technician is not idle, is already
// serving, or is already stopped.
constexpr const char* kNotIdle = "技师不处于空闲状态，不允许进行此操作";
constexpr const char* kServing = "技师已处于上钟状态，不允许进行此操作";
constexpr const char* kStopped = "技师已处于停牌状态，不允许进行此操作";

bool In(int s, std::initializer_list<int> set) {
  for (int v : set)
    if (s == v) return true;
  return false;
}

// The text stored as the log row's operation, which also begins its remark when the request names
// a shift. A type without a case is still logged, with an empty text.
const char* LogText(int type) {
  switch (type) {
    case 1: return "挂牌";
    case 2: return "取消挂牌";
    case 3: return "停牌";
    case 4: return "取消停牌";
    case 5: return "值班";
    case 6: return "取消值班";
    case 7: return "班次挂牌";
    case 8: return "取消班次挂牌";
    case 9: return "班次停牌";
    case 10: return "取消班次停牌";
    case 11: return "职务清零";
    case 14: return "优钟";
    case 15: return "取消优钟";
    case 16: return "请假挂牌";
    case 17: return "请假停牌";
    case 18: return "销假待钟";
    case 19: return "修改班次";
    default: return "";
  }
}

// Which rows a state type acts on, what it makes of them, and its refusal: when the first
// chosen row does not qualify (first_decides), else when no chosen row qualifies.
struct StateRule {
  // Left empty for a type that has no rule, which is how SaveWorkerQueueOperation recognises one.
  std::function<bool(const WorkerQueue&)> eligible;
  std::function<void(WorkerQueue&)> apply;
  std::function<std::string(const WorkerQueue& first)> refusal;
  // False for types 5 to 10, where a first row that does not qualify is passed over as long as a
  // later one does.
  bool first_decides = true;
};

// The helpers capture by value or not at all, so the functions in the returned rule stay valid
// after this call ends.
StateRule RuleOf(int type) {
  auto to_state = [](int s) { return [s](WorkerQueue& r) { r.worker_state = s; }; };
  auto text = [](const char* t) { return [t](const WorkerQueue&) { return std::string(t); }; };
  // The stop rule turns away just two states, so a refused row that is not serving must be stopped
  // already.
  auto stop_refusal = [](const WorkerQueue& first) {
    return std::string(first.worker_state == store::kWorkerServing ? kServing : kStopped);
  };
  // Hanging accepts overtime idle as well as idle; the narrower idle test further down, used by
  // types 14 and 15, does not.
  auto free = [](const WorkerQueue& r) { return In(r.worker_state, {store::kWorkerIdle, store::kWorkerOvertimeIdle}); };
  auto hung = [](const WorkerQueue& r) { return r.worker_state == store::kWorkerHung; };
  auto stoppable = [](const WorkerQueue& r) {
    return !In(r.worker_state, {store::kWorkerServing, store::kWorkerStopped});
  };
  auto stopped = [](const WorkerQueue& r) { return r.worker_state == store::kWorkerStopped; };
  auto idle = [](const WorkerQueue& r) { return r.worker_state == store::kWorkerIdle; };
  switch (type) {
    // Type 16 acts exactly as type 1, and 17 as 3; they are the types a leave uses and differ only
    // in the logged text.
    case 1:
    case 16: return {free, to_state(store::kWorkerHung), text(kNotIdle)};
    case 2: return {hung, to_state(store::kWorkerIdle), text("技师不处于挂牌状态，不允许进行此操作")};
    case 3:
    case 17: return {stoppable, to_state(store::kWorkerStopped), stop_refusal};
    case 4: return {stopped, to_state(store::kWorkerIdle), text("技师不处于停牌状态，不允许进行此操作")};
    case 5:
      return {[](const WorkerQueue& r) { return r.is_the_watch == 0; }, [](WorkerQueue& r) { r.is_the_watch = 1; },
              text("无技师可以进行值班操作，不允许进行此操作"), false};
    case 6:
      return {[](const WorkerQueue& r) { return r.is_the_watch == 1; }, [](WorkerQueue& r) { r.is_the_watch = 0; },
              text("无技师在值班状态，不允许进行此操作"), false};
    case 7: return {free, to_state(store::kWorkerHung), text("无技师可以进行挂牌操作，不允许进行此操作"), false};
    case 8: return {hung, to_state(store::kWorkerIdle), text("无技师在挂牌状态，不允许进行此操作"), false};
    case 9:
      return {stoppable, to_state(store::kWorkerStopped), text("无技师可以进行停牌操作，不允许进行此操作"), false};
    case 10: return {stopped, to_state(store::kWorkerIdle), text("无技师在停牌状态，不允许进行此操作"), false};
    // Types 14 and 15 change queue_state and leave worker_state alone.
    case 14: return {idle, [](WorkerQueue& r) { r.queue_state = store::kQueuePriority; }, text(kNotIdle)};
    case 15: return {idle, [](WorkerQueue& r) { r.queue_state = store::kQueueNormal; }, text(kNotIdle)};
    // Every state but serving becomes idle, so the end of a leave frees a technician whether the
    // leave had hung or stopped them.
    case 18:
      return {[](const WorkerQueue& r) { return r.worker_state != store::kWorkerServing; },
              to_state(store::kWorkerIdle), text(kServing)};
    default: return {};
  }
}

// Rows listed by worker or headship come in the order the request lists them (a technician's
// or headship's own rows by key), so the first chosen row is the first one the terminal named.
void InRequestOrder(std::vector<WorkerQueue>& rows, const std::vector<std::string>& listed,
                    std::string WorkerQueue::*column) {
  // The rank is the place of the id's first mention. With B, A listed and rows A1, A2, B1 the
  // ranks are 1, 1, 0, giving B1, A1, A2; the stable sort keeps A1 before A2 as the database
  // returned them.
  auto rank = [&](const WorkerQueue& r) {
    return std::find(listed.begin(), listed.end(), r.*column) - listed.begin();
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const WorkerQueue& a, const WorkerQueue& b) { return rank(a) < rank(b); });
}

// Only one selector is used: workers before headships, and the shift only when both lists are
// empty. A schedule_id sent along with workers therefore does not narrow the rows, but still
// serves type 19 and the log remark.
Result<std::vector<WorkerQueue>> ChooseRows(store::Db db, const WorkerQueueOperatingDTO& d) {
  Result<std::vector<WorkerQueue>> rows;
  if (!d.worker_ids.empty()) {
    rows = store::ListWorkerQueuesByWorkers(db, d.shop_id, d.worker_ids);
    if (rows) InRequestOrder(*rows, d.worker_ids, &WorkerQueue::worker_id);
  } else if (!d.head_ship_ids.empty()) {
    rows = store::ListWorkerQueuesByHeadships(db, d.shop_id, d.head_ship_ids);
    if (rows) InRequestOrder(*rows, d.head_ship_ids, &WorkerQueue::headship_id);
  } else {
    rows = store::ListWorkerQueuesBySchedule(db, d.shop_id, d.schedule_id);
  }
  return rows;
}

// A whole non-zero number of turns.
std::optional<int> Turns(const std::string& text) {
  // Nine characters at most keep the number within int, since 999999999 is below 2147483647, so
  // std::stoi cannot throw for range. "+3" gives 3 and "-2" gives -2, while "0", "1.5" and a lone
  // sign give nothing.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  int v = std::stoi(text);
  if (v == 0) return std::nullopt;
  return v;
}

}  // namespace

namespace {

// Only the user and the shop are required here. Whether operationValue or scheduleID is needed
// depends on the type, so SaveWorkerQueueOperation checks them.
const core::Record<WorkerQueueOperatingDTO>& WorkerQueueOperatingRecord() {
  using D = WorkerQueueOperatingDTO;
  static const core::Record<D> r("WorkerQueueOperatingDTO",
                                 {
                                     core::Field<&D::worker_ids>("workerIds"),
                                     core::Field<&D::head_ship_ids>("headShipIds"),
                                     core::Field<&D::schedule_id>("scheduleID"),
                                     core::Field<&D::operation_type>("operationType"),
                                     core::Field<&D::operation_value>("operationValue"),
                                     core::Field<&D::user_id>("userId", core::kRequired, 50),
                                     core::Field<&D::shop_id>("shopId", core::kRequired, 50),
                                     core::Field<&D::causation>("causation"),
                                 });
  return r;
}

// Read and checked against the declaration: an unreadable body is kInternal, a broken rule
// kValidation.
template <typename T>
Result<T> ReadChecked(const core::Record<T>& record, std::string_view body) {
  auto d = record.Parse(body);
  if (!d) return d;
  if (auto r = record.Check(*d); !r) return Fail(r.error());
  return d;
}

}  // namespace

const core::RecordDoc& WorkerQueueOperatingDoc() { return WorkerQueueOperatingRecord().Doc(); }

Result<WorkerQueueOperatingDTO> ReadWorkerQueueOperating(std::string_view body) {
  return ReadChecked(WorkerQueueOperatingRecord(), body);
}

// Works inside the caller's transaction and does not commit. Validation refusals all come before
// the first write, so a caller may drop one and still commit its own changes. Numbers for new
// statistics rows are drawn through keys, everything else goes through db.
Result<void> SaveWorkerQueueOperation(store::Db db, store::Db keys, const WorkerQueueOperatingDTO& d,
                                      core::WallTime now) {
  auto chosen = ChooseRows(db, d);
  if (!chosen) return Fail(chosen.error());
  // A request that matches no row succeeds without a change or a log entry.
  if (chosen->empty()) return {};
  // Cut to whole seconds and shared by all statistics and log rows of this operation.
  core::Datetime at(std::chrono::floor<std::chrono::seconds>(now));
  const int type = d.operation_type;

  std::vector<WorkerQueue> affected;  // rows the operation acted on
  bool write_rows = false;
  // Looked up for every type, because the log remark names the shift. An unknown id is no error at
  // this point; only type 19 refuses it.
  std::optional<store::Schedule> shift;
  if (!d.schedule_id.empty()) {
    auto s = store::GetSchedule(db, d.schedule_id);
    if (s) shift = *s;
    else if (!s.error().IsNotFound()) return Fail(s.error());
  }

  // These types insert statistics and leave the queue rows themselves unwritten. Types 12 and 13
  // need a number of turns in operation_value; type 11 takes it from each row.
  if (type == 11 || type == 12 || type == 13) {
    std::optional<int> turns;
    if (type != 11) {
      turns = Turns(d.operation_value);
      if (!turns) return Fail(Error::Validation("请输入正确的轮数再操作"));
    }
    // Clearing skips rows with no turns above zero; a reward or penalty applies to every chosen
    // row.
    for (const auto& r : *chosen)
      if (type != 11 || r.trun_times > 0) affected.push_back(r);
    if (affected.empty()) return Fail(Error::Validation("无技师需清零操作，不允许进行此操作"));
    auto n = static_cast<int>(affected.size());
    auto counter = store::GetNewID(keys, "T_WORKERQUEUESTATISTICS", d.shop_id, n, store::kCounterByShop);
    if (!counter) return Fail(counter.error());
    // All n numbers are reserved in one call and value is the last of them: with value 57 and n 3
    // the rows get 55, 56 and 57.
    auto v = counter->value - n + 1;
    const auto& table = store::WorkerQueueStatisticsTable();
    for (const auto& r : affected) {
      store::WorkerQueueStatistics s;
      s.id = d.shop_id + "-" + store::FormatCounter(counter->format, v++);
      s.date_time = at;
      s.worker_id = r.worker_id;
      s.headship_id = r.headship_id;
      s.shop_id = d.shop_id;
      s.user_id = d.user_id;
      // The sign carries the meaning: a value of "2" is stored as -2 for a reward and as 2 for a
      // penalty. Clearing stores the turns the row had.
      if (type == 11) {
        s.type = s.type_report = store::kStatZero;
        s.turn_time = r.trun_times;
      } else if (type == 12) {
        s.type = s.type_report = store::kStatReward;
        s.turn_time = -*turns;
      } else {
        s.type = s.type_report = store::kStatPenalty;
        s.turn_time = *turns;
      }
      if (auto w = table.Insert(db, s); !w) return Fail(w.error());
    }
  } else if (type == 19) {
    if (!shift) return Fail(Error::Validation("请选择正确的班次，再进行此操作"));
    // The shift's times are copied into the row along with its id, so both must be set together.
    // The technician's state plays no part here.
    for (auto r : *chosen) {
      r.schedule_id = shift->id;
      r.start_time = shift->time;
      r.end_time = shift->timeoff;
      r.out_time = shift->out_time;
      r.out_off_time = shift->out_time_off;
      affected.push_back(std::move(r));
    }
    write_rows = true;
  } else if (auto rule = RuleOf(type); rule.eligible) {
    const auto& first = chosen->front();
    // Take type 1: rows idle, serving pass and only the idle one is hung, but serving, idle is
    // refused outright. Type 7 on serving, idle skips the first row and hangs the second.
    if (rule.first_decides && !rule.eligible(first)) return Fail(Error::Validation(rule.refusal(first)));
    // Only the rows that qualify change: a serving or stopped technician is never hung, nor a
    // serving one made idle, by a request that names them after others.
    for (auto r : *chosen) {
      if (!rule.eligible(r)) continue;
      rule.apply(r);
      affected.push_back(std::move(r));
    }
    // Only rules that do not let the first row decide can get here, as otherwise the first row has
    // already qualified.
    if (affected.empty()) return Fail(Error::Validation(rule.refusal(first)));
    write_rows = true;
  } else {
    affected = *chosen;  // any other type changes nothing but is logged
  }

  // Writing starts only after the whole selection has been decided, so a refusal leaves no row
  // half done.
  if (write_rows)
    for (const auto& r : affected)
      if (auto w = store::SaveWorkerQueue(db, r); !w) return Fail(w.error());

  // One log row per technician acted on, by show id.
  std::vector<std::string> ids;
  // A technician may have a row per headship; the set keeps one id for each, while ids keeps the
  // order in which they were first met.
  std::set<std::string> seen;
  for (const auto& r : affected)
    if (seen.insert(r.worker_id).second) ids.push_back(r.worker_id);
  // Queue rows hold the archive id but the log wants the worker's own id, so one query fetches all
  // the pairs.
  auto workers = store::ListWorkersByArchiveIds(db, ids);
  if (!workers) return Fail(workers.error());
  std::map<std::string, std::string> show_id;
  for (const auto& w : *workers) show_id[w.archives_id] = w.id;
  for (const auto& id : ids) {
    store::WorkerQueueLog l;
    l.datetime = at;
    l.operation = LogText(type);
    l.user_name = d.user_id;
    l.shop_id = d.shop_id;
    auto s = show_id.find(id);
    // A technician without a worker record is still logged, with an empty id.
    l.worker_id = s == show_id.end() ? "" : s->second;
    l.causation = d.causation;
    // Type 7 on a shift named A gives "班次挂牌:[A]"; a shift that was not found leaves the brackets
    // empty.
    if (!d.schedule_id.empty()) l.remark = l.operation + ":[" + (shift ? shift->name : "") + "]";
    if (auto w = store::InsertWorkerQueueLog(db, l); !w) return Fail(w.error());
  }
  return {};
}

namespace {

// Runs fn(tx, keys) in one transaction holding the shop, then starts the queue update.
template <typename F>
Result<void> InShopTransaction(WorkerQueueService& service, const std::string& shop_id, F fn) {
  {
    // Declared before the transaction and so destroyed after it: on every way out the transaction
    // has ended before another writer can enter the shop.
    auto hold = service.Hold(shop_id);
    auto& database = service.db();
    auto tx = store::Tx::Begin(database);
    if (!tx) return Fail(tx.error());
    store::Db db(*tx);
    // SQLite allows one writer at a time, so drawing a number over another connection would wait
    // on this very transaction. On the other database numbers are drawn outside it.
    store::Db keys = database.IsSqlite() ? db : store::Db(database);
    if (auto r = fn(db, keys); !r) return r;  // the guard rolls back
    if (auto c = tx->Commit(); !c) return c;
  }
  // Started after the commit and the release, so the update reads the committed rows and need not
  // wait for this hold. A failed operation returns earlier and starts none.
  service.StartUpdate(shop_id);
  return {};
}

}  // namespace

Result<void> ModifyWorkerState(WorkerQueueService& service, const WorkerQueueOperatingDTO& d) {
  // Taken before waiting for the shop, so the log shows when the request came in, not when its
  // turn came.
  const core::WallTime now(app::ShopNow());
  return InShopTransaction(service, d.shop_id,
                           [&](store::Db db, store::Db keys) { return SaveWorkerQueueOperation(db, keys, d, now); });
}

namespace {

// An autoId that is not an integer is refused as "of type int", like every other count.
bool ReadAutoId(const Json& v, WorkerLeaveRequest& out, const std::string& key, std::string& why) {
  int probe = 0;
  // The plain int reader is called for its refusal message; probe only gives it somewhere to
  // write.
  if (!v.is_number_integer()) return core::record_detail::Io<int>::Read(v, probe, key, why);
  // A larger unsigned value would wrap: 9223372036854775808 would turn negative, and
  // SaveWorkerLeave would take it for a new record.
  if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    return why = core::KindMismatch(v, key, "int"), false;
  out.auto_id = v.get<std::int64_t>();
  return true;
}
Json WriteAutoId(const WorkerLeaveRequest& in) { return in.auto_id; }

// Worker and times are not marked required because ending a leave needs only the autoId of the
// record; SaveWorkerLeave checks them itself.
const core::Record<WorkerLeaveRequest>& WorkerLeaveRecord() {
  using D = WorkerLeaveRequest;
  static const core::Record<D> r("WorkerLeaveRequest", {
                                                      core::Custom<D>("autoId", core::DocKind::kInt, ReadAutoId, WriteAutoId),
                                                      core::Field<&D::worker_id>("workerId"),
                                                      core::Field<&D::begin_time>("beginTime", core::kDateTimeText),
                                                      core::Field<&D::end_time>("endTime", core::kDateTimeText),
                                                      core::Field<&D::day_count>("dayCount"),
                                                      core::Field<&D::user_id>("userId", core::kRequired, 50),
                                                      core::Field<&D::shop_id>("shopId", core::kRequired, 50),
                                                      core::Field<&D::reason>("reason"),
                                                      core::Field<&D::is_leave>("isLeave"),
                                                      core::Field<&D::is_stop>("isStop"),
                                                  });
  return r;
}

}  // namespace

const core::RecordDoc& WorkerLeaveDoc() { return WorkerLeaveRecord().Doc(); }

Result<WorkerLeaveRequest> ReadWorkerLeave(std::string_view body) { return ReadChecked(WorkerLeaveRecord(), body); }

namespace {

// Open leave records of the worker, other than except_id, that share any moment with
// [begin, end] (a leave inside another one included).
Result<std::int64_t> CountLeaveOverlaps(store::Db db, const std::string& worker_id, std::int64_t except_id,
                                        const core::Datetime& begin, const core::Datetime& end) {
  // Two spans meet when each begins no later than the other ends. Both bounds count, so a leave
  // ending at 12:00 conflicts with one beginning at 12:00. Leaves already ended early are ignored.
  // The parameters follow the order of the placeholders, hence end before begin.
  return store::stmt::Number(db,
                             "SELECT COUNT(*) FROM T_LEAVE WHERE F_WORKERID = :w AND F_AUTOID <> :id AND "
                             "F_ENDLEAVETIME IS NULL AND F_BEGINTIME <= :e AND F_ENDTIME >= :b",
                             store::stmt::Params(worker_id, except_id, end, begin));
}

// Only the worker is named, so ChooseRows takes all their rows in the shop, and without a shift
// the log gets no remark.
WorkerQueueOperatingDTO LeaveOperation(int type, const std::string& worker_id, const std::string& user_id,
                                       const std::string& shop_id) {
  WorkerQueueOperatingDTO op;
  op.worker_ids = {worker_id};
  op.operation_type = type;
  op.user_id = user_id;
  op.shop_id = shop_id;
  return op;
}

}  // namespace

Result<void> SaveWorkerLeave(WorkerQueueService& service, const WorkerLeaveRequest& d) {
  if (d.worker_id.empty()) return Fail(Error::Validation("请假员工不能为空"));
  if (d.begin_time.empty()) return Fail(Error::Validation("请假开始时间不能为空"));
  if (d.end_time.empty()) return Fail(Error::Validation("请假结束时间不能为空"));
  auto begin = core::ParseDateTimeStrict(d.begin_time);
  if (!begin) return Fail(Error::Validation("请假开始时间格式不正确"));
  auto end = core::ParseDateTimeStrict(d.end_time);
  if (!end) return Fail(Error::Validation("请假结束时间格式不正确"));
  const core::WallTime now(app::ShopNow());
  const bool is_new = d.auto_id <= 0;  // record 0 is never overwritten

  store::WorkerLeave l;
  l.begin_time = core::Datetime(*begin);
  l.end_time = core::Datetime(*end);
  l.is_leave = d.is_leave;
  l.is_stop = d.is_stop;
  l.reason = d.reason;
  l.shop_id = d.shop_id;
  l.user_id = d.user_id;
  l.worker_id = d.worker_id;
  l.day_count = d.day_count;
  // The same test of is_stop picks the operation below: 1 means leave state and type 17 (stopped),
  // anything else pause state and type 16 (hung).
  l.state = d.is_stop == 1 ? store::kLeaveStateLeave : store::kLeaveStatePause;
  return InShopTransaction(service, d.shop_id, [&](store::Db db, store::Db keys) -> Result<void> {
    // Counted while the shop is held, so two requests in one shop cannot both find the span free.
    // An edited record leaves itself out of the count; -1 stands for no record to leave out.
    auto overlaps = CountLeaveOverlaps(db, d.worker_id, is_new ? -1 : d.auto_id, *l.begin_time, *l.end_time);
    if (!overlaps) return Fail(overlaps.error());
    if (*overlaps > 0) return Fail(Error::Validation("该职员已在这段时间内已请过假, 请重新选择请假时间"));
    if (is_new) {
      auto id = store::NewLeaveID(keys);
      if (!id) return Fail(id.error());
      l.auto_id = *id;
    } else {
      l.auto_id = d.auto_id;
    }
    if (auto w = store::SaveWorkerLeave(db, l); !w) return w;
    // A leave that begins later is only recorded; the queue rows are not touched here.
    if (*begin <= now) {
      // A technician who cannot take the leave state keeps theirs; the record stands.
      (void)SaveWorkerQueueOperation(db, keys, LeaveOperation(d.is_stop == 1 ? 17 : 16, d.worker_id, d.user_id,
                                                              d.shop_id), now);
    }
    return {};
  });
}

Result<void> EndWorkerLeave(WorkerQueueService& service, const WorkerLeaveRequest& d) {
  const core::WallTime now(app::ShopNow());
  return InShopTransaction(service, d.shop_id, [&](store::Db db, store::Db keys) -> Result<void> {
    auto l = store::GetWorkerLeave(db, d.auto_id);
    if (!l) return Fail(l.error());
    // A set end_leave_time marks the leave as ended, so a second request is refused and the first
    // end time stays.
    if (l->end_leave_time) return Fail(Error::Validation("该请假单已销假"));
    l->end_leave_time = core::Datetime(std::chrono::floor<std::chrono::seconds>(now));
    // Once this is saved the record no longer counts in CountLeaveOverlaps. The type 18 operation
    // that follows is refused if the technician's first row is serving; the leave is ended all the
    // same.
    if (auto w = store::SaveWorkerLeave(db, *l); !w) return w;
    (void)SaveWorkerQueueOperation(db, keys, LeaveOperation(18, l->worker_id, l->user_id, l->shop_id), now);
    return {};
  });
}

}  // namespace spa::queue
