#pragma once
// Answers built on the stored room board: the room list with its technicians and money, the
// open bills per room, room types and floors, and the room look-up of the voice calls.
// (The in-room devices' room and seat lists are catalogue::GetZ8RoomByShop/GetZ8SeatByShop.)
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/room.hpp"

namespace spa::bill {

// Whole minutes from `from` to `to`, the fraction cut off toward zero.
std::int64_t WholeMinutes(core::WallTime from, core::WallTime to);

// Minutes one unit of the goods takes for an item started at `start`: the goods' own
// duration, replaced by the period of the goods whose time of day holds the start (the last
// such period wins).
double GoodsMinutes(const std::string& goods_id, double goods_minutes, const store::OptDatetime& start,
                    const std::vector<store::GoodsTime>& periods);

// What the room list reads beside the stored board.
struct RoomInfoData {
  std::vector<store::RoomRepay> repays;
  std::vector<store::ConsumeSum> consumes;  // by room
  std::vector<store::GoodsTime> goods_times;
  std::vector<store::RoomConsumeWorker> workers;
  std::vector<std::string> multi_clock_workers;
};

// The rule of the room list, without any database: one Info
// {"roomState","artifice","consumption"} per board entry, in board order.
Json BuildRoomInfo(const Json& board, const RoomInfoData& data, core::WallTime now);

// The room list of the shop (GET /room/state). Never fails: without a stored board it is
// empty; failed reads beside the board give no rows. A stored board with no entry gives the
// shop's rooms with what the room records say (no minutes, no technicians).
Json GetRoomInfo(store::Db db, const std::string& shop_id, core::WallTime now);

// Open bills per board entry (GET /room/receive); fails when the stored board cannot be read.
Result<Json> GetRoomBillInfo(store::Db db, const std::string& shop_id);
// Its record, for the API reference.
const core::RecordDoc& RoomBillInfoDoc();

Result<Json> GetRoomType(store::Db db, const std::string& shop_id);
Result<Json> GetRoomFloor(store::Db db, const std::string& shop_id);

// The room of the shop with that show id, or the read error.
Result<store::Room> GetRoomInfoByRoomShowID(store::Db db, const std::string& shop_id, const std::string& show_id);

}  // namespace spa::bill
