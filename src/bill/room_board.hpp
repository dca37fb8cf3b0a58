#pragma once
// The room board: one entry per room from what the board's reads returned and the shop's
// time. Pure: no store, clock, logger or broker, so cases need no database.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/destine.hpp"
#include "store/tables/room.hpp"
#include "store/tables/room_board.hpp"

namespace spa::bill {

// An open call from a room: a technician call (type 3), a room call (0) or a request (1).
struct RoomCallDTO {
  std::string room_id;
  store::OptDatetime datetime;
  std::string msg;
  std::string show_id;
  int type = 0;
};

// The queue parameters the board looks at.
struct RoomBoardOptions {
  bool is_depurate = false;
  int depurate_type = 0;
  bool is_checkout_room_show_worker_id = false;
};

// Everything one board needs, as read.
struct RoomBoardData {
  std::vector<store::RoomState> states;
  std::vector<RoomCallDTO> calls;
  std::vector<store::TeaBillDTO> tea_bills;
  std::vector<store::Depurate> depurates;
  std::vector<store::RoomLastCheckout> checkouts;
  std::vector<store::RoomOpenBill> open_bills;  // summary, memos and groups per room
  std::vector<store::RoomCleanWorker> clean_workers;
  std::vector<store::Destine> destines;
  std::vector<store::ConsumeNotCheckout> workers;
  std::vector<store::GoodsTime> goods_times;
  RoomBoardOptions options;
};

// The calls of the three sources in one list, ordered by time (a call without time first),
// so the latest call of a room is the one it shows.
std::vector<RoomCallDTO> MergeRoomCalls(const std::vector<store::NamedAwake>& named,
                                        const std::vector<store::RoomCall>& calls,
                                        const std::vector<store::RemindBill>& reminds);

// The board: a JSON array with one entry per room state row, in that order. now is the
// shop's wall clock; a start later than now counts as not started.
nlohmann::ordered_json BuildRoomBoard(const RoomBoardData& data, core::WallTime now);

}  // namespace spa::bill
