#include "bill/bill_invalid_service.hpp"

#include <chrono>
#include <map>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "bill/item_columns.hpp"
#include "core/json.hpp"
#include "queue/dto_read.hpp"
#include "store/table_json.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/bill_cancel.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/update_log.hpp"

namespace spa::bill {
namespace {

// The notice bits a cancellation sends: the room board and the technician queue.
constexpr int kNoticeBoardAndQueue = 1 | 2;

Json OptionalRfc3339(const std::optional<core::Datetime>& t) {
  return t ? Json(store::Rfc3339(t->Time())) : Json(nullptr);
}

Json OptionalText(const std::optional<core::Datetime>& t) {
  return t ? Json(core::FormatDateTime(t->Time())) : Json("");
}

void AppendShowID(std::string& list, const std::string& show_id) {
  if (!list.empty()) list += ",";
  list += show_id;
}

}  // namespace

void to_json(Json& j, const DeleteConsumeDTO& v) {
  using core::FloatJson;
  j = Json::object();
  j["id"] = v.id;
  j["goodsId"] = v.goods_id;
  j["goodsName"] = v.goods_name;
  j["goodsType1Name"] = v.goods_type1_name;
  j["price"] = FloatJson(v.price);
  j["oldPrice"] = FloatJson(v.old_price);
  j["amount"] = FloatJson(v.amount);
  j["sum"] = FloatJson(v.sum);
  j["remark"] = v.remark;
  j["isPresent"] = v.is_present;
  j["canRebate"] = v.can_rebate;
  j["rebate"] = FloatJson(v.rebate);
  j["startDatetime"] = OptionalRfc3339(v.start_datetime);
  j["endDatetime"] = OptionalRfc3339(v.end_datetime);
  j["enterDatetime"] = OptionalRfc3339(v.enter_datetime);
  j["gatheringSum"] = FloatJson(v.gathering_sum);
  j["oldSum"] = FloatJson(v.old_sum);
  j["userId"] = v.user_id;
  j["backConsumeId"] = v.back_consume_id;
  j["receiveMoney"] = FloatJson(v.receive_money);
  j["consumeMoney"] = FloatJson(v.consume_money);
  j["isTime"] = v.is_time;
  j["timeMemberID"] = v.time_member_id;
  j["isTeaGoods"] = v.is_tea_goods;
  j["type"] = v.type;
  j["payType"] = v.pay_type;
  j["payId"] = v.pay_id;
  j["consumeWorkers"] = Json::array();
  j["receiveId"] = v.receive_id;
  j["technicianID"] = v.technician_id;
  j["refereesID"] = v.referees_id;
}

void to_json(Json& j, const DeleteReceiveDTO& v) {
  j = Json::object();
  j["id"] = v.id;
  j["datetime"] = OptionalText(v.datetime);
  j["roomShowId"] = v.room_show_id;
  j["handbrandShowId"] = v.handbrand_show_id;
  j["groupId"] = v.group_id;
  j["ministerId"] = v.minister_id;
  j["ministerShowId"] = v.minister_show_id;
  j["ministerName"] = v.minister_name;
  j["memorandum"] = v.memorandum;
  j["singelHandId"] = v.singel_hand_id;
  j["roomId"] = v.room_id;
  j["handbrandId"] = v.handbrand_id;
  j["userId"] = v.user_id;
  j["shopId"] = v.shop_id;
  Json items = Json::array();
  for (const auto& c : v.consumes) items.push_back(c);
  j["consumes"] = std::move(items);
  j["consumeMoney"] = core::FloatJson(v.consume_money);
  j["deleteUserID"] = v.delete_user_id;
  j["deleteDatetime"] = OptionalText(v.delete_datetime);
}

std::string CheckCancel(const store::ReceiveDTO& dto) {
  if (auto why = queue::dto::CheckUserShop(dto.user_id, dto.shop_id); !why.empty()) return why;
  if (dto.id.empty()) return "id不能为空";
  return "";
}

Result<void> BillInvalidService::Cancel(const store::ReceiveDTO& dto) const {
  const core::WallTime now(std::chrono::floor<std::chrono::seconds>(app::ShopNow()));
  std::string room_id;
  {
    auto tx = store::Tx::Begin(*db_);
    if (!tx) return Fail(tx.error());
    store::Db db(*tx);
    auto bill = store::GetReceive(db, dto.id);
    if (!bill) {
      if (bill.error().IsNotFound()) return Fail(Error::NotFound("接待单不存在"));
      return Fail(bill.error());
    }
    // The change log and the notices name the request's shop: a bill of another shop is refused.
    if (bill->shop_id != dto.shop_id) return Fail(Error::NotFound("接待单不存在"));
    if (!bill->checkout_id.empty()) return Fail(Error::Validation("已结账单不能进行此操作"));
    // Read inside the transaction, so a payment line written meanwhile cannot slip past; an
    // unreadable list refuses rather than counting as none.
    auto payments = store::ListProPaymentsByReceiveIDs(db, {dto.id});
    if (!payments) return Fail(payments.error());
    if (!payments->empty()) return Fail(Error::Validation("请先清空支付信息再进行撤单操作"));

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
    log.room_id = bill->room_id;
    log.hand_brand_id = bill->handbrand_id;
    log.remark = "房间[" + bill->room_id + "] 手牌[" + bill->handbrand_id + "]";
    log.platform_type = "录单台";
    log.is_upload = 0;
    log.date_time = core::Datetime(now);
    // The log row is a record of the cancellation, not part of it.
    if (auto r = store::SaveUpdateLog(db, log); !r)
      log::Warn("billInvalidService.Cancel", {log::F("msg", "撤单日志写入失败"), log::Err(r.error().message)});
    if (auto r = tx->Commit(); !r) return r;
    room_id = bill->room_id;
  }

  // The bill's own room, whatever the request named: it stays in use while another open
  // bill keeps persons in it.
  if (!room_id.empty()) {
    RoomOperatingDTO free_room{room_id, kSetState, std::string(kRoomFree), dto.user_id, dto.shop_id, {}, {}};
    if (auto r = rooms_.ModifyRoom(free_room); !r)
      log::Warn("billInvalidService.Cancel", {log::F("msg", "撤单后房态设置失败"), log::Err(r.error().message)});
  }
  if (notice_) notice_(dto.shop_id, kNoticeBoardAndQueue);
  return {};
}

std::vector<DeleteReceiveDTO> BillInvalidService::GetAppointConsume(const std::string& shop_id,
                                                                    const core::Datetime& from,
                                                                    const core::Datetime& to) const {
  std::vector<DeleteReceiveDTO> out;
  auto bills = store::ListDeletedReceives(*db_, shop_id, from, to);
  if (!bills || bills->empty()) return out;
  std::vector<std::string> ids;
  for (const auto& b : *bills) ids.push_back(b.id);
  auto items = store::ListDeletedConsumes(*db_, ids);
  auto clocks = store::ListDeletedConsumeWorkers(*db_, ids);

  // Staff show ids per item, in the order read.
  std::map<std::string, std::pair<std::string, std::string>> staff;
  if (clocks) {
    for (const auto& cw : *clocks) {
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
      for (const auto& c : *items) {
        if (c.receive_id != b.id) continue;
        DeleteConsumeDTO x;
        CopyItemColumns(c, x);
        x.start_datetime = c.start_datetime;
        x.end_datetime = c.end_datetime;
        x.enter_datetime = c.enter_datetime;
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
