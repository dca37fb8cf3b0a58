/*
 * Ranks the technicians of each headship for one update and returns the new rows with the
 * skipped-turn records and the start, skip and finish events. Running clocks are applied first to
 * a working copy of the rows, then turns are counted, then turns and base order are folded into
 * one score per row, and the scores become places. The sequence matters: turns skipped while
 * clocks are taken enter the count, and the count enters the scores. The picture stays untouched
 * and serves as the state before the update.
 */
#include "queue/fixed_order.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

namespace spa::queue {

namespace {

using store::WorkerQueue;

// These three states are the ones from which a running clock turns a row to serving. A stopped
// technician is not among them, so a clock leaves that row's state alone.
bool FreeForClock(int state) {
  // Near off duty is still waiting for a clock.
  return state == store::kWorkerIdle || state == store::kWorkerOvertimeIdle || state == store::kWorkerNearOffDuty;
}

class FixedOrder {
 public:
  // The picture is held by reference and must outlive this object. The rows are copied because the
  // steps of Run edit them in place.
  FixedOrder(const QueuePicture& picture, core::WallTime now)
      : p_(picture), q_(picture.parameter), now_(now), rows_(picture.rows), turns_(picture.turn_sums) {
    auto one_turn = OneTurnPerBillHeadships(q_);
    one_turn_headships_.insert(one_turn.begin(), one_turn.end());
  }

  QueueChanges Run() {
    TakeClocks();
    CountTurns();
    auto scores = Scores();
    // Only the current place is written, so the base order in original_index survives the update
    // and can break ties again next time.
    PositionByScores(std::move(scores), rows_, [](WorkerQueue& r, int position) { r.current_index = position; });
    // Rows, statistics and events are moved out here, so Run works once per object.
    auto c = MakeChanges(p_, std::move(rows_));
    c.statistics = std::move(statistics_);
    c.events = std::move(events_);
    return c;
  }

 private:
  // ---- Clocks ----

  void TakeClocks() {
    for (const auto& k : p_.clocks) {
      // The scan goes on after a match because a technician may have a row in several headships,
      // and each of them turns to serving.
      for (std::size_t i = 0; i < rows_.size(); ++i) {
        auto& r = rows_[i];
        if (r.worker_id != k.worker_id) continue;
        if (FreeForClock(r.worker_state)) {
          r.worker_state = store::kWorkerServing;
          SetQueueState(r, k);
          events_.push_back({QueueEventKind::kStart, r.worker_id, r.headship_id});
          WalkSkippedTurns(r, k);
        } else if (r.worker_state == store::kWorkerServing && k.start_datetime) {
          // A row already serving takes the named or normal mark of a started clock but raises no
          // second start event and charges no further skipped turns.
          SetQueueState(r, k);
        }
      }
    }
  }

  static void SetQueueState(WorkerQueue& r, const store::AppointConsumeWorker& k) {
    if (k.is_named == 1) {
      r.queue_state = store::kQueueNamed;
    } else if (r.queue_state != store::kQueuePriority) {
      // Priority survives a clock that is not named; a named clock overwrites it. An earlier named
      // mark falls back to normal here.
      r.queue_state = store::kQueueNormal;
    }
  }

  // Decides whether this clock may charge others for being passed over. Named and added clocks
  // count only when their settings say so, a check that overtime rows bypass. The last test keeps
  // a technician with rows in two headships from starting the walk in the one the clock does not
  // belong to.
  bool CountsTurn(const WorkerQueue& r, const store::AppointConsumeWorker& k) const {
    if (q_.is_over_time_by_aptotic_queue && r.is_over_time == 1) return false;
    if (r.is_over_time != 1) {
      if (k.is_named == 1 && !q_.is_worker_named_add_trun_time) return false;
      if (k.is_add_clock == 1 && !q_.is_worker_append_add_trun_time) return false;
    }
    return k.headship_id == r.headship_id;
  }

  std::string SexOf(const std::string& worker_id) const {
    const auto* w = p_.FindWorker(worker_id);
    return w ? w->sex : "";
  }

  // Walks forward from R's place over the headship: every stopped technician of R's sex
  // passed over is charged one skipped turn, once per update.
  void WalkSkippedTurns(const WorkerQueue& r, const store::AppointConsumeWorker& k) {
    if (!CountsTurn(r, k)) return;
    const auto* stored = p_.FindLoaded(r.worker_id, r.headship_id);
    // The walk uses the places stored before this update. From place 4 it looks at 3, then 2, and
    // ends at the first number that no loaded row of the headship holds.
    int p = stored ? stored->current_index : r.current_index;
    const std::string sex = SexOf(r.worker_id);
    for (;;) {
      const WorkerQueue* x = nullptr;
      for (const auto& row : p_.loaded)
        if (row.headship_id == r.headship_id && row.current_index == p - 1) {
          x = &row;
          break;
        }
      if (!x) return;
      WorkerHeadship pair{x->worker_id, x->headship_id};
      // The pair set makes the charge happen once even when several clocks pass the same stopped
      // technician in one update.
      if (!skipped_.contains(pair) && x->headship_id == k.headship_id && SexOf(x->worker_id) == sex &&
          x->worker_state == store::kWorkerStopped && TraitFits(*x, k)) {
        skipped_.insert(pair);
        store::WorkerQueueStatistics s;
        s.date_time = core::Datetime(std::chrono::floor<std::chrono::seconds>(now_));
        s.worker_id = x->worker_id;
        s.headship_id = x->headship_id;
        s.type = s.type_report = store::kStatSkipped;
        s.queue_state = 0;
        s.turn_time = 1;
        s.shop_id = p_.shop_id;
        statistics_.push_back(std::move(s));
        // Kept apart from the loaded sums so that CountTurns can add the charge now, before the
        // new statistics row has been saved.
        ++skip_turns_[pair];
        events_.push_back({QueueEventKind::kSkip, x->worker_id, x->headship_id});
      }
      p = p - 1;
    }
  }

  // Traits are bit sets and one shared bit is enough: a clock with trait 6 fits a technician with
  // 2 but not one with 1. An unknown technician has no bits and does not fit.
  bool TraitFits(const WorkerQueue& x, const store::AppointConsumeWorker& k) const {
    if (!q_.check_worker_head_ship_trait_by_aptotic_queue || k.headship_trait <= 0) return true;
    const auto* w = p_.FindWorker(x.worker_id);
    std::uint32_t worker = w ? static_cast<std::uint32_t>(w->headship_trait) : 0;
    return (static_cast<std::uint32_t>(k.headship_trait) & worker) != 0;
  }

  // ---- Turns ----

  void CountTurns() {
    std::set<std::string> serving;
    for (const auto& k : p_.clocks) serving.insert(k.worker_id);
    for (auto& r : rows_) {
      WorkerHeadship pair{r.worker_id, r.headship_id};
      auto get = [&](const PairTotals& m) {
        auto it = m.find(pair);
        return it == m.end() ? std::optional<int>() : std::optional<int>(it->second);
      };
      int turns = get(turns_).value_or(0);
      // For the listed headships the count per bill replaces the plain sum; a pair without such a
      // count keeps its sum.
      if (one_turn_headships_.contains(r.headship_id))
        if (auto count = get(p_.one_turn_per_bill)) turns = *count;
      // Turns skipped in this update are not in the loaded sums yet.
      turns += get(skip_turns_).value_or(0);
      turns += get(p_.mixed_turns).value_or(0);
      // This must be set before PlusTurns runs, which compares the rule's condition with it.
      r.trun_times = turns;

      if (q_.is_over_time_by_aptotic_queue) {
        // The 100 acts as extra turns in the score. With 10 rows, 3 turns, 1 overtime turn and
        // base place 2, the score is 10 * (3 + 101 + 1) + 2 = 1052, against 42 without overtime.
        r.assistant = r.is_over_time == 1 ? 100 + get(p_.overtime_turns).value_or(0) : 0;
      } else {
        r.assistant = q_.is_user_head_ship_schedule ? PlusTurns(r) : 0;
      }

      // No running clock is left for a technician shown as serving, so the clock has ended or was
      // withdrawn. Overtime rows return to their own idle state.
      if (r.worker_state == store::kWorkerServing && !serving.contains(r.worker_id)) {
        r.worker_state = r.is_over_time == 1 ? store::kWorkerOvertimeIdle : store::kWorkerIdle;
        r.queue_state = store::kQueueNormal;
        events_.push_back({QueueEventKind::kFinish, r.worker_id, r.headship_id});
      }
      // Runs after the finish step so that a technician who became idle just now can receive the
      // priority in the same update. An idle row without a mark loses any earlier priority.
      if (q_.is_add_clock_prior &&
          (r.worker_state == store::kWorkerIdle || r.worker_state == store::kWorkerOvertimeIdle))
        r.queue_state = p_.append_clock_marks.contains(pair) ? store::kQueuePriority : store::kQueueNormal;
    }
  }

  // The plus turns of the first active rule of the row's headship and shift whose condition
  // its turns meet.
  int PlusTurns(const WorkerQueue& r) const {
    // List order decides between several matching rules: with conditions 3 and 5 and 6 turns
    // served, whichever rule is listed first supplies the plus turns.
    for (const auto& rule : p_.headship_schedules)
      if (rule.headship_id == r.headship_id && rule.schedule_id == r.schedule_id && rule.condition <= r.trun_times &&
          RuleActive(rule))
        return rule.plus_turn;
    return 0;
  }

  // A rule is active from its time of day on the queue's business day.
  bool RuleActive(const store::HeadshipSchedule& rule) const {
    if (rule.active_time.empty()) return false;
    using std::chrono::hours;
    std::string day = core::FormatDate(now_);
    const auto& start = q_.worker_queue_start_time;
    const auto& end = q_.worker_queue_end_time;
    // With a day from 10:00:00 to 02:00:00, 01:30 on the 2nd still belongs to the 1st, so a rule
    // active from 20:00:00 has been active since the evening before. The comparisons work on text
    // because the formatted times have fixed width.
    if (start > end && core::FormatTimeOfDay(now_) <= end) day = core::FormatDate(now_ - hours(24));
    return core::FormatDateTime(now_) >= day + " " + rule.active_time;
  }

  // ---- Scores ----

  std::vector<WorkerScore> Scores() const {
    auto n = static_cast<std::int64_t>(rows_.size());
    // The most turns of any headship before this update.
    std::int64_t most = 0;
    bool any = false;
    for (const auto& r : p_.loaded) {
      most = any ? std::max<std::int64_t>(most, r.trun_times) : r.trun_times;
      any = true;
    }
    std::vector<WorkerScore> scores;
    for (const auto& r : rows_) {
      std::int64_t score;
      bool idle_priority = r.worker_state == store::kWorkerIdle && r.queue_state == store::kQueuePriority;
      if (!idle_priority) {
        // Multiplying by the row count lets one turn outweigh the base places. With 10 rows, 2
        // turns at base place 4 give 34 and 3 turns at base place 1 give 41, so the lower count
        // goes first.
        score = n * (r.trun_times + r.assistant + 1) + r.original_index;
      } else if (q_.is_user_head_ship_schedule || q_.is_over_time_by_aptotic_queue) {
        score = r.current_index - n * (most + r.assistant + 1);
      } else {
        // Subtracting more than the largest turn product puts the row ahead of the others while
        // keeping the priority rows in their current order: with 10 rows, a maximum of 5 and place
        // 3 the score is 3 - 60 = -57.
        score = r.current_index - n * (most + 1);
      }
      scores.push_back({r.worker_id, r.headship_id, static_cast<std::int32_t>(score)});
    }
    return scores;
  }

  const QueuePicture& p_;
  const ShopWorkerQueueParameterDTO& q_;
  core::WallTime now_;
  std::vector<WorkerQueue> rows_;
  PairTotals turns_;
  PairTotals skip_turns_;
  std::set<std::string> one_turn_headships_;
  std::set<WorkerHeadship> skipped_;
  std::vector<store::WorkerQueueStatistics> statistics_;
  std::vector<QueueEvent> events_;
};

}  // namespace

QueueChanges OrderFixed(const QueuePicture& picture, core::WallTime now) { return FixedOrder(picture, now).Run(); }

}  // namespace spa::queue
