#include "checkout/cash_calc_routes.hpp"

#include "checkout/cash_calc_service.hpp"
#include "core/json_member.hpp"
#include "http/envelope.hpp"
#include "messaging/async_task_service.hpp"

namespace spa::checkout {
namespace {

using http::AppContext;
using http::Context;

// A text member; absent or null leaves out as it is; any other kind is unreadable.
bool ReadText(const Json& j, std::string_view key, std::string& out) {
  const Json* v = core::FindMember(j, key);
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->get<std::string>();
  return true;
}

bool ReadTextList(const Json& j, std::string_view key, std::vector<std::string>& out) {
  const Json* v = core::FindMember(j, key);
  if (!v || v->is_null()) return true;
  if (!v->is_array()) return false;
  for (const auto& e : *v) {
    if (!e.is_string()) return false;
    out.push_back(e.get<std::string>());
  }
  return true;
}

std::optional<CashCalcDTO> ReadCashCalcDTO(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  CashCalcDTO d;
  if (!ReadTextList(j, "receiveIds", d.receive_ids) || !ReadTextList(j, "consumeIds", d.consume_ids) ||
      !ReadText(j, "shopId", d.shop_id) || !ReadText(j, "clientId", d.client_id) ||
      !ReadText(j, "token", d.token)) {
    return std::nullopt;
  }
  return d;
}

// The members of a payment request a refresh uses: the bills (receives, each {id, version}),
// the operator and the shop.
std::optional<RefreshBillsRequest> ReadRefreshRequest(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  RefreshBillsRequest r;
  if (!ReadText(j, "userId", r.user_id) || !ReadText(j, "shopId", r.shop_id)) return std::nullopt;
  if (const Json* list = core::FindMember(j, "receives"); list && !list->is_null()) {
    if (!list->is_array()) return std::nullopt;
    for (const auto& e : *list) {
      if (!e.is_object()) return std::nullopt;
      std::string id;
      if (!ReadText(e, "id", id)) return std::nullopt;
      if (const Json* v = core::FindMember(e, "version"); v && !v->is_null() && !v->is_number_integer()) {
        return std::nullopt;
      }
      if (!id.empty()) r.receive_ids.push_back(std::move(id));
    }
  }
  return r;
}

void CountMoney(Context& c, const http::ServerEnv& env, const MemberLookupFn& lookup) {
  AppContext a(c, "cashCalcService.GetConsumeMoneyByClient");
  Json body = Json::parse(c.req().body, nullptr, false);
  auto dto = body.is_discarded() ? std::nullopt : ReadCashCalcDTO(body);
  if (!dto) return a.BadRequest();
  CashCalcService service(env.db, lookup);
  auto due = service.GetConsumeMoneyByClient(*dto);
  if (!due) return a.Fail(due.error());
  a.Response(200, http::kSuccess, *due);
}

void ManualRefresh(Context& c, const RefreshBillsFn& refresh) {
  AppContext a(c, "cashService.ManualRefreshPromotion");
  Json body = Json::parse(c.req().body, nullptr, false);
  auto req = body.is_discarded() ? std::nullopt : ReadRefreshRequest(body);
  if (!req) return a.BadRequest();
  if (auto r = refresh(*req); !r) return a.Fail(r.error());
  a.Response(200, http::kSuccess, nullptr);
}

}  // namespace

RefreshBillsFn MakeRefreshBills(std::shared_ptr<const http::ServerEnv> env) {
  return MakeRefreshBills(
      env->db, [](const std::string& shop, int flags) { messaging::NoticeUpdateByBill(shop, flags); });
}

void RegisterCashCalcRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  auto lookup = CloudMemberLookup(env->db);
  api.POST("/bill/count-money", [env, lookup](Context& c) { CountMoney(c, *env, lookup); });
  auto refresh = MakeRefreshBills(env);
  api.POST("/bill/manual", [refresh](Context& c) { ManualRefresh(c, refresh); });
}

}  // namespace spa::checkout
