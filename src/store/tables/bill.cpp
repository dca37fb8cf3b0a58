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

// ---- Queries ----

namespace spa::store {

namespace {

constexpr const char* kHandBrandInUse = "不能绑定到已使用的手牌";


// The row's columns as statement parameters, in the order of the given column indexes.
template <typename T>
void AddRowParams(std::vector<Param>& out, const Table<T>& table, const T& row, const std::vector<int>& order) {
  for (int i : order) {
    const auto& c = table.Columns()[i];
    Param p;
    p.kind = c.kind;
    c.to_slot(row, p.slot, c.flags);
    out.push_back(std::move(p));
  }
}

// UPDATE T_RECEIVE SET <every column but key and version>, F_VERSION = F_VERSION + 1
// WHERE F_ID = :id, with the columns' indexes in binding order.
struct ReceiveUpdate {
  std::string sql;
  std::vector<int> order;
};
const ReceiveUpdate& ReceiveUpdateSql() {
  static const ReceiveUpdate u = [] {
    ReceiveUpdate out;
    std::string set;
    const auto& cols = ReceiveTable().Columns();
    int key = -1;
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
      if (cols[i].IsKey()) {
        key = i;
        continue;
      }
      if (cols[i].name == "F_VERSION") continue;
      set += (set.empty() ? "" : ", ") + cols[i].name + " = :" + cols[i].name;
      out.order.push_back(i);
    }
    out.order.push_back(key);
    out.sql = "UPDATE T_RECEIVE SET " + set + ", F_VERSION = F_VERSION + 1 WHERE F_ID = :id";
    return out;
  }();
  return u;
}

// Another open bill holding the hand brand. On SQL Server the read takes update locks kept
// to the end of the transaction, so two writers cannot both find the hand brand free.
Result<bool> HandBrandHeldByOther(Db db, const Receive& r) {
  if (r.handbrand_id.empty() || !r.checkout_id.empty()) return false;
  std::string hint = db.dialect().IsMssql() ? " WITH (UPDLOCK, HOLDLOCK)" : "";
  auto n = stmt::Number(db,
                        "SELECT COUNT(*) FROM T_RECEIVE" + hint +
                            " WHERE F_HANDBRANDID = :hb AND F_CHECKOUTID IS NULL AND F_ID <> :id",
                        Params(r.handbrand_id, r.id));
  if (!n) return Fail(n.error());
  return *n > 0;
}

// A write that breaks the open-bill hand brand index reads as the same conflict.
Error HandBrandError(const Error& e) {
  if (e.message.find("UX_RECEIVE_OPEN_HANDBRAND") != std::string::npos ||
      e.message.find("T_RECEIVE.F_HANDBRANDID") != std::string::npos)
    return Error::Conflict(kHandBrandInUse);
  return e;
}

}  // namespace

Result<void> SaveReceive(Db db, const Receive& r) {
  auto held = HandBrandHeldByOther(db, r);
  if (!held) return Fail(held.error());
  if (*held) return Fail(Error::Conflict(kHandBrandInUse));
  const auto& u = ReceiveUpdateSql();
  std::vector<Param> p;
  AddRowParams(p, ReceiveTable(), r, u.order);
  auto changed = stmt::Execute(db, u.sql, std::move(p));
  if (!changed) return Fail(HandBrandError(changed.error()));
  if (*changed > 0) return {};
  auto ins = ReceiveTable().Insert(db, r);
  if (!ins) return Fail(HandBrandError(ins.error()));
  return {};
}

Result<bool> SaveReceiveIfVersion(Db db, const Receive& r, int expected_version, bool open_only) {
  auto held = HandBrandHeldByOther(db, r);
  if (!held) return Fail(held.error());
  if (*held) return Fail(Error::Conflict(kHandBrandInUse));
  const auto& u = ReceiveUpdateSql();
  std::vector<Param> p;
  AddRowParams(p, ReceiveTable(), r, u.order);
  p.push_back(MakeParam(expected_version));
  auto changed = stmt::Execute(
      db, u.sql + " AND F_VERSION = :expected" + (open_only ? " AND F_CHECKOUTID IS NULL" : ""), std::move(p));
  if (!changed) return Fail(HandBrandError(changed.error()));
  return *changed > 0;
}

Result<bool> HoldReceiveIfVersion(Db db, const std::string& id, int expected_version) {
  auto changed = stmt::Execute(db,
                               "UPDATE T_RECEIVE SET F_VERSION = F_VERSION WHERE F_ID = :id AND F_VERSION = :expected "
                               "AND F_CHECKOUTID IS NULL",
                               Params(id, expected_version));
  if (!changed) return Fail(changed.error());
  return *changed > 0;
}

Result<Receive> GetReceive(Db db, const std::string& id) { return ReceiveTable().Get(db, id); }

Result<std::vector<Receive>> ListReceivesByIDs(Db db, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<Receive>{};
  return stmt::Rows(db, ReceiveTable(), "WHERE F_ID IN (" + stmt::InList("r", ids.size()) + ") ORDER BY F_ID",
                    stmt::InParams(ids));
}

Result<std::size_t> DeleteReceiveByID(Db db, const std::string& id) { return ReceiveTable().DeleteByKey(db, id); }

Result<Receive> GetOpenReceiveByHandBrand(Db db, const std::string& handbrand_id) {
  return ReceiveTable().SelectFirst(db, "WHERE F_HANDBRANDID = :hb AND F_CHECKOUTID IS NULL ORDER BY F_ID",
                                    handbrand_id);
}

Result<std::int64_t> CountOpenReceivesByRoom(Db db, const std::string& room_id) {
  return stmt::Number(db, "SELECT COUNT(*) FROM T_RECEIVE WHERE F_ROOMID = :room AND F_CHECKOUTID IS NULL",
                      Params(room_id));
}

Result<std::int64_t> SumOpenReceivePersonsByRoom(Db db, const std::string& room_id) {
  return stmt::Number(db,
                      "SELECT SUM(CASE WHEN F_AMOUNT IS NULL OR F_AMOUNT = 0 THEN 1 ELSE F_AMOUNT END) FROM T_RECEIVE "
                      "WHERE F_ROOMID = :room AND F_CHECKOUTID IS NULL",
                      Params(room_id));
}

Result<std::vector<Receive>> ListOpenReceivesByPayID(Db db, const std::string& pay_id) {
  return ReceiveTable().Select(db, "WHERE F_PAYID = :pay AND F_CHECKOUTID IS NULL ORDER BY F_ID", pay_id);
}

const Table<AppointReceive>& AppointReceiveQuery() {
  using A = AppointReceive;
  static const Table<A> t(
      "T_RECEIVE r LEFT JOIN T_ROOM rm ON rm.F_ID = r.F_ROOMID LEFT JOIN T_HANDBRAND hb ON hb.F_ID = r.F_HANDBRANDID "
      "LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = r.F_Ministerid",
      {
          Col<&A::id>("r.F_ID", "id"),
          Col<&A::datetime>("r.F_DATETIME", "datetime"),
          Col<&A::room_id>("r.F_ROOMID", "roomId"),
          Col<&A::handbrand_id>("r.F_HANDBRANDID", "handbrandId"),
          Col<&A::room_show_id>("rm.F_SHOWID", "roomShowId"),
          Col<&A::handbrand_show_id>("hb.F_SHOWID", "handbrandShowId"),
          Col<&A::singel_hand_id>("r.F_SINGELHANDID", "singelHandId"),
          Col<&A::memorandum>("r.F_MEMORANDUM", "memorandum"),
          Col<&A::group_id>("r.F_JOINID", "groupId"),
          Col<&A::version>("r.F_VERSION", "version"),
          Col<&A::pay_id>("r.F_PAYID", "payId"),
          Col<&A::minister_show_id>("w.F_ID", "ministerShowId"),
          Col<&A::minister_name>("w.F_NAME", "ministerName"),
          Col<&A::minister_id>("r.F_Ministerid", "ministerId"),
      });
  return t;
}

Result<std::vector<AppointReceive>> ListAppointReceives(Db db, const std::string& shop_id, const std::string& key_type,
                                                        const std::string& key_value) {
  std::string cond;
  if (key_type == "ReceiveId") {
    cond = " AND r.F_ID = :v";
  } else if (key_type == "RoomShowId") {
    cond = " AND rm.F_SHOWID = :v";
  } else if (key_type == "RoomId") {
    cond = " AND r.F_ROOMID = :v";
  } else if (key_type == "HandBrandId") {
    cond = " AND r.F_HANDBRANDID = :v";
  } else if (key_type == "GroupId") {
    cond = " AND r.F_JOINID = :v";
  } else if (key_type == "All") {
    cond = " AND r.F_ID <> :v";
  }
  std::string rest = "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL" + cond + " ORDER BY r.F_ID";
  return stmt::Rows(db, AppointReceiveQuery(), rest, cond.empty() ? Params(shop_id) : Params(shop_id, key_value));
}

Result<std::vector<AppointReceive>> SearchAppointReceives(Db db, const std::string& shop_id, const std::string& value) {
  if (value.empty()) return std::vector<AppointReceive>{};
  // Equal values only: "8" must not find hand brand 18 or room 108, whose bill the terminal
  // could then open by mistake.
  return stmt::Rows(db, AppointReceiveQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL AND (hb.F_SHOWID = :v1 OR rm.F_SHOWID = :v2 "
                    "OR hb.F_CARDID = :v3 OR r.F_JOINID = :v4) ORDER BY r.F_ID",
                    Params(shop_id, value, value, value, value));
}

// ---- Items ----

Result<void> SaveConsume(Db db, const Consume& c) { return ConsumeTable().Save(db, c); }
Result<Consume> GetConsume(Db db, const std::string& id) { return ConsumeTable().Get(db, id); }
Result<std::size_t> DeleteConsumeByID(Db db, const std::string& id) { return ConsumeTable().DeleteByKey(db, id); }

Result<std::vector<Consume>> ListConsumesByIDs(Db db, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<Consume>{};
  return stmt::Rows(db, ConsumeTable(), "WHERE F_ID IN (" + stmt::InList("c", ids.size()) + ") ORDER BY F_ID",
                    stmt::InParams(ids));
}

Result<std::vector<Consume>> ListConsumesByReceiveIDs(Db db, const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<Consume>{};
  return stmt::Rows(db, ConsumeTable(),
                    "WHERE F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) + ") ORDER BY F_RECEIVEID, F_ID",
                    stmt::InParams(receive_ids));
}

namespace {
std::unique_ptr<Table<AppointConsume>> AppointConsumeOver(const std::string& items) {
  using A = AppointConsume;
  return std::make_unique<Table<A>>(
      items + " c JOIN T_GOODS g ON g.F_ID = c.F_GOODSID JOIN T_GOODSTYPE1 gt ON gt.F_ID = g.F_GOODSTYPE1ID",
      std::vector<Column<A>>{
          Col<&A::id>("c.F_ID", "id"),
          Col<&A::receive_id>("c.F_RECEIVEID", "receiveId"),
          Col<&A::goods_id>("c.F_GOODSID", "goodsId"),
          Col<&A::goods_name>("g.F_NAME", "goodsName"),
          Col<&A::goods_type1_id>("gt.F_ID", "goodsType1Id"),
          Col<&A::goods_type1_name>("gt.F_NAME", "goodsType1Name"),
          Col<&A::goods_type_id>("g.F_GOODSTYPEID", "goodsTypeId"),
          Col<&A::price>("c.F_PRICE", "price"),
          Col<&A::old_price>("c.F_OLDPRICE", "oldPrice"),
          Col<&A::amount>("c.F_AMOUNT", "amount"),
          Col<&A::sum>("c.F_RECEIVABLESUM", "sum"),
          Col<&A::receive_money>("c.F_RECEIVABLESUM", "receiveMoney"),
          Col<&A::remark>("c.F_REMARK", "remark"),
          Col<&A::is_present>("c.F_ISPRESENT", "isPresent"),
          Col<&A::can_rebate>("g.F_CANREBATE", "canRebate"),
          Col<&A::rebate>("c.F_REBATE", "rebate"),
          Col<&A::start_datetime>("c.F_STARTDATETIME", "startDatetime"),
          Col<&A::end_datetime>("c.F_ENDDATETIME", "endDatetime"),
          Col<&A::enter_datetime>("c.F_ENTERDATETIME", "enterDatetime"),
          Col<&A::gathering_sum>("c.F_GATHERINGSUM", "gatheringSum"),
          Col<&A::consume_money>("c.F_GATHERINGSUM", "consumeMoney"),
          Col<&A::old_sum>("c.F_OLDSUM", "oldSum"),
          Col<&A::user_id>("c.F_USERID", "userId"),
          Col<&A::back_consume_id>("c.F_BACKCONSUMEID", "backConsumeId"),
          Col<&A::is_time>("c.F_ISTIME", "isTime"),
          Col<&A::time_member_id>("c.F_TIMEMEMBERID", "timeMemberID"),
      });
}

const Table<AppointConsume>& DeletedConsumeQuery() {
  static const auto t = AppointConsumeOver("T_DELETE_CONSUME");
  return *t;
}
}  // namespace

const Table<AppointConsume>& AppointConsumeQuery() {
  static const auto t = AppointConsumeOver("T_CONSUME");
  return *t;
}

Result<std::vector<AppointConsume>> ListAppointConsumes(Db db, const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<AppointConsume>{};
  return stmt::Rows(db, AppointConsumeQuery(),
                    "WHERE c.F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) +
                        ") ORDER BY c.F_RECEIVEID, c.F_ENTERDATETIME, c.F_ID",
                    stmt::InParams(receive_ids));
}

Result<std::vector<AppointConsume>> ListDeletedConsumes(Db db, const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<AppointConsume>{};
  return stmt::Rows(db, DeletedConsumeQuery(),
                    "WHERE c.F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) +
                        ") ORDER BY c.F_RECEIVEID, c.F_ENTERDATETIME, c.F_ID",
                    stmt::InParams(receive_ids));
}

Result<std::int64_t> CountUnendedConsumesInCategories(Db db, const std::string& receive_id,
                                                      const std::vector<std::string>& goods_type1_ids) {
  if (goods_type1_ids.empty()) return std::int64_t{0};
  auto p = Params(receive_id);
  stmt::AddParams(p, goods_type1_ids);
  return stmt::Number(db,
                      "SELECT COUNT(*) FROM T_CONSUME c JOIN T_GOODS g ON g.F_ID = c.F_GOODSID WHERE c.F_RECEIVEID = "
                      ":receive AND c.F_ENDDATETIME IS NULL AND g.F_GOODSTYPE1ID IN (" +
                          stmt::InList("t", goods_type1_ids.size()) + ")",
                      std::move(p));
}

namespace {
const Table<ConsumeSum>& ReceiveSumQuery() {
  static const Table<ConsumeSum> t("T_CONSUME c JOIN T_RECEIVE r ON r.F_ID = c.F_RECEIVEID", {
      Col<&ConsumeSum::key>("r.F_ID", "receiveId"),
      Col<&ConsumeSum::consume_money>("SUM(c.F_OLDSUM)", "consumeMoney"),
  });
  return t;
}
const Table<ConsumeSum>& RoomSumQuery() {
  static const Table<ConsumeSum> t("T_CONSUME c JOIN T_RECEIVE r ON r.F_ID = c.F_RECEIVEID", {
      Col<&ConsumeSum::key>("r.F_ROOMID", "roomId"),
      Col<&ConsumeSum::consume_money>("SUM(c.F_GATHERINGSUM)", "consumeMoney"),
  });
  return t;
}
}  // namespace

Result<std::vector<ConsumeSum>> ListReceiveConsumeSums(Db db, const std::string& shop_id) {
  // A returned item keeps its old sum as its record but no longer counts in the bill's money.
  return stmt::Rows(db, ReceiveSumQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL"
                    " AND (c.F_BACKCONSUMEID IS NULL OR c.F_BACKCONSUMEID = '') GROUP BY r.F_ID ORDER BY r.F_ID",
                    Params(shop_id));
}

Result<std::vector<ConsumeSum>> ListRoomConsumeSums(Db db, const std::string& shop_id) {
  return stmt::Rows(db, RoomSumQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL GROUP BY r.F_ROOMID ORDER BY r.F_ROOMID",
                    Params(shop_id));
}

// ---- Clocks ----

Result<void> SaveConsumeWorker(Db db, const ConsumeWorker& c) { return ConsumeWorkerTable().Save(db, c); }
Result<ConsumeWorker> GetConsumeWorker(Db db, const std::string& id) { return ConsumeWorkerTable().Get(db, id); }
Result<std::size_t> DeleteConsumeWorkerByID(Db db, const std::string& id) {
  return ConsumeWorkerTable().DeleteByKey(db, id);
}
Result<std::size_t> DeleteConsumeWorkersByConsumeID(Db db, const std::string& consume_id) {
  return ConsumeWorkerTable().DeleteBy(db, "F_CONSUMEID", consume_id);
}

Result<std::vector<ConsumeWorker>> ListConsumeWorkersByIDs(Db db, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<ConsumeWorker>{};
  return stmt::Rows(db, ConsumeWorkerTable(), "WHERE F_ID IN (" + stmt::InList("w", ids.size()) + ") ORDER BY F_ID",
                    stmt::InParams(ids));
}

Result<std::vector<ConsumeWorker>> ListConsumeWorkersByConsumeID(Db db, const std::string& consume_id) {
  return ConsumeWorkerTable().Select(db, "WHERE F_CONSUMEID = :c ORDER BY F_ID", consume_id);
}

Result<std::vector<ConsumeWorker>> ListConsumeWorkersByConsumeIDs(Db db, const std::vector<std::string>& consume_ids) {
  if (consume_ids.empty()) return std::vector<ConsumeWorker>{};
  return stmt::Rows(db, ConsumeWorkerTable(),
                    "WHERE F_CONSUMEID IN (" + stmt::InList("c", consume_ids.size()) + ") ORDER BY F_CONSUMEID, F_ID",
                    stmt::InParams(consume_ids));
}

Result<std::size_t> UpdateIsStopWalkthrough(Db db, int value, const std::string& id) {
  return stmt::Execute(db, "UPDATE T_CONSUMEWORKER SET F_ISSTOPWALKTHROUGH = :v WHERE F_ID = :id", Params(value, id));
}

Result<std::size_t> UpdateWalkthroughIndex(Db db, int value, const std::string& id) {
  return stmt::Execute(db, "UPDATE T_CONSUMEWORKER SET F_WALKTHROUGHINDEX = :v WHERE F_ID = :id", Params(value, id));
}

Result<std::int64_t> GetLastWalkthroughIndex(Db db, const std::string& shop_id) {
  return stmt::Number(db,
                      "SELECT MAX(cw.F_WALKTHROUGHINDEX) FROM T_CONSUMEWORKER cw JOIN T_RECEIVE r ON r.F_ID = "
                      "cw.F_RECEIVEID WHERE r.F_SHOPID = :shop",
                      Params(shop_id));
}

Result<void> LockWalkthroughOrder(Db db, const std::string& shop_id) {
  auto n = stmt::Execute(db, "UPDATE T_AUTOID SET F_VALUE = F_VALUE WHERE F_ID = :id AND F_SHOPID = :shop",
                         Params(std::string(kConsumeWorkerCounter), shop_id));
  if (!n) return Fail(n.error());
  return {};
}

namespace {
using ACW = AppointConsumeWorker;

// Every field of the clock record; `sources` joins cw (clock), c (item), r (bill), g (goods),
// h (headship), w (worker), rm (room), hb (hand brand).
std::unique_ptr<Table<ACW>> FullClockTable(const std::string& clocks) {
  return std::make_unique<Table<ACW>>(
      clocks +
          " cw JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID JOIN T_RECEIVE r ON r.F_ID = cw.F_RECEIVEID"
          " LEFT JOIN T_GOODS g ON g.F_ID = c.F_GOODSID LEFT JOIN T_HEADSHIP h ON h.F_ID = cw.F_HEADSHIPID"
          " LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = cw.F_WORKERID LEFT JOIN T_ROOM rm ON rm.F_ID = r.F_ROOMID"
          " LEFT JOIN T_HANDBRAND hb ON hb.F_ID = r.F_HANDBRANDID",
      std::vector<Column<ACW>>{
          Col<&ACW::id>("cw.F_ID", "id"),
          Col<&ACW::consume_id>("cw.F_CONSUMEID", "consumeId"),
          Col<&ACW::receive_id>("cw.F_RECEIVEID", "receiveId"),
          Col<&ACW::is_named>("cw.F_ISNAMED", "isNamed"),
          Col<&ACW::is_add_clock>("cw.F_ISADDCLOCK", "isAddClock"),
          Col<&ACW::is_sel_clock>("cw.F_SelClock", "isSelClock"),
          Col<&ACW::headship_type>("h.F_TYPE", "headshipType"),
          Col<&ACW::headship_id>("cw.F_HEADSHIPID", "headshipID"),
          Col<&ACW::headship_name>("h.F_NAME", "headshipName"),
          Col<&ACW::worker_id>("cw.F_WORKERID", "workerId"),
          Col<&ACW::worker_show_id>("w.F_ID", "workerShowId"),
          Col<&ACW::worker_sex>("w.F_SEX", "workerSex"),
          Col<&ACW::out_datetime>("cw.F_OUTDATETIME", "outDatetime"),
          Col<&ACW::back_datetime>("cw.F_BACKDATETIME", "backDatetime"),
          Col<&ACW::enter_datetime>("cw.F_ENTERDATETIME", "enterDatetime"),
          Col<&ACW::start_datetime>("c.F_STARTDATETIME", "startDatetime"),
          Col<&ACW::end_datetime>("c.F_ENDDATETIME", "endDatetime"),
          Col<&ACW::is_small_goods>("g.F_ISSMALL", "isSmallGoods"),
          Col<&ACW::headship_trait>("g.F_HEADSHIPTRAIT", "headshipTrait"),
          Col<&ACW::goods_fall_time>("g.F_FALLTIME", "goodsFallTime"),
          Col<&ACW::goods_id>("c.F_GOODSID", "goodsID"),
          Col<&ACW::goods_name>("g.F_NAME", "goodsName"),
          Col<&ACW::room_id>("r.F_ROOMID", "roomId"),
          Col<&ACW::room_show_id>("rm.F_SHOWID", "roomShowId"),
          Col<&ACW::handbrand_id>("r.F_HANDBRANDID", "handbrandId"),
          Col<&ACW::handbrand_show_id>("hb.F_SHOWID", "handbrandShowId"),
          Col<&ACW::goods_start_times>("g.F_STARTTIMES", "goodsStartTimes"),
          Col<&ACW::is_stop_walkthrough>("cw.F_ISSTOPWALKTHROUGH", "isStopWalkthrough"),
          Col<&ACW::walkthrough_index>("cw.F_WALKTHROUGHINDEX", "walkthroughIndex"),
          Col<&ACW::amount>("c.F_AMOUNT", "amount"),
          Col<&ACW::consume_delay_id>("c.F_DELAYID", "consumeDelayID"),
          Col<&ACW::consume_delay>("c.F_DELAY", "consumeDelay"),
          Col<&ACW::worker_card_type>("w.F_CARDTYPE", "workerCardType"),
      });
}

const Table<ACW>& ClockQuery() {
  static const auto t = FullClockTable("T_CONSUMEWORKER");
  return *t;
}

// Archived clocks with their archived items.
const Table<ACW>& DeletedClockQuery() {
  static const auto t = [] {
    return std::make_unique<Table<ACW>>(
        "T_DELETE_CONSUMEWORKER cw LEFT JOIN T_DELETE_CONSUME c ON c.F_ID = cw.F_CONSUMEID"
        " LEFT JOIN T_HEADSHIP h ON h.F_ID = cw.F_HEADSHIPID LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = cw.F_WORKERID",
        std::vector<Column<ACW>>{
            Col<&ACW::id>("cw.F_ID", "id"),
            Col<&ACW::consume_id>("cw.F_CONSUMEID", "consumeId"),
            Col<&ACW::receive_id>("cw.F_RECEIVEID", "receiveId"),
            Col<&ACW::is_named>("cw.F_ISNAMED", "isNamed"),
            Col<&ACW::is_add_clock>("cw.F_ISADDCLOCK", "isAddClock"),
            Col<&ACW::is_sel_clock>("cw.F_SelClock", "isSelClock"),
            Col<&ACW::headship_type>("h.F_TYPE", "headshipType"),
            Col<&ACW::headship_id>("cw.F_HEADSHIPID", "headshipID"),
            Col<&ACW::headship_name>("h.F_NAME", "headshipName"),
            Col<&ACW::worker_id>("cw.F_WORKERID", "workerId"),
            Col<&ACW::worker_show_id>("w.F_ID", "workerShowId"),
            Col<&ACW::enter_datetime>("c.F_ENTERDATETIME", "enterDatetime"),
            Col<&ACW::start_datetime>("c.F_STARTDATETIME", "startDatetime"),
            Col<&ACW::end_datetime>("c.F_ENDDATETIME", "endDatetime"),
        });
  }();
  return *t;
}

constexpr const char* kUnendedTechnicianClock =
    "r.F_CHECKOUTID IS NULL AND h.F_TYPE = 0 AND g.F_STARTTIMES > 0 AND c.F_ENDDATETIME IS NULL";
}  // namespace

Result<std::vector<ACW>> ListAppointConsumeWorkers(Db db, const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<ACW>{};
  return stmt::Rows(db, ClockQuery(),
                    "WHERE r.F_CHECKOUTID IS NULL AND cw.F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) +
                        ") ORDER BY cw.F_ID",
                    stmt::InParams(receive_ids));
}

Result<std::vector<ACW>> ListUnendedClocksOfWorker(Db db, const std::string& worker_id) {
  return stmt::Rows(db, ClockQuery(),
                    std::string("WHERE cw.F_WORKERID = :worker AND ") + kUnendedTechnicianClock +
                        " ORDER BY c.F_STARTDATETIME, c.F_ENTERDATETIME, cw.F_ID",
                    Params(worker_id));
}

Result<std::vector<ACW>> ListWalkthroughClocks(Db db, const std::string& shop_id) {
  return stmt::Rows(db, ClockQuery(),
                    std::string("WHERE r.F_SHOPID = :shop AND cw.F_WORKERID IN (:m, :f, :a) AND ") +
                        kUnendedTechnicianClock + " ORDER BY cw.F_WALKTHROUGHINDEX, cw.F_ENTERDATETIME, cw.F_ID",
                    Params(shop_id, kPlaceholderMale, kPlaceholderFemale, kPlaceholderAny));
}

Result<std::vector<ACW>> ListDeletedConsumeWorkers(Db db, const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<ACW>{};
  return stmt::Rows(db, DeletedClockQuery(),
                    "WHERE cw.F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) + ") ORDER BY cw.F_ID",
                    stmt::InParams(receive_ids));
}

const Table<RoomConsumeWorker>& RoomConsumeWorkerQuery() {
  using R = RoomConsumeWorker;
  static const Table<R> t(
      "T_CONSUME c JOIN T_RECEIVE r ON r.F_ID = c.F_RECEIVEID JOIN T_GOODS g ON g.F_ID = c.F_GOODSID"
      " LEFT JOIN T_CONSUMEWORKER cw ON cw.F_CONSUMEID = c.F_ID LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = cw.F_WORKERID"
      " LEFT JOIN T_ROOM rm ON rm.F_ID = r.F_ROOMID LEFT JOIN T_HANDBRAND hb ON hb.F_ID = r.F_HANDBRANDID",
      {
          Col<&R::worker_show_id>("COALESCE(w.F_ID, cw.F_WORKERID)", "workerShowId"),
          Col<&R::worker_id>("cw.F_WORKERID", "workerId"),
          Col<&R::consume_worker_id>("cw.F_ID", "consumeWorkerId"),
          Col<&R::consume_id>("c.F_ID", "consumeId"),
          Col<&R::receive_id>("c.F_RECEIVEID", "receiveId"),
          Col<&R::enter_datetime>("c.F_ENTERDATETIME", "enterDatetime"),
          Col<&R::start_datetime>("c.F_STARTDATETIME", "startDatetime"),
          Col<&R::end_datetime>("c.F_ENDDATETIME", "endDatetime"),
          Col<&R::amount>("c.F_AMOUNT", "amount"),
          Col<&R::is_named>("cw.F_ISNAMED", "isNamed"),
          Col<&R::is_add_clock>("cw.F_ISADDCLOCK", "isAddClock"),
          Col<&R::is_sel_clock>("cw.F_SelClock", "isSelClock"),
          Col<&R::goods_start_times>("g.F_STARTTIMES", "goodsStartTimes"),
          Col<&R::goods_id>("c.F_GOODSID", "goodsId"),
          Col<&R::room_id>("r.F_ROOMID", "roomId"),
          Col<&R::room_show_id>("rm.F_SHOWID", "roomShowId"),
          Col<&R::handbrand_id>("r.F_HANDBRANDID", "handbrandId"),
          Col<&R::handbrand_show_id>("hb.F_SHOWID", "handbrandShowId"),
          Col<&R::delay>("c.F_DELAY", "delay"),
      });
  return t;
}

Result<std::vector<RoomConsumeWorker>> ListRoomConsumeWorkers(Db db, const std::string& shop_id) {
  return stmt::Rows(db, RoomConsumeWorkerQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL AND c.F_AMOUNT > 0 AND g.F_STARTTIMES > 0"
                    " ORDER BY rm.F_SHOWID, r.F_ROOMID, c.F_ID, cw.F_ID",
                    Params(shop_id));
}

namespace {
struct IdRow {
  std::string id;
};
const Table<IdRow>& MultiClockWorkerQuery() {
  static const Table<IdRow> t(
      "T_CONSUMEWORKER cw JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID JOIN T_RECEIVE r ON r.F_ID = cw.F_RECEIVEID"
      " JOIN T_HEADSHIP h ON h.F_ID = cw.F_HEADSHIPID JOIN T_GOODS g ON g.F_ID = c.F_GOODSID",
      {Col<&IdRow::id>("cw.F_WORKERID", "workerId")});
  return t;
}
}  // namespace

Result<std::vector<std::string>> ListMultiClockWorkers(Db db, const std::string& shop_id) {
  auto rows = stmt::Rows(db, MultiClockWorkerQuery(),
                         "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL AND h.F_TYPE = 0 AND c.F_ENDDATETIME IS "
                         "NULL AND g.F_ISSMALL = 0 AND cw.F_WORKERID NOT IN (:m, :f, :a) GROUP BY cw.F_WORKERID "
                         "HAVING COUNT(*) > 1 ORDER BY cw.F_WORKERID",
                         Params(shop_id, kPlaceholderMale, kPlaceholderFemale, kPlaceholderAny));
  if (!rows) return Fail(rows.error());
  std::vector<std::string> out;
  for (auto& r : *rows) out.push_back(std::move(r.id));
  return out;
}

Result<std::vector<NamedClockCount>> ListNamedClockCounts(Db db, const core::Datetime& from, const core::Datetime& to,
                                                          const std::string& shop_id) {
  using N = NamedClockCount;
  static const Table<N> t(
      "T_CONSUMEWORKER cw JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID JOIN T_RECEIVE r ON r.F_ID = cw.F_RECEIVEID",
      {
          Col<&N::worker_id>("cw.F_WORKERID", "workerId"),
          Col<&N::headship_id>("cw.F_HEADSHIPID", "headshipId"),
          Col<&N::count>("SUM(c.F_AMOUNT)", "count"),
      });
  return stmt::Rows(db, t,
                    "WHERE r.F_SHOPID = :shop AND cw.F_ISNAMED = 1 AND c.F_ENTERDATETIME >= :from AND "
                    "c.F_ENTERDATETIME <= :to GROUP BY cw.F_WORKERID, cw.F_HEADSHIPID ORDER BY cw.F_WORKERID, "
                    "cw.F_HEADSHIPID",
                    Params(shop_id, from, to));
}

// ---- Free items and tea bills ----

Result<void> SaveGratistConsume(Db db, const GratistConsume& g) { return GratistConsumeTable().Save(db, g); }
Result<GratistConsume> GetGratistConsume(Db db, const std::string& id) { return GratistConsumeTable().Get(db, id); }
Result<std::size_t> DeleteGratistConsume(Db db, const std::string& id) {
  return GratistConsumeTable().DeleteByKey(db, id);
}

Result<std::int64_t> CountUndeliveredGratistConsumes(Db db, const std::string& receive_id) {
  return stmt::Number(db, "SELECT COUNT(*) FROM T_GRATISTCONSUME WHERE F_RECEIVEID = :r AND F_ENDDATETIME IS NULL",
                      Params(receive_id));
}

const Table<AppointGratistConsume>& AppointGratistConsumeQuery() {
  using A = AppointGratistConsume;
  static const Table<A> t("V_GRATISTCONSUME v", {
      Col<&A::id>("v.F_ID", "id"),
      Col<&A::receive_id>("v.F_RECEIVEID", "receiveId"),
      Col<&A::goods_id>("v.F_GOODSID", "goodsId"),
      Col<&A::goods_name>("v.F_GOODSNAME", "goodsName"),
      Col<&A::goods_type1_name>("v.F_GOODSTYPE1NAME", "goodsType1Name"),
      Col<&A::price>("v.F_PRICE", "price"),
      Col<&A::amount>("v.F_AMOUNT", "amount"),
      Col<&A::start_datetime>("v.F_STARTDATETIME", "startDatetime"),
      Col<&A::end_datetime>("v.F_GRATISTCONSUMEENDDATETIME", "endDatetime"),
      Col<&A::enter_datetime>("v.F_ENTERDATETIME", "enterDatetime"),
  });
  return t;
}

Result<std::vector<AppointGratistConsume>> ListAppointGratistConsumes(Db db,
                                                                      const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<AppointGratistConsume>{};
  return stmt::Rows(db, AppointGratistConsumeQuery(),
                    "WHERE v.F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) +
                        ") ORDER BY v.F_RECEIVEID, v.F_STARTDATETIME, v.F_ID",
                    stmt::InParams(receive_ids));
}

Result<void> SaveTeaBill(Db db, const TeaBill& t) { return TeaBillTable().Save(db, t); }

Result<TeaBill> GetOpenTeaBill(Db db, const std::string& receive_id) {
  auto r = TeaBillTable().SelectFirst(db, "WHERE F_RECEIVEID = :r AND F_ENDDATETIME IS NULL ORDER BY F_ID", receive_id);
  if (!r && r.error().kind == ErrorKind::kNotFound) return TeaBill{};
  return r;
}

const Table<TeaBillDTO>& TeaBillDTOQuery() {
  using T = TeaBillDTO;
  static const Table<T> t("T_TEABILL t JOIN T_RECEIVE r ON r.F_ID = t.F_RECEIVEID", {
      Col<&T::id>("t.F_ID", "id"),
      Col<&T::receive_id>("t.F_RECEIVEID", "receiveId"),
      Col<&T::startdate_time>("t.F_STARTDATETIME", "startdateTime"),
      Col<&T::enddate_time>("t.F_ENDDATETIME", "enddateTime"),
      Col<&T::worker_id>("t.F_WORKERID", "workerId"),
      Col<&T::remark>("t.F_REMARK", "remark"),
      Col<&T::hand_brand_id>("r.F_HANDBRANDID", "handBrandId"),
      Col<&T::room_id>("r.F_ROOMID", "roomId"),
  });
  return t;
}

Result<std::vector<TeaBillDTO>> ListOpenTeaBills(Db db, const std::string& shop_id) {
  return stmt::Rows(db, TeaBillDTOQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL AND t.F_ENDDATETIME IS NULL ORDER BY t.F_ID",
                    Params(shop_id));
}

// ---- Archive ----

const Table<DeleteReceiveExtend>& DeleteReceiveExtendQuery() {
  using D = DeleteReceiveExtend;
  static const Table<D> t(
      "T_DELETE_RECEIVE r LEFT JOIN T_ROOM rm ON rm.F_ID = r.F_ROOMID LEFT JOIN T_HANDBRAND hb ON hb.F_ID = "
      "r.F_HANDBRANDID LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = r.F_Ministerid",
      {
          Col<&D::id>("r.F_ID", "id"),
          Col<&D::datetime>("r.F_DATETIME", "datetime"),
          Col<&D::room_show_id>("rm.F_SHOWID", "roomShowId"),
          Col<&D::handbrand_show_id>("hb.F_SHOWID", "handbrandShowId"),
          Col<&D::handbrand_id>("r.F_HANDBRANDID", "handbrandId"),
          Col<&D::room_id>("r.F_ROOMID", "roomId"),
          Col<&D::singel_hand_id>("r.F_SINGELHANDID", "singelHandId"),
          Col<&D::memorandum>("r.F_MEMORANDUM", "memorandum"),
          Col<&D::group_id>("r.F_JOINID", "groupId"),
          Col<&D::minister_show_id>("w.F_ID", "ministerShowId"),
          Col<&D::minister_name>("w.F_NAME", "ministerName"),
          Col<&D::minister_id>("r.F_Ministerid", "ministerId"),
          Col<&D::delete_user_id>("r.F_DELETE_USERID", "deleteUserID"),
          Col<&D::delete_datetime>("r.F_DELETE_DATETIME", "deleteDatetime"),
      });
  return t;
}

Result<std::vector<DeleteReceiveExtend>> ListDeletedReceives(Db db, const std::string& shop_id, const core::Datetime& from,
                                                             const core::Datetime& to) {
  return stmt::Rows(db, DeleteReceiveExtendQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL AND r.F_DELETE_DATETIME >= :from AND "
                    "r.F_DELETE_DATETIME <= :to ORDER BY r.F_DELETE_DATETIME, r.F_ID",
                    Params(shop_id, from, to));
}

}  // namespace spa::store

// ---- Cancellation archive and persons served ----

namespace spa::store {

namespace {
template <typename T>
std::string ColumnNames(const Table<T>& table) {
  std::string out;
  for (const auto& c : table.Columns()) out += (out.empty() ? "" : ", ") + c.name;
  return out;
}
}  // namespace

Result<void> ArchiveReceive(Db db, const std::string& receive_id, const std::string& user_id,
                            const core::Datetime& deleted_at) {
  const std::string receive_cols = ColumnNames(ReceiveTable());
  const std::string clock_cols = ColumnNames(ConsumeWorkerTable()) + ", F_ISLOCK, F_LOCKTIME, F_ISREWARD";
  const std::string stat_cols = ColumnNames(WorkerQueueStatisticsTable());
  const std::string consume_cols = ColumnNames(ConsumeTable());
  const std::vector<std::pair<std::string, std::vector<Param>>> steps{
      {"INSERT INTO T_DELETE_RECEIVE (" + receive_cols + ", F_DELETE_USERID, F_DELETE_DATETIME) SELECT " +
           receive_cols + ", :user, :at FROM T_RECEIVE WHERE F_ID = :id",
       Params(user_id, deleted_at, receive_id)},
      {"INSERT INTO T_DELETE_CONSUME (" + consume_cols + ") SELECT " + consume_cols +
           " FROM T_CONSUME WHERE F_RECEIVEID = :id",
       Params(receive_id)},
      {"INSERT INTO T_DELETE_CONSUMEWORKER (" + clock_cols + ") SELECT " + clock_cols +
           " FROM T_CONSUMEWORKER WHERE F_RECEIVEID = :id",
       Params(receive_id)},
      {"INSERT INTO T_DELETE_WORKERQUEUESTATISTICS (" + stat_cols + ") SELECT " + stat_cols +
           " FROM T_WORKERQUEUESTATISTICS WHERE F_CONSUMEWORKERID IN (SELECT F_ID FROM T_CONSUMEWORKER WHERE "
           "F_RECEIVEID = :id1) UNION SELECT " +
           stat_cols +
           " FROM T_WORKERQUEUESTATISTICS_H WHERE F_CONSUMEWORKERID IN (SELECT F_ID FROM T_CONSUMEWORKER WHERE "
           "F_RECEIVEID = :id2)",
       Params(receive_id, receive_id)},
  };
  for (const auto& [sql, params] : steps) {
    auto r = stmt::Execute(db, sql, params);
    if (!r) return Fail(r.error());
  }
  return {};
}

namespace {
Result<ShopCount> ShopCounts(Db db, const std::string& checked_out_filter, const core::Datetime& from,
                             const core::Datetime& to, const std::string& shop_id) {
  const std::string served =
      "SELECT SUM(c.F_AMOUNT * g.F_HUMANAMOUNT) FROM T_CONSUMEWORKER cw JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID"
      " JOIN T_GOODS g ON g.F_ID = c.F_GOODSID JOIN T_HEADSHIP h ON h.F_ID = cw.F_HEADSHIPID"
      " JOIN T_RECEIVE r ON r.F_ID = c.F_RECEIVEID";
  const std::string common = " WHERE h.F_TYPE = 0 AND g.F_HUMANAMOUNT > 0 AND r.F_SHOPID = ";
  // Both sums in one statement; its table name is never used.
  static const Table<ShopCount> sums("", {
      Col<&ShopCount::checked_out>("checked_out", "checkedOut"),
      Col<&ShopCount::open>("open", "open"),
  });
  auto rows = stmt::RowsOf(db, sums,
                           "SELECT COALESCE((" + served + " LEFT JOIN T_CHECKOUT k ON k.F_ID = r.F_CHECKOUTID" + common +
                               ":shop1 AND r.F_CHECKOUTID IS NOT NULL AND " + checked_out_filter +
                               "), 0), COALESCE((" + served + common +
                               ":shop2 AND r.F_CHECKOUTID IS NULL AND r.F_DATETIME >= :from2 AND r.F_DATETIME <= "
                               ":to2), 0)",
                           Params(shop_id, from, to, shop_id, from, to));
  if (!rows) return Fail(rows.error());
  if (rows->empty()) return ShopCount{};
  return rows->front();
}
}  // namespace

Result<ShopCount> GetShopCount(Db db, const core::Datetime& from, const core::Datetime& to, const std::string& shop_id) {
  return ShopCounts(db, "r.F_DATETIME >= :from AND r.F_DATETIME <= :to", from, to, shop_id);
}

Result<ShopCount> GetShopCountByCheckoutTime(Db db, const core::Datetime& from, const core::Datetime& to,
                                             const std::string& shop_id) {
  return ShopCounts(db, "k.F_DATETIME >= :from AND k.F_DATETIME <= :to", from, to, shop_id);
}

}  // namespace spa::store
