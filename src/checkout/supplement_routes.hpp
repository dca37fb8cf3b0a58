#pragma once
// The member card recharge endpoints.
#include <memory>

#include "http/routes.hpp"

namespace spa::checkout {

// POST /supplement/add, /update, /delete, /pay, /cancel-pay, /confirm and
// GET /supplement/list, /supplement/one.
void RegisterSupplementRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

}  // namespace spa::checkout
