#pragma once
// Bill tables: bills (T_RECEIVE), their items, the technicians' clocks on the items, free
// items, tea bills and the archive of cancelled bills. A bill is open while its F_CHECKOUTID
// is NULL; every query below that speaks of open bills means that test.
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

// ---- T_RECEIVE ----

struct Receive {
  std::string id;
  OptDatetime datetime;
  std::string destine_id;
  float earnest = 0;
  std::string remark;
  std::string user_id;
  std::string checkout_id;
  std::string shop_id;
  std::string handbrand_id;
  std::string room_id;
  int amount = 0;
  std::string transmit_group;
  std::string join_id;
  OptDatetime delivery_date;
  std::string client_id;
  std::string password;
  int male_amount = 0;
  OptDatetime update_time;
  std::string prior_checkout_id;
  int is_stroke_card = 0;
  int is_stop_auto_tea = 0;
  std::string memorandum;
  int cash_type = 0;
  std::string singel_hand_id;
  std::string continuous_id;
  int is_continuous = 0;
  int is_changed_theorder = 0;
  int recieve_locking_state = 0;
  OptDatetime recieve_locking_time;
  std::string minister_id;
  std::string expense_card_id;
  std::string expense_card_code;
  int person_amount = 0;
  std::string vop_user_id;
  std::string open_receive_type;
  std::string vop_user_name;
  std::string pay_id;
  std::string original_room_id;
  int version = 0;
};

const Table<Receive>& ReceiveTable();

// ---- T_CONSUME ----

struct Consume {
  std::string id;
  std::string receive_id;
  std::string goods_id;
  double price = 0;
  double amount = 0;
  int is_present = 0;
  int can_rebate = 0;
  double rebate = 0;
  std::string remark;
  std::string user_id;
  double cost = 0;
  std::string state;
  OptDatetime start_datetime;
  OptDatetime end_datetime;
  std::string transmit_group;
  int is_promotion = 0;
  int is_to_go = 0;
  int is_time = 0;
  std::string time_member_id;
  double old_price = 0;
  int is_storage = 0;
  double client_rebate = 0;
  double client_goods_rebate = 0;
  double promotion_rebate = 0;
  double checkout_rebate = 0;
  double gathering_sum = 0;
  double old_sum = 0;
  double receivable_sum = 0;
  std::string worker_deduct;
  OptDatetime enter_datetime;
  int is_add_clock = 0;
  std::string turn_remark;
  int is_room_cost = 0;
  std::string minister_id;
  std::string clock_info;
  int delay = 0;
  std::string delay_id;
  std::string minister_goods_id;
  int is_prior = 0;
  double ticket_rebate = 0;
  std::string back_consume_id;
  double ticket_money = 0;
  std::string satisfy_comsumeworker_id;
  int not_startis_free_amount = 0;
  std::string seat_number;
  std::string packet_id;
  double packet_preferential = 0;
  int headship_level = 0;
  std::string goods_plus_parent_id;
  std::string expense_card_id;
  std::string expense_card_code;
  std::string room_area;
  int is_online_destine = 0;
  double destine_price = 0;
  std::string destine_goods_id;
  std::string input_room_id;
  std::string source_receive_id;
};

const Table<Consume>& ConsumeTable();

// ---- T_CONSUMEWORKER ----

struct ConsumeWorker {
  std::string id;
  std::string consume_id;
  std::string receive_id;
  std::string headship_id;
  std::string worker_id;
  int is_named = 0;
  double money_factor = 0;
  double deduct_factor = 0;
  std::string deduct_type;
  int goods_deduct_auto_id = 0;
  double deduct = 0;
  double money = 0;
  int is_add_clock = 0;
  OptDatetime out_datetime;
  OptDatetime back_datetime;
  int walkthrough_index = 0;
  OptDatetime enter_datetime;
  int is_stop_walkthrough = 0;
  std::string dont_worker;
  int selclock = 0;
  std::string source_receive_id;
};

const Table<ConsumeWorker>& ConsumeWorkerTable();

// ---- T_GRATISTCONSUME ----

struct GratistConsume {
  std::string id;
  std::string receive_id;
  std::string goods_id;
  float price = 0;
  float amount = 0;
  std::string remark;
  std::string minister_id;
  std::string state;
  std::string tea_bill_id;
  OptDatetime start_date_time;
  OptDatetime end_date_time;
  std::string room_area;
};

const Table<GratistConsume>& GratistConsumeTable();

// ---- T_TEABILL ----

struct TeaBill {
  std::string id;
  std::string receive_id;
  OptDatetime startdate_time;
  OptDatetime enddate_time;
  std::string worker_id;
  std::string remark;
};

const Table<TeaBill>& TeaBillTable();

// ---- T_DELETE_RECEIVE ----

struct DeleteReceive {
  std::string id;
  OptDatetime datetime;
  std::string destine_id;
  float earnest = 0;
  std::string remark;
  std::string user_id;
  std::string checkout_id;
  std::string shop_id;
  std::string handbrand_id;
  std::string room_id;
  int amount = 0;
  std::string transmit_group;
  std::string join_id;
  OptDatetime delivery_date;
  std::string client_id;
  std::string password;
  int male_amount = 0;
  OptDatetime update_time;
  std::string prior_checkout_id;
  int is_stroke_card = 0;
  int is_stop_auto_tea = 0;
  std::string memorandum;
  int cash_type = 0;
  std::string singel_hand_id;
  std::string continuous_id;
  int is_continuous = 0;
  int is_changed_theorder = 0;
  int recieve_locking_state = 0;
  OptDatetime recieve_locking_time;
  std::string minister_id;
  std::string expense_card_id;
  std::string expense_card_code;
  int person_amount = 0;
  std::string vop_user_id;
  std::string open_receive_type;
  std::string vop_user_name;
  std::string pay_id;
  std::string original_room_id;
  int version = 0;
  std::string delete_user_id;
  OptDatetime delete_datetime;
};

const Table<DeleteReceive>& DeleteReceiveTable();

// ---- T_DELETE_CONSUME ----

struct DeleteConsume {
  std::string id;
  std::string receive_id;
  std::string goods_id;
  double price = 0;
  double amount = 0;
  int is_present = 0;
  int can_rebate = 0;
  double rebate = 0;
  std::string remark;
  std::string user_id;
  double cost = 0;
  std::string state;
  OptDatetime start_datetime;
  OptDatetime end_datetime;
  std::string transmit_group;
  int is_promotion = 0;
  int is_to_go = 0;
  int is_time = 0;
  std::string time_member_id;
  double old_price = 0;
  int is_storage = 0;
  double client_rebate = 0;
  double client_goods_rebate = 0;
  double promotion_rebate = 0;
  double checkout_rebate = 0;
  double gathering_sum = 0;
  double old_sum = 0;
  double receivable_sum = 0;
  std::string worker_deduct;
  OptDatetime enter_datetime;
  int is_add_clock = 0;
  std::string turn_remark;
  int is_room_cost = 0;
  std::string minister_id;
  std::string clock_info;
  int delay = 0;
  std::string delay_id;
  std::string minister_goods_id;
  int is_prior = 0;
  double ticket_rebate = 0;
  std::string back_consume_id;
  double ticket_money = 0;
  std::string satisfy_comsumeworker_id;
  int not_startis_free_amount = 0;
  std::string seat_number;
  std::string packet_id;
  double packet_preferential = 0;
  int headship_level = 0;
  std::string goods_plus_parent_id;
  std::string expense_card_id;
  std::string expense_card_code;
  std::string room_area;
  int is_online_destine = 0;
  double destine_price = 0;
  std::string destine_goods_id;
  std::string input_room_id;
  std::string source_receive_id;
};

const Table<DeleteConsume>& DeleteConsumeTable();

// ---- T_DELETE_CONSUMEWORKER ----

struct DeleteConsumeWorker {
  std::string id;
  std::string consume_id;
  std::string receive_id;
  std::string headship_id;
  std::string worker_id;
  int is_named = 0;
  double money_factor = 0;
  double deduct_factor = 0;
  std::string deduct_type;
  int goods_deduct_auto_id = 0;
  double deduct = 0;
  double money = 0;
  int is_add_clock = 0;
  OptDatetime out_datetime;
  OptDatetime back_datetime;
  int walkthrough_index = 0;
  OptDatetime enter_datetime;
  int is_stop_walkthrough = 0;
  std::string dont_worker;
  int selclock = 0;
  std::string source_receive_id;
  int is_lock = 0;
  OptDatetime lock_time;
  int is_reward = 0;
};

const Table<DeleteConsumeWorker>& DeleteConsumeWorkerTable();

}  // namespace spa::store
