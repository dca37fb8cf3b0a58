#include "catalogue/catalogue_routes.hpp"

#include "catalogue/catalogue_service.hpp"
#include "http/envelope.hpp"
#include "store/table_json.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/checkout.hpp"

namespace spa::catalogue {
namespace {

using http::AppContext;
using http::Context;
using http::ServerEnv;

// One read answered as a list: success with the rows, or the failure with its report.
template <typename Read, typename Encode>
void Answer(Context& c, const char* label, Read read, Encode encode) {
  AppContext a(c, label);
  auto rows = read();
  if (!rows) return a.Fail(rows.error());
  a.Response(200, http::kSuccess, encode(*rows));
}

template <typename T>
Json Plain(const T& rows) {
  return store::ToJson(rows);
}

}  // namespace

void RegisterCatalogueRoutes(http::Group& root, http::Group& api, http::Group& z8,
                             std::shared_ptr<const ServerEnv> env) {
  // ---- /api/v1 ----
  api.GET("/client_areas", [env](Context& c) {
    Answer(c, "area.GetAllArea", [&] { return store::GetAllArea(*env->db); }, store::ToItemJson);
  });
  api.GET("/client_sources", [env](Context& c) {
    AppContext a(c, "sourceService.GetAllSource");
    auto rows = store::GetAllSource(*env->db);
    // Terminals treat a failed read as no sources.
    a.Response(200, http::kSuccess, rows ? store::ToItemJson(*rows) : Json::array());
  });
  api.GET("/recharge_types", [env](Context& c) {
    AppContext a(c, "checkoutType.GetAllRechargeType");
    auto rows = store::ListRechargeTypes(*env->db);
    // Terminals treat a failed read as no recharge kinds.
    a.Response(200, http::kSuccess, rows ? store::TableJson(store::CheckoutTypeTable(), *rows) : Json::array());
  });
  api.POST("/goods-category", [env](Context& c) {
    AppContext a(c, "goodsCategoryDTO.GetGoodsCategory");
    auto s = ReadSearch(c.req().body);
    if (!s) return a.BadRequest();
    auto rows = store::GetGoodsCategory(*env->db, s->shop_id, s->search_val);
    if (!rows) return a.Fail(rows.error());
    a.Response(200, http::kSuccess, store::ToJson(*rows));
  });
  api.POST("/goods-z8-all", [env](Context& c) {
    AppContext a(c, "goods.GetGoodsByCategory");
    auto s = ReadSearch(c.req().body);
    if (!s) return a.BadRequest();
    auto rows = GetGoodsByCategory(*env->db, *s);
    if (!rows) return a.Fail(rows.error());
    a.Response(200, http::kSuccess, store::ToJson(*rows));
  });
  api.GET("/goods-all/:shopid/:goodsType", [env](Context& c) {
    Answer(c, "goods.GetAllGoodsByShopID",
           [&] { return GetAllGoodsByShopID(*env->db, c.Param("shopid"), c.Param("goodsType")); },
           Plain<std::vector<store::GoodsDTO>>);
  });
  api.GET("/goods/:shopid", [env](Context& c) {
    Answer(c, "goods.GetGoodsByShopID", [&] { return store::GetGoodsByShopID(*env->db, c.Param("shopid")); },
           Plain<std::vector<store::Goods>>);
  });
  api.GET("/goods-deducts", [env](Context& c) {
    Answer(c, "goods.GetGoodsDeducts", [&] { return store::GetGoodsDeducts(*env->db); },
           Plain<std::vector<store::GoodsDeductTech>>);
  });

  api.GET("/shop-data-count/:shopId", [env](Context& c) {
    AppContext a(c, "billConsumeService.GetShopCount");
    auto count = GetShopCount(*env->db, c.Param("shopId"), c.req().Query("type"));
    if (!count) return a.Fail(count.error());
    a.Response(200, http::kSuccess, ToJson(*count));
  });

  // ---- root ----
  root.GET("/all_expansion_images", [](Context& c) {
    AppContext a(c, "imageService.GetAllExpansionScreenImage");
    auto folder = PictureFolder();
    if (!folder) return a.Fail(folder.error());
    a.Response(200, http::kSuccess, ToJson(ListExpansionImages(*folder)));
  });

  // ---- /api/z8 ----
  z8.GET("/smart/get", [env](Context& c) {
    Answer(c, "smartListService.GetByShop",
           [&] { return store::GetSmartListByShop(*env->db, c.req().Query("shopid")); },
           Plain<std::vector<store::SmartList>>);
  });
  z8.GET("/can/get", [env](Context& c) {
    Answer(c, "canListService.GetByShop", [&] { return store::GetCanListByShop(*env->db, c.req().Query("shopid")); },
           Plain<std::vector<store::CanList>>);
  });
  z8.GET("/goods/ts/category/get", [env](Context& c) {
    Answer(c, "goodsCategoryDTO.GetByShop",
           [&] { return store::GetGoodsCategoryByShop(*env->db, c.req().Query("shopid")); },
           Plain<std::vector<store::GoodsCategory>>);
  });
  z8.GET("/goods/ts/detail/get", [env](Context& c) {
    Answer(c, "goodsTsDetailService.GetByShop",
           [&] { return store::GetGoodsTsDetailWithGoods(*env->db, c.req().Query("shopid")); },
           Plain<std::vector<store::GoodsTsDetail>>);
  });
  z8.GET("/room/get", [env](Context& c) {
    Answer(c, "roomService.GetByShop", [&] { return GetZ8RoomByShop(*env->db, c.req().Query("shopid")); },
           [](const Json& j) { return j; });
  });
  z8.GET("/seat/get", [env](Context& c) {
    Answer(c, "roomService.GetByShop", [&] { return GetZ8SeatByShop(*env->db, c.req().Query("shopid")); },
           [](const Json& j) { return j; });
  });
  z8.GET("/call/get", [env](Context& c) {
    Answer(c, "callService.GetByShop", [&] { return store::GetCallByShop(*env->db, c.req().Query("shopid")); },
           Plain<std::vector<store::Call>>);
  });
  z8.GET("/card/ts/category/get", [env](Context& c) {
    Answer(c, "cardTsCategoryService.GetByShop",
           [&] { return store::GetCardTsCategoryByShop(*env->db, c.req().Query("shopid")); },
           Plain<std::vector<store::CardTsCategory>>);
  });
  z8.GET("/card/ts/detail/get", [env](Context& c) {
    Answer(c, "cardTsDetailService.GetByShop",
           [&] { return store::GetCardTsDetailByShop(*env->db, c.req().Query("shopid")); },
           Plain<std::vector<store::CardTsDetail>>);
  });
  z8.GET("/goods/plus/get", [env](Context& c) {
    Answer(c, "goodsPlusService.GetByShop",
           [&] { return store::GetGoodsPlusByShop(*env->db, c.req().Query("shopid")); },
           Plain<std::vector<store::GoodsPlus>>);
  });
  z8.GET("/handbrand/get", [env](Context& c) {
    Answer(c, "handBrandService.GetAllByShop",
           [&] { return GetAllHandBrandsByShop(*env->db, c.req().Query("shopid")); }, [](const Json& j) { return j; });
  });
  z8.GET("/worker/get", [env](Context& c) {
    Answer(c, "workerService.GetAllForZ8", [&] { return GetAllWorkerForZ8(*env->db); },
           [](const Json& j) { return j; });
  });
}

}  // namespace spa::catalogue
