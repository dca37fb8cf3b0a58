/*
 * Applies changes to the items of a bill. An operation reads the stored row, alters that copy and
 * collects it in a BillAssistDTO; ModifyConsume then saves the collected set and a log entry in
 * one transaction and sends notices after the commit. AddConsume and ModifyConsumerWithClock fill
 * a set in the same way but leave saving it to their caller. Because rows are gathered before they
 * are saved, a set left by a failed call may be half filled and must not be saved.
 */
#include "bill/bill_consume_service.hpp"

#include <charconv>
#include <cctype>
#include <cmath>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "messaging/async_task_service.hpp"
#include "queue/worker_queue_statistic_service.hpp"
#include "store/auto_id.hpp"
#include "store/tables/member.hpp"
#include "store/tables/room.hpp"
#include "store/tables/staff.hpp"
#include "store/tables/update_log.hpp"

namespace spa::bill {

namespace {




// A time of a request: exactly "2006-01-02 15:04:05", a date of the calendar and a time of day.
Result<core::Datetime> ReadTime(const std::string& text) {
  auto bad = [&] { return Fail(Error::Validation("时间格式错误: " + text)); };
  if (text.size() != 19) return bad();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Builds the character expected at this position; '0' stands for any digit. Checking all 19
    // first means the stoi calls below get digits only and can't throw.
    char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
    if (want == '0' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != want) return bad();
  }
  auto num = [&](std::size_t at, std::size_t len) { return std::stoi(text.substr(at, len)); };
  int year = num(0, 4), month = num(5, 2), day = num(8, 2);
  // The month must be checked before it is used as an index into days.
  if (month < 1 || month > 12 || day < 1) return bad();
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // 2024 is a leap year, so 2024-02-29 passes with 28 + 1; 2023-02-29 exceeds 28 and is refused.
  if (day > days[month - 1] + (month == 2 && leap ? 1 : 0)) return bad();
  if (num(11, 2) > 23 || num(14, 2) > 59 || num(17, 2) > 59) return bad();
  return core::Datetime::Parse(text);
}

// A valid time of a request, or none.
store::OptDatetime OptionalTime(const std::string& text) {
  // Empty and malformed text both give none, so callers can't tell them apart. Where a bad time
  // must be an error, ReadTime is called directly.
  if (text.empty()) return std::nullopt;
  if (auto t = ReadTime(text)) return *t;
  return std::nullopt;
}

Result<double> ReadAmount(const std::string& text) {
  double v = 0;
  const char* b = text.data();
  const char* e = b + text.size();
  auto [end, ec] = std::from_chars(b, e, v);
  // The whole text must be one number: "2x" stops early and is refused. from_chars also accepts
  // "inf" and "nan", which isfinite turns away before they can reach the sums. Negative numbers
  // pass.
  if (ec != std::errc() || end != e || !std::isfinite(v))
    return Fail(Error::Validation("strconv.ParseFloat: parsing \"" + text + "\": invalid syntax"));
  return v;
}

// Replaces the row with the same id or appends it, so going through here never adds a second row
// for an item.
void PutItem(BillAssistDTO& set, const store::Consume& item) {
  for (auto& c : set.Consumes)
    if (c.id == item.id) {
      c = item;
      return;
    }
  set.Consumes.push_back(item);
}

}  // namespace

// A range test, so the operation values must stay consecutive. A new one must lie inside the range
// and needs a case both in ConsumeOperationName and in the switch of ModifyConsume.
bool IsConsumeOperation(int type) { return type >= kModifyStartTime && type <= kModifyAmount; }

std::string ConsumeOperationName(int type) {
  switch (type) {
    case kModifyStartTime: return "录单-起钟";
    case kModifyEndTime: return "录单-下钟";
    case kBackConsumption: return "录单-退消费";
    case kPresent: return "录单-赠送";
    case kCancelPresent: return "录单-取消赠送";
    case kChangeGoods: return "录单-换项目";
    case kModifyAmount: return "录单-改数量";
  }
  return "";
}

// Writes the shortest scientific form that reads back to the same value, with a capital E and at
// least two exponent digits: 2.5 gives "2.5E+00" and 12 gives "1.2E+01". ModifyAmount uses it for
// the old amount in the log remark.
std::string AmountText(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string s(buf, end);
  auto e = s.find('e');
  // Infinity and NaN have no exponent and are returned as they are.
  if (e == std::string::npos) return s;
  // Skips the 'e' and the sign; the sign is put back below from s[e + 1].
  std::string exp = s.substr(e + 2);
  while (exp.size() < 2) exp = "0" + exp;
  return s.substr(0, e) + "E" + s[e + 1] + exp;
}

// Builds the row in memory only. Price, cost and can_rebate come from the goods, not from the
// request, and the rebates start at 100, meaning no reduction. An amount of 2 at price 98 sets all
// three sums to 196. A start time that is empty or malformed leaves the item without one.
store::Consume NewConsumeRow(const store::ConsumeDTO& entry, const std::string& id, const std::string& receive_id,
                             const store::Goods& goods, const std::string& user_id, const core::Datetime& now) {
  store::Consume c;
  c.id = id;
  c.receive_id = receive_id;
  c.goods_id = entry.goods_id;
  c.amount = entry.amount;
  c.price = c.old_price = goods.price;
  c.cost = goods.cost;
  c.can_rebate = goods.can_rebate;
  c.old_sum = c.receivable_sum = c.gathering_sum = c.amount * goods.price;
  c.rebate = c.client_rebate = c.client_goods_rebate = c.promotion_rebate = c.ticket_rebate = c.checkout_rebate = 100;
  c.state = "正常";
  c.user_id = user_id;
  c.minister_id = entry.minister_id;
  c.enter_datetime = now;
  c.start_datetime = OptionalTime(entry.start_datetime);
  return c;
}

// Settlement is tested first, so a bill with both ids set is reported as settled.
Result<void> CheckBillOpen(const store::Receive& bill) {
  if (!bill.checkout_id.empty()) return Fail(Error::Validation(kSettledBill));
  if (!bill.prior_checkout_id.empty()) return Fail(Error::Validation(kPreSettledBill));
  return {};
}

// db_ is taken from *db and owner_ then holds the pointer that keeps the database alive. db_ has
// to be initialised before db is moved from; the declaration order in the class decides that, not
// the order of this list.
BillConsumeService::BillConsumeService(std::shared_ptr<store::Database> db,
                                       std::shared_ptr<BillConsumeWorkerService> workers, Hooks hooks)
    : db_(*db), owner_(std::move(db)), workers_(std::move(workers)), hooks_(std::move(hooks)) {}

// Gives each new item an id from the shop's counter, writes the ids back into the request and adds
// the rows to the set. The first failure stops the loop, with the earlier entries already in the
// set.
Result<void> BillConsumeService::AddConsume(store::ReceiveDTO& rq, BillAssistDTO& set) {
  if (rq.consumes.empty()) return {};
  auto now = app::DatetimeNow();
  for (auto& entry : rq.consumes) {
    auto key = store::GetNewStringIDByShop(db_, store::kConsumeCounter, rq.shop_id, 1);
    if (!key) return Fail(key.error());
    // The entry needs its id and bill id before AddConsumeWorker is called with it below.
    entry.id = *key;
    entry.receive_id = rq.id;
    auto goods = store::GetGoodsByID(db_, entry.goods_id);
    if (!goods) return Fail(goods.error());
    set.Consumes.push_back(NewConsumeRow(entry, *key, rq.id, *goods, rq.user_id, now));
    // Without a worker service the items are added with no technicians.
    if (workers_)
      if (auto r = workers_->AddConsumeWorker(entry, set); !r) return r;
  }
  return {};
}

// Changes times and the delay id of items, taking a row from the set if it is there and from the
// database otherwise. Values that are empty, or times that are malformed, leave the row's own
// value alone.
Result<void> BillConsumeService::ModifyConsumerWithClock(const store::ReceiveDTO& rq, BillAssistDTO& set) {
  for (const auto& entry : rq.modify_consumes) {
    // Looked up afresh for each entry, since push_back may move the rows and leave an older
    // pointer dangling. The set is searched first so that changes already made in it are not lost
    // to a second read.
    store::Consume* item = nullptr;
    for (auto& c : set.Consumes)
      if (c.id == entry.id) item = &c;
    if (!item) {
      auto read = store::GetConsume(db_, entry.id);
      if (!read) return Fail(read.error());
      set.Consumes.push_back(std::move(*read));
      item = &set.Consumes.back();
    }
    if (auto t = OptionalTime(entry.start_datetime)) item->start_datetime = t;
    if (auto t = OptionalTime(entry.end_datetime)) item->end_datetime = t;
    if (!entry.delay_id.empty()) item->delay_id = entry.delay_id;
  }
  return {};
}

// Puts the bill into the set only if it is open. ModifyConsume calls this for the operations that
// touch money and later tells from the empty or filled bill id whether it ran.
Result<void> BillConsumeService::CscadeReceive(const BillConsumeDTO& dto, BillAssistDTO& set) {
  auto bill = store::GetReceive(db_, dto.ReceiveID);
  if (!bill) return Fail(bill.error());
  if (auto r = CheckBillOpen(*bill); !r) return r;
  set.Receive = std::move(*bill);
  return {};
}

Result<std::string> BillConsumeService::ModifyTime(const BillConsumeDTO& dto, BillAssistDTO& set, bool start) {
  auto item = store::GetConsume(db_, dto.ConsumeID);
  if (!item) return Fail(item.error());
  auto t = ReadTime(dto.OperationValue);
  if (!t) return Fail(t.error());
  // A reference into item, so assigning to it below changes the row that PutItem stores. The
  // remark must be made first, while the column still holds the old time.
  auto& column = start ? item->start_datetime : item->end_datetime;
  std::string remark = core::FormatDateTime(column) + "->" + dto.OperationValue;
  column = *t;
  // ModifyConsume passes these technicians on to the queue statistics.
  if (auto r = store::ListConsumeWorkersByConsumeID(db_, item->id)) set.ConsumeWorkers = std::move(*r);
  PutItem(set, *item);
  return remark;
}

Result<std::string> BillConsumeService::ModifyStartTime(const BillConsumeDTO& dto, BillAssistDTO& set) {
  return ModifyTime(dto, set, true);
}

Result<std::string> BillConsumeService::ModifyEndTime(const BillConsumeDTO& dto, BillAssistDTO& set) {
  return ModifyTime(dto, set, false);
}

Result<std::string> BillConsumeService::BackConsumption(const BillConsumeDTO& dto, BillAssistDTO& set) {
  auto item = store::GetConsume(db_, dto.ConsumeID);
  if (!item) return Fail(item.error());
  if (!item->back_consume_id.empty()) return Fail(Error::Validation(kReturnedTwice));
  // An item that refers to itself is marked as returned; the check above relies on this to refuse
  // a second return.
  item->back_consume_id = item->id;
  item->amount = 0;
  item->receivable_sum = item->gathering_sum = 0;
  item->worker_deduct.clear();
  // An item that was already finished keeps its end time.
  if (!item->end_datetime) item->end_datetime = app::DatetimeNow();
  // The clocks stay stored as the record of who served the item; they are only carried for
  // the cancellation announcement after the commit.
  if (auto r = store::ListConsumeWorkersByConsumeID(db_, item->id)) set.ReturnedConsumeWorkers = std::move(*r);
  PutItem(set, *item);
  return std::string("退消费");
}

// Shared by giving an item free and undoing that. Asking for the state the item already has is an
// error. The rebate becomes 0 or 100; the sums are not touched here.
Result<std::string> BillConsumeService::SetPresent(const BillConsumeDTO& dto, BillAssistDTO& set, bool present) {
  auto item = store::GetConsume(db_, dto.ConsumeID);
  if (!item) return Fail(item.error());
  if (present && item->is_present == 1) return Fail(Error::Validation(kAlreadyFree));
  if (!present && item->is_present == 0) return Fail(Error::Validation(kNotFree));
  item->is_present = present ? 1 : 0;
  item->rebate = present ? 0 : 100;
  PutItem(set, *item);
  return std::string(present ? "项目折扣变为0" : "项目折扣变为100");
}

Result<std::string> BillConsumeService::Present(const BillConsumeDTO& dto, BillAssistDTO& set) {
  return SetPresent(dto, set, true);
}

Result<std::string> BillConsumeService::CancelPresent(const BillConsumeDTO& dto, BillAssistDTO& set) {
  return SetPresent(dto, set, false);
}

Result<std::string> BillConsumeService::ModifyAmount(const BillConsumeDTO& dto, BillAssistDTO& set) {
  auto item = store::GetConsume(db_, dto.ConsumeID);
  if (!item) return Fail(item.error());
  auto amount = ReadAmount(dto.OperationValue);
  if (!amount) return Fail(amount.error());
  // Taken before the amount is overwritten. The old amount is in scientific form and the new one
  // as the request wrote it: changing 1 to 2 gives "1E+00->2".
  std::string remark = AmountText(item->amount) + "->" + dto.OperationValue;
  item->amount = *amount;
  // The two price bases stay apart: with price 80, old_price 100 and amount 3, the receivable and
  // gathering sums become 240 and old_sum 300.
  item->receivable_sum = item->gathering_sum = item->price * *amount;
  item->old_sum = item->old_price * *amount;
  if (auto r = store::ListConsumeWorkersByConsumeID(db_, item->id)) set.ConsumeWorkers = std::move(*r);
  PutItem(set, *item);
  return remark;
}

// Moves an item to other goods: reprices it and matches its technicians to the deduction rows of
// the new goods. Those who find a row are kept with new terms, the others are listed for deletion.
// Also appends to operation, the name written to the log, when a time is set along with the
// change.
Result<std::string> BillConsumeService::ChangeGoods(const BillConsumeDTO& dto, BillAssistDTO& set,
                                                    std::string& operation) {
  if (dto.OperationValue.empty()) return Fail(Error::Validation(kNoNewGoods));
  auto item = store::GetConsume(db_, dto.ConsumeID);
  if (!item) return Fail(item.error());
  if (dto.OperationValue == item->goods_id) return Fail(Error::Validation(kSameGoods));

  std::vector<store::ConsumeWorker> stored;
  if (auto r = store::ListConsumeWorkersByConsumeID(db_, item->id)) stored = std::move(*r);
  auto goods = store::GetGoodsByID(db_, dto.OperationValue);
  if (!goods) return Fail(goods.error());
  store::Goods old_goods;
  // The old goods serve only the remark, so a failed read leaves their name blank and the change
  // goes on.
  if (auto r = store::GetGoodsByID(db_, item->goods_id)) old_goods = std::move(*r);
  std::vector<store::GoodsDeductDetail> pool;
  if (auto r = store::ListGoodsDeductDetails(db_, goods->id)) pool = std::move(*r);
  // Unlike the old goods, these are required: the type comparison below can't be made without
  // them.
  auto headships = store::ListHeadShips(db_);
  if (!headships) return Fail(headships.error());
  auto type_of = [&](const std::string& headship) {
    for (const auto& h : *headships)
      if (h.id == headship) return h.type;
    return 0;
  };

  // A time, when one comes with the change, is read before anything is decided.
  store::OptDatetime time;
  if (!dto.ExtendOperationValue.empty()) {
    auto t = ReadTime(dto.ExtendOperationValue);
    if (!t) return Fail(t.error());
    time = *t;
  }

  std::string texts, removed;
  // Technicians are served in stored order, and each takes one row: the first with the same
  // headship, or failing that the first whose headship has the same type. With a single matching
  // row and two technicians, the first gets it and the second is removed.
  for (auto c : stored) {
    auto row = pool.end();
    for (auto it = pool.begin(); it != pool.end(); ++it)
      if (it->headship_id == c.headship_id) {
        row = it;
        break;
      }
    if (row == pool.end()) {
      int type = type_of(c.headship_id);
      for (auto it = pool.begin(); it != pool.end(); ++it)
        if (type_of(it->headship_id) == type) {
          row = it;
          break;
        }
    }
    // No row fits: the technician goes on the deletion list and is named in the remark. If the
    // worker can't be read, the deletion still stands but the name stays blank.
    if (row == pool.end()) {
      set.DeleteConsumeWorkers.push_back(c);
      std::string show, name;
      if (auto w = store::GetWorker(db_, c.worker_id)) {
        show = w->id;
        name = w->name;
      }
      if (!removed.empty()) removed += ",";
      removed += show + name;
      continue;
    }
    auto text = workers_->CscadeConsumeWorker(c, *row, set);
    if (!texts.empty()) texts += "|";
    texts += text;
    // Must follow the call that reads *row. It uses the row up for later technicians and
    // invalidates iterators, which is why the search starts again for each one.
    pool.erase(row);
  }

  item->goods_id = goods->id;
  item->price = item->old_price = goods->price;
  item->can_rebate = goods->can_rebate;
  item->cost = goods->cost;
  // The item takes the new goods' price in full: an amount of 2 at a new price of 120 gives 240 in
  // all three sums.
  item->old_sum = item->receivable_sum = item->gathering_sum = item->amount * goods->price;
  item->worker_deduct = texts;
  // Type 0 sets the start and 1 the end; with another type the time is read but not applied.
  if (time && dto.ExtendOperationType == 0) {
    item->start_datetime = time;
    operation += "-起钟";
  } else if (time && dto.ExtendOperationType == 1) {
    item->end_datetime = time;
    operation += "-下钟";
  }
  PutItem(set, *item);
  return "原项目[" + old_goods.show_id + "]" + old_goods.name + "->新项目[" + goods->show_id + "]" + goods->name +
         "->职务不匹配删除技师:" + removed;
}

// Runs one operation from check to notice: refuse or prepare in memory, save in a transaction,
// then tell others. The order matters, since a notice sent earlier could announce a change that is
// never committed.
Result<void> BillConsumeService::ModifyConsume(const BillConsumeDTO& dto) {
  if (!IsConsumeOperation(dto.OperationType)) return Fail(Error::Validation(kInvalidOperation));
  BillAssistDTO set;
  set.UserID = dto.UserID;
  set.ShopID = dto.ShopID;
  const int type = dto.OperationType;

  // Start and end times are set on any bill: a technician on a settled or pre-settled bill
  // still starts and finishes. Every other change is refused there before anything else, since
  // the bill's money is booked; only those changes raise the bill's version.
  if (type > kModifyEndTime)
    if (auto r = CscadeReceive(dto, set); !r) return r;

  std::string operation = ConsumeOperationName(type);
  Result<std::string> remark = std::string();
  switch (type) {
    case kModifyStartTime: remark = ModifyStartTime(dto, set); break;
    case kModifyEndTime: remark = ModifyEndTime(dto, set); break;
    case kBackConsumption: remark = BackConsumption(dto, set); break;
    case kPresent: remark = Present(dto, set); break;
    case kCancelPresent: remark = CancelPresent(dto, set); break;
    case kChangeGoods: remark = ChangeGoods(dto, set, operation); break;
    case kModifyAmount: remark = ModifyAmount(dto, set); break;
  }
  // A refused operation ends here, before the transaction begins.
  if (!remark) return Fail(remark.error());

  // A local copy for the log and the announcement. For time changes the bill is read into this
  // copy and not into the set, so SaveBill still receives a set without a bill. A failed read
  // leaves the room and wristband texts blank.
  store::Receive bill = set.Receive;
  if (bill.id.empty())
    if (auto r = store::GetReceive(db_, dto.ReceiveID)) bill = std::move(*r);
  std::string room_show, handbrand_show;
  if (!bill.room_id.empty())
    if (auto r = store::GetRoom(db_, bill.room_id)) room_show = r->show_id;
  if (!bill.handbrand_id.empty())
    if (auto h = store::GetHandBrand(db_, bill.handbrand_id)) handbrand_show = h->show_id;

  {
    auto tx = store::Tx::Begin(db_);
    if (!tx) return Fail(tx.error());
    if (type == kModifyStartTime || type == kModifyEndTime || type == kChangeGoods) {
      // Worked out from the changed rows, and placed in the set before SaveBill is given it. The
      // other operations skip this step.
      auto stats =
          queue::GenerateWorkerQueueStatistic(*tx, set.Consumes, set.ConsumeWorkers, set.ShopID, set.UserID);
      if (!stats) return Fail(stats.error());
      set.StatisticSaveDTO = std::move(*stats);
    }
    if (auto r = SaveBill(*tx, set); !r) return r;
    store::UpdateLog log;
    log.table_name = "T_CONSUME";
    log.key_id = dto.ConsumeID;
    log.consume_id = dto.ConsumeID;
    log.receive_id = dto.ReceiveID;
    log.shop_id = dto.ShopID;
    // The log names the worker given in ExtendWorkerID, if there is one, instead of the user.
    log.user_name = dto.ExtendWorkerID.empty() ? dto.UserID : dto.ExtendWorkerID;
    log.operation = operation;
    log.room_id = room_show;
    log.hand_brand_id = handbrand_show;
    log.remark = *remark;
    log.platform_type = "录单台";
    log.is_upload = 0;
    log.date_time = app::DatetimeNow();
    // Written in the same transaction as the change, so neither is committed without the other.
    if (auto r = store::SaveUpdateLog(*tx, log); !r) return r;
    if (auto r = tx->Commit(); !r) return r;
  }

  // After the commit only: the notice, then the cancellation announcement of a return.
  if (hooks_.notice) hooks_.notice(set.ShopID, messaging::kNoticeBoardAndQueue);
  if (type == kBackConsumption && !set.ReturnedConsumeWorkers.empty() && hooks_.spawn && workers_) {
    // The task may outlive this call, so it owns copies of the rows and a shared pointer to the
    // worker service and does not capture this or set.
    BroadcastParamDTO p{bill.room_id, set.Consumes, set.ReturnedConsumeWorkers};
    hooks_.spawn([workers = workers_, p = std::move(p)] {
      // The return is already committed, so a failed announcement is logged and does not change
      // the result.
      if (auto r = workers->TechnicianBroadcast(p, kBroadcastCancel); !r)
        log::Warn("technician announcement failed", {log::F("错误", r.error().message)});
    });
  }
  return {};
}

}  // namespace spa::bill
