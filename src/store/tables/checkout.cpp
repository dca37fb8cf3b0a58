#include "store/tables/checkout.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

// ---- T_PROPAYMENTLIST ----

const Table<ProPaymentList>& ProPaymentListTable() {
  static const Table<ProPaymentList> t("T_PROPAYMENTLIST", {
      Col<&ProPaymentList::id>("F_ID", "id", kKey),
      Col<&ProPaymentList::pay_id>("F_PAYID", "payID"),
      Col<&ProPaymentList::type>("F_TYPE", "type"),
      Col<&ProPaymentList::client_id>("F_CLIENTID", "clientID"),
      Col<&ProPaymentList::ticket_type>("F_TICKETTYPE", "ticketType"),
      Col<&ProPaymentList::money>("F_MONEY", "money"),
      Col<&ProPaymentList::receive_id>("F_RECEIVEID", "receiveID"),
      Col<&ProPaymentList::consume_id>("F_CONSUMEID", "consumeID"),
      Col<&ProPaymentList::rebate>("F_REBATE", "rebate"),
      Col<&ProPaymentList::online_client_id>("F_ONLINECLIENTID", "onlineClientID"),
      Col<&ProPaymentList::is_read_card>("F_ISREADCARD", "isReadCard"),
      Col<&ProPaymentList::open_id>("F_OPENID", "openID"),
      Col<&ProPaymentList::is_time>("F_ISTIME", "isTime"),
      Col<&ProPaymentList::date_time>("F_DATETIME", "dateTime"),
      Col<&ProPaymentList::shop_id>("F_SHOPID", "shopID"),
      Col<&ProPaymentList::time_goods_id>("F_TIMEGOODSID", "timeGoodsID"),
      Col<&ProPaymentList::time_goods_count>("F_TIMEGOODSCOUNT", "timeGoodsCount"),
      Col<&ProPaymentList::remark>("F_REMARK", "remark"),
      Col<&ProPaymentList::on_line_pay_id>("F_ONLINEPAYID", "onLinePayID"),
      Col<&ProPaymentList::name>("F_NAME", "name"),
      Col<&ProPaymentList::ticket_id>("F_TICKETID", "ticketID"),
      Col<&ProPaymentList::on_line_pay_type>("F_ONLINEPAYTYPE", "onLinePayType"),
      Col<&ProPaymentList::key_id>("F_KEYID", "keyID"),
      Col<&ProPaymentList::value>("F_VALUE", "value"),
      Col<&ProPaymentList::ticket_consume_type>("F_TICKETCONSUMETYPE", "ticketConsumeType"),
      Col<&ProPaymentList::client_can_cost_money>("F_CLIENTCANCOSTMONEY", "clientCanCostMoney"),
      Col<&ProPaymentList::client_actual_rebate>("F_CLIENTACTUALREBATE", "clientActualRebate"),
      Col<&ProPaymentList::ticket_type_id>("F_TICKETTYPEID", "ticketTypeID"),
      Col<&ProPaymentList::prior_checkout_id>("F_PRIORCHECKOUTID", "priorCheckoutID"),
      Col<&ProPaymentList::user_name>("F_USERNAME", "userName"),
      Col<&ProPaymentList::available>("F_AVAILABLE", "available"),
      Col<&ProPaymentList::extend_info>("F_EXTENDINFO", "extendInfo"),
      Col<&ProPaymentList::money_log_id>("F_MONEYLOGID", "moneyLogId"),
      Col<&ProPaymentList::cancel_money_log_id>("F_CANCELMONEYLOGID", "cancelMoneyLogId"),
      Col<&ProPaymentList::ticket_operation_type>("F_TicketOperationType", "ticketOperationType"),
      Col<&ProPaymentList::discount_operation_type>("F_DiscountOperationType", "discountOperationType"),
      Col<&ProPaymentList::ticket_snid>("F_TICKETSNID", "ticketSNID"),
      Col<&ProPaymentList::card_type_id>("F_CARDTYPEID", "cardTypeID"),
      Col<&ProPaymentList::rebate_money>("F_REBATEMONEY", "rebateMoney"),
      Col<&ProPaymentList::client_fact_money>("F_CLIENTFACTMONEY", "clientFactMoney"),
      Col<&ProPaymentList::client_present_money>("F_CLIENTPRESENTMONEY", "clientPresentMoney"),
      Col<&ProPaymentList::vop_pay_order_id>("F_VOPPAYORDERID", "vopPayOrderId"),
  });
  return t;
}

// ---- T_CHECKOUT ----

const Table<Checkout>& CheckoutTable() {
  static const Table<Checkout> t("T_CHECKOUT", {
      Col<&Checkout::id>("F_ID", "id", kKey),
      Col<&Checkout::datetime>("F_DATETIME", "datetime"),
      Col<&Checkout::consume>("F_CONSUME", "consume"),
      Col<&Checkout::earnest>("F_EARNEST", "earnest"),
      Col<&Checkout::rebate>("F_REBATE", "rebate"),
      Col<&Checkout::rebate_money>("F_REBATEMONEY", "rebateMoney"),
      Col<&Checkout::oddment>("F_ODDMENT", "oddment"),
      Col<&Checkout::gathering>("F_GATHERING", "gathering"),
      Col<&Checkout::client_id>("F_CLIENTID", "clientId", kNullable),
      Col<&Checkout::remark>("F_REMARK", "remark", kNullable),
      Col<&Checkout::type>("F_TYPE", "type", kNullable),
      Col<&Checkout::user_id>("F_USERID", "userId", kNullable),
      Col<&Checkout::ticket>("F_TICKET", "ticket"),
      Col<&Checkout::shop_id>("F_SHOPID", "shopId", kNullable),
      Col<&Checkout::effect>("F_EFFECT", "effect", kNullable),
      Col<&Checkout::integral>("F_INTEGRAL", "integral"),
      Col<&Checkout::transmit_group>("F_TRANSMITGROUP", "transmitGroup", kNullable),
      Col<&Checkout::introducer_id>("F_INTRODUCERID", "introducerId", kNullable),
      Col<&Checkout::introducer_integral>("F_INTRODUCERINTEGRAL", "introducerIntegral"),
      Col<&Checkout::other_info>("F_OTHERINFO", "otherInfo", kNullable),
      Col<&Checkout::receive_ids>("F_RECEIVEID", "receiveIds", kNullable),
      Col<&Checkout::client_rebate>("F_CLIENTREBATE", "clientRebate"),
      Col<&Checkout::supplement_money>("F_SUPPLEMENTMONEY", "supplementMoney"),
      Col<&Checkout::client_can_cost_money>("F_CLIENTCANCOSTMONEY", "clientCanCostMoney"),
      Col<&Checkout::gathering_sum>("F_GATHERINGSUM", "gatheringSum"),
      Col<&Checkout::room_id>("F_ROOMID", "roomId", kNullable),
      Col<&Checkout::handbrand_id>("F_HANDBRANDID", "handbrandId", kNullable),
      Col<&Checkout::supplement_auto_id>("F_SUPPLEMENTAUTOID", "supplementAutoId", kNullable),
      Col<&Checkout::handwork_id>("F_HANDWORKID", "handworkId", kNullable),
      Col<&Checkout::is_stroke_card>("F_ISSTROKECARD", "isStrokeCard"),
      Col<&Checkout::is_data_up_load>("F_ISDATAUPLOAD", "isDataUpLoad"),
      Col<&Checkout::is_package>("F_ISPACKAGE", "isPackage"),
      Col<&Checkout::is_checked>("F_ISCHECKED", "isChecked"),
      Col<&Checkout::last_date>("F_LASTDATE", "lastDate"),
      Col<&Checkout::expense_card_id>("F_ExpenseCardID", "expenseCardID", kNullable),
      Col<&Checkout::expense_card_code>("F_ExpenseCardCode", "expenseCardCode", kNullable),
      Col<&Checkout::pay_id>("F_PAYID", "PayId", kNullable),
  });
  return t;
}

// ---- T_CHECKOUTPAYMENT ----

const Table<CheckoutPayment>& CheckoutPaymentTable() {
  static const Table<CheckoutPayment> t("T_CHECKOUTPAYMENT", {
      Col<&CheckoutPayment::id>("F_ID", "id", kKey),
      Col<&CheckoutPayment::checkout_id>("F_CHECKOUTID", "checkoutId"),
      Col<&CheckoutPayment::type>("F_TYPE", "type"),
      Col<&CheckoutPayment::gathering>("F_GATHERING", "gathering"),
      Col<&CheckoutPayment::client_id>("F_CLIENTID", "clientId", kNullable),
      Col<&CheckoutPayment::integral>("F_INTEGRAL", "integral"),
      Col<&CheckoutPayment::introducer_id>("F_INTRODUCERID", "introducerId", kNullable),
      Col<&CheckoutPayment::introducer_integral>("F_INTRODUCERINTEGRAL", "introducerIntegral"),
      Col<&CheckoutPayment::client_can_cost_money>("F_CLIENTCANCOSTMONEY", "clientCanCostMoney"),
      Col<&CheckoutPayment::client_fact_money>("F_CLIENTFACTMONEY", "clientFactMoney"),
      Col<&CheckoutPayment::client_present_money>("F_CLIENTPRESENTMONEY", "clientPresentMoney"),
  });
  return t;
}

// ---- T_CHECKOUTTYPE ----

const Table<CheckoutType>& CheckoutTypeTable() {
  static const Table<CheckoutType> t("T_CHECKOUTTYPE", {
      Col<&CheckoutType::id>("F_ID", "id", kKey),
      Col<&CheckoutType::name>("F_NAME", "name"),
      Col<&CheckoutType::order_id>("F_OrderID", "orderId"),
      Col<&CheckoutType::is_stop>("F_IsStop", "isStop"),
      Col<&CheckoutType::is_supplent>("F_IsSupplent", "isSupplent"),
      Col<&CheckoutType::is_checkout>("F_IsCheckout", "isCheckout"),
      Col<&CheckoutType::is_need_authorize>("F_IsNeedAuthorize", "isNeedAuthorize"),
      Col<&CheckoutType::is_reckon_in_bussion>("F_ReckonInBussion", "isReckonInBussion"),
      Col<&CheckoutType::can_modify_money>("F_CanModifyMoney", "canModifyMoney"),
  });
  return t;
}

// ---- T_CREDITINFO ----

const Table<CreditInfo>& CreditInfoTable() {
  static const Table<CreditInfo> t("T_CREDITINFO", {
      Col<&CreditInfo::id>("F_ID", "id", kKey),
      Col<&CreditInfo::datetime>("F_DATETIME", "datetime"),
      Col<&CreditInfo::user_info_id>("F_USERINFOID", "userInfoID", kNullable),
      Col<&CreditInfo::pay_id>("F_PAYID", "payID", kNullable),
      Col<&CreditInfo::checkout_id>("F_CHECKOUTID", "checkoutId", kNullable),
      Col<&CreditInfo::money>("F_MONEY", "money"),
      Col<&CreditInfo::state>("F_STATE", "state", kNullable),
      Col<&CreditInfo::user_id>("F_USERID", "userId", kNullable),
      Col<&CreditInfo::remark>("F_REMARK", "remark", kNullable),
      Col<&CreditInfo::re_payment_info_id>("F_REPAYMENTINFOID", "rePaymentInfoID", kNullable),
      Col<&CreditInfo::shop_id>("F_SHOPID", "shopId", kNullable),
  });
  return t;
}

}  // namespace spa::store
