/*
 * Serves two GET routes from the same read of the system rows: one answers them as a JSON array,
 * the other binds them into a parameter record. They part ways when the read fails: the first
 * request fails with that error, while the second still answers 200.
 */
#include "store/system_routes.hpp"

#include "app/log.hpp"
#include "http/envelope.hpp"
#include "http/routes.hpp"
#include "store/system_parameter.hpp"
#include "store/table_json.hpp"
#include "store/tables/system.hpp"

namespace spa::store {
namespace {

void GetAllSystem(http::Context& c, const http::ServerEnv& env) {
  http::AppContext a(c, "system.GetAll");
  auto rows = store::GetAllSystem(*env.db);
  if (!rows) {
    a.Fail(rows.error());
    return;
  }
  a.Response(200, http::kSuccess, TableJson(SystemTable(), *rows));
}

void GetSystemParameter(http::Context& c, const http::ServerEnv& env) {
  http::AppContext a(c, "parameterDTO.GetSystemParameter");
  auto rows = store::GetAllSystem(*env.db);
  // A failed read binds nothing and answers the record as it stands.
  if (!rows) log::Warn("parameterDTO.GetSystemParameter", {log::Err(rows.error().message)});
  SystemParameterDTO p = rows ? InitSystemParameter(*rows) : CurrentSystemParameter();
  a.Response(200, http::kSuccess, ToJson(p));
}

}  // namespace

// Each handler holds its own copy of the shared pointer, so env stays alive for as long as the
// handlers do.
void RegisterSystemRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  api.GET("/system", [env](http::Context& c) { GetAllSystem(c, *env); });
  api.GET("/shop-system-parameter", [env](http::Context& c) { GetSystemParameter(c, *env); });
}

}  // namespace spa::store
