#pragma once
// The technician change of a bill item and a technician's unfinished clocks.
#include <memory>

#include "bill/bill_consume_worker_service.hpp"
#include "bill/checkout_worker_service.hpp"
#include "core/record_doc.hpp"
#include "http/routes.hpp"

namespace spa::bill {

void RegisterConsumeWorkerRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

// The service with the server's notices, voice connection and worker pool.
std::shared_ptr<BillConsumeWorkerService> ServerConsumeWorkerService(std::shared_ptr<store::Database> db);

// The body of POST /consume-order/modify-consume-worker; keys match exactly or ignoring case.
Result<BillConsumeWorkerDTO> ReadBillConsumeWorker(const Json& j);
const core::RecordDoc& BillConsumeWorkerDoc();

// The technician matching of a settled item's change: the same as for an open bill's item,
// on the item and clocks read from the cloud record.
AppendOrUpdateConsumeWorkerFn CheckoutTechnicianChange(std::shared_ptr<BillConsumeWorkerService> service);

}  // namespace spa::bill
