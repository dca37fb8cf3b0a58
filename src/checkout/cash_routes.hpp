#pragma once
// The payment endpoints: adding, cancelling and listing the payment lines of bills, and the
// WeChat scan-to-pay link.
#include <memory>

#include "checkout/refresh_bills.hpp"
#include "http/routes.hpp"

namespace spa::checkout {

// POST /consume-order/append-payment, /consume-order/cancel-payment, /consume-order/payment
// and /consume/wx-pay-url. refresh runs after every payment change (the bills' promotion
// lines, prices and the room state notice).
void RegisterCashRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env, RefreshBillsFn refresh);

}  // namespace spa::checkout
