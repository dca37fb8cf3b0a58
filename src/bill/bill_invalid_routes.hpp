#pragma once
// The endpoints of bill cancellation and of the archive of cancelled bills.
#include <memory>

#include "http/routes.hpp"

namespace spa::bill {

void RegisterBillInvalidRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

}  // namespace spa::bill
