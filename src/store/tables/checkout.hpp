#pragma once
// Checkout tables: the payment lines of bills, settled checkouts with their summary per
// payment kind, the catalogue of payment kinds and credit records.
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

// ---- T_PROPAYMENTLIST ----

struct ProPaymentList {
  std::string id;
  std::string pay_id;
  int type = 0;
  std::string client_id;
  int ticket_type = 0;
  double money = 0;
  std::string receive_id;
  std::string consume_id;
  float rebate = 0;
  std::string online_client_id;
  int is_read_card = 0;
  std::string open_id;
  int is_time = 0;
  OptDatetime date_time;
  std::string shop_id;
  std::string time_goods_id;
  float time_goods_count = 0;
  std::string remark;
  std::string on_line_pay_id;
  std::string name;
  std::string ticket_id;
  int on_line_pay_type = 0;
  std::string key_id;
  float value = 0;
  int ticket_consume_type = 0;
  float client_can_cost_money = 0;
  float client_actual_rebate = 0;
  std::string ticket_type_id;
  std::string prior_checkout_id;
  std::string user_name;
  int available = 0;
  std::string extend_info;
  std::string money_log_id;
  std::string cancel_money_log_id;
  int ticket_operation_type = 0;
  int discount_operation_type = 0;
  std::string ticket_snid;
  std::string card_type_id;
  double rebate_money = 0;
  double client_fact_money = 0;
  double client_present_money = 0;
  std::string vop_pay_order_id;
};

const Table<ProPaymentList>& ProPaymentListTable();

// ---- T_CHECKOUT ----

struct Checkout {
  std::string id;
  OptDatetime datetime;
  double consume = 0;
  double earnest = 0;
  double rebate = 0;
  double rebate_money = 0;
  double oddment = 0;
  double gathering = 0;
  std::string client_id;
  std::string remark;
  std::string type;
  std::string user_id;
  double ticket = 0;
  std::string shop_id;
  std::string effect;
  double integral = 0;
  std::string transmit_group;
  std::string introducer_id;
  double introducer_integral = 0;
  std::string other_info;
  std::string receive_ids;
  double client_rebate = 0;
  double supplement_money = 0;
  double client_can_cost_money = 0;
  double gathering_sum = 0;
  std::string room_id;
  std::string handbrand_id;
  std::string supplement_auto_id;
  std::string handwork_id;
  int is_stroke_card = 0;
  int is_data_up_load = 0;
  int is_package = 0;
  int is_checked = 0;
  OptDatetime last_date;
  std::string expense_card_id;
  std::string expense_card_code;
  std::string pay_id;
};

const Table<Checkout>& CheckoutTable();

// ---- T_CHECKOUTPAYMENT ----

struct CheckoutPayment {
  std::string id;
  std::string checkout_id;
  std::string type;
  double gathering = 0;
  std::string client_id;
  double integral = 0;
  std::string introducer_id;
  double introducer_integral = 0;
  double client_can_cost_money = 0;
  double client_fact_money = 0;
  double client_present_money = 0;
};

const Table<CheckoutPayment>& CheckoutPaymentTable();

// ---- T_CHECKOUTTYPE ----

struct CheckoutType {
  std::string id;
  std::string name;
  std::string order_id;
  int is_stop = 0;
  int is_supplent = 0;
  int is_checkout = 0;
  int is_need_authorize = 0;
  int is_reckon_in_bussion = 0;
  int can_modify_money = 0;
};

const Table<CheckoutType>& CheckoutTypeTable();

// ---- T_CREDITINFO ----

struct CreditInfo {
  std::string id;
  OptDatetime datetime;
  std::string user_info_id;
  std::string pay_id;
  std::string checkout_id;
  double money = 0;
  std::string state;
  std::string user_id;
  std::string remark;
  std::string re_payment_info_id;
  std::string shop_id;
};

const Table<CreditInfo>& CreditInfoTable();

}  // namespace spa::store
