#pragma once
// Reservations of customers: recording, changing and cancelling them, and the lists and counts
// the front desk reads. Open reservations hold the technicians they name in the queue while
// they run (queue_state.hpp), so every committed write asks for the shop's queue update.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/destine.hpp"

namespace spa::queue {

// A reservation as terminals send it (and as lists show it).
struct DestineDTO {
  std::string id;  // empty for a new one
  std::string name;
  std::string telephone;
  std::string come_date_time;  // 2019-05-01 13:45:00
  std::string goods_id;
  std::optional<int> amount;  // persons; absent: 0 on a write, the stored count on a cancel
  std::string room_id;
  std::string room_show_id;
  std::string remark;
  std::string state;
  std::string information;
  std::vector<std::string> worker_ids;  // archive ids
  std::string user_id;
  std::string shop_id;
};

enum class DestineRequest { kWrite, kCancel };

// Reads a body. Not JSON or a member of the wrong kind: an internal error; a required member
// missing or too long: a validation error with its text. A write needs name, telephone, userId
// and shopId (the arrival time is the service's to refuse); a cancel needs shopId.
Result<DestineDTO> ReadDestine(std::string_view body, DestineRequest kind);
// The request records of a write and of a cancel, and the list's answer, for the API reference.
const core::RecordDoc& DestineDoc();
const core::RecordDoc& DestineCancelDoc();
const core::RecordDoc& DestineListDoc();

// What one append or modify writes.
struct DestineRecord {
  store::Destine destine;
  std::vector<store::DestineWork> save;  // rows of the named technicians, stored and new
  std::vector<std::string> delete_ids;   // stored rows of technicians no longer named
};

// Draws a new key of a counter ("T_DESTINE", "T_DESTINEWORKER") for the request's shop.
using DestineKeyDrawer = std::function<Result<std::string>(const char* counter)>;

// Builds the record of an append (stored null) or a modify (the stored reservation and its
// technician rows). Keys are drawn only for what is new. Refuses an arrival that does not read
// as a date-time with "预约时间不能为空".
Result<DestineRecord> BuildDestineRecord(const DestineDTO& dto, const store::Destine* stored,
                                         const std::vector<store::DestineWork>& stored_workers,
                                         int delay_minutes, core::WallTime now, const DestineKeyDrawer& draw);

// The list's total: every listed reservation plus the done ones of the window, each counted
// once (a list of the reservations that are not open already holds the done ones).
int DestineListTotal(std::size_t listed, int complete, bool open_listed);

// One entry of the list: the reservation with its own technicians (archive and show ids, as
// named) and follow-up remarks.
Json DestineEntry(const store::DestineExtend& d, const std::vector<store::DestineNamedWorker>& workers,
                  const std::vector<store::DestineRemark>& remarks);

inline constexpr const char* kDestineTimeMissing = "预约时间不能为空";
inline constexpr const char* kDestineNotFound = "请传递正确的预约记录";

class DestineService {
 public:
  // Told after every committed write: the shop and the notice flags (the queue update).
  using Notice = std::function<void(const std::string& shop_id, int flags)>;
  DestineService(store::Database& db, Notice notice) : db_(db), notice_(std::move(notice)) {}

  // Both write the reservation named by id (refused when it cannot be read) or, without an id,
  // a new one; an append also marks it as made here (source 0), a modify keeps the source.
  Result<void> Append(const DestineDTO& dto);
  Result<void> Modify(const DestineDTO& dto);
  // Cancels by id; the technician rows stay.
  Result<void> Cancel(const DestineDTO& dto);

  // {"completeAmount","totalAmount","destineDTOList"}: the shop's open reservations (state
  // "正常") or all the others, by creation time (time_type "create-time") or start.
  Result<Json> GetDestineByShopID(const std::string& start, const std::string& end,
                                  const std::string& shop_id, const std::string& state,
                                  const std::string& time_type);
  // Reservations of every shop created in the window, by state.
  Result<store::DestineCount> GetDestineCount(const std::string& start, const std::string& end);

 private:
  Result<void> Write(const DestineDTO& dto, bool append);
  store::Database& db_;
  Notice notice_;
};

}  // namespace spa::queue
