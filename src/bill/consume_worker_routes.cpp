/*
 * Connects the technician change to HTTP and to the server's notices, voice and background tasks.
 * The hooks built here give the service its outside effects, so the service itself calls none of
 * those modules by name. The same body reader feeds two paths: the open-bill route, which runs the
 * whole change, and the function made for settled items, which runs only the matching step on a
 * change set supplied by its caller.
 */
#include "bill/consume_worker_routes.hpp"

#include "app/tasks.hpp"
#include "http/envelope.hpp"
#include "messaging/async_task_service.hpp"
#include "messaging/mqtt.hpp"
#include "messaging/voice.hpp"
#include "core/record.hpp"

namespace spa::bill {

namespace {

const core::Record<BillConsumeWorkerDTO>& BillConsumeWorkerRecord() {
  using D = BillConsumeWorkerDTO;
  // Built once on first use and shared by all later reads and by the route's documentation, so the
  // accepted and the documented fields cannot drift apart.
  static const core::Record<D> r(
      "BillConsumeWorkerDTO",
      {
          core::Field<&D::consume_id>("consumeId"),
          core::Field<&D::receive_id>("receiveId"),
          core::Field<&D::user_id>("userId"),
          core::Field<&D::shop_id>("shopId"),
          core::Nested<&D::consume_workers, &store::ConsumeWorkerRecord>("consumeWorkers"),
          core::Field<&D::token>("token"),
      },
      true);
  return r;
}

}  // namespace

const core::RecordDoc& BillConsumeWorkerDoc() { return BillConsumeWorkerRecord().Doc(); }

Result<BillConsumeWorkerDTO> ReadBillConsumeWorker(const Json& j) {
  // A non-object is refused before the record reader runs. The route answers each failure of this
  // function as a bad request, while the settled-item path passes the error text on.
  if (!j.is_object()) return Fail(Error::Validation("json: the body must be an object"));
  BillConsumeWorkerDTO d;
  if (auto r = BillConsumeWorkerRecord().ReadInto(j, d); !r) return Fail(Error::Validation(r.error().message));
  return d;
}

std::shared_ptr<BillConsumeWorkerService> ServerConsumeWorkerService(std::shared_ptr<store::Database> db) {
  // The announce hook needs its own share of the database: db is moved into the service on the
  // last line, and the hook dereferences the pointer whenever an announcement is made.
  auto voice_db = db;
  BillConsumeWorkerService::Hooks hooks;
  hooks.notice = [](const std::string& shop, int flags) { messaging::NoticeUpdateByBill(shop, flags); };
  hooks.announce = [voice_db](const voice::CallMessageDTO& m) {
    // A command service is put together for each announcement, on the caller's thread and living
    // only for that call. The captured voice_db keeps the database alive behind the references
    // passed in here.
    voice::TCPCommandService service(
        *voice_db, [](std::string_view text) { return voice::SendMessage(text); },
        [](std::string_view topic, std::string_view payload) { mqtt::PublishOnce(topic, payload); },
        voice::StoreLookups(*voice_db));
    return service.SendArtificerRoomVoice(m);
  };
  hooks.spawn = [](std::function<void()> f) { app::Go(std::move(f)); };
  return std::make_shared<BillConsumeWorkerService>(std::move(db), std::move(hooks));
}

AppendOrUpdateConsumeWorkerFn CheckoutTechnicianChange(std::shared_ptr<BillConsumeWorkerService> service) {
  // The returned function shares ownership of the service, so it may outlive the code that wired
  // it. It fits the callback that CheckoutWorkerService expects.
  return [service](const Json& body, const store::Consume& item, const std::vector<store::ConsumeWorker>& stored,
                   BillAssistDTO& set) -> Result<void> {
    auto dto = ReadBillConsumeWorker(body);
    if (!dto) return Fail(dto.error());
    // The item and stored clocks come from the arguments, whatever the body held. Only the wanted
    // technicians and the request's ids are taken from the body.
    dto->consume = item;
    dto->consume_worker_list = stored;
    return service->AppendOrUpdateConsumeWorker(*dto, set);
  };
}

void RegisterConsumeWorkerRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  auto service = ServerConsumeWorkerService(env->db);
  api.POST("/consume-order/modify-consume-worker",
           http::Doc("billConsumeWorkerService.ModifyConsumeWorker").Takes(BillConsumeWorkerDoc()),
           [service](http::Context& c) {
    http::AppContext a(c);
    // With exceptions switched off, malformed text gives a discarded value, which must be tested
    // before the body is read.
    auto body = Json::parse(c.req().body, nullptr, false);
    if (body.is_discarded()) return a.BadRequest();
    auto dto = ReadBillConsumeWorker(body);
    if (!dto) return a.BadRequest();
    if (auto r = service->ModifyConsumeWorker(std::move(*dto)); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });
  api.GET("/not-end-worker/:workerId",
          http::Doc("billConsumeWorkerService.GetNotEndDatetimeByWorkerID")
              .Answers(http::ListOf(AppointConsumeWorkerDoc())),
          [service](http::Context& c) {
    http::AppContext a(c);
    auto rows = service->GetNotEndDatetimeByWorkerID(c.Param("workerId"));
    if (!rows) return a.Fail(rows.error());
    // Starting from an array makes a technician without unfinished clocks answer with [] and not
    // null.
    Json list = Json::array();
    for (const auto& r : *rows) list.push_back(AppointConsumeWorkerJson(r));
    a.Response(200, http::kSuccess, list);
  });
}

}  // namespace spa::bill
