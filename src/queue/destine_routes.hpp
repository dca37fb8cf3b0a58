#pragma once
// The reservation endpoints: list, counts, append, modify and cancel.
#include <memory>

#include "http/routes.hpp"

namespace spa::queue {

void RegisterDestineRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env);

}  // namespace spa::queue
