/*
 * Maps tickets, ticket types and online coupons to their structs and runs the queries on them.
 * Each mapping is a function-local static, built on the first call and then shared by the queries
 * of that table. Simple reads, saves and deletes go through the Table object; IN lists and the
 * partial update build their SQL with the stmt helpers. Lookups by several ids return just the
 * rows that exist, so callers must match results by key and not by position.
 */
#include "store/tables/ticket.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

// ---- T_TICKET ----

const Table<Ticket>& TicketTable() {
  // Each entry ties a member to its column and its JSON key. CheckoutUser, ReceiveID and
  // BusinessName start with a capital, unlike the other keys; JSON keys are case-sensitive, so
  // tidying them would change what readers of the JSON see. Text columns other than the key carry
  // kNullable, while numbers and optional dates do not.
  static const Table<Ticket> t("T_TICKET", {
      Col<&Ticket::id>("F_ID", "id", kKey),
      Col<&Ticket::money>("F_MONEY", "money"),
      Col<&Ticket::start_date>("F_STARTDATE", "startDate"),
      Col<&Ticket::end_date>("F_ENDDATE", "endDate"),
      Col<&Ticket::state>("F_STATE", "state"),
      Col<&Ticket::type>("F_TYPE", "type", kNullable),
      Col<&Ticket::send_user>("F_SENDUSER", "sendUser", kNullable),
      Col<&Ticket::send_date>("F_SENDDATE", "sendDate"),
      Col<&Ticket::send_shop_id>("F_SENDSHOPID", "sendShopId", kNullable),
      Col<&Ticket::checkout_id>("F_CHECKOUTID", "checkoutId", kNullable),
      Col<&Ticket::checkout_shop_id>("F_CHECKOUTSHOPID", "checkoutShopId", kNullable),
      Col<&Ticket::checkout_time>("F_CHECKOUTTIME", "checkoutTime"),
      Col<&Ticket::checkout_user>("F_CHECKOUTUSER", "CheckoutUser", kNullable),
      Col<&Ticket::client_id>("F_CLIENTID", "clientId", kNullable),
      Col<&Ticket::phone>("F_PHONE", "phone", kNullable),
      Col<&Ticket::name>("F_NAME", "name", kNullable),
      Col<&Ticket::remark>("F_REMARK", "remark", kNullable),
      Col<&Ticket::snid>("F_SNID", "snid", kNullable),
      Col<&Ticket::shop_id>("F_SHOPID", "shopId", kNullable),
      Col<&Ticket::consume_id>("F_CONSUMEID", "consumeId", kNullable),
      Col<&Ticket::old_money>("F_OLDMONEY", "oldMoney"),
      Col<&Ticket::receive_id>("F_RECEIVEID", "ReceiveID", kNullable),
      Col<&Ticket::open_id>("F_OpenID", "openId", kNullable),
      Col<&Ticket::giving_count>("F_GivingCount", "givingCount"),
      Col<&Ticket::client_promotion_id>("F_ClientPromotionID", "clientPromotionId", kNullable),
      Col<&Ticket::package_ticket_issuing_id>("F_PackageTicketIssuingID", "packageTicketIssuingId", kNullable),
      Col<&Ticket::is_e_coupon>("F_IsECoupon", "isECoupon"),
      Col<&Ticket::buyer_pay_money>("F_BUYERPAYMONEY", "buyerPayMoney"),
      Col<&Ticket::e_coupon_name>("F_ECOUPONNAME", "eCouponName", kNullable),
      Col<&Ticket::e_coupon_item_name>("F_ECOUPONITEMNAME", "eCouponItemName", kNullable),
      Col<&Ticket::business_name>("F_BUSINESSNAME", "BusinessName", kNullable),
  });
  return t;
}

// ---- T_TICKETTYPE ----

const Table<TicketType>& TicketTypeTable() {
  // Unlike in T_TICKET, no column here is marked kNullable, not even the text ones.
  static const Table<TicketType> t("T_TICKETTYPE", {
      Col<&TicketType::id>("F_ID", "id", kKey),
      Col<&TicketType::name>("F_NAME", "name"),
      Col<&TicketType::is_check_shop_id>("F_ISCHECKSHOPID", "isCheckShopID"),
      Col<&TicketType::money>("F_MONEY", "money"),
      Col<&TicketType::cost_type>("F_COSTTYPE", "costType"),
      Col<&TicketType::factor_type>("F_FACTORTYPE", "factorType"),
      Col<&TicketType::consume_type>("F_CONSUMETYPE", "consumeType"),
      Col<&TicketType::is_money_can_rebate>("F_ISMONEYCANREBATE", "isMoneyCanRebate"),
      Col<&TicketType::money_rebate_type>("F_MONEYREBATETYPE", "moneyRebateType"),
      Col<&TicketType::is_gift_voucher>("F_ISGIFTVOUCHER", "isGiftVoucher"),
      Col<&TicketType::giving_count>("F_GivingCount", "givingCount"),
      Col<&TicketType::shop_id>("F_ShopID", "shopId"),
      Col<&TicketType::is_stop>("F_IsStop", "isStop"),
      Col<&TicketType::remark>("F_Remark", "remark"),
  });
  return t;
}

// ---- T_ONLINEECoupon ----

const Table<OnlineECoupon>& OnlineECouponTable() {
  // Apart from F_ID, the columns have the same spelling as their JSON keys, without the F_ prefix.
  // Prices, amounts and useDate are held as strings, so they need converting before any arithmetic
  // or date comparison.
  static const Table<OnlineECoupon> t("T_ONLINEECoupon", {
      Col<&OnlineECoupon::id>("F_ID", "id", kKey),
      Col<&OnlineECoupon::buyer_pay_amount>("buyerPayAmount", "buyerPayAmount"),
      Col<&OnlineECoupon::current_price>("currentPrice", "currentPrice"),
      Col<&OnlineECoupon::discount_amount>("discountAmount", "discountAmount"),
      Col<&OnlineECoupon::item_id>("itemId", "itemId"),
      Col<&OnlineECoupon::item_name>("itemName", "itemName"),
      Col<&OnlineECoupon::koubei_subsidy_amount>("koubeiSubsidyAmount", "koubeiSubsidyAmount"),
      Col<&OnlineECoupon::original_price>("originalPrice", "originalPrice"),
      Col<&OnlineECoupon::receipt_amount>("receiptAmount", "receiptAmount"),
      Col<&OnlineECoupon::request_id>("requestId", "requestId"),
      Col<&OnlineECoupon::ticket_code>("ticketCode", "ticketCode"),
      Col<&OnlineECoupon::ticket_trans_id>("ticketTransId", "ticketTransId"),
      Col<&OnlineECoupon::use_date>("useDate", "useDate"),
      Col<&OnlineECoupon::use_shop_id>("useShopId", "useShopId"),
      Col<&OnlineECoupon::use_shop_name>("useShopName", "useShopName"),
      Col<&OnlineECoupon::error_code>("error_code", "error_code"),
      Col<&OnlineECoupon::error_describe>("error_describe", "error_describe"),
      Col<&OnlineECoupon::datetime>("datetime", "datetime"),
      Col<&OnlineECoupon::user_id>("userId", "userId"),
      Col<&OnlineECoupon::is_done>("isDone", "isDone"),
  });
  return t;
}

}  // namespace spa::store

// ---- Queries ----

namespace spa::store {

// Hands over the whole mapped row; when just the amounts change, UpdateTicketMoney leaves the
// other columns as stored.
Result<void> SaveTicket(Db db, const Ticket& t) { return TicketTable().Save(db, t); }

Result<std::size_t> UpdateTicketMoney(Db db, const Ticket& t) {
  // Values are given without names, so their order must follow :m, :o, :id. Swapping the two
  // amounts would still compile: a ticket with money 30 and old_money 50 must end with F_MONEY 30
  // and F_OLDMONEY 50.
  return stmt::Execute(db, "UPDATE T_TICKET SET F_MONEY = :m, F_OLDMONEY = :o WHERE F_ID = :id",
                       Params(t.money, t.old_money, t.id));
}

Result<std::vector<Ticket>> ListTicketsByIDs(Db db, const std::vector<std::string>& ids) {
  // Without this return the SQL would hold an empty IN list, which standard SQL does not allow.
  if (ids.empty()) return std::vector<Ticket>{};
  // The SQL text depends on the number of ids alone, and the ids travel as parameters, so InList
  // and InParams must be given the same vector. An id listed twice still yields its row once, and
  // the order is by F_ID, not that of the input.
  return stmt::Rows(db, TicketTable(), "WHERE F_ID IN (" + stmt::InList("i", ids.size()) + ") ORDER BY F_ID",
                    stmt::InParams(ids));
}

Result<std::vector<Ticket>> ListTicketsByConsumeIDs(Db db, const std::vector<std::string>& consume_ids) {
  if (consume_ids.empty()) return std::vector<Ticket>{};
  // Sorting by consumption first keeps its tickets together, so a caller can group them in one
  // pass: tickets 7 and 9 of A and 8 of B arrive as 7, 9, 8.
  return stmt::Rows(db, TicketTable(),
                    "WHERE F_CONSUMEID IN (" + stmt::InList("c", consume_ids.size()) + ") ORDER BY F_CONSUMEID, F_ID",
                    stmt::InParams(consume_ids));
}

Result<std::size_t> DeleteTicketsByConsumeID(Db db, const std::string& consume_id) {
  // F_CONSUMEID is not the key, so one call can remove several tickets.
  return TicketTable().DeleteBy(db, "F_CONSUMEID", consume_id);
}

// A missing type is an error here, whereas ListTicketTypesByIDs simply leaves it out.
Result<TicketType> GetTicketType(Db db, const std::string& id) { return TicketTypeTable().Get(db, id); }

Result<std::vector<TicketType>> ListTicketTypesByIDs(Db db, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<TicketType>{};
  return stmt::Rows(db, TicketTypeTable(), "WHERE F_ID IN (" + stmt::InList("i", ids.size()) + ") ORDER BY F_ID",
                    stmt::InParams(ids));
}

Result<std::vector<TicketType>> ListTicketTypes(Db db, const std::string& shop_id) {
  // F_IsStop is not part of the filter, so a caller that cares about is_stop must check it on each
  // row.
  return TicketTypeTable().Select(db, "WHERE F_ShopID = :shop ORDER BY F_ID", shop_id);
}

Result<void> SaveOnlineECoupon(Db db, const OnlineECoupon& c) { return OnlineECouponTable().Save(db, c); }

Result<OnlineECoupon> GetOnlineECouponByCode(Db db, const std::string& code) {
  // ticketCode is not the key, so several records may share a code; the ordering settles which one
  // is returned. With ids 12 and 15 it is 12.
  return OnlineECouponTable().SelectFirst(db, "WHERE ticketCode = :code ORDER BY F_ID", code);
}

}  // namespace spa::store
