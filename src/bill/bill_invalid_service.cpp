/*
 * Cancels an open bill by moving it into the archive, and reads that archive back for listing.
 * Cancel does its checks, the copy, the removal and the log row in one transaction, and touches
 * the room and sends the notice only once the commit has succeeded. GetAppointConsume reads bills,
 * items and staff separately and joins them in memory by id. The records in the middle fix the
 * JSON names of the answer, and to_json writes through them.
 */
#include "bill/bill_invalid_service.hpp"

#include <chrono>
#include <map>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "bill/item_columns.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "messaging/async_task_service.hpp"
#include "queue/dto_read.hpp"
#include "store/table_json.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/bill_cancel.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/update_log.hpp"

namespace spa::bill {
namespace {

// The notice bits a cancellation sends: the room board and the technician queue.

Json OptionalRfc3339(const std::optional<core::Datetime>& t) {
  return t ? Json(store::Rfc3339(t->Time())) : Json(nullptr);
}

Json OptionalText(const std::optional<core::Datetime>& t) {
  return t ? Json(core::FormatDateTime(t->Time())) : Json("");
}

// The comma depends on the list, not on the new id: "3" then "7" gives "3,7", and an empty id
// added to "3" gives "3,".
void AppendShowID(std::string& list, const std::string& show_id) {
  if (!list.empty()) list += ",";
  list += show_id;
}

}  // namespace

namespace {

// Answer-only members: the archive's times, and the item's technicians (always an empty list).
template <typename T>
bool NotRead(const Json&, T&, const std::string& k, std::string& why) {
  // The comma operator stores the reason first and then yields false, so the key "startDatetime"
  // leaves "startDatetime: not read" in why.
  return why = k + ": not read", false;
}

// null when there is none.
template <auto M>
auto Rfc3339Time(std::string key) {
  using T = typename core::record_detail::MemberOf<decltype(M)>::Class;
  // M is a pointer to an optional time member and T the class it belongs to, so the template can
  // serve either DTO.
  return core::Custom<T>(std::move(key), core::DocKind::kRfc3339, &NotRead<T>,
                         [](const T& in) { return OptionalRfc3339(in.*M); }, core::kNullable);
}

// "" when there is none.
template <auto M>
auto TextTime(std::string key) {
  using T = typename core::record_detail::MemberOf<decltype(M)>::Class;
  // Not marked nullable, unlike Rfc3339Time, because a missing time is still written as a string.
  return core::Custom<T>(std::move(key), core::DocKind::kDateTime, &NotRead<T>,
                         [](const T& in) { return OptionalText(in.*M); });
}

// The record is built on the first call and shared afterwards; C++ makes that initialisation
// thread-safe. The quoted names are the JSON keys clients receive, so renaming one changes the
// answer even though the C++ member stays the same.
const core::Record<DeleteConsumeDTO>& DeleteConsumeRecord() {
  using D = DeleteConsumeDTO;
  static const core::Record<D> r(
      "DeleteConsumeDTO",
      {
          core::Field<&D::id>("id"),
          core::Field<&D::goods_id>("goodsId"),
          core::Field<&D::goods_name>("goodsName"),
          core::Field<&D::goods_type1_name>("goodsType1Name"),
          core::Field<&D::price>("price"),
          core::Field<&D::old_price>("oldPrice"),
          core::Field<&D::amount>("amount"),
          core::Field<&D::sum>("sum"),
          core::Field<&D::remark>("remark"),
          core::Field<&D::is_present>("isPresent"),
          core::Field<&D::can_rebate>("canRebate"),
          core::Field<&D::rebate>("rebate"),
          Rfc3339Time<&D::start_datetime>("startDatetime"),
          Rfc3339Time<&D::end_datetime>("endDatetime"),
          Rfc3339Time<&D::enter_datetime>("enterDatetime"),
          core::Field<&D::gathering_sum>("gatheringSum"),
          core::Field<&D::old_sum>("oldSum"),
          core::Field<&D::user_id>("userId"),
          core::Field<&D::back_consume_id>("backConsumeId"),
          core::Field<&D::receive_money>("receiveMoney"),
          core::Field<&D::consume_money>("consumeMoney"),
          core::Field<&D::is_time>("isTime"),
          core::Field<&D::time_member_id>("timeMemberID"),
          core::Field<&D::is_tea_goods>("isTeaGoods"),
          core::Field<&D::type>("type"),
          core::Field<&D::pay_type>("payType"),
          core::Field<&D::pay_id>("payId"),
          core::Custom<D>("consumeWorkers", core::DocKind::kRecords, &NotRead<D>,
                          [](const D&) { return Json::array(); }),
          core::Field<&D::receive_id>("receiveId"),
          core::Field<&D::technician_id>("technicianID"),
          core::Field<&D::referees_id>("refereesID"),
      });
  return r;
}

// The consumes member is nested through DeleteConsumeRecord, so a key changed there also changes
// inside each archived bill.
const core::Record<DeleteReceiveDTO>& DeleteReceiveRecord() {
  using D = DeleteReceiveDTO;
  static const core::Record<D> r("DeleteReceiveDTO",
                                 {
                                     core::Field<&D::id>("id"),
                                     TextTime<&D::datetime>("datetime"),
                                     core::Field<&D::room_show_id>("roomShowId"),
                                     core::Field<&D::handbrand_show_id>("handbrandShowId"),
                                     core::Field<&D::group_id>("groupId"),
                                     core::Field<&D::minister_id>("ministerId"),
                                     core::Field<&D::minister_show_id>("ministerShowId"),
                                     core::Field<&D::minister_name>("ministerName"),
                                     core::Field<&D::memorandum>("memorandum"),
                                     core::Field<&D::singel_hand_id>("singelHandId"),
                                     core::Field<&D::room_id>("roomId"),
                                     core::Field<&D::handbrand_id>("handbrandId"),
                                     core::Field<&D::user_id>("userId"),
                                     core::Field<&D::shop_id>("shopId"),
                                     core::Nested<&D::consumes, &DeleteConsumeRecord>("consumes"),
                                     core::Field<&D::consume_money>("consumeMoney"),
                                     core::Field<&D::delete_user_id>("deleteUserID"),
                                     TextTime<&D::delete_datetime>("deleteDatetime"),
                                 });
  return r;
}

}  // namespace

// The JSON library finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of the DTOs. Appending a DTO to a Json array, as the list route does, relies on them.
void to_json(Json& j, const DeleteConsumeDTO& v) { j = DeleteConsumeRecord().Write(v); }
void to_json(Json& j, const DeleteReceiveDTO& v) { j = DeleteReceiveRecord().Write(v); }
const core::RecordDoc& DeleteReceiveDoc() { return DeleteReceiveRecord().Doc(); }

// The checks run in order and the first reason is returned, so a request lacking both the shop and
// the bill key hears about the user and shop part first.
std::string CheckCancel(const store::ReceiveDTO& dto) {
  if (auto why = queue::dto::CheckUserShop(dto.user_id, dto.shop_id); !why.empty()) return why;
  if (dto.id.empty()) return "id不能为空";
  return "";
}

// An error before the commit is returned and leaves the bill in place. Past the commit a failure
// to free the room is only logged, because the cancellation already stands and an error would
// invite a pointless retry.
Result<void> BillInvalidService::Cancel(const store::ReceiveDTO& dto) const {
  // Cut to whole seconds and taken once, so the archive's cancellation time and the log row carry
  // the same value.
  const core::WallTime now(std::chrono::floor<std::chrono::seconds>(app::ShopNow()));
  // Declared outside the block because the room is handled after the transaction object is gone.
  // ModifyRoom is not handed that transaction, so the removal has to be committed first.
  std::string room_id;
  {
    auto tx = store::Tx::Begin(*db_);
    if (!tx) return Fail(tx.error());
    store::Db db(*tx);
    auto bill = store::GetReceive(db, dto.id);
    if (!bill) {
      // Only a missing row gets the user-facing text; other read errors pass on unchanged.
      if (bill.error().IsNotFound()) return Fail(Error::NotFound("接待单不存在"));
      return Fail(bill.error());
    }
    // The change log and the notices name the request's shop: a bill of another shop is refused.
    if (bill->shop_id != dto.shop_id) return Fail(Error::NotFound("接待单不存在"));
    // A bill counts as settled as soon as it carries a checkout id.
    if (!bill->checkout_id.empty()) return Fail(Error::Validation("已结账单不能进行此操作"));
    // Read inside the transaction, so a payment line written meanwhile cannot slip past; an
    // unreadable list refuses rather than counting as none.
    auto payments = store::ListProPaymentsByReceiveIDs(db, {dto.id});
    if (!payments) return Fail(payments.error());
    if (!payments->empty()) return Fail(Error::Validation("请先清空支付信息再进行撤单操作"));

    // The copy has to come before the removal, since it is made from the rows that the next call
    // deletes.
    if (auto r = store::ArchiveReceive(db, dto.id, dto.user_id, core::Datetime(now)); !r) return Fail(r.error());
    auto removed = store::RemoveCancelledReceive(db, dto.id);
    if (!removed) return Fail(removed.error());
    // Settled or cancelled by someone else since it was read: the copies roll back.
    if (*removed != 1) return Fail(Error::NotFound("接待单不存在"));

    store::UpdateLog log;
    log.table_name = "T_RECEIVE";
    log.key_id = dto.id;
    log.receive_id = dto.id;
    log.shop_id = dto.shop_id;
    log.user_name = dto.user_id;
    log.operation = "撤单";
    // Room and hand brand come from the stored bill, not from the request, which may name others
    // or none.
    log.room_id = bill->room_id;
    log.hand_brand_id = bill->handbrand_id;
    // Built from the ids, not the show ids: room R1 and hand brand H2 give "房间[R1] 手牌[H2]".
    log.remark = "房间[" + bill->room_id + "] 手牌[" + bill->handbrand_id + "]";
    log.platform_type = "录单台";
    log.is_upload = 0;
    log.date_time = core::Datetime(now);
    // The log row is a record of the cancellation, not part of it.
    if (auto r = store::SaveUpdateLog(db, log); !r)
      log::Warn("billInvalidService.Cancel", {log::F("msg", "撤单日志写入失败"), log::Err(r.error().message)});
    // A failed commit leaves here, so neither the room change nor the notice follows a
    // cancellation that did not take effect.
    if (auto r = tx->Commit(); !r) return r;
    room_id = bill->room_id;
  }

  // The bill's own room, whatever the request named: it stays in use while another open
  // bill keeps persons in it.
  if (!room_id.empty()) {
    // The initialiser is positional, so the values must keep the member order of RoomOperatingDTO.
    RoomOperatingDTO free_room{room_id, kSetState, std::string(kRoomFree), dto.user_id, dto.shop_id, {}, {}};
    if (auto r = rooms_.ModifyRoom(free_room); !r)
      log::Warn("billInvalidService.Cancel", {log::F("msg", "撤单后房态设置失败"), log::Err(r.error().message)});
  }
  // Calling an empty std::function throws, hence the test. The notice goes out even when freeing
  // the room failed, since the bill itself is gone.
  if (notice_) notice_(dto.shop_id, messaging::kNoticeBoardAndQueue);
  return {};
}

// A failed bill read gives an empty list. A failed item read still gives the bills, without items,
// and a failed staff read gives the items with empty staff texts.
std::vector<DeleteReceiveDTO> BillInvalidService::GetAppointConsume(const std::string& shop_id,
                                                                    const core::Datetime& from,
                                                                    const core::Datetime& to) const {
  std::vector<DeleteReceiveDTO> out;
  auto bills = store::ListDeletedReceives(*db_, shop_id, from, to);
  // Leaving here also spares the two reads below from running with an empty id list.
  if (!bills || bills->empty()) return out;
  std::vector<std::string> ids;
  for (const auto& b : *bills) ids.push_back(b.id);
  auto items = store::ListDeletedConsumes(*db_, ids);
  auto clocks = store::ListDeletedConsumeWorkers(*db_, ids);

  // Staff show ids per item, in the order read.
  std::map<std::string, std::pair<std::string, std::string>> staff;
  if (clocks) {
    for (const auto& cw : *clocks) {
      // The first clock of an item creates its pair of empty texts, and the bindings refer into
      // the map, so appending changes the stored pair. Clocks of headship type 0, 1 and 0 with
      // show ids 12, A3 and 15 end as "12,15" and "A3".
      auto& [technicians, others] = staff[cw.consume_id];
      AppendShowID(cw.headship_type == 0 ? technicians : others, cw.worker_show_id);
    }
  }

  for (const auto& b : *bills) {
    DeleteReceiveDTO d;
    d.id = b.id;
    d.datetime = b.datetime;
    d.room_show_id = b.room_show_id;
    d.handbrand_show_id = b.handbrand_show_id;
    d.group_id = b.group_id;
    d.minister_id = b.minister_id;
    d.minister_show_id = b.minister_show_id;
    d.minister_name = b.minister_name;
    d.memorandum = b.memorandum;
    d.singel_hand_id = b.singel_hand_id;
    d.room_id = b.room_id;
    d.handbrand_id = b.handbrand_id;
    d.delete_user_id = b.delete_user_id;
    d.delete_datetime = b.delete_datetime;
    if (items) {
      // Every bill scans the whole item list, so the work grows with bills times items; the items
      // keep the order in which they were read.
      for (const auto& c : *items) {
        if (c.receive_id != b.id) continue;
        DeleteConsumeDTO x;
        CopyItemColumns(c, x);
        // The times stay optional here, so the record can write null for a missing one;
        // BuildAppointConsume turns them into text instead.
        x.start_datetime = c.start_datetime;
        x.end_datetime = c.end_datetime;
        x.enter_datetime = c.enter_datetime;
        // An item without clocks has no entry and keeps empty staff texts.
        if (auto it = staff.find(c.id); it != staff.end()) {
          x.technician_id = it->second.first;
          x.referees_id = it->second.second;
        }
        d.consumes.push_back(std::move(x));
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace spa::bill
