/*
 * Maps the room, floor, hand brand, display board and cleaning tables, together with several
 * read-only views, and holds the queries over them. Each descriptor function returns a reference
 * to a function-local static, built on the first call and kept for the life of the program; the
 * query functions add a WHERE and ORDER BY text and bind its values. Most lists filter by shop and
 * end their ordering with an identifier so that ties fall the same way each time. Room state is
 * the one query that differs by database dialect, in its source, its parameters and how the
 * elapsed minutes are worked out.
 */
#include "store/tables/room.hpp"

#include "core/json.hpp"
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
  // The key is the numeric F_AUTOID, which GetFloor takes as an integer, unlike the string keys
  // used by GetRoom and GetHandBrand.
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
  // F_ID holds a shop id, as GetRoomForShowValue looks the row up by it, so there is one board per
  // shop.
  static const Table<RoomForShow> t("T_ROOMFORSHOW", {
      Col<&RoomForShow::id>("F_ID", "id", kKey),
      Col<&RoomForShow::value>("F_VALUE", "value", kLongText),  // the whole board: never cut
      Col<&RoomForShow::last_modify_time>("F_LASTMODIFYTIME", "lastModifyTime"),
      Col<&RoomForShow::remark>("F_REMARK", "remark"),
  });
  return t;
}

// ---- T_Depurate ----

const Table<Depurate>& DepurateTable() {
  // A row with no F_ENDTIME counts as still running; ListRunningDepurates depends on that column
  // staying NULL until the work ends.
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

// ---- Queries ----

namespace spa::store {

// Goes through Update, not the Save used for display boards, and passes the resulting number on,
// so it is for the caller to check it when the room may not exist.
Result<std::size_t> SaveRoom(Db db, const Room& r) { return RoomTable().Update(db, r); }
Result<Room> GetRoom(Db db, const std::string& id) { return RoomTable().Get(db, id); }

Result<std::vector<Room>> ListRoomsByShop(Db db, const std::string& shop_id) {
  return RoomTable().Select(db, "WHERE F_SHOPID = :shop ORDER BY F_SHOWID, F_ID", shop_id);
}

Result<std::vector<Room>> ListRoomsWithoutSeats(Db db, const std::string& shop_id) {
  // The NULL test is needed because in SQL a comparison of NULL with 0 is not true, so rooms with
  // no F_ISSEAT value would otherwise drop out of the list.
  return RoomTable().Select(db, "WHERE F_SHOPID = :shop AND (F_ISSEAT = 0 OR F_ISSEAT IS NULL) ORDER BY F_SHOWID, F_ID",
                            shop_id);
}

Result<std::vector<Room>> ListSeats(Db db, const std::string& shop_id) {
  // Ordering by room type first keeps the seats of one type together, which the plain room lists
  // do not do.
  return RoomTable().Select(db, "WHERE F_SHOPID = :shop AND F_ISSEAT = 1 ORDER BY F_ROOMTYPEID, F_SHOWID, F_ID",
                            shop_id);
}

// The show id is not the table's key, so more than one room of a shop could match; ordering by
// F_ID makes the lowest id the one returned on every call.
Result<Room> GetRoomByShowID(Db db, const std::string& shop_id, const std::string& show_id) {
  return RoomTable().SelectFirst(db, "WHERE F_SHOPID = :shop AND F_SHOWID = :show ORDER BY F_ID", shop_id, show_id);
}

// Takes the write lock by setting F_STATE to itself, which changes no data and works on both SQL
// Server and SQLite. The lock lasts until the transaction ends, so call this inside a transaction
// and read the room after it, not before; outside one the lock is gone as soon as the statement
// finishes. SQLite locks the whole database rather than the row.
Result<void> LockRoomForUpdate(Db db, const std::string& id) {
  auto n = stmt::Execute(db, "UPDATE T_ROOM SET F_STATE = F_STATE WHERE F_ID = :id", Params(id));
  // Only a failed statement is reported. An id that matches no room also gives success, with no
  // row locked, so existence has to be checked by a later read.
  if (!n) return Fail(n.error());
  return {};
}

namespace {
// Holds the column list shared by both dialects, so that they fill the same members under the same
// output names. The three arguments are SQL expressions for the columns whose source differs; they
// are placed in the statement as text and must never carry outside input.
std::vector<Column<RoomState>> RoomStateColumns(const std::string& remark, const std::string& area,
                                                const std::string& cost_time) {
  using R = RoomState;
  return {
      Col<&R::id>("s.F_ID", "F_ID"),
      Col<&R::room_type_id>("s.F_ROOMTYPEID", "F_ROOMTYPEID"),
      Col<&R::state>("s.F_STATE", "F_STATE"),
      Col<&R::amount>("s.F_AMOUNT", "F_AMOUNT"),
      Col<&R::check_in_amount>("s.F_CHECKINAMOUNT", "F_CHECKINAMOUNT"),
      Col<&R::remark>(remark, "F_REMARK"),
      Col<&R::shop_id>("s.F_SHOPID", "F_SHOPID"),
      Col<&R::floor_auto_id>("s.F_FLOORAUTOID", "F_FLOORAUTOID"),
      Col<&R::show_id>("s.F_SHOWID", "F_SHOWID"),
      Col<&R::is_charge>("s.F_ISCHARGE", "F_ISCHARGE"),
      Col<&R::goods_id>("s.F_GOODSID", "F_GOODSID"),
      Col<&R::is_take>("s.F_ISTAKE", "F_ISTAKE"),
      Col<&R::worker_id>("s.F_WORKERID", "F_WORKERID"),
      Col<&R::destine_datetime>("s.F_DESTINEDATETIME", "F_DESTINEDATETIME"),
      Col<&R::homophony>("s.F_HOMOPHONY", "F_HOMOPHONY"),
      Col<&R::is_least>("s.F_ISLEAST", "F_ISLEAST"),
      Col<&R::least>("s.F_LEAST", "F_LEAST"),
      Col<&R::no_do_amount>("s.F_NODOAMOUNT", "F_NODOAMOUNT"),
      Col<&R::check_in>("s.F_CHECKIN", "F_CHECKIN"),
      Col<&R::over_amount>("s.F_OVERAMOUNT", "F_OVERAMOUNT"),
      Col<&R::cost_time>(cost_time, "F_COSTTIME"),
      Col<&R::total_vacancy>("s.F_TOTALVACANCY", "F_TOTALVACANCY"),
      Col<&R::female_vacancy>("s.F_FEMALEVACANCY", "F_FEMALEVACANCY"),
      Col<&R::male_vacancy>("s.F_MALEVACANCY", "F_MALEVACANCY"),
      Col<&R::is_audio_muting>("s.F_ISAUDIOMUTING", "F_ISAUDIOMUTING"),
      Col<&R::state_plus>("s.F_STATEPLUS", "F_STATEPLUS"),
      Col<&R::is_checkout_all>("s.F_ISCHECKOUTALL", "F_ISCHECKOUTALL"),
      Col<&R::is_prior_checkout>("s.F_ISPRIORCHECKOUT", "F_ISPRIORCHECKOUT"),
      Col<&R::is_remind_stop>("s.F_ISREMINDSTOP", "F_ISREMINDSTOP"),
      Col<&R::end_datetime>("s.F_ENDDATETIME", "F_ENDDATETIME"),
      Col<&R::is_dirty>("s.F_ISDIRTY", "F_ISDIRTY"),
      Col<&R::checkout_datetime>("s.F_CHECKOUTDATETIME", "F_CHECKOUTDATETIME"),
      Col<&R::last_dirty_time>("s.F_LASTDIRTYTIME", "F_LASTDIRTYTIME"),
      Col<&R::room_area_name>(area, "F_RoomAreaName"),
      Col<&R::room_type_name>("t.F_NAME", "F_RoomTypeName"),
  };
}
}  // namespace

// Both descriptors are built on the first call whatever the dialect, and the choice is made afresh
// on each call, so one process can work with both kinds of database. The parameters a caller must
// bind depend on which one comes back.
const Table<RoomState>& RoomStateQuery(const Dialect& d) {
  // SQL Server's function computes the minutes itself; the embedded view gives the first
  // bill's opening second and leaves "now" (:now) to the caller.
  static const Table<RoomState> mssql(
      "dbo.GETROOMSTATEANDCOSTTIME(:shop, :goods, :tea) s LEFT JOIN T_ROOM rm ON rm.F_ID = s.F_ID"
      " LEFT JOIN T_ROOMTYPE t ON t.F_ID = s.F_ROOMTYPEID",
      RoomStateColumns("rm.F_REMARK", "rm.F_ROOMAREANAME", "s.F_COSTTIME"));
  // The minutes are whole and rounded down for elapsed time: a first bill at second 1000000 and
  // :now at second 1000330 give 330 / 60 = 5. strftime returns text, hence the cast before
  // subtracting. With no first bill the subtraction yields NULL, which COALESCE turns into 0.
  // Remark and area come from the view itself, so T_ROOM is not joined here.
  static const Table<RoomState> sqlite(
      "GETROOMSTATEANDCOSTTIME s LEFT JOIN T_ROOMTYPE t ON t.F_ID = s.F_ROOMTYPEID",
      RoomStateColumns("s.F_REMARK", "s.F_ROOMAREANAME",
                       "COALESCE((CAST(strftime('%s', :now) AS INTEGER) - s.F_FIRSTRECEIVESECOND) / 60, 0)"));
  return d.IsMssql() ? mssql : sqlite;
}

// Some arguments matter to one dialect only: goods_list and tea_list are passed to the SQL Server
// function, while now is used on the embedded database alone.
Result<std::vector<RoomState>> ListRoomStates(Db db, const std::string& shop_id, const std::string& goods_list,
                                              const std::string& tea_list, const core::Datetime& now) {
  const auto& q = RoomStateQuery(db.dialect());
  // No WHERE is needed on this branch, since the function already receives the shop as its first
  // argument.
  if (db.dialect().IsMssql())
    return stmt::Rows(db, q, "ORDER BY s.F_SHOWID, s.F_ID", Params(shop_id, goods_list, tea_list));
  // now comes before shop_id because :now stands in the select list, ahead of :shop in the WHERE.
  // Swapping them would bind the shop id as the time.
  return stmt::Rows(db, q, "WHERE s.F_SHOPID = :shop ORDER BY s.F_SHOWID, s.F_ID", Params(now, shop_id));
}

Result<std::vector<RoomType>> ListRoomTypes(Db db, const std::string& shop_id) {
  // F_AVAILABLE is not part of the filter, so types of any availability are returned and the
  // caller must look at that member itself.
  return RoomTypeTable().Select(db, "WHERE F_SHOPID = :shop ORDER BY F_ORDERINDEX, F_ID", shop_id);
}

Result<std::vector<Floor>> ListFloors(Db db, const std::string& shop_id) {
  return FloorTable().Select(db, "WHERE F_SHOPID = :shop ORDER BY F_AUTOID", shop_id);
}

// std::int64_t is long on 64-bit Linux, a type distinct from long long though equally wide; the
// cast fixes the type handed to Get on every platform and loses no bits.
Result<Floor> GetFloor(Db db, std::int64_t auto_id) { return FloorTable().Get(db, static_cast<long long>(auto_id)); }

Result<HandBrand> GetHandBrand(Db db, const std::string& id) { return HandBrandTable().Get(db, id); }

Result<std::vector<HandBrand>> ListVisibleHandBrands(Db db, const std::string& shop_id) {
  // A row whose F_ISHIDE is NULL does not satisfy "= 0" and is left out here, though
  // ListHandBrands still returns it.
  return HandBrandTable().Select(db, "WHERE F_SHOPID = :shop AND F_ISHIDE = 0 ORDER BY F_SHOWID, F_ID", shop_id);
}

Result<std::vector<HandBrand>> ListHandBrands(Db db, const std::string& shop_id) {
  return HandBrandTable().Select(db, "WHERE F_SHOPID = :shop ORDER BY F_SHOWID, F_ID", shop_id);
}

Result<void> SaveRoomForShow(Db db, const RoomForShow& r) { return RoomForShowTable().Save(db, r); }

// Returns the stored text as it is, without checking that it is JSON; GetRoomForShowBoard adds
// that check.
Result<std::string> GetRoomForShowValue(Db db, const std::string& shop_id) {
  auto r = RoomForShowTable().Get(db, shop_id);
  if (!r) return Fail(r.error());
  // The value is a member of the local result, which the language would copy on return; the
  // explicit move spares copying a whole board.
  return std::move(r->value);
}

Result<Json> GetRoomForShowBoard(Db db, const std::string& shop_id) {
  auto text = GetRoomForShowValue(db, shop_id);
  if (!text) return Fail(text.error());
  // With the last argument false a syntax error does not throw but gives a discarded value, so bad
  // text such as "[1," reaches the test below and becomes an ordinary error.
  auto board = Json::parse(*text, nullptr, false);
  // Valid JSON of another kind is refused as well: {"a":1} fails, while [] passes as an empty
  // board. Callers can thus iterate over the result as an array without testing it again.
  if (board.is_discarded() || !board.is_array())
    return Fail(Error::Database("T_ROOMFORSHOW of shop " + shop_id + " does not hold a JSON array"));
  return board;
}

Result<std::vector<Depurate>> ListRunningDepurates(Db db, const std::string& shop_id) {
  return DepurateTable().Select(db, "WHERE F_SHOPID = :shop AND F_ENDTIME IS NULL ORDER BY F_STARTTIME, F_ID", shop_id);
}

// ---- Views ----

const Table<ConsumeNotCheckout>& ConsumeNotCheckoutQuery() {
  using V = ConsumeNotCheckout;
  // Only the columns every shop's view has: a shop's own view may have no others.
  static const Table<V> t("V_CONSUMENOTCHECKOUT", {
      Col<&V::room_id>("F_ROOMID", "F_ROOMID"),
      Col<&V::shop_id>("F_SHOPID", "F_SHOPID"),
      Col<&V::headship_id>("F_HEADSHIPID", "F_HEADSHIPID"),
      Col<&V::headship_type>("F_HEADSHIPTYPE", "F_HEADSHIPTYPE"),
      Col<&V::start_times>("F_STARTTIMES", "F_STARTTIMES"),
      Col<&V::datetime>("F_DATETIME", "F_DATETIME"),
      Col<&V::is_named>("F_ISNAMED", "F_ISNAMED"),
      Col<&V::show_worker_id>("F_SHOWWORKERID", "F_SHOWWORKERID"),
      Col<&V::start_datetime>("F_STARTDATETIME", "F_STARTDATETIME"),
      Col<&V::end_datetime>("F_ENDDATETIME", "F_ENDDATETIME"),
      Col<&V::worker_enter_datetime>("F_WORKERENTERDATETIME", "F_WORKERENTERDATETIME"),
      Col<&V::enter_datetime>("F_ENTERDATETIME", "F_ENTERDATETIME"),
      Col<&V::goods_id>("F_GOODSID", "F_GOODSID"),
      Col<&V::delay>("F_DELAY", "F_DELAY"),
      Col<&V::amount>("F_AMOUNT", "F_AMOUNT"),
  });
  // A member added to the struct stays at its default until a column is listed above, and that
  // column must exist in the view of every shop.
  return t;
}

Result<std::vector<ConsumeNotCheckout>> ListConsumeNotCheckout(Db db, const std::string& shop_id) {
  // The trailing space after :shop separates it from the ordering text, which is a shared
  // constant. std::string is there so that + joins text.
  return ConsumeNotCheckoutQuery().Select(db, std::string("WHERE F_SHOPID = :shop ") + kConsumeNotCheckoutOrder,
                                          shop_id);
}

const Table<ConsumeWorkerCheckout>& ConsumeWorkerCheckoutQuery() {
  using V = ConsumeWorkerCheckout;
  static const Table<V> t("V_CONSUMEWORKERCHECKOUT", {
      Col<&V::room_id>("F_ROOMID", "F_ROOMID"),
      Col<&V::worker_id>("F_WORKERID", "F_WORKERID"),
      Col<&V::show_worker_id>("F_SHOWWORKERID", "F_SHOWWORKERID"),
      Col<&V::checkout_id>("F_CHECKOUTID", "F_CHECKOUTID"),
      Col<&V::datetime>("F_DATETIME", "F_DATETIME"),
      Col<&V::shop_id>("F_SHOPID", "F_SHOPID"),
  });
  return t;
}

Result<std::vector<ConsumeWorkerCheckout>> ListConsumeWorkerCheckout(Db db, const std::string& shop_id) {
  // Rows are grouped by room and then by time; the bill and worker ids settle ties, so two workers
  // on one bill at the same moment keep a fixed order.
  return ConsumeWorkerCheckoutQuery().Select(
      db, "WHERE F_SHOPID = :shop ORDER BY F_ROOMID, F_DATETIME, F_CHECKOUTID, F_WORKERID", shop_id);
}

const Table<NamedAwake>& NamedAwakeQuery() {
  using V = NamedAwake;
  static const Table<V> t("V_NAMEDAWAKE", {
      Col<&V::datetime>("F_DATETIME", "F_DATETIME"),
      Col<&V::show_id>("F_SHOWID", "F_SHOWID"),
      Col<&V::msg>("F_MSG", "F_MSG"),
      Col<&V::id>("F_ID", "F_ID"),
      Col<&V::end_datetime>("F_ENDDATETIME", "F_ENDDATETIME"),
      Col<&V::shop_id>("F_SHOPID", "F_SHOPID"),
  });
  return t;
}

Result<std::vector<NamedAwake>> ListOpenNamedAwakes(Db db, const std::string& shop_id) {
  // An awake counts as open while F_ENDDATETIME is NULL; setting that column is what takes it off
  // this list. The oldest comes first.
  return NamedAwakeQuery().Select(db, "WHERE F_SHOPID = :shop AND F_ENDDATETIME IS NULL ORDER BY F_DATETIME, F_ID",
                                  shop_id);
}

const Table<RoomCall>& RoomCallQuery() {
  using V = RoomCall;
  static const Table<V> t("V_ROOMCALL", {
      Col<&V::datetime>("F_DATETIME", "F_DATETIME"),
      Col<&V::show_id>("F_SHOWID", "F_SHOWID"),
      Col<&V::type>("F_TYPE", "F_TYPE"),
      Col<&V::room_id>("F_ROOMID", "F_ROOMID"),
      Col<&V::off_datetime>("F_OFFDATETIME", "F_OFFDATETIME"),
      Col<&V::shop_id>("F_SHOPID", "F_SHOPID"),
  });
  return t;
}

Result<std::vector<RoomCall>> ListOpenRoomCalls(Db db, const std::string& shop_id) {
  // The open test for calls is on F_OFFDATETIME, and with no call id among the columns the room id
  // is used to order calls of the same time.
  return RoomCallQuery().Select(db, "WHERE F_SHOPID = :shop AND F_OFFDATETIME IS NULL ORDER BY F_DATETIME, F_ROOMID",
                                shop_id);
}

const Table<RemindBill>& RemindBillQuery() {
  using V = RemindBill;
  // Reads the table directly but lists no key column, so this descriptor suits filtered reads and
  // not work by key.
  static const Table<V> t("T_REMINDBILL", {
      Col<&V::update_time>("F_UPDATETIME", "F_UPDATETIME"),
      Col<&V::room_id>("F_ROOMID", "F_ROOMID"),
      Col<&V::type>("F_TYPE", "F_TYPE"),
      Col<&V::state>("F_STATE", "F_STATE"),
      Col<&V::shop_id>("F_SHOPID", "F_SHOPID"),
  });
  return t;
}

Result<std::vector<RemindBill>> ListOpenRemindBills(Db db, const std::string& shop_id) {
  // Here open means F_STATE = 1 and not a missing end time as for awakes and calls, so a row with
  // a NULL state is left out.
  return RemindBillQuery().Select(db, "WHERE F_SHOPID = :shop AND F_STATE = 1 ORDER BY F_UPDATETIME, F_ROOMID", shop_id);
}

}  // namespace spa::store
