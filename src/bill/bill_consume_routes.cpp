#include "bill/bill_consume_routes.hpp"

#include <cmath>

#include "app/tasks.hpp"
#include "bill/consume_worker_routes.hpp"
#include "http/envelope.hpp"
#include "messaging/async_task_service.hpp"
#include "core/json_member.hpp"

namespace spa::bill {
namespace {

Result<void> Int(const Json& j, std::string_view key, int& out) {
  const Json* v = core::FindMember(j, key);
  if (!v || v->is_null()) return {};
  if (v->is_number_integer() || v->is_number_unsigned()) {
    if (v->is_number_unsigned() ? v->get<std::uint64_t>() <= 2147483647ULL
                                : (v->get<std::int64_t>() >= -2147483648LL && v->get<std::int64_t>() <= 2147483647LL)) {
      out = static_cast<int>(v->get<std::int64_t>());
      return {};
    }
  }
  return Fail(Error::Validation("json: " + std::string(key) + " must be an integer"));
}

}  // namespace

Result<BillConsumeDTO> ReadBillConsumeDTO(const Json& j) {
  if (!j.is_object()) return Fail(Error::Validation("json: the body must be an object"));
  BillConsumeDTO d;
  for (auto [key, out] : {std::pair<const char*, std::string*>{"consumeId", &d.ConsumeID},
                          {"receiveId", &d.ReceiveID},
                          {"operationValue", &d.OperationValue},
                          {"extendOperationValue", &d.ExtendOperationValue},
                          {"userId", &d.UserID},
                          {"shopId", &d.ShopID}})
    if (auto r = core::ReadTextMember(j, key, *out); !r) return Fail(r.error());
  for (auto [key, out] : {std::pair<const char*, int*>{"version", &d.Version},
                          {"operationType", &d.OperationType},
                          {"extendOperationType", &d.ExtendOperationType}})
    if (auto r = Int(j, key, *out); !r) return Fail(r.error());
  return d;
}

Result<void> CheckBillConsumeDTO(const BillConsumeDTO& d) {
  for (const auto* v : {&d.ConsumeID, &d.ReceiveID, &d.UserID, &d.ShopID})
    if (v->empty() || v->size() > 50) return Fail(Error::Validation(kInvalidOperation));
  if (!IsConsumeOperation(d.OperationType)) return Fail(Error::Validation(kInvalidOperation));
  return {};
}

std::shared_ptr<BillConsumeService> ServerBillConsumeService(std::shared_ptr<store::Database> db) {
  BillConsumeService::Hooks hooks;
  hooks.notice = [](const std::string& shop, int flags) { messaging::NoticeUpdateByBill(shop, flags); };
  hooks.spawn = [](std::function<void()> f) { app::Go(std::move(f)); };
  auto workers = ServerConsumeWorkerService(db);
  return std::make_shared<BillConsumeService>(std::move(db), std::move(workers), std::move(hooks));
}

void RegisterBillConsumeRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  auto service = ServerBillConsumeService(env->db);
  api.POST("/consume-order/modify-consume", [service](http::Context& c) {
    http::AppContext a(c, "billConsumeService.ModifyConsume");
    auto body = Json::parse(c.req().body, nullptr, false);
    if (body.is_discarded()) return a.BadRequest();
    auto dto = ReadBillConsumeDTO(body);
    if (!dto) return a.BadRequest();
    if (auto r = CheckBillConsumeDTO(*dto); !r) return a.BadRequest(kInvalidOperation);
    if (auto r = service->ModifyConsume(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });
}

}  // namespace spa::bill
