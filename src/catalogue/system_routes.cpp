/*
 * Serves the shop's system rows in two forms: as table rows, and as one parameter record built
 * from them. Both handlers read the rows through store::GetAllSystem on each request but differ on
 * a failed read: the first reports the error, while the second logs a warning and still answers
 * 200.
 */
#include "catalogue/system_routes.hpp"

#include "app/log.hpp"
#include "http/envelope.hpp"
#include "http/routes.hpp"
#include "store/system_parameter.hpp"
#include "store/table_json.hpp"
#include "store/tables/system.hpp"

namespace spa::catalogue {
namespace {

void GetAllSystem(http::Context& c, const http::ServerEnv& env) {
  http::AppContext a(c);
  auto rows = store::GetAllSystem(*env.db);
  if (!rows) {
    a.Fail(rows.error());
    return;
  }
  a.Response(200, http::kSuccess, store::TableJson(store::SystemTable(), *rows));
}

void GetSystemParameter(http::Context& c, const http::ServerEnv& env) {
  http::AppContext a(c);
  auto rows = store::GetAllSystem(*env.db);
  // A failed read binds nothing and answers the record as it stands.
  if (!rows) log::Warn(a.ServiceName(), {log::Err(rows.error().message)});
  store::SystemParameterDTO p = rows ? store::InitSystemParameter(*rows) : store::CurrentSystemParameter();
  a.Response(200, http::kSuccess, store::ToJson(p));
}

}  // namespace

// Each handler copies env, so the shared pointer keeps the environment alive for as long as the
// route holds the handler.
void RegisterSystemRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  api.GET("/system", http::Doc("system.GetAll").Answers(http::ListOf(store::SystemTable().Doc())),
          [env](http::Context& c) { GetAllSystem(c, *env); });
  api.GET("/shop-system-parameter",
          http::Doc("parameterDTO.GetSystemParameter").Answers(http::One(store::SystemParameterDoc())),
          [env](http::Context& c) { GetSystemParameter(c, *env); });
}

}  // namespace spa::catalogue
