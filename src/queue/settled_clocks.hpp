#pragma once
// The two aggregates of the day the queue reads on every update and every view: the latest
// clock times per technician and headship (the dynamic queue) and the named clocks of the
// business window (the view). Over the bills that are not open they change only when such a
// bill's rows change, so on the embedded database they are kept in memory per bill, and each
// read asks the database only for the open bills and for the bills the change log names since
// the last read (schema/sqlite/015_settled_marks.sql). The cost of a read then follows the
// open bills and the bills changed since, not the day's settled bills.
//
// Same answers as the whole aggregate: every kept figure is per bill and is replaced whole
// when its bill shows up in the log, and the open bills, the logged bills and the log's end
// are read in one statement, so a bill settled or reopened meanwhile is counted exactly once.
// Used whole (the plain query) on SQL Server, inside a transaction, when times count only
// before now, and on a database not held by a shared pointer.
#include <map>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "queue/queue_picture.hpp"
#include "store/database.hpp"
#include "store/tables/queue.hpp"

namespace spa::queue {

// store::ListClockTimes, with the settled bills' part kept.
Result<std::vector<store::WorkerQueueStatisticsExtend>> LoadClockTimes(store::Db db, const std::string& shop_id,
                                                                      const store::ClockTimesOptions& options);

// Named clocks per worker and headship: the sum of the item amounts of the named clocks of
// the shop's bills entered in the window (both bounds included), cut to whole clocks.
Result<std::map<WorkerHeadship, int>> LoadNamedClocks(store::Db db, const std::string& shop_id,
                                                      const store::TimeWindow& window);

// Removes the log's entries every kept figure of this database has read, on the caller's
// write transaction (the queue update's save). Nothing on SQL Server or before any read.
Result<void> TrimSettledLog(store::Db db);

// The same two from the plain aggregate queries, never kept: what the kept figures must equal.
Result<std::map<WorkerHeadship, int>> LoadNamedClocksWhole(store::Db db, const std::string& shop_id,
                                                           const store::TimeWindow& window);

}  // namespace spa::queue
