#pragma once
// Catalogue tables: goods with their time-of-day prices and categories, touch-screen menus of
// goods and cards, add-ons, customer areas and sources, call buttons, field-bus controllers,
// in-room smart devices, sound devices and announcement set-ups. The back office maintains
// them; the server only reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::store {

using OptTime = std::optional<core::Datetime>;

// ---- T_GOODS ----

struct Goods {
  std::string id;
  std::string name;
  std::string unit_id;
  double price = 0;
  int can_rebate = 0;
  std::string remark;
  std::string goods_type_id;
  double cost = 0;
  std::string cost_type;
  double start_times = 0;
  double start_times_price = 0;
  double times = 0;
  double times_price = 0;
  std::string goods_type1_id;
  double safe_amount = 0;
  std::string name_abc;
  double vip_price = 0;
  std::string shop_id;
  int is_input_deduct = 0;
  int timing_type = 0;
  int fall_time = 0;
  int is_small = 0;
  std::string headship_flag;
  std::int64_t headship_trait = 0;
  std::string poly_phone;
  int is_over_time = 0;
  int human_amount = 0;
  int is_show = 0;
  int is_clean_water = 0;
  int is_external_sound = 0;
  int is_hasten_clock = 0;
  std::string case_history_type;
  int time_keeping = 0;
  int available = 0;
  std::string show_id;
  OptTime creat_time;
  OptTime modify_time;
  std::string modify_user_id;
  std::string smt_type_name;
  int is_package = 0;
};
const Table<Goods>& GoodsTable();
Json ToJson(const Goods& g);
Json ToJson(const std::vector<Goods>& g);
Result<Goods> GetGoodsByID(Db db, const std::string& id);
Result<std::vector<Goods>> GetGoodsByIDs(Db db, const std::vector<std::string>& ids);
Result<std::vector<Goods>> GetAllGoods(Db db);
Result<std::vector<Goods>> GetGoodsByShopID(Db db, const std::string& shop_id);
// The goods of a comma-separated key list (quoted or not), each key bound, by key.
Result<std::vector<Goods>> GetAppointonGoods(Db db, const std::string& id_list);

// A goods as the terminals' goods lists show it ("price" is text).
struct GoodsDTO {
  std::string id;
  std::string name;
  double price = 0;
  std::string category_id;
  std::string name_abc;
  std::string show_id;
  int type = 0;  // commission type: 0, 1 or 2 (filled by the caller)
  std::string goods_type1_id;
};
Json ToJson(const GoodsDTO& g);
Json ToJson(const std::vector<GoodsDTO>& g);
const core::RecordDoc& GoodsDTODoc();
// Available goods on the shop's touch-screen menu pages of the given kinds, by placement
// index; category_id is the page. An empty kind list lists nothing.
Result<std::vector<GoodsDTO>> GetAllByCategory(Db db, const std::string& shop_id, const std::vector<std::string>& type_ids);
// Goods the shop sells (T_SHOPGOODS): kind "1" those outside the tea category, any other
// kind those in it. category_id is the goods category.
Result<std::vector<GoodsDTO>> GetAllGoodsByShopID(Db db, const std::string& shop_id, const std::string& kind,
                                                  const std::string& tea_types);

// A commission template of a goods for a headship.
struct GoodsDeductTech {
  std::string id;    // headship key
  std::string name;  // headship name
  std::string goods_id;
  int type = 0;  // the headship's type
};
Json ToJson(const std::vector<GoodsDeductTech>& g);
const core::RecordDoc& GoodsDeductTechDoc();
// Every template, by the headship's type, then its order index.
Result<std::vector<GoodsDeductTech>> GetGoodsDeducts(Db db);

// ---- T_GOODSTIME ----

struct GoodsTime {
  int auto_id = 0;
  OptTime star_period_time;
  OptTime end_period_time;
  double start_times = 0;
  std::string goods_id;
  double start_times_price = 0;
  double client_start_times_price = 0;
  double times_price = 0;
};
const Table<GoodsTime>& GoodsTimeTable();
Json ToJson(const std::vector<GoodsTime>& g);
Result<std::vector<GoodsTime>> GetAllGoodsTime(Db db);
Result<std::vector<GoodsTime>> GetGoodsTimeByGoodsIDs(Db db, const std::vector<std::string>& ids);
Result<GoodsTime> GetGoodsTimeByAutoID(Db db, int id);

// ---- T_GOODSTYPE1 ----

struct GoodsType1 {
  std::string id;
  std::string name;
  std::string state;
  int is_storage = 0;
  std::string integral;
  int is_sale = 0;
  int is_package = 0;
  int order_index = 0;
  int available = 0;
};
const Table<GoodsType1>& GoodsType1Table();
Json ToJson(const std::vector<GoodsType1>& g);
// The categories of a comma-separated key list, by key.
Result<std::vector<GoodsType1>> GetGoodsType(Db db, const std::string& id_list);

// ---- T_GOODSPLUS ----

struct GoodsPlus {
  std::string id;
  std::string goods_plus_id;
  std::string goods_id;
  int level_id = 0;
  std::string shop_id;
  std::string headship_id;
};
const Table<GoodsPlus>& GoodsPlusTable();
Json ToJson(const std::vector<GoodsPlus>& g);
Result<std::vector<GoodsPlus>> GetGoodsPlusByShop(Db db, const std::string& shop_id);

// ---- T_TS_GOODSCATEGORY ----

struct GoodsCategory {
  std::string id;
  std::string type_id;
  std::string category_name;
  int index = 0;
  std::string shop_id;
  std::string remark;
  OptTime add_date_time;
};
const Table<GoodsCategory>& GoodsCategoryTable();
Json ToJson(const std::vector<GoodsCategory>& g);
// Pages of the given kinds of the shop, by index. An empty kind list lists nothing.
Result<std::vector<GoodsCategory>> GetGoodsCategory(Db db, const std::string& shop_id, const std::vector<std::string>& type_ids);
Result<std::vector<GoodsCategory>> GetGoodsCategoryByShop(Db db, const std::string& shop_id);

// ---- T_TS_GOODSDETAIL ----

struct GoodsTsDetailRow {
  std::string id;
  std::string category_id;
  std::string goods_id;
  std::string goods_name;
  int index = 0;
  std::string shop_id;
  std::string remark;
  OptTime add_date_time;
};
const Table<GoodsTsDetailRow>& GoodsTsDetailTable();
Result<std::vector<GoodsTsDetailRow>> GetGoodsTsDetailByShop(Db db, const std::string& shop_id);

// A menu placement with its goods' price and first block (0 when the goods is missing).
struct GoodsTsDetail {
  std::string id;
  std::string category_id;
  std::string goods_id;
  std::string goods_name;
  int index = 0;
  std::string shop_id;
  double price = 0;
  double start_times = 0;
};
Json ToJson(const std::vector<GoodsTsDetail>& g);
const core::RecordDoc& GoodsTsDetailDoc();
Result<std::vector<GoodsTsDetail>> GetGoodsTsDetailWithGoods(Db db, const std::string& shop_id);

// ---- T_TS_CARDCATEGORY, T_TS_CARDDETAIL ----

struct CardTsCategory {
  std::string id;
  std::string category_name;
  int index = 0;
  std::string remark;
  std::string shop_id;
  OptTime add_date_time;
  std::string card_enable;
};
const Table<CardTsCategory>& CardTsCategoryTable();
Json ToJson(const std::vector<CardTsCategory>& g);
Result<std::vector<CardTsCategory>> GetCardTsCategoryByShop(Db db, const std::string& shop_id);

struct CardTsDetail {
  std::string id;
  std::string category_id;
  std::string name;
  int position = 0;
  std::string shop_id;
  std::string remark;
  int code = 0;
};
const Table<CardTsDetail>& CardTsDetailTable();
Json ToJson(const std::vector<CardTsDetail>& g);
Result<std::vector<CardTsDetail>> GetCardTsDetailByShop(Db db, const std::string& shop_id);

// ---- T_AREA, T_SOURCE ----

struct Area {
  std::string id;
  std::string name;
  int order_index = 0;
  int available = 0;
};
const Table<Area>& AreaTable();
const Table<Area>& SourceTable();
// {"id","name","orderIndex"}: areas and sources as terminals list them.
Json ToItemJson(const std::vector<Area>& rows);
const core::RecordDoc& AreaItemDoc();
// Available rows by order index.
Result<std::vector<Area>> GetAllArea(Db db);
Result<std::vector<Area>> GetAllSource(Db db);

// ---- T_CAll ----

struct Call {
  int auto_id = 0;
  std::string show_name;
  std::string type;
  std::string sound_msg;
  std::string shop_id;
  std::string remark;
  std::string call_bell_address;
};
const Table<Call>& CallTable();
Json ToJson(const std::vector<Call>& g);
// Newest first.
Result<std::vector<Call>> GetCallByShop(Db db, const std::string& shop_id);

// ---- T_CANLIST ----

struct CanList {
  int auto_id = 0;
  std::string can_address;
  int type = 0;
  int channel = 0;
  std::string shop_id;
  int can_id = 0;
};
const Table<CanList>& CanListTable();
Json ToJson(const std::vector<CanList>& g);
Result<std::vector<CanList>> GetCanListByShop(Db db, const std::string& shop_id);

// ---- T_SMARTLIST ----

struct SmartList {
  std::string id;
  std::string address;
  int com_id = 0;
  std::string room_id;
  int type = 0;
  std::string shop_id;
  std::string remark;
  int state = 0;
  std::string ip;
  std::string smart_type;
  int can_list_id = 0;
  std::string room_type_id;
};
const Table<SmartList>& SmartListTable();
Json ToJson(const std::vector<SmartList>& g);
Result<std::vector<SmartList>> GetSmartListByShop(Db db, const std::string& shop_id);

// ---- T_SOUND, T_SOUNDSETUP ----

struct Sound {
  int auto_id = 0;
  std::string name;
  std::string sound_name;  // the sound device
  std::string shop_id;
  std::string computer_name;
};
const Table<Sound>& SoundTable();
Json ToJson(const std::vector<Sound>& g);
Result<std::vector<Sound>> GetAllSound(Db db);
Result<Sound> GetSoundByAutoID(Db db, int id);

struct SoundSetUp {
  int auto_id = 0;
  std::string type;
  std::string sounds;  // T_SOUND keys, comma-separated
  std::string shop_id;
  int time = 0;
  int paly_type = 0;
  std::string remark;
};
const Table<SoundSetUp>& SoundSetUpTable();
Json ToJson(const std::vector<SoundSetUp>& g);
Result<std::vector<SoundSetUp>> GetAllSoundSetUp(Db db);
Result<SoundSetUp> GetSoundSetUpByType(Db db, const std::string& type);

// Splits a comma-separated key list (trimmed, empty pieces dropped).
std::vector<std::string> SplitList(const std::string& list);
// The shortest decimal text that reads back as the same double (98, 98.5).
std::string ShortestDouble(double v);

}  // namespace spa::store
