#include "bill/bill_receive_service.hpp"

#include <chrono>

#include "app/clock.hpp"
#include "bill/bill_consume_service.hpp"
#include "store/auto_id.hpp"
#include "store/tables/room.hpp"

namespace spa::bill {

namespace {


}  // namespace

store::Receive NewReceiveRow(const store::ReceiveDTO& dto, const std::string& id, const core::Datetime& now) {
  store::Receive r;
  r.id = id;
  r.datetime = now;
  r.earnest = 0;
  r.user_id = dto.user_id;
  r.shop_id = dto.shop_id;
  r.amount = 1;
  r.male_amount = 1;
  r.is_stroke_card = 0;
  r.update_time = now;
  r.version = 0;
  r.memorandum = dto.memorandum;
  r.room_id = dto.room_id;
  r.handbrand_id = dto.handbrand_id;
  r.singel_hand_id = dto.singel_hand_id;
  r.minister_id = dto.minister_id;
  r.join_id = dto.group_id;
  return r;
}

Result<void> ApplyReceiveChange(store::Receive& row, const store::ReceiveDTO& dto,
                                const core::Datetime& now) {
  // Told to leave the bill's own columns alone, the call may reach a settled or pre-settled
  // bill too: what it may change there is decided by the opening call (item times only).
  if (dto.is_dont_modify_receive) {
    row.update_time = now;
    return {};
  }
  if (auto r = CheckBillOpen(row); !r) return r;
  if (dto.room_id.empty() && dto.handbrand_id.empty()) return Fail(Error::Validation(kNoRoomNorHandBrand));
  if (row.memorandum != dto.memorandum || row.room_id != dto.room_id ||
      row.handbrand_id != dto.handbrand_id || row.singel_hand_id != dto.singel_hand_id ||
      row.minister_id != dto.minister_id) {
    row.update_time = now;
    row.memorandum = dto.memorandum;
    row.room_id = dto.room_id;
    row.handbrand_id = dto.handbrand_id;
    row.singel_hand_id = dto.singel_hand_id;
    row.minister_id = dto.minister_id;
  }
  return {};
}

std::unique_lock<std::mutex> KeyedLocks::Hold(const std::string& key) {
  std::mutex* m = nullptr;
  {
    std::lock_guard g(mu_);
    auto& slot = locks_[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    m = slot.get();
  }
  return std::unique_lock<std::mutex>(*m);
}

Result<store::Receive> BillReceiveService::AddReceive(store::ReceiveDTO& dto) const {
  if (auto r = checkHandBrand(dto.handbrand_id, ""); !r) return Fail(r.error());
  auto key = store::GetNewStringIDByShop(*db_, store::kReceiveCounter, dto.shop_id, 1);
  if (!key) return Fail(key.error());
  dto.id = *key;
  return NewReceiveRow(dto, *key, app::DatetimeNowToSecond());
}

Result<store::Receive> BillReceiveService::ModifyReceive(const store::ReceiveDTO& dto) const {
  auto row = store::GetReceive(*db_, dto.id);
  if (!row) return Fail(row.error());
  // Settled and pre-settled bills are refused before anything else, unless the request
  // leaves the bill's own columns as they are; so does the hand brand it names, which is then
  // not taken (a settled bill's hand brand may be back in use on another bill).
  if (!dto.is_dont_modify_receive) {
    if (auto r = CheckBillOpen(*row); !r) return Fail(r.error());
    if (auto r = checkHandBrand(dto.handbrand_id, dto.id); !r) return Fail(r.error());
  }
  if (auto r = ApplyReceiveChange(*row, dto, app::DatetimeNowToSecond()); !r) return Fail(r.error());
  return row;
}

Result<void> BillReceiveService::checkHandBrand(const std::string& handbrand_id,
                                                const std::string& own_receive_id) const {
  return CheckHandBrand(*db_, handbrand_id, own_receive_id);
}

Result<void> CheckHandBrand(store::Db db, const std::string& handbrand_id, const std::string& own_receive_id,
                            const std::string& shop_id) {
  if (handbrand_id.empty()) return {};
  auto hb = store::GetHandBrand(db, handbrand_id);
  if (!hb) {
    if (hb.error().IsNotFound()) return Fail(Error::Validation(kUnknownHandBrand));
    return Fail(hb.error());
  }
  if (!shop_id.empty() && hb->shop_id != shop_id) return Fail(Error::Validation(kUnknownHandBrand));
  auto holder = store::GetOpenReceiveByHandBrand(db, handbrand_id);
  if (!holder) {
    if (holder.error().IsNotFound()) return {};
    return Fail(holder.error());
  }
  if (holder->id == own_receive_id) return {};
  return Fail(Error::Conflict(kHandBrandTaken));
}

}  // namespace spa::bill
