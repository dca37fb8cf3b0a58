#pragma once
// Reservations (T_DESTINE), the technicians and follow-up remarks they name, and the monthly
// shift roster (T_DISPOSE).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "store/table.hpp"
#include "store/tables/staff.hpp"

namespace spa::store {

// T_DESTINE.F_STATE values.
inline constexpr const char* kDestineOpen = "正常";
inline constexpr const char* kDestineCancelled = "取消";
inline constexpr const char* kDestineDone = "完成";

// ---- T_DESTINE ----

struct Destine {
  std::string id;
  std::string name;
  std::string telephone;
  OptDatetime datetime;  // created
  OptDatetime come_date_time;
  std::string remark;
  std::string user_id;
  std::string state;
  std::string shop_id;
  std::string client_id;  // nullable
  std::string room_id;    // nullable
  OptDatetime start_date_time;
  OptDatetime end_date_time;
  std::string receive_id;  // nullable
  int is_checked = 0;
  std::string suretel;
  std::string goods_id;  // nullable
  int amount = 0;
  int source = 0;
};

const Table<Destine>& DestineTable();
Json ToJson(const Destine& d);
Result<void> SaveDestine(Db db, const Destine& d);
Result<Destine> GetDestine(Db db, const std::string& id);
// The shop's open reservations that have started by shop now, by start.
Result<std::vector<Destine>> ListStartedDestines(Db db, const std::string& shop_id);

struct DestineExtend {
  std::string id;
  std::string name;
  std::string telephone;
  OptDatetime start_date_time;
  std::string user_id;
  std::string state;
  std::string shop_id;
  std::string room_id;
  std::string room_show_id;
  std::string goods_id;       // the reservation's goods
  std::string goods_show_id;  // the reserved room's goods
  std::string goods_name;
  int amount = 0;
  int source = 0;
  std::string remark;
};
const Table<DestineExtend>& DestineExtendQuery();
Json ToJson(const DestineExtend& d);

enum class DestineTime { kCreated, kStart };   // which time the window applies to
enum class DestineStates { kOpen, kNotOpen, kDone };
// The shop's reservations whose creation or start time lies in the window (both included),
// open ones, all others, or the done ones; ordered by that time, then id.
Result<std::vector<DestineExtend>> ListDestines(Db db, const std::string& shop_id, const core::Datetime& from,
                                                const core::Datetime& to, DestineTime time, DestineStates states);

struct DestineCount {
  int normal_amount = 0;
  int cancel_amount = 0;
  int total_amount = 0;
  int finish_amount = 0;
};
Json ToJson(const DestineCount& c);
// Reservations of every shop created in the window, by state.
Result<DestineCount> CountDestines(Db db, const core::Datetime& from, const core::Datetime& to);

// ---- T_DESTINEWORKER ----

struct DestineWork {
  std::int64_t auto_id = 0;  // numbered by the database, never written
  std::string id;
  std::string destine_id;
  std::string worker_id;  // archive id
};

const Table<DestineWork>& DestineWorkTable();
Json ToJson(const DestineWork& w);
Result<void> SaveDestineWork(Db db, const DestineWork& w);
// In the order they were added.
Result<std::vector<DestineWork>> ListDestineWorks(Db db, const std::string& destine_id);
Result<std::size_t> DeleteDestineWork(Db db, const std::string& id);

struct DestineNamedWorker {
  std::string destine_id;
  std::string worker_archive_id;
  std::string worker_show_id;
};
Json ToJson(const DestineNamedWorker& w);
// The technicians named by these reservations, by reservation and then as added.
Result<std::vector<DestineNamedWorker>> ListDestineNamedWorkers(Db db, const std::vector<std::string>& destine_ids);

struct CurrentDestineWorker {
  std::string worker_archive_id;
  std::string worker_id;  // show id
  OptDatetime start_date_time;
  OptDatetime end_date_time;
  std::string room_id;
  std::string room_show_id;
  std::string suretel;
  std::string name;
  std::string destine_id;
  std::string phone;
};
Json ToJson(const CurrentDestineWorker& w);
// Technicians held by the shop's open reservations at shop now: started by then and not
// ended before. One whose end is not after its start (a shop without hold minutes) is listed
// from its start until it is billed or cancelled; one stored without an end time is listed
// from its start on, and the queue ends its hold after the shop's hold minutes. Only
// worker_id's when given; by start, reservation, then as added.
Result<std::vector<CurrentDestineWorker>> ListCurrentDestineWorkers(Db db, const std::string& shop_id,
                                                                    const std::string& worker_id = "");
// The same at a given moment of the shop's wall clock.
Result<std::vector<CurrentDestineWorker>> ListCurrentDestineWorkersAt(Db db, const std::string& shop_id,
                                                                      const core::Datetime& now,
                                                                      const std::string& worker_id = "");

// ---- T_DESTINE_REMARK ----

struct DestineRemark {
  std::string id;
  std::string destine_id;
  OptDatetime datetime;
  std::string remark;
  std::string user_id;
};

const Table<DestineRemark>& DestineRemarkTable();
Json ToJson(const DestineRemark& r);
Result<void> SaveDestineRemark(Db db, const DestineRemark& r);
// By reservation, then time written.
Result<std::vector<DestineRemark>> ListDestineRemarks(Db db, const std::vector<std::string>& destine_ids);
Result<std::size_t> DeleteDestineRemark(Db db, const std::string& id);

// ---- T_DISPOSE ----

struct Dispose {
  std::string id;
  std::string work_id;  // archive id
  OptDatetime month;    // first day of the month
  std::string shop_id;
  std::string last_schedule_id;
  std::string last_dispose_option;
  std::string tmp_last_dispose_option;
  std::string user_id;
  std::string remark;
  // Shift id of day 1 ... 31.
  std::string f1;
  std::string f2;
  std::string f3;
  std::string f4;
  std::string f5;
  std::string f6;
  std::string f7;
  std::string f8;
  std::string f9;
  std::string f10;
  std::string f11;
  std::string f12;
  std::string f13;
  std::string f14;
  std::string f15;
  std::string f16;
  std::string f17;
  std::string f18;
  std::string f19;
  std::string f20;
  std::string f21;
  std::string f22;
  std::string f23;
  std::string f24;
  std::string f25;
  std::string f26;
  std::string f27;
  std::string f28;
  std::string f29;
  std::string f30;
  std::string f31;
};

const Table<Dispose>& DisposeTable();
Json ToJson(const Dispose& d);
// The roster has no key the back office enforces: rows are only inserted.
Result<void> InsertDispose(Db db, const Dispose& d);
// The shop's rows for the month starting on first_day, by technician.
Result<std::vector<Dispose>> ListDisposes(Db db, const std::string& shop_id, const core::Date& first_day);

}  // namespace spa::store
