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

// ---- T_TEMP_SUPPLEMENT ----

struct TempSupplement {
  std::string id;
  std::string auto_id;
  std::string client_id;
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
  int un_supplement_id = 0;
  double integral = 0;
  std::string trade_no;
  std::string un_supplement_iid;  // the JSON key of F_UNSUPPLEMENTID is taken: this one gets its own;
  double present_money = 0;
  std::string present_card_id;
};

const Table<TempSupplement>& TempSupplementTable();

// ---- T_TEMP_SUPPLEMENTPAYMENT ----

struct TempSupplementPayment {
  std::string id;
  std::string type;
  double money = 0;
  std::string supplement_id;
  std::string vop_pay_order_id;
  int avail_able = 0;
};

const Table<TempSupplementPayment>& TempSupplementPaymentTable();

// ---- T_TEMP_SUPPLEMENTWORKER ----

struct TempSupplementWorker {
  std::string worker_id;
  double deduct_factor = 0;
  double deduct = 0;
  double money_factor = 0;
  std::string supplement_id;
  std::string id;
};

const Table<TempSupplementWorker>& TempSupplementWorkerTable();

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

}  // namespace spa::store
