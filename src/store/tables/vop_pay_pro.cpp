/*
 * Maps T_VOPPAYPRO to VopPayPro and saves, deletes and reads payment orders, one by key or all
 * those in the created state.
 */
#include "store/tables/vop_pay_pro.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

const Table<VopPayPro>& VopPayProTable() {
  static const Table<VopPayPro> t("T_VOPPAYPRO", {
      Col<&VopPayPro::id>("F_ID", "id", kKey),
      Col<&VopPayPro::type>("F_TYPE", "type"),
      Col<&VopPayPro::date_time>("F_DATETIME", "dateTime"),
      Col<&VopPayPro::pay_company>("F_PAYCOMPANY", "payCompany"),
      Col<&VopPayPro::money>("F_MONEY", "money"),
      Col<&VopPayPro::pay_time>("F_PAYTIME", "payTime"),
      Col<&VopPayPro::state>("F_STATE", "state"),
      Col<&VopPayPro::key_id>("F_KEYID", "keyId"),
      Col<&VopPayPro::pay_type>("F_PAYTYPE", "payType"),
      Col<&VopPayPro::refund_datetime>("F_REFUNDDATETIME", "refundDatetime"),
      Col<&VopPayPro::refund_id>("F_REFUNDID", "refundId"),
      Col<&VopPayPro::refund_money>("F_REFUNDMONEY", "refundMoney"),
      Col<&VopPayPro::refund_remark>("F_REFUNDREMARK", "refundRemark"),
      Col<&VopPayPro::remark>("F_REMARK", "remark"),
      Col<&VopPayPro::shop_id>("F_SHOPID", "shopId"),
      Col<&VopPayPro::order_id>("F_ORDERID", "orderId"),
      Col<&VopPayPro::last_update_time>("F_LASTUPDATETIME", "lastUpdateTime"),
      Col<&VopPayPro::user_id>("F_USERID", "userId"),
      Col<&VopPayPro::pay_id>("F_PAYID", "payId"),
  });
  return t;
}

Result<void> SaveVopPayPro(Db db, const VopPayPro& row) { return VopPayProTable().Save(db, row); }

Result<std::size_t> DeleteVopPayPro(Db db, const std::string& id) { return VopPayProTable().DeleteByKey(db, id); }

Result<VopPayPro> GetVopPayPro(Db db, const std::string& id) {
  // The table name is spelled out because the dialect's NoLock text has to stand between it and
  // WHERE. Where that is SQL Server's NOLOCK hint, the read does not wait for writers and may see
  // uncommitted changes.
  auto rows =
      stmt::RowsFrom(db, VopPayProTable(), "T_VOPPAYPRO" + db.dialect().NoLock() + " WHERE F_ID = :id", Params(id));
  if (!rows) return Fail(rows.error());
  // A query that matches nothing still succeeds with an empty list, so the not-found error is made
  // here; front() on an empty vector would be undefined.
  if (rows->empty()) return Fail(Error::NotFound("未找到支付订单"));
  return std::move(rows->front());
}

Result<std::vector<VopPayPro>> ListCreatedVopPayPros(Db db) {
  // Oldest orders come first, and F_ID keeps the order fixed among those with the same time.
  return VopPayProTable().Select(db, "WHERE F_STATE = :s ORDER BY F_DATETIME, F_ID", std::string(kVopPayCreated));
}

}  // namespace spa::store
