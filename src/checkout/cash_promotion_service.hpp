#pragma once
// The promotion lines of bills: each open bill carries at most one line of kind 3 naming the
// promotion that holds for its opening time and the member's card type. The refresh of the
// bills after every payment change brings them up to date before pricing.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/member.hpp"

namespace spa::checkout {

// The promotion for a bill opened at t, from the shop's promotions valid on that day (as
// ListValidPromotions reads them, by key): only those whose daily period holds t's time of
// day count; the first one open to every card type is chosen, unless a card type is known
// and a promotion reserved for it (";A;B;" lists) comes first among the reserved ones.
std::optional<store::Promotion> ChoosePromotion(const std::vector<store::Promotion>& valid,
                                                const core::Datetime& t, const std::string& card_type_id);

// The line text of a bill's promotion: 促销[<bill>]:<promotion name>.
std::string PromotionLineName(const std::string& receive_id, const std::string& promotion_name);

struct PromotionPaymentDTO {
  std::vector<std::string> receive_ids;
  std::string user_id;
  std::string shop_id;
  std::string card_type_id;  // filled from the bills' member line
};

class CashPromotionService {
 public:
  explicit CashPromotionService(std::shared_ptr<store::Database> db) : db_(std::move(db)) {}

  // Writes a bill's promotion line when a promotion holds and the bill has none yet or one
  // chosen for another card type; removes it when none holds. Reads and keys come first,
  // the writes of all bills go in one transaction; a failing read of the bills or a failing
  // write is returned and leaves the lines as they were.
  Result<void> RefreshPromotionPayment(PromotionPaymentDTO dto) const;

 private:
  std::shared_ptr<store::Database> db_;
};

}  // namespace spa::checkout
