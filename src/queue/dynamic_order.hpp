#pragma once
// The dynamic queue: a technician's place in a headship follows the start times of their
// clocks. Whoever starts a clock goes behind everybody who started earlier; a cancelled
// clock gives the old place back; named and overtime clocks can be set not to move anyone;
// priority technicians go in front, stopped ones to the very back, and with the
// shift-change model those off duty wait behind those on duty in the order of their shift.
#include "core/datetime.hpp"
#include "queue/queue_picture.hpp"

namespace spa::queue {

// Orders picture.rows (after state maintenance), comparing them with picture.loaded to
// find what happened to each technician's clocks. Pure: now is the shop's wall clock.
QueueChanges OrderDynamic(const QueuePicture& picture, core::WallTime now);

}  // namespace spa::queue
