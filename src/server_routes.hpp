#pragma once
// The server's route table: the frame's middleware and groups, with every area's endpoints.
#include <memory>

#include "http/router.hpp"
#include "http/routes.hpp"

namespace spa::server {

std::shared_ptr<http::Router> BuildRouter(std::shared_ptr<const http::ServerEnv> env);

}  // namespace spa::server
