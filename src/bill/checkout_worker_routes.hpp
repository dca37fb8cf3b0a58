#pragma once
// POST /api/v1/checkout/update_worker: the technician change of a checked-out item.
#include <memory>

#include "bill/checkout_worker_service.hpp"
#include "http/routes.hpp"

namespace spa::bill {

void RegisterCheckoutWorkerRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env,
                                  AppendOrUpdateConsumeWorkerFn append_or_update);

}  // namespace spa::bill
