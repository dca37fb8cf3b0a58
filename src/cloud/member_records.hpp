#pragma once
// The records exchanged with the chain's membership service, and their JSON forms.
// Bill records travel as the local rows (store/tables) under the service's own keys; the
// conversions copy field by field, texts empty for NULL, absent date-times absent. Tickets
// and credit records are the local rows under their tables' own keys.
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "store/table.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/member.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/supplement.hpp"
#include "store/tables/ticket.hpp"

namespace spa::cloud {

using OptDatetime = std::optional<core::Datetime>;
using OptLocalDatetime = std::optional<core::LocalDatetime>;
using OptDate = std::optional<core::Date>;

// A member with the card's balances as the cloud holds them.
struct ClientDTO {
  std::string id;
  std::string name;
  std::string sex;
  std::string move_tel;
  std::string password;  // enciphered; never logged
  OptDate born_date;
  OptDate lunary_born_date;
  int is_sms_awoke = 0;
  std::string state;  // "停用": card disabled
  std::string shop_id;
  double can_cost_money = 0;
  double integral = 0;
  double goods_rebate = 0;
  double serve_rebate = 0;
  double goods_rebate1 = 0;
  double serve_rebate1 = 0;
  double serve_rebate2 = 0;
  double serve_rebate3 = 0;
  OptDatetime first_date;
  OptDate start_date;
  OptDate end_date;
  double rebate = 0;
  double arrearage_money = 0;
  double credit_money = 0;
  std::string card_type_id;
  std::string card_type_name;
  int is_vip_price = 0;
  double fact_money = 0;
  double present_money = 0;
};

// A debit or refund of a member card; money_log_id identifies it and is sent again on a retry.
struct ClientPrePayDTO {
  std::string client_id;
  double money = 0;
  std::string shop_id;
  std::string user_id;
  std::string order_id;
  std::string money_log_id;
  double fact_money = 0;
  double present_money = 0;
};

struct MoneyLogDTO {
  std::string id;  // empty: the cloud has no booking under that id
  std::string key_id;
  std::string action;
  std::string date_time;
  double old_money = 0;
  double cur_money = 0;
  std::string shop_uid;
  std::string member_id;
};

struct TicketPrePayDTO {
  std::string sn_id;
  std::string package_ticket_issuing_id;
  std::string shop_id;
  std::string user_id;
};

// The service's ticket is the shop's ticket row; its business name is neither sent nor read.
struct TicketDTO : store::Ticket {};

struct CreditPrePayDTO {
  std::string user_info_id;
  double money = 0;
  std::string shop_id;
  std::string user_id;
  std::string pay_id;
  std::string id;  // the credit record, when cancelling
};

// The shop's credit row with the member it is booked on.
struct CreditInfoDTO : store::CreditInfo {
  ClientDTO client;
};

struct UpdateCheckOutDTO {
  std::string checkout_id;
  std::string user_id;
  std::string tenant_id;
  std::string shop_code;
  std::string shop_id;
  std::string token;  // never logged
};

struct CheckOutEntryDTO {
  std::vector<store::Receive> receives;
  std::vector<store::Consume> consume_list;
  std::vector<store::ConsumeWorker> consume_worker_list;
  std::vector<store::ProPaymentList> pro_payment_lists;
  std::vector<store::WorkerQueueStatistics> worker_queue_statistics_list;
};

// One settled item with its clocks and their statistics rows.
struct ConsumeRecordDTO {
  std::string shop_id;
  store::Consume consume;
  std::vector<store::ConsumeWorker> consume_worker_list;
  std::vector<store::WorkerQueueStatistics> worker_queue_statistics_list;
};

// A member card recharge.
struct AddSupplementDTO {
  std::string supplement_id;
  std::string tenant_id;
  std::string shop_code;
  OptLocalDatetime date_time;
  double money = 0;
  std::string supplement_type;
  double can_cost_money = 0;
  double arrears_money = 0;
  double credit_money = 0;
  std::string shop_id;
  std::string client_id;
  std::string remark;
  std::string card_type_id;
  std::string payment_type;
  std::string employee_info;
  std::vector<store::TempSupplementTicket> add_ticket_type_list;
  std::vector<store::TempSupplementWorker> supplement_worker_list;
  std::vector<store::TempSupplementPayment> supplement_payment_list;
  OptLocalDatetime start_datetime;
  OptLocalDatetime end_datetime;
  double money_factory = 0;
  std::string user_id;
  std::string token;  // never logged
};

struct SupplementInfoDTO {
  store::CardType card_type;
  double supplement_integral = 0;
};

// JSON forms. Readers accept missing keys and nulls (defaults) and refuse a member of the
// wrong kind; their error texts name the key, never a value.
Json ToJson(const ClientDTO& r);
Json ToJson(const ClientPrePayDTO& r);
Json ToJson(const MoneyLogDTO& r);
Json ToJson(const TicketPrePayDTO& r);
Json ToJson(const TicketDTO& r);
Json ToJson(const CreditPrePayDTO& r);
Json ToJson(const CreditInfoDTO& r);
Json ToJson(const UpdateCheckOutDTO& r);
Json ToJson(const CheckOutEntryDTO& r);
Json ToJson(const ConsumeRecordDTO& r);
Json ToJson(const AddSupplementDTO& r);
Json ToJson(const SupplementInfoDTO& r);
// The JSON form of a recharge (its columns and lists), for the API reference.
const core::RecordDoc& AddSupplementDoc();
const core::RecordDoc& TicketDoc();

Result<ClientDTO> ClientFromJson(const Json& j);
Result<MoneyLogDTO> MoneyLogFromJson(const Json& j);
Result<TicketDTO> TicketFromJson(const Json& j);
Result<CreditInfoDTO> CreditInfoFromJson(const Json& j);
Result<CheckOutEntryDTO> CheckOutEntryFromJson(const Json& j);
Result<ConsumeRecordDTO> ConsumeRecordFromJson(const Json& j);
Result<SupplementInfoDTO> SupplementInfoFromJson(const Json& j);
// The requests too, for the fakes and tests that read what was sent.
Result<ClientPrePayDTO> ClientPrePayFromJson(const Json& j);
Result<TicketPrePayDTO> TicketPrePayFromJson(const Json& j);
Result<CreditPrePayDTO> CreditPrePayFromJson(const Json& j);
Result<AddSupplementDTO> AddSupplementFromJson(const Json& j);

// The bill rows under the service's keys.
Json ReceiveJson(const store::Receive& r);
Json ConsumeJson(const store::Consume& r);
Json ConsumeWorkerJson(const store::ConsumeWorker& r);
Json ProPaymentListJson(const store::ProPaymentList& r);
Json WorkerQueueStatisticsJson(const store::WorkerQueueStatistics& r);
Result<store::Receive> ReceiveFromJson(const Json& j);
Result<store::Consume> ConsumeFromJson(const Json& j);
Result<store::ConsumeWorker> ConsumeWorkerFromJson(const Json& j);
Result<store::ProPaymentList> ProPaymentListFromJson(const Json& j);
Result<store::WorkerQueueStatistics> WorkerQueueStatisticsFromJson(const Json& j);

}  // namespace spa::cloud
