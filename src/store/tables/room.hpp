#pragma once
// Room tables: rooms and hall seats, room types, floors, hand brands (wristband tags), the
// stored room board and cleaning records.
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

// ---- T_ROOMTYPE ----

struct RoomType {
  std::string id;
  std::string name;
  std::string order_index;
  int available = 0;
  std::string shop_id;
};

const Table<RoomType>& RoomTypeTable();

// ---- T_FLOOR ----

struct Floor {
  std::int64_t auto_id = 0;
  std::string name;
  std::string shop_id;
  int independent_voice = 0;
};

const Table<Floor>& FloorTable();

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

// ---- T_ROOMFORSHOW ----

struct RoomForShow {
  std::string id;
  std::string value;
  OptDatetime last_modify_time;
  std::string remark;
};

const Table<RoomForShow>& RoomForShowTable();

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

}  // namespace spa::store
