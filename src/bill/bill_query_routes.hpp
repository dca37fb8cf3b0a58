#pragma once
// The bill endpoints: the detail of open bills, the search, the open bills with their
// consumption, the hand brand list, and the tea operations.
#include <memory>

#include "http/routes.hpp"

namespace spa::bill {

void RegisterBillQueryRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

}  // namespace spa::bill
