/*
 * Recomputes the places of a shop's technicians after their running services have changed. The
 * places remembered in each row become Position records numbered per headship; the rows are then
 * brought up to date from the clocks and compared with the loaded ones, and the event found for
 * each technician moves the records. Weights set priority, off-duty and stopped technicians apart
 * before the places are renumbered and written back. The steps in Run must keep their order, since
 * each works on what the earlier ones left in positions_, entries_ and rows_. OrderDynamic runs it
 * all twice and keeps the events of the first pass.
 */
#include "queue/dynamic_order.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>

namespace spa::queue {

namespace {

using store::WorkerQueue;

// These weights are added to a place before renumbering, so they outweigh ordinary places: place 4
// with priority sorts as -996, and place 4 of a stopped technician as 100000004.
constexpr std::int64_t kPriorWeight = -1000;
constexpr std::int64_t kStopWeight = 100000000;
// Together with the stop weight this gives 130000000 plus the place, which still fits the 32-bit
// sort_value.
constexpr std::int64_t kNoShiftWeight = 30000000;
constexpr int kFirstPriorPosition = -1000;
constexpr std::int64_t kChangedSeconds = 3;  // a start time counts as moved beyond this

// kNext is the working place. kLast is the place held before a start, to which a cancel returns,
// and kOriginal the place given up by a cancel, which a prompt new start can take again.
enum Kind { kNext, kLast, kOriginal, kBeforeSpell };

// A remembered position of a technician in a headship. The positions of one headship
// share one numbering; sort_value orders them when they are renumbered.
struct Position {
  std::string worker_id;
  std::string headship_id;
  Kind kind = kNext;
  bool stopped = false;  // the working position of a stopped technician
  // 0 means no place: Renumber passes over such a record.
  std::int32_t sort_value = 0;
  int position = 0;
  std::int64_t start_time_score = 0;
  std::int64_t schedule_score = 0;
};

// What happened to one technician in one headship since the stored state.
enum Event { kNone = 0, kStartPriority = 1, kStartNamed = 2, kStartNormal = 3, kCancelled = 4, kFinished = 5 };

// The outcome of comparing one technician in one headship with the loaded state. Rows of the same
// pair share one entry, and the last of them decides its values.
struct Entry {
  std::string worker_id;
  std::string headship_id;
  int event = kNone;
  bool on_duty = false;
  std::int64_t schedule_score = 0;
  std::int64_t stop_score = 0;
  std::int64_t prior_score = 0;
  std::int64_t start_time_score = 0;
  int current_index = 0;
  std::optional<core::Datetime> last_start;
  std::optional<core::Datetime> end;
};

// A missing time counts as 0, so a start that disappears looks like one that moved far back, which
// FindEvent can read as a cancel.
std::int64_t Seconds(const std::optional<core::Datetime>& t) {
  if (!t) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(t->Time().time_since_epoch()).count();
}

// Starts are settled first, then cancels, then finishes. Move sorts by this number, so changing
// one changes that order.
int EventGroup(int event) {
  switch (event) {
    case kNone: return 0;
    case kCancelled: return 2;
    case kFinished: return 3;
    default: return 1;
  }
}

class DynamicOrder {
 public:
  DynamicOrder(const QueuePicture& picture, const std::vector<WorkerQueue>& loaded, std::vector<WorkerQueue> rows,
               core::WallTime now)
      : p_(picture), q_(picture.parameter), now_(now), rows_(std::move(rows)) {
    // emplace keeps the first row of a pair. The map points into loaded, so that vector must stay
    // unchanged until Run is done.
    for (const auto& r : loaded) loaded_.emplace(WorkerHeadship{r.worker_id, r.headship_id}, &r);
  }

  QueueChanges Run() {
    BuildPositions();
    UpdateStateByClocks();
    UpdateTimes();
    // The records do not move while the rows give them their scores.
    for (auto& pos : positions_) of_pair_[{pos.worker_id, pos.headship_id}].push_back(&pos);
    for (const auto& r : rows_) {
      auto& e = EntryOf(r);
      Weigh(r, e);
      FindEvent(r, e);
    }
    // Set may grow positions_ and Renumber sorts it; either would leave these pointers stale, so
    // they are dropped before the moves.
    of_pair_.clear();
    Move();
    WeighPositions();
    WriteBack();
    auto c = MakeChanges(p_, std::move(rows_));
    c.events = std::move(events_);
    return c;
  }

 private:
  // ---- Position records ----

  Position* Find(const std::string& worker, const std::string& headship, Kind kind) {
    for (auto& r : positions_)
      if (r.kind == kind && r.worker_id == worker && r.headship_id == headship) return &r;
    return nullptr;
  }
  int PositionOf(const Entry& e, Kind kind) {
    auto* r = Find(e.worker_id, e.headship_id, kind);
    return r ? r->position : 0;
  }
  // An added record starts with zero scores, because the scores were handed out before the moves
  // began.
  void Set(const Entry& e, Kind kind, int v) {
    if (auto* r = Find(e.worker_id, e.headship_id, kind)) {
      r->position = v;
      return;
    }
    positions_.push_back({e.worker_id, e.headship_id, kind, false, 0, v, 0, 0});
  }
  // Every position of the headship from m on moves back by one.
  void MakeRoom(const std::string& headship, int m) {
    // With m = 3 the places 1, 2, 3, 4 become 1, 2, 4, 5, which frees 3. Remembered places shift
    // along with the working ones.
    for (auto& r : positions_)
      if (r.headship_id == headship && r.position >= m) ++r.position;
  }

  // Sorts the records by headship and sort value (equal values keep their order) and
  // numbers each headship from 1; negative values number from -1000 in the priority mode;
  // a record without sort value keeps its position.
  void Renumber() {
    std::stable_sort(positions_.begin(), positions_.end(), [](const Position& a, const Position& b) {
      if (a.headship_id != b.headship_id) return a.headship_id < b.headship_id;
      return a.sort_value < b.sort_value;
    });
    // Sort values -996, -990, 3 and 8 become -1000, -999, 1 and 2 when dynamic_queue_type is 0,
    // and 1, 2, 3 and 4 otherwise.
    int positive = 1;
    int prior = kFirstPriorPosition;
    for (std::size_t i = 0; i < positions_.size(); ++i) {
      auto& r = positions_[i];
      if (i > 0 && r.headship_id != positions_[i - 1].headship_id) positive = 1, prior = kFirstPriorPosition;
      if (r.sort_value == 0) continue;
      if (r.sort_value < 0 && q_.dynamic_queue_type == 0) {
        r.position = prior++;
      } else {
        r.position = positive++;
      }
    }
  }

  // Goes by the states as the rows came in, before the clocks update them. The state decides which
  // places are numbered along: one for a stopped technician, up to two for a serving one, up to
  // four otherwise.
  void BuildPositions() {
    for (const auto& r : rows_) {
      auto add = [&](Kind kind, int value, bool stopped = false) {
        positions_.push_back({r.worker_id, r.headship_id, kind, stopped, value, 0, 0, 0});
      };
      if (r.worker_state == store::kWorkerStopped) {
        add(kNext, r.next_index, true);
      } else if (r.worker_state == store::kWorkerServing) {
        add(kNext, r.next_index);
        if (r.last_index != 0) add(kLast, r.last_index);
      } else {
        add(kNext, r.next_index);
        if (r.last_index != 0) add(kLast, r.last_index);
        if (r.original_index != 0) add(kOriginal, r.original_index);
        if (r.before_spell_index != 0) add(kBeforeSpell, r.before_spell_index);
      }
      // Creates the entry of each pair now, so entries_ no longer grows while Run holds references
      // into it.
      EntryOf(r);
    }
    Renumber();
  }

  // The reference holds until the next new pair is added, when the vector may reallocate;
  // entry_of_ therefore stores indexes, not pointers.
  Entry& EntryOf(const WorkerQueue& r) {
    WorkerHeadship pair{r.worker_id, r.headship_id};
    auto it = entry_of_.find(pair);
    if (it != entry_of_.end()) return entries_[it->second];
    entry_of_[pair] = entries_.size();
    Entry e;
    e.worker_id = r.worker_id;
    e.headship_id = r.headship_id;
    entries_.push_back(std::move(e));
    return entries_.back();
  }

  // ---- Rows ----

  bool NamedPrior(const std::string& headship) const {
    const auto* h = p_.FindHeadShip(headship);
    return h && h->is_named_prior == 1;
  }

  // First marks the rows that have a clock, then releases rows still marked as working whose
  // technician has none. A technician with neither a clock nor such a mark, a stopped one for
  // instance, is left alone.
  void UpdateStateByClocks() {
    std::vector<const store::AppointConsumeWorker*> clocks;
    for (const auto& c : p_.clocks) clocks.push_back(&c);
    for (const auto& c : p_.mixed_clocks) clocks.push_back(&c);
    std::set<std::string> serving;
    std::set<WorkerHeadship> serving_in;
    std::map<WorkerHeadship, std::vector<std::size_t>> rows_of;
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_of[{rows_[i].worker_id, rows_[i].headship_id}].push_back(i);
    for (const auto* k : clocks) {
      serving.insert(k->worker_id);
      serving_in.insert({k->worker_id, k->headship_id});
      auto it = rows_of.find({k->worker_id, k->headship_id});
      if (it == rows_of.end()) continue;
      for (auto i : it->second) {
        auto& r = rows_[i];
        r.worker_state = store::kWorkerServing;
        r.trun_times = 0;
        r.is_work = 1;
        // A named clock marks the row as named. Otherwise a priority mark survives, and any other
        // mark becomes normal.
        if (k->is_named == 1) {
          r.queue_state = store::kQueueNamed;
        } else if (r.queue_state != store::kQueuePriority) {
          r.queue_state = store::kQueueNormal;
        }
      }
    }
    for (auto& r : rows_) {
      if (serving.contains(r.worker_id)) {
        // Serving in another headship: busy here too, but not working in this one.
        r.worker_state = store::kWorkerServing;
        if (!serving_in.contains({r.worker_id, r.headship_id})) r.is_work = 0;
        continue;
      }
      if (r.worker_state != store::kWorkerServing && r.is_work != 1) continue;
      r.worker_state = r.is_over_time == 1 ? store::kWorkerOvertimeIdle : store::kWorkerIdle;
      // A named service that ends in a headship with named priority earns the technician priority.
      // A priority that was being served is used up and falls back to normal.
      r.queue_state =
          NamedPrior(r.headship_id) && r.queue_state == store::kQueueNamed ? store::kQueuePriority : store::kQueueNormal;
      r.is_work = 0;
    }
  }

  void UpdateTimes() {
    std::map<WorkerHeadship, const store::WorkerQueueStatisticsExtend*> times;
    for (const auto& t : p_.clock_times) times.emplace(WorkerHeadship{t.worker_id, t.headship_id}, &t);
    for (auto& r : rows_) {
      auto it = times.find({r.worker_id, r.headship_id});
      if (it == times.end()) {
        // Clearing the start lets FindEvent see it as gone back to 0; the end time keeps its old
        // value.
        r.last_date_time.reset();
        continue;
      }
      const auto& t = *it->second;
      r.last_date_time = q_.start_time_for_dynamic != 0 ? t.max_start_time_by_goods : t.max_start_time_by_plan;
      r.end_date_time = t.max_end_date_time;
      // Kept when there is no new value, because Add measures its skip time from the last start
      // even after that service was cancelled.
      if (t.max_start_time_by_goods) r.last_start_time_by_goods = t.max_start_time_by_goods;
    }
  }

  // Whether the shift-change model applies to the headship.
  bool ChangeModel(const std::string& headship) const {
    // A headship that is not in the picture follows the shop's setting alone.
    const auto* h = p_.FindHeadShip(headship);
    if (h) return q_.schdule_change_model >= 1 && h->is_change_model == 1;
    return q_.schdule_change_model > 0;
  }

  // In a headship with shift change, an off-duty technician is weighted by the start of the shift,
  // or by a fixed weight without a complete shift. On duty, or where the model does not apply, the
  // weight is 0.
  void Weigh(const WorkerQueue& r, Entry& e) {
    bool shift = !r.schedule_id.empty() && r.start_time && r.end_time;
    std::int64_t weight = shift ? std::int64_t{TimeOfDayNumber(*r.start_time)} * 100 : kNoShiftWeight;
    e.on_duty = InDailyWindow(now_, r.start_time, r.end_time);
    if (e.on_duty || !ChangeModel(r.headship_id)) weight = 0;
    e.schedule_score = weight;
    // The records need the weight as well, since BackPosition and Finish compare records, not
    // entries.
    for (auto* pos : of_pair_[{r.worker_id, r.headship_id}]) pos->schedule_score = weight;
    e.stop_score = r.worker_state == store::kWorkerStopped ? kStopWeight : 0;
    bool prior = r.queue_state == store::kQueuePriority ||
                 (r.queue_state == store::kQueueNamed && NamedPrior(r.headship_id));
    e.prior_score = prior ? kPriorWeight : 0;
  }

  // Compares the updated row with the loaded one. When both are at work, a start 4 seconds later
  // is a new start, 4 seconds earlier a cancel, and a difference of 3 either way is nothing.
  void FindEvent(const WorkerQueue& c, Entry& e) {
    static const WorkerQueue kNoRow;
    auto found = loaded_.find({c.worker_id, c.headship_id});
    const WorkerQueue& o = found != loaded_.end() ? *found->second : kNoRow;
    int start = c.queue_state == store::kQueuePriority ? kStartPriority
                : c.queue_state == store::kQueueNamed  ? kStartNamed
                                                       : kStartNormal;
    auto cl = Seconds(c.last_date_time), ol = Seconds(o.last_date_time);
    int event = kNone;
    if (o.is_work == 1 && c.is_work == 1) {
      event = cl - ol > kChangedSeconds ? start : ol - cl > kChangedSeconds ? kCancelled : kNone;
    } else if (o.is_work == 1) {
      // A later end is tested first and means finished; only otherwise does a start that went back
      // mean a cancel.
      event = Seconds(c.end_date_time) > Seconds(o.end_date_time) ? kFinished
              : ol - cl > kChangedSeconds                         ? kCancelled
                                                                  : kNone;
    } else if (c.is_work == 1) {
      event = start;
    } else {
      event = ol - cl > kChangedSeconds ? kCancelled : kNone;
    }
    e.event = event;
    e.last_start = c.last_start_time_by_goods;
    e.end = c.end_date_time;
    std::int64_t score = cl;
    // Rounding down makes close starts tie: 1000 becomes 960 with the setting at 1 and 900 with it
    // at 2.
    if (q_.time_quantum_for_dynamic_queue != 0) score -= score % 60;
    if (q_.time_quantum_for_dynamic_queue == 2) score -= score % 300;
    e.start_time_score = score;
    for (auto* pos : of_pair_[{c.worker_id, c.headship_id}]) pos->start_time_score = score;
  }

  // ---- Moves ----

  void Move() {
    // Indexes are sorted, as the entries must stay where entry_of_ points. Each move shifts places
    // for the next one, so earlier starts go first and later ones line up behind them; full ties
    // keep the entry order.
    std::vector<std::size_t> order(entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const auto &x = entries_[a], &y = entries_[b];
      if (x.headship_id != y.headship_id) return x.headship_id < y.headship_id;
      if (EventGroup(x.event) != EventGroup(y.event)) return EventGroup(x.event) < EventGroup(y.event);
      if (x.start_time_score != y.start_time_score) return x.start_time_score < y.start_time_score;
      return x.current_index < y.current_index;
    });
    for (auto i : order) {
      const auto& e = entries_[i];
      const auto* h = p_.FindHeadShip(e.headship_id);
      // A start outside the shift, in a headship that stops overtime, keeps its place instead of
      // moving back.
      bool overtime_stop = !e.on_duty && h && h->is_over_time_stop == 1;
      switch (e.event) {
        case kStartPriority:
        case kStartNormal:
          overtime_stop ? Stop(e) : Add(e);
          break;
        case kStartNamed:
          // Named starts ask only the headship's named-stop flag; the shift plays no part.
          h && h->is_named_stop == 1 ? Stop(e) : Add(e);
          break;
        case kCancelled:
          Cancel(e);
          break;
        case kFinished:
          Finish(e);
          break;
        default:
          break;
      }
    }
  }

  void Record(QueueEventKind kind, const Entry& e) { events_.push_back({kind, e.worker_id, e.headship_id}); }

  void Add(const Entry& e) {
    Record(QueueEventKind::kStart, e);
    // Read before MakeRoom shifts anything, so the place remembered as kLast is the number held
    // before this move.
    int last = PositionOf(e, kNext);
    if (q_.dynamic_queue_type == 5 && e.last_start) {
      auto minutes = std::chrono::floor<std::chrono::minutes>(now_ - e.last_start->Time()).count();
      if (minutes < q_.skip_minites_for_changed_worker) {
        // Takes back a recent cancel: with place 2 and a remembered original 7, the technician
        // goes to 7 and 2 becomes the last place. No room is made, and the original is used up.
        int orig = PositionOf(e, kOriginal);
        if (orig != 0 && last < orig) {
          Set(e, kNext, orig);
          Set(e, kLast, last);
          Set(e, kOriginal, 0);
          return;
        }
      }
    }
    // Nobody of the group started before: the front.
    int m = std::max(BackPosition(e), 1);
    MakeRoom(e.headship_id, m);
    Set(e, kNext, m);
    Set(e, kLast, last);
  }

  // Behind everybody of the same group who started earlier; with SkipMinitesForDynamic,
  // those who started within that many minutes keep their order by previous places.
  int BackPosition(const Entry& w) {
    std::int64_t s = w.start_time_score, c = w.schedule_score;
    int cur = PositionOf(w, kNext);
    std::int64_t k = std::int64_t{q_.skip_minites_for_dynamic} * 60;
    // If one technician at 4 started earlier, the result is 5. If another at 5 started within the
    // window but had been behind w, min(5, 5) keeps 5, so w goes in at 5 and that one moves to 6.
    int result = 0;
    for (const auto& r : positions_) {
      // Records of every kind count, not just working places. A technician without a start scores
      // 0 and so passes as an earlier starter.
      if (r.stopped || r.schedule_score != c || r.headship_id != w.headship_id || r.worker_id == w.worker_id) continue;
      // The difference is negative for a later start, so with a window set those count as near
      // too.
      bool near = k > 0 && s - r.start_time_score <= k;
      if (!(r.start_time_score <= s || near)) continue;
      bool was_behind = false;
      if (near) {
        for (const auto& l : positions_)
          if (l.kind == kLast && l.worker_id == r.worker_id && l.headship_id == w.headship_id && l.position > cur)
            was_behind = true;
      }
      result = was_behind ? std::min(result, r.position) : std::max(result, r.position + 1);
    }
    return result;
  }

  // Place 7 with last place 2 goes back to 2. In the modes that remember it, 7 becomes the
  // original place, which Add can restore when dynamic_queue_type is 5.
  void Cancel(const Entry& e) {
    Record(QueueEventKind::kCancel, e);
    int next = PositionOf(e, kNext), last = PositionOf(e, kLast);
    if (q_.is_proir_by_changed_worker || q_.dynamic_queue_type == 5) Set(e, kOriginal, next);
    // Without a remembered place the technician stays where they are.
    if (last != 0) Set(e, kNext, last);
    Set(e, kLast, 0);
  }

  // The working place stays as it is. With the last place cleared, a cancel after this has nothing
  // to return to and leaves the technician there.
  void Stop(const Entry& e) {
    Record(QueueEventKind::kStop, e);
    Set(e, kLast, 0);
    Set(e, kOriginal, 0);
  }

  void Finish(const Entry& e) {
    Record(QueueEventKind::kFinish, e);
    Set(e, kLast, 0);
    // Only with shift change does a finished technician on duty go to the back; elsewhere the
    // place taken at the start stands.
    if (!e.on_duty || !ChangeModel(e.headship_id)) return;
    // The flag is needed because places can be negative: with only -1000 and -999 the result is
    // -998, where a maximum started at 0 would give 1.
    int largest = 0;
    bool any = false;
    for (const auto& r : positions_)
      if (r.headship_id == e.headship_id && r.schedule_score <= 0) {
        largest = any ? std::max(largest, r.position) : r.position;
        any = true;
      }
    int m = any ? largest + 1 : 1;
    MakeRoom(e.headship_id, m);
    Set(e, kNext, m);
  }

  // ---- Weights and write-back ----

  void WeighPositions() {
    for (auto& r : positions_) {
      if (r.position == 0) {
        r.sort_value = 0;  // cleared: stays without a place
        continue;
      }
      auto it = entry_of_.find({r.worker_id, r.headship_id});
      std::int64_t weight = 0;
      if (it != entry_of_.end()) {
        const auto& e = entries_[it->second];
        weight = e.schedule_score + e.stop_score + e.prior_score;
      }
      r.sort_value = static_cast<std::int32_t>(r.position + weight);
    }
    Renumber();
  }

  // A kind without a record leaves its column alone, so the indexes BuildPositions skipped for a
  // stopped or serving technician survive unless a move set them.
  void WriteBack() {
    std::map<WorkerHeadship, std::vector<const Position*>> of_pair;
    for (const auto& r : positions_) of_pair[{r.worker_id, r.headship_id}].push_back(&r);
    std::vector<WorkerScore> scores;
    for (auto& row : rows_) {
      for (const auto* pos : of_pair[{row.worker_id, row.headship_id}]) {
        switch (pos->kind) {
          case kNext: row.next_index = pos->position; break;
          case kLast: row.last_index = pos->position; break;
          case kOriginal: row.original_index = pos->position; break;
          case kBeforeSpell: row.before_spell_index = pos->position; break;
        }
      }
      scores.push_back({row.worker_id, row.headship_id, row.next_index});
    }
    // current_index comes last because it is derived from the final next_index of the rows.
    PositionByScores(std::move(scores), rows_, [](WorkerQueue& r, int position) { r.current_index = position; });
  }

  const QueuePicture& p_;
  const ShopWorkerQueueParameterDTO& q_;
  core::WallTime now_;
  std::vector<WorkerQueue> rows_;
  std::map<WorkerHeadship, const WorkerQueue*> loaded_;  // the first loaded row of each pair
  std::vector<Position> positions_;
  std::map<WorkerHeadship, std::vector<Position*>> of_pair_;
  std::vector<Entry> entries_;
  std::map<WorkerHeadship, std::size_t> entry_of_;
  std::vector<QueueEvent> events_;
};

}  // namespace

QueueChanges OrderDynamic(const QueuePicture& picture, core::WallTime now) {
  auto changes = DynamicOrder(picture, picture.loaded, picture.rows, now).Run();
  // Which remembered positions take part in the numbering depends on the technician's state,
  // so a technician who just changed state would be renumbered once more by the next update
  // of an unchanged shop. Settling that here (an update of the result, where nothing happens)
  // keeps the order and makes a second update change nothing.
  auto settled = DynamicOrder(picture, changes.rows, changes.rows, now).Run();
  // Only the rows are taken over; the events stay those of the first pass. The assignment must
  // come after Run, which reads changes.rows as the loaded state while it works on its own copy.
  changes.rows = std::move(settled.rows);
  return changes;
}

}  // namespace spa::queue
