#include "bill/bill_query_routes.hpp"

#include "bill/bill_query_service.hpp"
#include "bill/bill_tea_service.hpp"
#include "http/envelope.hpp"

namespace spa::bill {
namespace {

// Terminals expect null, not [], for an empty list.
template <typename T>
Json ListOrNull(const std::vector<T>& list) {
  if (list.empty()) return Json(nullptr);
  Json a = Json::array();
  for (const auto& x : list) a.push_back(x);
  return a;
}

}  // namespace

void to_json(Json& j, const HandBrandDTO& v) {
  j = Json{{"id", v.id},           {"state", v.state},         {"cardId", v.card_id},
           {"showId", v.show_id},  {"groupId", v.group_id},    {"shopId", v.shop_id},
           {"receiveId", v.receive_id}, {"version", v.version}};
}

void RegisterBillQueryRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  api.GET("/consume-list/:shopid/:keyType/:keyid", [env](http::Context& c) {
    http::AppContext a(c, "bill.GetAppointConsume");
    auto list = GetAppointConsume(*env->db, c.Param("shopid"), c.Param("keyType"), c.Param("keyid"));
    a.Response(200, http::kSuccess, ListOrNull(list));
  });
  api.GET("/consume-order/search/:shopid/:searchValue", [env](http::Context& c) {
    http::AppContext a(c, "bill.SearchAppointReceive");
    auto list = SearchAppointReceive(*env->db, c.Param("shopid"), c.Param("searchValue"));
    a.Response(200, http::kSuccess, ListOrNull(list));
  });
  api.GET("/group-room/all/:shopid", [env](http::Context& c) {
    http::AppContext a(c, "bill.GetAppointReceiveByShopID");
    auto list = GetAppointReceiveByShopID(*env->db, c.Param("shopid"));
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, ListOrNull(*list));
  });
  api.GET("/hand_brand/all/:shopid", [env](http::Context& c) {
    http::AppContext a(c, "handBrandService.GetAll");
    auto list = GetHandBrandAll(*env->db, c.Param("shopid"));
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, ListOrNull(*list));
  });

  auto tea = std::make_shared<BillTeaService>(env->db);
  api.POST("/bill/modify-tea", [tea](http::Context& c) {
    http::AppContext a(c, "billTeaService.ModifyTea");
    auto d = ReadBillTea(c.req().body);
    if (!d) {
      if (d.error().kind != ErrorKind::kValidation) return a.BadRequest();
      http::MarkErrors({{"BillTeaDTO", d.error().message}});
      return a.Response(500, http::kError, "参数不正确");
    }
    if (auto r = tea->ModifyTea(*d); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });
}

}  // namespace spa::bill
