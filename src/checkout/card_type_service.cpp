/*
 * Builds one JSON array of card types by joining three reads in memory: the types, their by-time
 * rows, and the goods those rows name. Each read supplies the ids for the next, and the first one
 * that fails ends the call with its error.
 */
#include "checkout/card_type_service.hpp"

#include <map>
#include <set>

#include "store/table_json.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/member.hpp"

namespace spa::checkout {

Result<Json> GetCardTypesBindTime(store::Db db) {
  auto types = store::ListCardTypes(db);
  if (!types) return Fail(types.error());
  std::vector<std::string> type_ids;
  for (const auto& t : *types) type_ids.push_back(t.id);
  auto rows = store::ListCardTypeByTimes(db, type_ids);
  if (!rows) return Fail(rows.error());
  // A set, so goods named by several rows are asked for once.
  std::set<std::string> goods_ids;
  for (const auto& r : *rows) goods_ids.insert(r.goods_id);
  auto goods = store::GetGoodsByIDs(db, std::vector<std::string>(goods_ids.begin(), goods_ids.end()));
  if (!goods) return Fail(goods.error());
  std::map<std::string, Json> goods_json;
  for (const auto& g : *goods) goods_json.emplace(g.id, store::ToJson(g));
  // A row whose goods is gone carries an empty goods record, as terminals expect an object.
  const Json no_goods = store::ToJson(store::Goods{});

  std::map<std::string, Json> by_type;
  for (const auto& r : *rows) {
    Json j = store::TableJson(store::CardTypeByTimeTable(), r);
    auto g = goods_json.find(r.goods_id);
    j["goods"] = g == goods_json.end() ? no_goods : g->second;
    // The first row of a type creates its map entry, which starts as null and is made an array
    // before the push.
    auto& list = by_type[r.card_type_id];
    if (list.is_null()) list = Json::array();
    list.push_back(std::move(j));
  }

  // Only the columns named here, plus isCopyMoney below, reach the answer, so a column added to
  // the table stays out until it is listed.
  static constexpr const char* kBefore[] = {
      "id",           "name",          "price",         "canCostMoney", "rebate",       "goodsRebate",
      "serveRebate",  "deduct",        "remark",        "canChangeMoney", "goodsRebate1", "serveRebate1",
      "serveRebate2", "serveRebate3",  "isFixed",       "integral",     "startDateTime", "endDateTime",
  };
  Json out = Json::array();
  for (const auto& t : *types) {
    Json all = store::TableJson(store::CardTypeTable(), t);
    Json j = Json::object();
    for (const char* key : kBefore) j[key] = all[key];
    auto list = by_type.find(t.id);
    // A type without by-time rows gets an empty array, so the key is present for every type.
    j["CardTypeByTimes"] = list == by_type.end() ? Json::array() : list->second;
    j["isCopyMoney"] = all["isCopyMoney"];
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace spa::checkout
