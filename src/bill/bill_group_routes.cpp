/*
 * Binds four POST endpoints to one shared BillGroupService: forming and cancelling a group, moving
 * bills to another room or hand brand, and combining bills. Each handler reads the JSON body into
 * its DTO, calls one service method and answers either the service's error or success. The two
 * group endpoints also pass CheckGroup before the service runs.
 */
#include "bill/bill_group_routes.hpp"

#include "bill/bill_group_service.hpp"
#include "bill/room_generate_service.hpp"
#include "http/envelope.hpp"
#include "http/json_body.hpp"
#include "messaging/async_task_service.hpp"

namespace spa::bill {
namespace {

// A group request without operator or shop: "参数不正确".
bool CheckGroup(http::AppContext& a, const GroupReceiveDTO& dto) {
  // Only userId and shopId are checked here. A body naming neither bills nor hand brands passes,
  // and the service decides what that means.
  if (auto why = CheckGroupReceive(dto); !why.empty()) {
    http::MarkErrors({{"GroupReceiveDTO", why}});
    a.Response(500, http::kError, "参数不正确");
    // The answer is already written at this point, so a caller that gets false must return without
    // responding again.
    return false;
  }
  return true;
}

}  // namespace

void RegisterBillGroupRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  // The handlers capture this shared_ptr by value, which keeps the service alive as long as the
  // routes.
  auto service = std::make_shared<BillGroupService>(
      env->db, [](const std::string& shop) { StartRoomStateRegeneration(shop); },
      [](const std::string& shop, int flags) { messaging::NoticeUpdateByBill(shop, flags); });

  api.POST("/consume-order/group",
           http::Doc("billReceiveService.GroupReceive")
               .Takes(GroupReceiveDoc())
               .Answers(http::Value(core::DocKind::kText)),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadGroupReceiveDTO);
    if (!dto || !CheckGroup(a, *dto)) return;
    auto group = service->GroupReceive(*dto);
    if (!group) return a.Fail(group.error());
    a.Response(200, http::kSuccess, *group);
  });

  api.POST("/consume-order/cancel-group",
           http::Doc("billReceiveService.CancelGroupReceive").Takes(GroupReceiveDoc()), [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadGroupReceiveDTO);
    if (!dto || !CheckGroup(a, *dto)) return;
    if (auto r = service->CancelGroupReceive(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });

  api.POST("/bill/transfer-room", http::Doc("billReceiveService.ChangeReceive").Takes(ReceiveChangeDoc()),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadReceiveChangeDTO);
    // No CheckGroup here: the service accepts an empty shop and takes it from the bills.
    if (!dto) return;
    if (auto r = service->ChangeReceive(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });

  api.POST("/bill/combine",
           http::Doc("billReceiveService.CombinationReceive").Takes(CombinationReceiveDoc()),
           [service](http::Context& c) {
    http::AppContext a(c);
    auto dto = http::ReadJsonBody(a, ReadCombinationReceiveDTO);
    if (!dto) return;
    if (auto r = service->CombinationReceive(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });
}

}  // namespace spa::bill
