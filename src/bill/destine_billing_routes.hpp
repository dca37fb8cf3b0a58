#pragma once
// POST /destine_billing: a bill opened from a reservation.
#include <memory>

#include "bill/bill_service.hpp"
#include "http/routes.hpp"

namespace spa::bill {

void RegisterDestineBillingRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env,
                                  std::shared_ptr<Bill> bill);

}  // namespace spa::bill
