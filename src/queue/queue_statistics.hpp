#pragma once
// Queue statistics of the clocks a bill operation writes: which rows of
// T_WORKERQUEUESTATISTICS (current and cleared) and T_VIRTUALSTATISTICS each clock gets,
// changes or loses. The rule core (ProcessClockStatistic) is a function of one clock's
// snapshot and the parameters, without store or clock, so its cases are plain tables; the
// service around it (worker_queue_statistic_service.hpp) loads the snapshot.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datetime.hpp"
#include "core/result.hpp"
#include "queue/queue_parameter.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/staff.hpp"

namespace spa::queue {

// Clock kinds (F_QUEUESTATE of a clock's statistics row).
inline constexpr int kClockTurn = 2;
inline constexpr int kClockNamed = 3;
inline constexpr int kClockAdded = 6;
inline constexpr int kClockSelected = 7;

// F_TYPE of a mixed-queueing row, and the remarks of turns it does not give.
inline constexpr const char* kVirtualMixedType = "混排自动加一轮";
inline constexpr const char* kMixedNoTurnOvertime = "加班时不增加混排轮数";
inline constexpr const char* kMixedNoTurnPlanAddClock = "排钟加钟不增加混排轮数";

// What a bill operation writes and deletes for its clocks, on its own transaction.
struct WorkerQueueStatisticSaveDTO {
  std::vector<store::WorkerQueueStatistics> WorkerQueueStatisticsList;
  std::vector<store::WorkerQueueStatisticsH> WorkerQueueStatisticsHList;
  std::vector<store::VirtualStatistics> VirtualStatisticsList;
  std::vector<std::string> DeleteWorkerQueueStatisticsIDs;
  std::vector<std::string> DeleteWorkerQueueStatisticsHIDs;
  std::vector<std::string> DeleteVirtualStatisticsIds;

  // Appends another clock's rows and deletions.
  void Append(WorkerQueueStatisticSaveDTO other);
};

// One clock as loaded, with everything its statistics depend on.
struct ClockStatisticSnapshot {
  std::string shop_id;
  std::string user_id;
  store::ConsumeWorker clock;
  std::optional<store::Consume> item;  // the clock's item, when known
  std::string goods_id;
  double goods_amount = 0;
  store::Goods goods;  // empty when the goods id is empty
  store::HeadShip headship;
  // The clock's existing rows (empty when none) and mixed-queueing rows.
  std::optional<store::WorkerQueueStatistics> current;
  std::optional<store::WorkerQueueStatisticsH> history;
  std::vector<store::VirtualStatistics> virtuals;
  // The technician's queue row in the clock's headship (empty record when none).
  store::WorkerQueue worker_queue;
  // Headships the goods' turns also count in (the clock's own left out).
  std::vector<std::string> headship_mixeds;
  // Show ids of the technician on the existing row and on the clock, for the change remark.
  std::string old_worker_show_id;
  std::string new_worker_show_id;
};

inline constexpr const char* kStatisticsCounter = "T_WORKERQUEUESTATISTICS";
inline constexpr const char* kVirtualStatisticsCounter = "T_VIRTUALSTATISTICS";

// Draws a new key from the counter named (T_WORKERQUEUESTATISTICS, T_VIRTUALSTATISTICS).
using StatisticIdSource = std::function<Result<std::string>(std::string_view counter)>;

struct ClockStatisticOutcome {
  WorkerQueueStatisticSaveDTO save;
  // The technician was changed soon after the item started: its start time is cleared,
  // and the bill operation saves the item.
  bool clear_item_start = false;
};

// The clock's kind from its flags.
int ClockKind(const store::ConsumeWorker& clock, const ShopWorkerQueueParameterDTO& p);
// "优钟", "加班" or "正常" from the technician's queue row.
std::string StatisticType(const store::WorkerQueue& q);
// The queue row as the statistics see it: an overtime technician whose shift start time of
// day passed fewer than DontOverTimeMinute minutes ago, while the shop clock is outside the
// row's own time-of-day window, counts as not in overtime. Shift times are stored on
// 1900-01-01: only times of day are compared.
store::WorkerQueue EffectiveWorkerQueue(store::WorkerQueue q, const ShopWorkerQueueParameterDTO& p,
                                        core::WallTime now);
// Turns the clock counts for its row type and kind.
int TurnTime(const std::string& type, int kind, const store::ConsumeWorker& clock, const store::HeadShip& headship,
             int goods_fall_time, double amount, const ShopWorkerQueueParameterDTO& p);

// The rows one clock writes and deletes. Keys of new rows come from ids; its error ends
// the processing.
Result<ClockStatisticOutcome> ProcessClockStatistic(const ClockStatisticSnapshot& s,
                                                    const ShopWorkerQueueParameterDTO& p, core::WallTime now,
                                                    const StatisticIdSource& ids);

}  // namespace spa::queue
