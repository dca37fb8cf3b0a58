#pragma once
// POST /cosume-order/add-bill (open a bill or add to one) and POST /edit-bill (the bill's own
// fields), and the reservation billing that opens its bill through the same façade.
#include <memory>

#include "bill/bill_service.hpp"
#include "http/routes.hpp"

namespace spa::bill {

void RegisterBillRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

// The façade with the server's item and technician services, room state, notices and pool.
std::shared_ptr<Bill> ServerBill(std::shared_ptr<store::Database> db);

// userId and shopId present and at most 50 characters.
Result<void> CheckReceiveDTO(const store::ReceiveDTO& d);

}  // namespace spa::bill
