#pragma once
// The change set of a bill operation and SaveBill, which writes it on the operation's
// transaction. Every bill operation first collects what it wants written into one
// BillAssistDTO, then writes the whole set at once: the caller begins the transaction,
// calls SaveBill and commits, so a failed write leaves nothing of the set stored.
#include <memory>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "queue/queue_statistics.hpp"
#include "store/database.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/destine.hpp"
#include "store/tables/member.hpp"

namespace spa::bill {

struct BillAssistDTO {
  store::Receive Receive;        // the bill to write; empty id: none
  store::TeaBill TeaBill;        // a new tea bill; empty id: none
  store::Destine Destine;        // the reservation to write; empty id: none
  std::vector<store::Consume> Consumes;
  std::vector<store::ConsumeWorker> ConsumeWorkers;
  std::vector<store::ConsumeWorker> DeleteConsumeWorkers;
  std::vector<store::GratistConsume> GratistConsumes;
  std::vector<store::GoodsDeductDetail> GoodsDeductDetails;  // not written: no operation fills it
  queue::WorkerQueueStatisticSaveDTO StatisticSaveDTO;
  std::string UserID;
  std::string ShopID;
  std::string WorkerDeductStr;
  // Technicians removed, replaced and added by a technician change (announcements, log).
  std::string DeleteWorkerStr;
  std::string ChangeWorkerStr;
  std::string AddWorkerStr;
  // The assignments of a returned item. They stay stored (the item keeps its record of who
  // served it) and are only carried along for the cancellation announcement ("退技师").
  std::vector<store::ConsumeWorker> ReturnedConsumeWorkers;
};

// The payment helper service: the shared pool, and SaveBill on the caller's transaction.
class CashAssistService {
 public:
  explicit CashAssistService(std::shared_ptr<store::Database> db) : db_(std::move(db)) {}
  store::Database& Db() const { return *db_; }

  // Writes the set on tx, in this order: the bill, the items, the assignments and then the
  // assignments' deletions, the free items, the tea bill, the current statistics rows and
  // their deletions, the cleared ones and theirs, the mixed-queueing rows and theirs, every
  // statistics row of the deleted assignments, the reservation. Each row is written by key
  // (insert or update). Deletions listed in the set are always applied. The first failure
  // ends the writing and is returned unchanged; the caller then rolls tx back.
  Result<void> SaveBill(store::Tx& tx, const BillAssistDTO& set) const;

 private:
  std::shared_ptr<store::Database> db_;
};

// The same, for callers that hold a transaction but no service.
Result<void> SaveBill(store::Tx& tx, const BillAssistDTO& set);

}  // namespace spa::bill
