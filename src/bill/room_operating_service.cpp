/*
 * Applies one requested change to a room and writes it with its change-log row in a single
 * transaction. ReadRoomOperating turns a request body into a checked RoomOperatingDTO; ModifyRoom
 * locks and reads the room, fetches the bill figure the operation depends on and lets
 * SetupRoomState set the fields and word the log. An empty text from SetupRoomState is the signal
 * that nothing needs saving. Regeneration of the board starts after the commit, so that it reads
 * the new state.
 */
#include "bill/room_operating_service.hpp"

#include <chrono>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/update_log.hpp"

namespace spa::bill {
namespace {

// Compares whole texts, so an empty text is refused, and so is 已满, which the room list knows as a
// reported state.
bool IsStoredState(std::string_view s) { return s == kRoomFree || s == kRoomInUse || s == kRoomCheckedOut; }

std::string Bracketed(std::string_view head, std::string_view value) {
  return std::string(head) + " [" + std::string(value) + "]";
}

// Built once on first use and shared by parsing, checking and the API description, so the three
// cannot drift apart. room_show_id and change_value are not listed because ModifyRoom fills them.
const core::Record<RoomOperatingDTO>& RoomOperatingRecord() {
  static const core::Record<RoomOperatingDTO> r(
      "RoomOperatingDTO", {
                              core::Field<&RoomOperatingDTO::room_id>("roomId", core::kRequired, 50),
                              core::Field<&RoomOperatingDTO::operation_type>("operationType"),
                              core::Field<&RoomOperatingDTO::operation_value>("operationValue"),
                              core::Field<&RoomOperatingDTO::user_id>("userId", core::kRequired, 50),
                              core::Field<&RoomOperatingDTO::shop_id>("shopId", core::kRequired, 50),
                          });
  return r;
}

}  // namespace

const core::RecordDoc& RoomOperatingDoc() { return RoomOperatingRecord().Doc(); }

Result<RoomOperatingDTO> ReadRoomOperating(std::string_view body) {
  auto d = RoomOperatingRecord().Parse(body);
  if (!d) return d;
  if (auto r = RoomOperatingRecord().Check(*d); !r) return Fail(r.error());
  return d;
}

Result<RoomChange> SetupRoomState(store::Room& room, const RoomOperatingDTO& d, const RoomOccupancy& occupancy,
                                  core::WallTime now) {
  const core::Datetime at(now);
  switch (d.operation_type) {
    case kSetDirty:
      room.state = kRoomCheckedOut;
      room.is_dirty = 1;
      room.last_dirty_time = at;
      return RoomChange{Bracketed("设置脏房 房态设置", kRoomCheckedOut), "设置脏房"};
    case kClearDirty:
      // Cleaning does not empty a room: with 2 open bills it goes back to 使用中, with 0 to 空闲.
      // last_dirty_time keeps its value.
      room.state = occupancy.open_bills > 0 ? kRoomInUse : kRoomFree;
      room.is_dirty = 0;
      return RoomChange{Bracketed("取消脏房 房态设置", room.state), "取消脏房"};
    case kSetReminder: {
      // Only the full form: a date alone would silently mean midnight.
      auto t = d.operation_value.size() >= 19 ? core::ParseDateTimeStrict(d.operation_value)
                                               : Result<core::WallTime>(Fail(Error::Validation("")));
      // A bare date has 10 characters, fewer than 19, so it gets here without being parsed. The
      // room has not been touched yet.
      if (!t) return Fail(Error::Validation("提醒时间格式不正确(年-月-日 时:分:秒): " + d.operation_value));
      room.reminder_time = core::Datetime(*t);
      return RoomChange{Bracketed("设置提醒时间 提醒时间", core::FormatDateTime(*t)), "设置提醒时间"};
    }
    case kClearReminder: {
      // Copied before the reset, because the log text names the time that was removed.
      auto old = room.reminder_time;
      room.reminder_time.reset();
      // The text is not empty even when no reminder was set, so the operation is still saved,
      // logged and followed by a regeneration.
      if (!old) return RoomChange{"取消提醒时间", "取消提醒时间"};
      return RoomChange{Bracketed("取消提醒时间 提醒时间", core::FormatDateTime(old->Time())), "取消提醒时间"};
    }
    case kSetStatePlus:
      room.state_plus = d.operation_value;
      return RoomChange{Bracketed("设置附加状态 状态", d.operation_value), "设置附加状态"};
    case kClearStatePlus: {
      std::string old = std::move(room.state_plus);
      // A moved-from string has an unspecified value, so it must be cleared explicitly before the
      // room is saved.
      room.state_plus.clear();
      return RoomChange{Bracketed("取消附加状态 状态", old), "取消附加状态"};
    }
    case kSetState: {
      std::string wanted = d.operation_value;
      // Anything else would leave the room in a state no terminal knows.
      if (!IsStoredState(wanted)) return Fail(Error::Validation("房间状态不正确: " + wanted));
      // A room with persons in it stays in use whatever its bills' owner asks.
      if (occupancy.persons > 0 && (wanted == kRoomFree || wanted == kRoomCheckedOut)) wanted = kRoomInUse;
      // Compared after the correction above: with 2 persons a wish for 空闲 has become 使用中, and a
      // room already in use then ends here with nothing to write.
      if (wanted == room.state) return RoomChange{};
      room.state = wanted;
      room.check_in_amount = static_cast<int>(occupancy.persons);
      // The flag goes to 0 even for 已结账, unlike kSetDirty, which stores the same state with 1. The
      // room list reports that state as dirty by itself, whatever the flag says.
      room.is_dirty = 0;
      if (wanted == kRoomCheckedOut) room.last_dirty_time = at;
      return RoomChange{Bracketed("设置房间状态 状态", wanted), ""};
    }
    default:
      // An unknown operation type counts as "nothing changes", not as an error, so ModifyRoom
      // succeeds without writing.
      return RoomChange{};
  }
}

Result<void> RoomOperatingService::ModifyRoom(RoomOperatingDTO& d) const {
  // Cut to whole seconds once, so the room's last_dirty_time and its log row carry the same time.
  const core::WallTime now(std::chrono::floor<std::chrono::seconds>(app::ShopNow()));
  {
    auto tx = store::Tx::Begin(*db_);
    if (!tx) return Fail(tx.error());
    store::Db db(*tx);
    // The lock comes before the read: two changes to one room then take turns, and the second
    // works on what the first has committed instead of overwriting it.
    if (auto r = store::LockRoomForUpdate(db, d.room_id); !r) return Fail(r.error());
    auto room = store::GetRoom(db, d.room_id);
    if (!room) {
      if (room.error().IsNotFound()) return Fail(Error::NotFound("房间不存在: " + d.room_id));
      return Fail(room.error());
    }
    // The change log and the notice name the request's shop: a room of another shop is refused.
    if (room->shop_id != d.shop_id) return Fail(Error::NotFound("房间不存在: " + d.room_id));

    RoomOccupancy occupancy;
    // Each of these two operations needs one figure from the bills. The other types skip the
    // queries and pass zeros, which SetupRoomState does not look at for them.
    if (d.operation_type == kClearDirty) {
      auto n = store::CountOpenReceivesByRoom(db, d.room_id);
      if (n) occupancy.open_bills = *n;  // a failed count counts as none
    } else if (d.operation_type == kSetState) {
      auto n = store::SumOpenReceivePersonsByRoom(db, d.room_id);
      if (n) occupancy.persons = *n;  // a failed read counts as nobody
    }
    auto change = SetupRoomState(*room, d, occupancy, now);
    if (!change) return Fail(change.error());
    // Both are filled before the check for an empty text, so the caller gets the show id even when
    // nothing changes.
    d.room_show_id = room->show_id;
    d.change_value = change->text;
    if (change->text.empty()) return {};  // nothing changes: the guard rolls back

    if (auto r = store::SaveRoom(db, *room); !r) return Fail(r.error());
    store::UpdateLog log;
    log.table_name = "T_ROOM";
    log.key_id = room->id;
    log.shop_id = d.shop_id;
    log.user_name = d.user_id;
    log.room_id = room->show_id;
    log.operation = change->operation;
    log.remark = change->text;
    log.platform_type = "录单台";
    log.is_upload = 0;
    log.date_time = core::Datetime(now);
    // Returning here leaves the transaction uncommitted, so the room saved above is undone with it
    // and no change stays without its log row.
    if (auto r = store::SaveUpdateLog(db, log); !r) return Fail(r.error());
    if (auto r = tx->Commit(); !r) return r;
  }
  if (start_regeneration_) start_regeneration_(d.shop_id);
  return {};
}

}  // namespace spa::bill
