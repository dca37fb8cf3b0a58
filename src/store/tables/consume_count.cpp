/*
 * Sums the persons served by a shop's bills, split by whether the bill has a checkout. Both public
 * functions run the same joined aggregate and differ only in the time column they filter on. The
 * values are passed without names, so they must follow the order of the placeholders: shop, from,
 * to.
 */
#include "store/tables/consume_count.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

namespace {

const Table<ShopDataCount>& ShopCountQuery() {
  // An item of amount 2 on goods with F_HUMANAMOUNT 1 and two matching assignments adds 4. SUM
  // over no rows is NULL, hence COALESCE.
  static const Table<ShopDataCount> t(
      "T_CONSUMEWORKER w"
      " JOIN T_HEADSHIP h ON h.F_ID = w.F_HEADSHIPID"
      " JOIN T_CONSUME c ON c.F_ID = w.F_CONSUMEID"
      " JOIN T_RECEIVE r ON r.F_ID = c.F_RECEIVEID"
      " JOIN T_GOODS g ON g.F_ID = c.F_GOODSID",
      {
          Col<&ShopDataCount::checkout_amount>(
              "COALESCE(SUM(CASE WHEN r.F_CHECKOUTID IS NOT NULL THEN c.F_AMOUNT * g.F_HUMANAMOUNT ELSE 0 END), 0)",
              "checkoutAmount"),
          Col<&ShopDataCount::no_checkout_amount>(
              "COALESCE(SUM(CASE WHEN r.F_CHECKOUTID IS NULL THEN c.F_AMOUNT * g.F_HUMANAMOUNT ELSE 0 END), 0)",
              "noCheckoutAmount"),
      });
  return t;
}

// Technician assignments (headship type 0) on goods that count persons, of the shop's bills.
constexpr const char* kCounted = "r.F_SHOPID = :shop AND h.F_TYPE = 0 AND g.F_HUMANAMOUNT > 0";

Result<ShopDataCount> One(Result<std::vector<ShopDataCount>> rows) {
  if (!rows) return Fail(rows.error());
  if (rows->empty()) return ShopDataCount{};
  return rows->front();
}

}  // namespace

Json ToJson(const ShopDataCount& c) {
  return Json{{"checkoutAmount", c.checkout_amount}, {"noCheckoutAmount", c.no_checkout_amount}};
}

Result<ShopDataCount> GetShopCount(Db db, const core::Datetime& from, const core::Datetime& to,
                                   const std::string& shop_id) {
  return One(stmt::Rows(db, ShopCountQuery(),
                        std::string("WHERE ") + kCounted + " AND r.F_DATETIME BETWEEN :from AND :to",
                        stmt::Params(shop_id, from, to)));
}

Result<ShopDataCount> GetShopCountByCheckOutTime(Db db, const core::Datetime& from, const core::Datetime& to,
                                                 const std::string& shop_id) {
  // This text continues the FROM clause, so the extra JOIN must precede WHERE. As an inner join it
  // drops bills without a checkout, which leaves noCheckoutAmount at 0.
  return One(stmt::Rows(db, ShopCountQuery(),
                        std::string("JOIN T_CHECKOUT k ON k.F_ID = r.F_CHECKOUTID WHERE ") + kCounted +
                            " AND k.F_DATETIME BETWEEN :from AND :to",
                        stmt::Params(shop_id, from, to)));
}

}  // namespace spa::store
