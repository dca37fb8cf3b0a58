#include "bill/destine_billing_service.hpp"

#include "core/json_member.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/destine.hpp"
#include "store/tables/member.hpp"

namespace spa::bill {

Result<DestineBillDTO> ReadDestineBill(const Json& j) {
  if (!j.is_object()) return Fail(Error::Internal("json: the body must be an object"));
  DestineBillDTO d;
  for (auto [key, out] : {std::pair<const char*, std::string*>{"id", &d.id},
                          {"goodsId", &d.goods_id},
                          {"roomId", &d.room_id},
                          {"handBrandId", &d.hand_brand_id},
                          {"userId", &d.user_id},
                          {"shopId", &d.shop_id}})
    if (auto r = core::ReadTextMember(j, key, *out); !r) return Fail(r.error());
  if (const Json* list = core::FindMember(j, "workerIds"); list && !list->is_null()) {
    if (!list->is_array()) return Fail(Error::Internal("json: workerIds must be a list"));
    for (const auto& e : *list) {
      if (!e.is_string()) return Fail(Error::Internal("json: workerIds must be texts"));
      d.worker_ids.push_back(e.get<std::string>());
    }
  }
  return d;
}

Result<void> CheckDestineBill(const DestineBillDTO& d) {
  for (const auto* v : {&d.user_id, &d.shop_id})
    if (v->empty() || v->size() > 50) return Fail(Error::Validation("参数不正确"));
  if (d.worker_ids.empty()) return Fail(Error::Validation("参数不正确"));
  return {};
}

void HandleWithDesinte(store::Db db, const store::ReceiveDTO& dto, BillAssistDTO& set) {
  if (dto.destine_id.empty()) return;
  auto d = store::GetDestine(db, dto.destine_id);
  if (!d) return;
  d->state = store::kDestineDone;
  set.Destine = std::move(*d);
}

Result<void> DestineBillingService::Billing(const DestineBillDTO& dto) {
  auto hold = locks_.Hold(dto.shop_id);
  auto destine = store::GetDestine(*db_, dto.id);
  if (!destine) return Fail(Error::Validation(kUnknownDestine));
  if (destine->state != store::kDestineOpen) return Fail(Error::Validation(kDestineNotOpen));
  auto goods = store::GetGoodsByID(*db_, dto.goods_id);
  if (!goods) return Fail(Error::Validation(kDestineBadGoods));
  auto headships = store::ListGoodsDeducts(*db_, dto.goods_id);
  if (!headships) return Fail(Error::Validation(kDestineBadGoods));
  // The grade the queue counts (kind 0): its technicians are the ones the reservation holds.
  const store::GoodsDeduct* headship = nullptr;
  for (const auto& h : *headships)
    if (h.headship_type == 0) {
      headship = &h;
      break;
    }
  if (!headship) return Fail(Error::Validation(kDestineNoTemplate));

  store::ReceiveDTO bill;
  bill.user_id = dto.user_id;
  bill.shop_id = dto.shop_id;
  bill.room_id = dto.room_id;
  bill.handbrand_id = dto.hand_brand_id;
  bill.destine_id = dto.id;
  for (const auto& worker : dto.worker_ids) {
    store::ConsumeDTO item;
    item.goods_id = dto.goods_id;
    item.amount = 1;
    store::ConsumeWorkerDTO clock;
    clock.worker_id = worker;
    clock.headship_id = headship->headship_id;
    clock.headship_name = headship->headship_name;
    clock.is_named = destine->amount == 0 ? 1 : 0;
    item.consume_workers.push_back(std::move(clock));
    bill.consumes.push_back(std::move(item));
  }
  auto opened = add_bill_(std::move(bill));
  if (!opened) return Fail(opened.error());
  return {};
}

}  // namespace spa::bill
