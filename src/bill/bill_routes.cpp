/*
 * Serves the two bill calls over HTTP and builds the Bill façade they share. The façade is made
 * once, at registration, and each handler keeps it alive through its captured pointer. A request
 * body goes through parsing, record reading and the field check before it reaches the façade; when
 * one of these refuses it, the answer is already written and the handler just returns. Errors of
 * the façade itself are answered through a.Fail.
 */
#include "bill/bill_routes.hpp"

#include <optional>

#include "app/tasks.hpp"
#include "bill/bill_consume_routes.hpp"
#include "bill/consume_worker_routes.hpp"
#include "bill/destine_billing_routes.hpp"
#include "bill/room_generate_service.hpp"
#include "bill/room_operating_service.hpp"
#include "core/record.hpp"
#include "http/envelope.hpp"
#include "messaging/async_task_service.hpp"

namespace spa::bill {

// Stops at the first bad field: an empty value or one of 51 characters is refused, one of exactly
// 50 passes.
Result<void> CheckReceiveDTO(const store::ReceiveDTO& d) {
  for (const auto* v : {&d.user_id, &d.shop_id})
    if (v->empty() || core::CharCount(*v) > 50) return Fail(Error::Validation(kInvalidOperation));
  return {};
}

// The room service has no other owner: the copy of its pointer in modify_room keeps it alive as
// long as the façade's hooks.
std::shared_ptr<Bill> ServerBill(std::shared_ptr<store::Database> db) {
  auto rooms = std::make_shared<RoomOperatingService>(
      db, [](const std::string& shop) { StartRoomStateRegeneration(shop); });
  Bill::Hooks hooks;
  hooks.notice = [](const std::string& shop, int flags) { messaging::NoticeUpdateByBill(shop, flags); };
  hooks.spawn = [](std::function<void()> f) { app::Go(std::move(f)); };
  hooks.modify_room = [rooms](RoomOperatingDTO& dto) { return rooms->ModifyRoom(dto); };
  return std::make_shared<Bill>(db, ServerBillConsumeService(db), ServerConsumeWorkerService(db),
                                std::move(hooks));
}

namespace {

// The bill record of an opening or an edit; nothing (the answer is written) when it is unusable.
std::optional<store::ReceiveDTO> ReadReceive(http::Context& c, http::AppContext& a) {
  // The false turns parse exceptions off, so a malformed body comes back as a discarded value,
  // tested next, instead of throwing.
  auto body = Json::parse(c.req().body, nullptr, false);
  if (body.is_discarded()) {
    a.BadRequest();
    return std::nullopt;
  }
  auto dto = store::ReadReceiveDTO(body);
  if (!dto) {
    a.BadRequest();
    return std::nullopt;
  }
  // Unlike the two refusals above, this one is answered with code 500 and the message of the
  // check.
  if (!CheckReceiveDTO(*dto)) {
    http::MarkErrors({{"ReceiveDTO", "userId, shopId"}});
    a.Response(500, http::kError, kInvalidOperation);
    return std::nullopt;
  }
  return std::move(*dto);
}

}  // namespace

void RegisterBillRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  auto bill = ServerBill(env->db);
  api.POST("/cosume-order/add-bill",
           http::Doc("bill.AddBill").Takes(store::ReceiveRecord().Doc()).Answers(http::Value(core::DocKind::kText)),
           [bill](http::Context& c) {
    http::AppContext a(c);
    auto dto = ReadReceive(c, a);
    if (!dto) return;
    auto id = bill->AddBill(std::move(*dto));
    if (!id) return a.Fail(id.error());
    a.Response(200, http::kSuccess, *id);
  });
  api.POST("/edit-bill", http::Doc("bill.EditReceive").Takes(store::ReceiveRecord().Doc()), [bill](http::Context& c) {
    http::AppContext a(c);
    auto dto = ReadReceive(c, a);
    if (!dto) return;
    if (auto r = bill->EditReceive(std::move(*dto)); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });
  // The reservation billing gets the same instance, so its openings queue on the same hand brand
  // locks as the handlers above.
  RegisterDestineBillingRoutes(api, env, bill);
}

}  // namespace spa::bill
