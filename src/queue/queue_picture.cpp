/*
 * Gathers from the database what a queue update needs, compares the result with what was loaded,
 * and saves the difference with a before and after snapshot. LoadQueuePicture comes first and
 * fixes the business window that the roster and the history reads depend on. An arrangement also
 * needs LoadRoster, and optionally the previous day's snapshot, before Arrange computes new places
 * without touching the database. Changes travel as QueueChanges into SaveQueueChanges, where the
 * rows, statistics, snapshot and the caller's extra work are committed together.
 */
#include "queue/queue_picture.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "core/json.hpp"
#include "core/timeofday.hpp"
#include "queue/queue_state.hpp"
#include "queue/settled_clocks.hpp"
#include "store/auto_id.hpp"
#include "store/system_parameter.hpp"
#include "store/tables/statements.hpp"
#include "store/tables/system.hpp"

namespace spa::queue {

using store::WorkerQueue;

// ---- Picture lookups ----

const store::HeadShip* QueuePicture::FindHeadShip(const std::string& id) const {
  // Returns a pointer into the picture's own list, valid as long as that list is not changed. The
  // other lookups below work the same way.
  for (const auto& h : headships)
    if (h.id == id) return &h;
  return nullptr;
}

// Queue rows refer to a technician by archives_id; the worker's id is a separate value that the
// snapshot writes as workerShowId.
const store::Worker* QueuePicture::FindWorker(const std::string& archives_id) const {
  for (const auto& w : workers)
    if (w.archives_id == archives_id) return &w;
  return nullptr;
}

const store::Schedule* QueuePicture::FindSchedule(const std::string& id) const {
  // An empty id means no shift, so it must not match a schedule.
  if (id.empty()) return nullptr;
  for (const auto& s : schedules)
    if (s.id == id) return &s;
  return nullptr;
}

// Looks in the state before the update, not in the working rows, so callers can tell what has
// changed. Both ids are needed because a technician may have one row per headship.
const WorkerQueue* QueuePicture::FindLoaded(const std::string& worker_id, const std::string& headship_id) const {
  for (const auto& r : loaded)
    if (r.worker_id == worker_id && r.headship_id == headship_id) return &r;
  return nullptr;
}

// Rows are compared by id, so a different order of the same rows is no change. A row with an
// unknown id counts as new. Events are not looked at: an update that yields nothing but events
// writes no rows.
bool QueueChanges::Changes(const std::vector<WorkerQueue>& loaded) const {
  if (!deleted_ids.empty() || !statistics.empty()) return true;
  std::map<std::string, const WorkerQueue*> by_id;
  for (const auto& r : loaded) by_id[r.id] = &r;
  for (const auto& r : rows) {
    auto it = by_id.find(r.id);
    if (it == by_id.end() || !(*it->second == r)) return true;
  }
  return false;
}

// Deletions are derived by difference: a loaded row whose id is absent from the new rows is to be
// deleted. A caller removes a technician by leaving the row out.
QueueChanges MakeChanges(const QueuePicture& picture, std::vector<WorkerQueue> rows) {
  QueueChanges c;
  std::set<std::string> kept;
  for (const auto& r : rows) kept.insert(r.id);
  for (const auto& r : picture.loaded)
    if (!kept.contains(r.id)) c.deleted_ids.push_back(r.id);
  c.rows = std::move(rows);
  return c;
}

void SortScores(std::vector<WorkerScore>& scores) {
  // The stable sort lets equal scores keep the order in which they were handed in, so the order of
  // the input list is the last tie-breaker.
  std::stable_sort(scores.begin(), scores.end(), [](const WorkerScore& a, const WorkerScore& b) {
    if (a.headship_id != b.headship_id) return a.headship_id < b.headship_id;
    return a.score < b.score;
  });
}

std::vector<WorkerScore> WithArrangedKeys(const QueuePicture& picture, std::vector<WorkerScore> own) {
  if (!picture.arranged) return own;
  // The arranged keys are placed in front, so under the stable sort they win a tie against the
  // update's own keys.
  std::vector<WorkerScore> all = picture.arranged->scores;
  all.insert(all.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  return all;
}

int TimeOfDayNumber(const core::Datetime& t) {
  auto tod = t.Time() - std::chrono::floor<std::chrono::days>(t.Time());
  auto s = std::chrono::duration_cast<std::chrono::seconds>(tod).count();
  // Packs the time into decimal digits that sort like the clock: 09:30:15 is 34215 seconds and
  // becomes 93015.
  return static_cast<int>((s / 3600) * 10000 + (s / 60 % 60) * 100 + s % 60);
}

// Only the time of day of the two bounds counts, so their date parts may be old. A missing bound
// means there is no window, not an open one.
bool InDailyWindow(core::WallTime now, const std::optional<core::Datetime>& start,
                   const std::optional<core::Datetime>& end) {
  if (!start || !end) return false;
  return core::IsMatchTime(core::FormatTimeOfDay(now), core::FormatTimeOfDay(start->Time()),
                           core::FormatTimeOfDay(end->Time()));
}

// ---- Loading ----

namespace {

using store::stmt::Params;

// A turn aggregate per worker and headship.
struct PairSum {
  std::string worker_id;
  std::string headship_id;
  int turns = 0;
};

// The caller supplies the SQL for the turns column. The expression and the FROM text must both use
// the alias t, which the fixed columns and the grouping also rely on.
std::unique_ptr<store::Table<PairSum>> PairSumQuery(const std::string& turns) {
  using store::Col;
  return std::make_unique<store::Table<PairSum>>(
      "T_WORKERQUEUESTATISTICS", std::vector<store::Column<PairSum>>{
                                     Col<&PairSum::worker_id>("t.F_WORKERID", "workerId"),
                                     Col<&PairSum::headship_id>("t.F_HEADSHIPID", "headshipId"),
                                     Col<&PairSum::turns>(turns, "turnTime"),
                                 });
}

constexpr const char* kByPair = " GROUP BY t.F_WORKERID, t.F_HEADSHIPID ORDER BY t.F_WORKERID, t.F_HEADSHIPID";
// A zeroing row clears the turns counted so far: it counts as minus its turns.
constexpr const char* kSignedTurns = "CASE WHEN t.F_TYPE = :zero THEN -t.F_TURNTIME ELSE t.F_TURNTIME END";

// Grouping gives one row per pair, so the assignment overwrites nothing. A pair without statistics
// is absent from the map, and readers have to treat that as zero.
PairTotals ToTotals(const std::vector<PairSum>& rows) {
  PairTotals out;
  for (const auto& r : rows) out[{r.worker_id, r.headship_id}] = r.turns;
  return out;
}
PairTotals ToTotals(const std::vector<store::WorkerQueueStatisticsExtend>& rows) {
  PairTotals out;
  for (const auto& r : rows) out[{r.worker_id, r.headship_id}] = r.turn_time;
  return out;
}

// Turn sums over both statistics tables in the window.
Result<PairTotals> LoadTurnSums(store::Db db, const std::string& shop_id, const store::TimeWindow& w) {
  static const auto q = PairSumQuery(std::string("SUM(") + kSignedTurns + ")");
  const auto& d = db.dialect();
  // Values are listed in the order the placeholders appear in the statement: the zeroing type in
  // the select list first, then shop and window for each of the two tables.
  auto p = Params(store::kStatZero, shop_id, w.from, w.to, shop_id, w.from, w.to);
  // UNION ALL is needed because the four selected columns do not identify a row. Two clocks of the
  // same technician with one turn each look alike, and a plain UNION would count them once.
  auto rows = store::stmt::RowsFrom(
      db, *q,
      "(SELECT F_WORKERID, F_HEADSHIPID, F_TYPE, F_TURNTIME FROM T_WORKERQUEUESTATISTICS" + d.NoLock() +
          " WHERE F_SHOPID = :shop AND F_DATETIME >= :from AND F_DATETIME <= :to UNION ALL SELECT F_WORKERID, "
          "F_HEADSHIPID, F_TYPE, F_TURNTIME FROM T_WORKERQUEUESTATISTICS_H" +
          d.NoLock() + " WHERE F_SHOPID = :shop2 AND F_DATETIME >= :from2 AND F_DATETIME <= :to2) t" + kByPair,
      std::move(p));
  if (!rows) return Fail(rows.error());
  return ToTotals(*rows);
}

// For the listed headships: the different bills among the window's clock rows with turns,
// plus the turns of the rows without a clock (rewards count negative, zeroing clears).
Result<PairTotals> LoadOneTurnPerBill(store::Db db, const std::string& shop_id, const store::TimeWindow& w,
                                      const std::vector<std::string>& headship_ids) {
  // An empty list would produce an IN clause with nothing in it, which is not valid SQL on every
  // server.
  if (headship_ids.empty()) return PairTotals{};
  // Three clocks on two bills plus one skipped turn without a clock give 2 + 1 = 3. The statistics
  // are left-joined to the clocks so that rows without a clock stay in the sum.
  static const auto q = PairSumQuery(
      std::string("COUNT(DISTINCT CASE WHEN COALESCE(t.F_CONSUMEWORKERID, '') <> '' AND t.F_TURNTIME <> 0 THEN "
                  "cw.F_RECEIVEID END) + SUM(CASE WHEN COALESCE(t.F_CONSUMEWORKERID, '') = '' THEN ") +
      kSignedTurns + " ELSE 0 END)");
  const auto& d = db.dialect();
  auto p = Params(store::kStatZero, shop_id, w.from, w.to);
  // The headship ids go last because their placeholders stand at the end of the condition.
  store::stmt::AddParams(p, headship_ids);
  auto rows = store::stmt::RowsFrom(
      db, *q,
      "V_WORKERQUEUESTATISTICS t LEFT JOIN T_CONSUMEWORKER cw" + d.NoLock() +
          " ON cw.F_ID = t.F_CONSUMEWORKERID WHERE t.F_SHOPID = :shop AND t.F_DATETIME >= :from AND t.F_DATETIME <= "
          ":to AND t.F_HEADSHIPID IN (" +
          store::stmt::InList("h", headship_ids.size()) + ")" + kByPair,
      std::move(p));
  if (!rows) return Fail(rows.error());
  return ToTotals(*rows);
}

std::vector<std::string> SplitIds(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The bound includes the text's length so that the last part is handled as well. Blank parts are
  // dropped: "a, b,,c" gives a, b and c, and an empty text gives no ids.
  while (start <= text.size()) {
    auto comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    auto part = text.substr(start, comma - start);
    auto b = part.find_first_not_of(" \t");
    auto e = part.find_last_not_of(" \t");
    if (b != std::string::npos) out.push_back(part.substr(b, e - b + 1));
    start = comma + 1;
  }
  return out;
}

// The business day around now from daily start and end times (a missing time reads as the
// start or the end of the day).
std::pair<std::string, std::string> BusinessWindowAt(std::string start, std::string end, core::WallTime now) {
  using namespace std::chrono;
  if (start.empty()) start = "00:00:00";
  if (end.empty()) end = "23:59:59";
  std::string today = core::FormatDate(now);
  // A start after the end means the day runs past midnight. With 10:00:00 to 02:00:00, at 01:00
  // the window began yesterday; at 05:00 it is already the coming one, from today 10:00:00 to
  // tomorrow 02:00:00.
  if (start > end) {
    if (core::FormatTimeOfDay(now) <= end) return {core::FormatDate(now - hours(24)) + " " + start, today + " " + end};
    return {today + " " + start, core::FormatDate(now + hours(24)) + " " + end};
  }
  return {today + " " + start, today + " " + end};
}

// Moves a successful value into the target and passes an error on. On failure the target keeps its
// old content.
template <typename T>
Result<void> Take(Result<T> r, T& into) {
  if (!r) return Fail(r.error());
  into = std::move(*r);
  return {};
}

}  // namespace

// The loader and the fixed order both take the list from here, so the headships counted per bill
// are the ones that are ranked that way.
std::vector<std::string> OneTurnPerBillHeadships(const ShopWorkerQueueParameterDTO& p) {
  return SplitIds(p.one_turn_per_order_head_ship);
}

Result<QueuePicture> LoadQueuePicture(store::Db db, const std::string& shop_id, core::WallTime now, PictureFor use) {
  QueuePicture p;
  p.shop_id = shop_id;
  if (auto r = Take(store::ListWorkerQueues(db, shop_id), p.loaded); !r) return Fail(r.error());
  // From here on rows is the copy to be worked on, while loaded must stay as read: MakeChanges and
  // SaveQueueChanges compare against it.
  p.rows = p.loaded;
  if (auto r = Take(store::ListEmployedWorkers(db, shop_id), p.workers); !r) return Fail(r.error());
  if (auto r = Take(store::ListSchedules(db, shop_id), p.schedules); !r) return Fail(r.error());
  const core::Datetime at(std::chrono::floor<std::chrono::seconds>(now));
  if (auto r = Take(store::ListCurrentDestineWorkersAt(db, shop_id, at), p.destine_workers); !r)
    return Fail(r.error());
  if (auto r = Take(store::ListHeadShips(db), p.headships); !r) return Fail(r.error());
  // Must be read before the reservations are filtered, which needs the delay minutes, and before
  // the window is chosen. Unlike the other reads it cannot fail the load, because it falls back to
  // defaults.
  p.parameter = LoadQueueParameter(db, shop_id);
  // Reservations hold their technicians from their start to their end only.
  p.destine_workers = HoldingDestineWorkers(std::move(p.destine_workers), now, p.parameter.destine_delay_minutes);

  // The window from this shop's queue times, or the shop's business times.
  std::pair<std::string, std::string> window;
  if (p.parameter.is_user_worker_queue_time) {
    window = BusinessWindowAt(p.parameter.worker_queue_start_time, p.parameter.worker_queue_end_time, now);
  } else {
    store::SystemParameterDTO system;
    auto rows = store::GetAllSystem(db);
    if (!rows) return Fail(rows.error());
    store::BindSystemParameter(system, *rows);
    window = BusinessWindowAt(system.business_start_time, system.business_end_time, now);
  }
  p.window_start = window.first;
  p.window_end = window.second;
  auto from = core::Datetime::Parse(p.window_start);
  auto to = core::Datetime::Parse(p.window_end);
  // Times that cannot be parsed stop the load here, since the statistics queries and the history
  // lookup are bounded by this window.
  if (!from || !to) return Fail(Error::Validation("营业时间设置有误: " + p.window_start + " - " + p.window_end));
  p.window = {*from, *to};

  const auto& q = p.parameter;
  if (auto r = Take(store::ListRunningQueueClocks(db, shop_id), p.clocks); !r) return Fail(r.error());
  // A picture for viewing ends here with its turn sums and clock times empty, so it is not enough
  // to order the queue from.
  if (use == PictureFor::kView) return p;
  if (p.IsDynamic()) {
    if (q.dynamic_queue_type != 3 && q.is_use_head_ship_mixed)
      if (auto r = Take(store::ListRunningMixedClocks(db, shop_id), p.mixed_clocks); !r) return Fail(r.error());
    store::ClockTimesOptions o;
    o.turns_only = q.is_filted_record_for_dynamic;
    o.named_start_by_plan = q.is_named_clock_by_plan_t_ime;
    // The current time is passed on only when this setting is on; otherwise the option stays
    // unset.
    if (q.is_closing_time_for_dynamic_queue)
      o.now = core::Datetime(std::chrono::floor<std::chrono::seconds>(now));
    if (auto r = Take(LoadClockTimes(db, shop_id, o), p.clock_times); !r) return Fail(r.error());
    return p;
  }

  // The fixed order always needs the plain sums. The reads that follow depend on settings, and a
  // total that was not loaded stays empty and adds nothing to a technician's turns.
  if (auto r = Take(LoadTurnSums(db, shop_id, p.window), p.turn_sums); !r) return Fail(r.error());
  if (q.is_over_time_by_aptotic_queue) {
    auto rows = store::SumOvertimeTurns(db, shop_id, p.window);
    if (!rows) return Fail(rows.error());
    p.overtime_turns = ToTotals(*rows);
  }
  if (q.is_use_head_ship_mixed) {
    auto rows = store::SumVirtualTurns(db, shop_id, p.window);
    if (!rows) return Fail(rows.error());
    p.mixed_turns = ToTotals(*rows);
  }
  if (q.is_add_clock_prior) {
    auto rows = store::ListLatestClockKinds(db, shop_id, p.window);
    if (!rows) return Fail(rows.error());
    for (const auto& r : *rows) p.append_clock_marks.insert({r.worker_id, r.headship_id});
  }
  auto one_turn = OneTurnPerBillHeadships(q);
  if (!one_turn.empty())
    if (auto r = Take(LoadOneTurnPerBill(db, shop_id, p.window, one_turn), p.one_turn_per_bill); !r)
      return Fail(r.error());
  if (q.is_user_head_ship_schedule)
    if (auto r = Take(store::ListHeadshipSchedules(db, shop_id), p.headship_schedules); !r) return Fail(r.error());
  return p;
}

// Requires the window that LoadQueuePicture sets. The roster day is the day the business day
// started, so after midnight the queue still follows the previous calendar day's roster.
Result<void> LoadRoster(store::Db db, QueuePicture& picture, bool next_day) {
  auto day = core::ParseDateTimeStrict(picture.window_start);
  if (!day) return Fail(day.error());
  auto when = *day + (next_day ? std::chrono::hours(24) : std::chrono::hours(0));
  // The date is split after the shift by a day, so the month moves too: from the 31st, the next
  // day reads column 1 of the following month's roster.
  std::chrono::year_month_day ymd{std::chrono::floor<std::chrono::days>(when)};
  picture.schedule_day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  core::Date first(std::chrono::local_days{ymd.year() / ymd.month() / 1});
  return Take(store::ListDisposes(db, picture.shop_id, first), picture.disposes);
}

Result<std::string> LoadPreviousDaySnapshot(store::Db db, const QueuePicture& picture) {
  using std::chrono::hours;
  // Both ends move back by 24 hours, so the search covers the business day before the picture's
  // own.
  store::TimeWindow w{core::Datetime(picture.window.from.Time() - hours(24)),
                      core::Datetime(picture.window.to.Time() - hours(24))};
  auto f = store::GetLatestWorkerQueueChangeFile(db, picture.shop_id, w);
  if (!f) {
    // A day without saved changes is no error. It gives an empty text, which Arrange takes as no
    // history to restore.
    if (f.error().IsNotFound()) return std::string();
    return Fail(f.error());
  }
  return f->end_file;
}

// ---- Saving ----

namespace {

std::string TimeText(const std::optional<core::Datetime>& t) { return t ? core::FormatTimeOfDay(t->Time()) : ""; }

}  // namespace

namespace {

// A small JSON writer for the snapshot: a shop's snapshot is written twice per update, and
// building it as a document costs more than the rest of the save.
class SnapshotWriter {
 public:
  // The comma expressions run from left to right, so the flag is read for the separator before it
  // is cleared. Resetting first_key_ keeps a comma from landing in front of the record's first
  // key.
  void Begin() { out_ += first_record_ ? "{" : ",{", first_record_ = false, first_key_ = true; }
  void End() { out_ += '}'; }
  void Text(const char* key, std::string_view v) {
    Key(key);
    out_ += '"';
    for (char c : v) {
      // The conversion matters where char is signed: bytes of Chinese text would be negative, fall
      // under the 0x20 test and be escaped one by one. As unsigned values they pass through
      // unchanged.
      auto u = static_cast<unsigned char>(c);
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += c;
      } else if (u < 0x20) {
        static const char* kHex = "0123456789abcdef";
        out_ += "\\u00";
        // The two halves of the byte give the last two hex digits, so a line feed, value 10, ends
        // in 000a.
        out_ += kHex[u >> 4];
        out_ += kHex[u & 15];
      } else {
        out_ += c;
      }
    }
    out_ += '"';
  }
  void Int(const char* key, long long v) {
    Key(key);
    out_ += std::to_string(v);
  }
  void Bool(const char* key, bool v) {
    Key(key);
    out_ += v ? "true" : "false";
  }
  // Closes the array and moves the buffer out, so it is the last call on a writer. Without records
  // the result is an empty array.
  std::string Take() { return "[" + std::move(out_) + "]"; }

 private:
  // Keys are written without escaping, so they have to be plain literals.
  void Key(const char* key) {
    if (!first_key_) out_ += ',';
    first_key_ = false;
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }
  std::string out_;
  bool first_record_ = true;
  bool first_key_ = true;
};

}  // namespace

// Writes one record per row, in the order given. Index maps replace the picture's linear lookups,
// because each row needs a technician, a headship and a shift.
std::string QueueSnapshot(const QueuePicture& picture, const std::vector<WorkerQueue>& rows) {
  std::set<std::string_view> destined;
  for (const auto& d : picture.destine_workers) destined.insert(d.worker_archive_id);
  std::map<std::string_view, const store::Worker*> workers;
  // emplace keeps the first entry of a duplicate id, which matches what FindWorker would return.
  for (const auto& w : picture.workers) workers.emplace(w.archives_id, &w);
  std::map<std::string_view, const store::HeadShip*> headships;
  for (const auto& h : picture.headships) headships.emplace(h.id, &h);
  std::map<std::string_view, const store::Schedule*> schedules;
  for (const auto& s : picture.schedules) schedules.emplace(s.id, &s);
  auto find = [](const auto& m, const std::string& k) {
    auto it = m.find(k);
    return it == m.end() ? nullptr : it->second;
  };
  static const std::string kNone;
  SnapshotWriter j;
  for (const auto& r : rows) {
    const auto* w = find(workers, r.worker_id);
    const auto* h = find(headships, r.headship_id);
    const auto* s = r.schedule_id.empty() ? nullptr : find(schedules, r.schedule_id);
    // Returns a reference, so the fallback has to be the static empty string. A row whose
    // technician is not among the loaded workers is still written, with empty personal fields.
    auto worker = [&](std::string store::Worker::*m) -> const std::string& { return w ? w->*m : kNone; };
    j.Begin();
    j.Text("workerId", r.worker_id);
    j.Text("workerShowId", worker(&store::Worker::id));
    j.Text("headshipId", r.headship_id);
    j.Text("headshipName", h ? h->name : kNone);
    j.Text("scheduleId", r.schedule_id);
    j.Text("scheduleName", s ? s->name : kNone);
    // Arrange reads currentIndex and originalIndex back from a stored snapshot and finds the row
    // by workerId and headshipId. Renaming one of these keys would cut off the order saved on
    // earlier days.
    j.Int("currentIndex", r.current_index);
    j.Int("originalIndex", r.original_index);
    j.Int("trunTimes", r.trun_times);
    j.Int("workerState", r.worker_state);
    j.Int("queueState", r.queue_state);
    j.Text("shopId", r.shop_id);
    j.Int("isOverTime", r.is_over_time);
    j.Int("lastTurnTime", r.last_turn_time);
    // The shift times are written as times of day, an absent one as empty text.
    j.Text("startTime", TimeText(r.start_time));
    j.Text("endTime", TimeText(r.end_time));
    j.Text("outTime", TimeText(r.out_time));
    j.Text("outOffTime", TimeText(r.out_off_time));
    j.Int("isOut", r.is_out);
    j.Int("lastIndex", r.last_index);
    j.Int("nextIndex", r.next_index);
    j.Text("lastDateTime", core::FormatDateTime(r.last_date_time));
    j.Int("isWork", r.is_work);
    j.Int("assistant", r.assistant);
    j.Text("endDateTime", core::FormatDateTime(r.end_date_time));
    j.Int("isTheWatch", r.is_the_watch);
    j.Int("beforeSpellIndex", r.before_spell_index);
    j.Text("lastStartTimeByGoods", core::FormatDateTime(r.last_start_time_by_goods));
    j.Int("isApplyOverTime", r.is_apply_over_time);
    j.Int("isBreakTime", r.is_break_time);
    j.Text("id", r.id);
    j.Text("phone", worker(&store::Worker::telephone));
    j.Bool("isDestine", destined.contains(r.worker_id));
    // This and remainMinutes are constants here; no row value feeds them.
    j.Bool("isWait", false);
    j.Int("remainMinutes", 0);
    j.Text("name", worker(&store::Worker::name));
    j.Text("sex", worker(&store::Worker::sex));
    j.Text("headShipFlag", worker(&store::Worker::headship_flag));
    j.End();
  }
  return j.Take();
}

// Commits only after every write has succeeded, so rows, statistics, snapshot and the caller's
// extra step take effect together. When nothing has changed no snapshot is stored, yet the extra
// step still runs in a transaction of its own.
Result<void> SaveQueueChanges(store::Database& database, const QueuePicture& picture, const QueueChanges& changes,
                              core::WallTime now, const std::function<Result<void>(store::Db)>& also) {
  if (!changes.Changes(picture.loaded)) {
    if (!also) return {};
    auto tx = store::Tx::Begin(database);
    if (!tx) return Fail(tx.error());
    if (auto r = also(store::Db(*tx)); !r) return r;
    return tx->Commit();
  }
  // Deletion and comparison go by id, so a row without one is refused before a key is drawn or
  // anything is written.
  for (const auto& r : changes.rows)
    if (r.id.empty()) return Fail(Error::Internal("queue row without id"));
  core::Datetime at(std::chrono::floor<std::chrono::seconds>(now));

  // SQL Server draws the keys first, outside the write transaction, so a key once drawn is
  // spent; SQLite has one writer, so the keys are drawn on the transaction itself (one
  // commit instead of three).
  std::optional<store::Tx> tx;
  auto begin = [&]() -> Result<void> {
    auto t = store::Tx::Begin(database);
    if (!t) return Fail(t.error());
    tx.emplace(std::move(*t));
    return {};
  };
  if (database.IsSqlite())
    if (auto b = begin(); !b) return b;
  // Uses the transaction if one is already open and the plain connection otherwise, so the key
  // code below is the same for both databases.
  auto keys_on = [&]() -> store::Db { return tx ? store::Db(*tx) : store::Db(database); };

  std::vector<std::string> statistic_ids;
  if (auto n = static_cast<int>(changes.statistics.size()); n > 0) {
    auto counter = store::GetNewID(keys_on(), "T_WORKERQUEUESTATISTICS", picture.shop_id, n, store::kCounterByShop);
    if (!counter) return Fail(counter.error());
    // The counter returns the last number of the drawn block: for three rows and a value of 12 the
    // ids use 10, 11 and 12.
    for (auto v = counter->value - n + 1; v <= counter->value; ++v)
      statistic_ids.push_back(picture.shop_id + "-" + store::FormatCounter(counter->format, v));
  }
  auto snapshot_id = store::GetNewStringIDByShop(keys_on(), "T_WORKERQUEUECHANGEFILE", picture.shop_id, 1);
  if (!snapshot_id) return Fail(snapshot_id.error());
  store::WorkerQueueChangeFile snapshot;
  snapshot.id = *snapshot_id;
  snapshot.datetime = at;
  snapshot.shop_id = picture.shop_id;
  // Both texts are built before a SQL Server transaction opens, which keeps that work out of the
  // time it holds locks. The first shows the loaded state, the second the state about to be saved.
  snapshot.start_file = QueueSnapshot(picture, picture.loaded);
  snapshot.end_file = QueueSnapshot(picture, changes.rows);
  snapshot.type = 1;

  // On SQLite the transaction is open already and must not be started twice.
  if (!tx)
    if (auto b = begin(); !b) return b;
  store::Db db(*tx);
  std::map<std::string, const WorkerQueue*> loaded;
  for (const auto& r : picture.loaded) loaded[r.id] = &r;
  for (const auto& r : changes.rows) {
    auto it = loaded.find(r.id);
    if (it != loaded.end() && *it->second == r) continue;  // unchanged: nothing to write
    if (auto w = store::SaveWorkerQueue(db, r); !w) return Fail(w.error());
  }
  for (const auto& id : changes.deleted_ids)
    if (auto d = store::DeleteWorkerQueue(db, id); !d) return Fail(d.error());
  const auto& statistics = store::WorkerQueueStatisticsTable();
  for (std::size_t i = 0; i < changes.statistics.size(); ++i) {
    // Works on a copy because the changes are constant. The shop and time are filled in only where
    // the ordering step left them empty.
    auto s = changes.statistics[i];
    s.id = statistic_ids[i];
    if (s.shop_id.empty()) s.shop_id = picture.shop_id;
    if (!s.date_time) s.date_time = at;
    if (auto w = statistics.Insert(db, s); !w) return Fail(w.error());
  }
  if (auto w = store::WorkerQueueChangeFileTable().Insert(db, snapshot); !w) return Fail(w.error());
  // Runs on the same transaction after the queue's own writes, so it can see them, and its error
  // prevents the commit.
  if (also)
    if (auto r = also(db); !r) return r;
  return tx->Commit();
}

// ---- Arrangement ----

namespace {

const std::string& DayColumn(const store::Dispose& d, int day) {
  static const std::string kNone;
  static constexpr std::string store::Dispose::*kDays[] = {
      &store::Dispose::f1,  &store::Dispose::f2,  &store::Dispose::f3,  &store::Dispose::f4,  &store::Dispose::f5,
      &store::Dispose::f6,  &store::Dispose::f7,  &store::Dispose::f8,  &store::Dispose::f9,  &store::Dispose::f10,
      &store::Dispose::f11, &store::Dispose::f12, &store::Dispose::f13, &store::Dispose::f14, &store::Dispose::f15,
      &store::Dispose::f16, &store::Dispose::f17, &store::Dispose::f18, &store::Dispose::f19, &store::Dispose::f20,
      &store::Dispose::f21, &store::Dispose::f22, &store::Dispose::f23, &store::Dispose::f24, &store::Dispose::f25,
      &store::Dispose::f26, &store::Dispose::f27, &store::Dispose::f28, &store::Dispose::f29, &store::Dispose::f30,
      &store::Dispose::f31,
  };
  // Days count from 1 and the table from 0. A day outside 1 to 31 yields the empty text, which
  // FindSchedule reads as no shift.
  if (day < 1 || day > 31) return kNone;
  return d.*kDays[day - 1];
}

struct ArrangeEntry {
  std::string worker_id;
  std::string headship_id;
  // Added to the place to form the sort key. It stays 0 unless sorting by shift is chosen, and
  // then the place alone decides.
  std::int64_t schedule_score = 0;
  int current_index = 0;
};

}  // namespace

// Copies the shift of the picture's roster day into the row. LoadRoster must have run, because
// without roster entries the row's shift is cleared.
void ApplyRosterShift(const QueuePicture& picture, WorkerQueue& row) {
  const store::Schedule* shift = nullptr;
  for (const auto& d : picture.disposes) {
    if (d.work_id != row.worker_id) continue;
    shift = picture.FindSchedule(DayColumn(d, picture.schedule_day));
    // The first roster entry of the technician decides, even if its column is empty or names an
    // unknown shift.
    break;
  }
  if (shift) {
    row.schedule_id = shift->id;
    row.start_time = shift->time;
    row.end_time = shift->timeoff;
    row.out_time = shift->out_time;
    row.out_off_time = shift->out_time_off;
  } else {
    // The times are cleared together with the id so that no hours of an earlier shift stay behind.
    row.schedule_id.clear();
    row.start_time.reset();
    row.end_time.reset();
    row.out_time.reset();
    row.out_off_time.reset();
  }
}

// Computes the day's new places from copies, leaving the picture as it is. The steps build on each
// other: history sets places, the shift start may outweigh them, and the counters are reset last.
QueueChanges Arrange(const QueuePicture& picture, const ArrangeOptions& options, const std::string& previous_snapshot,
                     core::WallTime now, ArrangedEntries* kept) {
  auto rows = picture.rows;
  std::vector<store::WorkerQueueStatistics> statistics;
  core::Datetime at(std::chrono::floor<std::chrono::seconds>(now));
  const bool dynamic = picture.IsDynamic();

  // 1. Shifts from the roster, and one key per pair.
  std::vector<ArrangeEntry> entries;
  std::map<WorkerHeadship, std::size_t> entry_of;
  for (auto& r : rows) {
    ApplyRosterShift(picture, r);
    WorkerHeadship pair{r.worker_id, r.headship_id};
    // The first row of a pair creates the key; further rows of the same pair share it.
    if (!entry_of.contains(pair)) {
      entry_of[pair] = entries.size();
      entries.push_back({r.worker_id, r.headship_id, 0, r.current_index});
    }
  }

  // 2. Zeroing of the listed headships' turns.
  if (options.is_head_ship_to_zero) {
    for (const auto& r : rows) {
      if (std::find(options.head_ship_ids.begin(), options.head_ship_ids.end(), r.headship_id) ==
          options.head_ship_ids.end())
        continue;
      store::WorkerQueueStatistics s;
      s.date_time = at;
      s.worker_id = r.worker_id;
      s.headship_id = r.headship_id;
      s.type = s.type_report = store::kStatZero;
      // The row carries the turns held at this moment, and the signed sum subtracts them: 3 turns
      // and a zeroing row of 3 leave 0. It has to be written before trun_times is reset below.
      s.turn_time = r.trun_times;
      s.shop_id = picture.shop_id;
      s.user_id = picture.user_id;
      statistics.push_back(std::move(s));
    }
  }

  // 3. The previous business day's final order; an unreadable snapshot changes nothing.
  if (options.is_use_history && !previous_snapshot.empty()) {
    // Parsing without exceptions returns a discarded value for broken text, and that fails the
    // array test.
    Json list = Json::parse(previous_snapshot, nullptr, false);
    if (list.is_array()) {
      for (const auto& e : list) {
        if (!e.is_object()) continue;
        // The presence test has to come first, since indexing a constant JSON object with a
        // missing key is undefined.
        auto text = [&](const char* k) { return e.contains(k) && e[k].is_string() ? e[k].get<std::string>() : ""; };
        auto number = [&](const char* k) { return e.contains(k) ? core::ParseInt(e[k]) : 0; };
        // Technicians missing from the snapshot match no entry and keep the place they have now.
        for (auto& r : rows) {
          if (r.headship_id != text("headshipId") || r.worker_id != text("workerId")) continue;
          if (dynamic) {
            r.current_index = r.next_index = number("currentIndex");
            r.original_index = 0;
          } else {
            r.original_index = number("originalIndex");
            r.current_index = number("currentIndex");
          }
        }
      }
      // The keys follow the restored order.
      for (auto& e : entries)
        for (const auto& r : rows)
          if (r.worker_id == e.worker_id && r.headship_id == e.headship_id) {
            // The keys were copied before the history was applied, so without this the restored
            // places would not reach the scores.
            e.current_index = r.current_index;
            break;
          }
    }
  }

  // 4. By shift start: 09:00:00 weighs 9000000; no shift weighs 30000000, behind all shifts.
  if (options.is_sort_by_schedule) {
    for (const auto& r : rows) {
      auto& e = entries[entry_of[{r.worker_id, r.headship_id}]];
      bool shift = !r.schedule_id.empty() && r.start_time && r.end_time;
      // Neighbouring seconds lie 100 apart, so places below 100 decide only between equal starts.
      // A 09:00 shift at place 3 scores 9000003, and even 23:59:59 gives 23595900, still ahead of
      // no shift.
      e.schedule_score = shift ? std::int64_t{TimeOfDayNumber(*r.start_time)} * 100 : 30000000;
      e.current_index = r.current_index;
    }
  }

  // 5, 6. Keys, positions, and the day's counters reset.
  std::vector<WorkerScore> scores;
  for (const auto& e : entries)
    scores.push_back({e.worker_id, e.headship_id, static_cast<std::int32_t>(e.schedule_score + e.current_index)});
  if (kept) {
    // Has to be copied before the scores are moved into the positioning call.
    kept->scores = scores;
    kept->current_index.clear();
    for (const auto& e : entries) kept->current_index[{e.worker_id, e.headship_id}] = e.current_index;
  }
  PositionByScores(std::move(scores), rows, [dynamic](WorkerQueue& r, int position) {
    if (dynamic) {
      // The dynamic queue keeps no base order, so its current and next places get the position. In
      // the fixed queue the position becomes the new base order as well.
      r.current_index = r.next_index = position;
      r.original_index = 0;
    } else {
      r.original_index = r.current_index = position;
    }
    r.last_index = 0;
    r.before_spell_index = 0;
    // The new day starts its rows at zero turns. The turns in the statistics are untouched by
    // this; the zeroing rows of step 2 are what cancel those.
    r.trun_times = 0;
    r.is_over_time = 0;
    r.is_out = 0;
    r.assistant = 0;
    r.is_apply_over_time = 0;
    r.end_date_time.reset();
    // Near off duty belongs to yesterday's shift.
    if (r.worker_state == store::kWorkerNearOffDuty) r.worker_state = store::kWorkerIdle;
  });

  // Loaded rows that are no longer in the picture's working rows come out as deletions here.
  auto c = MakeChanges(picture, std::move(rows));
  c.statistics = std::move(statistics);
  return c;
}

}  // namespace spa::queue
