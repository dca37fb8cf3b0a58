#pragma once
#include <memory>

#include "http/routes.hpp"

namespace spa::queue {
// The queue parameter endpoints and the daily arrangement set-ups.
void RegisterQueueParameterRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);
}  // namespace spa::queue
