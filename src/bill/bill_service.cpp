/*
 * Opens bills, adds to them and edits their own fields. AddBill gathers the bill row, items,
 * clocks, tea and reservation in one BillAssistDTO, computes the queue statistics from it, and
 * writes everything in a single transaction. What follows the commit (change log, room state,
 * notice, announcement) can no longer fail the call, as its errors are at most logged. EditReceive
 * takes the shorter path of one row, a board notice and a log. Both hold the shop's hand brand
 * lock from the check to the commit when the request names a hand brand.
 */
#include "bill/bill_service.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "bill/bill_tea_service.hpp"
#include "bill/destine_billing_service.hpp"
#include "queue/worker_queue_statistic_service.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/room.hpp"
#include "store/tables/staff.hpp"

namespace spa::bill {

namespace {

// Bits for the notice hook, so they can be joined: 1 | 2 gives 3, which asks for both.
constexpr int kFlagBoard = 1;  // room board regeneration
constexpr int kFlagQueue = 2;  // technician queue update


}  // namespace

// Builds the rows without storing them: one for the bill, then with_items adds one for each entry
// of final_dto.consumes, so a bill with two new items gives three. Names come through lookups,
// which keeps database access out of here.
std::vector<store::UpdateLog> ReceiveChangeLogRows(const store::ReceiveDTO& arrived,
                                                   const store::ReceiveDTO& final_dto, bool with_items,
                                                   const core::Datetime& now,
                                                   const ChangeLogLookups& lookups) {
  store::UpdateLog base;
  base.user_name = final_dto.extend_worker_id.empty() ? final_dto.user_id : final_dto.extend_worker_id;
  base.platform_type = final_dto.platform_type.empty() ? "录单台" : final_dto.platform_type;
  base.is_upload = 0;
  base.date_time = now;
  base.shop_id = final_dto.shop_id;
  base.receive_id = final_dto.id;

  store::UpdateLog bill = base;
  bill.table_name = "T_RECEIVE";
  bill.key_id = final_dto.id;
  // The test needs the request as it arrived: by now final_dto.id is filled for a new bill too,
  // and every opening would be logged as an edit.
  if (!arrived.id.empty()) {
    std::string room = final_dto.room_id.empty() ? "" : lookups.room_show_id(final_dto.room_id);
    std::string hand =
        final_dto.handbrand_id.empty() ? "" : lookups.handbrand_show_id(final_dto.handbrand_id);
    bill.operation = "录单-修改单";
    bill.room_id = room;
    bill.hand_brand_id = hand;
    bill.remark = "房间[->" + room + "] 手牌[->" + hand + "]";
  } else {
    bill.operation = "开单";
    bill.room_id = final_dto.room_id;
    bill.hand_brand_id = final_dto.handbrand_id;
    bill.remark = "房间[" + final_dto.room_id + "] 手牌[" + final_dto.handbrand_id + "]";
  }
  std::vector<store::UpdateLog> rows{bill};
  if (!with_items) return rows;
  for (const auto& entry : final_dto.consumes) {
    store::UpdateLog item = base;
    item.table_name = "T_CONSUME";
    item.key_id = entry.id;
    item.consume_id = entry.id;
    item.operation = "录单-新增项目";
    item.room_id = bill.room_id;
    item.hand_brand_id = bill.hand_brand_id;
    std::string shows;
    // The comma goes in only once something is there, so numbers 12 and 15 give "12,15" and an
    // item without technicians gives empty brackets.
    for (const auto& w : entry.consume_workers) {
      if (!shows.empty()) shows += ",";
      shows += lookups.worker_show_id(w.worker_id);
    }
    item.remark = "项目[" + lookups.goods_name(entry.goods_id) + "]  新安排技师[" + shows + "]";
    rows.push_back(std::move(item));
  }
  return rows;
}

// Compares the clocks the entry names with the stored ones, matched by clock id. Stored clocks the
// entry leaves out do not count as a change, so an entry without technicians, carrying just times,
// gives false.
bool ChangesTechnicians(const store::ConsumeDTO& entry, const std::vector<store::ConsumeWorker>& stored) {
  for (const auto& w : entry.consume_workers) {
    // A clock without an id matches nothing, not even a stored row with an empty id, and so counts
    // as added.
    auto it = std::find_if(stored.begin(), stored.end(), [&](const auto& s) { return !w.id.empty() && s.id == w.id; });
    if (it == stored.end()) return true;  // a technician added
    if (it->worker_id != w.worker_id || it->headship_id != w.headship_id || it->is_named != w.is_named ||
        it->is_add_clock != w.is_add_clock || it->selclock != w.is_sel_clock)
      return true;
  }
  return false;
}

// Decides what a booked bill still accepts. The caller passes in the refusal, so the user sees the
// error CheckBillOpen gave for the state of this bill. Failed reads are returned as their own
// errors. On success the stored clocks of the changed items have been added to the set.
Result<void> CheckBookedBillChange(store::Db db, const store::ReceiveDTO& dto, const Error& refusal,
                                   BillAssistDTO& set) {
  if (!dto.consumes.empty() || !dto.gratist_consumes.empty()) return Fail(refusal);
  for (const auto& entry : dto.modify_consumes) {
    auto item = store::GetConsume(db, entry.id);
    if (!item) return Fail(item.error());
    auto stored = store::ListConsumeWorkersByConsumeID(db, entry.id);
    if (!stored) return Fail(stored.error());
    if (ChangesTechnicians(entry, *stored)) return Fail(refusal);
    // An empty delay_id means the request says nothing about it; a filled one must equal the
    // stored value.
    if (!entry.delay_id.empty() && entry.delay_id != item->delay_id) return Fail(refusal);
    // The clocks as booked: the times' statistics are computed from them.
    set.ConsumeWorkers.insert(set.ConsumeWorkers.end(), stored->begin(), stored->end());
  }
  return {};
}

// db is copied into db_, not moved, because receives_ is built from the same parameter. The two
// services and the hooks may be empty; the methods test them before use.
Bill::Bill(std::shared_ptr<store::Database> db, std::shared_ptr<BillConsumeService> consumes,
           std::shared_ptr<BillConsumeWorkerService> workers, Hooks hooks)
    : db_(db),
      consumes_(std::move(consumes)),
      workers_(std::move(workers)),
      hooks_(std::move(hooks)),
      receives_(db) {}

// Without a spawn hook the work runs right here, and the caller waits for it.
void Bill::Spawn(std::function<void()> f) const {
  if (hooks_.spawn)
    hooks_.spawn(std::move(f));
  else
    f();
}

// The task may outlive the request, so it owns copies of both records and of the database pointer.
// The lookups may capture by reference because they are used up inside the task. A lookup that
// fails leaves an empty name, and a row that cannot be written is just logged, since the bill is
// already committed.
void Bill::StartChangeLog(store::ReceiveDTO arrived, store::ReceiveDTO final_dto, bool with_items) const {
  Spawn([db = db_, arrived = std::move(arrived), final_dto = std::move(final_dto), with_items] {
    ChangeLogLookups look;
    look.room_show_id = [&](const std::string& id) {
      auto r = store::GetRoom(*db, id);
      return r ? r->show_id : std::string();
    };
    look.handbrand_show_id = [&](const std::string& id) {
      auto h = store::GetHandBrand(*db, id);
      return h ? h->show_id : std::string();
    };
    look.goods_name = [&](const std::string& id) {
      auto g = store::GetGoodsByID(*db, id);
      return g ? g->name : std::string();
    };
    look.worker_show_id = [&](const std::string& id) {
      // A placeholder is logged under its own id, without a staff read.
      if (IsPlaceholderWorker(id)) return id;
      auto w = store::GetWorker(*db, id);
      return w ? w->id : std::string();
    };
    for (const auto& row : ReceiveChangeLogRows(arrived, final_dto, with_items, app::DatetimeNowToSecond(), look))
      if (auto r = store::SaveUpdateLog(*db, row); !r)
        log::Warn("bill change log not written", {log::F("错误", r.error().message)});
  });
}

Result<std::string> Bill::AddBill(store::ReceiveDTO dto) {
  // Kept because AddReceive writes the new key into dto.id; the change log tells an opening from
  // an edit by the empty id here.
  const store::ReceiveDTO arrived = dto;
  const bool is_new = dto.id.empty();
  BillAssistDTO set;
  set.UserID = dto.user_id;
  set.ShopID = dto.shop_id;

  // The check that no other open bill holds the hand brand and the commit that takes it must not
  // interleave with another request, or both could pass and take the same one. The lock is per
  // shop, not per hand brand. It is declared before tx, so on an early return tx is destroyed
  // first and the lock released after it.
  std::unique_lock<std::mutex> hold;
  if (!dto.handbrand_id.empty()) hold = handbrand_locks_.Hold(dto.shop_id);

  // On SQLite the transaction starts before the keys are drawn, so they are drawn on it and the
  // whole opening commits once (and a failed one spends no key); writers queue for SQLite's one
  // write lock anyway. On SQL Server keys are drawn apart and the transaction starts after the
  // reads, so a request never holds two of the pool's sessions.
  std::optional<store::Tx> tx;
  // Called at one of two points below, depending on the dialect; tx stays empty until then.
  auto begin = [&]() -> Result<void> {
    auto t = store::Tx::Begin(*db_);
    if (!t) return Fail(t.error());
    tx.emplace(std::move(*t));
    return {};
  };
  if (!db_->dialect().IsMssql())
    if (auto r = begin(); !r) return Fail(r.error());
  // Comes first among the collecting steps: from here on dto.id is set for a new bill as well, and
  // set.Receive holds the row to write.
  auto row = is_new ? receives_.AddReceive(dto) : receives_.ModifyReceive(dto);
  if (!row) return Fail(row.error());
  set.Receive = std::move(*row);
  if (auto booked = CheckBillOpen(set.Receive); !booked) {
    // A settled or pre-settled bill (reached only with IsDontModifyReceive): its money and its
    // technicians are booked, so only the start and end times of its items may change.
    if (auto r = CheckBookedBillChange(*db_, dto, booked.error(), set); !r) return Fail(r.error());
  } else {
    // The new items come with their technicians' clocks.
    if (consumes_)
      if (auto r = consumes_->AddConsume(dto, set); !r) return Fail(r.error());
    if (auto r = AddTeaConsume(*db_, dto, set); !r) return Fail(r.error());
    if (workers_)
      for (const auto& entry : dto.modify_consumes)
        if (auto r = workers_->ModifyConsumeWorkerWithClock(entry, set); !r) return Fail(r.error());
  }
  // Outside the branch above, so that a booked bill also gets here with the item times it may
  // still change.
  if (consumes_)
    if (auto r = consumes_->ModifyConsumerWithClock(dto, set); !r) return Fail(r.error());
  HandleWithDesinte(*db_, dto, set);

  // Reached without a transaction on SQL Server, where the reads and the key drawing are now done.
  if (!tx)
    if (auto r = begin(); !r) return Fail(r.error());
  {
    // Works on the items and clocks in the set, so it has to follow every step that fills them and
    // precede SaveBill, which writes its result.
    auto stats =
        queue::GenerateWorkerQueueStatistic(*tx, set.Consumes, set.ConsumeWorkers, set.ShopID, set.UserID);
    if (!stats) return Fail(stats.error());
    set.StatisticSaveDTO = std::move(*stats);
    if (workers_)
      if (auto r = workers_->UpdateWorkThough(*tx, set); !r) return Fail(r.error());
    if (auto r = SaveBill(*tx, set); !r) return Fail(r.error());
    // A failed commit ends the call here: no room change, notice or announcement.
    if (auto r = tx->Commit(); !r) return Fail(r.error());
  }
  // Released only after the commit, so the next request's check sees this bill, and before the
  // follow-up work, so others need not wait for that. The test matters: unlocking a lock that
  // holds no mutex throws.
  if (hold.owns_lock()) hold.unlock();

  StartChangeLog(arrived, dto, true);

  // A new bill puts its room in use; the board is regenerated in any case, also for a second
  // bill in a room already in use.
  int flags = kFlagBoard | kFlagQueue;
  if (is_new && !set.Receive.room_id.empty() && hooks_.modify_room) {
    RoomOperatingDTO room;
    room.room_id = set.Receive.room_id;
    room.operation_type = kSetState;
    room.operation_value = std::string(kRoomInUse);
    room.user_id = dto.user_id;
    room.shop_id = dto.shop_id;
    // The bill is stored by now, so a failed room change is just logged and the flags stay at 3. A
    // filled change_value means the room really changed, and the flags drop to 2 to spare a second
    // board regeneration.
    auto changed = hooks_.modify_room(room);
    if (!changed)
      log::Warn("room state not set", {log::F("错误", changed.error().message)});
    else if (!room.change_value.empty())
      flags = kFlagQueue;  // the room change regenerates the board itself
  }
  if (hooks_.notice) hooks_.notice(dto.shop_id, flags);

  // Placeholders wait for a technician and are not called.
  std::vector<store::ConsumeWorker> called;
  for (const auto& c : set.ConsumeWorkers)
    if (!IsPlaceholderWorker(c.worker_id)) called.push_back(c);
  if (workers_ && !called.empty()) {
    // The parameters are moved into the task, which also shares ownership of the service, as this
    // call may have returned before the announcement runs.
    BroadcastParamDTO p{set.Receive.room_id, set.Consumes, std::move(called)};
    Spawn([workers = workers_, p = std::move(p)] {
      if (auto r = workers->TechnicianBroadcast(p, kBroadcastReport); !r)
        log::Warn("technician announcement failed", {log::F("错误", r.error().message)});
    });
  }
  return dto.id;
}

// Changes the bill's own row and ignores any items in the request. The row is read and checked
// before the transaction begins, so the transaction covers just the one write.
Result<void> Bill::EditReceive(store::ReceiveDTO dto) {
  const store::ReceiveDTO arrived = dto;
  std::unique_lock<std::mutex> hold;
  if (!dto.handbrand_id.empty()) hold = handbrand_locks_.Hold(dto.shop_id);
  auto row = receives_.ModifyReceive(dto);
  if (!row) return Fail(row.error());
  {
    auto tx = store::Tx::Begin(*db_);
    if (!tx) return Fail(tx.error());
    if (auto r = store::SaveReceive(*tx, *row); !r) return Fail(r.error());
    if (auto r = tx->Commit(); !r) return Fail(r.error());
  }
  if (hold.owns_lock()) hold.unlock();
  StartChangeLog(arrived, dto, false);
  // Room or hand brand may have moved, which the board shows; no clock was touched, so the queue
  // flag is left out.
  if (hooks_.notice) hooks_.notice(dto.shop_id, kFlagBoard);
  return {};
}

}  // namespace spa::bill
