/*
 * Declares the row structs, table mappings and queries for a recharge, its three kinds of child
 * row and the authorization log. Payments, workers and tickets each name their recharge in
 * supplement_id. A caller can therefore read a shop's recharges, collect their ids and fetch the
 * children of all of them with one list call per child table. Each child table also has its own
 * delete by recharge id, beside the delete of the recharge itself. Functions hand failures back in
 * the Result, which must be checked before the value is used.
 */
#pragma once
// Pending member-card recharges (with their payments, technicians and gift tickets) and
// the log of temporary authorizations.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::store {

using OptDatetime = std::optional<core::Datetime>;
using OptLocalDatetime = std::optional<core::LocalDatetime>;

// Counters (T_AUTOID) that number new keys, per shop: the pending tables share the counters
// of the booked ones.
inline constexpr const char* kTempSupplementCounter = "T_SUPPLEMENT";
// Child rows draw from counters of their own, so a recharge and its payments are numbered
// independently of each other.
inline constexpr const char* kTempSupplementPaymentCounter = "T_SUPPLEMENTPAYMENT";
inline constexpr const char* kTempSupplementWorkerCounter = "T_SUPPLEMENTWORKER";
inline constexpr const char* kTempSupplementTicketCounter = "T_SUPPLEMENTTICKET";
// Named after its own table, unlike the four above, whose names leave out TEMP because they are
// shared.
inline constexpr const char* kTempAccreditCounter = "T_TEMPACCREDIT";

// ---- T_TEMP_SUPPLEMENT ----

struct TempSupplement {
  std::string id;
  std::string auto_id;
  std::string client_id;
  // This and the two local datetimes below may be unset; test them before dereferencing, since
  // reading an empty optional is undefined.
  OptDatetime datetime;
  OptLocalDatetime start_datetime;
  OptLocalDatetime end_datetime;
  double money = 0;
  double can_cost_money = 0;
  std::string remark;
  std::string user_id;
  std::string shop_id;
  std::string worker_id;
  std::string card_type_id;
  double deduct = 0;
  std::string transmit_group;
  std::string type;
  double client_can_cost_money = 0;
  std::string supplement_type;
  std::string worker_deduct;
  double fact_money = 0;
  double not_can_cost_money = 0;
  double credit_money = 0;
  double card_money = 0;
  double card_can_cost_money = 0;
  // A separate field from the string un_supplement_iid, one letter apart. Assigning this int to
  // that string would still compile, storing a single character instead of the digits.
  int un_supplement_id = 0;
  double integral = 0;
  std::string trade_no;
  std::string un_supplement_iid;  // the JSON key of F_UNSUPPLEMENTID is taken: this one gets its own;
  double present_money = 0;
  std::string present_card_id;
};

const Table<TempSupplement>& TempSupplementTable();

Result<void> SaveTempSupplement(Db db, const TempSupplement& s);
Result<TempSupplement> GetTempSupplement(Db db, const std::string& id);
Result<std::vector<TempSupplement>> ListTempSupplements(Db db, const std::string& shop_id);
Result<std::size_t> DeleteTempSupplement(Db db, const std::string& id);

// ---- T_TEMP_SUPPLEMENTPAYMENT ----

struct TempSupplementPayment {
  std::string id;
  std::string type;
  double money = 0;
  std::string supplement_id;
  // Online payments carry an order id here; DeleteSupplementPaymentsByOrder selects by it.
  std::string vop_pay_order_id;
  // 1 makes the payment effective. The default 0 keeps a new row out of both ListEffective queries
  // until the caller sets it.
  int avail_able = 0;
};

const Table<TempSupplementPayment>& TempSupplementPaymentTable();

Result<void> SaveTempSupplementPayment(Db db, const TempSupplementPayment& p);
Result<TempSupplementPayment> GetTempSupplementPayment(Db db, const std::string& id);
// Effective payments (F_AVAILABLE 1) of the recharge, by key.
Result<std::vector<TempSupplementPayment>> ListEffectiveSupplementPayments(Db db, const std::string& supplement_id);
// Takes several recharges at once, so the result can mix their payments; use supplement_id to sort
// them back to their recharge.
Result<std::vector<TempSupplementPayment>> ListSupplementPayments(Db db, const std::vector<std::string>& supplement_ids);
// Effective online payments (with an order id) of the recharge, by key.
Result<std::vector<TempSupplementPayment>> ListEffectiveOnlineSupplementPayments(Db db, const std::string& supplement_id);
Result<std::size_t> DeleteTempSupplementPayment(Db db, const std::string& id);
Result<std::size_t> DeleteSupplementPaymentsBySupplement(Db db, const std::string& supplement_id);
Result<std::size_t> DeleteSupplementPaymentsByOrder(Db db, const std::string& vop_pay_order_id);

// ---- T_TEMP_SUPPLEMENTWORKER ----

struct TempSupplementWorker {
  // The worker comes first and the row's own key, id, last, so a positional initializer cannot
  // follow the order of the other structs.
  std::string worker_id;
  double deduct_factor = 0;
  double deduct = 0;
  double money_factor = 0;
  std::string supplement_id;
  std::string id;
};

const Table<TempSupplementWorker>& TempSupplementWorkerTable();

Result<void> SaveTempSupplementWorker(Db db, const TempSupplementWorker& w);
Result<std::vector<TempSupplementWorker>> ListSupplementWorkers(Db db, const std::vector<std::string>& supplement_ids);
// Works by recharge, not by the key of one worker row.
Result<std::size_t> DeleteSupplementWorkers(Db db, const std::string& supplement_id);

// ---- T_TEMP_SUPPLEMENTTICKET ----

struct TempSupplementTicket {
  std::string id;
  std::string supplement_id;
  std::string ticket_type_id;
  int ticket_amount = 0;
  int effective_days = 0;
  std::string present_card_id;
  int present_amount = 0;
};

const Table<TempSupplementTicket>& TempSupplementTicketTable();

Result<void> SaveTempSupplementTicket(Db db, const TempSupplementTicket& t);
Result<std::vector<TempSupplementTicket>> ListSupplementTickets(Db db, const std::vector<std::string>& supplement_ids);
Result<std::size_t> DeleteSupplementTickets(Db db, const std::string& supplement_id);

// ---- T_TEMPACCREDIT ----

struct TempAccredit {
  std::string id;
  OptDatetime date_time;
  std::string shop_id;
  std::string user_id;
  std::string user_name;
  std::string pope_dom_name;
  std::string form;
  std::string summary;
  std::string remark;
  std::string accredit_type;
  std::string worker_id;
};

const Table<TempAccredit>& TempAccreditTable();

// The log only grows.
Result<void> AddTempAccreditLog(Db db, const TempAccredit& a);

}  // namespace spa::store
