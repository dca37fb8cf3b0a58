#pragma once
// Online payment orders (T_VOPPAYPRO): one row per charge sent to the payment gateway, kept
// "CREATED" until the watcher settles it as "PAID" or removes it.
#include <string>
#include <vector>

#include "store/tables/checkout.hpp"

namespace spa::store {

inline constexpr const char* kVopPayOrderCounter = "T_VOPPAY_ORDER";
inline constexpr const char* kVopPayCreated = "CREATED";
inline constexpr const char* kVopPayPaid = "PAID";

// What an order pays (F_TYPE).
inline constexpr int kVopPayCheckoutLine = 1;
inline constexpr int kVopPayRecharge = 2;
inline constexpr int kVopPayCredit = 3;

struct VopPayPro {
  std::string id;
  int type = 0;
  OptDatetime date_time;
  std::string pay_company;
  double money = 0;
  OptDatetime pay_time;
  std::string state;
  std::string key_id;
  std::string pay_type;
  OptDatetime refund_datetime;
  std::string refund_id;
  double refund_money = 0;
  std::string refund_remark;
  std::string remark;
  std::string shop_id;
  std::string order_id;
  OptDatetime last_update_time;
  std::string user_id;
  std::string pay_id;
};

const Table<VopPayPro>& VopPayProTable();

Result<void> SaveVopPayPro(Db db, const VopPayPro& row);
Result<std::size_t> DeleteVopPayPro(Db db, const std::string& id);
// Read WITH(NOLOCK) on SQL Server; the not-found error when absent.
Result<VopPayPro> GetVopPayPro(Db db, const std::string& id);
// Orders still waiting for the gateway's answer (F_STATE "CREATED"), oldest first.
Result<std::vector<VopPayPro>> ListCreatedVopPayPros(Db db);

}  // namespace spa::store
