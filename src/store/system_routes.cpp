#include "store/system_routes.hpp"

namespace spa::store {
void RegisterSystemRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {}
}  // namespace spa::store
