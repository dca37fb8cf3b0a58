#pragma once
// Member tables: card types with their time-bound goods and member prices, the local
// member list, promotions and the technicians' commission templates per goods and headship.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::store {

using OptDatetime = std::optional<core::Datetime>;
using OptLocalDatetime = std::optional<core::LocalDatetime>;

// ---- T_CARDTYPE ----

struct CardType {
  std::string id;
  std::string name;
  float price = 0;
  float can_cost_money = 0;
  float rebate = 0;
  float goods_rebate = 0;
  float serve_rebate = 0;
  float goods_rebate1 = 0;
  float serve_rebate1 = 0;
  float serve_rebate2 = 0;
  float serve_rebate3 = 0;
  float deduct = 0;
  std::string remark;
  int can_change_money = 0;
  int is_vip_price = 0;
  std::string start_period_time;
  std::string end_period_time;
  std::string can_goods_type;
  std::string shop_id;
  int is_time = 0;
  int state = 0;
  float credit_money = 0;
  int is_fixed = 0;
  int is_general = 0;
  float integral = 0;
  float first_limit_money = 0;
  int integral_type = 0;
  float least_money = 0;
  int is_least_money = 0;
  std::string client_prefix;
  int is_vip_price_by_no_cash = 0;
  int is_copy_money = 0;
  OptLocalDatetime start_date_time;
  OptLocalDatetime end_date_time;
  int is_room_cost_free = 0;
  int is_special_card = 0;
  int is_copy_money_with_scale = 0;
  int is_hunderd = 0;
};

const Table<CardType>& CardTypeTable();

Result<std::vector<CardType>> ListCardTypes(Db db);
Result<CardType> GetCardType(Db db, const std::string& id);

// ---- T_CARDTYPEBYTIME ----

struct CardTypeByTime {
  std::int64_t auto_id = 0;
  std::string card_type_id;
  std::string goods_id;
  float price = 0;
  float amount = 0;
  std::string remark;
  std::string transmit_group;
};

const Table<CardTypeByTime>& CardTypeByTimeTable();

// The goods of the card types, by card type, then row.
Result<std::vector<CardTypeByTime>> ListCardTypeByTimes(Db db, const std::vector<std::string>& card_type_ids);

// ---- T_CLIENTPRICE ----

struct ClientPrice {
  std::int64_t auto_id = 0;
  std::string goods_id;
  std::string card_type_id;
  int time_quantum_auto_id = 0;
  double vip_price = 0;
  std::string shop_id;
  std::string remark;
};

const Table<ClientPrice>& ClientPriceTable();

// A member price with its daily period (no period: all day).
struct ClientPriceDTO {
  std::string goods_id;
  std::string card_type_id;
  double vip_price = 0;
  OptDatetime start_time;
  OptDatetime end_time;
};
const Table<ClientPriceDTO>& ClientPriceDTOQuery();
// Prices of the goods for the card type in the shop, by goods, then row.
Result<std::vector<ClientPriceDTO>> ListClientPrices(Db db, const std::vector<std::string>& goods_ids,
                                                     const std::string& shop_id, const std::string& card_type_id);

// ---- T_CLIENT ----

struct Client {
  std::string id;
  std::string name;
  std::string sex;
  std::string telephone;
  std::string address;
  double can_cost_money = 0;
};

const Table<Client>& ClientTable();

Result<std::vector<Client>> ListClientsByIDs(Db db, const std::vector<std::string>& ids);

// ---- T_Promotion ----

struct Promotion {
  std::string id;
  std::string name;
  OptDatetime start_time;
  OptDatetime end_time;
  double goods_rebate = 0;
  double serve_rebate = 0;
  double goods_rebate1 = 0;
  double serve_rebate1 = 0;
  double serve_rebate2 = 0;
  double serve_rebate3 = 0;
  double client_rebate = 0;
  std::string shop_id;
  std::string remark;
  OptDatetime start_period_time;
  OptDatetime end_period_time;
  int vip_mode = 0;
  int rebate_mode = 0;
  std::string card_type_id;
  int is_use_client_rebate = 0;
  int is_use_goods_rebate = 0;
  int is_use_serve_rebate = 0;
  int is_use_goods_rebate1 = 0;
  int is_use_serve_rebate1 = 0;
  int is_use_serve_rebate2 = 0;
  int is_use_serve_rebate3 = 0;
  int is_monday_to_use = 0;
  int is_tuesday_to_use = 0;
  int is_wednesday_to_use = 0;
  int is_thursday_to_use = 0;
  int is_friday_to_use = 0;
  int is_saturday_to_use = 0;
  int is_sunday_to_use = 0;
};

const Table<Promotion>& PromotionTable();

// Promotions of the shop valid at t (open bounds count as valid) on t's weekday; by key.
Result<std::vector<Promotion>> ListValidPromotions(Db db, const std::string& shop_id, const core::Datetime& t);

// ---- T_GOODSDEDUCTDETAIL ----

struct GoodsDeductDetail {
  std::int64_t auto_id = 0;
  std::string headship_id;
  double money_factor = 0;
  double deduct = 0;
  std::string deduct_type;  // "元" or "%"
  double name_deduct = 0;
  std::string name_deduct_type;  // "元" or "%"
  std::string goods_id;
  double add_deduct = 0;
  std::string add_deduct_type;  // "元" or "%"
  double sel_deduct = 0;
  std::string sel_deduct_type;  // "元" or "%"
};

const Table<GoodsDeductDetail>& GoodsDeductDetailTable();

Result<GoodsDeductDetail> GetGoodsDeductDetail(Db db, std::int64_t auto_id);
// The template of the goods for the headship (lowest row), or the not-found error.
Result<GoodsDeductDetail> GetGoodsDeductDetailByHeadship(Db db, const std::string& goods_id,
                                                         const std::string& headship_id);
Result<std::vector<GoodsDeductDetail>> ListGoodsDeductDetails(Db db, const std::string& goods_id);

// A template with its headship's type and the goods name.
struct GoodsDeductDetailExtend {
  GoodsDeductDetail detail;
  int headship_type = 0;
  std::string goods_name;
};
// Templates of the goods, by goods, then row.
Result<std::vector<GoodsDeductDetailExtend>> ListGoodsDeductDetailsByGoodsIDs(Db db, const std::vector<std::string>& goods_ids);

// A headship that has a template for a goods.
struct GoodsDeduct {
  std::string headship_id;
  std::string headship_name;
  std::string goods_id;
  int headship_type = 0;
};
const Table<GoodsDeduct>& GoodsDeductQuery();
// Every template (empty goods_id) or those of one goods, by headship type and order, then
// goods and row.
Result<std::vector<GoodsDeduct>> ListGoodsDeducts(Db db, const std::string& goods_id = "");

}  // namespace spa::store
