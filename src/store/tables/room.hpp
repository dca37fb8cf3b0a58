#pragma once
// Room tables: rooms and hall seats, room types, floors, hand brands (wristband tags), the
// stored room board and cleaning records.
#include <nlohmann/json_fwd.hpp>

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

// ---- T_ROOM ----

struct Room {
  std::string id;
  std::string room_type_id;
  std::string state;
  int amount = 0;
  int check_in_amount = 0;
  std::string remark;
  std::string shop_id;
  std::int64_t floor_auto_id = 0;
  std::string show_id;
  int is_charge = 0;
  std::string goods_id;
  int is_take = 0;
  std::string worker_id;
  OptDatetime destine_date_time;
  std::string homophony;
  int is_least = 0;
  std::string least;
  int is_audiomuting = 0;
  int is_autotearemind = 0;
  std::string clean_goods_id;
  std::string state_plus;
  int is_checkout_all = 0;
  std::string bang_wei_room_code;
  std::string room_area_name;
  int is_dirty = 0;
  OptDatetime last_dirty_time;
  OptDatetime reminder_time;
  int is_seat = 0;
};

const Table<Room>& RoomTable();

// Writes every column by key (the room exists: rooms are made by the back office).
Result<std::size_t> SaveRoom(Db db, const Room& r);
Result<Room> GetRoom(Db db, const std::string& id);
// Rooms and seats of the shop by show id (then key).
Result<std::vector<Room>> ListRoomsByShop(Db db, const std::string& shop_id);
// Rooms only (F_ISSEAT 0 or NULL), by show id.
Result<std::vector<Room>> ListRoomsWithoutSeats(Db db, const std::string& shop_id);
// Seats only (F_ISSEAT 1), by room type, then show id.
Result<std::vector<Room>> ListSeats(Db db, const std::string& shop_id);
Result<Room> GetRoomByShowID(Db db, const std::string& shop_id, const std::string& show_id);
// Takes the room's row lock for the rest of the caller's transaction (an update that changes
// nothing), so a read-modify-save of the room cannot lose a concurrent change on SQL Server.
Result<void> LockRoomForUpdate(Db db, const std::string& id);

// One row of GETROOMSTATEANDCOSTTIME with the room's area name and remark and the room
// type's name; JSON keys are the column names.
struct RoomState {
  std::string id;
  std::string room_type_id;
  std::string state;
  int amount = 0;
  int check_in_amount = 0;
  std::string remark;
  std::string shop_id;
  std::int64_t floor_auto_id = 0;
  std::string show_id;
  int is_charge = 0;
  std::string goods_id;
  int is_take = 0;
  std::string worker_id;
  OptDatetime destine_datetime;
  std::string homophony;
  int is_least = 0;
  std::string least;
  int no_do_amount = 0;
  int check_in = 0;
  int over_amount = 0;
  int cost_time = 0;
  int total_vacancy = 0;
  int female_vacancy = 0;
  int male_vacancy = 0;
  int is_audio_muting = 0;
  std::string state_plus;
  int is_checkout_all = 0;
  int is_prior_checkout = 0;
  int is_remind_stop = 0;
  OptDatetime end_datetime;
  int is_dirty = 0;
  OptDatetime checkout_datetime;
  OptDatetime last_dirty_time;
  std::string room_area_name;
  std::string room_type_name;
};
const Table<RoomState>& RoomStateQuery(const Dialect& d);
// The shop's rooms as the table function reports them, by show id. goods_list and tea_list
// (the shop's default goods and tea categories) are passed to SQL Server as one text each;
// the embedded view reads them from the shop's parameters. now: the shop's current time.
Result<std::vector<RoomState>> ListRoomStates(Db db, const std::string& shop_id, const std::string& goods_list,
                                              const std::string& tea_list, const core::Datetime& now);

// ---- T_ROOMTYPE ----

struct RoomType {
  std::string id;
  std::string name;
  std::string order_index;
  int available = 0;
  std::string shop_id;
};

const Table<RoomType>& RoomTypeTable();

// By F_ORDERINDEX as text, then key.
Result<std::vector<RoomType>> ListRoomTypes(Db db, const std::string& shop_id);

// ---- T_FLOOR ----

struct Floor {
  std::int64_t auto_id = 0;
  std::string name;
  std::string shop_id;
  int independent_voice = 0;
};

const Table<Floor>& FloorTable();

Result<std::vector<Floor>> ListFloors(Db db, const std::string& shop_id);
Result<Floor> GetFloor(Db db, std::int64_t auto_id);

// ---- T_HANDBRAND ----

struct HandBrand {
  std::string id;
  std::string state;
  std::string shop_id;
  std::string card_id;
  std::string show_id;
  std::string type;
  std::string hand_brand_type_id;
  std::string cabinet_lock_card_id;
  std::string rfid;
  int is_hide = 0;
  std::string bind_expense_card_id;
  OptDatetime bind_date_time;
};

const Table<HandBrand>& HandBrandTable();

Result<HandBrand> GetHandBrand(Db db, const std::string& id);
// Tags of the shop not hidden (F_ISHIDE 0), by show id.
Result<std::vector<HandBrand>> ListVisibleHandBrands(Db db, const std::string& shop_id);
// Every tag of the shop, by show id.
Result<std::vector<HandBrand>> ListHandBrands(Db db, const std::string& shop_id);

// ---- T_ROOMFORSHOW ----

struct RoomForShow {
  std::string id;
  std::string value;
  OptDatetime last_modify_time;
  std::string remark;
};

const Table<RoomForShow>& RoomForShowTable();

Result<void> SaveRoomForShow(Db db, const RoomForShow& r);
// The stored board of the shop (its JSON text), or the not-found error.
Result<std::string> GetRoomForShowValue(Db db, const std::string& shop_id);
// The stored board decoded: a JSON array of board entries. A missing row is the not-found
// error; a value that is not a JSON array is a database error.
Result<nlohmann::ordered_json> GetRoomForShowBoard(Db db, const std::string& shop_id);

// ---- T_Depurate ----

struct Depurate {
  std::string id;
  OptDatetime datetime;
  std::string room_id;
  std::string worker_id;
  OptDatetime start_time;
  OptDatetime end_time;
  std::string shop_id;
  std::string check_up_worker_id;
  OptDatetime check_up_time;
  std::string worker_ids;
  std::string receive_ids;
  int receive_amount = 0;
  int named_amount = 0;
  int normal_amount = 0;
  int add_amount = 0;
};

const Table<Depurate>& DepurateTable();

// Cleanings of the shop still running (F_ENDTIME NULL), by start time, then key.
Result<std::vector<Depurate>> ListRunningDepurates(Db db, const std::string& shop_id);

// ---- Views of bills and rooms ----

// A clock of an open bill (V_CONSUMENOTCHECKOUT), with the columns every shop's view has.
struct ConsumeNotCheckout {
  std::string room_id;
  std::string shop_id;
  std::string headship_id;
  int headship_type = 0;
  double start_times = 0;
  OptDatetime datetime;
  int is_named = 0;
  std::string show_worker_id;
  OptDatetime start_datetime;
  OptDatetime end_datetime;
  OptDatetime worker_enter_datetime;
  OptDatetime enter_datetime;
  std::string goods_id;
  int delay = 0;
  double amount = 0;
};
const Table<ConsumeNotCheckout>& ConsumeNotCheckoutQuery();
// The order of its rows, by those columns alone: room, then the clocks as they were entered.
inline constexpr const char* kConsumeNotCheckoutOrder =
    "ORDER BY F_ROOMID, F_WORKERENTERDATETIME, F_ENTERDATETIME, F_SHOWWORKERID, F_GOODSID";
// By room, then as entered.
Result<std::vector<ConsumeNotCheckout>> ListConsumeNotCheckout(Db db, const std::string& shop_id);

// A clock of a checked-out bill (V_CONSUMEWORKERCHECKOUT).
struct ConsumeWorkerCheckout {
  std::string room_id;
  std::string worker_id;
  std::string show_worker_id;
  std::string checkout_id;
  OptDatetime datetime;
  std::string shop_id;
};
const Table<ConsumeWorkerCheckout>& ConsumeWorkerCheckoutQuery();
// By room, then checkout time.
Result<std::vector<ConsumeWorkerCheckout>> ListConsumeWorkerCheckout(Db db, const std::string& shop_id);

// Technician calls from the rooms (V_NAMEDAWAKE).
struct NamedAwake {
  OptDatetime datetime;
  std::string show_id;
  std::string msg;
  std::string id;
  OptDatetime end_datetime;
  std::string shop_id;
};
const Table<NamedAwake>& NamedAwakeQuery();
// Open calls (no end time), by time.
Result<std::vector<NamedAwake>> ListOpenNamedAwakes(Db db, const std::string& shop_id);

// Room calls (V_ROOMCALL).
struct RoomCall {
  OptDatetime datetime;
  std::string show_id;
  std::string type;
  std::string room_id;
  OptDatetime off_datetime;
  std::string shop_id;
};
const Table<RoomCall>& RoomCallQuery();
// Open calls (no off time), by time.
Result<std::vector<RoomCall>> ListOpenRoomCalls(Db db, const std::string& shop_id);

// Requests from the rooms (T_REMINDBILL).
struct RemindBill {
  OptDatetime update_time;
  std::string room_id;
  int type = 0;
  int state = 0;  // 1 while open
  std::string shop_id;
};
const Table<RemindBill>& RemindBillQuery();
// Open requests (F_STATE 1), by time, then room.
Result<std::vector<RemindBill>> ListOpenRemindBills(Db db, const std::string& shop_id);

}  // namespace spa::store
