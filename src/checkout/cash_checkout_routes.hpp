#pragma once
// POST /api/v1/bill/checkout (settle) and POST /api/v1/update_checkout (reopen a checkout
// changed at the cloud).
#include <memory>

#include "checkout/cash_checkout.hpp"
#include "http/routes.hpp"

namespace spa::checkout {

// The hooks give the room operation, the notices and the commission rule of the bill area.
void RegisterCashCheckoutRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env,
                                CashCheckoutHooks hooks);

}  // namespace spa::checkout
