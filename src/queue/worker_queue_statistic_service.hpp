#pragma once
// Queue statistics of a bill operation's clocks: loads each clock's snapshot, applies the
// rules of queue_statistics.hpp and collects what the operation then writes through
// SaveBill on its own transaction. Reads and key allocation run on db (pass the
// operation's transaction).
#include <string>
#include <vector>

#include "core/result.hpp"
#include "queue/queue_statistics.hpp"
#include "store/database.hpp"

namespace spa::queue {

// For every clock, in order, whose item is among items (others are skipped). An item whose
// start time the rules clear (technician changed right after the start) is changed in
// items; the caller saves it. The first error ends the work and is returned.
Result<WorkerQueueStatisticSaveDTO> GenerateWorkerQueueStatistic(store::Db db, std::vector<store::Consume>& items,
                                                                 const std::vector<store::ConsumeWorker>& clocks,
                                                                 const std::string& shop_id,
                                                                 const std::string& user_id);

// The same for the clocks of one item of a bill already checked out: each clock's current
// row is taken from current_rows (by clock id), cleared and mixed-queueing rows are not read.
Result<WorkerQueueStatisticSaveDTO> GenerateWorkerQueueStatisticWithCheckout(
    store::Db db, store::Consume& item, const std::vector<store::ConsumeWorker>& clocks,
    const std::vector<store::WorkerQueueStatistics>& current_rows, const std::string& shop_id,
    const std::string& user_id);

}  // namespace spa::queue
