/*
 * Connects the consume-order endpoint to BillConsumeService. A request body is parsed as JSON,
 * read into a BillConsumeDTO through one record description, checked, and handed to the service,
 * whose error becomes the answer if it fails. The service is built once at registration, with
 * hooks for notices and background work.
 */
#include "bill/bill_consume_routes.hpp"

#include "app/tasks.hpp"
#include "bill/consume_worker_routes.hpp"
#include "http/envelope.hpp"
#include "messaging/async_task_service.hpp"
#include "core/record.hpp"

namespace spa::bill {
namespace {

// Built on first use and then shared: the reader and the endpoint's documentation use the same
// field list, so a field changed here changes in both.
const core::Record<BillConsumeDTO>& BillConsumeRecord() {
  using D = BillConsumeDTO;
  static const core::Record<D> r("BillConsumeDTO",
                                 {
                                     core::Field<&D::ConsumeID>("consumeId", core::kRequired, 50),
                                     core::Field<&D::ReceiveID>("receiveId", core::kRequired, 50),
                                     core::Field<&D::Version>("version"),
                                     core::Field<&D::OperationType>("operationType"),
                                     core::Field<&D::OperationValue>("operationValue"),
                                     core::Field<&D::ExtendOperationType>("extendOperationType"),
                                     core::Field<&D::ExtendOperationValue>("extendOperationValue"),
                                     core::Field<&D::UserID>("userId", core::kRequired, 50),
                                     core::Field<&D::ShopID>("shopId", core::kRequired, 50),
                                 },
                                 true);
  return r;
}

}  // namespace

const core::RecordDoc& BillConsumeDoc() { return BillConsumeRecord().Doc(); }

Result<BillConsumeDTO> ReadBillConsumeDTO(const Json& j) {
  if (!j.is_object()) return Fail(Error::Validation("json: the body must be an object"));
  BillConsumeDTO d;
  // Keeps only the message of the record's error and returns it as a validation error.
  if (auto r = BillConsumeRecord().ReadInto(j, d); !r) return Fail(Error::Validation(r.error().message));
  return d;
}

Result<void> CheckBillConsumeDTO(const BillConsumeDTO& d) {
  // The limit counts characters, not bytes, so 50 Chinese characters pass although they take 150
  // bytes in UTF-8.
  for (const auto* v : {&d.ConsumeID, &d.ReceiveID, &d.UserID, &d.ShopID})
    if (v->empty() || core::CharCount(*v) > 50) return Fail(Error::Validation(kInvalidOperation));
  if (!IsConsumeOperation(d.OperationType)) return Fail(Error::Validation(kInvalidOperation));
  return {};
}

std::shared_ptr<BillConsumeService> ServerBillConsumeService(std::shared_ptr<store::Database> db) {
  BillConsumeService::Hooks hooks;
  hooks.notice = [](const std::string& shop, int flags) { messaging::NoticeUpdateByBill(shop, flags); };
  hooks.spawn = [](std::function<void()> f) { app::Go(std::move(f)); };
  // The worker service gets its own copy of db, so this must come before db is moved in the next
  // statement.
  auto workers = ServerConsumeWorkerService(db);
  return std::make_shared<BillConsumeService>(std::move(db), std::move(workers), std::move(hooks));
}

void RegisterBillConsumeRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  auto service = ServerBillConsumeService(env->db);
  // The handler holds a shared_ptr copy, which keeps the service alive after this function
  // returns; requests share that one instance.
  api.POST("/consume-order/modify-consume",
           http::Doc("billConsumeService.ModifyConsume").Takes(BillConsumeDoc()), [service](http::Context& c) {
    http::AppContext a(c);
    // With exceptions turned off, bad JSON gives a discarded value, which is tested next.
    auto body = Json::parse(c.req().body, nullptr, false);
    if (body.is_discarded()) return a.BadRequest();
    auto dto = ReadBillConsumeDTO(body);
    if (!dto) return a.BadRequest();
    // Unreadable bodies were answered above without a text; a readable body with bad values gets
    // kInvalidOperation.
    if (auto r = CheckBillConsumeDTO(*dto); !r) return a.BadRequest(kInvalidOperation);
    if (auto r = service->ModifyConsume(*dto); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });
}

}  // namespace spa::bill
