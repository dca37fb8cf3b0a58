#pragma once
// The shop's system values as terminals read them.
#include <memory>

#include "http/routes.hpp"

namespace spa::catalogue {
// GET /api/v1/system and GET /api/v1/shop-system-parameter.
void RegisterSystemRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);
}  // namespace spa::catalogue
