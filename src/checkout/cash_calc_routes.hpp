#pragma once
// The checkout calculation's endpoints: the amount still due (count-money) and the manual
// refresh of bills (promotion lines, pricing, room state notice).
#include <memory>

#include "checkout/refresh_bills.hpp"
#include "http/routes.hpp"

namespace spa::checkout {

// POST /bill/count-money and POST /bill/manual.
void RegisterCashCalcRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

// The server's refresh of bills after a payment change, with the change notice through the
// MQTT fan-out. Call it on the worker pool.
RefreshBillsFn MakeRefreshBills(std::shared_ptr<const http::ServerEnv> env);

}  // namespace spa::checkout
