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

// Counters (T_AUTOID) that number new keys, per shop.
inline constexpr const char* kProPaymentListCounter = "T_PROPAYMENTLIST";
inline constexpr const char* kCheckoutCounter = "T_CHECKOUT";                 // eight digits
inline constexpr const char* kCheckoutPaymentCounter = "T_CHECKOUTPAYMENT";   // eight digits
inline constexpr const char* kMoneyLogCounter = "T_MONEYLOG";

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

// Line kinds (F_TYPE).
inline constexpr int kPayGeneral = 0;
inline constexpr int kPayMemberCard = 1;
inline constexpr int kPayCredit = 2;
inline constexpr int kPayPromotion = 3;
inline constexpr int kPayItemTicket = 4;
inline constexpr int kPayOddment = 5;
inline constexpr int kPayDiscount = 6;
inline constexpr int kPayOnline = 7;
inline constexpr int kPayPresent = 9;
inline constexpr int kPayBillTicket = 10;

Result<void> SaveProPaymentList(Db db, const ProPaymentList& p);
Result<std::size_t> DeleteProPaymentList(Db db, const std::string& id);
// Writes only the line's priced money (F_MONEY, F_REBATEMONEY) onto the stored line with its
// key; the number of rows changed (0 when the line is gone).
Result<std::size_t> UpdateProPaymentMoney(Db db, const ProPaymentList& p);
// Read without shared locks on SQL Server (WITH(NOLOCK)); an empty line (empty id) when absent.
Result<ProPaymentList> GetProPaymentList(Db db, const std::string& id);
// Lists are ordered by F_DATETIME, then key.
Result<std::vector<ProPaymentList>> ListProPaymentsByPayID(Db db, const std::string& pay_id);
// The item's first line, or the not-found error.
Result<ProPaymentList> GetFirstProPaymentByConsumeID(Db db, const std::string& consume_id);
// Promotion lines (kind 3) of the bill.
Result<std::vector<ProPaymentList>> ListPromotionPaymentsByReceiveID(Db db, const std::string& receive_id);
// Member card lines (kind 1) of the member under the pay id.
Result<std::vector<ProPaymentList>> ListMemberCardPayments(Db db, const std::string& pay_id, const std::string& client_id);
// Discount lines (kind 6) under the pay id by member, or by ticket.
Result<std::vector<ProPaymentList>> ListDiscountsByClientID(Db db, const std::string& pay_id, const std::string& client_id);
Result<std::vector<ProPaymentList>> ListDiscountsByTicketID(Db db, const std::string& pay_id, const std::string& ticket_id);
// Read WITH(NOLOCK) on SQL Server.
Result<std::vector<ProPaymentList>> ListProPaymentsByTypeAndDiscountOperation(Db db, const std::string& pay_id, int type,
                                                                              int discount_operation_type);
// Every line of the bills: by the bills' pay ids, by their items, or by the bills themselves,
// each once; by F_DATETIME, then key.
Result<std::vector<ProPaymentList>> ListProPaymentsByReceiveIDs(Db db, const std::vector<std::string>& receive_ids);
// The first line (by F_DATETIME) under the bills' pay ids of kind 1, 6 or 9 naming a member;
// the not-found error when there is none.
Result<ProPaymentList> GetTopClientPayment(Db db, const std::vector<std::string>& receive_ids);

// Prepayment per room of the shop's open bills.
struct RoomRepay {
  std::string room_id;
  double pre_pay_money = 0;
  std::int64_t room_count = 0;
};
Result<std::vector<RoomRepay>> ListRoomRepays(Db db, const std::string& shop_id);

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

Result<void> SaveCheckout(Db db, const Checkout& c);
Result<Checkout> GetCheckout(Db db, const std::string& id);
Result<std::size_t> DeleteCheckout(Db db, const std::string& id);
// How many bills (T_RECEIVE) name the checkout.
Result<std::int64_t> CountReceivesOfCheckout(Db db, const std::string& checkout_id);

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

Result<void> SaveCheckoutPayment(Db db, const CheckoutPayment& p);
Result<std::vector<CheckoutPayment>> ListCheckoutPayments(Db db, const std::string& checkout_id);
// Removes every summary row of the checkout.
Result<std::size_t> DeleteCheckoutPayments(Db db, const std::string& checkout_id);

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

// Kinds still offered (F_IsStop 0), by order id, then key.
Result<std::vector<CheckoutType>> ListRechargeTypes(Db db);
// Kinds counted as business income (F_ReckonInBussion 1), by order id, then key.
Result<std::vector<CheckoutType>> ListMoneyTypes(Db db);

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

Result<void> SaveCreditInfo(Db db, const CreditInfo& c);
Result<std::size_t> DeleteCreditInfo(Db db, const std::string& id);
Result<std::vector<CreditInfo>> ListCreditInfos(Db db, const std::vector<std::string>& ids);

}  // namespace spa::store
