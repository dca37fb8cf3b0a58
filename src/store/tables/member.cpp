#include "store/tables/member.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

// ---- T_CARDTYPE ----

const Table<CardType>& CardTypeTable() {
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
