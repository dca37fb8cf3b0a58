#pragma once
// The endpoints of groups, room and hand brand changes and combination of bills.
#include <memory>

#include "http/routes.hpp"

namespace spa::bill {

void RegisterBillGroupRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

}  // namespace spa::bill
