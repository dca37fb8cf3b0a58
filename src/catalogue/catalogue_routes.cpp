/*
 * Binds catalogue, picture and in-room device URLs to their reads and wraps each outcome in the
 * shared answer envelope. A request goes from its route lambda to a store or catalogue function,
 * whose result becomes either a failure report or a 200 answer with encoded rows. Most list routes
 * leave that split to one helper. Those that parse a body, return a single object or turn a
 * failure into an empty list spell it out themselves. Handlers share only the read-only server
 * environment, so the order of requests does not matter here.
 */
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
using http::ListOf;
using http::ServerEnv;

// One read answered as a list: success with the rows, or the failure with its report.
template <typename Read, typename Encode>
void Answer(Context& c, Read read, Encode encode) {
  AppContext a(c);
  // The read runs exactly once, before the handler returns. That is why the route lambdas may
  // capture the context by reference; deferring this call would leave them with dangling
  // references.
  auto rows = read();
  if (!rows) return a.Fail(rows.error());
  a.Response(200, http::kSuccess, encode(*rows));
}

// Gives the overloaded encoder one fixed type. An overloaded or templated name cannot be deduced
// as the Encode argument, so routes pass an explicit instance such as the one for a vector of
// store::Goods.
template <typename T>
Json Plain(const T& rows) {
  return store::ToJson(rows);
}

}  // namespace

// Handlers that need the database capture the shared pointer by value, so the environment stays
// alive as long as a registered route can still be called. Capturing it by reference would dangle
// once this function returns.
void RegisterCatalogueRoutes(http::Group& root, http::Group& api, http::Group& z8,
                             std::shared_ptr<const ServerEnv> env) {
  // ---- /api/v1 ----
  api.GET("/client_areas", http::Doc("area.GetAllArea").Answers(ListOf(store::AreaItemDoc())),
          [env](Context& c) {
            Answer(
                c, [&] { return store::GetAllArea(*env->db); }, store::ToItemJson);
          });
  api.GET("/client_sources", http::Doc("sourceService.GetAllSource").Answers(ListOf(store::AreaItemDoc())),
          [env](Context& c) {
            // Not routed through Answer, because that helper would report the failed read. Here
            // the caller gets status 200 and an empty array, and cannot tell a failure from a shop
            // without sources.
            AppContext a(c);
            auto rows = store::GetAllSource(*env->db);
            // Terminals treat a failed read as no sources.
            a.Response(200, http::kSuccess, rows ? store::ToItemJson(*rows) : Json::array());
          });
  // The same column table supplies the documented record and the encoding below, so a column
  // change reaches both together.
  api.GET("/recharge_types",
          http::Doc("checkoutType.GetAllRechargeType").Answers(ListOf(store::CheckoutTypeTable().Doc())),
          [env](Context& c) {
            // Written out for the same reason as the sources: a read error must become an empty
            // array and not a failure answer.
            AppContext a(c);
            auto rows = store::ListRechargeTypes(*env->db);
            // Terminals treat a failed read as no recharge kinds.
            a.Response(200, http::kSuccess,
                       rows ? store::TableJson(store::CheckoutTypeTable(), *rows) : Json::array());
          });
  api.POST("/goods-category",
           http::Doc("goodsCategoryDTO.GetGoodsCategory")
               .Takes(SearchDoc())
               .Answers(ListOf(store::GoodsCategoryTable().Doc())),
           [env](Context& c) {
             AppContext a(c);
             // The body is parsed before the database is touched, so unreadable input costs no
             // query and is answered as a bad request, distinct from a failed read.
             auto s = ReadSearch(c.req().body);
             if (!s) return a.BadRequest();
             auto rows = store::GetGoodsCategory(*env->db, s->shop_id, s->search_val);
             if (!rows) return a.Fail(rows.error());
             a.Response(200, http::kSuccess, store::ToJson(*rows));
           });
  api.POST("/goods-z8-all",
           http::Doc("goods.GetGoodsByCategory").Takes(SearchDoc()).Answers(ListOf(store::GoodsDTODoc())),
           [env](Context& c) {
             AppContext a(c);
             auto s = ReadSearch(c.req().body);
             if (!s) return a.BadRequest();
             // Calls this namespace's function, not a plain table read: it also sets each goods'
             // commission type, and fails if either of its two reads fails.
             auto rows = GetGoodsByCategory(*env->db, *s);
             if (!rows) return a.Fail(rows.error());
             a.Response(200, http::kSuccess, store::ToJson(*rows));
           });
  // The last path segment picks the list: "/goods-all/S1/1" gives the goods outside the tea
  // category, and any other segment gives the tea goods.
  api.GET("/goods-all/:shopid/:goodsType",
          http::Doc("goods.GetAllGoodsByShopID").Answers(ListOf(store::GoodsDTODoc())), [env](Context& c) {
            // The unqualified name reaches the catalogue version, which looks up the shop's tea
            // category itself. The store function of the same name needs that category as an extra
            // argument.
            Answer(
                c, [&] { return GetAllGoodsByShopID(*env->db, c.Param("shopid"), c.Param("goodsType")); },
                Plain<std::vector<store::GoodsDTO>>);
          });
  // Plain goods records, without the commission type that the GoodsDTO lists carry.
  api.GET("/goods/:shopid", http::Doc("goods.GetGoodsByShopID").Answers(ListOf(store::GoodsTable().Doc())),
          [env](Context& c) {
            Answer(
                c, [&] { return store::GetGoodsByShopID(*env->db, c.Param("shopid")); },
                Plain<std::vector<store::Goods>>);
          });
  api.GET("/goods-deducts", http::Doc("goods.GetGoodsDeducts").Answers(ListOf(store::GoodsDeductTechDoc())),
          [env](Context& c) {
            Answer(
                c, [&] { return store::GetGoodsDeducts(*env->db); },
                Plain<std::vector<store::GoodsDeductTech>>);
          });

  api.GET("/shop-data-count/:shopId",
          http::Doc("billConsumeService.GetShopCount").Query({"type"}).Answers(http::One(ShopCountDoc())),
          [env](Context& c) {
            AppContext a(c);
            // The type is passed on unchecked. Only the exact text "0" selects counting by opening
            // time; every other text counts by checkout time.
            auto count = GetShopCount(*env->db, c.Param("shopId"), c.req().Query("type"));
            if (!count) return a.Fail(count.error());
            a.Response(200, http::kSuccess, ToJson(*count));
          });

  // ---- root ----
  root.GET("/all_expansion_images",
           http::Doc("imageService.GetAllExpansionScreenImage").Answers(ListOf(ExpansionScreenImageDoc())),
           [](Context& c) {
             // Needs no database, so nothing is captured. The folder is listed anew on each
             // request, which lets changed pictures appear without a restart. Only an unknown
             // executable path is a failure; a missing folder answers 200 with an empty list.
             AppContext a(c);
             auto folder = PictureFolder();
             if (!folder) return a.Fail(folder.error());
             a.Response(200, http::kSuccess, ToJson(ListExpansionImages(*folder)));
           });

  // ---- /api/z8 ----
  z8.GET("/smart/get",
         http::Doc("smartListService.GetByShop")
             .Query({"shopid"})
             .Answers(ListOf(store::SmartListTable().Doc())),
         [env](Context& c) {
           Answer(
               c, [&] { return store::GetSmartListByShop(*env->db, c.req().Query("shopid")); },
               Plain<std::vector<store::SmartList>>);
         });
  z8.GET("/can/get",
         http::Doc("canListService.GetByShop").Query({"shopid"}).Answers(ListOf(store::CanListTable().Doc())),
         [env](Context& c) {
           Answer(
               c, [&] { return store::GetCanListByShop(*env->db, c.req().Query("shopid")); },
               Plain<std::vector<store::CanList>>);
         });
  z8.GET("/goods/ts/category/get",
         http::Doc("goodsCategoryDTO.GetByShop")
             .Query({"shopid"})
             .Answers(ListOf(store::GoodsCategoryTable().Doc())),
         [env](Context& c) {
           Answer(
               c, [&] { return store::GetGoodsCategoryByShop(*env->db, c.req().Query("shopid")); },
               Plain<std::vector<store::GoodsCategory>>);
         });
  z8.GET("/goods/ts/detail/get",
         http::Doc("goodsTsDetailService.GetByShop")
             .Query({"shopid"})
             .Answers(ListOf(store::GoodsTsDetailDoc())),
         [env](Context& c) {
           // The rows come joined with their goods, so the documented record is a separate one and
           // not that of a single table.
           Answer(
               c, [&] { return store::GetGoodsTsDetailWithGoods(*env->db, c.req().Query("shopid")); },
               Plain<std::vector<store::GoodsTsDetail>>);
         });
  z8.GET("/room/get", http::Doc("roomService.GetByShop").Query({"shopid"}).Answers(ListOf(Z8RoomDoc())),
         [env](Context& c) {
           // The service already returns finished JSON with the places numbered, so the encoder
           // just hands it through. Encoding it again as rows would not fit.
           Answer(
               c, [&] { return GetZ8RoomByShop(*env->db, c.req().Query("shopid")); },
               [](const Json& j) { return j; });
         });
  z8.GET("/seat/get", http::Doc("roomService.GetByShop").Query({"shopid"}).Answers(ListOf(Z8SeatDoc())),
         [env](Context& c) {
           Answer(
               c, [&] { return GetZ8SeatByShop(*env->db, c.req().Query("shopid")); },
               [](const Json& j) { return j; });
         });
  z8.GET("/call/get",
         http::Doc("callService.GetByShop").Query({"shopid"}).Answers(ListOf(store::CallTable().Doc())),
         [env](Context& c) {
           Answer(
               c, [&] { return store::GetCallByShop(*env->db, c.req().Query("shopid")); },
               Plain<std::vector<store::Call>>);
         });
  z8.GET("/card/ts/category/get",
         http::Doc("cardTsCategoryService.GetByShop")
             .Query({"shopid"})
             .Answers(ListOf(store::CardTsCategoryTable().Doc())),
         [env](Context& c) {
           Answer(
               c, [&] { return store::GetCardTsCategoryByShop(*env->db, c.req().Query("shopid")); },
               Plain<std::vector<store::CardTsCategory>>);
         });
  z8.GET("/card/ts/detail/get",
         http::Doc("cardTsDetailService.GetByShop")
             .Query({"shopid"})
             .Answers(ListOf(store::CardTsDetailTable().Doc())),
         [env](Context& c) {
           Answer(
               c, [&] { return store::GetCardTsDetailByShop(*env->db, c.req().Query("shopid")); },
               Plain<std::vector<store::CardTsDetail>>);
         });
  z8.GET("/goods/plus/get",
         http::Doc("goodsPlusService.GetByShop")
             .Query({"shopid"})
             .Answers(ListOf(store::GoodsPlusTable().Doc())),
         [env](Context& c) {
           Answer(
               c, [&] { return store::GetGoodsPlusByShop(*env->db, c.req().Query("shopid")); },
               Plain<std::vector<store::GoodsPlus>>);
         });
  z8.GET("/handbrand/get",
         http::Doc("handBrandService.GetAllByShop").Query({"shopid"}).Answers(ListOf(Z8HandBrandDoc())),
         [env](Context& c) {
           Answer(
               c, [&] { return GetAllHandBrandsByShop(*env->db, c.req().Query("shopid")); },
               [](const Json& j) { return j; });
         });
  z8.GET("/worker/get", http::Doc("workerService.GetAllForZ8").Answers(ListOf(Z8WorkerDoc())),
         [env](Context& c) {
           // The request names no shop and nothing narrows the list by one, so a device has to use
           // the shopId in each record to tell workers apart.
           Answer(
               c, [&] { return GetAllWorkerForZ8(*env->db); }, [](const Json& j) { return j; });
         });
}

}  // namespace spa::catalogue
