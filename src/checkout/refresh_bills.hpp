#pragma once
// The refresh every payment change ends with: the bills' promotion lines are brought up to
// date, the bills are priced again and the result is stored, then the terminals hear the
// room state notice. The payment operations take it as a function so that they can be
// built and tested without the calculation behind it.
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace spa::checkout {

struct RefreshBillsRequest {
  std::vector<std::string> receive_ids;
  std::string user_id;
  std::string shop_id;
};

using RefreshBillsFn = std::function<Result<void>(const RefreshBillsRequest&)>;

}  // namespace spa::checkout
