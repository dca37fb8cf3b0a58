/*
 * Registers the routes for a supervisor's temporary authorization and for reading member card
 * types. An authorization request passes through body parsing, the login check, the permission
 * lookup and then AddTempAccreditLog, and the first step that fails ends it with an answer. The
 * card type routes only read: each makes one lookup and either reports the error or sends the
 * result.
 */
#include "checkout/accredit_routes.hpp"

#include "checkout/card_type_service.hpp"
#include "checkout/temp_accredit.hpp"
#include "http/envelope.hpp"
#include "http/login_check.hpp"
#include "store/table_json.hpp"
#include "store/tables/member.hpp"

namespace spa::checkout {
namespace {

using http::AppContext;
using http::Context;

constexpr std::string_view kWrongLogin = "账号或密码错误";

// A refusal the terminal shows as it stands; expected, so not sent as an error report.
void Refuse(AppContext& a, std::string_view text) { a.Response(500, http::kServiceError, Json(std::string(text))); }

// Expected refusals go out through Refuse with a text for the terminal, other errors through Fail.
// The order is fixed, because the permissions are looked up for the supervisor the login check
// returned.
void AddTempAccredit(Context& c, const http::ServerEnv& env, http::LoginCheck& login) {
  AppContext a(c);
  auto request = ReadTempAccredit(c.req().body);
  if (!request) return a.BadRequest();
  // The same check as the login, throttled with it: a locked name reads as a wrong password.
  auto supervisor = login.Check(a.ServiceName(), request->user_name, request->password);
  if (!supervisor) {
    auto kind = supervisor.error().kind;
    // Both kinds get the same text, so the terminal cannot tell the two cases apart.
    if (kind == ErrorKind::kNotFound || kind == ErrorKind::kConflict) return Refuse(a, kWrongLogin);
    return a.Fail(supervisor.error());
  }
  auto permissions = login.Permissions(*supervisor);
  if (!permissions) return a.Fail(permissions.error());
  auto done = AddTempAccreditLog(*env.db, *request, *supervisor, *permissions);
  if (!done) {
    // A validation error's message is shown on the terminal unchanged; other kinds are reported as
    // failures.
    if (done.error().kind == ErrorKind::kValidation) return Refuse(a, done.error().message);
    return a.Fail(done.error());
  }
  a.Response(200, http::kSuccess, nullptr);
}

}  // namespace

void RegisterAccreditRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env,
                            std::shared_ptr<http::LoginCheck> login) {
  // The handler copies both shared pointers, so one LoginCheck serves every request to this route.
  api.POST("/add_temp_accredit", http::Doc("tempAccreditService.AddTempAccreditLog").Takes(TempAccreditDoc()),
           [env, login](Context& c) { AddTempAccredit(c, *env, *login); });
}

void RegisterCardTypeRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  api.GET("/card_types", http::Doc("cardType.GetAllCardType").Answers(http::ListOf(store::CardTypeTable().Doc())),
          [env](Context& c) {
    AppContext a(c);
    auto rows = store::ListCardTypes(*env->db);
    if (!rows) return a.Fail(rows.error());
    std::string list;
    store::AppendTableJson(list, store::CardTypeTable(), *rows);
    // The rows were appended to `list` as text, so the answer goes out through ResponseText.
    a.ResponseText(200, http::kSuccess, list);
  });
  api.GET("/card_type/:cardTypeId", http::Doc("cardType.GetCardTypeByID").Answers(http::One(store::CardTypeTable().Doc())),
          [env](Context& c) {
    AppContext a(c);
    auto row = store::GetCardType(*env->db, c.Param("cardTypeId"));
    if (!row) return a.Fail(row.error());
    a.Response(200, http::kSuccess, store::TableJson(store::CardTypeTable(), *row));
  });
  // Card type rows with their timed rows (each with its goods) spliced in: a shape of its own.
  api.GET("/card_types_bindtime",
          http::Doc("cardType.GetCardTypesBindTime").Answers(http::Value(core::DocKind::kRecords)),
          [env](Context& c) {
    AppContext a(c);
    auto list = GetCardTypesBindTime(*env->db);
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, *list);
  });
}

}  // namespace spa::checkout
