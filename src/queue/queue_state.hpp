#pragma once
// State maintenance of the queue rows from the technicians' shift times: reservation hold,
// on duty or overtime, break, near off duty. Pure: now is the shop's wall clock.
#include "core/datetime.hpp"
#include "queue/queue_picture.hpp"

namespace spa::queue {

// Applies the rules to every row of picture.rows.
void MaintainStates(QueuePicture& picture, core::WallTime now);

}  // namespace spa::queue
