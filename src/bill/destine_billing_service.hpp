#pragma once
// Opening a bill from a reservation, and marking a reservation done when a bill is opened
// from it.
#include <functional>
#include <string>
#include <vector>

#include "bill/bill_receive_service.hpp"
#include "bill/bill_save_service.hpp"
#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill_records.hpp"

namespace spa::bill {

inline constexpr const char* kUnknownDestine = "请传递正确的预约记录";
inline constexpr const char* kDestineNotOpen = "非正常状态预约不能进行开单操作";
inline constexpr const char* kDestineBadGoods = "请选择正确的项目,再进行预约开单操作";
inline constexpr const char* kDestineNoTemplate = "该项目未设置提成模板,不允许预约开单操作";

// The billing request.
struct DestineBillDTO {
  std::string id;  // the reservation
  std::string goods_id;
  std::vector<std::string> worker_ids;  // archive ids, one item each
  std::string room_id;
  std::string hand_brand_id;
  std::string user_id;
  std::string shop_id;
};

// A body that is not an object, or a member of the wrong kind: an internal error (the
// unreadable-body answer).
Result<DestineBillDTO> ReadDestineBill(const Json& j);
const core::RecordDoc& DestineBillDoc();
// userId and shopId present and at most 50 characters, workerIds present and not empty.
Result<void> CheckDestineBill(const DestineBillDTO& d);

// When the request carries a reservation, the reservation marked done goes into the set, to be
// written in the bill's transaction (an unreadable one puts nothing).
void HandleWithDesinte(store::Db db, const store::ReceiveDTO& dto, BillAssistDTO& set);

// The opening call of the bill façade.
using AddBillFn = std::function<Result<std::string>(store::ReceiveDTO)>;

class DestineBillingService {
 public:
  DestineBillingService(std::shared_ptr<store::Database> db, AddBillFn add_bill)
      : db_(std::move(db)), add_bill_(std::move(add_bill)) {}

  // Opens the bill of an open reservation: one item of the goods per named technician, each
  // clock on the goods' first queued-grade headship (kind 0) with a commission template, named
  // when the reservation gives no person count. The reservation becomes done with the bill.
  Result<void> Billing(const DestineBillDTO& dto);

 private:
  std::shared_ptr<store::Database> db_;
  AddBillFn add_bill_;
  // Billings of one shop run one at a time, so one reservation is never billed twice.
  KeyedLocks locks_;
};

}  // namespace spa::bill
