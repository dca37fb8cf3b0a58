#pragma once
// The helper every payment method uses: reading and checking the bills a terminal pays,
// the pay id of the group, and writing or removing a payment line with its change-log row.
//
// Keys (pay id, line ids, money-log ids) are drawn before the payment's transaction begins
// (Reserve), never while it is open: on SQL Server a draw takes a pooled connection of its
// own, and a request that holds one connection while it waits for another can exhaust the
// pool when many payments run at once. Drawn keys that end up unused stay spent.
//
// Every bill the payment touches is rewritten with a guarded update (its stored version must
// still be the one read, and the bill still open); a bill that changed in the meantime aborts
// the whole payment. Payments also require the version the terminal loaded; cancels and the
// member card retry do not (a failed debit raises it behind the terminal's back).
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "core/datetime.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/checkout.hpp"

namespace spa::checkout {

inline constexpr std::string_view kBillChanged = "接待单信息变更过，请重新加载";
inline constexpr std::string_view kMixedPayIDs = "接待单存在不同支付订单信息，不能操作";
inline constexpr std::string_view kNoBillChosen = "请选择要付款的接待单";
inline constexpr std::string_view kBillMissing = "接待单不存在，请重新加载";
inline constexpr std::string_view kBillSettled = "该接待单已结账，不能进行付款操作";

// A bill as the terminal last loaded it.
struct CashReceiveDTO {
  std::string id;
  int version = 0;
};

struct ReceiveList {
  std::vector<store::Receive> receives;
  std::string pay_id;  // the group's pay id; empty when no bill has one
};

// "20190501" + shop + number zero-padded to eight digits.
std::string FormatPayID(core::WallTime now, std::string_view shop_id, std::int64_t number);
// Whether a line is written under the group's pay id (tickets taken on one item, presents
// and promotions are not).
bool LineNeedsPayID(const store::ProPaymentList& line);

class CashAssistService {
 public:
  CashAssistService(store::Database& pool, std::string shop_id, std::string user_id)
      : pool_(&pool), shop_id_(std::move(shop_id)), user_id_(std::move(user_id)) {}

  // Where reads and writes go: the open transaction once set, else the pool.
  void SetTx(store::Tx* tx) { tx_ = tx; }
  store::Db Db() const { return tx_ ? store::Db(*tx_) : store::Db(*pool_); }
  store::Database& Pool() const { return *pool_; }
  const std::string& ShopID() const { return shop_id_; }
  const std::string& UserID() const { return user_id_; }

  // Draws, before the transaction, what the payment will need: the pay id when none of the
  // named bills has one yet (and with_pay_id), and `lines` line keys. Must be called
  // without a transaction.
  Result<void> Reserve(const std::vector<CashReceiveDTO>& receives, int lines, bool with_pay_id = true);
  // Draws `count` money-log ids (counter T_MONEYLOG), before the transaction.
  Result<std::vector<std::string>> DrawMoneyLogIDs(int count);

  // A new pay id: the reserved one when there is one, else drawn now.
  Result<std::string> GeneralPayID(const std::string& shop_id);
  // A new line key: a reserved one when there is one, else drawn now.
  Result<std::string> NewLineID();

  // The named bills as stored, with their pay id. Refused: no bill named, a bill missing or
  // settled, a stored version other than the requested one (unless check_version is false),
  // two different pay ids.
  Result<ReceiveList> GetReceiveList(const std::vector<CashReceiveDTO>& receives, bool check_version = true);
  // Puts the pay id on the bills (with a change-log row for each bill that joins the group)
  // and rewrites every bill guarded by the version it carries; the versions in `bills` are
  // raised to match. A bill changed meanwhile fails the whole call with kBillChanged.
  Result<void> UpdateReceive(const std::string& pay_id, std::vector<store::Receive>& bills);
  // Writes the line: key, the pay id when it needs one (drawn when pay_id is empty, and
  // written back), operator, shop and time; then UpdateReceive and the change-log row.
  Result<void> AppendPayment(std::string& pay_id, std::vector<store::Receive>& bills, store::ProPaymentList& line);
  // Removes the line with its change-log row; a line that is gone already is no error.
  Result<void> DeletePayment(const std::string& line_id);

  // A change-log row of a payment line (table and key chosen as for the line's level).
  Result<void> WritePaymentLog(const store::ProPaymentList& line, std::string_view operation);

 private:
  store::Database* pool_;
  store::Tx* tx_ = nullptr;
  std::string shop_id_, user_id_;
  std::string reserved_pay_id_;
  std::deque<std::string> reserved_line_ids_;
};

}  // namespace spa::checkout
