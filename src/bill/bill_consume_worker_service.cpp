/*
 * Turns the technicians wanted for a bill item into clock rows with commission figures, saves them
 * and has the technicians called. AddConsumeWorker and AppendOrUpdateConsumeWorker only fill a
 * BillAssistDTO; its rows are written when the set is handed to SaveBill. ModifyConsumeWorker is
 * the whole operation for one item: it compares the wanted clocks with the stored ones, saves the
 * set with a change-log row in one transaction, and starts the notice and announcements after the
 * commit. UpdateWorkThough has to run on the set before SaveBill, since it puts the waiting-order
 * indices on the rows. The last part writes a clock as JSON for answers.
 */
#include "bill/bill_consume_worker_service.hpp"

#include <charconv>
#include <cmath>
#include <set>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "core/record.hpp"
#include "messaging/async_task_service.hpp"
#include "queue/worker_queue_statistic_service.hpp"
#include "store/auto_id.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/room.hpp"
#include "store/tables/staff.hpp"
#include "store/tables/update_log.hpp"

namespace spa::bill {

namespace {


// Empty parts keep their place: "a", "", "b" with "|" gives "a||b". No parts give an empty string.
std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// Builds the comma lists of the change log: "12->15" followed by "8->9" becomes "12->15,8->9".
void Append(std::string& list, const std::string& entry) {
  if (!list.empty()) list += ",";
  list += entry;
}

// Lets a stored clock stand in a wanted list as it is, so that AppendOrUpdateConsumeWorker finds
// its id again and does not count it as removed.
store::ConsumeWorkerDTO ToDTO(const store::ConsumeWorker& c) {
  store::ConsumeWorkerDTO d;
  d.id = c.id;
  d.consume_id = c.consume_id;
  d.receive_id = c.receive_id;
  d.is_named = c.is_named;
  d.is_add_clock = c.is_add_clock;
  d.is_sel_clock = c.selclock;
  d.headship_id = c.headship_id;
  d.worker_id = c.worker_id;
  return d;
}

// The commission fields are not set here; UpdateGoodsDeduct fills them from the row of the clock's
// headship and needs the three flags copied here to choose the pair.
store::ConsumeWorker NewClock(const std::string& id, const std::string& consume_id,
                              const std::string& receive_id, const store::ConsumeWorkerDTO& w,
                              const core::Datetime& now) {
  store::ConsumeWorker c;
  c.id = id;
  c.consume_id = consume_id;
  c.receive_id = receive_id;
  c.worker_id = w.worker_id;
  c.headship_id = w.headship_id;
  c.is_named = w.is_named;
  c.is_add_clock = w.is_add_clock;
  c.selclock = w.is_sel_clock;
  c.enter_datetime = now;
  return c;
}

bool HasRow(const std::vector<store::GoodsDeductDetail>& rows, const std::string& headship) {
  for (const auto& r : rows)
    if (r.headship_id == headship) return true;
  return false;
}



}  // namespace

// ---- rules ----

bool IsPlaceholderWorker(const std::string& w) {
  // The walkthrough order rests on this test: a placeholder's clock holds an index there, while
  // the clock of a real technician has index 0.
  return w == store::kPlaceholderMale || w == store::kPlaceholderFemale || w == store::kPlaceholderAny;
}

// The first flag that equals 1 decides, so selected goes before named and named before added. A
// clock that is both named and added is therefore announced as 点钟 with command 5.
ClockKind ClockKindOf(const store::ConsumeWorker& c) {
  if (c.selclock == 1) return {"选钟", 1};
  if (c.is_named == 1) return {"点钟", 5};
  if (c.is_add_clock == 1) return {"加钟", 5};
  return {"排钟", 1};
}

// Copies the commission row onto the clock and picks the factor and type by the clock's flags, so
// the flags must be final before the call. The order of the tests matters: a selected clock takes
// the selected pair even when it is also named or added.
void UpdateGoodsDeduct(store::ConsumeWorker& c, const store::GoodsDeductDetail& r) {
  c.headship_id = r.headship_id;
  c.goods_deduct_auto_id = static_cast<int>(r.auto_id);
  c.money_factor = r.money_factor;
  auto take = [&](double factor, const std::string& type) {
    c.deduct_factor = factor;
    c.deduct_type = type;
  };
  if (c.selclock == 1) {
    take(r.sel_deduct, r.sel_deduct_type);
  } else if (c.is_named == 1 && c.is_add_clock == 1) {
    // For a named and added clock the higher commission counts. Equal types compare directly;
    // otherwise the side that is not in 元 is multiplied by money_factor first. With money_factor
    // 200, an added factor of 0.3 and a named one of 50 元, 200 * 0.3 = 60 beats 50, and the clock
    // gets 0.3 with the added type.
    bool added_more;
    if (r.add_deduct_type == r.name_deduct_type)
      added_more = r.add_deduct > r.name_deduct;
    else if (r.name_deduct_type == "元")
      added_more = r.money_factor * r.add_deduct > r.name_deduct;
    else
      added_more = r.add_deduct > r.money_factor * r.name_deduct;
    // On a tie the named pair is taken, because the comparisons are strict.
    if (added_more)
      take(r.add_deduct, r.add_deduct_type);
    else
      take(r.name_deduct, r.name_deduct_type);
  } else if (c.is_named == 1) {
    take(r.name_deduct, r.name_deduct_type);
  } else if (c.is_add_clock == 1) {
    take(r.add_deduct, r.add_deduct_type);
  } else {
    // A rotation clock earns the selected pair; the base pair is not used for clocks.
    take(r.sel_deduct, r.sel_deduct_type);
  }
}

// Gives the shortest text that reads back to the same number: 40 -> "40", 0.5 -> "0.5". From a
// million up, or below 0.0001, it changes to the exponent form, as in 1500000 -> "1.5E+06". Zero
// is excluded from that test and comes out as "0".
std::string FactorText(double v) {
  char buf[64];
  double a = std::fabs(v);
  if (v != 0 && (a >= 1e6 || a < 1e-4)) {
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, end);  // 1e+06
    auto e = s.find('e');
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    // to_chars writes a sign in every exponent, so the first character is the sign and the rest
    // are digits.
    char sign = exp[0];
    std::string digits = exp.substr(1);
    while (digits.size() < 2) digits = "0" + digits;
    return mant + "E" + sign + digits;
  }
  // Finite values here are zero or between 0.0001 and a million in size, so the shortest fixed
  // text stays well inside the buffer.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, end);
}

// The parts follow each other without a space: show id "12", named, headship "A" and factor 40
// give "12+A40%". Without the naming the plus sign is left out.
std::string DeductText(const std::string& show_id, bool named, const std::string& headship_name,
                       double money_factor) {
  return show_id + (named ? "+" : "") + headship_name + FactorText(money_factor) + "%";
}

// Gives placeholders without an index the next places, 100 apart: with last = 300 two of them get
// 400 and 500. A placeholder that already has an index keeps its place, and a clock that now has a
// real technician drops out of the order with 0. The result tells whether a new index was given.
bool AssignWalkthroughIndices(std::vector<store::ConsumeWorker>& clocks, std::int64_t last) {
  std::int64_t next = last + 100;
  bool drawn = false;
  for (auto& c : clocks) {
    if (!IsPlaceholderWorker(c.worker_id)) {
      c.walkthrough_index = 0;
    } else if (c.walkthrough_index == 0) {
      c.walkthrough_index = static_cast<int>(next);
      next += 100;
      drawn = true;
    }
  }
  return drawn;
}

// The three brackets are written even when empty, so a lone addition reads "新安排技师[12] 更换技师[]
// 删除技师[]".
std::string TechnicianChangeRemark(const std::string& added, const std::string& changed,
                                   const std::string& removed) {
  return "新安排技师[" + added + "]" + " 更换技师[" + changed + "]" + " 删除技师[" + removed + "]";
}

// ---- service ----

BillConsumeWorkerService::BillConsumeWorkerService(std::shared_ptr<store::Database> db, Hooks hooks)
    : db_(*db), owner_(std::move(db)), hooks_(std::move(hooks)) {}

// Translates the worker key into the worker's id field, the one used in remarks and calls. A
// failed read gives an empty text instead of an error, so a remark may lack a number but the
// operation goes on.
std::string BillConsumeWorkerService::ShowID(const std::string& worker_id) const {
  if (auto w = store::GetWorker(db_, worker_id)) return w->id;
  return "";
}

// Like ShowID, a failed read gives an empty text.
std::string BillConsumeWorkerService::WorkerName(const std::string& worker_id) const {
  if (auto w = store::GetWorker(db_, worker_id)) return w->name;
  return "";
}

// Takes the named flag and headship from the clock but the money factor from the row. A worker or
// headship that can't be read leaves its part of the text empty.
std::string BillConsumeWorkerService::GetWorkerDeductString(const store::ConsumeWorker& c,
                                                            const store::GoodsDeductDetail& row) const {
  std::string show;
  if (auto w = store::GetWorker(db_, c.worker_id)) show = w->id;
  std::string headship;
  if (auto h = store::GetHeadShip(db_, c.headship_id)) headship = h->name;
  return DeductText(show, c.is_named == 1, headship, row.money_factor);
}

// Puts a copy of the clock into the set, so later changes to c no longer reach it; worker and
// flags must be set before. Callers run it once per matching commission row, so two rows for one
// headship put the same clock id into the set twice.
std::string BillConsumeWorkerService::CscadeConsumeWorker(store::ConsumeWorker& c,
                                                          const store::GoodsDeductDetail& row,
                                                          BillAssistDTO& set) const {
  UpdateGoodsDeduct(c, row);
  set.ConsumeWorkers.push_back(c);
  return GetWorkerDeductString(c, row);
}

// Makes the clocks of a new item. The entry must already carry its item and bill keys, and the
// item must be in set.Consumes to receive the commission text. Unlike AppendOrUpdateConsumeWorker,
// it does not refuse a technician whose headship has no commission row: the clock is added without
// commission figures and without a text.
Result<void> BillConsumeWorkerService::AddConsumeWorker(const store::ConsumeDTO& entry, BillAssistDTO& set) {
  std::vector<store::GoodsDeductDetail> rows;
  if (auto r = store::ListGoodsDeductDetails(db_, entry.goods_id)) rows = std::move(*r);
  auto now = app::DatetimeNow();
  std::vector<std::string> texts;
  for (const auto& w : entry.consume_workers) {
    // A failed key ends the call with the earlier clocks already in the set, so the caller must
    // not save the set after an error.
    auto key = store::GetNewStringIDByShop(db_, store::kConsumeWorkerCounter, set.ShopID, 1);
    if (!key) return Fail(key.error());
    auto c = NewClock(*key, entry.id, entry.receive_id, w, now);
    for (const auto& row : rows) {
      if (row.headship_id != w.headship_id) continue;
      UpdateGoodsDeduct(c, row);
      texts.push_back(GetWorkerDeductString(c, row));
    }
    // Added once, after the row loop: if several rows match the headship, the clock keeps the
    // figures of the last one, while each row has added its text.
    set.ConsumeWorkers.push_back(std::move(c));
  }
  auto text = Join(texts, "|");
  for (auto& item : set.Consumes)
    if (item.id == entry.id) item.worker_deduct = text;
  return {};
}

// Changes technicians of a stored item without adding or removing clocks. The wanted list is built
// from the stored clocks, and an entry replaces the one with its id: with A and B stored and a
// changed B sent, the list is A and the new B. Entries whose id is not stored have no effect here.
Result<void> BillConsumeWorkerService::ModifyConsumeWorkerWithClock(const store::ConsumeDTO& entry,
                                                                    BillAssistDTO& set) {
  auto item = store::GetConsume(db_, entry.id);
  if (!item) return Fail(item.error());
  std::vector<store::ConsumeWorker> stored;
  if (auto r = store::ListConsumeWorkersByConsumeID(db_, entry.id)) stored = std::move(*r);
  BillConsumeWorkerDTO dto;
  dto.consume_id = entry.id;
  dto.receive_id = item->receive_id;
  dto.user_id = set.UserID;
  dto.shop_id = set.ShopID;
  for (const auto& s : stored) {
    auto wanted = ToDTO(s);
    for (const auto& w : entry.consume_workers)
      if (w.id == s.id) wanted = w;
    dto.consume_workers.push_back(std::move(wanted));
  }
  // Moved only now, since the loop above still reads the stored clocks.
  dto.consume_worker_list = std::move(stored);
  dto.consume = std::move(*item);
  return AppendOrUpdateConsumeWorker(dto, set);
}

// Sorts clocks by id: a wanted one with a stored id updates that row, any other wanted one becomes
// a new clock, and a stored one that is not wanted goes to DeleteConsumeWorkers. With 1 and 2
// stored, wanting 2 and one without id updates 2, adds a clock and removes 1. The stored list and
// the item in dto are changed in place, and the three remark texts of the set are overwritten.
Result<void> BillConsumeWorkerService::AppendOrUpdateConsumeWorker(BillConsumeWorkerDTO& dto,
                                                                   BillAssistDTO& set) {
  std::vector<store::GoodsDeductDetail> rows;
  if (auto r = store::ListGoodsDeductDetails(db_, dto.consume.goods_id)) rows = std::move(*r);
  auto now = app::DatetimeNow();

  // Every clock must find its commission row before anything is drawn or reported.
  for (const auto& w : dto.consume_workers)
    if (!HasRow(rows, w.headship_id)) return Fail(Error::Validation(kHeadshipMismatch));

  std::vector<std::string> texts;
  std::string added, changed, removed;
  std::set<std::string> wanted_ids;
  for (const auto& w : dto.consume_workers) {
    store::ConsumeWorker* stored = nullptr;
    // An entry without an id is new by definition. An id that is not among the stored clocks also
    // falls through and gets a fresh key.
    if (!w.id.empty())
      for (auto& s : dto.consume_worker_list)
        if (s.id == w.id) stored = &s;
    if (stored) {
      wanted_ids.insert(stored->id);
      // Must come before the assignments below, which overwrite the old worker that the remark
      // names.
      if (stored->worker_id != w.worker_id)
        Append(changed, ShowID(stored->worker_id) + "->" + ShowID(w.worker_id));
      // The flags are set before CscadeConsumeWorker, because they decide which commission pair is
      // taken.
      stored->is_named = w.is_named;
      stored->is_add_clock = w.is_add_clock;
      stored->selclock = w.is_sel_clock;
      stored->headship_id = w.headship_id;
      stored->worker_id = w.worker_id;
      auto headship = stored->headship_id;
      for (const auto& row : rows)
        if (row.headship_id == headship) texts.push_back(CscadeConsumeWorker(*stored, row, set));
      continue;
    }
    auto key = store::GetNewStringIDByShop(db_, store::kConsumeWorkerCounter, dto.shop_id, 1);
    if (!key) return Fail(key.error());
    auto c = NewClock(*key, dto.consume_id, dto.receive_id, w, now);
    for (const auto& row : rows)
      if (row.headship_id == w.headship_id) texts.push_back(CscadeConsumeWorker(c, row, set));
    Append(added, ShowID(w.worker_id));
  }
  // Stored clocks that no wanted entry matched. An empty wanted list therefore removes all clocks
  // of the item.
  for (const auto& s : dto.consume_worker_list) {
    if (wanted_ids.contains(s.id)) continue;
    set.DeleteConsumeWorkers.push_back(s);
    Append(removed, ShowID(s.worker_id) + WorkerName(s.worker_id));
  }
  // The item's text is rebuilt in full from the wanted clocks, so parts of removed technicians
  // disappear with them.
  dto.consume.worker_deduct = Join(texts, "|");
  set.Consumes.push_back(dto.consume);
  set.AddWorkerStr = added;
  set.ChangeWorkerStr = changed;
  set.DeleteWorkerStr = removed;
  return {};
}

// The order is locked before the last index is read, so that two bills saved at the same time
// don't continue from the same number. Lock and read are skipped when no placeholder lacks an
// index, which keeps ordinary changes from waiting on each other.
Result<void> BillConsumeWorkerService::UpdateWorkThough(store::Db tx, BillAssistDTO& set) const {
  bool needs_index = false;
  for (const auto& c : set.ConsumeWorkers)
    if (IsPlaceholderWorker(c.worker_id) && c.walkthrough_index == 0) needs_index = true;
  std::int64_t last = 0;
  if (needs_index) {
    if (auto l = store::LockWalkthroughOrder(tx, set.ShopID); !l) return Fail(l.error());
    auto max = store::GetLastWalkthroughIndex(tx, set.ShopID);
    if (!max) return Fail(max.error());
    last = *max;
  }
  // Runs without the lock too: clocks that passed from a placeholder to a real technician still
  // need their index cleared. In that case last stays 0 and is not used, because no new index is
  // given.
  AssignWalkthroughIndices(set.ConsumeWorkers, last);
  return {};
}

Result<std::vector<store::AppointConsumeWorker>> BillConsumeWorkerService::GetNotEndDatetimeByWorkerID(
    const std::string& worker_id) const {
  return store::ListUnendedClocksOfWorker(db_, worker_id);
}

// dto.consume_workers must be the complete wanted list, since a stored clock missing from it is
// removed. The item and the stored clocks are read again here and replace what the caller put into
// dto.
Result<void> BillConsumeWorkerService::ModifyConsumeWorker(BillConsumeWorkerDTO dto) {
  BillAssistDTO set;
  set.UserID = dto.user_id;
  set.ShopID = dto.shop_id;
  auto item = store::GetConsume(db_, dto.consume_id);
  if (!item) return Fail(item.error());
  dto.consume = std::move(*item);
  if (auto r = store::ListConsumeWorkersByConsumeID(db_, dto.consume_id))
    dto.consume_worker_list = std::move(*r);
  // A copy from before the change: AppendOrUpdateConsumeWorker overwrites the worker ids in dto's
  // list, and the announcements below need the old ones to tell who is new.
  const auto stored = dto.consume_worker_list;
  if (auto r = AppendOrUpdateConsumeWorker(dto, set); !r) return r;

  // Bill, room and hand brand only serve the log and the calls, so a failed read leaves their
  // texts empty and does not stop the change.
  store::Receive bill;
  if (auto r = store::GetReceive(db_, dto.receive_id)) bill = std::move(*r);
  std::string room_show, handbrand_show;
  if (!bill.room_id.empty())
    if (auto r = store::GetRoom(db_, bill.room_id)) room_show = r->show_id;
  if (!bill.handbrand_id.empty())
    if (auto h = store::GetHandBrand(db_, bill.handbrand_id)) handbrand_show = h->show_id;

  {
    // The block ends the transaction's scope before any hook runs. Each error inside returns
    // before Commit, so no notice or call goes out for a change that was not saved.
    auto tx = store::Tx::Begin(db_);
    if (!tx) return Fail(tx.error());
    // Statistics and walkthrough indices go into the set first, because SaveBill receives the set
    // as it stands at its call.
    auto stats =
        queue::GenerateWorkerQueueStatistic(*tx, set.Consumes, set.ConsumeWorkers, set.ShopID, set.UserID);
    if (!stats) return Fail(stats.error());
    set.StatisticSaveDTO = std::move(*stats);
    if (auto r = UpdateWorkThough(*tx, set); !r) return r;
    if (auto r = SaveBill(*tx, set); !r) return r;
    store::UpdateLog log;
    log.table_name = "T_CONSUME";
    log.key_id = dto.consume_id;
    log.consume_id = dto.consume_id;
    log.receive_id = dto.receive_id;
    log.shop_id = dto.shop_id;
    log.user_name = dto.user_id;
    log.operation = "录单-修改技师";
    log.room_id = room_show;
    log.hand_brand_id = handbrand_show;
    log.remark = TechnicianChangeRemark(set.AddWorkerStr, set.ChangeWorkerStr, set.DeleteWorkerStr);
    log.platform_type = "录单台";
    log.is_upload = 0;
    log.date_time = app::DatetimeNow();
    if (auto r = store::SaveUpdateLog(*tx, log); !r) return r;
    if (auto r = tx->Commit(); !r) return r;
  }

  // After the commit only: the notice first, then the announcements.
  if (hooks_.notice) hooks_.notice(set.ShopID, messaging::kNoticeBoardAndQueue);
  // The change is already committed, so having no way to run the calls still counts as success.
  if (!hooks_.spawn) return {};
  // The parameters are moved into the task because the local set is gone once this method returns.
  // The task also holds this, so the service must outlive the work it spawns. A failure can only
  // be logged, as the caller already has its answer.
  auto start = [this](BroadcastParamDTO p, int kind) {
    hooks_.spawn([this, p = std::move(p), kind] {
      if (auto r = TechnicianBroadcast(p, kind); !r)
        log::Warn("technician announcement failed", {log::F("错误", r.error().message)});
    });
  };
  // SaveBill removes the listed clocks even when the item keeps none: call those off too.
  if (!set.DeleteConsumeWorkers.empty())
    start(BroadcastParamDTO{bill.room_id, set.Consumes, set.DeleteConsumeWorkers}, kBroadcastCancel);
  if (set.ConsumeWorkers.empty()) return {};
  // After a removal the remaining clocks of the item are all reported, including those that did
  // not change.
  if (!set.DeleteConsumeWorkers.empty()) {
    start(BroadcastParamDTO{bill.room_id, set.Consumes, set.ConsumeWorkers}, kBroadcastReport);
    return {};
  }
  // Nothing removed: call only the technicians that are new on the item (added, or put in
  // place of another); placeholders wait for a technician and are not called.
  std::vector<store::ConsumeWorker> called;
  // The set may hold one clock twice, once per matching commission row; the ids seen keep it to a
  // single call.
  std::set<std::string> seen;
  for (const auto& c : set.ConsumeWorkers) {
    if (IsPlaceholderWorker(c.worker_id) || !seen.insert(c.id).second) continue;
    // A clock is old only if the same id was stored with the same worker. Replacing the worker on
    // a clock makes it new, while changing just its flags does not lead to another call.
    bool is_new = true;
    for (const auto& s : stored)
      if (s.id == c.id && s.worker_id == c.worker_id) is_new = false;
    if (is_new) called.push_back(c);
  }
  if (!called.empty())
    start(BroadcastParamDTO{bill.room_id, set.Consumes, std::move(called)}, kBroadcastReport);
  return {};
}

// Builds and hands over one message per clock, in order. A failed room or goods read, or a failed
// announcement, ends the call and the later technicians are not announced; a failed worker read
// just leaves the number empty.
Result<void> BillConsumeWorkerService::TechnicianBroadcast(const BroadcastParamDTO& param, int kind) const {
  std::string room_text;
  if (!param.consume_room_id.empty()) {
    auto room = store::GetRoom(db_, param.consume_room_id);
    if (!room) return Fail(room.error());
    room_text = room->show_id;
  }
  std::vector<std::string> worker_ids;
  for (const auto& c : param.consume_workers) worker_ids.push_back(c.worker_id);
  std::vector<store::WorkerRoom> rest_rooms;
  // Read once for all technicians and matched by worker id below. A failed read only costs the
  // room suffix of the command type.
  if (auto r = store::ListWorkerRooms(db_, worker_ids)) rest_rooms = std::move(*r);

  for (const auto& c : param.consume_workers) {
    // Stays empty when the clock's item is not in param.consumes; the goods read is then skipped
    // and the goods name is blank.
    store::Consume item;
    for (const auto& i : param.consumes)
      if (i.id == c.consume_id) item = i;
    store::Worker worker;
    if (auto w = store::GetWorker(db_, c.worker_id)) worker = std::move(*w);
    // Points into rest_rooms, which must not change while the loop runs.
    const store::WorkerRoom* rest = nullptr;
    for (const auto& r : rest_rooms)
      if (r.worker_id == c.worker_id) rest = &r;
    std::string goods_name;
    if (!item.goods_id.empty()) {
      auto g = store::GetGoodsByID(db_, item.goods_id);
      if (!g) return Fail(g.error());
      goods_name = g->name;
    }
    auto clock = ClockKindOf(c);
    voice::CallMessageDTO m;
    m.param.worker_id = worker.id;
    m.param.room_id = room_text;
    m.param.goods_name = goods_name;
    if (kind == kBroadcastReport) {
      // The marks in brackets stay in the text as they are, and their values travel in m.param. A
      // named clock gives command 5 and "请[工号]技师到[房间]房间，点钟做[项目]"; the type gets the rest room's
      // name as a suffix if there is one.
      m.command_type = "报钟";
      if (rest && !rest->worker_room_name.empty()) m.command_type += "-" + rest->worker_room_name;
      m.command = clock.command;
      m.value = std::string("请[工号]技师到[房间]房间，") + clock.name + "做[项目]";
      m.param.clock_type = clock.name;
    } else {
      // A cancellation uses command 1 whatever the clock's kind, and leaves the clock type unset.
      m.command_type = "退技师";
      if (rest) m.command_type += "-" + rest->worker_room_name;
      m.command = 1;
      m.value = "[工号]技师在[房间]房间，[项目]项目已取消";
    }
    if (!hooks_.announce) continue;
    if (auto r = hooks_.announce(m); !r) return r;
  }
  return {};
}

namespace {

using Clock = store::AppointConsumeWorker;

// An answer-only member: a time written as "2006-01-02 15:04:05", "" when there is none.
template <auto M>
core::Member<Clock> TimeMember(std::string key) {
  // Works in one direction: writing formats the time, while reading sets the reason text and
  // returns false, so JSON input with such a member is refused.
  return core::Custom<Clock>(
      std::move(key), core::DocKind::kDateTime,
      [](const Json&, Clock&, const std::string& k, std::string& why) { return why = k + ": not read", false; },
      [](const Clock& in) { return Json(core::FormatDateTime(in.*M)); });
}

// Built on the first call and shared afterwards; the language makes that first construction safe
// across threads. The keys are the names in the answer, and their mixed spelling ("headshipID"
// beside "workerId") has to stay as it is for readers of the JSON.
const core::Record<Clock>& AppointConsumeWorkerRecord() {
  static const core::Record<Clock> r("AppointConsumeWorker",
                                     {
                                         core::Field<&Clock::id>("id"),
                                         core::Field<&Clock::consume_id>("consumeId"),
                                         core::Field<&Clock::receive_id>("receiveId"),
                                         core::Field<&Clock::is_named>("isNamed"),
                                         core::Field<&Clock::is_add_clock>("isAddClock"),
                                         core::Field<&Clock::is_sel_clock>("isSelClock"),
                                         core::Field<&Clock::headship_type>("headshipType"),
                                         core::Field<&Clock::headship_id>("headshipID"),
                                         core::Field<&Clock::headship_name>("headshipName"),
                                         core::Field<&Clock::worker_id>("workerId"),
                                         core::Field<&Clock::worker_show_id>("workerShowId"),
                                         TimeMember<&Clock::out_datetime>("outDatetime"),
                                         TimeMember<&Clock::back_datetime>("backDatetime"),
                                         TimeMember<&Clock::enter_datetime>("enterDatetime"),
                                         TimeMember<&Clock::start_datetime>("startDatetime"),
                                         TimeMember<&Clock::end_datetime>("endDatetime"),
                                         core::Field<&Clock::is_small_goods>("isSmallGoods"),
                                         core::Field<&Clock::headship_trait>("headshipTrait"),
                                         core::Field<&Clock::goods_fall_time>("goodsFallTime"),
                                         core::Field<&Clock::goods_id>("goodsID"),
                                         core::Field<&Clock::goods_name>("goodsName"),
                                         core::Field<&Clock::room_id>("roomId"),
                                         core::Field<&Clock::room_show_id>("roomShowId"),
                                         core::Field<&Clock::handbrand_id>("handbrandId"),
                                         core::Field<&Clock::handbrand_show_id>("handbrandShowId"),
                                         core::Field<&Clock::goods_start_times>("goodsStartTimes"),
                                         core::Field<&Clock::is_stop_walkthrough>("isStopWalkthrough"),
                                         core::Field<&Clock::walkthrough_index>("walkthroughIndex"),
                                     });
  return r;
}

}  // namespace

// Both functions use the same record, so a field added there appears in the answer and in its
// documentation together.
Json AppointConsumeWorkerJson(const store::AppointConsumeWorker& c) { return AppointConsumeWorkerRecord().Write(c); }
const core::RecordDoc& AppointConsumeWorkerDoc() { return AppointConsumeWorkerRecord().Doc(); }

}  // namespace spa::bill
