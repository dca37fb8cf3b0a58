#pragma once
// POST /consume-order/modify-consume: one operation on a bill item.
#include <memory>

#include "bill/bill_consume_service.hpp"
#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "http/routes.hpp"

namespace spa::bill {

void RegisterBillConsumeRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

// The service with the server's notices, technician announcements and worker pool.
std::shared_ptr<BillConsumeService> ServerBillConsumeService(std::shared_ptr<store::Database> db);

// The body: keys match exactly or ignoring case. A value of the wrong kind is a reading
// error (the unreadable-body answer).
Result<BillConsumeDTO> ReadBillConsumeDTO(const Json& j);
const core::RecordDoc& BillConsumeDoc();
// The checks of a read body: the four keys present and at most 50 characters, and a known
// operation type. A failure gets the invalid-parameter answer.
Result<void> CheckBillConsumeDTO(const BillConsumeDTO& d);

}  // namespace spa::bill
