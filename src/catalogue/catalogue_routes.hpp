#pragma once
// Catalogue, picture and in-room device lookups.
#include <memory>

#include "http/routes.hpp"

namespace spa::catalogue {

void RegisterCatalogueRoutes(http::Group& root, http::Group& api, http::Group& z8,
                             std::shared_ptr<const http::ServerEnv> env);

}  // namespace spa::catalogue
