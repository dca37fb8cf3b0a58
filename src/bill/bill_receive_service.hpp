#pragma once
// The bill row (T_RECEIVE) of the opening and edit calls: a new bill, the changes to an
// existing one, and the rule that one hand brand belongs to at most one open bill.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/datetime.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/bill_records.hpp"

namespace spa::bill {

inline constexpr const char* kUnknownHandBrand = "请选择正确的手牌号";
inline constexpr const char* kHandBrandTaken = "不能绑定到已使用的手牌";
inline constexpr const char* kNoRoomNorHandBrand = "接待单的手牌和房间不能全部为空";

// The row of a new bill for the request (key drawn already): opening time, operator and shop,
// one person, version 0, and the request's memo, room, hand brand, second tag, staff member
// and group.
store::Receive NewReceiveRow(const store::ReceiveDTO& dto, const std::string& id, const core::Datetime& now);
// The hand brand a bill is to be opened on or moved to: it must exist, and be a hand brand of
// the shop when shop_id is given ("请选择正确的手牌号"), and no open bill other than
// own_receive_id may hold it ("不能绑定到已使用的手牌"). An empty key passes (a bill without hand brand).
Result<void> CheckHandBrand(store::Db db, const std::string& handbrand_id, const std::string& own_receive_id,
                            const std::string& shop_id = {});
// Applies the request to an existing bill row: with IsDontModifyReceive only the update time
// moves, on any bill; else a settled, then a pre-settled bill is refused, a request with
// neither room nor hand brand is refused, and when memo, room, hand brand, second tag or staff
// member differ all five are taken from the request (empty: none).
Result<void> ApplyReceiveChange(store::Receive& row, const store::ReceiveDTO& dto, const core::Datetime& now);

// One mutex per key (a shop), made on first use and kept.
class KeyedLocks {
 public:
  std::unique_lock<std::mutex> Hold(const std::string& key);

 private:
  std::mutex mu_;
  std::map<std::string, std::unique_ptr<std::mutex>> locks_;
};

class BillReceiveService {
 public:
  explicit BillReceiveService(std::shared_ptr<store::Database> db) : db_(std::move(db)) {}

  // A new bill: the hand brand check, a key from T_RECEIVE for the shop (written into dto.id)
  // and the row, not yet written.
  Result<store::Receive> AddReceive(store::ReceiveDTO& dto) const;
  // The row of the existing bill dto.id with the request's changes, not yet written.
  Result<store::Receive> ModifyReceive(const store::ReceiveDTO& dto) const;
  // An empty hand brand passes; an unknown one is refused; one held by an open bill other
  // than own_receive_id is refused.
  Result<void> checkHandBrand(const std::string& handbrand_id, const std::string& own_receive_id) const;

 private:
  std::shared_ptr<store::Database> db_;
};

}  // namespace spa::bill
