/*
 * Maps the member tables onto their structs and runs the reads on them: card types, goods bound to
 * card types, member prices, clients, promotions and commission templates. Each accessor builds
 * its column map once, as a static inside the function, and returns a reference to it, so the
 * reads share one map. The list functions add a WHERE and ORDER BY tail with named placeholders
 * and hand over the values in the order the placeholders stand in that text. Functions that take a
 * list of ids answer an empty list without asking the database. Nothing here writes.
 */
#include "store/tables/member.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

// ---- T_CARDTYPE ----

const Table<CardType>& CardTypeTable() {
  // Each entry ties a struct member to its column and its JSON name. The three spellings are
  // independent: is_hunderd reads F_ISHUNDRED but appears as IsHunderd in JSON, so correcting one
  // of them alone changes either the SQL or the JSON.
  static const Table<CardType> t("T_CARDTYPE", {
      Col<&CardType::id>("F_ID", "id", kKey),
      Col<&CardType::name>("F_NAME", "name"),
      Col<&CardType::price>("F_PRICE", "price"),
      Col<&CardType::can_cost_money>("F_CANCOSTMONEY", "canCostMoney"),
      Col<&CardType::rebate>("F_REBATE", "rebate"),
      Col<&CardType::goods_rebate>("F_GOODSREBATE", "goodsRebate"),
      Col<&CardType::serve_rebate>("F_SERVEREBATE", "serveRebate"),
      Col<&CardType::goods_rebate1>("F_GOODSREBATE1", "goodsRebate1"),
      Col<&CardType::serve_rebate1>("F_SERVEREBATE1", "serveRebate1"),
      Col<&CardType::serve_rebate2>("F_SERVEREBATE2", "serveRebate2"),
      Col<&CardType::serve_rebate3>("F_SERVEREBATE3", "serveRebate3"),
      Col<&CardType::deduct>("F_DEDUCT", "deduct"),
      Col<&CardType::remark>("F_REMARK", "remark"),
      Col<&CardType::can_change_money>("F_CANCHANGEMONEY", "canChangeMoney"),
      Col<&CardType::is_vip_price>("F_ISVIPPRICE", "isVipPrice"),
      Col<&CardType::start_period_time>("F_STARTPERIODTIME", "startPeriodTime", kNullable),
      Col<&CardType::end_period_time>("F_ENDPERIODTIME", "endPeriodTime", kNullable),
      Col<&CardType::can_goods_type>("F_CANGOODSTYPE", "canGoodsType"),
      Col<&CardType::shop_id>("F_SHOPID", "shopId"),
      Col<&CardType::is_time>("F_ISTIME", "isTime"),
      Col<&CardType::state>("F_STATE", "state"),
      Col<&CardType::credit_money>("F_CREDITMONEY", "creditMoney"),
      Col<&CardType::is_fixed>("F_ISFIXED", "isFixed"),
      Col<&CardType::is_general>("F_ISGENERAL", "isGeneral"),
      Col<&CardType::integral>("F_INTEGRAL", "integral"),
      Col<&CardType::first_limit_money>("F_FIRSTLIMITMONEY", "firstLimitMoney"),
      Col<&CardType::integral_type>("F_INTEGRALTYPE", "integralType"),
      Col<&CardType::least_money>("F_LEASTMONEY", "leastMoney"),
      Col<&CardType::is_least_money>("F_ISLEASTMONEY", "isLeastMoney"),
      Col<&CardType::client_prefix>("F_CLIENTPREFIX", "clientPrefix"),
      Col<&CardType::is_vip_price_by_no_cash>("F_ISVIPPRICEBYNOCASH", "isVipPriceByNoCash"),
      Col<&CardType::is_copy_money>("F_IsCopyMoney", "isCopyMoney"),
      Col<&CardType::start_date_time>("F_STARTDATETIME", "startDateTime"),
      Col<&CardType::end_date_time>("F_ENDDATETIME", "endDateTime"),
      Col<&CardType::is_room_cost_free>("F_ISROOMCOSTFREE", "isRoomCostFree"),
      Col<&CardType::is_special_card>("F_IsSpecialCard", "isSpecialCard"),
      Col<&CardType::is_copy_money_with_scale>("F_ISCOPYMONEYWITHSCALE", "isCopyMoneyWithScale"),
      Col<&CardType::is_hunderd>("F_ISHUNDRED", "IsHunderd"),
  });
  return t;
}

// ---- T_CARDTYPEBYTIME ----

const Table<CardTypeByTime>& CardTypeByTimeTable() {
  // The row number is the key here, and F_CARDTYPEID is the link back to T_CARDTYPE that
  // ListCardTypeByTimes filters on.
  static const Table<CardTypeByTime> t("T_CARDTYPEBYTIME", {
      Col<&CardTypeByTime::auto_id>("F_AUTOID", "autoId", kKey),
      Col<&CardTypeByTime::card_type_id>("F_CARDTYPEID", "cardTypeId"),
      Col<&CardTypeByTime::goods_id>("F_GOODSID", "goodsId"),
      Col<&CardTypeByTime::price>("F_PRICE", "price"),
      Col<&CardTypeByTime::amount>("F_AMOUNT", "amount"),
      Col<&CardTypeByTime::remark>("F_REMARK", "remark"),
      Col<&CardTypeByTime::transmit_group>("F_TRANSMITGROUP", "transmitGroup"),
  });
  return t;
}

// ---- T_CLIENTPRICE ----

const Table<ClientPrice>& ClientPriceTable() {
  // F_TIMEQUANTUMAUTOID points at the row of T_TIMEQUANTUM that holds the daily period. This map
  // gives just the number; ClientPriceDTOQuery joins the times themselves.
  static const Table<ClientPrice> t("T_CLIENTPRICE", {
      Col<&ClientPrice::auto_id>("F_AUTOID", "autoId", kKey),
      Col<&ClientPrice::goods_id>("F_GOODSID", "goodsId"),
      Col<&ClientPrice::card_type_id>("F_CARDTYPEID", "cardTypeId"),
      Col<&ClientPrice::time_quantum_auto_id>("F_TIMEQUANTUMAUTOID", "timeQuantumAutoId"),
      Col<&ClientPrice::vip_price>("F_VIPPRICE", "vipPrice"),
      Col<&ClientPrice::shop_id>("F_SHOPID", "shopId"),
      Col<&ClientPrice::remark>("F_REMARK", "remark"),
  });
  return t;
}

// ---- T_CLIENT ----

const Table<Client>& ClientTable() {
  static const Table<Client> t("T_CLIENT", {
      Col<&Client::id>("F_ID", "id", kKey),
      Col<&Client::name>("F_NAME", "name"),
      Col<&Client::sex>("F_SEX", "sex"),
      Col<&Client::telephone>("F_TELEPHONE", "telephone"),
      Col<&Client::address>("F_ADDRESS", "address"),
      Col<&Client::can_cost_money>("F_CANCOSTMONEY", "canCostMoney"),
  });
  return t;
}

// ---- T_Promotion ----

const Table<Promotion>& PromotionTable() {
  // The key's JSON name is ID in capitals, unlike the id of the other tables here. The seven
  // weekday columns at the end are also named as text in ListValidPromotions, so a renamed column
  // must be changed in both places.
  static const Table<Promotion> t("T_Promotion", {
      Col<&Promotion::id>("F_ID", "ID", kKey),
      Col<&Promotion::name>("F_NAME", "name"),
      Col<&Promotion::start_time>("F_STARTTIME", "startTime"),
      Col<&Promotion::end_time>("F_ENDTIME", "endTime"),
      Col<&Promotion::goods_rebate>("F_GOODSREBATE", "goodsRebate"),
      Col<&Promotion::serve_rebate>("F_SERVEREBATE", "serveRebate"),
      Col<&Promotion::goods_rebate1>("F_GOODSREBATE1", "goodsRebate1"),
      Col<&Promotion::serve_rebate1>("F_SERVEREBATE1", "serveRebate1"),
      Col<&Promotion::serve_rebate2>("F_SERVEREBATE2", "serveRebate2"),
      Col<&Promotion::serve_rebate3>("F_SERVEREBATE3", "serveRebate3"),
      Col<&Promotion::client_rebate>("F_CLIENTREBATE", "clientRebate"),
      Col<&Promotion::shop_id>("F_SHOPID", "shopId"),
      Col<&Promotion::remark>("F_REMARK", "remark"),
      Col<&Promotion::start_period_time>("F_STARTPERIODTIME", "startPeriodTime"),
      Col<&Promotion::end_period_time>("F_ENDPERIODTIME", "endPeriodTime"),
      Col<&Promotion::vip_mode>("F_VIPMODE", "vipMode"),
      Col<&Promotion::rebate_mode>("F_REBATEMODE", "rebateMode"),
      Col<&Promotion::card_type_id>("F_CARDTYPEID", "cardTypeId"),
      Col<&Promotion::is_use_client_rebate>("F_ISUSECLIENTREBATE", "isUseClientRebate"),
      Col<&Promotion::is_use_goods_rebate>("F_ISUSEGOODSREBATE", "isUseGoodsRebate"),
      Col<&Promotion::is_use_serve_rebate>("F_ISUSESERVEREBATE", "isUseServeRebate"),
      Col<&Promotion::is_use_goods_rebate1>("F_ISUSEGOODSREBATE1", "isUseGoodsRebate1"),
      Col<&Promotion::is_use_serve_rebate1>("F_ISUSESERVEREBATE1", "isUseServeRebate1"),
      Col<&Promotion::is_use_serve_rebate2>("F_ISUSESERVEREBATE2", "isUseServeRebate2"),
      Col<&Promotion::is_use_serve_rebate3>("F_ISUSESERVEREBATE3", "isUseServeRebate3"),
      Col<&Promotion::is_monday_to_use>("F_ISMONDAYTOUSE", "isMondayToUse"),
      Col<&Promotion::is_tuesday_to_use>("F_ISTUESDAYTOUSE", "isTuesdayToUse"),
      Col<&Promotion::is_wednesday_to_use>("F_ISWEDNESDAYTOUSE", "isWednesdayToUse"),
      Col<&Promotion::is_thursday_to_use>("F_ISTHURSDAYTOUSE", "isThursdayToUse"),
      Col<&Promotion::is_friday_to_use>("F_ISFRIDAYTOUSE", "isFridayToUse"),
      Col<&Promotion::is_saturday_to_use>("F_ISSATURDAYTOUSE", "isSaturdayToUse"),
      Col<&Promotion::is_sunday_to_use>("F_ISSUNDAYTOUSE", "isSundayToUse"),
  });
  return t;
}

// ---- T_GOODSDEDUCTDETAIL ----

const Table<GoodsDeductDetail>& GoodsDeductDetailTable() {
  // Every rate stands beside a type column that says how to read it, so the two must be handled as
  // a pair. The JSON name adddeDuctType has its capital in an unusual place and has to be matched
  // letter for letter.
  static const Table<GoodsDeductDetail> t("T_GOODSDEDUCTDETAIL", {
      Col<&GoodsDeductDetail::auto_id>("F_AUTOID", "autoId", kKey),
      Col<&GoodsDeductDetail::headship_id>("F_HEADSHIPID", "headshipId"),
      Col<&GoodsDeductDetail::money_factor>("F_MONEYFACTOR", "moneyFactor"),
      Col<&GoodsDeductDetail::deduct>("F_DEDUCT", "deduct"),
      Col<&GoodsDeductDetail::deduct_type>("F_DEDUCTTYPE", "deductType"),
      Col<&GoodsDeductDetail::name_deduct>("F_NAMEDEDUCT", "nameDeduct"),
      Col<&GoodsDeductDetail::name_deduct_type>("F_NAMEDEDUCTTYPE", "nameDeductType"),
      Col<&GoodsDeductDetail::goods_id>("F_GOODSID", "goodsId"),
      Col<&GoodsDeductDetail::add_deduct>("F_ADDDEDUCT", "addDeduct"),
      Col<&GoodsDeductDetail::add_deduct_type>("F_ADDDEDUCTTYPE", "adddeDuctType"),
      Col<&GoodsDeductDetail::sel_deduct>("F_SelDeduct", "selDeduct"),
      Col<&GoodsDeductDetail::sel_deduct_type>("F_SelDeductType", "selDeductType"),
  });
  return t;
}

}  // namespace spa::store

// ---- Queries ----

namespace spa::store {

// No shop is passed, so the result is not narrowed to one; a caller that wants a single shop's
// card types has to look at shop_id itself.
Result<std::vector<CardType>> ListCardTypes(Db db) { return CardTypeTable().List(db); }
Result<CardType> GetCardType(Db db, const std::string& id) { return CardTypeTable().Get(db, id); }

// Ids that have no rows simply add nothing, and an id given twice does not double its rows,
// because IN tests membership.
Result<std::vector<CardTypeByTime>> ListCardTypeByTimes(Db db, const std::vector<std::string>& card_type_ids) {
  // Without this the text would contain IN (), which SQL Server rejects as a syntax error.
  if (card_type_ids.empty()) return std::vector<CardTypeByTime>{};
  // The number of placeholders and the number of values both come from card_type_ids, so they
  // agree. F_AUTOID as the second sort key gives rows of one card type a fixed order.
  return stmt::Rows(db, CardTypeByTimeTable(),
                    "WHERE F_CARDTYPEID IN (" + stmt::InList("c", card_type_ids.size()) +
                        ") ORDER BY F_CARDTYPEID, F_AUTOID",
                    stmt::InParams(card_type_ids));
}

// A read-only shape over two tables, so no column is marked as key. Both tables have an F_AUTOID,
// which is why the column names carry their table.
const Table<ClientPriceDTO>& ClientPriceDTOQuery() {
  using C = ClientPriceDTO;
  // LEFT JOIN keeps a price that has no matching time quantum; its start and end come back null,
  // which the struct reads as valid all day. An inner join would drop such prices.
  static const Table<C> t(
      "T_CLIENTPRICE LEFT JOIN T_TIMEQUANTUM ON T_TIMEQUANTUM.F_AUTOID = T_CLIENTPRICE.F_TIMEQUANTUMAUTOID",
      {
          Col<&C::goods_id>("T_CLIENTPRICE.F_GOODSID", "goodsId"),
          Col<&C::card_type_id>("T_CLIENTPRICE.F_CARDTYPEID", "cardTypeId"),
          Col<&C::vip_price>("T_CLIENTPRICE.F_VIPPRICE", "vipPrice"),
          Col<&C::start_time>("T_TIMEQUANTUM.F_STARTTIME", "startTime"),
          Col<&C::end_time>("T_TIMEQUANTUM.F_ENDTIME", "endTime"),
      });
  return t;
}

// All three conditions must hold: the goods is in the list, and the price belongs to exactly this
// shop and this card type. There is no fallback to a price stored for another shop.
Result<std::vector<ClientPriceDTO>> ListClientPrices(Db db, const std::vector<std::string>& goods_ids,
                                                     const std::string& shop_id, const std::string& card_type_id) {
  if (goods_ids.empty()) return std::vector<ClientPriceDTO>{};
  // The goods come first because their placeholders stand first in the text, followed by :shop and
  // :card. Moving a condition in the WHERE means moving its value here too.
  auto p = stmt::InParams(goods_ids);
  p.push_back(MakeParam(shop_id));
  p.push_back(MakeParam(card_type_id));
  return stmt::Rows(db, ClientPriceDTOQuery(),
                    "WHERE T_CLIENTPRICE.F_GOODSID IN (" + stmt::InList("g", goods_ids.size()) +
                        ") AND T_CLIENTPRICE.F_SHOPID = :shop AND T_CLIENTPRICE.F_CARDTYPEID = :card ORDER BY "
                        "T_CLIENTPRICE.F_GOODSID, T_CLIENTPRICE.F_AUTOID",
                    std::move(p));
}

// The result is in F_ID order, not in the order of ids, and unknown ids are left out. Callers must
// therefore match rows by id and not by position.
Result<std::vector<Client>> ListClientsByIDs(Db db, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<Client>{};
  return stmt::Rows(db, ClientTable(), "WHERE F_ID IN (" + stmt::InList("i", ids.size()) + ") ORDER BY F_ID",
                    stmt::InParams(ids));
}

// Tests the validity range and the weekday switch. The daily period columns (F_STARTPERIODTIME,
// F_ENDPERIODTIME) and the card type take no part in the filter, so a caller that depends on them
// has to check the returned rows.
Result<std::vector<Promotion>> ListValidPromotions(Db db, const std::string& shop_id, const core::Datetime& t) {
  // The weekday's column comes from this fixed list only (Sunday first, as std::chrono counts).
  static constexpr const char* kDayColumns[] = {"F_ISSUNDAYTOUSE",   "F_ISMONDAYTOUSE", "F_ISTUESDAYTOUSE",
                                                "F_ISWEDNESDAYTOUSE", "F_ISTHURSDAYTOUSE", "F_ISFRIDAYTOUSE",
                                                "F_ISSATURDAYTOUSE"};
  // Flooring to whole days drops the time of day, which is needed because a weekday is built from
  // a day count. The weekday is that of t as given, without any time zone conversion.
  std::chrono::weekday wd{std::chrono::floor<std::chrono::days>(t.Time())};
  // c_encoding() runs from 0 for Sunday to 6 for Saturday, so it fits the seven entries of the
  // array: a Wednesday gives 3 and picks F_ISWEDNESDAYTOUSE. A column name cannot be bound as a
  // value, hence the concatenation. Both bounds are inclusive, and t is passed twice because :t1
  // and :t2 each take their own value.
  return PromotionTable().Select(db,
                                 std::string("WHERE F_SHOPID = :shop AND (F_STARTTIME IS NULL OR F_STARTTIME <= :t1) "
                                             "AND (F_ENDTIME IS NULL OR F_ENDTIME >= :t2) AND ") +
                                     kDayColumns[wd.c_encoding()] + " = 1 ORDER BY F_ID",
                                 shop_id, t, t);
}

// std::int64_t is long on some platforms and long long on others; the cast gives the key one type
// on all of them.
Result<GoodsDeductDetail> GetGoodsDeductDetail(Db db, std::int64_t auto_id) {
  return GoodsDeductDetailTable().Get(db, static_cast<long long>(auto_id));
}

// Several rows may exist for one goods and headship; ordering by F_AUTOID before taking the first
// makes the lowest row win every time instead of leaving the choice to the database.
Result<GoodsDeductDetail> GetGoodsDeductDetailByHeadship(Db db, const std::string& goods_id,
                                                         const std::string& headship_id) {
  return GoodsDeductDetailTable().SelectFirst(db, "WHERE F_GOODSID = :g AND F_HEADSHIPID = :h ORDER BY F_AUTOID",
                                              goods_id, headship_id);
}

Result<std::vector<GoodsDeductDetail>> ListGoodsDeductDetails(Db db, const std::string& goods_id) {
  return GoodsDeductDetailTable().Select(db, "WHERE F_GOODSID = :g ORDER BY F_AUTOID", goods_id);
}

namespace {
// Holds what the joined tables add to a template. auto_id is carried along so that
// ListGoodsDeductDetailsByGoodsIDs can check that a row belongs to the template it is about to
// complete.
struct DeductExtendRow {
  std::int64_t auto_id = 0;
  int headship_type = 0;
  std::string goods_name;
};
// Both joins are LEFT so that a template whose headship or goods is missing still yields a row.
// Inner joins would shorten this list and shift it against the plain template list it is paired
// with.
const Table<DeductExtendRow>& DeductExtendQuery() {
  static const Table<DeductExtendRow> t(
      "T_GOODSDEDUCTDETAIL d LEFT JOIN T_HEADSHIP h ON h.F_ID = d.F_HEADSHIPID LEFT JOIN T_GOODS g ON g.F_ID = "
      "d.F_GOODSID",
      {
          Col<&DeductExtendRow::auto_id>("d.F_AUTOID", "autoId"),
          Col<&DeductExtendRow::headship_type>("h.F_TYPE", "headshipType"),
          Col<&DeductExtendRow::goods_name>("g.F_NAME", "goodsName"),
      });
  return t;
}
}  // namespace

// Reads the templates and their joined extras with two queries, then pairs them by position. This
// works because both use the same goods filter and the same order, so the two WHERE and ORDER BY
// tails must be changed together.
Result<std::vector<GoodsDeductDetailExtend>> ListGoodsDeductDetailsByGoodsIDs(Db db,
                                                                              const std::vector<std::string>& goods_ids) {
  if (goods_ids.empty()) return std::vector<GoodsDeductDetailExtend>{};
  // One text serves both queries, but each execution needs its own set of values, so InParams is
  // called once for each.
  std::string in = "IN (" + stmt::InList("g", goods_ids.size()) + ")";
  auto rules = stmt::Rows(db, GoodsDeductDetailTable(), "WHERE F_GOODSID " + in + " ORDER BY F_GOODSID, F_AUTOID",
                          stmt::InParams(goods_ids));
  if (!rules) return Fail(rules.error());
  auto extra = stmt::Rows(db, DeductExtendQuery(), "WHERE d.F_GOODSID " + in + " ORDER BY d.F_GOODSID, d.F_AUTOID",
                          stmt::InParams(goods_ids));
  if (!extra) return Fail(extra.error());
  std::vector<GoodsDeductDetailExtend> out;
  for (std::size_t i = 0; i < rules->size(); ++i) {
    GoodsDeductDetailExtend e;
    e.detail = std::move((*rules)[i]);
    // Guards the pairing: extras are attached if the row numbers agree. With templates 4 and 9 but
    // extras 4 and 7, the first gets its names while the second keeps headship_type 0 and an empty
    // goods name, rather than the data of row 7.
    if (i < extra->size() && (*extra)[i].auto_id == e.detail.auto_id) {
      e.headship_type = (*extra)[i].headship_type;
      e.goods_name = (*extra)[i].goods_name;
    }
    out.push_back(std::move(e));
  }
  return out;
}

// The inner join leaves out a template whose headship no longer exists, since there would be no
// name or type to show. A headship appears once per template row, so it repeats when all goods are
// listed.
const Table<GoodsDeduct>& GoodsDeductQuery() {
  using G = GoodsDeduct;
  static const Table<G> t("T_GOODSDEDUCTDETAIL d JOIN T_HEADSHIP h ON h.F_ID = d.F_HEADSHIPID", {
      Col<&G::headship_id>("d.F_HEADSHIPID", "headshipId"),
      Col<&G::headship_name>("h.F_NAME", "headshipName"),
      Col<&G::goods_id>("d.F_GOODSID", "goodsId"),
      Col<&G::headship_type>("h.F_TYPE", "headshipType"),
  });
  return t;
}

Result<std::vector<GoodsDeduct>> ListGoodsDeducts(Db db, const std::string& goods_id) {
  // The leading space lets the text follow the WHERE clause directly; standing alone it is a
  // complete tail too.
  constexpr const char* kOrder = " ORDER BY h.F_TYPE, h.F_ORDERINDEX, d.F_GOODSID, d.F_AUTOID";
  // An empty id means all goods here, not none, so the filter is dropped together with its value.
  if (goods_id.empty()) return stmt::Rows(db, GoodsDeductQuery(), kOrder, {});
  return stmt::Rows(db, GoodsDeductQuery(), std::string("WHERE d.F_GOODSID = :g") + kOrder, Params(goods_id));
}

}  // namespace spa::store
