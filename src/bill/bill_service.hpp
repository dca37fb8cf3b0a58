#pragma once
// The bill façade: opening a bill and every later addition to it (AddBill), and the edit of
// the bill's own fields (EditReceive). Each collects its rows into one change set, writes it in
// one transaction and only after the commit starts the change log, the room state, the
// notices and the technician announcement.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bill/bill_consume_service.hpp"
#include "bill/bill_consume_worker_service.hpp"
#include "bill/bill_receive_service.hpp"
#include "bill/bill_save_service.hpp"
#include "bill/room_operating_service.hpp"
#include "core/datetime.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/bill_records.hpp"
#include "store/tables/update_log.hpp"

namespace spa::bill {

// The change-log rows of an opening or edit call: the bill's row, then one per new item of
// the final request. `arrived` is the request as it came (a bill key there means an edit of
// an existing bill); `final_dto` carries the keys the call drew. Show ids and goods names
// come from the lookups; `with_items` adds the items' rows.
struct ChangeLogLookups {
  std::function<std::string(const std::string& room_id)> room_show_id;
  std::function<std::string(const std::string& handbrand_id)> handbrand_show_id;
  std::function<std::string(const std::string& goods_id)> goods_name;
  std::function<std::string(const std::string& worker_id)> worker_show_id;
};
std::vector<store::UpdateLog> ReceiveChangeLogRows(const store::ReceiveDTO& arrived,
                                                   const store::ReceiveDTO& final_dto, bool with_items,
                                                   const core::Datetime& now,
                                                   const ChangeLogLookups& lookups);

// Whether an entry of modifyConsumes changes the item's technicians: a clock it names differs
// from the stored one (technician, headship, named, added or selected clock), or it names a
// clock that is not stored (a new one).
bool ChangesTechnicians(const store::ConsumeDTO& entry, const std::vector<store::ConsumeWorker>& stored);
// The opening call on a settled or pre-settled bill may only change the start and end times of
// existing items: new items, free items, technician or delay changes get `refusal` (the
// bill's state). The items' stored clocks go into set for the times' statistics.
Result<void> CheckBookedBillChange(store::Db db, const store::ReceiveDTO& dto, const Error& refusal,
                                   BillAssistDTO& set);

class Bill {
 public:
  struct Hooks {
    // Change notice after a commit (flags of messaging::NoticeUpdateByBill).
    std::function<void(const std::string& shop_id, int flags)> notice;
    // Runs work beside the caller (the worker pool); without it the work runs inline.
    std::function<void(std::function<void()>)> spawn;
    // Sets a room's state (operation 6); starts the board regeneration itself when it
    // changes the room.
    std::function<Result<void>(RoomOperatingDTO& dto)> modify_room;
  };
  Bill(std::shared_ptr<store::Database> db, std::shared_ptr<BillConsumeService> consumes,
       std::shared_ptr<BillConsumeWorkerService> workers, Hooks hooks);

  // Opens a bill (empty dto.id) or adds to the bill dto.id; answers the bill key. Nothing is
  // written unless every step succeeded; when the commit fails nothing after it runs.
  Result<std::string> AddBill(store::ReceiveDTO dto);
  // Changes the bill's memo, room, hand brand, second tag and staff member.
  Result<void> EditReceive(store::ReceiveDTO dto);

  BillReceiveService& Receives() { return receives_; }

 private:
  void Spawn(std::function<void()> f) const;
  void StartChangeLog(store::ReceiveDTO arrived, store::ReceiveDTO final_dto, bool with_items) const;

  std::shared_ptr<store::Database> db_;
  std::shared_ptr<BillConsumeService> consumes_;
  std::shared_ptr<BillConsumeWorkerService> workers_;
  Hooks hooks_;
  BillReceiveService receives_;
  // Calls that bind a hand brand run one at a time per shop, so two terminals giving out the
  // same hand brand at once cannot both pass the check; the write re-checks it in its
  // transaction as well (the only guard against other programs on the shop's database).
  KeyedLocks handbrand_locks_;
};

}  // namespace spa::bill
