/*
 * Connects two POST endpoints to the checkout code: one answers with the money still due, the
 * other refreshes bills and answers with null data. Each handler parses its body through a record
 * description, answers bad request when that fails, and otherwise calls what was captured at
 * registration. The same record descriptions supply the endpoints' documentation, so a field added
 * there changes both parsing and docs.
 */
#include "checkout/cash_calc_routes.hpp"

#include "checkout/cash_calc_service.hpp"
#include "core/record.hpp"
#include "http/envelope.hpp"
#include "messaging/async_task_service.hpp"

namespace spa::checkout {
namespace {

using http::AppContext;
using http::Context;

// Terminals vary the keys' case, so both bodies match keys ignoring case.
const core::Record<CashCalcDTO>& CashCalcRecord() {
  // Built once, on the first call; C++ makes other threads that arrive meanwhile wait until it is
  // complete. Later calls share the same record.
  static const core::Record<CashCalcDTO> r("CashCalcDTO",
                                           {
                                               core::Field<&CashCalcDTO::receive_ids>("receiveIds"),
                                               core::Field<&CashCalcDTO::consume_ids>("consumeIds"),
                                               core::Field<&CashCalcDTO::shop_id>("shopId"),
                                               core::Field<&CashCalcDTO::client_id>("clientId"),
                                               core::Field<&CashCalcDTO::token>("token"),
                                           },
                                           true);
  return r;
}

// The members of a payment request a refresh uses: the bills (receives, each {id, version}),
// the operator and the shop.
struct RefreshReceive {
  std::string id;
  std::int64_t version = 0;
};
struct RefreshBody {
  std::string user_id;
  std::string shop_id;
  std::vector<RefreshReceive> receives;
};

// Given to Nested in RefreshRecord as a template argument, so each element of receives is read
// through this record.
const core::Record<RefreshReceive>& RefreshReceiveRecord() {
  static const core::Record<RefreshReceive> r("CashReceiveDTO",
                                              {
                                                  core::Field<&RefreshReceive::id>("id"),
                                                  core::Field<&RefreshReceive::version>("version"),
                                              },
                                              true);
  return r;
}

const core::Record<RefreshBody>& RefreshRecord() {
  static const core::Record<RefreshBody> r("ManualRefreshDTO",
                                           {
                                               core::Field<&RefreshBody::user_id>("userId"),
                                               core::Field<&RefreshBody::shop_id>("shopId"),
                                               core::Nested<&RefreshBody::receives, &RefreshReceiveRecord>("receives"),
                                           },
                                           true);
  return r;
}

// Returns nullopt only when the body does not parse. A body whose bills all lack an id still gives
// a request, with an empty list.
std::optional<RefreshBillsRequest> ReadRefreshRequest(std::string_view body) {
  auto b = RefreshRecord().Parse(body);
  if (!b) return std::nullopt;
  RefreshBillsRequest r;
  r.user_id = std::move(b->user_id);
  r.shop_id = std::move(b->shop_id);
  // Ids "A", "", "B" leave A and B, in that order. The strings are moved out, so b must not be
  // read afterwards.
  for (auto& e : b->receives)
    if (!e.id.empty()) r.receive_ids.push_back(std::move(e.id));
  return r;
}

void CountMoney(Context& c, const http::ServerEnv& env, const MemberLookupFn& lookup) {
  AppContext a(c);
  auto dto = CashCalcRecord().Parse(c.req().body);
  if (!dto) return a.BadRequest();
  // Built anew for each request; it holds only a shared database pointer and a copy of the lookup,
  // so no state passes from one request to the next.
  CashCalcService service(env.db, lookup);
  auto due = service.GetConsumeMoneyByClient(*dto);
  if (!due) return a.Fail(due.error());
  a.Response(200, http::kSuccess, *due);
}

void ManualRefresh(Context& c, const RefreshBillsFn& refresh) {
  AppContext a(c);
  auto req = ReadRefreshRequest(c.req().body);
  if (!req) return a.BadRequest();
  // The refresh runs to its end on this thread, so success is reported only after its writes and
  // its notice call are done.
  if (auto r = refresh(*req); !r) return a.Fail(r.error());
  a.Response(200, http::kSuccess, nullptr);
}

}  // namespace

RefreshBillsFn MakeRefreshBills(std::shared_ptr<const http::ServerEnv> env) {
  // Two arguments select the overload that takes a database and a notice function, so this call
  // does not recurse.
  return MakeRefreshBills(
      env->db, [](const std::string& shop, int flags) { messaging::NoticeUpdateByBill(shop, flags); });
}

void RegisterCashCalcRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  auto lookup = CloudMemberLookup(env->db);
  // The handlers capture env, lookup and refresh by value; the shared pointers inside keep the
  // environment and database alive for as long as the routes exist.
  api.POST("/bill/count-money",
           http::Doc("cashCalcService.GetConsumeMoneyByClient")
               .Takes(CashCalcRecord().Doc())
               .Answers(http::Value(core::DocKind::kNumber)),
           [env, lookup](Context& c) { CountMoney(c, *env, lookup); });
  auto refresh = MakeRefreshBills(env);
  api.POST("/bill/manual", http::Doc("cashService.ManualRefreshPromotion").Takes(RefreshRecord().Doc()),
           [refresh](Context& c) { ManualRefresh(c, refresh); });
}

}  // namespace spa::checkout
