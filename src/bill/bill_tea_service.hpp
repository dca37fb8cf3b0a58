#pragma once
// Tea: the free items ordered with a bill, the tea bill that spans the time free tea waits
// (when the shop works with tea bills, queue parameter IsUseTeaBill), and the front desk's
// operations on tea lines: deliver one, delete one, deliver every waiting line of a room.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bill/bill_save_service.hpp"
#include "core/datetime.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill_records.hpp"

namespace spa::bill {

// Tea line kinds (teaType of a request, type of a tea line).
inline constexpr int kTeaFree = 0;     // a free item (T_GRATISTCONSUME)
inline constexpr int kTeaCharged = 1;  // a charged item whose goods are in a tea category

enum TeaOperationType : int {
  kDeliverTea = 0,
  kDeleteTea = 1,
  kDeliverRoomTea = 2,
};

inline constexpr std::string_view kTeaDelivered = "茶水已送达,不用重复送达";
inline constexpr std::string_view kBillChanged = "接待单信息变更过，请重新加载";

struct BillTeaDTO {
  std::string id;          // the line
  std::string receive_id;  // its bill
  int version = 0;         // the bill version the terminal holds
  int operation_type = 0;
  std::string operation_value;  // the room, for kDeliverRoomTea
  int tea_type = 0;
  std::string user_id;
  std::string shop_id;
  std::string platform_type;
  std::string extend_worker_id;  // never from JSON: the operator name for the change log
};

// A body that is not a JSON object, or has a member of the wrong kind, is an internal error;
// a missing or too long id, receiveId, userId or shopId a validation error.
Result<BillTeaDTO> ReadBillTea(std::string_view body);
// The request record, for the API reference.
const core::RecordDoc& BillTeaDoc();

// The shop's tea categories (queue parameter DefaultTeaType), by key.
Result<std::vector<std::string>> GetTeaTypeIDs(store::Db db, const std::string& shop_id);

// Draws one new key from a counter for the shop.
using KeyDrawer = std::function<Result<std::string>(const char* counter)>;

// The free items ordered with a bill, added to its change set: one row per entry (price 0,
// state "正常", ordered now), joined to the bill's open tea bill when the shop uses tea bills
// (a new one in the set when the bill has none). Nothing without free items.
Result<void> AddTeaConsumeRows(const store::ReceiveDTO& dto, bool use_tea_bill, const std::string& open_tea_bill_id,
                               core::Datetime now, const KeyDrawer& draw, BillAssistDTO& set);
// The same for the opening call: reads the shop's parameters and the bill's open tea bill and
// draws keys from T_GRATISTCONSUME and T_TEABILL. dto.id is the bill.
Result<void> AddTeaConsume(store::Db db, const store::ReceiveDTO& dto, BillAssistDTO& set);

// Whether delivering a line of the kind leaves no tea line of the bill waiting, given the
// bill's waiting free items and waiting charged tea items (this line among them).
bool LastWaitingTea(int tea_type, std::int64_t waiting_free, std::int64_t waiting_charged);

class BillTeaService {
 public:
  explicit BillTeaService(std::shared_ptr<store::Database> db) : db_(std::move(db)) {}

  // One transaction; after the commit the board regeneration is noticed (flag 1). A delivery
  // of a line delivered before, a deletion with another bill version, of another bill's line,
  // of an item outside the tea categories or on a settled or pre-settled bill is refused and
  // changes nothing.
  Result<void> ModifyTea(const BillTeaDTO& dto) const;

 private:
  std::shared_ptr<store::Database> db_;
};

}  // namespace spa::bill
