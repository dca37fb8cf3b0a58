#pragma once
// Reads of the room board that span bills, checkouts and rooms: the last checkout per room,
// the open bills per room (opening time, memo, group) and the technicians on the rooms.
// Times that the database would compare with its own clock are bound (since = now - span).
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/result.hpp"
#include "store/table.hpp"
#include "store/tables/room.hpp"

namespace spa::store {

// The latest checkout of the room's bills.
struct RoomLastCheckout {
  std::string room_id;
  OptDatetime checkout_time;
};
// Per room of room_ids (a shop's room keys): the latest checkout time over its bills checked out
// after since; by room. Only the rooms asked for are read, so the cost follows them, not the
// day's checkouts.
Result<std::vector<RoomLastCheckout>> ListRoomLastCheckouts(Db db, const core::Datetime& since,
                                                            const std::vector<std::string>& room_ids);

// An open bill that has a room.
struct RoomOpenBill {
  std::string room_id;
  std::string receive_id;
  OptDatetime datetime;    // opening time
  std::string memorandum;  // the front desk's memo
  std::string join_id;     // group key
};
// The shop's open bills with a room, by room, opening time and bill key.
Result<std::vector<RoomOpenBill>> ListRoomOpenBills(Db db, const std::string& shop_id);

// A technician of a room's last checkout.
struct RoomCleanWorker {
  std::string room_id;
  std::string worker_id;       // archive id
  std::string show_worker_id;  // show id
};
// Per room of room_ids, the clocks of its latest checkout (largest checkout key) among the
// shop's checkouts after since; by room, show id.
Result<std::vector<RoomCleanWorker>> ListRoomCleanWorkers(Db db, const std::string& shop_id,
                                                          const core::Datetime& since,
                                                          const std::vector<std::string>& room_ids);

// Clocks of open bills on rooms, in a technician headship, on goods with a duration; by room,
// then as entered.
Result<std::vector<ConsumeNotCheckout>> ListRoomWorkers(Db db, const std::string& shop_id);

}  // namespace spa::store
