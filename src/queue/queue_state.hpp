#pragma once
// State maintenance of the queue rows from the technicians' shift times: reservation hold,
// on duty or overtime, break, near off duty. Pure: now is the shop's wall clock.
#include <vector>

#include "core/datetime.hpp"
#include "queue/queue_picture.hpp"

namespace spa::queue {

// Applies the rules to every row of picture.rows.
void MaintainStates(QueuePicture& picture, core::WallTime now);

// Whether an open reservation holds its technicians at now: from its start to its end, both
// included (to the second). One stored without an end ends delay_minutes after its start; one
// whose end is not after its start (no hold minutes) holds from its start until it is billed
// or cancelled; one without a start holds nothing.
bool DestineHolds(const store::CurrentDestineWorker& d, core::WallTime now, int delay_minutes);
// The entries of reservations that hold at now, in their order.
std::vector<store::CurrentDestineWorker> HoldingDestineWorkers(std::vector<store::CurrentDestineWorker> all,
                                                               core::WallTime now, int delay_minutes);

}  // namespace spa::queue
