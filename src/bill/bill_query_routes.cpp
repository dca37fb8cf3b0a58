/*
 * Serves the lists of open bills and hand brands, and one POST that changes the tea of a bill.
 * Each list handler passes path parameters to a query function and sends the result through
 * ListOrNull. The detail and search queries return a plain list, so a failed read looks like no
 * match, while the two whole-shop lists return a Result and report the error. The tea handler
 * parses the body before it calls BillTeaService.
 */
#include "bill/bill_query_routes.hpp"

#include "bill/bill_query_service.hpp"
#include "bill/bill_tea_service.hpp"
#include "core/record.hpp"
#include "http/envelope.hpp"

namespace spa::bill {
namespace {

// Terminals expect null, not [], for an empty list.
template <typename T>
Json ListOrNull(const std::vector<T>& list) {
  if (list.empty()) return Json(nullptr);
  Json a = Json::array();
  // Each element is converted through its own to_json, so a new element type needs one.
  for (const auto& x : list) a.push_back(x);
  return a;
}

}  // namespace

// This one record both writes the answer and describes it in the route's documentation, so a field
// added here appears in both.
const core::Record<HandBrandDTO>& HandBrandRecord() {
  using D = HandBrandDTO;
  static const core::Record<D> r("HandBrandDTO", {
                                                     core::Field<&D::id>("id"),
                                                     core::Field<&D::state>("state"),
                                                     core::Field<&D::card_id>("cardId"),
                                                     core::Field<&D::show_id>("showId"),
                                                     core::Field<&D::group_id>("groupId"),
                                                     core::Field<&D::shop_id>("shopId"),
                                                     core::Field<&D::receive_id>("receiveId"),
                                                     core::Field<&D::version>("version"),
                                                 });
  return r;
}

void to_json(Json& j, const HandBrandDTO& v) { j = HandBrandRecord().Write(v); }

// The list handlers capture env by value, which shares ownership and keeps the database reachable
// for as long as the routes exist.
void RegisterBillQueryRoutes(http::Group& api, std::shared_ptr<const http::ServerEnv> env) {
  // An empty list is answered as null.
  const auto bills = http::OrNull(http::ListOf(store::ReceiveRecord().Doc()));
  api.GET("/consume-list/:shopid/:keyType/:keyid", http::Doc("bill.GetAppointConsume").Answers(bills),
          [env](http::Context& c) {
    http::AppContext a(c);
    auto list = GetAppointConsume(*env->db, c.Param("shopid"), c.Param("keyType"), c.Param("keyid"));
    a.Response(200, http::kSuccess, ListOrNull(list));
  });
  api.GET("/consume-order/search/:shopid/:searchValue", http::Doc("bill.SearchAppointReceive").Answers(bills),
          [env](http::Context& c) {
    http::AppContext a(c);
    auto list = SearchAppointReceive(*env->db, c.Param("shopid"), c.Param("searchValue"));
    a.Response(200, http::kSuccess, ListOrNull(list));
  });
  api.GET("/group-room/all/:shopid", http::Doc("bill.GetAppointReceiveByShopID").Answers(bills),
          [env](http::Context& c) {
    http::AppContext a(c);
    auto list = GetAppointReceiveByShopID(*env->db, c.Param("shopid"));
    // Reported as an error, so a failed read is not mistaken for a shop without open bills.
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, ListOrNull(*list));
  });
  api.GET("/hand_brand/all/:shopid", http::Doc("handBrandService.GetAll").Answers(http::ListOf(HandBrandRecord().Doc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    auto list = GetHandBrandAll(*env->db, c.Param("shopid"));
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, ListOrNull(*list));
  });

  // One service is created at registration and shared by all requests to this endpoint.
  auto tea = std::make_shared<BillTeaService>(env->db);
  api.POST("/bill/modify-tea", http::Doc("billTeaService.ModifyTea").Takes(BillTeaDoc()), [tea](http::Context& c) {
    http::AppContext a(c);
    auto d = ReadBillTea(c.req().body);
    if (!d) {
      // Two kinds of bad body are told apart: an error that is not a validation error gets the
      // plain bad request answer, while a validation error gets code 500 with a fixed text, its
      // own message going to MarkErrors.
      if (d.error().kind != ErrorKind::kValidation) return a.BadRequest();
      http::MarkErrors({{"BillTeaDTO", d.error().message}});
      return a.Response(500, http::kError, "参数不正确");
    }
    if (auto r = tea->ModifyTea(*d); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });
}

}  // namespace spa::bill
