#pragma once
// The checkout calculation around its pure core: loads what pricing needs for a group of
// bills, runs CalcCheckout, and either stores the result (items, tickets, lines in one
// transaction) or only reads the amount still due.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "checkout/calculation.hpp"
#include "checkout/refresh_bills.hpp"
#include "core/result.hpp"
#include "store/database.hpp"

namespace spa::checkout {

// A calculation request as terminals send it.
struct CashCalcDTO {
  std::vector<std::string> receive_ids;  // receiveIds
  std::vector<std::string> consume_ids;  // consumeIds: items to count; empty = all
  std::string shop_id;                   // shopId
  std::string client_id;                 // clientId: a member chosen at the terminal
  std::string token;                     // token: the terminal's cloud token; never logged
};

// Asks the chain's membership service for a member; any failure (unknown member, cloud
// down, unreadable answer) comes back as nullopt, as a checkout then simply has no member.
using MemberLookupFn = std::function<std::optional<CalcMember>(
    const std::string& shop_id, const std::string& client_id, const std::string& token)>;

// The lookup through the shop's OnlineMemberServiceURI (a shop parameter) with the
// request's token; ca_file empty: the deployment's trusted authorities.
MemberLookupFn CloudMemberLookup(std::shared_ptr<store::Database> db, std::string ca_file = "");

// Writes the calculated items, tickets and lines on tx, each onto its stored row only: a row
// deleted since the calculation read it (a payment line or ticket cancelled by another
// terminal, an item removed) stays deleted. Lines and tickets get only the money the
// calculation sets, so a line's state changed meanwhile (a cancel under way) is kept. The
// first failure is returned and the caller's guard rolls everything back.
Result<void> SaveCalcOutput(store::Tx& tx, const CalcOutput& out);

// The rows of out that differ in any column from the stored rows the calculation read (in);
// the rest need no write. A refresh after a cash payment, say, changes no item at all.
CalcOutput ChangedRows(const CalcInput& in, CalcOutput out);

class CashCalcService {
 public:
  CashCalcService(std::shared_ptr<store::Database> db, MemberLookupFn lookup)
      : db_(std::move(db)), lookup_(std::move(lookup)) {}

  // Everything the calculation reads for the request. Failing reads of the items, goods,
  // time-of-day prices, the member's card type or its member prices are errors; failing
  // reads of the parameters and lines count as none.
  Result<CalcInput> Load(const CashCalcDTO& dto) const;
  // Load and price; nothing is written.
  Result<CalcOutput> Calc(const CashCalcDTO& dto) const;
  // Calc, then saves every item, ticket and line of the bills in one transaction.
  Result<void> RefreshConsume(const CashCalcDTO& dto) const;
  // The saving half of RefreshConsume: the rows of out that differ from what in read, written
  // by SaveCalcOutput in one transaction.
  Result<void> StoreRefresh(const CalcInput& in, CalcOutput out) const;
  // Calc with the requested member, then the amount still due; nothing is written.
  Result<double> GetConsumeMoneyByClient(const CashCalcDTO& dto) const;

 private:
  std::shared_ptr<store::Database> db_;
  MemberLookupFn lookup_;
};

// Sends the change notice of a shop (flags as messaging::NoticeUpdateByBill).
using BillNoticeFn = std::function<void(const std::string& shop_id, int flags)>;

// The requested bills that exist and are not checked out, in request order, each once.
Result<std::vector<std::string>> OpenReceiveIDs(store::Db db, const std::vector<std::string>& ids);

// The refresh after a payment change: the promotion lines, then RefreshConsume of the bills
// (no member, no token), then the room state notice (flags 4). Bills already checked out are
// left alone: their items and lines are what the checkout recorded. The first error is
// returned and no notice follows it. Runs on the caller's thread, which must not be a network
// thread.
RefreshBillsFn MakeRefreshBills(std::shared_ptr<store::Database> db, BillNoticeFn notice);

}  // namespace spa::checkout
