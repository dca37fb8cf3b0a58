#include "store/tables/bill.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

// ---- T_RECEIVE ----

const Table<Receive>& ReceiveTable() {
  static const Table<Receive> t("T_RECEIVE", {
      Col<&Receive::id>("F_ID", "id", kKey),
      Col<&Receive::datetime>("F_DATETIME", "datetime"),
      Col<&Receive::destine_id>("F_DESTINEID", "destineId", kNullable),
      Col<&Receive::earnest>("F_EARNEST", "earnest"),
      Col<&Receive::remark>("F_REMARK", "remark", kNullable),
      Col<&Receive::user_id>("F_USERID", "userId", kNullable),
      Col<&Receive::checkout_id>("F_CHECKOUTID", "checkoutId", kNullable),
      Col<&Receive::shop_id>("F_SHOPID", "shopId", kNullable),
      Col<&Receive::handbrand_id>("F_HANDBRANDID", "handbrandId", kNullable),
      Col<&Receive::room_id>("F_ROOMID", "roomId", kNullable),
      Col<&Receive::amount>("F_AMOUNT", "amount"),
      Col<&Receive::transmit_group>("F_TRANSMITGROUP", "transmitGroup", kNullable),
      Col<&Receive::join_id>("F_JOINID", "joinId", kNullable),
      Col<&Receive::delivery_date>("F_DELIVERYDATE", "deliveryDate"),
      Col<&Receive::client_id>("F_CLIENTID", "clientId", kNullable),
      Col<&Receive::password>("F_PASSWORD", "password", kNullable),
      Col<&Receive::male_amount>("F_MALEAMOUNT", "maleAmount"),
      Col<&Receive::update_time>("F_UPDATETIME", "updateTime"),
      Col<&Receive::prior_checkout_id>("F_PRIORCHECKOUTID", "priorCheckoutId", kNullable),
      Col<&Receive::is_stroke_card>("F_ISSTROKECARD", "isStrokeCard"),
      Col<&Receive::is_stop_auto_tea>("F_ISSTOPAUTOTEA", "isStopAutoTea"),
      Col<&Receive::memorandum>("F_MEMORANDUM", "memorandum", kNullable),
      Col<&Receive::cash_type>("F_CashType", "cashType"),
      Col<&Receive::singel_hand_id>("F_SINGELHANDID", "singelHandId", kNullable),
      Col<&Receive::continuous_id>("F_ContinuousId", "continuousId", kNullable),
      Col<&Receive::is_continuous>("F_IsContinuous", "isContinuous"),
      Col<&Receive::is_changed_theorder>("F_IsChangedTheOrder", "isChangedTheorder"),
      Col<&Receive::recieve_locking_state>("F_RecieveLockingState", "recieveLockingState"),
      Col<&Receive::recieve_locking_time>("F_RecieveLockingTime", "recieveLockingTime"),
      Col<&Receive::minister_id>("F_Ministerid", "ministerId", kNullable),
      Col<&Receive::expense_card_id>("F_ExpenseCardID", "expenseCardId", kNullable),
      Col<&Receive::expense_card_code>("F_ExpenseCardCode", "expenseCardCode", kNullable),
      Col<&Receive::person_amount>("F_PersonAmount", "personAmount"),
      Col<&Receive::vop_user_id>("F_VOPUSERID", "vopUserId", kNullable),
      Col<&Receive::open_receive_type>("F_OPENRECEIVETYPE", "openReceiveType", kNullable),
      Col<&Receive::vop_user_name>("F_VOPUSERNAME", "vopUserName", kNullable),
      Col<&Receive::pay_id>("F_PAYID", "payId", kNullable),
      Col<&Receive::original_room_id>("F_ORIGINALROOMID", "originalRoomId", kNullable),
      Col<&Receive::version>("F_VERSION", "version"),
  });
  return t;
}

// ---- T_CONSUME ----

const Table<Consume>& ConsumeTable() {
  static const Table<Consume> t("T_CONSUME", {
      Col<&Consume::id>("F_ID", "id", kKey),
      Col<&Consume::receive_id>("F_RECEIVEID", "receiveID"),
      Col<&Consume::goods_id>("F_GOODSID", "goodsID"),
      Col<&Consume::price>("F_PRICE", "price"),
      Col<&Consume::amount>("F_AMOUNT", "amount"),
      Col<&Consume::is_present>("F_ISPRESENT", "isPresent"),
      Col<&Consume::can_rebate>("F_CANREBATE", "canRebate"),
      Col<&Consume::rebate>("F_REBATE", "rebate"),
      Col<&Consume::remark>("F_REMARK", "remark", kNullable),
      Col<&Consume::user_id>("F_USERID", "userID", kNullable),
      Col<&Consume::cost>("F_COST", "cost"),
      Col<&Consume::state>("F_STATE", "state", kNullable),
      Col<&Consume::start_datetime>("F_STARTDATETIME", "startDatetime"),
      Col<&Consume::end_datetime>("F_ENDDATETIME", "endDatetime"),
      Col<&Consume::transmit_group>("F_TRANSMITGROUP", "transmitGroup", kNullable),
      Col<&Consume::is_promotion>("F_ISPROMOTION", "isPromotion"),
      Col<&Consume::is_to_go>("F_ISTOGO", "isToGo"),
      Col<&Consume::is_time>("F_ISTIME", "isTime"),
      Col<&Consume::time_member_id>("F_TIMEMEMBERID", "timeMemberID", kNullable),
      Col<&Consume::old_price>("F_OLDPRICE", "oldPrice"),
      Col<&Consume::is_storage>("F_ISSTORAGE", "isStorage"),
      Col<&Consume::client_rebate>("F_CLIENTREBATE", "clientRebate"),
      Col<&Consume::client_goods_rebate>("F_CLIENTGOODSREBATE", "clientGoodsRebate"),
      Col<&Consume::promotion_rebate>("F_PROMOTIONREBATE", "promotionRebate"),
      Col<&Consume::checkout_rebate>("F_CHECKOUTREBATE", "checkoutRebate"),
      Col<&Consume::gathering_sum>("F_GATHERINGSUM", "gatheringSum"),
      Col<&Consume::old_sum>("F_OLDSUM", "oldSum"),
      Col<&Consume::receivable_sum>("F_RECEIVABLESUM", "receivableSum"),
      Col<&Consume::worker_deduct>("F_WORKERDEDUCT", "workerDeduct", kNullable),
      Col<&Consume::enter_datetime>("F_ENTERDATETIME", "enterDatetime"),
      Col<&Consume::is_add_clock>("F_ISADDCLOCK", "isAddClock"),
      Col<&Consume::turn_remark>("F_TURNREMARK", "turnRemark", kNullable),
      Col<&Consume::is_room_cost>("F_ISROOMCOST", "isRoomCost"),
      Col<&Consume::minister_id>("F_MINISTERID", "ministerID", kNullable),
      Col<&Consume::clock_info>("F_CLOCKINFO", "clockInfo", kNullable),
      Col<&Consume::delay>("F_DELAY", "delay"),
      Col<&Consume::delay_id>("F_DELAYID", "delayID", kNullable),
      Col<&Consume::minister_goods_id>("F_MINISTERGOODSID", "ministerGoodsID", kNullable),
      Col<&Consume::is_prior>("F_ISPRIOR", "isPrior"),
      Col<&Consume::ticket_rebate>("F_TICKETREBATE", "ticketRebate"),
      Col<&Consume::back_consume_id>("F_BACKCONSUMEID", "backConsumeID", kNullable),
      Col<&Consume::ticket_money>("F_TICKETMONEY", "ticketMoney"),
      Col<&Consume::satisfy_comsumeworker_id>("F_SATISFYCOMSUMEWORKERID", "satisfyComsumeworkerID", kNullable),
      Col<&Consume::not_startis_free_amount>("F_NOTSTARTISFREEAMOUNT", "notStartisFreeAmount"),
      Col<&Consume::seat_number>("F_SEATNUMBER", "seatNumber", kNullable),
      Col<&Consume::packet_id>("F_PACKETID", "packetID", kNullable),
      Col<&Consume::packet_preferential>("F_PACKETPREFERENTIAL", "packetPreferential"),
      Col<&Consume::headship_level>("F_HEADSHIPLEVEL", "headshipLevel"),
      Col<&Consume::goods_plus_parent_id>("F_GOODSPLUSPARENTID", "goodsPlusParentID", kNullable),
      Col<&Consume::expense_card_id>("F_ExpenseCardID", "expenseCardID", kNullable),
      Col<&Consume::expense_card_code>("F_ExpenseCardCode", "expenseCardCode", kNullable),
      Col<&Consume::room_area>("F_ROOMAREA", "roomArea", kNullable),
      Col<&Consume::is_online_destine>("F_ISONLINEDESTINE", "isOnlineDestine"),
      Col<&Consume::destine_price>("F_DESTINEPRICE", "destinePrice"),
      Col<&Consume::destine_goods_id>("F_DESTINEGOODSID", "destineGoodsID", kNullable),
      Col<&Consume::input_room_id>("F_INPUTROOMID", "inputRoomid", kNullable),
      Col<&Consume::source_receive_id>("F_SOURCERECEIVEID", "sourceReceiveID", kNullable),
  });
  return t;
}

// ---- T_CONSUMEWORKER ----

const Table<ConsumeWorker>& ConsumeWorkerTable() {
  static const Table<ConsumeWorker> t("T_CONSUMEWORKER", {
      Col<&ConsumeWorker::id>("F_ID", "id", kKey),
      Col<&ConsumeWorker::consume_id>("F_CONSUMEID", "consumeId"),
      Col<&ConsumeWorker::receive_id>("F_RECEIVEID", "receiveId"),
      Col<&ConsumeWorker::headship_id>("F_HEADSHIPID", "headshipId"),
      Col<&ConsumeWorker::worker_id>("F_WORKERID", "workerId"),
      Col<&ConsumeWorker::is_named>("F_ISNAMED", "isNamed"),
      Col<&ConsumeWorker::money_factor>("F_MONEYFACTOR", "moneyFactor"),
      Col<&ConsumeWorker::deduct_factor>("F_DEDUCTFACTOR", "deductFactor"),
      Col<&ConsumeWorker::deduct_type>("F_DEDUCTTYPE", "deductType"),
      Col<&ConsumeWorker::goods_deduct_auto_id>("F_GOODSDEDUCTAUTOID", "goodsDeductAutoId"),
      Col<&ConsumeWorker::deduct>("F_DEDUCT", "deduct"),
      Col<&ConsumeWorker::money>("F_MONEY", "money"),
      Col<&ConsumeWorker::is_add_clock>("F_ISADDCLOCK", "isAddClock"),
      Col<&ConsumeWorker::out_datetime>("F_OUTDATETIME", "outDatetime"),
      Col<&ConsumeWorker::back_datetime>("F_BACKDATETIME", "backDatetime"),
      Col<&ConsumeWorker::walkthrough_index>("F_WALKTHROUGHINDEX", "walkthroughIndex"),
      Col<&ConsumeWorker::enter_datetime>("F_ENTERDATETIME", "enterDatetime"),
      Col<&ConsumeWorker::is_stop_walkthrough>("F_ISSTOPWALKTHROUGH", "isStopWalkthrough"),
      Col<&ConsumeWorker::dont_worker>("F_DONTWORKER", "dontWorker"),
      Col<&ConsumeWorker::selclock>("F_SelClock", "selclock"),
      Col<&ConsumeWorker::source_receive_id>("F_SOURCERECEIVEID", "sourceReceiveId"),
  });
  return t;
}

// ---- T_GRATISTCONSUME ----

const Table<GratistConsume>& GratistConsumeTable() {
  static const Table<GratistConsume> t("T_GRATISTCONSUME", {
      Col<&GratistConsume::id>("F_ID", "id", kKey),
      Col<&GratistConsume::receive_id>("F_RECEIVEID", "receiveID", kNullable),
      Col<&GratistConsume::goods_id>("F_GOODSID", "goodsID", kNullable),
      Col<&GratistConsume::price>("F_PRICE", "price"),
      Col<&GratistConsume::amount>("F_AMOUNT", "amount"),
      Col<&GratistConsume::remark>("F_REMARK", "remark", kNullable),
      Col<&GratistConsume::minister_id>("F_MINISTERID", "ministerID", kNullable),
      Col<&GratistConsume::state>("F_STATE", "state", kNullable),
      Col<&GratistConsume::tea_bill_id>("F_TEABILLID", "teaBillID", kNullable),
      Col<&GratistConsume::start_date_time>("F_STARTDATETIME", "startDateTime"),
      Col<&GratistConsume::end_date_time>("F_ENDDATETIME", "endDateTime"),
      Col<&GratistConsume::room_area>("F_ROOMAREA", "roomArea", kNullable),
  });
  return t;
}

// ---- T_TEABILL ----

const Table<TeaBill>& TeaBillTable() {
  static const Table<TeaBill> t("T_TEABILL", {
      Col<&TeaBill::id>("F_ID", "id", kKey),
      Col<&TeaBill::receive_id>("F_RECEIVEID", "receiveId"),
      Col<&TeaBill::startdate_time>("F_STARTDATETIME", "startdateTime"),
      Col<&TeaBill::enddate_time>("F_ENDDATETIME", "enddateTime"),
      Col<&TeaBill::worker_id>("F_WORKERID", "workerId", kNullable),
      Col<&TeaBill::remark>("F_REMARK", "remark", kNullable),
  });
  return t;
}

// ---- T_DELETE_RECEIVE ----

const Table<DeleteReceive>& DeleteReceiveTable() {
  static const Table<DeleteReceive> t("T_DELETE_RECEIVE", {
      Col<&DeleteReceive::id>("F_ID", "id", kKey),
      Col<&DeleteReceive::datetime>("F_DATETIME", "datetime"),
      Col<&DeleteReceive::destine_id>("F_DESTINEID", "destineId", kNullable),
      Col<&DeleteReceive::earnest>("F_EARNEST", "earnest"),
      Col<&DeleteReceive::remark>("F_REMARK", "remark", kNullable),
      Col<&DeleteReceive::user_id>("F_USERID", "userId", kNullable),
      Col<&DeleteReceive::checkout_id>("F_CHECKOUTID", "checkoutId", kNullable),
      Col<&DeleteReceive::shop_id>("F_SHOPID", "shopId", kNullable),
      Col<&DeleteReceive::handbrand_id>("F_HANDBRANDID", "handbrandId", kNullable),
      Col<&DeleteReceive::room_id>("F_ROOMID", "roomId", kNullable),
      Col<&DeleteReceive::amount>("F_AMOUNT", "amount"),
      Col<&DeleteReceive::transmit_group>("F_TRANSMITGROUP", "transmitGroup", kNullable),
      Col<&DeleteReceive::join_id>("F_JOINID", "joinId", kNullable),
      Col<&DeleteReceive::delivery_date>("F_DELIVERYDATE", "deliveryDate"),
      Col<&DeleteReceive::client_id>("F_CLIENTID", "clientId", kNullable),
      Col<&DeleteReceive::password>("F_PASSWORD", "password", kNullable),
      Col<&DeleteReceive::male_amount>("F_MALEAMOUNT", "maleAmount"),
      Col<&DeleteReceive::update_time>("F_UPDATETIME", "updateTime"),
      Col<&DeleteReceive::prior_checkout_id>("F_PRIORCHECKOUTID", "priorCheckoutId", kNullable),
      Col<&DeleteReceive::is_stroke_card>("F_ISSTROKECARD", "isStrokeCard"),
      Col<&DeleteReceive::is_stop_auto_tea>("F_ISSTOPAUTOTEA", "isStopAutoTea"),
      Col<&DeleteReceive::memorandum>("F_MEMORANDUM", "memorandum", kNullable),
      Col<&DeleteReceive::cash_type>("F_CashType", "cashType"),
      Col<&DeleteReceive::singel_hand_id>("F_SINGELHANDID", "singelHandId", kNullable),
      Col<&DeleteReceive::continuous_id>("F_ContinuousId", "continuousId", kNullable),
      Col<&DeleteReceive::is_continuous>("F_IsContinuous", "isContinuous"),
      Col<&DeleteReceive::is_changed_theorder>("F_IsChangedTheOrder", "isChangedTheorder"),
      Col<&DeleteReceive::recieve_locking_state>("F_RecieveLockingState", "recieveLockingState"),
      Col<&DeleteReceive::recieve_locking_time>("F_RecieveLockingTime", "recieveLockingTime"),
      Col<&DeleteReceive::minister_id>("F_Ministerid", "ministerId", kNullable),
      Col<&DeleteReceive::expense_card_id>("F_ExpenseCardID", "expenseCardId", kNullable),
      Col<&DeleteReceive::expense_card_code>("F_ExpenseCardCode", "expenseCardCode", kNullable),
      Col<&DeleteReceive::person_amount>("F_PersonAmount", "personAmount"),
      Col<&DeleteReceive::vop_user_id>("F_VOPUSERID", "vopUserId", kNullable),
      Col<&DeleteReceive::open_receive_type>("F_OPENRECEIVETYPE", "openReceiveType", kNullable),
      Col<&DeleteReceive::vop_user_name>("F_VOPUSERNAME", "vopUserName", kNullable),
      Col<&DeleteReceive::pay_id>("F_PAYID", "payId", kNullable),
      Col<&DeleteReceive::original_room_id>("F_ORIGINALROOMID", "originalRoomId", kNullable),
      Col<&DeleteReceive::version>("F_VERSION", "version"),
      Col<&DeleteReceive::delete_user_id>("F_DELETE_USERID", "deleteUserID", kNullable),
      Col<&DeleteReceive::delete_datetime>("F_DELETE_DATETIME", "deleteDatetime"),
  });
  return t;
}

// ---- T_DELETE_CONSUME ----

const Table<DeleteConsume>& DeleteConsumeTable() {
  static const Table<DeleteConsume> t("T_DELETE_CONSUME", {
      Col<&DeleteConsume::id>("F_ID", "id", kKey),
      Col<&DeleteConsume::receive_id>("F_RECEIVEID", "receiveID"),
      Col<&DeleteConsume::goods_id>("F_GOODSID", "goodsID"),
      Col<&DeleteConsume::price>("F_PRICE", "price"),
      Col<&DeleteConsume::amount>("F_AMOUNT", "amount"),
      Col<&DeleteConsume::is_present>("F_ISPRESENT", "isPresent"),
      Col<&DeleteConsume::can_rebate>("F_CANREBATE", "canRebate"),
      Col<&DeleteConsume::rebate>("F_REBATE", "rebate"),
      Col<&DeleteConsume::remark>("F_REMARK", "remark", kNullable),
      Col<&DeleteConsume::user_id>("F_USERID", "userID", kNullable),
      Col<&DeleteConsume::cost>("F_COST", "cost"),
      Col<&DeleteConsume::state>("F_STATE", "state", kNullable),
      Col<&DeleteConsume::start_datetime>("F_STARTDATETIME", "startDatetime"),
      Col<&DeleteConsume::end_datetime>("F_ENDDATETIME", "endDatetime"),
      Col<&DeleteConsume::transmit_group>("F_TRANSMITGROUP", "transmitGroup", kNullable),
      Col<&DeleteConsume::is_promotion>("F_ISPROMOTION", "isPromotion"),
      Col<&DeleteConsume::is_to_go>("F_ISTOGO", "isToGo"),
      Col<&DeleteConsume::is_time>("F_ISTIME", "isTime"),
      Col<&DeleteConsume::time_member_id>("F_TIMEMEMBERID", "timeMemberID", kNullable),
      Col<&DeleteConsume::old_price>("F_OLDPRICE", "oldPrice"),
      Col<&DeleteConsume::is_storage>("F_ISSTORAGE", "isStorage"),
      Col<&DeleteConsume::client_rebate>("F_CLIENTREBATE", "clientRebate"),
      Col<&DeleteConsume::client_goods_rebate>("F_CLIENTGOODSREBATE", "clientGoodsRebate"),
      Col<&DeleteConsume::promotion_rebate>("F_PROMOTIONREBATE", "promotionRebate"),
      Col<&DeleteConsume::checkout_rebate>("F_CHECKOUTREBATE", "checkoutRebate"),
      Col<&DeleteConsume::gathering_sum>("F_GATHERINGSUM", "gatheringSum"),
      Col<&DeleteConsume::old_sum>("F_OLDSUM", "oldSum"),
      Col<&DeleteConsume::receivable_sum>("F_RECEIVABLESUM", "receivableSum"),
      Col<&DeleteConsume::worker_deduct>("F_WORKERDEDUCT", "workerDeduct", kNullable),
      Col<&DeleteConsume::enter_datetime>("F_ENTERDATETIME", "enterDatetime"),
      Col<&DeleteConsume::is_add_clock>("F_ISADDCLOCK", "isAddClock"),
      Col<&DeleteConsume::turn_remark>("F_TURNREMARK", "turnRemark", kNullable),
      Col<&DeleteConsume::is_room_cost>("F_ISROOMCOST", "isRoomCost"),
      Col<&DeleteConsume::minister_id>("F_MINISTERID", "ministerID", kNullable),
      Col<&DeleteConsume::clock_info>("F_CLOCKINFO", "clockInfo", kNullable),
      Col<&DeleteConsume::delay>("F_DELAY", "delay"),
      Col<&DeleteConsume::delay_id>("F_DELAYID", "delayID", kNullable),
      Col<&DeleteConsume::minister_goods_id>("F_MINISTERGOODSID", "ministerGoodsID", kNullable),
      Col<&DeleteConsume::is_prior>("F_ISPRIOR", "isPrior"),
      Col<&DeleteConsume::ticket_rebate>("F_TICKETREBATE", "ticketRebate"),
      Col<&DeleteConsume::back_consume_id>("F_BACKCONSUMEID", "backConsumeID", kNullable),
      Col<&DeleteConsume::ticket_money>("F_TICKETMONEY", "ticketMoney"),
      Col<&DeleteConsume::satisfy_comsumeworker_id>("F_SATISFYCOMSUMEWORKERID", "satisfyComsumeworkerID", kNullable),
      Col<&DeleteConsume::not_startis_free_amount>("F_NOTSTARTISFREEAMOUNT", "notStartisFreeAmount"),
      Col<&DeleteConsume::seat_number>("F_SEATNUMBER", "seatNumber", kNullable),
      Col<&DeleteConsume::packet_id>("F_PACKETID", "packetID", kNullable),
      Col<&DeleteConsume::packet_preferential>("F_PACKETPREFERENTIAL", "packetPreferential"),
      Col<&DeleteConsume::headship_level>("F_HEADSHIPLEVEL", "headshipLevel"),
      Col<&DeleteConsume::goods_plus_parent_id>("F_GOODSPLUSPARENTID", "goodsPlusParentID", kNullable),
      Col<&DeleteConsume::expense_card_id>("F_ExpenseCardID", "expenseCardID", kNullable),
      Col<&DeleteConsume::expense_card_code>("F_ExpenseCardCode", "expenseCardCode", kNullable),
      Col<&DeleteConsume::room_area>("F_ROOMAREA", "roomArea", kNullable),
      Col<&DeleteConsume::is_online_destine>("F_ISONLINEDESTINE", "isOnlineDestine"),
      Col<&DeleteConsume::destine_price>("F_DESTINEPRICE", "destinePrice"),
      Col<&DeleteConsume::destine_goods_id>("F_DESTINEGOODSID", "destineGoodsID", kNullable),
      Col<&DeleteConsume::input_room_id>("F_INPUTROOMID", "inputRoomid", kNullable),
      Col<&DeleteConsume::source_receive_id>("F_SOURCERECEIVEID", "sourceReceiveID", kNullable),
  });
  return t;
}

// ---- T_DELETE_CONSUMEWORKER ----

const Table<DeleteConsumeWorker>& DeleteConsumeWorkerTable() {
  static const Table<DeleteConsumeWorker> t("T_DELETE_CONSUMEWORKER", {
      Col<&DeleteConsumeWorker::id>("F_ID", "id", kKey),
      Col<&DeleteConsumeWorker::consume_id>("F_CONSUMEID", "consumeId"),
      Col<&DeleteConsumeWorker::receive_id>("F_RECEIVEID", "receiveId"),
      Col<&DeleteConsumeWorker::headship_id>("F_HEADSHIPID", "headshipId"),
      Col<&DeleteConsumeWorker::worker_id>("F_WORKERID", "workerId"),
      Col<&DeleteConsumeWorker::is_named>("F_ISNAMED", "isNamed"),
      Col<&DeleteConsumeWorker::money_factor>("F_MONEYFACTOR", "moneyFactor"),
      Col<&DeleteConsumeWorker::deduct_factor>("F_DEDUCTFACTOR", "deductFactor"),
      Col<&DeleteConsumeWorker::deduct_type>("F_DEDUCTTYPE", "deductType"),
      Col<&DeleteConsumeWorker::goods_deduct_auto_id>("F_GOODSDEDUCTAUTOID", "goodsDeductAutoId"),
      Col<&DeleteConsumeWorker::deduct>("F_DEDUCT", "deduct"),
      Col<&DeleteConsumeWorker::money>("F_MONEY", "money"),
      Col<&DeleteConsumeWorker::is_add_clock>("F_ISADDCLOCK", "isAddClock"),
      Col<&DeleteConsumeWorker::out_datetime>("F_OUTDATETIME", "outDatetime"),
      Col<&DeleteConsumeWorker::back_datetime>("F_BACKDATETIME", "backDatetime"),
      Col<&DeleteConsumeWorker::walkthrough_index>("F_WALKTHROUGHINDEX", "walkthroughIndex"),
      Col<&DeleteConsumeWorker::enter_datetime>("F_ENTERDATETIME", "enterDatetime"),
      Col<&DeleteConsumeWorker::is_stop_walkthrough>("F_ISSTOPWALKTHROUGH", "isStopWalkthrough"),
      Col<&DeleteConsumeWorker::dont_worker>("F_DONTWORKER", "dontWorker"),
      Col<&DeleteConsumeWorker::selclock>("F_SelClock", "selclock"),
      Col<&DeleteConsumeWorker::source_receive_id>("F_SOURCERECEIVEID", "sourceReceiveId"),
      Col<&DeleteConsumeWorker::is_lock>("F_ISLOCK", "isLock"),
      Col<&DeleteConsumeWorker::lock_time>("F_LOCKTIME", "lockTime"),
      Col<&DeleteConsumeWorker::is_reward>("F_ISREWARD", "isReward"),
  });
  return t;
}

}  // namespace spa::store
