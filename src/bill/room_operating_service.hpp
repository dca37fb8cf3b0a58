#pragma once
// Room state changes set by hand at the front desk (dirty, reminder, extra state) and by the
// bill operations and checkout (operation 6 with the state they want), each with its line in
// the change log, and the board regeneration started after the commit.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/datetime.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/room.hpp"

namespace spa::bill {

// Stored room states.
inline constexpr std::string_view kRoomFree = "空闲";
inline constexpr std::string_view kRoomInUse = "使用中";
inline constexpr std::string_view kRoomCheckedOut = "已结账";

enum RoomOperationType : int {
  kSetDirty = 0,
  kClearDirty = 1,
  kSetReminder = 2,
  kClearReminder = 3,
  kSetStatePlus = 4,
  kClearStatePlus = 5,
  kSetState = 6,
};

struct RoomOperatingDTO {
  std::string room_id;
  int operation_type = 0;
  std::string operation_value;
  std::string user_id;
  std::string shop_id;
  // Filled by the operation: the room's show id and the change-log text.
  std::string room_show_id;
  std::string change_value;
};

// A body that is not a JSON object (or has a member of the wrong kind) is an internal
// error; a missing or too long roomId, userId or shopId a validation error.
Result<RoomOperatingDTO> ReadRoomOperating(std::string_view body);
// The request record's description, for the API reference.
const core::RecordDoc& RoomOperatingDoc();

// What the bills of the room look like to an operation.
struct RoomOccupancy {
  std::int64_t open_bills = 0;  // open bills in the room
  std::int64_t persons = 0;     // persons of those bills, a bill of 0 counting as 1
};

// The outcome of one operation on a room.
struct RoomChange {
  std::string text;       // change-log text; empty: nothing changes
  std::string operation;  // change-log operation
};

// Applies the operation to the room (the rule, without any database): the room as read,
// its bills, the shop's now. A refused operation (unreadable reminder time, unknown state)
// is an error and leaves the room as it was.
Result<RoomChange> SetupRoomState(store::Room& room, const RoomOperatingDTO& dto, const RoomOccupancy& occupancy,
                                  core::WallTime now);

// Starts the regeneration of a shop's stored room board in the background; must not block.
using RoomStateRegenerationStarter = std::function<void(const std::string& shop_id)>;

class RoomOperatingService {
 public:
  RoomOperatingService(std::shared_ptr<store::Database> db, RoomStateRegenerationStarter start_regeneration)
      : db_(std::move(db)), start_regeneration_(std::move(start_regeneration)) {}

  // One transaction: read the room, apply the operation, save it with its change-log row.
  // After the commit the shop's board regeneration is started. An operation that changes
  // nothing writes nothing and starts nothing; dto gets the room's show id and the text.
  Result<void> ModifyRoom(RoomOperatingDTO& dto) const;

 private:
  std::shared_ptr<store::Database> db_;
  RoomStateRegenerationStarter start_regeneration_;
};

}  // namespace spa::bill
