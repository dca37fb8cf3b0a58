#pragma once
// The fixed-order queue: each headship has a base order (F_ORIGINALINDEX) and technicians
// rotate by the turns they served in the business day, fewer turns first, equal turns in
// base order; idle priority technicians go in front of everyone. A stopped technician
// passed over while stopped is charged a skipped turn ("跳钟"), so stopping gains no place.
#include "core/datetime.hpp"
#include "queue/queue_picture.hpp"

namespace spa::queue {

// Orders picture.rows (after state maintenance). Pure: now is the shop's wall clock, used
// for the skipped-turn rows and the plus-turn rules' activation.
QueueChanges OrderFixed(const QueuePicture& picture, core::WallTime now);

}  // namespace spa::queue
