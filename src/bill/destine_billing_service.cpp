/*
 * Turns an open reservation into a bill request and hands it to the injected opening call. Billing
 * only reads the reservation and copies its id into the request. HandleWithDesinte works from that
 * id on the bill's side, placing the reservation, marked done, in the change set so that both are
 * saved together.
 */
#include "bill/destine_billing_service.hpp"

#include "core/record.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/destine.hpp"
#include "store/tables/member.hpp"

namespace spa::bill {

namespace {

const core::Record<DestineBillDTO>& DestineBillRecord() {
  using D = DestineBillDTO;
  static const core::Record<D> r("DestineBillDTO",
                                 {
                                     core::Field<&D::id>("id"),
                                     core::Field<&D::goods_id>("goodsId"),
                                     core::Field<&D::worker_ids>("workerIds"),
                                     core::Field<&D::room_id>("roomId"),
                                     core::Field<&D::hand_brand_id>("handBrandId"),
                                     core::Field<&D::user_id>("userId", core::kRequired, 50),
                                     core::Field<&D::shop_id>("shopId", core::kRequired, 50),
                                 },
                                 true);
  return r;
}

}  // namespace

const core::RecordDoc& DestineBillDoc() { return DestineBillRecord().Doc(); }

Result<DestineBillDTO> ReadDestineBill(const Json& j) {
  DestineBillDTO d;
  if (auto r = DestineBillRecord().ReadInto(j, d); !r) return Fail(r.error());
  return d;
}

Result<void> CheckDestineBill(const DestineBillDTO& d) {
  // Both ids are tested for emptiness and length: 50 characters pass, 51 fail. The worker list is
  // tested too, because an empty one would produce a bill without items.
  for (const auto* v : {&d.user_id, &d.shop_id})
    if (v->empty() || core::CharCount(*v) > 50) return Fail(Error::Validation("参数不正确"));
  if (d.worker_ids.empty()) return Fail(Error::Validation("参数不正确"));
  return {};
}

void HandleWithDesinte(store::Db db, const store::ReceiveDTO& dto, BillAssistDTO& set) {
  // A bill without a reservation passes through untouched, and so does one whose reservation
  // cannot be read; neither stops the bill.
  if (dto.destine_id.empty()) return;
  auto d = store::GetDestine(db, dto.destine_id);
  if (!d) return;
  d->state = store::kDestineDone;
  set.Destine = std::move(*d);
}

Result<void> DestineBillingService::Billing(const DestineBillDTO& dto) {
  // Held until the function returns, so the state check and the opening of the bill form one step
  // per shop. A second request for the same reservation waits, then finds it done and gets
  // kDestineNotOpen.
  auto hold = locks_.Hold(dto.shop_id);
  auto destine = store::GetDestine(*db_, dto.id);
  if (!destine) return Fail(Error::Validation(kUnknownDestine));
  if (destine->state != store::kDestineOpen) return Fail(Error::Validation(kDestineNotOpen));
  auto goods = store::GetGoodsByID(*db_, dto.goods_id);
  if (!goods) return Fail(Error::Validation(kDestineBadGoods));
  auto headships = store::ListGoodsDeducts(*db_, dto.goods_id);
  // This pointer refers into *headships, which must stay alive and unchanged until the clocks are
  // filled. The first row of kind 0 wins, in the order the query returned them.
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
  // This id is what links the bill to the reservation; without it the reservation would stay open
  // and could be billed again.
  bill.destine_id = dto.id;
  // Three worker ids give three items of amount 1, each with one clock, and not one item with
  // three clocks.
  for (const auto& worker : dto.worker_ids) {
    store::ConsumeDTO item;
    item.goods_id = dto.goods_id;
    item.amount = 1;
    store::ConsumeWorkerDTO clock;
    clock.worker_id = worker;
    clock.headship_id = headship->headship_id;
    clock.headship_name = headship->headship_name;
    // A reservation with amount 0 marks its clocks as named (1); an amount of 2, for example,
    // gives 0.
    clock.is_named = destine->amount == 0 ? 1 : 0;
    item.consume_workers.push_back(std::move(clock));
    bill.consumes.push_back(std::move(item));
  }
  auto opened = add_bill_(std::move(bill));
  if (!opened) return Fail(opened.error());
  return {};
}

}  // namespace spa::bill
