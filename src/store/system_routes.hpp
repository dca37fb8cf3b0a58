#pragma once
#include <memory>

#include "http/routes.hpp"

namespace spa::store {
// GET /api/v1/system and GET /api/v1/shop-system-parameter.
void RegisterSystemRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);
}  // namespace spa::store
