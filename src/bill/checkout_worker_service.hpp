#pragma once
// The technician change of an item whose bill is already checked out. Such a bill lives in
// the chain's membership service, not in the shop database: the item and its clocks are read
// from the cloud, changed in memory by the usual technician change, their queue statistics
// recomputed, and the result written back to the cloud. Nothing is written locally (keys
// drawn for new clocks stay spent), and no change log, notice or announcement follows.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bill/bill_save_service.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "store/database.hpp"

namespace spa::bill {

// The request fields this change reads itself; the wanted technicians stay in the body,
// which goes to the technician change as the terminal sent it.
struct CheckoutWorkerRequest {
  std::string consume_id;  // consumeId
  std::string receive_id;  // receiveId
  std::string user_id;     // userId
  std::string shop_id;     // shopId
  std::string token;       // token: the membership service's, sent as "Authorization"; never logged
};
// Reads those fields (each missing one stays empty); a body that is not a JSON object, or a
// field of the wrong kind, is a validation error.
Result<CheckoutWorkerRequest> ReadCheckoutWorkerRequest(const Json& body);

// The technician change of one item on a change set: matches the wanted technicians of the
// request body against the stored clocks, fills set.Consumes (the item with its commission
// text), set.ConsumeWorkers and set.DeleteConsumeWorkers. It is the one the technician change
// of open bills uses (appendOrUpdateConsumeWorker); wire it as
//   [](const Json& body, const store::Consume& item, const std::vector<store::ConsumeWorker>& stored,
//      BillAssistDTO& set) { dto = <read body>; dto.Consume = item; dto.ConsumeWorkerList = stored;
//                            return AppendOrUpdateConsumeWorker(dto, set); }
using AppendOrUpdateConsumeWorkerFn =
    std::function<Result<void>(const Json& body, const store::Consume& item,
                               const std::vector<store::ConsumeWorker>& stored, BillAssistDTO& set)>;

class CheckoutWorkerService {
 public:
  CheckoutWorkerService(std::shared_ptr<store::Database> db, AppendOrUpdateConsumeWorkerFn append_or_update)
      : db_(std::move(db)), append_or_update_(std::move(append_or_update)) {}

  // Every failure (parameters, cloud read, technician change, statistics, cloud write) ends
  // the call with its text; the cloud's refusal of the write is such a failure.
  Result<void> ModifyConsumeWorkerWithCheckout(const CheckoutWorkerRequest& req, const Json& body) const;

  // Tests: the trusted authorities of the cloud calls (default: Deploy.ini [Cloud] CaFile).
  std::string ca_file;

 private:
  std::shared_ptr<store::Database> db_;
  AppendOrUpdateConsumeWorkerFn append_or_update_;
};

}  // namespace spa::bill
