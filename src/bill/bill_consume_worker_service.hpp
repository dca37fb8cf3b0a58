#pragma once
// Technicians on bill items (T_CONSUMEWORKER clocks): making the clocks of new items with
// their commission pairs, changing an item's technicians, the waiting order of placeholders
// ("男", "女", "随意"), the announcements that call technicians to a room or call them off,
// and a technician's unfinished clocks.
//
// Other bill operations (opening a bill, adding items) call the service on their own change
// set and write it with SaveBill; ModifyConsumeWorker is a whole operation of its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bill/bill_save_service.hpp"
#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "messaging/voice_command.hpp"
#include "store/database.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/bill_records.hpp"
#include "store/tables/member.hpp"

namespace spa::bill {

inline constexpr const char* kHeadshipMismatch = "职务不匹配，更新失败";

// A technician change of one item.
struct BillConsumeWorkerDTO {
  std::string consume_id;
  std::string receive_id;
  std::string user_id;
  std::string shop_id;
  std::vector<store::ConsumeWorkerDTO> consume_workers;  // the wanted clocks of the item
  std::string token;
  // Filled by the server, never read from a request.
  std::vector<store::ConsumeWorker> consume_worker_list;  // the item's stored clocks
  store::Consume consume;                                 // the item
};

// What an announcement covers: the bill's room, the items and their clocks.
struct BroadcastParamDTO {
  std::string consume_room_id;
  std::vector<store::Consume> consumes;
  std::vector<store::ConsumeWorker> consume_workers;
};
inline constexpr int kBroadcastReport = 0;  // 报钟: call the technicians to the room
inline constexpr int kBroadcastCancel = 1;  // 退技师: call them off

// ---- rules without I/O ----

bool IsPlaceholderWorker(const std::string& worker_id);

// The kind of a clock by its flags, tested in this order: selected, named, added, rotation.
struct ClockKind {
  const char* name;  // "选钟", "点钟", "加钟", "排钟"
  int command;       // the voice command number
};
ClockKind ClockKindOf(const store::ConsumeWorker& c);

// Applies the commission template row to the clock: headship, template key, money factor
// and the pair the clock's kind earns (never the base pair).
void UpdateGoodsDeduct(store::ConsumeWorker& c, const store::GoodsDeductDetail& row);
// Shortest decimal that reads back the same; exponent form ("1E+06") from a million up and
// below 0.0001.
std::string FactorText(double v);
// "12+足疗100%": show id, "+" when named, headship name, money factor, "%".
std::string DeductText(const std::string& show_id, bool named, const std::string& headship_name,
                       double money_factor);
// Placeholders without an index get last + 100, + 200, ... in order; placeholders keep
// theirs; every other clock gets 0. Returns whether any index was drawn.
bool AssignWalkthroughIndices(std::vector<store::ConsumeWorker>& clocks, std::int64_t last);
// The change-log remark of a technician change.
std::string TechnicianChangeRemark(const std::string& added, const std::string& changed,
                                   const std::string& removed);

// ---- the service ----

class BillConsumeWorkerService {
 public:
  struct Hooks {
    // Change notice after a commit (flags of messaging::NoticeUpdateByBill).
    std::function<void(const std::string& shop_id, int flags)> notice;
    // Sends one announcement to the voice server.
    std::function<Result<void>(const voice::CallMessageDTO&)> announce;
    // Runs work beside the caller (the worker pool).
    std::function<void(std::function<void()>)> spawn;
  };
  BillConsumeWorkerService(std::shared_ptr<store::Database> db, Hooks hooks);

  // The clocks of one new item (entry.id set), added to set.ConsumeWorkers; the item's
  // commission text goes onto set.Consumes rows of that item. A requested headship without
  // template row keeps its clock, unpaired.
  Result<void> AddConsumeWorker(const store::ConsumeDTO& entry, BillAssistDTO& set);
  // The technicians of an existing item changed by the bill opening call: stored clocks with
  // the entry's clock of the same id replaced; other ids ignored; none added or removed.
  Result<void> ModifyConsumeWorkerWithClock(const store::ConsumeDTO& entry, BillAssistDTO& set);
  // The whole technician change of an item: writes, commits, then notices and announces.
  Result<void> ModifyConsumeWorker(BillConsumeWorkerDTO dto);
  // Puts the wanted clocks of dto onto the item: replaced, added and removed clocks into set
  // with the texts of the change log. A clock whose headship has no template row for the
  // goods is refused with kHeadshipMismatch, new or existing, before any key is drawn.
  Result<void> AppendOrUpdateConsumeWorker(BillConsumeWorkerDTO& dto, BillAssistDTO& set);

  // The commission text of the clock with the row (reads the technician and headship).
  std::string GetWorkerDeductString(const store::ConsumeWorker& c, const store::GoodsDeductDetail& row) const;
  // UpdateGoodsDeduct, a copy of the clock into set.ConsumeWorkers, and its text.
  std::string CscadeConsumeWorker(store::ConsumeWorker& c, const store::GoodsDeductDetail& row,
                                  BillAssistDTO& set) const;
  // Walk-through indices of set.ConsumeWorkers. Pass the writing transaction: the largest
  // stored index is read under the shop's lock there, so two changes never draw the same one.
  Result<void> UpdateWorkThough(store::Db tx, BillAssistDTO& set) const;

  Result<std::vector<store::AppointConsumeWorker>> GetNotEndDatetimeByWorkerID(
      const std::string& worker_id) const;

  // Announces the clocks (kind kBroadcastReport or kBroadcastCancel); the first failure
  // ends it and is returned.
  Result<void> TechnicianBroadcast(const BroadcastParamDTO& param, int kind) const;

 private:
  // The technician's show id; empty for a placeholder (no technician yet) or an unknown one.
  std::string ShowID(const std::string& worker_id) const;
  std::string WorkerName(const std::string& worker_id) const;
  store::Database& db_;
  std::shared_ptr<store::Database> owner_;
  Hooks hooks_;
};

// The answer of GET /not-end-worker/:workerId for one clock.
Json AppointConsumeWorkerJson(const store::AppointConsumeWorker& c);
const core::RecordDoc& AppointConsumeWorkerDoc();

}  // namespace spa::bill
