#pragma once
// Cancelling a whole bill (撤单) and the archive of cancelled bills the front desk lists.
// A cancelled bill leaves T_RECEIVE for good; its copies stay in the T_DELETE_* tables.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bill/room_operating_service.hpp"
#include "core/datetime.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill_records.hpp"

namespace spa::bill {

// An archived item as the archive list shows it.
struct DeleteConsumeDTO {
  std::string id;
  std::string goods_id;
  std::string goods_name;
  std::string goods_type1_name;
  float price = 0;
  float old_price = 0;
  float amount = 0;
  float sum = 0;  // receivable sum
  std::string remark;
  int is_present = 0;
  int can_rebate = 0;
  float rebate = 0;
  std::optional<core::Datetime> start_datetime;
  std::optional<core::Datetime> end_datetime;
  std::optional<core::Datetime> enter_datetime;
  float gathering_sum = 0;
  float old_sum = 0;
  std::string user_id;
  std::string back_consume_id;
  float receive_money = 0;  // receivable sum
  float consume_money = 0;  // gathering sum
  int is_time = 0;
  std::string time_member_id;
  bool is_tea_goods = false;
  int type = 0;
  int pay_type = 0;
  std::string pay_id;
  // Always written as an empty list here.
  std::string receive_id;
  std::string technician_id;  // show ids of the technicians (headship type 0), joined by ","
  std::string referees_id;    // show ids of the other staff on the item, joined by ","
};

// An archived bill as the archive list shows it.
struct DeleteReceiveDTO {
  std::string id;
  std::optional<core::Datetime> datetime;
  std::string room_show_id;
  std::string handbrand_show_id;
  std::string group_id;
  std::string minister_id;
  std::string minister_show_id;
  std::string minister_name;
  std::string memorandum;
  std::string singel_hand_id;
  std::string room_id;
  std::string handbrand_id;
  std::string user_id;
  std::string shop_id;
  std::vector<DeleteConsumeDTO> consumes;
  float consume_money = 0;
  std::string delete_user_id;
  std::optional<core::Datetime> delete_datetime;
};

void to_json(nlohmann::ordered_json& j, const DeleteConsumeDTO& v);
void to_json(nlohmann::ordered_json& j, const DeleteReceiveDTO& v);
// The archive list's record, for the API reference.
const core::RecordDoc& DeleteReceiveDoc();

// userId and shopId required, at most 50 characters each; the bill key required. Empty when
// the request passes.
std::string CheckCancel(const store::ReceiveDTO& dto);

// Starts the change notices of a shop after a commit (flags as messaging::NoticeUpdateByBill).
using BillNotice = std::function<void(const std::string& shop_id, int flags)>;

class BillInvalidService {
 public:
  BillInvalidService(std::shared_ptr<store::Database> db, RoomStateRegenerationStarter start_regeneration,
                     BillNotice notice)
      : db_(std::move(db)),
        rooms_(db_, std::move(start_regeneration)),
        notice_(std::move(notice)) {}

  // One transaction: refuse a bill that is gone, settled or has payment lines; copy the bill,
  // its items, its clocks and their statistics rows into the archive; remove the bill row
  // with the statistics and mixed-queueing rows of its clocks; write the change-log row.
  // After the commit the bill's room is set free when no other open bill holds it, and the
  // shop's board and queue are renewed.
  Result<void> Cancel(const store::ReceiveDTO& dto) const;

  // Archived bills of the shop (never settled) cancelled in [from, to], each with its items
  // and their staff. A failed read gives none.
  std::vector<DeleteReceiveDTO> GetAppointConsume(const std::string& shop_id, const core::Datetime& from,
                                                  const core::Datetime& to) const;

 private:
  std::shared_ptr<store::Database> db_;
  RoomOperatingService rooms_;
  BillNotice notice_;
};

}  // namespace spa::bill
