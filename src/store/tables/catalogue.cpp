/*
 * Reads the catalogue tables: goods with their types, categories and time prices, cards, areas,
 * sources, calls and sounds. A Table pairs members with columns and JSON keys; the query functions
 * add conditions, an order and bound values, and ToJson writes rows from the same pairs. Joined
 * queries use a Table whose name is a FROM clause. GoodsDTO and the area items have their own
 * core::Record, since their JSON differs from their columns. Nothing here writes to the database.
 */
#include "store/tables/catalogue.hpp"

#include <charconv>

#include "core/record.hpp"
#include "store/table_json.hpp"
#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

namespace {
// A joined query's record, named after its row type rather than its FROM clause.
template <typename T>
core::RecordDoc QueryDoc(const Table<T>& query, std::string name) {
  core::RecordDoc d = query.Doc();
  d.name = std::move(name);
  return d;
}
}  // namespace

// Splits a comma-separated list into its values, taking off spaces, tabs and single quotes at both
// ends of a piece. Pieces with nothing else in them are dropped; duplicates and order are kept.
// The text "'a', 'b',," gives a and b. An empty text gives an empty vector, which the callers here
// turn into an empty result.
std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // With start equal to the size, substr is still valid and returns an empty piece, so "a," ends
  // with a blank that is dropped. After the last piece, end + 1 passes the size and ends the loop.
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string piece = list.substr(start, end - start);
    // Trimming touches the ends alone: for " 'b'" b and e are both 2, so one character is kept,
    // while a quote inside a value stays.
    auto b = piece.find_first_not_of(" \t'");
    auto e = piece.find_last_not_of(" \t'");
    if (b != std::string::npos) out.push_back(piece.substr(b, e - b + 1));
    start = end + 1;
  }
  return out;
}

// Gives the shortest text that reads back as the same double, in fixed or scientific form,
// whichever is shorter: 38.0 gives 38, 0.1 gives 0.1 and 100000.0 gives 1e+05. ReadPriceText
// parses both forms, so a price survives the round trip.
std::string ShortestDouble(double v) {
  // The longest shortest-form text of a double has 24 characters, so to_chars has room here.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminating zero; r.ptr marks the end.
  return std::string(buf, r.ptr);
}

// ---- T_GOODS ----

const Table<Goods>& GoodsTable() {
  // The first text goes into the statements and follows the database; the second is the JSON key
  // that readers of the output see. Spellings are uneven, F_SMTTypeName and F_IsPackage among
  // upper-case columns and isHasTenClock among the keys, and have to stay as they are. kKey marks
  // the column that Get looks up.
  static const Table<Goods> t("T_GOODS", {
      Col<&Goods::id>("F_ID", "id", kKey),
      Col<&Goods::name>("F_NAME", "name"),
      Col<&Goods::unit_id>("F_UNITID", "unitId"),
      Col<&Goods::price>("F_PRICE", "price"),
      Col<&Goods::can_rebate>("F_CANREBATE", "canRebate"),
      Col<&Goods::remark>("F_REMARK", "remark"),
      Col<&Goods::goods_type_id>("F_GOODSTYPEID", "goodsTypeId"),
      Col<&Goods::cost>("F_COST", "cost"),
      Col<&Goods::cost_type>("F_COSTTYPE", "costType"),
      Col<&Goods::start_times>("F_STARTTIMES", "startTimes"),
      Col<&Goods::start_times_price>("F_STARTTIMESPRICE", "startTimesPrice"),
      Col<&Goods::times>("F_TIMES", "times"),
      Col<&Goods::times_price>("F_TIMESPRICE", "timesPrice"),
      Col<&Goods::goods_type1_id>("F_GOODSTYPE1ID", "goodsType1Id"),
      Col<&Goods::safe_amount>("F_SAFEAMOUNT", "safeAmount"),
      Col<&Goods::name_abc>("F_NAMEABC", "nameABC"),
      Col<&Goods::vip_price>("F_VIPPRICE", "vipPrice"),
      Col<&Goods::shop_id>("F_SHOPID", "shopID"),
      Col<&Goods::is_input_deduct>("F_ISINPUTDEDUCT", "isInputDeduct"),
      Col<&Goods::timing_type>("F_TIMINGTYPE", "timingType"),
      Col<&Goods::fall_time>("F_FALLTIME", "fallTime"),
      Col<&Goods::is_small>("F_ISSMALL", "isSmall"),
      Col<&Goods::headship_flag>("F_HEADSHIPFLAG", "headshipFlag"),
      Col<&Goods::headship_trait>("F_HEADSHIPTRAIT", "headshipTrait"),
      Col<&Goods::poly_phone>("F_POLYPHONE", "polyPhone"),
      Col<&Goods::is_over_time>("F_ISOVERTIME", "isOverTime"),
      Col<&Goods::human_amount>("F_HUMANAMOUNT", "humanAmount"),
      Col<&Goods::is_show>("F_ISSHOW", "isShow"),
      Col<&Goods::is_clean_water>("F_ISCLEANWATER", "isCleanWater"),
      Col<&Goods::is_external_sound>("F_ISEXTERNALSOUND", "isExternalSound"),
      Col<&Goods::is_hasten_clock>("F_ISHASTENCLOCK", "isHasTenClock"),
      Col<&Goods::case_history_type>("F_CASEHISTORYTYPE", "caseHistoryType"),
      Col<&Goods::time_keeping>("F_TIMEKEEPING", "timeKeeping"),
      Col<&Goods::available>("F_AVAILABLE", "available"),
      Col<&Goods::show_id>("F_SHOWID", "showID"),
      Col<&Goods::creat_time>("F_CREATTIME", "creatTime"),
      Col<&Goods::modify_time>("F_MODIFYTIME", "modifyTime"),
      Col<&Goods::modify_user_id>("F_MODIFYUSERID", "modifyUserId"),
      Col<&Goods::smt_type_name>("F_SMTTypeName", "smtTypeName"),
      Col<&Goods::is_package>("F_IsPackage", "isPackage"),
  });
  return t;
}

Json ToJson(const Goods& g) { return TableJson(GoodsTable(), g); }
Json ToJson(const std::vector<Goods>& g) { return TableJson(GoodsTable(), g); }

Result<Goods> GetGoodsByID(Db db, const std::string& id) { return GoodsTable().Get(db, id); }

// Loads the goods with the given ids, sorted by F_ID and not in the order asked for. An id given
// twice yields one row, because IN tests membership, and an unknown id is simply absent, so the
// result can be shorter than ids.
Result<std::vector<Goods>> GetGoodsByIDs(Db db, const std::vector<std::string>& ids) {
  // Standard SQL has no empty IN list, so no ids means no rows, without asking the database.
  if (ids.empty()) return std::vector<Goods>{};
  std::vector<Param> p;
  stmt::AddParams(p, ids);
  // InList must make as many placeholders as AddParams added values, so both work from ids.
  return stmt::Rows(db, GoodsTable(), "WHERE F_ID IN (" + stmt::InList("g", ids.size()) + ") ORDER BY F_ID", std::move(p));
}

Result<std::vector<Goods>> GetAllGoods(Db db) { return GoodsTable().List(db); }

Result<std::vector<Goods>> GetGoodsByShopID(Db db, const std::string& shop_id) {
  // F_ID is the key, so the order leaves no ties; where lists below sort by an index first, the
  // key comes last to settle equal indexes.
  return GoodsTable().Select(db, "WHERE F_SHOPID = :shop ORDER BY F_ID", shop_id);
}

// Takes the ids as one text, such as "'12','15'", and hands 12 and 15 to GetGoodsByIDs; a blank
// text returns an empty list.
Result<std::vector<Goods>> GetAppointonGoods(Db db, const std::string& id_list) {
  return GetGoodsByIDs(db, SplitList(id_list));
}

namespace {

// Goods as placed on a shop's menu. The inner joins give a row per placement: goods listed in two
// categories come back twice with different cateGoryId, and a placement whose goods or category
// row is missing drops out. id is the goods id, not the placement's.
const Table<GoodsDTO>& MenuGoodsQuery() {
  static const Table<GoodsDTO> t(
      "T_TS_GOODSDETAIL d JOIN T_TS_GOODSCATEGORY c ON c.F_ID = d.F_CATEGORYID JOIN T_GOODS g ON g.F_ID = d.F_GOODSID",
      {
          Col<&GoodsDTO::id>("g.F_ID", "id"),
          Col<&GoodsDTO::name>("g.F_NAME", "name"),
          Col<&GoodsDTO::price>("g.F_PRICE", "price"),
          Col<&GoodsDTO::category_id>("d.F_CATEGORYID", "cateGoryId"),
          Col<&GoodsDTO::name_abc>("g.F_NAMEABC", "nameAbc"),
          Col<&GoodsDTO::show_id>("g.F_SHOWID", "showId"),
          Col<&GoodsDTO::goods_type1_id>("g.F_GOODSTYPE1ID", "goodsType1Id"),
      });
  return t;
}

// The same DTO filled from T_GOODS alone. cateGoryId and goodsType1Id both come from
// F_GOODSTYPE1ID, so cateGoryId has another meaning here than in MenuGoodsQuery. Neither query
// selects type.
const Table<GoodsDTO>& ShopGoodsQuery() {
  static const Table<GoodsDTO> t("T_GOODS g", {
      Col<&GoodsDTO::id>("g.F_ID", "id"),
      Col<&GoodsDTO::name>("g.F_NAME", "name"),
      Col<&GoodsDTO::price>("g.F_PRICE", "price"),
      Col<&GoodsDTO::category_id>("g.F_GOODSTYPE1ID", "cateGoryId"),
      Col<&GoodsDTO::name_abc>("g.F_NAMEABC", "nameAbc"),
      Col<&GoodsDTO::show_id>("g.F_SHOWID", "showId"),
      Col<&GoodsDTO::goods_type1_id>("g.F_GOODSTYPE1ID", "goodsType1Id"),
  });
  return t;
}

}  // namespace

namespace {

// "price" is the shortest decimal text of the number.
bool ReadPriceText(const Json& v, GoodsDTO& out, const std::string& key, std::string& why) {
  // The price has to be a JSON string; the number 38 is refused although the text "38" is
  // accepted.
  if (!v.is_string()) return why = core::KindMismatch(v, key, "string"), false;
  const std::string s = v.get<std::string>();
  // from_chars ignores the locale and skips no leading blanks. It can store a number before the
  // check below refuses the text, as with 38x, so out is not to be used after a false.
  auto r = std::from_chars(s.data(), s.data() + s.size(), out.price);
  // Requiring r.ptr at the end makes the whole text a number: 38.5 passes, 38.5x stops at x and
  // fails. r.ec covers text that does not start with a number and values out of range.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
    return why = core::KindMismatch(v, key, "string"), false;
  return true;
}

// The JSON form of GoodsDTO for both goods queries. It is separate from their columns because
// price is written as text, 38.5 as "38.5", and type has no column. ShortestDouble writes what
// ReadPriceText reads, so the two must agree on the format.
const core::Record<GoodsDTO>& GoodsDTORecord() {
  static const core::Record<GoodsDTO> r(
      "GoodsDTO", {
                      core::Field<&GoodsDTO::id>("id"),
                      core::Field<&GoodsDTO::name>("name"),
                      core::Custom<GoodsDTO>("price", core::DocKind::kText, ReadPriceText,
                                             [](const GoodsDTO& g) { return Json(ShortestDouble(g.price)); }),
                      core::Field<&GoodsDTO::category_id>("cateGoryId"),
                      core::Field<&GoodsDTO::name_abc>("nameAbc"),
                      core::Field<&GoodsDTO::show_id>("showId"),
                      core::Field<&GoodsDTO::type>("type"),
                      core::Field<&GoodsDTO::goods_type1_id>("goodsType1Id"),
                  });
  return r;
}

}  // namespace

Json ToJson(const GoodsDTO& g) { return GoodsDTORecord().Write(g); }
Json ToJson(const std::vector<GoodsDTO>& g) { return GoodsDTORecord().Write(g); }
const core::RecordDoc& GoodsDTODoc() { return GoodsDTORecord().Doc(); }

// Returns a shop's menu goods in categories of the given types. The placement and its category
// must both belong to the shop, and the goods must be available; an empty type list gives an empty
// result.
Result<std::vector<GoodsDTO>> GetAllByCategory(Db db, const std::string& shop_id, const std::vector<std::string>& type_ids) {
  if (type_ids.empty()) return std::vector<GoodsDTO>{};
  // Parameters carry values and no names, so they follow the order of the placeholders in the
  // text: :shop, :pshop, then the types. The shop id therefore appears twice.
  std::vector<Param> p = Params(shop_id, shop_id);
  stmt::AddParams(p, type_ids);
  return stmt::Rows(db, MenuGoodsQuery(),
                    "WHERE g.F_AVAILABLE = 1 AND d.F_SHOPID = :shop AND c.F_SHOPID = :pshop AND c.F_TYPEID IN (" +
                        stmt::InList("t", type_ids.size()) + ") ORDER BY d.F_INDEX, d.F_ID",
                    std::move(p));
}

Result<std::vector<GoodsDTO>> GetAllGoodsByShopID(Db db, const std::string& shop_id, const std::string& kind,
                                                  const std::string& tea_types) {
  // Goods without a category are never tea.
  std::string tea = kind == "1" ? "COALESCE(g.F_GOODSTYPE1ID, '') <> :tea" : "g.F_GOODSTYPE1ID = :tea";
  // EXISTS asks whether the shop has the goods, so several T_SHOPGOODS rows for one goods do not
  // repeat it, as a join would. With kind "1" the condition selects goods whose type differs from
  // tea_types; with another kind, those whose type equals it. COALESCE is needed because NULL <>
  // :tea is not true in SQL and would lose goods without a type.
  return stmt::Rows(db, ShopGoodsQuery(),
                    "WHERE EXISTS (SELECT 1 FROM T_SHOPGOODS sg WHERE sg.F_GOODSID = g.F_ID AND sg.F_SHOPID = :shop)"
                    " AND " + tea + " ORDER BY g.F_ID",
                    Params(shop_id, tea_types));
}

namespace {
// Pairs a headship with goods through T_GOODSDEDUCTDETAIL. id, name and type belong to T_HEADSHIP
// and goodsId to the detail row, so the same id can repeat with different goods.
const Table<GoodsDeductTech>& GoodsDeductQuery() {
  static const Table<GoodsDeductTech> t("T_GOODSDEDUCTDETAIL d JOIN T_HEADSHIP h ON h.F_ID = d.F_HEADSHIPID", {
      Col<&GoodsDeductTech::id>("h.F_ID", "id"),
      Col<&GoodsDeductTech::name>("h.F_NAME", "name"),
      Col<&GoodsDeductTech::goods_id>("d.F_GOODSID", "goodsId"),
      Col<&GoodsDeductTech::type>("h.F_TYPE", "type"),
  });
  return t;
}
}  // namespace

Json ToJson(const std::vector<GoodsDeductTech>& g) { return TableJson(GoodsDeductQuery(), g); }
const core::RecordDoc& GoodsDeductTechDoc() {
  // The renamed copy is held in a static because the function returns a reference; QueryDoc
  // returns by value, and its result would be gone after the return.
  static const core::RecordDoc d = QueryDoc(GoodsDeductQuery(), "GoodsDeductTech");
  return d;
}

// Rows sort by headship first, so the goods of one headship stand together; F_ORDERINDEX and
// F_AUTOID take part in the sort without being selected.
Result<std::vector<GoodsDeductTech>> GetGoodsDeducts(Db db) {
  return stmt::Rows(db, GoodsDeductQuery(), "ORDER BY h.F_TYPE, h.F_ORDERINDEX, h.F_ID, d.F_GOODSID, d.F_AUTOID", {});
}

// ---- T_GOODSTIME ----

const Table<GoodsTime>& GoodsTimeTable() {
  // F_STARPERIODTTIME and starPeriodtTime have to keep this spelling, since they are matched as
  // text.
  static const Table<GoodsTime> t("T_GOODSTIME", {
      Col<&GoodsTime::auto_id>("F_AUTOID", "autoId", kKey),
      Col<&GoodsTime::star_period_time>("F_STARPERIODTTIME", "starPeriodtTime"),
      Col<&GoodsTime::end_period_time>("F_ENDPERIODTIME", "endPeriodTime"),
      Col<&GoodsTime::start_times>("F_STARTTIMES", "startTimes"),
      Col<&GoodsTime::goods_id>("F_GOODSID", "goodsId"),
      Col<&GoodsTime::start_times_price>("F_STARTTIMESPRICE", "startTimesPrice"),
      Col<&GoodsTime::client_start_times_price>("F_CLIENTSTARTTIMESPRICE", "clientStartTimesPrice"),
      Col<&GoodsTime::times_price>("F_TIMESPRICE", "timesPrice"),
  });
  return t;
}

Json ToJson(const std::vector<GoodsTime>& g) { return TableJson(GoodsTimeTable(), g); }

Result<std::vector<GoodsTime>> GetAllGoodsTime(Db db) { return GoodsTimeTable().List(db); }

// Returns the time rows of the given goods, grouped by goods and then in key order, so a caller
// can walk one goods at a time. Goods without such rows leave no trace in the result.
Result<std::vector<GoodsTime>> GetGoodsTimeByGoodsIDs(Db db, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<GoodsTime>{};
  std::vector<Param> p;
  stmt::AddParams(p, ids);
  return stmt::Rows(db, GoodsTimeTable(),
                    "WHERE F_GOODSID IN (" + stmt::InList("g", ids.size()) + ") ORDER BY F_GOODSID, F_AUTOID", std::move(p));
}

Result<GoodsTime> GetGoodsTimeByAutoID(Db db, int id) { return GoodsTimeTable().Get(db, id); }

// ---- T_GOODSTYPE1 ----

const Table<GoodsType1>& GoodsType1Table() {
  static const Table<GoodsType1> t("T_GOODSTYPE1", {
      Col<&GoodsType1::id>("F_ID", "id", kKey),
      Col<&GoodsType1::name>("F_NAME", "name"),
      Col<&GoodsType1::state>("F_STATE", "state"),
      Col<&GoodsType1::is_storage>("F_ISSTORAGE", "isStorage"),
      Col<&GoodsType1::integral>("F_INTEGRAL", "integral"),
      Col<&GoodsType1::is_sale>("F_ISSALE", "isSale"),
      Col<&GoodsType1::is_package>("F_ISPACKAGE", "isPackage"),
      Col<&GoodsType1::order_index>("F_ORDERINDEX", "orderIndex"),
      Col<&GoodsType1::available>("F_AVAILABLE", "available"),
  });
  return t;
}

Json ToJson(const std::vector<GoodsType1>& g) { return TableJson(GoodsType1Table(), g); }

// Returns the goods types for a list given as text, such as "'1','2'". SplitList takes the quotes
// off, which matters because a bound value is compared as it is: '1' with its quotes would not
// equal 1.
Result<std::vector<GoodsType1>> GetGoodsType(Db db, const std::string& id_list) {
  // The list is bound value by value, never pasted into the statement.
  auto ids = SplitList(id_list);
  // Covers a list of blanks and commas too, because SplitList drops empty pieces.
  if (ids.empty()) return std::vector<GoodsType1>{};
  std::vector<Param> p;
  stmt::AddParams(p, ids);
  return stmt::Rows(db, GoodsType1Table(), "WHERE F_ID IN (" + stmt::InList("t", ids.size()) + ") ORDER BY F_ID",
                    std::move(p));
}

// ---- T_GOODSPLUS ----

const Table<GoodsPlus>& GoodsPlusTable() {
  static const Table<GoodsPlus> t("T_GOODSPLUS", {
      Col<&GoodsPlus::id>("F_ID", "id", kKey),
      Col<&GoodsPlus::goods_plus_id>("F_GOODSPLUSID", "goodsPlusID"),
      Col<&GoodsPlus::goods_id>("F_GOODSID", "goodsID"),
      Col<&GoodsPlus::level_id>("F_LEVELID", "levelID"),
      Col<&GoodsPlus::shop_id>("F_SHOPID", "shopId"),
      Col<&GoodsPlus::headship_id>("F_HEADSHIPID", "headShipID"),
  });
  return t;
}

Json ToJson(const std::vector<GoodsPlus>& g) { return TableJson(GoodsPlusTable(), g); }

Result<std::vector<GoodsPlus>> GetGoodsPlusByShop(Db db, const std::string& shop_id) {
  return GoodsPlusTable().Select(db, "WHERE F_SHOPID = :shop ORDER BY F_LEVELID, F_ID", shop_id);
}

// ---- T_TS_GOODSCATEGORY ----

const Table<GoodsCategory>& GoodsCategoryTable() {
  static const Table<GoodsCategory> t("T_TS_GOODSCATEGORY", {
      Col<&GoodsCategory::id>("F_ID", "id", kKey),
      Col<&GoodsCategory::type_id>("F_TYPEID", "typeId"),
      Col<&GoodsCategory::category_name>("F_CATEGORYNAME", "categoryName"),
      Col<&GoodsCategory::index>("F_INDEX", "index"),
      Col<&GoodsCategory::shop_id>("F_SHOPID", "shopId"),
      Col<&GoodsCategory::remark>("F_REMARK", "remark"),
      Col<&GoodsCategory::add_date_time>("F_ADDDATETIME", "addDateTime"),
  });
  return t;
}

Json ToJson(const std::vector<GoodsCategory>& g) { return TableJson(GoodsCategoryTable(), g); }

// Returns a shop's categories of the given types sorted by F_INDEX, so types can be mixed in the
// result; GetGoodsCategoryByShop sorts by type first and keeps them apart.
Result<std::vector<GoodsCategory>> GetGoodsCategory(Db db, const std::string& shop_id,
                                                    const std::vector<std::string>& type_ids) {
  if (type_ids.empty()) return std::vector<GoodsCategory>{};
  std::vector<Param> p;
  stmt::AddParams(p, type_ids);
  // The shop goes last because :shop follows the IN list in the text, the reverse of
  // GetAllByCategory. Pushed first, it would be bound as a type.
  p.push_back(MakeParam(shop_id));
  return stmt::Rows(db, GoodsCategoryTable(),
                    "WHERE F_TYPEID IN (" + stmt::InList("t", type_ids.size()) +
                        ") AND F_SHOPID = :shop ORDER BY F_INDEX, F_ID",
                    std::move(p));
}

Result<std::vector<GoodsCategory>> GetGoodsCategoryByShop(Db db, const std::string& shop_id) {
  return GoodsCategoryTable().Select(db, "WHERE F_SHOPID = :shop ORDER BY F_TYPEID, F_INDEX, F_ID", shop_id);
}

// ---- T_TS_GOODSDETAIL ----

const Table<GoodsTsDetailRow>& GoodsTsDetailTable() {
  static const Table<GoodsTsDetailRow> t("T_TS_GOODSDETAIL", {
      Col<&GoodsTsDetailRow::id>("F_ID", "id", kKey),
      Col<&GoodsTsDetailRow::category_id>("F_CATEGORYID", "categoryID"),
      Col<&GoodsTsDetailRow::goods_id>("F_GOODSID", "goodsID"),
      Col<&GoodsTsDetailRow::goods_name>("F_GOODSNAME", "goodsName"),
      Col<&GoodsTsDetailRow::index>("F_INDEX", "index"),
      Col<&GoodsTsDetailRow::shop_id>("F_SHOPID", "shopId"),
      Col<&GoodsTsDetailRow::remark>("F_REMARK", "remark"),
      Col<&GoodsTsDetailRow::add_date_time>("F_ADDDATETIME", "addDateTime"),
  });
  return t;
}

Result<std::vector<GoodsTsDetailRow>> GetGoodsTsDetailByShop(Db db, const std::string& shop_id) {
  return GoodsTsDetailTable().Select(db, "WHERE F_SHOPID = :shop ORDER BY F_CATEGORYID, F_INDEX, F_ID", shop_id);
}

namespace {
// LEFT JOIN keeps a placement whose goods row is missing; its price and start times are then NULL
// in the result. MenuGoodsQuery uses inner joins and loses such rows. goodsName is the name stored
// with the placement, which need not equal F_NAME in T_GOODS.
const Table<GoodsTsDetail>& GoodsTsDetailQuery() {
  static const Table<GoodsTsDetail> t("T_TS_GOODSDETAIL d LEFT JOIN T_GOODS g ON g.F_ID = d.F_GOODSID", {
      Col<&GoodsTsDetail::id>("d.F_ID", "id"),
      Col<&GoodsTsDetail::category_id>("d.F_CATEGORYID", "categoryID"),
      Col<&GoodsTsDetail::goods_id>("d.F_GOODSID", "goodsID"),
      Col<&GoodsTsDetail::goods_name>("d.F_GOODSNAME", "goodsName"),
      Col<&GoodsTsDetail::index>("d.F_INDEX", "index"),
      Col<&GoodsTsDetail::shop_id>("d.F_SHOPID", "shopId"),
      Col<&GoodsTsDetail::price>("g.F_PRICE", "price"),
      Col<&GoodsTsDetail::start_times>("g.F_STARTTIMES", "startTimes"),
  });
  return t;
}
}  // namespace

Json ToJson(const std::vector<GoodsTsDetail>& g) { return TableJson(GoodsTsDetailQuery(), g); }
const core::RecordDoc& GoodsTsDetailDoc() {
  // Static for the same reason as in GoodsDeductTechDoc: a reference is returned.
  static const core::RecordDoc d = QueryDoc(GoodsTsDetailQuery(), "GoodsTsDetail");
  return d;
}

Result<std::vector<GoodsTsDetail>> GetGoodsTsDetailWithGoods(Db db, const std::string& shop_id) {
  // The d. prefixes are needed because F_ID and F_SHOPID exist in both joined tables.
  return stmt::Rows(db, GoodsTsDetailQuery(), "WHERE d.F_SHOPID = :shop ORDER BY d.F_CATEGORYID, d.F_INDEX, d.F_ID",
                    Params(shop_id));
}

// ---- T_TS_CARDCATEGORY, T_TS_CARDDETAIL ----

const Table<CardTsCategory>& CardTsCategoryTable() {
  static const Table<CardTsCategory> t("T_TS_CARDCATEGORY", {
      Col<&CardTsCategory::id>("F_ID", "id", kKey),
      Col<&CardTsCategory::category_name>("F_CATEGORYNAME", "categoryName"),
      Col<&CardTsCategory::index>("F_INDEX", "index"),
      Col<&CardTsCategory::remark>("F_REMARK", "remark"),
      Col<&CardTsCategory::shop_id>("F_SHOPID", "shopID"),
      Col<&CardTsCategory::add_date_time>("F_ADDDATETIME", "addDateTime"),
      Col<&CardTsCategory::card_enable>("F_CARDENABLE", "cardEnable"),
  });
  return t;
}

Json ToJson(const std::vector<CardTsCategory>& g) { return TableJson(CardTsCategoryTable(), g); }

Result<std::vector<CardTsCategory>> GetCardTsCategoryByShop(Db db, const std::string& shop_id) {
  // F_CARDENABLE is returned but not tested, so rows come back whatever it holds.
  return CardTsCategoryTable().Select(db, "WHERE F_SHOPID = :shop ORDER BY F_INDEX, F_ID", shop_id);
}

const Table<CardTsDetail>& CardTsDetailTable() {
  static const Table<CardTsDetail> t("T_TS_CARDDETAIL", {
      Col<&CardTsDetail::id>("F_ID", "id", kKey),
      Col<&CardTsDetail::category_id>("F_CATEGORYID", "categoryId"),
      Col<&CardTsDetail::name>("F_NAME", "name"),
      Col<&CardTsDetail::position>("F_POSITION", "position"),
      Col<&CardTsDetail::shop_id>("F_SHOPID", "shopID"),
      Col<&CardTsDetail::remark>("F_REMARK", "remark"),
      Col<&CardTsDetail::code>("F_CODE", "code"),
  });
  return t;
}

Json ToJson(const std::vector<CardTsDetail>& g) { return TableJson(CardTsDetailTable(), g); }

Result<std::vector<CardTsDetail>> GetCardTsDetailByShop(Db db, const std::string& shop_id) {
  return CardTsDetailTable().Select(db, "WHERE F_SHOPID = :shop ORDER BY F_CATEGORYID, F_POSITION, F_ID", shop_id);
}

// ---- T_AREA, T_SOURCE ----

namespace {
// T_AREA and T_SOURCE share these columns and the row type Area, so a column added here has to
// exist in both tables. Since the type does not tell areas from sources, the Table used decides
// which are read.
std::vector<Column<Area>> AreaColumns() {
  return {
      Col<&Area::id>("F_ID", "id", kKey),
      Col<&Area::name>("F_NAME", "name"),
      Col<&Area::order_index>("F_ORDERINDEX", "orderIndex"),
      Col<&Area::available>("F_AVAILABLE", "available"),
  };
}
}  // namespace

const Table<Area>& AreaTable() {
  static const Table<Area> t("T_AREA", AreaColumns());
  return t;
}

const Table<Area>& SourceTable() {
  static const Table<Area> t("T_SOURCE", AreaColumns());
  return t;
}

namespace {
// Areas and sources as terminals list them: without "available".
const core::Record<Area>& AreaItemRecord() {
  // Nothing is lost by leaving available out: GetAllArea and GetAllSource select rows with
  // F_AVAILABLE = 1, so it would hold the same value throughout.
  static const core::Record<Area> r("AreaItem", {
                                                    core::Field<&Area::id>("id"),
                                                    core::Field<&Area::name>("name"),
                                                    core::Field<&Area::order_index>("orderIndex"),
                                                });
  return r;
}
}  // namespace

Json ToItemJson(const std::vector<Area>& rows) { return AreaItemRecord().Write(rows); }
const core::RecordDoc& AreaItemDoc() { return AreaItemRecord().Doc(); }

Result<std::vector<Area>> GetAllArea(Db db) {
  return AreaTable().Select(db, "WHERE F_AVAILABLE = 1 ORDER BY F_ORDERINDEX, F_ID");
}

Result<std::vector<Area>> GetAllSource(Db db) {
  return SourceTable().Select(db, "WHERE F_AVAILABLE = 1 ORDER BY F_ORDERINDEX, F_ID");
}

// ---- T_CAll ----

const Table<Call>& CallTable() {
  // The table name T_CAll with its lower-case letters and the column F_CALLBELLADRESS with one D
  // go into the statements as they stand; the JSON key callBellAddress is spelled differently.
  static const Table<Call> t("T_CAll", {
      Col<&Call::auto_id>("F_AUTOID", "autoID", kKey),
      Col<&Call::show_name>("F_SHOWNAME", "showName"),
      Col<&Call::type>("F_TYPE", "type"),
      Col<&Call::sound_msg>("F_SOUNDMSG", "soundMsg"),
      Col<&Call::shop_id>("F_SHOPID", "shopID"),
      Col<&Call::remark>("F_REMARK", "remark"),
      Col<&Call::call_bell_address>("F_CALLBELLADRESS", "callBellAddress"),
  });
  return t;
}

Json ToJson(const std::vector<Call>& g) { return TableJson(CallTable(), g); }

Result<std::vector<Call>> GetCallByShop(Db db, const std::string& shop_id) {
  // Highest F_AUTOID first, where the other orders written out here ascend.
  return CallTable().Select(db, "WHERE F_SHOPID = :shop ORDER BY F_AUTOID DESC", shop_id);
}

// ---- T_CANLIST ----

const Table<CanList>& CanListTable() {
  static const Table<CanList> t("T_CANLIST", {
      Col<&CanList::auto_id>("F_AUTOID", "autoID", kKey),
      Col<&CanList::can_address>("F_CANADDRESS", "canAddress"),
      Col<&CanList::type>("F_TYPE", "type"),
      Col<&CanList::channel>("F_CHANNEL", "channel"),
      Col<&CanList::shop_id>("F_SHOPID", "shopID"),
      Col<&CanList::can_id>("F_CANID", "canID"),
  });
  return t;
}

Json ToJson(const std::vector<CanList>& g) { return TableJson(CanListTable(), g); }

// The database keeps these in key order; the ORDER BY makes it explicit on both databases.
Result<std::vector<CanList>> GetCanListByShop(Db db, const std::string& shop_id) {
  // ListByShop supplies the condition and the order itself, so no text is given here.
  return CanListTable().ListByShop(db, shop_id);
}

// ---- T_SMARTLIST ----

const Table<SmartList>& SmartListTable() {
  static const Table<SmartList> t("T_SMARTLIST", {
      Col<&SmartList::id>("F_ID", "id", kKey),
      Col<&SmartList::address>("F_ADDRESS", "address"),
      Col<&SmartList::com_id>("F_COMID", "comID"),
      Col<&SmartList::room_id>("F_ROOMID", "roomID"),
      Col<&SmartList::type>("F_TYPE", "type"),
      Col<&SmartList::shop_id>("F_SHOPID", "shopID"),
      Col<&SmartList::remark>("F_REMARK", "remark"),
      Col<&SmartList::state>("F_STATE", "state"),
      Col<&SmartList::ip>("F_IP", "ip"),
      Col<&SmartList::smart_type>("F_SMARTTYPE", "smartType"),
      Col<&SmartList::can_list_id>("F_CANLISTID", "canListID"),
      Col<&SmartList::room_type_id>("F_ROOMTYPEID", "roomTypeID"),
  });
  return t;
}

Json ToJson(const std::vector<SmartList>& g) { return TableJson(SmartListTable(), g); }

Result<std::vector<SmartList>> GetSmartListByShop(Db db, const std::string& shop_id) {
  return SmartListTable().ListByShop(db, shop_id);
}

// ---- T_SOUND, T_SOUNDSETUP ----

const Table<Sound>& SoundTable() {
  static const Table<Sound> t("T_SOUND", {
      Col<&Sound::auto_id>("F_AUTOID", "autoId", kKey),
      Col<&Sound::name>("F_NAME", "name"),
      Col<&Sound::sound_name>("F_SOUNDNAME", "soundName"),
      Col<&Sound::shop_id>("F_SHOPID", "shopId"),
      Col<&Sound::computer_name>("F_COMPUTERNAME", "computerName"),
  });
  return t;
}

Json ToJson(const std::vector<Sound>& g) { return TableJson(SoundTable(), g); }

Result<std::vector<Sound>> GetAllSound(Db db) { return SoundTable().List(db); }

Result<Sound> GetSoundByAutoID(Db db, int id) { return SoundTable().Get(db, id); }

const Table<SoundSetUp>& SoundSetUpTable() {
  // F_PALYTYPE and palyType are matched as text, so the spelling has to stay.
  static const Table<SoundSetUp> t("T_SOUNDSETUP", {
      Col<&SoundSetUp::auto_id>("F_AUTOID", "autoId", kKey),
      Col<&SoundSetUp::type>("F_TYPE", "type"),
      Col<&SoundSetUp::sounds>("F_SOUNDS", "sounds"),
      Col<&SoundSetUp::shop_id>("F_SHOPID", "shopId"),
      Col<&SoundSetUp::time>("F_TIME", "time"),
      Col<&SoundSetUp::paly_type>("F_PALYTYPE", "palyType"),
      Col<&SoundSetUp::remark>("F_REMARK", "remark"),
  });
  return t;
}

Json ToJson(const std::vector<SoundSetUp>& g) { return TableJson(SoundSetUpTable(), g); }

Result<std::vector<SoundSetUp>> GetAllSoundSetUp(Db db) { return SoundSetUpTable().List(db); }

// Several rows may share a type; the one with the lowest F_AUTOID wins, so the answer does not
// change from call to call while the rows stay the same.
Result<SoundSetUp> GetSoundSetUpByType(Db db, const std::string& type) {
  return SoundSetUpTable().SelectFirst(db, "WHERE F_TYPE = :type ORDER BY F_AUTOID", type);
}

}  // namespace spa::store
