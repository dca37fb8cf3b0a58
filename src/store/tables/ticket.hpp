#pragma once
// Ticket tables: tickets (vouchers), ticket types and the online platform coupons checked
// or used at the shop.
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

// Counters (T_AUTOID) that number new keys, per shop.
inline constexpr const char* kTicketCounter = "T_TICKET";
inline constexpr const char* kOnlineECouponCounter = "T_ONLINEECoupon";

// ---- T_TICKET ----

struct Ticket {
  std::string id;
  double money = 0;
  OptDatetime start_date;
  OptDatetime end_date;
  int state = 0;
  std::string type;
  std::string send_user;
  OptDatetime send_date;
  std::string send_shop_id;
  std::string checkout_id;
  std::string checkout_shop_id;
  OptDatetime checkout_time;
  std::string checkout_user;
  std::string client_id;
  std::string phone;
  std::string name;
  std::string remark;
  std::string snid;
  std::string shop_id;
  std::string consume_id;
  double old_money = 0;
  std::string receive_id;
  std::string open_id;
  int giving_count = 0;
  std::string client_promotion_id;
  std::string package_ticket_issuing_id;
  int is_e_coupon = 0;
  double buyer_pay_money = 0;
  std::string e_coupon_name;
  std::string e_coupon_item_name;
  std::string business_name;
};

const Table<Ticket>& TicketTable();

Result<void> SaveTicket(Db db, const Ticket& t);
// Writes only the ticket's money (F_MONEY, F_OLDMONEY) onto the stored ticket with its key;
// the number of rows changed (0 when the ticket is gone).
Result<std::size_t> UpdateTicketMoney(Db db, const Ticket& t);
// By key; empty lists give no rows without a query.
Result<std::vector<Ticket>> ListTicketsByIDs(Db db, const std::vector<std::string>& ids);
Result<std::vector<Ticket>> ListTicketsByConsumeIDs(Db db, const std::vector<std::string>& consume_ids);
Result<std::size_t> DeleteTicketsByConsumeID(Db db, const std::string& consume_id);

// ---- T_TICKETTYPE ----

struct TicketType {
  std::string id;
  std::string name;
  int is_check_shop_id = 0;
  double money = 0;
  int cost_type = 0;
  int factor_type = 0;
  int consume_type = 0;
  int is_money_can_rebate = 0;
  int money_rebate_type = 0;
  int is_gift_voucher = 0;
  int giving_count = 0;
  std::string shop_id;
  int is_stop = 0;
  std::string remark;
};

const Table<TicketType>& TicketTypeTable();

Result<TicketType> GetTicketType(Db db, const std::string& id);
Result<std::vector<TicketType>> ListTicketTypesByIDs(Db db, const std::vector<std::string>& ids);
Result<std::vector<TicketType>> ListTicketTypes(Db db, const std::string& shop_id);

// ---- T_ONLINEECoupon ----

struct OnlineECoupon {
  std::string id;
  std::string buyer_pay_amount;
  std::string current_price;
  std::string discount_amount;
  std::string item_id;
  std::string item_name;
  std::string koubei_subsidy_amount;
  std::string original_price;
  std::string receipt_amount;
  std::string request_id;
  std::string ticket_code;
  std::string ticket_trans_id;
  std::string use_date;
  std::string use_shop_id;
  std::string use_shop_name;
  std::string error_code;
  std::string error_describe;
  OptDatetime datetime;
  std::string user_id;
  int is_done = 0;
};

const Table<OnlineECoupon>& OnlineECouponTable();

Result<void> SaveOnlineECoupon(Db db, const OnlineECoupon& c);
// The first record of the coupon code (by key), or the not-found error.
Result<OnlineECoupon> GetOnlineECouponByCode(Db db, const std::string& code);

}  // namespace spa::store
