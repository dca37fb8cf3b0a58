/*
 * Turns reservation requests into stored rows, and stored rows into the front desk's JSON list. A
 * body passes through ReadDestine into a DestineDTO; Write then reads the stored reservation, lets
 * BuildDestineRecord work out which rows to save and delete, and puts them down in one
 * transaction. Cancel takes a shorter path and changes the state, and the count if one was sent,
 * on the stored row. Both call the notice callback only after a commit. The list read fetches
 * reservations, technicians and remarks separately and joins them in memory, and the record tables
 * near the top fix the JSON keys.
 */
#include "queue/destine_service.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <map>

#include "app/clock.hpp"
#include "messaging/async_task_service.hpp"
#include "core/record.hpp"
#include "queue/queue_parameter.hpp"
#include "store/auto_id.hpp"

namespace spa::queue {
namespace {



// The label in what tells a bad start from a bad end, and the refused text is echoed back as it
// came.
Result<core::Datetime> ParseWindowBound(const std::string& text, const char* what) {
  auto t = core::ParseDateTimeStrict(text);
  if (!t) return Fail(Error::Validation(std::string(what) + "格式不正确: " + text));
  return core::Datetime(*t);
}

// Runs a list read over ids in slices, so a long list never meets SQL Server's limit on
// parameters per statement.
template <typename T, typename Read>
Result<std::vector<T>> InSlices(const std::vector<std::string>& ids, Read read) {
  // 1200 ids make three reads of 500, 500 and 200. With no ids, read is not called and the result
  // is empty; the first failing read drops the rows gathered so far.
  constexpr std::size_t kSlice = 500;
  std::vector<T> out;
  for (std::size_t i = 0; i < ids.size(); i += kSlice) {
    // The end is clamped because an iterator beyond ids.end() is undefined: at i = 1000 of 1200
    // ids the slice ends at 1200, not 1500.
    std::vector<std::string> part(ids.begin() + i, ids.begin() + std::min(ids.size(), i + kSlice));
    auto rows = read(part);
    if (!rows) return Fail(rows.error());
    out.insert(out.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
  }
  return out;
}

}  // namespace

namespace {

// The amount has its own reader and writer because absent and 0 mean different things: a cancel
// without it keeps the stored count. The member is set only once the int has read well.
bool ReadAmount(const Json& v, DestineDTO& out, const std::string& key, std::string& why) {
  int amount = 0;
  if (!core::record_detail::Io<int>::Read(v, amount, key, why)) return false;
  out.amount = amount;
  return true;
}
Json WriteAmount(const DestineDTO& in) { return in.amount ? Json(*in.amount) : Json(nullptr); }

// The rules are those of a write; a cancel checks its own (DestineCancelDoc).
const core::Record<DestineDTO>& DestineRecordOf() {
  using D = DestineDTO;
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. Parse and Check are separate steps: ReadDestine parses both kinds of request with this
  // table but runs Check for writes alone, which is why a cancel may omit members marked required
  // here.
  static const core::Record<D> r("DestineDTO",
                                 {
                                     core::Field<&D::id>("id"),
                                     core::Field<&D::name>("name", core::kRequired),
                                     core::Field<&D::telephone>("telephone", core::kRequired),
                                     core::Field<&D::come_date_time>("comeDateTime", core::kDateTimeText),
                                     core::Field<&D::goods_id>("goodsId"),
                                     core::Custom<D>("amount", core::DocKind::kInt, ReadAmount, WriteAmount),
                                     core::Field<&D::room_id>("roomId"),
                                     core::Field<&D::room_show_id>("roomShowId"),
                                     core::Field<&D::remark>("remark"),
                                     core::Field<&D::state>("state"),
                                     core::Field<&D::information>("information"),
                                     core::Field<&D::worker_ids>("workerIds"),
                                     core::Field<&D::user_id>("userId", core::kRequired, 50),
                                     core::Field<&D::shop_id>("shopId", core::kRequired, 50),
                                 });
  return r;
}

// A follow-up remark of a listed reservation.
struct DestineRemarkEntry {
  std::string id;
  std::string datetime;
  std::string remark;
  std::string user_id;
};

// The user key is spelled UserID here and userId in the other records. Clients read these keys, so
// bringing them into line would change the answer.
const core::Record<DestineRemarkEntry>& DestineRemarkRecord() {
  using D = DestineRemarkEntry;
  static const core::Record<D> r("DestineRemarkDTO", {
                                                         core::Field<&D::id>("id"),
                                                         core::Field<&D::datetime>("datetime", core::kDateTimeText),
                                                         core::Field<&D::remark>("remark"),
                                                         core::Field<&D::user_id>("UserID"),
                                                     });
  return r;
}

// A listed reservation: the request's members with what the list adds.
struct DestineListEntry {
  std::string id;
  std::string name;
  std::string telephone;
  std::string come_date_time;
  std::string goods_id;
  std::string goods_name;
  int amount = 0;
  std::string room_id;
  std::string room_show_id;
  std::string remark;
  std::string state;
  std::string information;  // never kept: ""
  // Runs parallel to worker_show_ids: the same index in both is the same technician. ListEntry
  // pushes to both in one step to keep that true.
  std::vector<std::string> worker_ids;
  std::string user_id;
  std::string shop_id;
  std::string goods_show_id;  // never filled: ""
  std::vector<std::string> worker_show_ids;
  std::vector<DestineRemarkEntry> destine_remarks;
};

const core::Record<DestineListEntry>& DestineListEntryRecord() {
  using D = DestineListEntry;
  static const core::Record<D> r("DestineListDTO",
                                 {
                                     core::Field<&D::id>("id"),
                                     core::Field<&D::name>("name"),
                                     core::Field<&D::telephone>("telephone"),
                                     core::Field<&D::come_date_time>("comeDateTime", core::kDateTimeText),
                                     core::Field<&D::goods_id>("goodsId"),
                                     core::Field<&D::goods_name>("goodsName"),
                                     core::Field<&D::amount>("amount"),
                                     core::Field<&D::room_id>("roomId"),
                                     core::Field<&D::room_show_id>("roomShowId"),
                                     core::Field<&D::remark>("remark"),
                                     core::Field<&D::state>("state"),
                                     core::Field<&D::information>("information"),
                                     core::Field<&D::worker_ids>("workerIds"),
                                     core::Field<&D::user_id>("userId"),
                                     core::Field<&D::shop_id>("shopId"),
                                     core::Field<&D::goods_show_id>("goodsShowId"),
                                     core::Field<&D::worker_show_ids>("workerShowIds"),
                                     core::Nested<&D::destine_remarks, &DestineRemarkRecord>("destineRemarks"),
                                 });
  return r;
}

// The whole answer of the list call. The counts are worked out in GetDestineByShopID and need not
// equal the length of list.
struct DestineList {
  int complete_amount = 0;
  int total_amount = 0;
  std::vector<DestineListEntry> list;
};

// Nests the entry record, which in turn nests the remark record, so one Write call renders the
// whole tree.
const core::Record<DestineList>& DestineListRecord() {
  using D = DestineList;
  static const core::Record<D> r("DestineListInfo",
                                 {
                                     core::Field<&D::complete_amount>("completeAmount"),
                                     core::Field<&D::total_amount>("totalAmount"),
                                     core::Nested<&D::list, &DestineListEntryRecord>("destineDTOList"),
                                 });
  return r;
}

// Takes the workers and remarks as already belonging to d and does not filter by reservation id,
// so the caller must group them first.
DestineListEntry ListEntry(const store::DestineExtend& d, const std::vector<store::DestineNamedWorker>& workers,
                           const std::vector<store::DestineRemark>& remarks) {
  DestineListEntry e;
  e.id = d.id;
  e.name = d.name;
  e.telephone = d.telephone;
  // The arrival shown comes from the start time; BuildDestineRecord sets both columns to the same
  // moment.
  e.come_date_time = core::FormatDateTime(d.start_date_time);
  e.goods_id = d.goods_id;
  e.goods_name = d.goods_name;
  e.amount = d.amount;
  e.room_id = d.room_id;
  e.room_show_id = d.room_show_id;
  e.remark = d.remark;
  e.state = d.state;
  for (const auto& w : workers) {
    e.worker_ids.push_back(w.worker_archive_id);
    e.worker_show_ids.push_back(w.worker_show_id);
  }
  e.user_id = d.user_id;
  e.shop_id = d.shop_id;
  for (const auto& r : remarks)
    e.destine_remarks.push_back({r.id, core::FormatDateTime(r.datetime), r.remark, r.user_id});
  return e;
}

}  // namespace

const core::RecordDoc& DestineDoc() { return DestineRecordOf().Doc(); }
const core::RecordDoc& DestineCancelDoc() {
  // Copied once from the write's doc, so a field added there shows up here too, with shopId as the
  // sole required one. The rule itself is enforced by hand in ReadDestine, so a change to one
  // needs the same change in the other.
  static const core::RecordDoc doc = [] {
    core::RecordDoc d = DestineRecordOf().Doc();
    d.name = "DestineCancelDTO";
    for (auto& f : d.fields) f.required = f.key == "shopId";
    return d;
  }();
  return doc;
}
const core::RecordDoc& DestineListDoc() { return DestineListRecord().Doc(); }

// Parsing comes first for both kinds, and its error is returned unchanged. The id is not looked at
// here: Cancel refuses an empty one, and Write takes it to mean a new reservation.
Result<DestineDTO> ReadDestine(std::string_view body, DestineRequest kind) {
  auto d = DestineRecordOf().Parse(body);
  if (!d) return d;
  // Check would demand the name and telephone, so a cancel tests its own few members. An empty
  // userId passes, as only its length is tested.
  if (kind == DestineRequest::kCancel) {
    if (d->shop_id.empty()) return Fail(Error::Validation("shopId不能为空"));
    if (core::CharCount(d->shop_id) > 50) return Fail(Error::Validation("shopId最多50个字符"));
    if (core::CharCount(d->user_id) > 50) return Fail(Error::Validation("userId最多50个字符"));
    return d;
  }
  if (auto r = DestineRecordOf().Check(*d); !r) return Fail(r.error());
  return d;
}

// Works from its arguments alone, with the clock passed in as now and keys coming through draw, so
// it runs without a database. The stored_workers must be the rows of stored, because they are kept
// or deleted by comparing them with the request.
Result<DestineRecord> BuildDestineRecord(const DestineDTO& dto, const store::Destine* stored,
                                         const std::vector<store::DestineWork>& stored_workers,
                                         int delay_minutes, core::WallTime now,
                                         const DestineKeyDrawer& draw) {
  auto come = core::ParseDateTimeStrict(dto.come_date_time);
  if (dto.come_date_time.empty() || !come) return Fail(Error::Validation(kDestineTimeMissing));
  // Fractions of a second are cut off, so the start and the end fall on whole seconds.
  const auto arrival = std::chrono::floor<std::chrono::seconds>(*come);

  DestineRecord rec;
  auto& d = rec.destine;
  if (stored) {
    d = *stored;  // keeps the creation time, source, client and bill
  } else {
    // The reservation's key is drawn before any technician row is built, since those rows carry
    // d.id.
    auto id = draw("T_DESTINE");
    if (!id) return Fail(id.error());
    d.id = *id;
    d.datetime = core::Datetime(std::chrono::floor<std::chrono::seconds>(now));
    d.source = 0;
  }
  d.name = dto.name;
  d.telephone = dto.telephone;
  d.suretel = dto.telephone;
  d.come_date_time = d.start_date_time = core::Datetime(arrival);
  // The end is the arrival plus the delay: 13:45:00 with a delay of 15 ends at 14:00:00.
  d.end_date_time = core::Datetime(arrival + std::chrono::minutes(delay_minutes));
  d.remark = dto.remark;
  d.shop_id = dto.shop_id;
  d.user_id = dto.user_id;
  // Set on each write whatever dto.state says, so modifying a cancelled reservation opens it
  // again.
  d.state = store::kDestineOpen;
  d.room_id = dto.room_id;    // written as null when empty
  d.goods_id = dto.goods_id;  // likewise
  // On a modify, too, an absent count becomes 0 and replaces the stored one.
  d.amount = dto.amount.value_or(0);

  auto named = [&](const std::string& w) {
    return std::find(dto.worker_ids.begin(), dto.worker_ids.end(), w) != dto.worker_ids.end();
  };
  // With A and B stored and B and C requested, B's row goes to save with its key unchanged, A's
  // row id goes to delete_ids, and the loop below draws a key for C.
  for (const auto& w : stored_workers) {
    if (named(w.worker_id))
      rec.save.push_back(w);
    else
      rec.delete_ids.push_back(w.id);
  }
  for (const auto& w : dto.worker_ids) {
    if (w.empty()) continue;
    // Looks in rec.save, which grows as the loop runs, so a technician named twice gets one row
    // and one key.
    bool has_row =
        std::any_of(rec.save.begin(), rec.save.end(), [&](const auto& s) { return s.worker_id == w; });
    if (has_row) continue;
    auto id = draw("T_DESTINEWORKER");
    if (!id) return Fail(id.error());
    rec.save.push_back({0, *id, d.id, w});
  }
  return rec;
}

// An open list of 3 with 2 done gives 5. A list of the others, 4 long with those 2 among them,
// stays 4, as adding them would count them twice.
int DestineListTotal(std::size_t listed, int complete, bool open_listed) {
  return static_cast<int>(listed) + (open_listed ? complete : 0);
}

// Uses the same ListEntry and entry record as the full list, so a single entry has the list's
// shape.
Json DestineEntry(const store::DestineExtend& d, const std::vector<store::DestineNamedWorker>& workers,
                  const std::vector<store::DestineRemark>& remarks) {
  return DestineListEntryRecord().Write(ListEntry(d, workers, remarks));
}

// Shared path of Append and Modify, which differ only in the source set before saving. The notice
// comes last, once the commit has succeeded.
Result<void> DestineService::Write(const DestineDTO& dto, bool append) {
  // The arrival is checked before anything is read or drawn; everything is read and every key
  // drawn before the transaction, so its connection never waits for another one.
  if (dto.come_date_time.empty() || !core::ParseDateTimeStrict(dto.come_date_time))
    return Fail(Error::Validation(kDestineTimeMissing));
  // Stays empty for a new reservation, which BuildDestineRecord then receives as a null pointer.
  std::optional<store::Destine> stored;
  std::vector<store::DestineWork> stored_workers;
  if (!dto.id.empty()) {
    auto d = store::GetDestine(db_, dto.id);
    // A missing row is the caller's mistake and becomes a validation text; other read errors pass
    // through as they are.
    if (!d) return Fail(d.error().IsNotFound() ? Error::Validation(kDestineNotFound) : d.error());
    stored = std::move(*d);
    auto w = store::ListDestineWorks(db_, dto.id);
    if (!w) return Fail(w.error());
    stored_workers = std::move(*w);
  }
  const auto params = LoadQueueParameter(db_, dto.shop_id);
  auto rec = BuildDestineRecord(dto, stored ? &*stored : nullptr, stored_workers,
                                params.destine_delay_minutes, app::WallNow(), [&](const char* counter) {
                                  return store::GetNewStringIDByShop(store::Db(db_), counter, dto.shop_id, 1);
                                });
  if (!rec) return Fail(rec.error());
  // Matters for an append that names an id, where the source was copied from the stored row. A new
  // record has 0 already.
  if (append) rec->destine.source = 0;

  {
    // The block ends the transaction's life before the notice goes out. Every failure inside it
    // returns before Commit succeeds, so no notice follows an unfinished write.
    auto tx = store::Tx::Begin(db_);
    if (!tx) return Fail(tx.error());
    store::Db db(*tx);
    if (auto r = store::SaveDestine(db, rec->destine); !r) return r;
    for (const auto& w : rec->save)
      if (auto r = store::SaveDestineWork(db, w); !r) return r;
    for (const auto& id : rec->delete_ids)
      if (auto r = store::DeleteDestineWork(db, id); !r) return Fail(r.error());
    if (auto c = tx->Commit(); !c) return c;
  }
  // The callback may be unset; calling an empty std::function would throw although the write is
  // already committed.
  if (notice_) notice_(dto.shop_id, messaging::kNoticeWorkerQueue);
  return {};
}

Result<void> DestineService::Append(const DestineDTO& dto) { return Write(dto, true); }
Result<void> DestineService::Modify(const DestineDTO& dto) { return Write(dto, false); }

// Loads the stored row and writes it back with a new state, so other members of the request, such
// as a changed name, have no effect on it.
Result<void> DestineService::Cancel(const DestineDTO& dto) {
  if (dto.id.empty()) return Fail(Error::Validation(kDestineNotFound));
  auto d = store::GetDestine(db_, dto.id);
  if (!d) return Fail(d.error().IsNotFound() ? Error::Validation(kDestineNotFound) : d.error());
  d->state = store::kDestineCancelled;
  // A count sent with the cancel replaces the stored one, 0 included.
  if (dto.amount) d->amount = *dto.amount;
  {
    auto tx = store::Tx::Begin(db_);
    if (!tx) return Fail(tx.error());
    store::Db db(*tx);
    if (auto r = store::SaveDestine(db, *d); !r) return r;
    if (auto c = tx->Commit(); !c) return c;
  }
  // The reservation's own shop is told; the request's shop stands in only when the row has none.
  if (notice_) notice_(d->shop_id.empty() ? dto.shop_id : d->shop_id, messaging::kNoticeWorkerQueue);
  return {};
}

// Reads in steps: the reservations, the done ones for the count, then technicians and remarks by
// reservation id. An error in any step fails the whole call.
Result<Json> DestineService::GetDestineByShopID(const std::string& start, const std::string& end,
                                                const std::string& shop_id, const std::string& state,
                                                const std::string& time_type) {
  auto from = ParseWindowBound(start, "开始时间");
  if (!from) return Fail(from.error());
  auto to = ParseWindowBound(end, "结束时间");
  if (!to) return Fail(to.error());
  // Any text other than create-time means the start time, and below any state but the open one
  // selects the reservations that are not open; neither is refused.
  const auto time = time_type == "create-time" ? store::DestineTime::kCreated : store::DestineTime::kStart;
  const bool open = state == store::kDestineOpen;
  store::Db db(db_);
  auto listed = store::ListDestines(db, shop_id, *from, *to, time,
                                    open ? store::DestineStates::kOpen : store::DestineStates::kNotOpen);
  if (!listed) return Fail(listed.error());
  // Done reservations are read apart because their count is reported for an open list too, which
  // does not contain them.
  auto done = store::ListDestines(db, shop_id, *from, *to, time, store::DestineStates::kDone);
  if (!done) return Fail(done.error());

  std::vector<std::string> ids;
  for (const auto& d : *listed) ids.push_back(d.id);
  auto workers = InSlices<store::DestineNamedWorker>(
      ids, [&](const std::vector<std::string>& part) { return store::ListDestineNamedWorkers(db, part); });
  if (!workers) return Fail(workers.error());
  auto remarks = InSlices<store::DestineRemark>(
      ids, [&](const std::vector<std::string>& part) { return store::ListDestineRemarks(db, part); });
  if (!remarks) return Fail(remarks.error());

  DestineList out;
  // The slices return flat rows, so they are grouped by reservation id. They can be moved because
  // the flat vectors are not used again.
  std::map<std::string, std::vector<store::DestineNamedWorker>> workers_of;
  for (auto& w : *workers) workers_of[w.destine_id].push_back(std::move(w));
  std::map<std::string, std::vector<store::DestineRemark>> remarks_of;
  for (auto& r : *remarks) remarks_of[r.destine_id].push_back(std::move(r));
  // Walking listed keeps the query's order. Indexing the maps yields an empty group for a
  // reservation without technicians or remarks.
  for (const auto& d : *listed) out.list.push_back(ListEntry(d, workers_of[d.id], remarks_of[d.id]));
  out.complete_amount = static_cast<int>(done->size());
  out.total_amount = DestineListTotal(listed->size(), out.complete_amount, open);
  return DestineListRecord().Write(out);
}

// The start is checked before the end, so when both are bad the message is about the start.
Result<store::DestineCount> DestineService::GetDestineCount(const std::string& start,
                                                            const std::string& end) {
  auto from = ParseWindowBound(start, "开始时间");
  if (!from) return Fail(from.error());
  auto to = ParseWindowBound(end, "结束时间");
  if (!to) return Fail(to.error());
  return store::CountDestines(store::Db(db_), *from, *to);
}

}  // namespace spa::queue
