/*
 * Stores the T_TEMP_SUPPLEMENT records, their payment, worker and ticket rows, and a separate
 * T_TEMPACCREDIT log. The three kinds of child row point to their parent through F_SUPPLEMENTID.
 * Each child table has a list function that takes many parent ids at once, and a delete function
 * that takes one. The functions work on one table each and open no transaction, so a caller that
 * saves or removes a supplement with its children makes several calls and must group them itself
 * if they are to succeed or fail together.
 */
#include "store/tables/supplement.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

// ---- T_TEMP_SUPPLEMENT ----

const Table<TempSupplement>& TempSupplementTable() {
  // The string F_ID is the key, and the child tables' F_SUPPLEMENTID refers to it; F_AUTOID is an
  // ordinary column here. F_UNSUPPLEMENTID and F_UNSUPPLEMENTIID are two separate columns one
  // letter apart, so take care which one an edit touches.
  static const Table<TempSupplement> t("T_TEMP_SUPPLEMENT", {
      Col<&TempSupplement::id>("F_ID", "id", kKey),
      Col<&TempSupplement::auto_id>("F_AUTOID", "autoId"),
      Col<&TempSupplement::client_id>("F_CLIENTID", "clientId"),
      Col<&TempSupplement::datetime>("F_DATETIME", "datetime"),
      Col<&TempSupplement::start_datetime>("F_STARTDATETIME", "startDatetime"),
      Col<&TempSupplement::end_datetime>("F_ENDDATETIME", "endDatetime"),
      Col<&TempSupplement::money>("F_MONEY", "money"),
      Col<&TempSupplement::can_cost_money>("F_CANCOSTMONEY", "canCostMoney"),
      Col<&TempSupplement::remark>("F_REMARK", "remark"),
      Col<&TempSupplement::user_id>("F_USERID", "userId"),
      Col<&TempSupplement::shop_id>("F_SHOPID", "shopId"),
      Col<&TempSupplement::worker_id>("F_WORKERID", "workerId"),
      Col<&TempSupplement::card_type_id>("F_CARDTYPEID", "cardTypeId"),
      Col<&TempSupplement::deduct>("F_DEDUCT", "deduct"),
      Col<&TempSupplement::transmit_group>("F_TRANSMITGROUP", "transmitGroup"),
      Col<&TempSupplement::type>("F_TYPE", "type"),
      Col<&TempSupplement::client_can_cost_money>("F_CLIENTCANCOSTMONEY", "clientCanCostMoney"),
      Col<&TempSupplement::supplement_type>("F_SUPPLEMENTTYPE", "supplementType"),
      Col<&TempSupplement::worker_deduct>("F_WORKERDEDUCT", "workerDeduct"),
      Col<&TempSupplement::fact_money>("F_FACTMONEY", "factMoney"),
      Col<&TempSupplement::not_can_cost_money>("F_NOTCANCOSTMONEY", "notCanCostMoney"),
      Col<&TempSupplement::credit_money>("F_CREDITMONEY", "creditMoney"),
      Col<&TempSupplement::card_money>("F_CARDMONEY", "cardMoney"),
      Col<&TempSupplement::card_can_cost_money>("F_CARDCANCOSTMONEY", "cardCanCostMoney"),
      Col<&TempSupplement::un_supplement_id>("F_UNSUPPLEMENTID", "unSupplementId"),
      Col<&TempSupplement::integral>("F_INTEGRAL", "integral"),
      Col<&TempSupplement::trade_no>("F_TRADENO", "tradeNo"),
      Col<&TempSupplement::un_supplement_iid>("F_UNSUPPLEMENTIID", "unSupplementIId"),
      Col<&TempSupplement::present_money>("F_PRESENTMONEY", "presentMoney"),
      Col<&TempSupplement::present_card_id>("F_PresentCardID", "presentCardId"),
  });
  return t;
}

// ---- T_TEMP_SUPPLEMENTPAYMENT ----

const Table<TempSupplementPayment>& TempSupplementPaymentTable() {
  // Two columns steer the queries below: F_AVAILABLE must be 1 for a payment to count as
  // effective, and a non-NULL F_VOPPAYORDERID makes it an online one.
  static const Table<TempSupplementPayment> t("T_TEMP_SUPPLEMENTPAYMENT", {
      Col<&TempSupplementPayment::id>("F_ID", "id", kKey),
      Col<&TempSupplementPayment::type>("F_TYPE", "type"),
      Col<&TempSupplementPayment::money>("F_MONEY", "money"),
      Col<&TempSupplementPayment::supplement_id>("F_SUPPLEMENTID", "supplementId"),
      Col<&TempSupplementPayment::vop_pay_order_id>("F_VOPPAYORDERID", "vopPayOrderId"),
      Col<&TempSupplementPayment::avail_able>("F_AVAILABLE", "availAble"),
  });
  return t;
}

// ---- T_TEMP_SUPPLEMENTWORKER ----

const Table<TempSupplementWorker>& TempSupplementWorkerTable() {
  // The key comes last in this map; it is the kKey flag that marks it, not its place in the list.
  static const Table<TempSupplementWorker> t("T_TEMP_SUPPLEMENTWORKER", {
      Col<&TempSupplementWorker::worker_id>("F_WORKERID", "workerId"),
      Col<&TempSupplementWorker::deduct_factor>("F_DEDUCTFACTOR", "deductFactor"),
      Col<&TempSupplementWorker::deduct>("F_DEDUCT", "deduct"),
      Col<&TempSupplementWorker::money_factor>("F_MONEYFACTOR", "moneyFactor"),
      Col<&TempSupplementWorker::supplement_id>("F_SUPPLEMENTID", "supplementId"),
      Col<&TempSupplementWorker::id>("F_ID", "id", kKey),
  });
  return t;
}

// ---- T_TEMP_SUPPLEMENTTICKET ----

const Table<TempSupplementTicket>& TempSupplementTicketTable() {
  static const Table<TempSupplementTicket> t("T_TEMP_SUPPLEMENTTICKET", {
      Col<&TempSupplementTicket::id>("F_ID", "id", kKey),
      Col<&TempSupplementTicket::supplement_id>("F_SUPPLEMENTID", "supplementId"),
      Col<&TempSupplementTicket::ticket_type_id>("F_TICKETTYPEID", "ticketTypeId"),
      Col<&TempSupplementTicket::ticket_amount>("F_TICKETAMOUNT", "ticketAmount"),
      Col<&TempSupplementTicket::effective_days>("F_EffectiveDays", "effectiveDays"),
      Col<&TempSupplementTicket::present_card_id>("F_PresentCardID", "presentCardId"),
      Col<&TempSupplementTicket::present_amount>("F_PresentAMOUNT", "presentAmount"),
  });
  return t;
}

// ---- T_TEMPACCREDIT ----

const Table<TempAccredit>& TempAccreditTable() {
  static const Table<TempAccredit> t("T_TEMPACCREDIT", {
      Col<&TempAccredit::id>("F_ID", "id", kKey),
      Col<&TempAccredit::date_time>("F_DATETIME", "dateTime"),
      Col<&TempAccredit::shop_id>("F_SHOPID", "shopId"),
      Col<&TempAccredit::user_id>("F_USERID", "userId"),
      Col<&TempAccredit::user_name>("F_USERNAME", "userName"),
      Col<&TempAccredit::pope_dom_name>("F_POPEDOMNAME", "popeDomName"),
      Col<&TempAccredit::form>("F_FORM", "form"),
      Col<&TempAccredit::summary>("F_SUMMARY", "summary"),
      Col<&TempAccredit::remark>("F_REMARK", "remark"),
      Col<&TempAccredit::accredit_type>("F_ACCREDITTYPE", "accreditType"),
      Col<&TempAccredit::worker_id>("F_WORKERID", "workerId"),
  });
  return t;
}

}  // namespace spa::store

// ---- Queries ----

namespace spa::store {

Result<void> SaveTempSupplement(Db db, const TempSupplement& s) { return TempSupplementTable().Save(db, s); }
Result<TempSupplement> GetTempSupplement(Db db, const std::string& id) { return TempSupplementTable().Get(db, id); }
Result<std::vector<TempSupplement>> ListTempSupplements(Db db, const std::string& shop_id) {
  return TempSupplementTable().ListByShop(db, shop_id);
}
Result<std::size_t> DeleteTempSupplement(Db db, const std::string& id) {
  // This deletes from T_TEMP_SUPPLEMENT alone. Payments, workers and tickets have their own delete
  // functions, which need the same id, so keep it until they have run.
  return TempSupplementTable().DeleteByKey(db, id);
}

Result<void> SaveTempSupplementPayment(Db db, const TempSupplementPayment& p) {
  return TempSupplementPaymentTable().Save(db, p);
}
Result<TempSupplementPayment> GetTempSupplementPayment(Db db, const std::string& id) {
  return TempSupplementPaymentTable().Get(db, id);
}

Result<std::vector<TempSupplementPayment>> ListEffectiveSupplementPayments(Db db, const std::string& supplement_id) {
  // Only the value 1 passes. Of three payments with F_AVAILABLE 1, 0 and NULL, the first alone is
  // returned.
  return TempSupplementPaymentTable().Select(db, "WHERE F_SUPPLEMENTID = :s AND F_AVAILABLE = 1 ORDER BY F_ID",
                                             supplement_id);
}

Result<std::vector<TempSupplementPayment>> ListSupplementPayments(Db db, const std::vector<std::string>& supplement_ids) {
  // No ids means no query, since InList must not be asked for an empty list.
  if (supplement_ids.empty()) return std::vector<TempSupplementPayment>{};
  // Payments are returned whether available or not, unlike in ListEffectiveSupplementPayments.
  // Sorting by supplement first keeps the rows of one supplement together, so a caller can group
  // them in a single pass: asking for B and A gives all rows of A, then all of B. A supplement
  // without payments leaves no trace in the result.
  return stmt::Rows(db, TempSupplementPaymentTable(),
                    "WHERE F_SUPPLEMENTID IN (" + stmt::InList("s", supplement_ids.size()) +
                        ") ORDER BY F_SUPPLEMENTID, F_ID",
                    stmt::InParams(supplement_ids));
}

Result<std::vector<TempSupplementPayment>> ListEffectiveOnlineSupplementPayments(Db db,
                                                                                const std::string& supplement_id) {
  // This is the effective list narrowed to payments that carry an order id, so its rows are always
  // among those of ListEffectiveSupplementPayments for the same supplement.
  return TempSupplementPaymentTable().Select(
      db, "WHERE F_SUPPLEMENTID = :s AND F_AVAILABLE = 1 AND F_VOPPAYORDERID IS NOT NULL ORDER BY F_ID", supplement_id);
}

Result<std::size_t> DeleteTempSupplementPayment(Db db, const std::string& id) {
  return TempSupplementPaymentTable().DeleteByKey(db, id);
}
Result<std::size_t> DeleteSupplementPaymentsBySupplement(Db db, const std::string& supplement_id) {
  // This removes every payment of the supplement, available or not. The column name is a fixed
  // literal because SQL can bind values but not identifiers; never pass outside text in its place.
  return TempSupplementPaymentTable().DeleteBy(db, "F_SUPPLEMENTID", supplement_id);
}
Result<std::size_t> DeleteSupplementPaymentsByOrder(Db db, const std::string& vop_pay_order_id) {
  // The match is on the order id alone, so if payments of several supplements share the order, all
  // of them go.
  return TempSupplementPaymentTable().DeleteBy(db, "F_VOPPAYORDERID", vop_pay_order_id);
}

Result<void> SaveTempSupplementWorker(Db db, const TempSupplementWorker& w) {
  return TempSupplementWorkerTable().Save(db, w);
}
Result<std::vector<TempSupplementWorker>> ListSupplementWorkers(Db db, const std::vector<std::string>& supplement_ids) {
  if (supplement_ids.empty()) return std::vector<TempSupplementWorker>{};
  // The order is by supplement and then by row id, as for payments, so lists fetched for the same
  // ids can be walked side by side.
  return stmt::Rows(db, TempSupplementWorkerTable(),
                    "WHERE F_SUPPLEMENTID IN (" + stmt::InList("s", supplement_ids.size()) +
                        ") ORDER BY F_SUPPLEMENTID, F_ID",
                    stmt::InParams(supplement_ids));
}
Result<std::size_t> DeleteSupplementWorkers(Db db, const std::string& supplement_id) {
  // The rows are found by their parent's id and not by their own key, so one call clears all
  // workers of the supplement.
  return TempSupplementWorkerTable().DeleteBy(db, "F_SUPPLEMENTID", supplement_id);
}

Result<void> SaveTempSupplementTicket(Db db, const TempSupplementTicket& t) {
  return TempSupplementTicketTable().Save(db, t);
}
Result<std::vector<TempSupplementTicket>> ListSupplementTickets(Db db, const std::vector<std::string>& supplement_ids) {
  // The early return keeps "IN ()" out of the SQL; the caller gets an empty success.
  if (supplement_ids.empty()) return std::vector<TempSupplementTicket>{};
  // InList and InParams both work from supplement_ids: three ids give :s0, :s1 and :s2 and three
  // values in the same order. A repeated id adds a placeholder but no second copy of its rows.
  return stmt::Rows(db, TempSupplementTicketTable(),
                    "WHERE F_SUPPLEMENTID IN (" + stmt::InList("s", supplement_ids.size()) +
                        ") ORDER BY F_SUPPLEMENTID, F_ID",
                    stmt::InParams(supplement_ids));
}
Result<std::size_t> DeleteSupplementTickets(Db db, const std::string& supplement_id) {
  // Only the ticket rows of this one supplement go; its payments and workers stay until their own
  // delete functions are called.
  return TempSupplementTicketTable().DeleteBy(db, "F_SUPPLEMENTID", supplement_id);
}

// Insert is used here where the other writes in this file use Save: a log entry is added as a new
// row and is not meant to replace an earlier one. The caller fills in the id beforehand, since the
// record is taken as const and no new key is handed back.
Result<void> AddTempAccreditLog(Db db, const TempAccredit& a) { return TempAccreditTable().Insert(db, a); }

}  // namespace spa::store
