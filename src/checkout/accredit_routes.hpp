#pragma once
// Temporary authorization by a supervisor, and the member card type lookups.
#include <memory>

#include "http/routes.hpp"

namespace spa::checkout {

void RegisterAccreditRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env,
                            std::shared_ptr<http::LoginCheck> login);
void RegisterCardTypeRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

}  // namespace spa::checkout
