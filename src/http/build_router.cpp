/*
 * Assembles the server's router: the middleware first, then the route groups, then each area's
 * routes registered on the groups they need. All of them share one ServerEnv through the shared
 * pointer.
 */
#include <cstdlib>
#include <stdexcept>

#include "bill/room_generate_service.hpp"
#include "bill/room_routes.hpp"
#include "bill/consume_worker_routes.hpp"
#include "queue/prior_queue_routes.hpp"
#include "catalogue/catalogue_routes.hpp"
#include "http/middleware.hpp"
#include "messaging/voice_routes.hpp"
#include "http/routes.hpp"
#include "queue/queue_routes.hpp"
#include "store/system_routes.hpp"

namespace spa::http {

std::shared_ptr<Router> BuildRouter(std::shared_ptr<const ServerEnv> env) {
  auto router = std::make_shared<Router>();
  router->Use(AccessLog());
  router->Use(Recovery());
  router->Use(Cors());
  Group& root = router->Root();
  Group& api = router->NewGroup("/api/v1");
  // The token check is put on the /api/v1 group only. The /auth route is registered on root
  // because a client calls it to get its token and has none yet.
  api.Guard(TokenCheck(env->settings.app.jwt_secret));
  Group& z8 = router->NewGroup("/api/z8");
  RegisterAuthRoutes(root, api, env);
  store::RegisterSystemRoutes(api, env);
  queue::RegisterQueueParameterRoutes(api, env);
  queue::RegisterWorkerQueueRoutes(api, env);
  queue::RegisterQueueReportRoutes(api, env);
  catalogue::RegisterCatalogueRoutes(root, api, z8, env);
  voice::RegisterVoiceRoutes(api, env);
  bill::RegisterConsumeWorkerRoutes(api, env);
  queue::RegisterPriorQueueRoutes(api, env);
  // Room state changes start the shop's board regeneration after their commit.
  bill::RegisterRoomRoutes(root, api, env, [](const std::string& shop) { bill::StartRoomStateRegeneration(shop); });
  // A deliberate fault, for checking failure recovery against the real binary.
  if (const char* f = std::getenv("SPA_FAULT_ROUTE"); f && std::string_view(f) == "1") {
    // The variable is read once, while the router is built, so changing it later has no effect on
    // a running server. Any value other than exactly "1" leaves the route out.
    root.GET("/debug/fault", [](Context&) -> void { throw std::runtime_error("deliberate fault"); });
  }
  return router;
}

}  // namespace spa::http
