/*
 * Maps payment lines, checkouts, checkout payments, checkout types and credit records to their SQL
 * tables, and runs the queries the rest of the program makes on them. Each table has one accessor
 * that holds its column map, and the query functions hand that map either to its own methods
 * (Save, Get, Select, DeleteByKey) or, where the FROM text, an IN list or a partial update is
 * written by hand, to the stmt helpers. Values travel as bound parameters, never as SQL text, and
 * are supplied in the order their placeholders appear. Payment lines reach a bill in T_RECEIVE by
 * three routes: a shared F_PAYID, a consumption of the bill, or the bill's own key. Nothing here
 * groups calls into a transaction, so a caller that changes a checkout together with its payments
 * makes separate calls on the same Db.
 */
#include "store/tables/checkout.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

// ---- T_PROPAYMENTLIST ----

const Table<ProPaymentList>& ProPaymentListTable() {
  // Built on the first call and kept until the program ends, so the returned reference can be held
  // freely; C++ guarantees that concurrent first calls build it once. Each entry ties a member to
  // its column and to a second, outward name. Those outward names are spelled per table (clientID
  // here, clientId in T_CHECKOUT), so an entry copied from another table needs its spelling
  // checked.
  static const Table<ProPaymentList> t("T_PROPAYMENTLIST", {
      Col<&ProPaymentList::id>("F_ID", "id", kKey),
      Col<&ProPaymentList::pay_id>("F_PAYID", "payID"),
      Col<&ProPaymentList::type>("F_TYPE", "type"),
      Col<&ProPaymentList::client_id>("F_CLIENTID", "clientID"),
      Col<&ProPaymentList::ticket_type>("F_TICKETTYPE", "ticketType"),
      Col<&ProPaymentList::money>("F_MONEY", "money"),
      Col<&ProPaymentList::receive_id>("F_RECEIVEID", "receiveID"),
      Col<&ProPaymentList::consume_id>("F_CONSUMEID", "consumeID"),
      Col<&ProPaymentList::rebate>("F_REBATE", "rebate"),
      Col<&ProPaymentList::online_client_id>("F_ONLINECLIENTID", "onlineClientID"),
      Col<&ProPaymentList::is_read_card>("F_ISREADCARD", "isReadCard"),
      Col<&ProPaymentList::open_id>("F_OPENID", "openID"),
      Col<&ProPaymentList::is_time>("F_ISTIME", "isTime"),
      Col<&ProPaymentList::date_time>("F_DATETIME", "dateTime"),
      Col<&ProPaymentList::shop_id>("F_SHOPID", "shopID"),
      Col<&ProPaymentList::time_goods_id>("F_TIMEGOODSID", "timeGoodsID"),
      Col<&ProPaymentList::time_goods_count>("F_TIMEGOODSCOUNT", "timeGoodsCount"),
      Col<&ProPaymentList::remark>("F_REMARK", "remark"),
      Col<&ProPaymentList::on_line_pay_id>("F_ONLINEPAYID", "onLinePayID"),
      Col<&ProPaymentList::name>("F_NAME", "name"),
      Col<&ProPaymentList::ticket_id>("F_TICKETID", "ticketID"),
      Col<&ProPaymentList::on_line_pay_type>("F_ONLINEPAYTYPE", "onLinePayType"),
      Col<&ProPaymentList::key_id>("F_KEYID", "keyID"),
      Col<&ProPaymentList::value>("F_VALUE", "value"),
      Col<&ProPaymentList::ticket_consume_type>("F_TICKETCONSUMETYPE", "ticketConsumeType"),
      Col<&ProPaymentList::client_can_cost_money>("F_CLIENTCANCOSTMONEY", "clientCanCostMoney"),
      Col<&ProPaymentList::client_actual_rebate>("F_CLIENTACTUALREBATE", "clientActualRebate"),
      Col<&ProPaymentList::ticket_type_id>("F_TICKETTYPEID", "ticketTypeID"),
      Col<&ProPaymentList::prior_checkout_id>("F_PRIORCHECKOUTID", "priorCheckoutID"),
      Col<&ProPaymentList::user_name>("F_USERNAME", "userName"),
      Col<&ProPaymentList::available>("F_AVAILABLE", "available"),
      Col<&ProPaymentList::extend_info>("F_EXTENDINFO", "extendInfo"),
      Col<&ProPaymentList::money_log_id>("F_MONEYLOGID", "moneyLogId"),
      Col<&ProPaymentList::cancel_money_log_id>("F_CANCELMONEYLOGID", "cancelMoneyLogId"),
      Col<&ProPaymentList::ticket_operation_type>("F_TicketOperationType", "ticketOperationType"),
      Col<&ProPaymentList::discount_operation_type>("F_DiscountOperationType", "discountOperationType"),
      Col<&ProPaymentList::ticket_snid>("F_TICKETSNID", "ticketSNID"),
      Col<&ProPaymentList::card_type_id>("F_CARDTYPEID", "cardTypeID"),
      Col<&ProPaymentList::rebate_money>("F_REBATEMONEY", "rebateMoney"),
      Col<&ProPaymentList::client_fact_money>("F_CLIENTFACTMONEY", "clientFactMoney"),
      Col<&ProPaymentList::client_present_money>("F_CLIENTPRESENTMONEY", "clientPresentMoney"),
      Col<&ProPaymentList::vop_pay_order_id>("F_VOPPAYORDERID", "vopPayOrderId"),
  });
  return t;
}

// ---- T_CHECKOUT ----

const Table<Checkout>& CheckoutTable() {
  // The kNullable flag sits on references, texts and codes such as the client, room and remark,
  // while the amounts carry none. The plural receive_ids maps to the singular column F_RECEIVEID,
  // and the outward name PayId starts with a capital, unlike the others in this map.
  static const Table<Checkout> t("T_CHECKOUT", {
      Col<&Checkout::id>("F_ID", "id", kKey),
      Col<&Checkout::datetime>("F_DATETIME", "datetime"),
      Col<&Checkout::consume>("F_CONSUME", "consume"),
      Col<&Checkout::earnest>("F_EARNEST", "earnest"),
      Col<&Checkout::rebate>("F_REBATE", "rebate"),
      Col<&Checkout::rebate_money>("F_REBATEMONEY", "rebateMoney"),
      Col<&Checkout::oddment>("F_ODDMENT", "oddment"),
      Col<&Checkout::gathering>("F_GATHERING", "gathering"),
      Col<&Checkout::client_id>("F_CLIENTID", "clientId", kNullable),
      Col<&Checkout::remark>("F_REMARK", "remark", kNullable),
      Col<&Checkout::type>("F_TYPE", "type", kNullable),
      Col<&Checkout::user_id>("F_USERID", "userId", kNullable),
      Col<&Checkout::ticket>("F_TICKET", "ticket"),
      Col<&Checkout::shop_id>("F_SHOPID", "shopId", kNullable),
      Col<&Checkout::effect>("F_EFFECT", "effect", kNullable),
      Col<&Checkout::integral>("F_INTEGRAL", "integral"),
      Col<&Checkout::transmit_group>("F_TRANSMITGROUP", "transmitGroup", kNullable),
      Col<&Checkout::introducer_id>("F_INTRODUCERID", "introducerId", kNullable),
      Col<&Checkout::introducer_integral>("F_INTRODUCERINTEGRAL", "introducerIntegral"),
      Col<&Checkout::other_info>("F_OTHERINFO", "otherInfo", kNullable),
      Col<&Checkout::receive_ids>("F_RECEIVEID", "receiveIds", kNullable),
      Col<&Checkout::client_rebate>("F_CLIENTREBATE", "clientRebate"),
      Col<&Checkout::supplement_money>("F_SUPPLEMENTMONEY", "supplementMoney"),
      Col<&Checkout::client_can_cost_money>("F_CLIENTCANCOSTMONEY", "clientCanCostMoney"),
      Col<&Checkout::gathering_sum>("F_GATHERINGSUM", "gatheringSum"),
      Col<&Checkout::room_id>("F_ROOMID", "roomId", kNullable),
      Col<&Checkout::handbrand_id>("F_HANDBRANDID", "handbrandId", kNullable),
      Col<&Checkout::supplement_auto_id>("F_SUPPLEMENTAUTOID", "supplementAutoId", kNullable),
      Col<&Checkout::handwork_id>("F_HANDWORKID", "handworkId", kNullable),
      Col<&Checkout::is_stroke_card>("F_ISSTROKECARD", "isStrokeCard"),
      Col<&Checkout::is_data_up_load>("F_ISDATAUPLOAD", "isDataUpLoad"),
      Col<&Checkout::is_package>("F_ISPACKAGE", "isPackage"),
      Col<&Checkout::is_checked>("F_ISCHECKED", "isChecked"),
      Col<&Checkout::last_date>("F_LASTDATE", "lastDate"),
      Col<&Checkout::expense_card_id>("F_ExpenseCardID", "expenseCardID", kNullable),
      Col<&Checkout::expense_card_code>("F_ExpenseCardCode", "expenseCardCode", kNullable),
      Col<&Checkout::pay_id>("F_PAYID", "PayId", kNullable),
  });
  return t;
}

// ---- T_CHECKOUTPAYMENT ----

const Table<CheckoutPayment>& CheckoutPaymentTable() {
  // A checkout can have several of these rows, tied to it by F_CHECKOUTID; ListCheckoutPayments
  // and DeleteCheckoutPayments both work through that column rather than the row key. Only the
  // client and the introducer are marked nullable.
  static const Table<CheckoutPayment> t("T_CHECKOUTPAYMENT", {
      Col<&CheckoutPayment::id>("F_ID", "id", kKey),
      Col<&CheckoutPayment::checkout_id>("F_CHECKOUTID", "checkoutId"),
      Col<&CheckoutPayment::type>("F_TYPE", "type"),
      Col<&CheckoutPayment::gathering>("F_GATHERING", "gathering"),
      Col<&CheckoutPayment::client_id>("F_CLIENTID", "clientId", kNullable),
      Col<&CheckoutPayment::integral>("F_INTEGRAL", "integral"),
      Col<&CheckoutPayment::introducer_id>("F_INTRODUCERID", "introducerId", kNullable),
      Col<&CheckoutPayment::introducer_integral>("F_INTRODUCERINTEGRAL", "introducerIntegral"),
      Col<&CheckoutPayment::client_can_cost_money>("F_CLIENTCANCOSTMONEY", "clientCanCostMoney"),
      Col<&CheckoutPayment::client_fact_money>("F_CLIENTFACTMONEY", "clientFactMoney"),
      Col<&CheckoutPayment::client_present_money>("F_CLIENTPRESENTMONEY", "clientPresentMoney"),
  });
  return t;
}

// ---- T_CHECKOUTTYPE ----

const Table<CheckoutType>& CheckoutTypeTable() {
  // is_reckon_in_bussion maps to F_ReckonInBussion, without the "Is" that the other flag columns
  // of this shape have. ListRechargeTypes and ListMoneyTypes write F_IsStop, F_OrderID and
  // F_ReckonInBussion out in their SQL, so renaming a column means changing both places.
  static const Table<CheckoutType> t("T_CHECKOUTTYPE", {
      Col<&CheckoutType::id>("F_ID", "id", kKey),
      Col<&CheckoutType::name>("F_NAME", "name"),
      Col<&CheckoutType::order_id>("F_OrderID", "orderId"),
      Col<&CheckoutType::is_stop>("F_IsStop", "isStop"),
      Col<&CheckoutType::is_supplent>("F_IsSupplent", "isSupplent"),
      Col<&CheckoutType::is_checkout>("F_IsCheckout", "isCheckout"),
      Col<&CheckoutType::is_need_authorize>("F_IsNeedAuthorize", "isNeedAuthorize"),
      Col<&CheckoutType::is_reckon_in_bussion>("F_ReckonInBussion", "isReckonInBussion"),
      Col<&CheckoutType::can_modify_money>("F_CanModifyMoney", "canModifyMoney"),
  });
  return t;
}

// ---- T_CREDITINFO ----

const Table<CreditInfo>& CreditInfoTable() {
  // Apart from the key, the time and the amount, every column is marked nullable, so a record need
  // not be linked to a payment, a checkout or a repayment.
  static const Table<CreditInfo> t("T_CREDITINFO", {
      Col<&CreditInfo::id>("F_ID", "id", kKey),
      Col<&CreditInfo::datetime>("F_DATETIME", "datetime"),
      Col<&CreditInfo::user_info_id>("F_USERINFOID", "userInfoID", kNullable),
      Col<&CreditInfo::pay_id>("F_PAYID", "payID", kNullable),
      Col<&CreditInfo::checkout_id>("F_CHECKOUTID", "checkoutId", kNullable),
      Col<&CreditInfo::money>("F_MONEY", "money"),
      Col<&CreditInfo::state>("F_STATE", "state", kNullable),
      Col<&CreditInfo::user_id>("F_USERID", "userId", kNullable),
      Col<&CreditInfo::remark>("F_REMARK", "remark", kNullable),
      Col<&CreditInfo::re_payment_info_id>("F_REPAYMENTINFOID", "rePaymentInfoID", kNullable),
      Col<&CreditInfo::shop_id>("F_SHOPID", "shopId", kNullable),
  });
  return t;
}

}  // namespace spa::store

// ---- Queries ----

namespace spa::store {

namespace {

// The lines' table with the read hint SQL Server's payment reads take.
std::string PaymentsNoLock(const Dialect& d) { return "T_PROPAYMENTLIST" + d.NoLock(); }
}  // namespace

Result<void> SaveProPaymentList(Db db, const ProPaymentList& p) { return ProPaymentListTable().Save(db, p); }
Result<std::size_t> DeleteProPaymentList(Db db, const std::string& id) {
  return ProPaymentListTable().DeleteByKey(db, id);
}

// Writes just the two amounts, so any other changed field of p is ignored, and columns that
// someone else has updated since p was read keep their values. The parameters follow the
// statement's order: money, rebate money, then the key. A key that matches no row changes nothing.
Result<std::size_t> UpdateProPaymentMoney(Db db, const ProPaymentList& p) {
  return stmt::Execute(db, "UPDATE T_PROPAYMENTLIST SET F_MONEY = :m, F_REBATEMONEY = :r WHERE F_ID = :id",
                       Params(p.money, p.rebate_money, p.id));
}

// Reads with the SQL Server hint, so there it may see changes that are not yet committed. A
// missing line is not an error: the caller gets a successful result holding a default-constructed
// record and has to tell that from a real one.
Result<ProPaymentList> GetProPaymentList(Db db, const std::string& id) {
  // RowsFrom takes the whole FROM text, table name included, which is how the hint gets between
  // the table and the WHERE; the leading space keeps the two apart.
  auto rows = stmt::RowsFrom(db, ProPaymentListTable(), PaymentsNoLock(db.dialect()) + " WHERE F_ID = :id", Params(id));
  if (!rows) return Fail(rows.error());
  if (rows->empty()) return ProPaymentList{};
  // The rows belong to this function, so the first can be moved out instead of copied.
  return std::move(rows->front());
}

// Sorting by time and then by key keeps the order stable when several lines carry the same time.
// The other payment line lists sort the same way.
Result<std::vector<ProPaymentList>> ListProPaymentsByPayID(Db db, const std::string& pay_id) {
  return ProPaymentListTable().Select(db, "WHERE F_PAYID = :pay ORDER BY F_DATETIME, F_ID", pay_id);
}

// A consumption can have several lines; the earliest wins, and of lines with equal times the one
// with the lowest key, so repeated calls on unchanged data agree.
Result<ProPaymentList> GetFirstProPaymentByConsumeID(Db db, const std::string& consume_id) {
  return ProPaymentListTable().SelectFirst(db, "WHERE F_CONSUMEID = :c ORDER BY F_DATETIME, F_ID", consume_id);
}

// Matches the bill key stored on the line itself. Promotion lines tied to the bill only through
// its payment key or a consumption are not returned; ListProPaymentsByReceiveIDs covers those
// routes.
Result<std::vector<ProPaymentList>> ListPromotionPaymentsByReceiveID(Db db, const std::string& receive_id) {
  return ProPaymentListTable().Select(db, "WHERE F_RECEIVEID = :r AND F_TYPE = :t ORDER BY F_DATETIME, F_ID",
                                      receive_id, kPayPromotion);
}

// Needs both keys to match, so other members' card lines within the same payment stay out.
Result<std::vector<ProPaymentList>> ListMemberCardPayments(Db db, const std::string& pay_id, const std::string& client_id) {
  return ProPaymentListTable().Select(
      db, "WHERE F_PAYID = :pay AND F_CLIENTID = :client AND F_TYPE = :t ORDER BY F_DATETIME, F_ID", pay_id, client_id,
      kPayMemberCard);
}

// The same discount lines as ListDiscountsByTicketID, picked by the member they belong to instead
// of by the ticket.
Result<std::vector<ProPaymentList>> ListDiscountsByClientID(Db db, const std::string& pay_id,
                                                            const std::string& client_id) {
  return ProPaymentListTable().Select(
      db, "WHERE F_PAYID = :pay AND F_CLIENTID = :client AND F_TYPE = :t ORDER BY F_DATETIME, F_ID", pay_id, client_id,
      kPayDiscount);
}

// Matches on F_TICKETID, the ticket itself, and not on F_TICKETTYPEID, which the table keeps
// separately.
Result<std::vector<ProPaymentList>> ListDiscountsByTicketID(Db db, const std::string& pay_id,
                                                            const std::string& ticket_id) {
  return ProPaymentListTable().Select(
      db, "WHERE F_PAYID = :pay AND F_TICKETID = :ticket AND F_TYPE = :t ORDER BY F_DATETIME, F_ID", pay_id, ticket_id,
      kPayDiscount);
}

// Takes the line type from the caller, unlike the discount lists above, which fix it, and narrows
// by the discount operation as well. Like GetProPaymentList it goes through RowsFrom to carry the
// read hint.
Result<std::vector<ProPaymentList>> ListProPaymentsByTypeAndDiscountOperation(Db db, const std::string& pay_id, int type,
                                                                              int discount_operation_type) {
  return stmt::RowsFrom(db, ProPaymentListTable(),
                        PaymentsNoLock(db.dialect()) +
                            " WHERE F_PAYID = :pay AND F_TYPE = :t AND F_DiscountOperationType = :op ORDER BY "
                            "F_DATETIME, F_ID",
                        Params(pay_id, type, discount_operation_type));
}

namespace {
// " IN (:r0, ...)" three times over the same bills, for the three ways a line belongs to them.
std::string LinesOfReceives(std::size_t n) {
  // Yields one condition, the payment key route; callers add the others. It uses the placeholder
  // prefix "a", so a caller must put other names on its own placeholders and, as this text comes
  // first, bind these n keys first. Bills without a payment key are left out, so they cannot pull
  // in unrelated lines whose own payment key is blank. It holds no top-level OR, which is why
  // GetTopClientPayment can append AND conditions without parentheses.
  return "F_PAYID IN (SELECT r.F_PAYID FROM T_RECEIVE r WHERE r.F_ID IN (" + stmt::InList("a", n) +
         ") AND r.F_PAYID IS NOT NULL AND r.F_PAYID <> '')";
}
}  // namespace

// Gathers the lines of the given bills by all three routes. The routes are joined with OR in a
// single SELECT, so a line that matches by more than one of them still comes back once.
Result<std::vector<ProPaymentList>> ListProPaymentsByReceiveIDs(Db db, const std::vector<std::string>& receive_ids) {
  // Without keys the IN lists would be empty, which SQL Server rejects as a syntax error.
  if (receive_ids.empty()) return std::vector<ProPaymentList>{};
  auto n = receive_ids.size();
  std::vector<Param> p;
  // The same keys are bound once per IN list. For bills X and Y the values are X, Y, X, Y, X, Y,
  // filling the "a", "b" and "c" placeholders in turn; a fourth list would need a fourth pass.
  for (int i = 0; i < 3; ++i) stmt::AddParams(p, receive_ids);
  return stmt::Rows(db, ProPaymentListTable(),
                    "WHERE " + LinesOfReceives(n) +
                        " OR F_CONSUMEID IN (SELECT c.F_ID FROM T_CONSUME c WHERE c.F_RECEIVEID IN (" +
                        stmt::InList("b", n) + ")) OR F_RECEIVEID IN (" + stmt::InList("c", n) +
                        ") ORDER BY F_DATETIME, F_ID",
                    std::move(p));
}

// Finds the earliest line that names a client among the member card, discount and present lines of
// the bills' payments. It follows the payment key route alone, so lines tied to a bill only by
// consumption or bill key do not count. An empty list is reported as not found, whereas
// ListProPaymentsByReceiveIDs answers it with an empty result.
Result<ProPaymentList> GetTopClientPayment(Db db, const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return Fail(Error::NotFound("record not found"));
  auto p = stmt::InParams(receive_ids);
  // The kinds go in after the bill keys because :k1 to :k3 stand after the IN list in the text.
  // With two bills that makes five values: two keys, then three kinds. Adding a kind means adding
  // a placeholder below as well.
  for (int k : {kPayMemberCard, kPayDiscount, kPayPresent}) p.push_back(MakeParam(k));
  return stmt::FirstRow(db, ProPaymentListTable(),
                        "WHERE " + LinesOfReceives(receive_ids.size()) +
                            " AND F_TYPE IN (:k1, :k2, :k3) AND F_CLIENTID IS NOT NULL AND F_CLIENTID <> '' "
                            "ORDER BY F_DATETIME, F_ID",
                        std::move(p));
}

// Sums, per room, the payment lines taken for the shop's bills that have no checkout yet. The join
// drops rooms without any line, and since line types are not filtered, discounts and promotions
// are summed too.
Result<std::vector<RoomRepay>> ListRoomRepays(Db db, const std::string& shop_id) {
  // The map describes a query rather than a stored table, so it serves reading alone. DISTINCT
  // matters: if two open bills of a room share a payment with lines of 100 and 50, the pair of
  // room and payment appears once and the sum is 150; without it each line would join twice and
  // give 300. The COUNT(*) behind room_count counts joined lines, 2 in this case. A payment shared
  // by bills in two rooms counts in full for both.
  static const Table<RoomRepay> t(
      "T_PROPAYMENTLIST p JOIN (SELECT DISTINCT F_ROOMID, F_PAYID FROM T_RECEIVE WHERE F_SHOPID = :shop AND "
      "F_CHECKOUTID IS NULL AND F_PAYID IS NOT NULL AND F_PAYID <> '') r ON r.F_PAYID = p.F_PAYID",
      {
          Col<&RoomRepay::room_id>("r.F_ROOMID", "roomId"),
          Col<&RoomRepay::pre_pay_money>("SUM(p.F_MONEY)", "prePayMoney"),
          Col<&RoomRepay::room_count>("COUNT(*)", "roomCount"),
      });
  // The shop and open-bill conditions already sit in the subquery, so the tail starts at GROUP BY,
  // which the SUM and COUNT columns need beside the plain room column.
  return stmt::Rows(db, t, "GROUP BY r.F_ROOMID ORDER BY r.F_ROOMID", Params(shop_id));
}

Result<void> SaveCheckout(Db db, const Checkout& c) { return CheckoutTable().Save(db, c); }
Result<Checkout> GetCheckout(Db db, const std::string& id) { return CheckoutTable().Get(db, id); }
// Addresses the T_CHECKOUT row by its key; the payment rows have their own call,
// DeleteCheckoutPayments.
Result<std::size_t> DeleteCheckout(Db db, const std::string& id) { return CheckoutTable().DeleteByKey(db, id); }
// Counts the bills whose F_CHECKOUTID still points at this checkout, and gives 0 when none does.
// It is the same column that ListRoomRepays requires to be NULL for an open bill.
Result<std::int64_t> CountReceivesOfCheckout(Db db, const std::string& checkout_id) {
  return stmt::Number(db, "SELECT COUNT(*) FROM T_RECEIVE WHERE F_CHECKOUTID = :id", Params(checkout_id));
}

Result<void> SaveCheckoutPayment(Db db, const CheckoutPayment& p) { return CheckoutPaymentTable().Save(db, p); }
Result<std::vector<CheckoutPayment>> ListCheckoutPayments(Db db, const std::string& checkout_id) {
  return CheckoutPaymentTable().Select(db, "WHERE F_CHECKOUTID = :c ORDER BY F_ID", checkout_id);
}
Result<std::size_t> DeleteCheckoutPayments(Db db, const std::string& checkout_id) {
  // Deletes by the checkout's key, not the payment's, so all payments of that checkout go in one
  // statement.
  return CheckoutPaymentTable().DeleteBy(db, "F_CHECKOUTID", checkout_id);
}

// Keeps the types that are not stopped, in their configured order, with the key settling equal
// order numbers. The is_supplent and is_checkout flags play no part in the choice.
Result<std::vector<CheckoutType>> ListRechargeTypes(Db db) {
  return CheckoutTypeTable().Select(db, "WHERE F_IsStop = 0 ORDER BY F_OrderID, F_ID");
}

// Selects on the F_ReckonInBussion flag alone, so a stopped type that carries it is listed as
// well.
Result<std::vector<CheckoutType>> ListMoneyTypes(Db db) {
  return CheckoutTypeTable().Select(db, "WHERE F_ReckonInBussion = 1 ORDER BY F_OrderID, F_ID");
}

Result<void> SaveCreditInfo(Db db, const CreditInfo& c) { return CreditInfoTable().Save(db, c); }
Result<std::size_t> DeleteCreditInfo(Db db, const std::string& id) { return CreditInfoTable().DeleteByKey(db, id); }
// Rows come back by key, not in the order of ids. A repeated id yields its row once, and an id
// without a row is skipped silently, so the result can be shorter than the list and must not be
// matched to it by position.
Result<std::vector<CreditInfo>> ListCreditInfos(Db db, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<CreditInfo>{};
  return stmt::Rows(db, CreditInfoTable(), "WHERE F_ID IN (" + stmt::InList("i", ids.size()) + ") ORDER BY F_ID",
                    stmt::InParams(ids));
}

}  // namespace spa::store
