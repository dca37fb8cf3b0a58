// The composition root of the route table: the one place that knows every area.
#include "server_routes.hpp"

#include <cstdlib>
#include <stdexcept>

#include "bill/bill_consume_routes.hpp"
#include "bill/bill_consume_worker_service.hpp"
#include "bill/bill_group_routes.hpp"
#include "bill/bill_invalid_routes.hpp"
#include "bill/bill_query_routes.hpp"
#include "bill/bill_routes.hpp"
#include "bill/checkout_worker_routes.hpp"
#include "bill/consume_worker_routes.hpp"
#include "bill/room_generate_service.hpp"
#include "bill/room_operating_service.hpp"
#include "bill/room_routes.hpp"
#include "catalogue/catalogue_routes.hpp"
#include "catalogue/system_routes.hpp"
#include "checkout/accredit_routes.hpp"
#include "checkout/cash_calc_routes.hpp"
#include "checkout/cash_checkout_routes.hpp"
#include "checkout/cash_routes.hpp"
#include "checkout/online_pay_routes.hpp"
#include "checkout/supplement_routes.hpp"
#include "http/middleware.hpp"
#include "http/openapi.hpp"
#include "http/routes.hpp"
#include "messaging/async_task_service.hpp"
#include "messaging/voice_routes.hpp"
#include "queue/destine_routes.hpp"
#include "queue/prior_queue_routes.hpp"
#include "queue/queue_routes.hpp"

namespace spa::server {

using http::Context;
using http::Doc;
using http::Group;
using http::Router;
using http::ServerEnv;

std::shared_ptr<Router> BuildRouter(std::shared_ptr<const ServerEnv> env) {
  auto router = std::make_shared<Router>();
  router->Use(http::AccessLog());
  router->Use(http::Recovery());
  router->Use(http::Cors());
  Group& root = router->Root();
  Group& api = router->NewGroup("/api/v1");
  api.Guard(http::TokenCheck(env->settings.app.jwt_secret));
  Group& z8 = router->NewGroup("/api/z8");
  auto login = http::MakeLoginCheck(*env);
  // The API reference, made from the finished table (this route included) at the end.
  auto reference = std::make_shared<std::string>();
  root.GET("/openapi.json", Doc("openapi").Media("application/json").Summary("This API reference."),
           [reference](Context& c) { c.reply().Write(200, "application/json; charset=utf-8", *reference); });
  http::RegisterAuthRoutes(root, api, env, login);
  catalogue::RegisterSystemRoutes(api, env);
  queue::RegisterQueueParameterRoutes(api, env);
  queue::RegisterWorkerQueueRoutes(api, env);
  queue::RegisterQueueReportRoutes(api, env);
  catalogue::RegisterCatalogueRoutes(root, api, z8, env);
  voice::RegisterVoiceRoutes(api, env);
  checkout::RegisterAccreditRoutes(api, env, login);
  checkout::RegisterCardTypeRoutes(api, env);
  checkout::RegisterOnlinePayRoutes(api, env);
  // Every payment change ends with the bills' refresh: promotion lines, prices, room state notice.
  checkout::RegisterCashRoutes(api, env, checkout::MakeRefreshBills(env));
  checkout::RegisterCashCalcRoutes(api, env);
  checkout::RegisterSupplementRoutes(api, env);
  bill::RegisterConsumeWorkerRoutes(api, env);
  bill::RegisterBillConsumeRoutes(api, env);
  queue::RegisterPriorQueueRoutes(api, env);
  queue::RegisterDestineRoutes(api, env);
  // Room state changes start the shop's board regeneration after their commit.
  bill::RegisterRoomRoutes(root, api, env, [](const std::string& shop) { bill::StartRoomStateRegeneration(shop); });
  // The technician change after checkout matches technicians as the change of open bills does.
  bill::RegisterCheckoutWorkerRoutes(api, env, bill::CheckoutTechnicianChange(bill::ServerConsumeWorkerService(env->db)));
  bill::RegisterBillQueryRoutes(api, env);
  bill::RegisterBillInvalidRoutes(api, env);
  bill::RegisterBillRoutes(api, env);
  // Settlement frees the rooms through the room operation and pays commissions by the bill
  // area's template rule.
  {
    auto rooms = std::make_shared<bill::RoomOperatingService>(
        env->db, [](const std::string& shop) { bill::StartRoomStateRegeneration(shop); });
    checkout::CashCheckoutHooks hooks;
    hooks.set_room_state = [rooms](const std::string& room, std::string_view state, const std::string& user,
                                   const std::string& shop) -> Result<void> {
      bill::RoomOperatingDTO d;
      d.room_id = room;
      d.operation_type = bill::kSetState;
      d.operation_value = std::string(state);
      d.user_id = user;
      d.shop_id = shop;
      return rooms->ModifyRoom(d);
    };
    hooks.notice = [](const std::string& shop, int flags) { messaging::NoticeUpdateByBill(shop, flags); };
    hooks.update_goods_deduct = [](store::ConsumeWorker& c, const store::GoodsDeductDetail& row) {
      bill::UpdateGoodsDeduct(c, row);
    };
    checkout::RegisterCashCheckoutRoutes(api, env, std::move(hooks));
  }
  bill::RegisterBillGroupRoutes(api, env);
  // A deliberate fault, for checking failure recovery against the real binary.
  if (const char* f = std::getenv("SPA_FAULT_ROUTE"); f && std::string_view(f) == "1") {
    root.GET("/debug/fault", Doc("debug.Fault").Summary("Fails on purpose (only with SPA_FAULT_ROUTE=1)."),
             [](Context&) -> void { throw std::runtime_error("deliberate fault"); });
  }
  *reference = http::OpenApiDocument(*router);
  return router;
}

}  // namespace spa::server
