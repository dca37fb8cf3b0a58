#pragma once
// Head counts of a shop's bills: persons served (item quantity times the goods' persons per
// unit, once per technician assignment of the item) in a time window.
#include <string>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "store/database.hpp"

namespace spa::store {

struct ShopDataCount {
  double checkout_amount = 0;     // persons of checked-out bills
  double no_checkout_amount = 0;  // persons of open bills
};
Json ToJson(const ShopDataCount& c);

// Bills opened between from and to.
Result<ShopDataCount> GetShopCount(Db db, const core::Datetime& from, const core::Datetime& to,
                                   const std::string& shop_id);
// Bills checked out between from and to (so open bills count nothing here).
Result<ShopDataCount> GetShopCountByCheckOutTime(Db db, const core::Datetime& from, const core::Datetime& to,
                                                 const std::string& shop_id);

}  // namespace spa::store
