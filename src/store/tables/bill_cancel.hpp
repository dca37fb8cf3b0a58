#pragma once
// Removing a cancelled bill from the live tables, after ArchiveReceive copied it.
#include <cstddef>
#include <string>

#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::store {

// On the caller's transaction, in this order: the queue statistics rows (current and
// cleared) and the mixed-queueing rows of the bill's clocks, then the bill row itself while
// it is still open. Items and clocks stay: every read of open bills joins the bill row.
// Returns how many bill rows went (0: the bill was gone or settled meanwhile).
Result<std::size_t> RemoveCancelledReceive(Db db, const std::string& receive_id);

}  // namespace spa::store
