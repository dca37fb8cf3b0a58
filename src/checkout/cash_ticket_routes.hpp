#pragma once
// The ticket endpoints: looking a ticket or an online coupon up before use, and the shop's
// ticket types.
#include <memory>

#include "checkout/cash_ticket.hpp"
#include "http/routes.hpp"

namespace spa::checkout {

// POST /ticket/check and GET /ticket-type/all/:shopid.
void RegisterTicketRoutes(http::Group& api, std::shared_ptr<CashTicketService> service);

}  // namespace spa::checkout
