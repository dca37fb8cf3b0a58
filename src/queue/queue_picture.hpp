#pragma once
// The queue's picture of one shop (plain data), what an ordering makes of it
// (QueueChanges), and the store around them: one read that loads the picture, one write
// transaction that saves the changes with a before-and-after snapshot. The orderings
// (dynamic_order.hpp, fixed_order.hpp) and the daily arrangement below are pure: no store,
// clock or logger inside, "now" is given.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/datetime.hpp"
#include "core/result.hpp"
#include "queue/queue_parameter.hpp"
#include "store/database.hpp"
#include "store/tables/destine.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/staff.hpp"

namespace spa::queue {

// A worker and headship pair: the identity of a queue row within the shop.
using WorkerHeadship = std::pair<std::string, std::string>;
// Aggregates per worker and headship.
using PairTotals = std::map<WorkerHeadship, int>;

// A sort key of one queue row.
struct WorkerScore {
  std::string worker_id;
  std::string headship_id;
  std::int32_t score = 0;
};

// The working entries an arrangement leaves to the ordering that follows it in the same
// update: its sort keys (shift weight plus position) and, per pair, the position its key was
// built from. The ordering adds its own keys behind these and numbers the rows by walking
// the combined sorted list, so the arrangement's keys still count; the dynamic ordering's
// per-row entries start from these positions.
struct ArrangedEntries {
  std::vector<WorkerScore> scores;
  std::map<WorkerHeadship, int> current_index;
};

struct QueuePicture {
  std::string shop_id;
  std::string user_id;

  // The shop's queue rows as loaded, by row id (never changed), and the rows being changed
  // (a copy to begin with; state maintenance and the adjustment work on it).
  std::vector<store::WorkerQueue> loaded;
  std::vector<store::WorkerQueue> rows;

  std::vector<store::Worker> workers;  // employed ("正常"), by archive id
  std::vector<store::Schedule> schedules;
  std::vector<store::HeadShip> headships;
  std::vector<store::CurrentDestineWorker> destine_workers;
  std::vector<store::HeadshipSchedule> headship_schedules;  // plus-turn rules, when used
  ShopWorkerQueueParameterDTO parameter;

  // The business window ("2019-05-01 10:00:00") and its bounds as values.
  std::string window_start;
  std::string window_end;
  store::TimeWindow window;

  // Running queue clocks by item start, then entry; the mixed ones separately.
  std::vector<store::AppointConsumeWorker> clocks;
  std::vector<store::AppointConsumeWorker> mixed_clocks;

  // Dynamic queue: latest planned start, real start and end per pair.
  std::vector<store::WorkerQueueStatisticsExtend> clock_times;
  // Fixed queue: turn sums (a zeroing row counts as minus the turns it clears), overtime
  // turns, mixed turns, added-clock marks, one-turn-per-bill counts.
  PairTotals turn_sums;
  PairTotals overtime_turns;
  PairTotals mixed_turns;
  std::set<WorkerHeadship> append_clock_marks;
  PairTotals one_turn_per_bill;

  // Arrangement: the roster of the month and the day whose column applies.
  std::vector<store::Dispose> disposes;
  int schedule_day = 0;

  // Set when the rows were arranged in this update (see ArrangedEntries).
  std::optional<ArrangedEntries> arranged;

  bool IsDynamic() const { return parameter.worker_queue_type != 0; }
  const store::HeadShip* FindHeadShip(const std::string& id) const;
  const store::Worker* FindWorker(const std::string& archives_id) const;
  const store::Schedule* FindSchedule(const std::string& id) const;
  const store::WorkerQueue* FindLoaded(const std::string& worker_id, const std::string& headship_id) const;
};

// What happened to a technician in one update, for notices after the commit.
enum class QueueEventKind {
  kStart,   // went on a clock and moved
  kStop,    // went on a clock that does not move them (named or overtime stop)
  kCancel,  // a clock was cancelled: the old place is back
  kFinish,  // a clock was finished
  kSkip,    // passed over while stopped: charged a skipped turn
};
struct QueueEvent {
  QueueEventKind kind;
  std::string worker_id;
  std::string headship_id;
  bool operator==(const QueueEvent&) const = default;
};

struct QueueChanges {
  std::vector<store::WorkerQueue> rows;               // the whole new picture, in load order
  std::vector<std::string> deleted_ids;               // loaded rows absent from it
  std::vector<store::WorkerQueueStatistics> statistics;  // new rows, ids drawn on save
  std::vector<QueueEvent> events;

  // Whether saving would change anything stored.
  bool Changes(const std::vector<store::WorkerQueue>& loaded) const;
};

// Completes a result from the new rows: the loaded rows whose id is gone are to be deleted.
QueueChanges MakeChanges(const QueuePicture& picture, std::vector<store::WorkerQueue> rows);

// ---- Shared working records of the orderings ----

// Sorts by headship id (byte-wise), then score; equal keys keep their order. Then walks the
// sorted list: the position starts at 1, restarts at 1 with every new headship, and goes
// to the row of the same pair through set(row, position); a later entry for a row wins.
template <typename Set>
void PositionByScores(std::vector<WorkerScore> scores, std::vector<store::WorkerQueue>& rows, Set set);
void SortScores(std::vector<WorkerScore>& scores);
// The keys an ordering positions by: its own, behind the arrangement's when the picture's
// rows were arranged in this update.
std::vector<WorkerScore> WithArrangedKeys(const QueuePicture& picture, std::vector<WorkerScore> own);

// Seconds since midnight of a date-time's time of day, as hours x 10000 + minutes x 100 +
// seconds (09:30:15 -> 93015).
int TimeOfDayNumber(const core::Datetime& t);
// Whether the shop's wall-clock time of day lies in [start, end] (inclusive, past midnight
// when start > end).
bool InDailyWindow(core::WallTime now, const std::optional<core::Datetime>& start,
                   const std::optional<core::Datetime>& end);

// The headships OneTurnPerOrderHeadShip lists (comma-separated).
std::vector<std::string> OneTurnPerBillHeadships(const ShopWorkerQueueParameterDTO& p);

// ---- Store ----

// Loads the picture of a shop: queue rows, employed technicians, shifts, headships,
// reservations that have started, that shop's fresh parameters, the business window at
// now, the running clocks, and what the configured ordering reads (mixed clocks, clock times
// or turn aggregates, plus-turn rules). Any failed read ends the load with its error.
// kView leaves out what only the orderings read: the queue view shows the rows as stored.
enum class PictureFor { kOrdering, kView };
Result<QueuePicture> LoadQueuePicture(store::Db db, const std::string& shop_id, core::WallTime now,
                                      PictureFor use = PictureFor::kOrdering);

// The roster for the arrangement: the month of the business window's start (the next day's
// with next_day) and that day of the month.
Result<void> LoadRoster(store::Db db, QueuePicture& picture, bool next_day);

// The previous business day's last snapshot (its after-picture), empty when there is none.
Result<std::string> LoadPreviousDaySnapshot(store::Db db, const QueuePicture& picture);

// Saves the changes in one write transaction: changed and new rows, deletion of dropped
// rows, the statistics rows and the snapshot row (type 1, before and after). Keys are
// drawn before the transaction. Nothing is written when nothing changed. Any failure rolls
// the whole save back and is returned. also, when given, writes more on the same transaction
// before the commit (it runs even when the rows did not change).
Result<void> SaveQueueChanges(store::Database& database, const QueuePicture& picture, const QueueChanges& changes,
                              core::WallTime now,
                              const std::function<Result<void>(store::Db)>& also = nullptr);

// The snapshot form of rows: a JSON array of queue records with technician, shift and
// headship names from the picture.
std::string QueueSnapshot(const QueuePicture& picture, const std::vector<store::WorkerQueue>& rows);

// ---- Arrangement ----

struct ArrangeOptions {
  bool is_head_ship_to_zero = false;
  bool is_use_history = false;
  bool is_sort_by_schedule = false;
  std::vector<std::string> head_ship_ids;
};

// Sets the row's shift from the roster (day picture.schedule_day), or clears it.
void ApplyRosterShift(const QueuePicture& picture, store::WorkerQueue& row);

// The daily re-ordering of picture.rows: shifts from the roster, zeroing of the listed
// headships, the previous day's order (previous_snapshot, when used), the shift sort, and
// fresh positions in every headship with the day's counters reset.
// kept, when given, receives the arrangement's working entries for the ordering that follows.
QueueChanges Arrange(const QueuePicture& picture, const ArrangeOptions& options, const std::string& previous_snapshot,
                     core::WallTime now, ArrangedEntries* kept = nullptr);

// ---- template ----

template <typename Set>
void PositionByScores(std::vector<WorkerScore> scores, std::vector<store::WorkerQueue>& rows, Set set) {
  SortScores(scores);
  std::map<WorkerHeadship, std::vector<std::size_t>> by_pair;
  for (std::size_t i = 0; i < rows.size(); ++i) by_pair[{rows[i].worker_id, rows[i].headship_id}].push_back(i);
  int counter = 1;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (i > 0 && scores[i].headship_id != scores[i - 1].headship_id) counter = 1;
    auto it = by_pair.find({scores[i].worker_id, scores[i].headship_id});
    if (it != by_pair.end())
      for (auto r : it->second) set(rows[r], counter);
    ++counter;
  }
}

}  // namespace spa::queue
