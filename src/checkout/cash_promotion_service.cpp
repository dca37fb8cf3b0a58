/*
 * Keeps the promotion line of each bill in step with the promotion that applies to it.
 * RefreshPromotionPayment reads the bills and their lines, lets ChoosePromotion pick by opening
 * time and card type, and collects the differences as PromotionChange entries. Only after all
 * bills are worked out does it open a transaction and apply them, so an error during the reading
 * stage leaves nothing half written.
 */
#include "checkout/cash_promotion_service.hpp"

#include <chrono>

#include "app/clock.hpp"
#include "checkout/line_info.hpp"
#include "core/timeofday.hpp"
#include "store/auto_id.hpp"
#include "store/table_json.hpp"

namespace spa::checkout {
namespace {

std::string TimeOf(const store::OptDatetime& t) {
  return t ? core::FormatTimeOfDay(t->Time()) : std::string();
}


// What one bill's promotion line needs: written (with its key) or removed.
struct PromotionChange {
  std::string receive_id;
  // Empty when the bill's line is kept or no promotion holds. It can be set together with remove,
  // when the first line is rewritten and surplus ones go.
  std::optional<store::ProPaymentList> write;
  std::vector<std::string> remove;  // line ids
};

}  // namespace

std::optional<store::Promotion> ChoosePromotion(const std::vector<store::Promotion>& valid,
                                                const core::Datetime& t, const std::string& card_type_id) {
  const std::string time = core::FormatTimeOfDay(t.Time());
  const store::Promotion* open = nullptr;
  // The semicolons make the search match whole ids: ;A; is found in ;A;B; but not in ;AB;.
  const std::string wanted = ";" + card_type_id + ";";
  for (const auto& p : valid) {
    if (!core::IsMatchTime(time, TimeOf(p.start_period_time), TimeOf(p.end_period_time))) continue;
    // A reserved promotion wins at once, even if an open one came earlier in the list. With open X
    // before Y reserved for A, card type A gets Y and card type B gets X.
    if (!card_type_id.empty() && p.card_type_id.find(wanted) != std::string::npos) return p;
    if (!open && p.card_type_id.empty()) open = &p;
  }
  if (open) return *open;
  return std::nullopt;
}

std::string PromotionLineName(const std::string& receive_id, const std::string& promotion_name) {
  return "促销[" + receive_id + "]:" + promotion_name;
}

Result<void> CashPromotionService::RefreshPromotionPayment(PromotionPaymentDTO dto) const {
  store::Database& db = *db_;
  auto bills = store::ListReceivesByIDs(db, dto.receive_ids);
  if (!bills) return Fail(bills.error());
  // The member of the group decides which card type's promotions apply.
  if (auto top = store::GetTopClientPayment(db, dto.receive_ids)) {
    if (auto member = ReadClientInfo(top->extend_info)) dto.card_type_id = member->card_type_id;
  }

  const core::Datetime now = app::DatetimeNowToSecond();
  std::vector<PromotionChange> changes;
  for (const auto& bill : *bills) {
    auto lines = store::ListPromotionPaymentsByReceiveID(db, bill.id);
    if (!lines) return Fail(lines.error());
    std::optional<store::Promotion> chosen;
    // A bill without an opening time gets no promotion, so the lines it has are removed below.
    if (bill.datetime) {
      auto valid =
          store::ListValidPromotions(db, bill.shop_id.empty() ? dto.shop_id : bill.shop_id, *bill.datetime);
      if (!valid) return Fail(valid.error());
      chosen = ChoosePromotion(*valid, *bill.datetime, dto.card_type_id);
    }
    PromotionChange change;
    change.receive_id = bill.id;
    if (!chosen) {
      for (const auto& l : *lines) change.remove.push_back(l.id);
      if (!change.remove.empty()) changes.push_back(std::move(change));
      continue;
    }
    // One line per bill: a second one (two refreshes racing for a new bill) goes.
    for (std::size_t i = 1; i < lines->size(); ++i) change.remove.push_back((*lines)[i].id);
    // A line already made for this card type is not rewritten and keeps its date; only duplicates
    // behind it are removed.
    if (!lines->empty() && lines->front().card_type_id == dto.card_type_id) {
      if (!change.remove.empty()) changes.push_back(std::move(change));
      continue;
    }
    store::ProPaymentList line;
    if (!lines->empty()) {
      // Starting from the stored line keeps its id, shop and user, so the save reuses that key
      // instead of drawing a new one.
      line = lines->front();
    } else {
      // Keys are drawn before the writing transaction opens.
      auto key = store::GetNewStringIDByShop(db, store::kProPaymentListCounter, dto.shop_id, 1);
      if (!key) return Fail(key.error());
      line.id = *key;
      line.available = 1;
      line.shop_id = dto.shop_id;
      line.user_name = dto.user_id;
    }
    line.type = store::kPayPromotion;
    // A reused line also drops the money and rebate it carried for its former promotion.
    line.money = 0;
    line.rebate = 100;
    line.name = line.remark = PromotionLineName(bill.id, chosen->name);
    // Stores the whole promotion with the line, so the terms it was chosen with can be read from
    // the line itself.
    line.extend_info = store::TableJson(store::PromotionTable(), *chosen).dump();
    line.date_time = now;
    line.card_type_id = dto.card_type_id;
    line.receive_id = bill.id;
    change.write = std::move(line);
    changes.push_back(std::move(change));
  }
  // When every bill is already up to date, no transaction is opened.
  if (changes.empty()) return {};

  auto tx = store::Tx::Begin(db);
  if (!tx) return Fail(tx.error());
  for (const auto& c : changes) {
    if (c.write) {
      if (auto r = store::SaveProPaymentList(*tx, *c.write); !r) return r;  // the guard rolls back
    }
    // A line that cannot be removed stays; the next refresh tries again.
    for (const auto& id : c.remove) (void)store::DeleteProPaymentList(*tx, id);
  }
  return tx->Commit();
}

}  // namespace spa::checkout
