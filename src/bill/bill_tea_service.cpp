/*
 * Handles the tea lines of a bill, free or charged: adding free ones as a bill is opened or
 * extended, delivering one, deleting one, and delivering what waits in a room. A delivery reads
 * the row, stamps its end time and collects it in a BillAssistDTO, which SaveBill then writes.
 * ModifyTea reads the shop's settings first, then runs one operation in one transaction; an error
 * from a helper leaves it uncommitted. The change-log rows belong to that transaction, while the
 * board notice follows the commit. AddTeaConsume instead fills its caller's change set and leaves
 * the saving to the caller.
 */
#include "bill/bill_tea_service.hpp"

#include <algorithm>
#include <chrono>

#include "app/clock.hpp"
#include "bill/bill_query_service.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "messaging/async_task_service.hpp"
#include "queue/queue_parameter.hpp"
#include "store/auto_id.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/room.hpp"
#include "store/tables/update_log.hpp"

namespace spa::bill {
namespace {


// One tea line as the change log names it.
struct TeaLine {
  std::string id;
  // Selects the table that id belongs to: kTeaFree means a GratistConsume row, kTeaCharged a
  // Consume row.
  int type = kTeaFree;
  std::string receive_id;
};

// The change-log row of a tea line, on the operation's transaction.
Result<void> AppendUpdateLog(store::Db db, const BillTeaDTO& d, const TeaLine& line, const store::Receive& bill,
                             const std::string& goods_id, const char* operation, core::Datetime now) {
  store::UpdateLog log;
  if (!bill.room_id.empty())
    if (auto r = store::GetRoom(db, bill.room_id)) log.room_id = r->id;  // failed reads leave it empty
  if (!bill.handbrand_id.empty())
    if (auto h = store::GetHandBrand(db, bill.handbrand_id)) log.hand_brand_id = h->id;
  // The remark needs the goods name, so unlike the room and hand brand reads above, a failed read
  // here is an error and keeps the delivery or deletion from being committed.
  auto goods = store::GetGoodsByID(db, goods_id);
  if (!goods) return Fail(goods.error());
  log.table_name = line.type == kTeaCharged ? "T_CONSUME" : "T_GRATISTCONSUME";
  log.key_id = line.id;
  log.consume_id = line.id;
  log.receive_id = line.receive_id;
  log.shop_id = d.shop_id;
  // The operator name in extend_worker_id wins; the request's user_id stands in when it is empty.
  log.user_name = d.extend_worker_id.empty() ? d.user_id : d.extend_worker_id;
  log.operation = operation;
  log.remark = "送茶水：" + goods->name;
  log.platform_type = d.platform_type.empty() ? "录单台" : d.platform_type;
  log.is_upload = 0;
  log.date_time = now;
  return store::SaveUpdateLog(db, log);
}

// Replaces the store's not-found error with one that names the bill key; other errors pass through
// unchanged.
Result<store::Receive> ReadBill(store::Db db, const std::string& id) {
  auto bill = store::GetReceive(db, id);
  if (!bill && bill.error().IsNotFound()) return Fail(Error::NotFound("接待单不存在: " + id));
  return bill;
}

// Sets the line's delivery time in the set; the line's goods, or the refusal.
Result<std::string> DeliverLine(store::Db db, const TeaLine& line, core::Datetime now, BillAssistDTO& set) {
  if (line.type == kTeaFree) {
    auto g = store::GetGratistConsume(db, line.id);
    if (!g) return Fail(g.error());
    // A set end time is the mark of a delivered line. DeliverRoom recognises this refusal by its
    // message, so both branches must answer with kTeaDelivered.
    if (g->end_date_time) return Fail(Error::Conflict(std::string(kTeaDelivered)));
    g->end_date_time = now;
    // The whole row goes into the set with its new time. Nothing is written until the caller
    // passes the set to SaveBill.
    set.GratistConsumes.push_back(*g);
    return g->goods_id;
  }
  auto c = store::GetConsume(db, line.id);
  if (!c) return Fail(c.error());
  if (c->end_datetime) return Fail(Error::Conflict(std::string(kTeaDelivered)));
  c->end_datetime = now;
  set.Consumes.push_back(*c);
  return c->goods_id;
}

// The bill's open tea bill closed now, into the set; nothing when it has none.
Result<void> CloseTeaBill(store::Db db, const std::string& receive_id, core::Datetime now, BillAssistDTO& set) {
  auto t = store::GetOpenTeaBill(db, receive_id);
  if (!t) return Fail(t.error());
  // A bill without an open tea bill comes back as a row with an empty id, which is a success that
  // leaves the set alone.
  if (t->id.empty()) return {};
  t->enddate_time = now;
  set.TeaBill = *t;
  return {};
}

// What one operation reads before its transaction, plus the single timestamp that its lines, tea
// bill and log rows share.
struct TeaContext {
  bool use_tea_bill = false;
  std::vector<std::string> tea_types;
  core::Datetime now;
};

Result<void> DeliverOne(store::Db db, store::Tx& tx, const BillTeaDTO& d, const TeaContext& ctx) {
  auto bill = ReadBill(db, d.receive_id);
  if (!bill) return Fail(bill.error());
  const TeaLine line{d.id, d.tea_type == kTeaFree ? kTeaFree : kTeaCharged, d.receive_id};
  BillAssistDTO set;
  if (ctx.use_tea_bill) {
    // Failed counts count none.
    auto free = store::CountUndeliveredGratistConsumes(db, d.receive_id);
    auto charged = store::CountUnendedConsumesInCategories(db, d.receive_id, ctx.tea_types);
    // The counts are taken before the line is stamped, so they still include it and LastWaitingTea
    // takes it off. The closed tea bill only sits in the set here; if DeliverLine then refuses, it
    // is never saved.
    if (LastWaitingTea(line.type, free ? *free : 0, charged ? *charged : 0))
      if (auto r = CloseTeaBill(db, d.receive_id, ctx.now, set); !r) return r;
  }
  auto goods = DeliverLine(db, line, ctx.now, set);
  if (!goods) return Fail(goods.error());
  if (auto r = SaveBill(tx, set); !r) return r;
  return AppendUpdateLog(db, d, line, *bill, *goods, "送茶水(单)", ctx.now);
}

// Takes no Tx because it changes rows through the store calls directly and has no change set for
// SaveBill.
Result<void> DeleteOne(store::Db db, const BillTeaDTO& d, const TeaContext& ctx) {
  auto bill = ReadBill(db, d.receive_id);
  if (!bill) return Fail(bill.error());
  if (!bill->checkout_id.empty()) return Fail(Error::Conflict("接待单已结账,不能删除茶水"));
  if (!bill->prior_checkout_id.empty()) return Fail(Error::Conflict("接待单已预结,不能删除茶水"));
  // An early refusal for a terminal that holds an old state of the bill, before the line is
  // touched.
  if (bill->version != d.version) return Fail(Error::Conflict(std::string(kBillChanged)));
  const TeaLine line{d.id, d.tea_type == kTeaFree ? kTeaFree : kTeaCharged, d.receive_id};
  std::string goods_id;
  if (line.type == kTeaFree) {
    auto g = store::GetGratistConsume(db, line.id);
    if (!g) return Fail(g.error());
    // The version check covers only the bill named in the request, so the line must be shown to
    // belong to that bill.
    if (g->receive_id != d.receive_id) return Fail(Error::Validation("茶水不属于该接待单"));
    goods_id = g->goods_id;
    if (auto r = store::DeleteGratistConsume(db, line.id); !r) return Fail(r.error());
  } else {
    auto c = store::GetConsume(db, line.id);
    if (!c) return Fail(c.error());
    if (c->receive_id != d.receive_id) return Fail(Error::Validation("茶水不属于该接待单"));
    // Only drinks go this way: a service item keeps its technicians and statistics.
    auto goods = store::GetGoodsByID(db, c->goods_id);
    if (!goods) return Fail(goods.error());
    // Goods without a category are refused before the search. When the tea categories could not be
    // read the list is empty, and the deletion of a charged line is refused.
    if (goods->goods_type1_id.empty() || std::ranges::find(ctx.tea_types, goods->goods_type1_id) == ctx.tea_types.end())
      return Fail(Error::Validation("不是茶水,不能删除"));
    goods_id = c->goods_id;
    if (auto r = store::DeleteConsumeByID(db, line.id); !r) return Fail(r.error());
  }
  // The version is compared again in the statement that raises it.
  auto saved = store::SaveReceiveIfVersion(db, *bill, d.version, true);
  if (!saved) return Fail(saved.error());
  // False means another change raised the version after the comparison above. The line is already
  // deleted in this transaction, and the error keeps that from being committed.
  if (!*saved) return Fail(Error::Conflict(std::string(kBillChanged)));
  return AppendUpdateLog(db, d, line, *bill, goods_id, "录单-删茶水", ctx.now);
}

// Works through the room's bills in one transaction, so an error on a later bill also undoes the
// earlier ones.
Result<void> DeliverRoom(store::Db db, store::Tx& tx, const BillTeaDTO& d, const TeaContext& ctx,
                         const std::vector<store::ReceiveDTO>& bills) {
  for (const auto& b : bills) {
    auto bill = ReadBill(db, b.id);
    if (!bill) return Fail(bill.error());
    // A fresh set for each bill, as a set has one place for a tea bill and must not carry lines
    // over from the bill before.
    BillAssistDTO set;
    std::vector<std::pair<TeaLine, std::string>> delivered;
    for (const auto& t : b.teas) {
      // The list was read before the transaction. This skips lines delivered by then; DeliverLine
      // reads the row again and finds those delivered since.
      if (!t.end_datetime.empty()) continue;
      const TeaLine line{t.id, t.type == kTeaCharged ? kTeaCharged : kTeaFree, b.id};
      auto goods = DeliverLine(db, line, ctx.now, set);
      // The refusal is told apart by its text alone, so kTeaDelivered must stay distinct from
      // other error messages.
      if (!goods) {
        // Delivered meanwhile by someone else: nothing left to do for it.
        if (goods.error().message == kTeaDelivered) continue;
        return Fail(goods.error());
      }
      delivered.emplace_back(line, *goods);
    }
    if (auto r = SaveBill(tx, set); !r) return r;
    for (const auto& [line, goods] : delivered)
      if (auto r = AppendUpdateLog(db, d, line, *bill, goods, "送茶水(批)", ctx.now); !r) return r;
    if (ctx.use_tea_bill) {
      // Every tea bill of the room whose bill has nothing waiting any more is closed.
      auto free = store::CountUndeliveredGratistConsumes(db, b.id);
      auto charged = store::CountUnendedConsumesInCategories(db, b.id, ctx.tea_types);
      // Counted after SaveBill on the same transaction, so the lines just delivered no longer
      // count and nothing is subtracted, unlike in DeliverOne. It also runs when no line was
      // delivered, which closes a tea bill left open.
      if ((free ? *free : 0) + (charged ? *charged : 0) == 0) {
        BillAssistDTO close;
        if (auto r = CloseTeaBill(db, b.id, ctx.now, close); !r) return r;
        if (auto r = SaveBill(tx, close); !r) return r;
      }
    }
  }
  return {};
}

}  // namespace

namespace {

// Built once on first use and shared by parsing, checking and the API reference. extend_worker_id
// is left out, so a request body cannot set it.
const core::Record<BillTeaDTO>& BillTeaRecord() {
  using D = BillTeaDTO;
  static const core::Record<D> r("BillTeaDTO", {
                                                   core::Field<&D::id>("id", core::kRequired, 50),
                                                   core::Field<&D::receive_id>("receiveId", core::kRequired, 50),
                                                   core::Field<&D::version>("version"),
                                                   core::Field<&D::operation_type>("operationType"),
                                                   core::Field<&D::operation_value>("operationValue"),
                                                   core::Field<&D::tea_type>("teaType"),
                                                   core::Field<&D::user_id>("userId", core::kRequired, 50),
                                                   core::Field<&D::shop_id>("shopId", core::kRequired, 50),
                                                   core::Field<&D::platform_type>("platformType"),
                                               });
  return r;
}

}  // namespace

const core::RecordDoc& BillTeaDoc() { return BillTeaRecord().Doc(); }

Result<BillTeaDTO> ReadBillTea(std::string_view body) {
  auto d = BillTeaRecord().Parse(body);
  if (!d) return d;
  if (auto r = BillTeaRecord().Check(*d); !r) return Fail(r.error());
  return d;
}

Result<std::vector<std::string>> GetTeaTypeIDs(store::Db db, const std::string& shop_id) {
  auto types = store::GetGoodsType(db, queue::LoadQueueParameter(db, shop_id).default_tea_type);
  if (!types) return Fail(types.error());
  std::vector<std::string> ids;
  for (const auto& t : *types) ids.push_back(t.id);
  return ids;
}

// With two entries and no open tea bill this draws one tea bill key and two line keys, and both
// rows carry the same tea_bill_id. A failed draw can leave the set partly filled, so the set is
// usable only on success.
Result<void> AddTeaConsumeRows(const store::ReceiveDTO& dto, bool use_tea_bill, const std::string& open_tea_bill_id,
                               core::Datetime now, const KeyDrawer& draw, BillAssistDTO& set) {
  if (dto.gratist_consumes.empty()) return {};
  std::string tea_bill_id;
  if (use_tea_bill) {
    tea_bill_id = open_tea_bill_id;
    // A tea bill row enters the set only when it is new; an open one is just referred to by its
    // key.
    if (tea_bill_id.empty()) {
      auto key = draw(store::kTeaBillCounter);
      if (!key) return Fail(key.error());
      tea_bill_id = *key;
      store::TeaBill t;
      t.id = tea_bill_id;
      t.receive_id = dto.id;
      t.startdate_time = now;
      set.TeaBill = t;
    }
  }
  for (const auto& e : dto.gratist_consumes) {
    auto key = draw(store::kGratistConsumeCounter);
    if (!key) return Fail(key.error());
    store::GratistConsume g;
    g.id = *key;
    g.goods_id = e.goods_id;
    g.receive_id = dto.id;
    g.remark = e.remark;
    g.price = 0;
    g.amount = e.amount;
    g.state = "正常";
    g.start_date_time = now;
    g.tea_bill_id = tea_bill_id;
    set.GratistConsumes.push_back(std::move(g));
  }
  return {};
}

Result<void> AddTeaConsume(store::Db db, const store::ReceiveDTO& dto, BillAssistDTO& set) {
  if (dto.gratist_consumes.empty()) return {};
  const auto params = queue::LoadQueueParameter(db, dto.shop_id);
  // Cut to whole seconds, as in ModifyTea, so start and end times have the same precision.
  const core::Datetime now(std::chrono::floor<std::chrono::seconds>(app::ShopNow()));
  std::string open;
  if (params.is_use_tea_bill)
    if (auto t = store::GetOpenTeaBill(db, dto.id)) open = t->id;  // a failed read counts as none
  // Captures by reference, which holds because the drawer is used only during the call below.
  KeyDrawer draw = [&](const char* counter) { return store::GetNewStringIDByShop(db, counter, dto.shop_id, 1); };
  return AddTeaConsumeRows(dto, params.is_use_tea_bill, open, now, draw, set);
}

// One free and one charged line waiting: delivering the free one leaves 0 + 1 = 1, so false. One
// free line alone leaves 0, so true. Counts that failed arrive as 0 and give -1, which the <= also
// takes as true.
bool LastWaitingTea(int tea_type, std::int64_t waiting_free, std::int64_t waiting_charged) {
  if (tea_type == kTeaFree) {
    --waiting_free;
  } else {
    --waiting_charged;
  }
  return waiting_free + waiting_charged <= 0;
}

Result<void> BillTeaService::ModifyTea(const BillTeaDTO& d) const {
  // Refused before any read. The default branch of the switch below relies on this check, since
  // only kDeliverRoomTea can reach it.
  if (d.operation_type != kDeliverTea && d.operation_type != kDeleteTea && d.operation_type != kDeliverRoomTea)
    return Fail(Error::Validation("茶水操作类型不正确"));
  TeaContext ctx;
  ctx.now = core::Datetime(std::chrono::floor<std::chrono::seconds>(app::ShopNow()));
  // Reads that belong to no change come from the pool before the transaction starts.
  ctx.use_tea_bill = queue::LoadQueueParameter(*db_, d.shop_id).is_use_tea_bill;
  if (auto t = GetTeaTypeIDs(*db_, d.shop_id)) ctx.tea_types = std::move(*t);  // failed: no tea categories
  std::vector<store::ReceiveDTO> room_bills;
  if (d.operation_type == kDeliverRoomTea) room_bills = GetAppointConsume(*db_, d.shop_id, "RoomId", d.operation_value);
  {
    // The transaction lives in this inner block, so it has ended before the notice goes out. A
    // return without Commit changes nothing.
    auto tx = store::Tx::Begin(*db_);
    if (!tx) return Fail(tx.error());
    store::Db db(*tx);
    Result<void> r;
    switch (d.operation_type) {
      case kDeliverTea:
        r = DeliverOne(db, *tx, d, ctx);
        break;
      case kDeleteTea:
        r = DeleteOne(db, d, ctx);
        break;
      default:
        r = DeliverRoom(db, *tx, d, ctx, room_bills);
        break;
    }
    if (!r) return r;
    if (auto c = tx->Commit(); !c) return c;
  }
  // Sent after the commit, so a board rebuilt because of it can read the new state.
  messaging::NoticeUpdateByBill(d.shop_id, messaging::kNoticeRoomBoard);
  return {};
}

}  // namespace spa::bill
