#pragma once
// Groups of bills (团体, F_JOINID) and their shared payment order (F_PAYID), moving bills to
// another room or a bill to another hand brand, and combining bills into another bill's group
// (转单), optionally opening fresh bills on the hand brands the combined bills give up.
//
// Every operation checks the named bills before it writes (they exist, are open, still have
// the version the terminal holds, share one payment order and, where it matters, one group),
// then writes in one transaction in which every bill it relies on is checked again by its
// version in the statement that rewrites (or holds) it: a bill changed between the check and
// the write aborts the whole call. Keys are drawn before the transaction begins. Change-log
// rows of one call share one time; notices and room states follow the commit.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bill/room_operating_service.hpp"
#include "bill/bill_receive_service.hpp"
#include "core/datetime.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/bill_records.hpp"

namespace spa::bill {

inline constexpr std::string_view kReceiveMissing = "接待单不存在";
inline constexpr std::string_view kReceiveChanged = "接待单信息变更过，请重新加载";
inline constexpr std::string_view kMixedPayOrders = "接待单存在不同支付订单信息，不能操作";
inline constexpr std::string_view kMixedGroups = "不同团体订单信息，不能操作";
inline constexpr std::string_view kNotGroup = "非团体单，不能进行取消组团操作";
inline constexpr std::string_view kWrongRoom = "请选择正确的房间号";
inline constexpr std::string_view kOneHandBrandPerBill = "多个接待单不允许绑定同一手牌";
inline constexpr std::string_view kSameRoom = "同一房间无需转房";
inline constexpr std::string_view kSameHandBrand = "同一手牌无需重复绑定";
inline constexpr std::string_view kNewReceiveMissing = "新接待单不存在";
inline constexpr std::string_view kNewReceiveChanged = "新接待单信息变更过，请重新加载";
inline constexpr std::string_view kCombineIntoItself = "接待单不能转入自身";

enum ReceiveChangeType : int {
  kChangeRoom = 0,
  kChangeHandBrand = 1,
};

struct GroupReceiveDTO {
  std::vector<std::string> hand_brand_ids;  // new bills to open into the group
  std::vector<store::BillReceiveDTO> receives;
  std::string user_id;
  std::string shop_id;
};

struct ReceiveChangeDTO {
  std::vector<store::BillReceiveDTO> receives;
  int operation_type = 0;
  std::string operation_value;  // the room key or the hand brand key
  std::string user_id;
  std::string shop_id;
};

struct CombinationReceiveDTO {
  std::vector<store::BillReceiveDTO> old_receives;  // the bills to combine
  store::BillReceiveDTO new_receive;                // the bill they join
  bool is_continue_handbrand = false;               // open new bills on the hand brands given up
  std::string user_id;
  std::string shop_id;
};

// Body readers: a member of the wrong kind is an error (the handler answers "请检查参数").
Result<GroupReceiveDTO> ReadGroupReceiveDTO(const nlohmann::ordered_json& j);
Result<ReceiveChangeDTO> ReadReceiveChangeDTO(const nlohmann::ordered_json& j);
Result<CombinationReceiveDTO> ReadCombinationReceiveDTO(const nlohmann::ordered_json& j);
// The request records, for the API reference.
const core::RecordDoc& GroupReceiveDoc();
const core::RecordDoc& ReceiveChangeDoc();
const core::RecordDoc& CombinationReceiveDoc();
// userId and shopId required, at most 50 characters. Empty when the request passes.
std::string CheckGroupReceive(const GroupReceiveDTO& dto);

// The named bills as the common check found them.
struct ReceiveList {
  std::vector<store::Receive> receives;  // as read, by key; each once
  std::string pay_id;                    // the payment order they share; empty: none
  std::string group_id;                  // the group they share; empty: none
  std::string shop_id;                   // the shop they belong to
};

// The common check (no database): the references against the bills read for them. Refused:
// no reference, a reference to a bill that was not read or belongs to another shop than
// shop_id (when given) ("接待单不存在"), a settled bill, a stored version other than the
// reference's, two payment orders, and (with check_group) two groups.
Result<ReceiveList> CheckReceiveList(const std::vector<store::BillReceiveDTO>& refs,
                                     const std::vector<store::Receive>& bills, bool check_group,
                                     const std::string& shop_id);

// Starts the change notices of a shop after a commit (flags as messaging::NoticeUpdateByBill).
using GroupNotice = std::function<void(const std::string& shop_id, int flags)>;

class BillGroupService {
 public:
  BillGroupService(std::shared_ptr<store::Database> db, RoomStateRegenerationStarter start_regeneration,
                   GroupNotice notice)
      : db_(std::move(db)), rooms_(db_, std::move(start_regeneration)), notice_(std::move(notice)) {}

  // Reads the referenced bills and runs the common check on them.
  Result<ReceiveList> GetReceiveList(store::Db db, const std::vector<store::BillReceiveDTO>& refs, bool check_group,
                                     const std::string& shop_id) const;

  // The parts of one call that every change-log row shares.
  struct CallContext {
    std::string shop_id;
    std::string user_id;
    core::Datetime now;
  };
  // Puts the bill into the group and payment order (each change with its change-log row) and
  // saves it on the caller's transaction: a new bill is inserted; a stored one is rewritten
  // only while its version is still bill.version ("接待单信息变更过，请重新加载" otherwise).
  Result<void> AppendToGroup(store::Db db, store::Receive& bill, const std::string& group_id, const std::string& pay_id,
                             const CallContext& call, std::string_view operation, bool is_new) const;

  // Forms a group of the bills and of new bills opened on the hand brands; answers the group
  // key (empty, with nothing done, when neither bills nor hand brands are named).
  Result<std::string> GroupReceive(const GroupReceiveDTO& dto) const;
  // Takes the bills out of their group and payment order.
  Result<void> CancelGroupReceive(const GroupReceiveDTO& dto) const;
  // Moves the bills to a room (operation 0), or one bill to a hand brand (operation 1).
  Result<void> ChangeReceive(const ReceiveChangeDTO& dto) const;
  // Combines the old bills into the new bill's group, without room and hand brand.
  Result<void> CombinationReceive(const CombinationReceiveDTO& dto) const;

 private:
  // A group key: a key of counter T_JOINID for the shop without its first four characters.
  Result<std::string> NewGroupID(const std::string& shop_id) const;
  void SetRoomState(const std::string& room_id, std::string_view state, const CallContext& call) const;

  std::shared_ptr<store::Database> db_;
  RoomOperatingService rooms_;
  GroupNotice notice_;
};

}  // namespace spa::bill
