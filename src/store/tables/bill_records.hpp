#pragma once
// The records terminals and services exchange about bills, with their JSON forms. Times
// are texts as terminals send them (2019-05-01 13:45:00); reals are 32-bit.
//
// Reading follows the terminals' habits: a key matches its field exactly or, failing that,
// ignoring case; null or a missing key leaves the field empty; a value of the wrong kind
// is an error naming the key.
#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

#include "core/record_doc.hpp"
#include "core/result.hpp"

namespace spa::core {
template <typename T>
class Record;
}  // namespace spa::core

namespace spa::store {

struct ConsumeWorkerDTO {
  std::string id;
  std::string consume_id;
  std::string receive_id;
  int is_named = 0;
  int is_add_clock = 0;
  int is_sel_clock = 0;
  int headship_type = 0;
  std::string headship_id;
  std::string headship_name;
  std::string worker_id;  // archive id or placeholder
  std::string worker_show_id;
  std::string out_datetime;
  std::string back_datetime;
  std::string enter_datetime;
};

struct ConsumeDTO {
  std::string id;
  std::string goods_id;
  std::string goods_name;
  std::string goods_type1_name;
  float price = 0;
  float old_price = 0;
  float amount = 0;
  float sum = 0;
  std::string remark;
  int is_present = 0;
  int can_rebate = 0;
  float rebate = 0;
  std::string start_datetime;
  std::string end_datetime;
  std::string enter_datetime;
  float gathering_sum = 0;
  float old_sum = 0;
  std::string user_id;
  std::string back_consume_id;
  float receive_money = 0;
  float consume_money = 0;
  int is_time = 0;
  std::string time_member_id;
  bool is_tea_goods = false;
  int type = 0;
  int pay_type = 0;
  std::string pay_id;
  std::vector<ConsumeWorkerDTO> consume_workers;
  std::string receive_id;
  std::string minister_id;
  std::string delay_id;
};

struct GratistConsumeDTO {
  std::string id;
  std::string goods_id;
  std::string goods_name;
  std::string goods_type1_name;
  float price = 0;
  float amount = 0;
  std::string remark;
  std::string start_datetime;
  std::string end_datetime;
  std::string enter_datetime;
};

struct TeaDTO {
  std::string id;
  int type = 0;  // 1: a charged item of T_CONSUME, 0: a free item of T_GRATISTCONSUME
  std::string goods_id;
  std::string goods_name;
  std::string goods_type1_name;
  float price = 0;
  float amount = 0;
  std::string remark;
  std::string start_datetime;
  std::string end_datetime;  // empty while not delivered
  std::string enter_datetime;
  std::string user_id;
};

struct ReceiveDTO {
  std::string id;
  std::string datetime;
  std::string room_show_id;
  std::string handbrand_show_id;
  std::string group_id;
  std::string minister_id;
  std::string minister_show_id;
  std::string minister_name;
  std::string memorandum;
  std::string singel_hand_id;
  std::string room_id;
  std::string handbrand_id;
  int version = 0;
  std::string user_id;
  std::string shop_id;
  std::vector<ConsumeDTO> consumes;
  std::vector<GratistConsumeDTO> gratist_consumes;
  std::vector<TeaDTO> teas;
  float consume_money = 0;
  std::string platform_type;
  std::vector<ConsumeDTO> modify_consumes;
  // Read under their field names only ("DestineID" in any case) and written so.
  std::string destine_id;
  bool is_dont_modify_receive = false;
  std::string extend_worker_id;  // operator name for the change log instead of user_id
};

// A bill reference with the version the terminal holds.
struct BillReceiveDTO {
  std::string id;
  int version = 0;
};

// The JSON forms: keys in declaration order; lists always arrays.
void to_json(nlohmann::ordered_json& j, const ConsumeWorkerDTO& v);
void to_json(nlohmann::ordered_json& j, const ConsumeDTO& v);
void to_json(nlohmann::ordered_json& j, const GratistConsumeDTO& v);
void to_json(nlohmann::ordered_json& j, const TeaDTO& v);
void to_json(nlohmann::ordered_json& j, const ReceiveDTO& v);
void to_json(nlohmann::ordered_json& j, const BillReceiveDTO& v);

Result<ConsumeWorkerDTO> ReadConsumeWorkerDTO(const nlohmann::ordered_json& j);
Result<ConsumeDTO> ReadConsumeDTO(const nlohmann::ordered_json& j);
Result<GratistConsumeDTO> ReadGratistConsumeDTO(const nlohmann::ordered_json& j);
Result<TeaDTO> ReadTeaDTO(const nlohmann::ordered_json& j);
Result<ReceiveDTO> ReadReceiveDTO(const nlohmann::ordered_json& j);
Result<BillReceiveDTO> ReadBillReceiveDTO(const nlohmann::ordered_json& j);

// The declarations behind the forms above, for records that hold these and for the API
// reference (core/record.hpp has the rest of core::Record).
const core::Record<ConsumeWorkerDTO>& ConsumeWorkerRecord();
const core::Record<ConsumeDTO>& ConsumeRecord();
const core::Record<GratistConsumeDTO>& GratistConsumeRecord();
const core::Record<TeaDTO>& TeaRecord();
const core::Record<ReceiveDTO>& ReceiveRecord();
const core::Record<BillReceiveDTO>& BillReceiveRecord();

}  // namespace spa::store
