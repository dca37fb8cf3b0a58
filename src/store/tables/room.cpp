#include "store/tables/room.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

// ---- T_ROOM ----

const Table<Room>& RoomTable() {
  static const Table<Room> t("T_ROOM", {
      Col<&Room::id>("F_ID", "id", kKey),
      Col<&Room::room_type_id>("F_ROOMTYPEID", "roomTypeId"),
      Col<&Room::state>("F_STATE", "state"),
      Col<&Room::amount>("F_AMOUNT", "amount"),
      Col<&Room::check_in_amount>("F_CHECKINAMOUNT", "checkInAmount"),
      Col<&Room::remark>("F_REMARK", "remark"),
      Col<&Room::shop_id>("F_SHOPID", "shopID"),
      Col<&Room::floor_auto_id>("F_FLOORAUTOID", "floorAutoID"),
      Col<&Room::show_id>("F_SHOWID", "showID"),
      Col<&Room::is_charge>("F_ISCHARGE", "isCharge"),
      Col<&Room::goods_id>("F_GOODSID", "goodsID", kNullable),
      Col<&Room::is_take>("F_ISTAKE", "isTake"),
      Col<&Room::worker_id>("F_WORKERID", "workerID", kNullable),
      Col<&Room::destine_date_time>("F_DESTINEDATETIME", "destineDateTime"),
      Col<&Room::homophony>("F_HOMOPHONY", "homophony"),
      Col<&Room::is_least>("F_ISLEAST", "isLeast"),
      Col<&Room::least>("F_LEAST", "least"),
      Col<&Room::is_audiomuting>("F_ISAUDIOMUTING", "isAudiomuting"),
      Col<&Room::is_autotearemind>("F_ISAUTOTEAREMIND", "isAutotearemind"),
      Col<&Room::clean_goods_id>("F_CLEANGOODSID", "cleanGoodsId", kNullable),
      Col<&Room::state_plus>("F_STATEPLUS", "statePlus"),
      Col<&Room::is_checkout_all>("F_ISCHECKOUTALL", "isCheckoutAll"),
      Col<&Room::bang_wei_room_code>("F_BangWeiRoomCode", "bangWeiRoomCode"),
      Col<&Room::room_area_name>("F_ROOMAREANAME", "roomAreaName"),
      Col<&Room::is_dirty>("F_ISDIRTY", "isDirty"),
      Col<&Room::last_dirty_time>("F_LASTDIRTYTIME", "lastDirtyTime"),
      Col<&Room::reminder_time>("F_CHECKOUTDATETIME", "reminderTime"),
      Col<&Room::is_seat>("F_ISSEAT", "isSeat"),
  });
  return t;
}

// ---- T_ROOMTYPE ----

const Table<RoomType>& RoomTypeTable() {
  static const Table<RoomType> t("T_ROOMTYPE", {
      Col<&RoomType::id>("F_ID", "id", kKey),
      Col<&RoomType::name>("F_NAME", "name"),
      Col<&RoomType::order_index>("F_ORDERINDEX", "orderIndex"),
      Col<&RoomType::available>("F_AVAILABLE", "available"),
      Col<&RoomType::shop_id>("F_SHOPID", "shopID"),
  });
  return t;
}

// ---- T_FLOOR ----

const Table<Floor>& FloorTable() {
  static const Table<Floor> t("T_FLOOR", {
      Col<&Floor::auto_id>("F_AUTOID", "autoID", kKey),
      Col<&Floor::name>("F_NAME", "name"),
      Col<&Floor::shop_id>("F_SHOPID", "shopID"),
      Col<&Floor::independent_voice>("F_IndependentVoice", "independentVoice"),
  });
  return t;
}

// ---- T_HANDBRAND ----

const Table<HandBrand>& HandBrandTable() {
  static const Table<HandBrand> t("T_HANDBRAND", {
      Col<&HandBrand::id>("F_ID", "id", kKey),
      Col<&HandBrand::state>("F_STATE", "state"),
      Col<&HandBrand::shop_id>("F_SHOPID", "shopId"),
      Col<&HandBrand::card_id>("F_CARDID", "cardId"),
      Col<&HandBrand::show_id>("F_SHOWID", "showId"),
      Col<&HandBrand::type>("F_TYPE", "type"),
      Col<&HandBrand::hand_brand_type_id>("F_HANDBRANDTYPEID", "handBrandTypeId"),
      Col<&HandBrand::cabinet_lock_card_id>("F_CABINETLOCKCARDID", "cabinetLockCardId"),
      Col<&HandBrand::rfid>("F_RFID", "rfId"),
      Col<&HandBrand::is_hide>("F_ISHIDE", "isHide"),
      Col<&HandBrand::bind_expense_card_id>("F_BindExpenseCardID", "bindExpenseCardId"),
      Col<&HandBrand::bind_date_time>("F_BindDateTime", "bindDateTime"),
  });
  return t;
}

// ---- T_ROOMFORSHOW ----

const Table<RoomForShow>& RoomForShowTable() {
  static const Table<RoomForShow> t("T_ROOMFORSHOW", {
      Col<&RoomForShow::id>("F_ID", "id", kKey),
      Col<&RoomForShow::value>("F_VALUE", "value"),
      Col<&RoomForShow::last_modify_time>("F_LASTMODIFYTIME", "lastModifyTime"),
      Col<&RoomForShow::remark>("F_REMARK", "remark"),
  });
  return t;
}

// ---- T_Depurate ----

const Table<Depurate>& DepurateTable() {
  static const Table<Depurate> t("T_Depurate", {
      Col<&Depurate::id>("F_ID", "Id", kKey),
      Col<&Depurate::datetime>("F_DATETIME", "datetime"),
      Col<&Depurate::room_id>("F_ROOMID", "roomID"),
      Col<&Depurate::worker_id>("F_WORKERID", "workerId"),
      Col<&Depurate::start_time>("F_STARTTIME", "startTime"),
      Col<&Depurate::end_time>("F_ENDTIME", "endTime"),
      Col<&Depurate::shop_id>("F_SHOPID", "shopId"),
      Col<&Depurate::check_up_worker_id>("F_CHECKUPWORKERID", "checkUpWorkerId"),
      Col<&Depurate::check_up_time>("F_CHECKUPTIME", "checkUpTime"),
      Col<&Depurate::worker_ids>("F_WORKERIDS", "workerIds"),
      Col<&Depurate::receive_ids>("F_RECEIVEIDS", "receiveIds"),
      Col<&Depurate::receive_amount>("F_RECEIVEAMOUNT", "receiveAmount"),
      Col<&Depurate::named_amount>("F_NAMEDAMOUNT", "namedAmount"),
      Col<&Depurate::normal_amount>("F_NORMALAMOUNT", "normalAmount"),
      Col<&Depurate::add_amount>("F_ADDAMOUNT", "addAmount"),
  });
  return t;
}

}  // namespace spa::store
