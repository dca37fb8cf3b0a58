/*
 * Stores a collected change set through the table functions, bound to the transaction of the
 * caller, and neither commits nor rolls back. Lists run through two small helpers that end at the
 * first failure, which leaves the earlier writes pending until the caller drops the transaction.
 * Empty lists and single records without an id write nothing, so operations that fill just part of
 * the set can use the same function.
 */
#include "bill/bill_save_service.hpp"

namespace spa::bill {
namespace {

// Hands the rows to write in list order and returns its first error; an empty list succeeds.
template <typename T, typename F>
Result<void> EachRow(const std::vector<T>& rows, F write) {
  for (const auto& row : rows)
    if (auto r = write(row); !r) return Fail(r.error());
  return {};
}

// The counterpart for deletions, where the set carries bare keys instead of rows.
template <typename F>
Result<void> EachId(const std::vector<std::string>& ids, F remove) {
  for (const auto& id : ids)
    if (auto r = remove(id); !r) return Fail(r.error());
  return {};
}

}  // namespace

Result<void> SaveBill(store::Tx& tx, const BillAssistDTO& set) {
  using store::StatisticsStore;
  // The table functions take a Db; made from tx, it puts their writes inside the transaction.
  store::Db db(tx);
  if (!set.Receive.id.empty())
    if (auto r = store::SaveReceive(db, set.Receive); !r) return r;
  if (auto r = EachRow(set.Consumes, [&](const store::Consume& c) { return store::SaveConsume(db, c); }); !r) return r;
  if (auto r = EachRow(set.ConsumeWorkers, [&](const store::ConsumeWorker& c) { return store::SaveConsumeWorker(db, c); });
      !r)
    return r;
  // Runs after the saves, so an assignment found in both lists ends up deleted.
  if (auto r = EachRow(set.DeleteConsumeWorkers,
                       [&](const store::ConsumeWorker& c) { return store::DeleteConsumeWorkerByID(db, c.id); });
      !r)
    return r;
  if (auto r = EachRow(set.GratistConsumes,
                       [&](const store::GratistConsume& g) { return store::SaveGratistConsume(db, g); });
      !r)
    return r;
  if (!set.TeaBill.id.empty())
    if (auto r = store::SaveTeaBill(db, set.TeaBill); !r) return r;

  const auto& st = set.StatisticSaveDTO;
  // Both stores get the same treatment, rows first and deletions second, so a key listed in both
  // ends up gone.
  for (auto which : {StatisticsStore::kCurrent, StatisticsStore::kHistory}) {
    const auto& rows = which == StatisticsStore::kCurrent ? st.WorkerQueueStatisticsList : st.WorkerQueueStatisticsHList;
    const auto& gone =
        which == StatisticsStore::kCurrent ? st.DeleteWorkerQueueStatisticsIDs : st.DeleteWorkerQueueStatisticsHIDs;
    if (auto r = EachRow(rows, [&](const store::WorkerQueueStatistics& s) {
          return store::SaveWorkerQueueStatistics(db, which, s);
        });
        !r)
      return r;
    if (auto r = EachId(gone, [&](const std::string& id) { return store::DeleteStatisticsByID(db, which, id); }); !r)
      return r;
  }
  if (auto r = EachRow(st.VirtualStatisticsList,
                       [&](const store::VirtualStatistics& v) { return store::SaveVirtualStatistics(db, v); });
      !r)
    return r;
  if (auto r = EachId(st.DeleteVirtualStatisticsIds,
                      [&](const std::string& id) { return store::DeleteVirtualStatisticsByID(db, id); });
      !r)
    return r;
  // A removed clock takes its turns along: the technician taken off an item loses the turn.
  if (auto r = EachRow(set.DeleteConsumeWorkers,
                       [&](const store::ConsumeWorker& c) { return store::DeleteStatisticsOfRemovedClock(db, c.id); });
      !r)
    return r;

  if (!set.Destine.id.empty())
    if (auto r = store::SaveDestine(db, set.Destine); !r) return r;
  return {};
}

// The bill:: is needed: inside the class the plain name finds this method first, and it would call
// itself without end.
Result<void> CashAssistService::SaveBill(store::Tx& tx, const BillAssistDTO& set) const {
  return bill::SaveBill(tx, set);
}

}  // namespace spa::bill
