#pragma once
// Member card types for the terminals, also with the goods timed cards include.
#include "core/json.hpp"
#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::checkout {

// Every card type with its T_CARDTYPEBYTIME rows ("CardTypeByTimes", each with its goods
// record under "goods"), in the order of the card types.
Result<Json> GetCardTypesBindTime(store::Db db);

}  // namespace spa::checkout
