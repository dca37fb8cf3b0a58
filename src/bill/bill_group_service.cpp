/*
 * Carries out the group, room, hand brand and combination changes of bills and writes their change
 * log. An operation first reads and checks the bills through GetReceiveList, then draws the keys
 * it needs, and only then enters InTx, where each bill is saved against the version that was read.
 * An error inside InTx undoes the bills and log rows of that call together. Notices and room
 * states come after the commit, so they never report a change that was rolled back. One
 * CallContext carries shop, operator and time through all steps of a call.
 */
#include "bill/bill_group_service.hpp"

#include <algorithm>
#include <chrono>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "bill/bill_consume_service.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "messaging/async_task_service.hpp"
#include "store/auto_id.hpp"
#include "store/tables/room.hpp"
#include "store/tables/update_log.hpp"

namespace spa::bill {
namespace {

// A new open bill of a group operation, on a hand brand (and a room).
store::Receive GroupBillRow(const std::string& id, const std::string& handbrand_id, const std::string& room_id,
                            const BillGroupService::CallContext& call) {
  // Only operator, shop, hand brand and room are set; group and payment order are not passed in,
  // so a bill that should join a group must still go through AppendToGroup. The row is built with
  // the call's time, the same one its log rows get.
  store::ReceiveDTO d;
  d.user_id = call.user_id;
  d.shop_id = call.shop_id;
  d.handbrand_id = handbrand_id;
  d.room_id = room_id;
  return NewReceiveRow(d, id, call.now);
}

Error Missing() { return Error::NotFound(std::string(kReceiveMissing)); }
// CombinationReceive recognises this error by its message text to replace it with the one for the
// target bill, so the text must stay equal to kReceiveChanged.
Error Changed() { return Error::Conflict(std::string(kReceiveChanged)); }

bool References(const std::vector<store::BillReceiveDTO>& refs, const std::string& id) {
  return std::any_of(refs.begin(), refs.end(), [&](const auto& r) { return r.id == id; });
}

// Runs on the caller's handle, so inside InTx the log row disappears with the change when the call
// fails. The key names the changed row of the table, while receive_id is the bill concerned: for a
// payment order row the two differ. The room and hand brand arguments take show ids, not keys.
Result<void> WriteLog(store::Db db, const BillGroupService::CallContext& call, const char* table,
                      const std::string& key, const std::string& receive_id, std::string_view operation,
                      std::string remark, const std::string& room = {}, const std::string& hand_brand = {}) {
  store::UpdateLog log;
  log.table_name = table;
  log.key_id = key;
  log.receive_id = receive_id;
  log.operation = std::string(operation);
  log.remark = std::move(remark);
  log.room_id = room;
  log.hand_brand_id = hand_brand;
  log.shop_id = call.shop_id;
  log.user_name = call.user_id;
  log.platform_type = "录单台";
  log.is_upload = 0;
  log.date_time = call.now;
  return store::SaveUpdateLog(db, log);
}

// Show ids for the change log; an unreadable row gives an empty text.
std::string RoomShowID(store::Db db, const std::string& room_id) {
  if (room_id.empty()) return "";
  auto r = store::GetRoom(db, room_id);
  return r ? r->show_id : "";
}
std::string HandBrandShowID(store::Db db, const std::string& handbrand_id) {
  if (handbrand_id.empty()) return "";
  auto h = store::GetHandBrand(db, handbrand_id);
  return h ? h->show_id : "";
}

// Commits tx after fn succeeded; a failure rolls back when tx goes.
template <typename F>
Result<void> InTx(store::Database& pool, F&& fn) {
  // The transaction is committed only on the last line, and the commit's own error is passed on,
  // so callers must not treat the work as done before this result is checked. The callback has to
  // use the handle it is given: work done through the pool would not be rolled back with the rest.
  auto tx = store::Tx::Begin(pool);
  if (!tx) return Fail(tx.error());
  if (auto r = fn(store::Db(*tx)); !r) return r;
  return tx->Commit();
}

// Cuts the shop's time down to whole seconds: 10:15:30.870 becomes 10:15:30. Each operation calls
// it once and keeps the value in its CallContext, which gives the log rows of that call equal
// times.
core::Datetime CallNow() { return core::Datetime(std::chrono::floor<std::chrono::seconds>(app::ShopNow())); }

}  // namespace

namespace {

const core::Record<GroupReceiveDTO>& GroupReceiveRecord() {
  using D = GroupReceiveDTO;
  // Built on first use and then shared by the reader, the API reference and CheckGroupReceive.
  // Reading and checking are separate steps: the required and 50 character rules are applied by
  // Check, which the route calls after the body has been read.
  static const core::Record<D> r("GroupReceiveDTO", {
                                                        core::Field<&D::hand_brand_ids>("handBrandIds"),
                                                        core::Nested<&D::receives, &store::BillReceiveRecord>("receives"),
                                                        core::Field<&D::user_id>("userId", core::kRequired, 50),
                                                        core::Field<&D::shop_id>("shopId", core::kRequired, 50),
                                                    });
  return r;
}

const core::Record<ReceiveChangeDTO>& ReceiveChangeRecord() {
  using D = ReceiveChangeDTO;
  // No field is marked required. ChangeReceive itself refuses an unknown operation type, and an
  // empty shopId is filled from the bills.
  static const core::Record<D> r("ReceiveChangeDTO", {
                                                         core::Nested<&D::receives, &store::BillReceiveRecord>("receives"),
                                                         core::Field<&D::operation_type>("operationType"),
                                                         core::Field<&D::operation_value>("operationValue"),
                                                         core::Field<&D::user_id>("userId"),
                                                         core::Field<&D::shop_id>("shopId"),
                                                     });
  return r;
}

const core::Record<CombinationReceiveDTO>& CombinationReceiveRecord() {
  using D = CombinationReceiveDTO;
  static const core::Record<D> r("CombinationReceiveDTO",
                                 {
                                     core::Nested<&D::old_receives, &store::BillReceiveRecord>("oldReceives"),
                                     core::Nested<&D::new_receive, &store::BillReceiveRecord>("newReceive"),
                                     core::Field<&D::is_continue_handbrand>("isContinueHandbrand"),
                                     core::Field<&D::user_id>("userId"),
                                     core::Field<&D::shop_id>("shopId"),
                                 });
  return r;
}

}  // namespace

const core::RecordDoc& GroupReceiveDoc() { return GroupReceiveRecord().Doc(); }
const core::RecordDoc& ReceiveChangeDoc() { return ReceiveChangeRecord().Doc(); }
const core::RecordDoc& CombinationReceiveDoc() { return CombinationReceiveRecord().Doc(); }

Result<GroupReceiveDTO> ReadGroupReceiveDTO(const Json& j) { return GroupReceiveRecord().Read(j); }
Result<ReceiveChangeDTO> ReadReceiveChangeDTO(const Json& j) { return ReceiveChangeRecord().Read(j); }
Result<CombinationReceiveDTO> ReadCombinationReceiveDTO(const Json& j) {
  return CombinationReceiveRecord().Read(j);
}

std::string CheckGroupReceive(const GroupReceiveDTO& d) {
  // The error's message becomes the return value, so a caller tests for an empty string rather
  // than for a Result.
  auto r = GroupReceiveRecord().Check(d);
  return r ? "" : r.error().message;
}

// Works in two passes. The first goes over the references and makes sure each has its bill in one
// shop, so a missing bill is reported before any settled or changed one. The second goes over the
// bills and collects what they share. The result therefore follows the order of the bills, and a
// bill named twice appears once.
Result<ReceiveList> CheckReceiveList(const std::vector<store::BillReceiveDTO>& refs,
                                     const std::vector<store::Receive>& bills, bool check_group,
                                     const std::string& shop_id) {
  // Nothing named, or a bill gone (cancelled, or never there): the terminal's view is stale.
  if (refs.empty()) return Fail(Missing());
  ReceiveList out;
  out.shop_id = shop_id;
  for (const auto& ref : refs) {
    auto it = std::find_if(bills.begin(), bills.end(), [&](const auto& b) { return b.id == ref.id; });
    if (it == bills.end()) return Fail(Missing());
    // The change log and the notices name one shop: a bill of another is not found.
    if (out.shop_id.empty()) out.shop_id = it->shop_id;
    // With an empty shop_id the first referenced bill sets the shop and the others must match it.
    if (it->shop_id != out.shop_id) return Fail(Missing());
  }
  for (const auto& b : bills) {
    if (!References(refs, b.id)) continue;
    if (!b.checkout_id.empty()) return Fail(Error::Validation(kSettledBill));
    // All references are compared, not just the first match: a bill stored at version 4 and named
    // twice, with versions 4 and 3, is refused.
    for (const auto& ref : refs)
      if (ref.id == b.id && ref.version != b.version) return Fail(Changed());
    // The first payment order found becomes the shared one, and bills without any do not conflict
    // with it. Bills with "", "P1" and "" pass with pay_id "P1"; "P1" and "P2" are refused.
    if (out.pay_id.empty()) {
      out.pay_id = b.pay_id;
    } else if (!b.pay_id.empty() && b.pay_id != out.pay_id) {
      return Fail(Error::Conflict(std::string(kMixedPayOrders)));
    }
    if (out.group_id.empty()) {
      out.group_id = b.join_id;
    } else if (check_group && !b.join_id.empty() && b.join_id != out.group_id) {
      // Without check_group differing groups are accepted, and group_id is then just the first one
      // found, so such callers must not read it as shared by the bills.
      return Fail(Error::Conflict(std::string(kMixedGroups)));
    }
    out.receives.push_back(b);
  }
  return out;
}

Result<ReceiveList> BillGroupService::GetReceiveList(store::Db db, const std::vector<store::BillReceiveDTO>& refs,
                                                     bool check_group, const std::string& shop_id) const {
  // Answers an empty request before the database is asked for an empty list of keys.
  if (refs.empty()) return Fail(Missing());
  std::vector<std::string> ids;
  for (const auto& r : refs) ids.push_back(r.id);
  auto bills = store::ListReceivesByIDs(db, ids);
  if (!bills) return Fail(bills.error());
  return CheckReceiveList(refs, *bills, check_group, shop_id);
}

// Changes the bill in memory and writes log rows before the save, relying on the caller's
// transaction: if the version no longer matches, the returned error must reach InTx so that those
// rows are rolled back too. A bill already in this group and payment order gets no log row but is
// still saved, which also confirms its version.
Result<void> BillGroupService::AppendToGroup(store::Db db, store::Receive& bill, const std::string& group_id,
                                             const std::string& pay_id, const CallContext& call,
                                             std::string_view operation, bool is_new) const {
  if (bill.join_id != group_id) {
    bill.join_id = group_id;
    if (auto r = WriteLog(db, call, "T_RECEIVE", bill.id, bill.id, operation,
                          "接待单[" + bill.id + "]加入团体:" + group_id);
        !r)
      return r;
  }
  if (bill.pay_id != pay_id) {
    bill.pay_id = pay_id;
    if (auto r = WriteLog(db, call, "T_PROPAYMENTLIST", pay_id, bill.id, "支付订单-加入订单",
                          "接待单[" + bill.id + "]加入支付订单:" + pay_id);
        !r)
      return r;
  }
  if (is_new) return store::SaveReceive(db, bill);
  auto saved = store::SaveReceiveIfVersion(db, bill, bill.version, true);
  if (!saved) return Fail(saved.error());
  if (!*saved) return Fail(Changed());
  // Keeps the version in memory in step with the save, so that the caller's bill could be saved
  // again in the same transaction.
  ++bill.version;
  return {};
}

Result<std::string> BillGroupService::NewGroupID(const std::string& shop_id) const {
  auto key = store::GetNewStringIDByShop(*db_, store::kJoinIDCounter, shop_id, 1);
  if (!key) return Fail(key.error());
  // The first four characters are dropped: a key "ABCD000123" gives the group "000123".
  return key->size() > 4 ? key->substr(4) : std::string();
}

void BillGroupService::SetRoomState(const std::string& room_id, std::string_view state,
                                    const CallContext& call) const {
  RoomOperatingDTO d{room_id, kSetState, std::string(state), call.user_id, call.shop_id, {}, {}};
  // Called after the bills are committed, so a failure is only logged: returning it would report a
  // finished change as failed.
  if (auto r = rooms_.ModifyRoom(d); !r)
    log::Warn("billReceiveService.SetRoomState", {log::F("msg", "房态设置失败"), log::F("room", room_id),
                                                  log::Err(r.error().message)});
}

// Bills that already share a group keep it and the others join it; a new group key is drawn only
// when none of them has one. New bills also take over the payment order the named bills share.
// With hand brands alone the list stays empty, so the group is new and there is no payment order.
Result<std::string> BillGroupService::GroupReceive(const GroupReceiveDTO& d) const {
  if (d.hand_brand_ids.empty() && d.receives.empty()) return std::string();
  CallContext call{d.shop_id, d.user_id, CallNow()};
  ReceiveList list;
  if (!d.receives.empty()) {
    auto l = GetReceiveList(*db_, d.receives, true, d.shop_id);
    if (!l) return Fail(l.error());
    list = std::move(*l);
    // From here on the shop is the one confirmed by the bills, used for the keys, the hand brand
    // checks, the log and the notice.
    call.shop_id = list.shop_id;
  }
  std::string group_id = list.group_id;
  if (group_id.empty()) {
    auto g = NewGroupID(call.shop_id);
    if (!g) return Fail(g.error());
    group_id = *g;
  }
  // The new bills, checked and keyed before anything is written.
  std::vector<store::Receive> opened;
  // Each new bill is checked and gets its own key before the transaction, so one unusable hand
  // brand refuses the request before any bill has been written.
  for (const auto& hb : d.hand_brand_ids) {
    // A group bill needs its hand brand: without one it would have neither room nor tag.
    if (hb.empty()) return Fail(Error::Validation(kUnknownHandBrand));
    if (auto r = CheckHandBrand(*db_, hb, "", call.shop_id); !r) return Fail(r.error());
    auto key = store::GetNewStringIDByShop(*db_, store::kReceiveCounter, call.shop_id, 1);
    if (!key) return Fail(key.error());
    opened.push_back(GroupBillRow(*key, hb, "", call));
  }
  auto written = InTx(*db_, [&](store::Db db) -> Result<void> {
    for (auto& b : list.receives)
      if (auto r = AppendToGroup(db, b, group_id, list.pay_id, call, "组团", false); !r) return r;
    for (auto& b : opened)
      if (auto r = AppendToGroup(db, b, group_id, list.pay_id, call, "组团开单", true); !r) return r;
    return {};
  });
  if (!written) return Fail(written.error());
  // The notice callback may be empty, hence the test before the call.
  if (notice_) notice_(call.shop_id, messaging::kNoticeRoomBoard);
  return group_id;
}

// Takes only the named bills out of the group; other bills with the same group key are not
// touched. An empty list of bills is refused by GetReceiveList, and bills that have no group among
// them by the check below.
Result<void> BillGroupService::CancelGroupReceive(const GroupReceiveDTO& d) const {
  auto list = GetReceiveList(*db_, d.receives, true, d.shop_id);
  if (!list) return Fail(list.error());
  if (list->group_id.empty()) return Fail(Error::Validation(std::string(kNotGroup)));
  CallContext call{list->shop_id, d.user_id, CallNow()};
  // The log remarks need the old keys after the fields on the bills have been cleared.
  const std::string group_id = list->group_id;
  const std::string pay_id = list->pay_id;
  auto written = InTx(*db_, [&](store::Db db) -> Result<void> {
    for (auto& b : list->receives) {
      b.join_id.clear();
      if (auto r = WriteLog(db, call, "T_RECEIVE", b.id, b.id, "取消组团", "接待单[" + b.id + "]离开团体:" + group_id);
          !r)
        return r;
      if (!pay_id.empty()) {
        b.pay_id.clear();
        if (auto r = WriteLog(db, call, "T_PROPAYMENTLIST", pay_id, b.id, "支付订单-离开订单",
                              "接待单[" + b.id + "]离开支付订单:" + pay_id);
            !r)
          return r;
      }
      // Group and payment order are cleared with one save, so a bill is never stored having left
      // only one of them.
      auto saved = store::SaveReceiveIfVersion(db, b, b.version, true);
      if (!saved) return Fail(saved.error());
      if (!*saved) return Fail(Changed());
    }
    return {};
  });
  if (!written) return written;
  if (notice_) notice_(call.shop_id, messaging::kNoticeRoomBoard);
  return {};
}

// The target is checked first, then the bills, then all bills move in one transaction. Groups may
// differ here because a move leaves them as they are, so check_group is false; differing payment
// orders are still refused.
Result<void> BillGroupService::ChangeReceive(const ReceiveChangeDTO& d) const {
  if (d.operation_type != kChangeRoom && d.operation_type != kChangeHandBrand)
    return Fail(Error::Validation(kInvalidOperation));
  const bool room_change = d.operation_type == kChangeRoom;
  const char* operation = room_change ? "换房间" : "换手牌";
  store::Room room;
  if (room_change) {
    auto r = store::GetRoom(*db_, d.operation_value);
    if (!r) {
      if (r.error().IsNotFound()) return Fail(Error::Validation(std::string(kWrongRoom)));
      return Fail(r.error());
    }
    if (!d.shop_id.empty() && r->shop_id != d.shop_id) return Fail(Error::Validation(std::string(kWrongRoom)));
    room = std::move(*r);
  } else {
    if (d.receives.size() > 1) return Fail(Error::Validation(std::string(kOneHandBrandPerBill)));
    // Moving a bill off every hand brand is not a hand brand change.
    if (d.operation_value.empty()) return Fail(Error::Validation(kUnknownHandBrand));
    // The bill's own hand brand passes here and is answered below as no change.
    const std::string own = d.receives.empty() ? std::string() : d.receives.front().id;
    if (auto r = CheckHandBrand(*db_, d.operation_value, own, d.shop_id); !r) return r;
  }
  auto list = GetReceiveList(*db_, d.receives, false, d.shop_id);
  if (!list) return Fail(list.error());
  // The room must belong to the bills' shop too when the request named none.
  if (room_change && room.shop_id != list->shop_id) return Fail(Error::Validation(std::string(kWrongRoom)));
  CallContext call{list->shop_id, d.user_id, CallNow()};

  // Filled inside the transaction but used only after the commit. Each room is kept once, so three
  // bills leaving the same room cause one room state change.
  std::vector<std::string> old_rooms;
  auto written = InTx(*db_, [&](store::Db db) -> Result<void> {
    const std::string new_hand_show = room_change ? "" : HandBrandShowID(db, d.operation_value);
    for (auto& b : list->receives) {
      const std::string room_show = RoomShowID(db, b.room_id);
      const std::string hand_show = HandBrandShowID(db, b.handbrand_id);
      std::string remark, log_room, log_hand;
      if (room_change) {
        // One bill already in the target room refuses the whole call, and bills moved earlier in
        // the loop are rolled back. It also means the target room can never be among old_rooms, so
        // it is not set free below after being marked in use.
        if (b.room_id == room.id) return Fail(Error::Validation(std::string(kSameRoom)));
        if (!b.room_id.empty() && std::find(old_rooms.begin(), old_rooms.end(), b.room_id) == old_rooms.end())
          old_rooms.push_back(b.room_id);
        b.room_id = room.id;
        // The show ids were read before the bill was changed, so the remark has both sides, such
        // as "房间[101->205]". The log row's own room and hand brand are those the bill has after
        // the change.
        remark = "房间[" + room_show + "->" + room.show_id + "]";
        log_room = room.show_id;
        log_hand = hand_show;
      } else {
        if (b.handbrand_id == d.operation_value) return Fail(Error::Validation(std::string(kSameHandBrand)));
        b.handbrand_id = d.operation_value;
        remark = "手牌[" + hand_show + "->" + new_hand_show + "]";
        log_room = room_show;
        log_hand = new_hand_show;
      }
      // Another open bill that took the hand brand meanwhile is refused by the save itself.
      auto saved = store::SaveReceiveIfVersion(db, b, b.version, true);
      if (!saved) return Fail(saved.error());
      if (!*saved) return Fail(Changed());
      if (auto r = WriteLog(db, call, "T_RECEIVE", b.id, b.id, operation, remark, log_room, log_hand); !r) return r;
    }
    return {};
  });
  if (!written) return written;
  if (notice_) notice_(call.shop_id, messaging::kNoticeRoomBoard);
  if (room_change) {
    // Every room the bills left, each set free unless other bills keep persons in it.
    SetRoomState(room.id, kRoomInUse, call);
    for (const auto& r : old_rooms) SetRoomState(r, kRoomFree, call);
  }
  return {};
}

// Old bills and target may come from different groups: the old ones all move to the target's group
// and payment order, whatever group they had. If the target has no group, a new one is drawn and
// the target joins it as well.
Result<void> BillGroupService::CombinationReceive(const CombinationReceiveDTO& d) const {
  auto list = GetReceiveList(*db_, d.old_receives, false, d.shop_id);
  if (!list) return Fail(list.error());
  // An empty key becomes a not-found error without a query, so both cases end in the same answer.
  auto target = d.new_receive.id.empty() ? Result<store::Receive>(Fail(Error::NotFound("")))
                                         : store::GetReceive(*db_, d.new_receive.id);
  if (!target) {
    if (target.error().IsNotFound()) return Fail(Error::NotFound(std::string(kNewReceiveMissing)));
    return Fail(target.error());
  }
  store::Receive joined = std::move(*target);
  if (joined.shop_id != list->shop_id) return Fail(Error::NotFound(std::string(kNewReceiveMissing)));
  // The target must not be among the old bills, or it would lose its own room and hand brand
  // below.
  if (References(d.old_receives, joined.id)) return Fail(Error::Validation(std::string(kCombineIntoItself)));
  if (!joined.checkout_id.empty()) return Fail(Error::Validation(kSettledBill));
  if (joined.version != d.new_receive.version) return Fail(Error::Conflict(std::string(kNewReceiveChanged)));
  CallContext call{list->shop_id, d.user_id, CallNow()};

  const std::string pay_id = joined.pay_id;
  const bool joined_had_group = !joined.join_id.empty();
  std::string group_id = joined.join_id;
  if (!joined_had_group) {
    auto g = NewGroupID(call.shop_id);
    if (!g) return Fail(g.error());
    group_id = *g;
  }
  // The bills kept on the hand brands given up, keyed before the transaction begins.
  const std::vector<store::Receive> as_read = list->receives;
  std::vector<store::Receive> continued;
  // Each old bill with a hand brand gets a successor with the same hand brand and room under a new
  // key; bills without one are skipped. Of three old bills with two hand brands, two new bills are
  // opened.
  if (d.is_continue_handbrand) {
    for (const auto& b : as_read) {
      if (b.handbrand_id.empty()) continue;
      auto key = store::GetNewStringIDByShop(*db_, store::kReceiveCounter, call.shop_id, 1);
      if (!key) return Fail(key.error());
      continued.push_back(GroupBillRow(*key, b.handbrand_id, b.room_id, call));
    }
  }

  std::vector<std::string> old_rooms;
  auto written = InTx(*db_, [&](store::Db db) -> Result<void> {
    for (auto& b : list->receives) {
      // Room and hand brand are cleared before AppendToGroup because its save writes the whole
      // change at once. This loop must finish before the new bills are checked, since their hand
      // brands are still taken until then.
      b.handbrand_id.clear();
      if (!b.room_id.empty() && std::find(old_rooms.begin(), old_rooms.end(), b.room_id) == old_rooms.end())
        old_rooms.push_back(b.room_id);
      b.room_id.clear();
      if (auto r = AppendToGroup(db, b, group_id, pay_id, call, "转单组团", false); !r) return r;
    }
    if (!joined_had_group) {
      if (auto r = AppendToGroup(db, joined, group_id, pay_id, call, "转单组团", false); !r) {
        // The same version failure can come from an old bill or from the target; here it is the
        // target, so the text is changed to tell the terminal which bill to reload.
        if (r.error().message == kReceiveChanged) return Fail(Error::Conflict(std::string(kNewReceiveChanged)));
        return r;
      }
    } else {
      // Not rewritten, but relied on: still open and unchanged until the commit.
      auto held = store::HoldReceiveIfVersion(db, joined.id, joined.version);
      if (!held) return Fail(held.error());
      if (!*held) return Fail(Error::Conflict(std::string(kNewReceiveChanged)));
    }
    for (const auto& n : continued) {
      // Read through the transaction: the hand brand the old bill just gave up is free.
      if (auto r = CheckHandBrand(db, n.handbrand_id, "", call.shop_id); !r) return r;
      // Saved directly instead of through AppendToGroup, so the new bill stays outside the group
      // and payment order of the combined bills.
      if (auto r = store::SaveReceive(db, n); !r) return r;
      if (auto r = WriteLog(db, call, "T_RECEIVE", n.id, n.id, "转单开单", "转单保留手牌开新接待单[" + n.id + "]"); !r)
        return r;
    }
    return {};
  });
  if (!written) return written;
  if (notice_) notice_(call.shop_id, messaging::kNoticeRoomBoard);
  // The rooms are handled one by one after the commit; a failure for one is logged and the rest
  // still get their turn.
  for (const auto& r : old_rooms) SetRoomState(r, kRoomFree, call);
  return {};
}

}  // namespace spa::bill
