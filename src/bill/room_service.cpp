/*
 * Turns a shop's stored room board, an array of entries with F_ keys, into the lists the terminals
 * ask for. GetRoomInfo gathers the extra reads and BuildRoomInfo, which needs no database, joins
 * them to each entry by room id: the state, the technicians and the money. When the stored board
 * is empty, RoomsWithoutBoard builds entries of the same shape from the room records. Both start a
 * room's state from EmptyState, so a terminal finds the same keys either way. GetRoomBillInfo
 * takes the same stored board and adds the open bills.
 */
#include "bill/room_service.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/money.hpp"
#include "core/record.hpp"
#include "core/timeofday.hpp"
#include "store/table_json.hpp"

namespace spa::bill {
namespace {

// A board value read as text: texts as they are, numbers in decimal, anything else empty
// (the board leaves empty texts out).
std::string Text(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return "";
}

// A missing or null member counts as 0, so an entry that leaves a key out still gives a number.
std::int64_t Int(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return 0;
  return core::ParseInt(*it);
}

// Keeps the fraction down to the millisecond: 90.5 seconds stay 90.5, where a cast to whole
// seconds would give 90.
double Seconds(core::WallDuration d) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) / 1000.0;
}

// The first three come straight from a technician's rows. The last two are set in a final pass in
// Artifices, once all rows of the room have been seen.
enum WorkerState { kWaiting = 0, kServing = 1, kFinished = 2, kWaitingBusyElsewhere = 3, kOverTime = 4 };

// One technician in one room, however many rows they have there. The consume and receive ids
// belong to the row that currently represents them.
struct Artifice {
  std::string worker_id;
  int queue_state = 0;
  int worker_state = 0;
  std::int64_t minute = 0;
  std::string worker_show_id;
  std::string consume_worker_id;
  std::string consume_id;
  std::string receive_id;
};

// The order of the tests decides when several flags are set: a row that is both an added clock and
// named gives 2, not 1.
int QueueState(const store::RoomConsumeWorker& r) {
  if (r.is_add_clock == 1) return 2;
  if (r.is_named == 1) return 1;
  if (r.is_sel_clock == 1) return 3;
  return 0;
}

Json ToJson(const Artifice& a) {
  Json j = Json::object();
  j["workerID"] = a.worker_id;
  j["queueState"] = a.queue_state;
  j["workerState"] = a.worker_state;
  j["minute"] = a.minute;
  j["workerShowId"] = a.worker_show_id;
  j["consumeWorkerId"] = a.consume_worker_id;
  j["consumeId"] = a.consume_id;
  j["receiveId"] = a.receive_id;
  return j;
}

// Gives each key a value of its final kind, so a value nobody fills in goes out as an empty text
// or 0 instead of a missing member. isRoomCall is a number here but isTeaCall a text.
Json EmptyState() {
  Json s = Json::object();
  for (const char* k : {"roomID", "roomShowID"}) s[k] = "";
  s["roomAmount"] = 0;
  for (const char* k : {"roomTypeID", "floorAutoID", "roomTypeName", "state", "statePlus"}) s[k] = "";
  s["isRoomCall"] = 0;
  for (const char* k : {"isTeaCall", "teaBillStr", "joinID"}) s[k] = "";
  for (const char* k : {"isFinished", "finishedMinute", "isDirty", "dirtyMinute"}) s[k] = 0;
  s["checkoutDatetime"] = "";
  s["remarkCount"] = 0;
  s["remarkInfo"] = "";
  return s;
}

// The state terminals show for a stored or reported room state.
void ShowState(Json& s, const std::string& state, std::int64_t is_dirty, std::int64_t dirty_minutes) {
  s["isDirty"] = is_dirty;
  // A checked-out room is shown as waiting to be cleaned and is dirty whatever is_dirty says.
  // dirtyMinute is set in this branch alone and otherwise keeps the 0 from EmptyState.
  if (state == "已结账") {
    s["state"] = "待清扫";
    s["isDirty"] = 1;
    s["dirtyMinute"] = dirty_minutes;
  } else if (state == "已满") {
    s["state"] = "使用中";
  } else {
    s["state"] = state;
  }
}

Json RoomStateOf(const Json& e) {
  Json s = EmptyState();
  s["roomID"] = Text(e, "F_ROOMID");
  s["roomShowID"] = Text(e, "F_ROOMSHOWID");
  s["roomAmount"] = Int(e, "F_ROOMAMOUNT");
  s["roomTypeID"] = Text(e, "F_ROOMTYPEID");
  s["floorAutoID"] = Text(e, "F_FLOORAUTOID");
  s["roomTypeName"] = Text(e, "F_ROOMTYPENAME");
  s["statePlus"] = Text(e, "F_STATEPLUS");
  s["isRoomCall"] = Int(e, "F_ISROOMCALL");
  s["isTeaCall"] = Text(e, "F_ISTEACALL");
  s["teaBillStr"] = Text(e, "F_TEABILLSTR");
  s["joinID"] = Text(e, "F_JOINID");
  s["checkoutDatetime"] = Text(e, "F_CHECKOUTDATETIME");
  s["remarkCount"] = Int(e, "F_REMARKCOUNT");
  s["remarkInfo"] = Text(e, "F_REMARKINFO");
  // The minutes since checkout become dirtyMinute, and only for 已结账. isFinished and finishedMinute
  // stay 0 until Artifices has seen the room's rows.
  ShowState(s, Text(e, "F_STATE"), Int(e, "F_ISDIRTY"), Int(e, "F_CHECKOUTMINUTES"));
  return s;
}

// The technicians of one room and whether all its items have ended (with the minutes since
// the most recent end).
Json Artifices(Json& state, const std::vector<const store::RoomConsumeWorker*>& rows, const RoomInfoData& data,
               const std::unordered_set<std::string>& multi, core::WallTime now) {
  std::vector<Artifice> list;
  // Holds positions in list rather than pointers, because push_back may move the elements.
  std::unordered_map<std::string, std::size_t> by_worker;
  // A room without rows is not finished; otherwise it would be reported as done with a meaningless
  // minute.
  bool finished = !rows.empty();
  std::int64_t least = std::numeric_limits<std::int64_t>::max();
  for (const auto* r : rows) {
    const bool ended = r->end_datetime.has_value();
    // A start in the future has not happened yet.
    const bool started = r->start_datetime && r->start_datetime->Time() <= now;
    std::int64_t minute = 0;
    if (ended) {
      // The meaning of minute depends on the row: minutes since the end here, minutes left for a
      // running item, minutes since entering for a waiting one.
      minute = WholeMinutes(r->end_datetime->Time(), now);
    } else if (started) {
      // The goods' minutes times the amount, plus the delay. With 60 minutes, amount 1 and delay
      // 10 the plan is 70: started 45 minutes ago it leaves 25, started 80 minutes ago -10.
      const double planned =
          GoodsMinutes(r->goods_id, r->goods_start_times, r->start_datetime, data.goods_times) * r->amount + r->delay;
      const double left = planned * 60.0 - Seconds(now - r->start_datetime->Time());
      // Cut toward zero, so 30 seconds past the plan still give 0 and count as serving; 90 seconds
      // past give -1, which becomes kOverTime below.
      minute = static_cast<std::int64_t>(std::trunc(left / 60.0));
    } else if (r->enter_datetime) {
      minute = WholeMinutes(r->enter_datetime->Time(), now);
    }
    // Inserts only at a technician's first row, with the position the push_back below is about to
    // fill. The two must stay together or the positions go wrong.
    auto [it, is_new] = by_worker.try_emplace(r->worker_id, list.size());
    if (is_new) {
      list.push_back(Artifice{r->worker_id, 0, 0, 0, r->worker_show_id, r->consume_worker_id, r->consume_id,
                              r->receive_id});
    }
    Artifice& a = list[it->second];
    // Once a technician is serving, their later rows change nothing. finished needs no update
    // either, as the serving row has already cleared it.
    if (!is_new && a.worker_state == kServing) continue;
    if (ended) {
      if (finished) least = std::min(least, minute);
      // An ended row sets the state only when it is the technician's first. An open row replaces
      // what an earlier ended or waiting row set, so someone with one item done and the next still
      // to start shows as waiting, with the ids of the next item.
      if (is_new) {
        a.worker_state = kFinished;
        a.minute = minute;
      }
    } else {
      a.worker_state = started ? kServing : kWaiting;
      a.minute = minute;
      a.consume_id = r->consume_id;
      a.consume_worker_id = r->consume_worker_id;
      a.receive_id = r->receive_id;
      finished = false;
    }
    a.queue_state = QueueState(*r);
  }
  Json out = Json::array();
  for (auto& a : list) {
    if (a.worker_state == kWaiting && multi.contains(a.worker_id)) a.worker_state = kWaitingBusyElsewhere;
    // Runs after all rows, because kOverTime set earlier would no longer match the kServing test
    // above and a later row could replace it.
    if (a.worker_state == kServing && a.minute < 0) a.worker_state = kOverTime;
    out.push_back(ToJson(a));
  }
  // All rows have ended, and there was at least one, so least holds a real value: ends 12 and 5
  // minutes ago give 5.
  if (finished) {
    state["isFinished"] = 1;
    state["finishedMinute"] = least;
  }
  return out;
}

Json Consumption(double total, double prepay) {
  Json c = Json::object();
  c["consumeTotalMoney"] = total;
  c["prePayMoney"] = prepay;
  return c;
}

}  // namespace

// Part minutes are dropped toward zero: 119 seconds give 1 and -119 seconds give -1. The result is
// negative when from lies after to.
std::int64_t WholeMinutes(core::WallTime from, core::WallTime to) {
  return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::minutes>(to - from).count());
}

// Starts from the goods' own minutes and replaces them when the start's time of day falls in one
// of the goods' periods. The loop does not stop at a match, so the last one counts: matching
// periods of 50 and then 40 minutes give 40. Without a start the goods' own minutes stand.
double GoodsMinutes(const std::string& goods_id, double goods_minutes, const store::OptDatetime& start,
                    const std::vector<store::GoodsTime>& periods) {
  if (!start) return goods_minutes;
  const std::string at = core::FormatTimeOfDay(start->Time());
  for (const auto& p : periods) {
    if (p.goods_id != goods_id || !p.star_period_time || !p.end_period_time) continue;
    if (core::IsMatchTime(at, core::FormatTimeOfDay(p.star_period_time->Time()),
                          core::FormatTimeOfDay(p.end_period_time->Time())))
      goods_minutes = p.start_times;
  }
  return goods_minutes;
}

Json BuildRoomInfo(const Json& board, const RoomInfoData& data, core::WallTime now) {
  std::map<std::string, std::vector<const store::RoomConsumeWorker*>> rows_by_room;
  // Stores pointers into data.workers, which stays unchanged and alive for the whole call; nothing
  // is copied.
  for (const auto& r : data.workers) rows_by_room[r.room_id].push_back(&r);
  std::unordered_set<std::string> multi(data.multi_clock_workers.begin(), data.multi_clock_workers.end());
  std::unordered_map<std::string, double> consumed, prepaid;
  // Assigned, not added up: consumes must bring one sum per room, since a second row with the same
  // key would replace the first.
  for (const auto& c : data.consumes) consumed[c.key] = c.consume_money;
  // The sum over the room's payment lines, each line once however many of the room's bills
  // share its pay id.
  for (const auto& p : data.repays) prepaid[p.room_id] = core::Decimal(p.pre_pay_money);

  Json out = Json::array();
  if (!board.is_array()) return out;
  // Gives the choice below a list to refer to for a room without rows. Being static, it is built
  // once.
  static const std::vector<const store::RoomConsumeWorker*> kNone;
  for (const auto& e : board) {
    if (!e.is_object()) continue;
    Json info = Json::object();
    Json state = RoomStateOf(e);
    const std::string room = Text(e, "F_ROOMID");
    Json artifice = Json::array();
    if (!data.workers.empty()) {
      auto it = rows_by_room.find(room);
      artifice = Artifices(state, it == rows_by_room.end() ? kNone : it->second, data, multi, now);
    }
    // Moved only after Artifices, which may still write isFinished and finishedMinute into the
    // state.
    info["roomState"] = std::move(state);
    info["artifice"] = std::move(artifice);
    auto c = consumed.find(room);
    auto p = prepaid.find(room);
    info["consumption"] = Consumption(c == consumed.end() ? 0.0 : c->second, p == prepaid.end() ? 0.0 : p->second);
    out.push_back(std::move(info));
  }
  return out;
}

namespace {

// The rooms of the shop as their records say, for a stored board without entries.
Json RoomsWithoutBoard(store::Db db, const std::string& shop_id, const RoomInfoData& data) {
  Json out = Json::array();
  auto rooms = store::ListRoomsByShop(db, shop_id);
  // A failed read of the rooms gives an empty list, the same as a shop without rooms.
  if (!rooms) return out;
  std::unordered_map<std::string, std::string> type_names;
  if (auto types = store::ListRoomTypes(db, shop_id))
    for (const auto& t : *types) type_names[t.id] = t.name;
  std::unordered_map<std::string, double> consumed, prepaid;
  for (const auto& c : data.consumes) consumed[c.key] = c.consume_money;
  for (const auto& p : data.repays) prepaid[p.room_id] = core::Decimal(p.pre_pay_money);
  for (const auto& r : *rooms) {
    Json s = EmptyState();
    s["roomID"] = r.id;
    s["roomShowID"] = r.show_id;
    s["roomAmount"] = r.amount;
    s["roomTypeID"] = r.room_type_id;
    s["floorAutoID"] = std::to_string(r.floor_auto_id);
    // A type id without a name, or a failed read of the types, gives an empty name, as the map
    // creates the missing entry. The two sums below become 0 in the same way.
    s["roomTypeName"] = type_names[r.room_type_id];
    s["statePlus"] = r.state_plus;
    s["isTeaCall"] = "0";
    // No checkout minutes are worked out on this path, so a checked-out room shows as 待清扫 with
    // dirtyMinute 0.
    ShowState(s, r.state, r.is_dirty, 0);
    Json info = Json::object();
    info["roomState"] = std::move(s);
    info["artifice"] = Json::array();
    info["consumption"] = Consumption(consumed[r.id], prepaid[r.id]);
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace

// Returns no error: a failed read of the board gives an empty array, and any other failed read
// leaves its part of the entries empty or 0.
Json GetRoomInfo(store::Db db, const std::string& shop_id, core::WallTime now) {
  auto board = store::GetRoomForShowBoard(db, shop_id);
  if (!board) return Json::array();
  RoomInfoData data;
  if (auto r = store::ListRoomRepays(db, shop_id)) data.repays = std::move(*r);
  if (auto r = store::ListRoomConsumeSums(db, shop_id)) data.consumes = std::move(*r);
  // Placed after the two money reads, which the fallback uses too, and before the technician
  // reads, which it has no use for.
  if (board->empty()) return RoomsWithoutBoard(db, shop_id, data);
  if (auto r = store::GetAllGoodsTime(db)) data.goods_times = std::move(*r);
  if (auto r = store::ListRoomConsumeWorkers(db, shop_id)) data.workers = std::move(*r);
  if (auto r = store::ListMultiClockWorkers(db, shop_id)) data.multi_clock_workers = std::move(*r);
  return BuildRoomInfo(*board, data, now);
}

namespace {

// One board entry with the open bills in its room.
struct RoomBill {
  std::string id;
  int version = 0;
  store::OptDatetime create_time;
};
struct RoomBillInfo {
  std::string room_id;
  std::string room_show_id;
  std::int64_t room_amount = 0;
  std::string state;
  std::vector<RoomBill> bill_info;
};

const core::Record<RoomBill>& RoomBillRecord() {
  static const core::Record<RoomBill> r(
      "RoomBill", {
                      core::Field<&RoomBill::id>("id"),
                      core::Field<&RoomBill::version>("version"),
                      core::Custom<RoomBill>(
                          "createTime", core::DocKind::kDateTime,
                          [](const Json&, RoomBill&, const std::string& k, std::string& why) {
                            // The comma sets the reason and then yields false. This record is only
                            // written out here, so reading the member is refused instead of half
                            // supported.
                            return why = k + ": not read", false;
                          },
                          [](const RoomBill& in) { return core::WriteOptional(in.create_time); }, core::kNullable),
                  });
  return r;
}

const core::Record<RoomBillInfo>& RoomBillInfoRecord() {
  static const core::Record<RoomBillInfo> r("RoomBillInfo",
                                            {
                                                core::Field<&RoomBillInfo::room_id>("roomID"),
                                                core::Field<&RoomBillInfo::room_show_id>("roomShowID"),
                                                core::Field<&RoomBillInfo::room_amount>("roomAmount"),
                                                core::Field<&RoomBillInfo::state>("state"),
                                                core::Nested<&RoomBillInfo::bill_info, &RoomBillRecord>("billInfo"),
                                            });
  return r;
}

}  // namespace

const core::RecordDoc& RoomBillInfoDoc() { return RoomBillInfoRecord().Doc(); }

Result<Json> GetRoomBillInfo(store::Db db, const std::string& shop_id) {
  std::vector<store::AppointReceive> bills;
  // A failed read of the bills leaves every room with an empty billInfo, while a failed read of
  // the board below is returned as an error.
  if (auto r = store::ListAppointReceives(db, shop_id, "All", "")) bills = std::move(*r);
  auto board = store::GetRoomForShowBoard(db, shop_id);
  if (!board) return Fail(board.error());
  std::vector<RoomBillInfo> out;
  for (const auto& e : *board) {
    if (!e.is_object()) continue;
    RoomBillInfo info;
    info.room_id = Text(e, "F_ROOMID");
    info.room_show_id = Text(e, "F_ROOMSHOWID");
    info.room_amount = Int(e, "F_ROOMAMOUNT");
    // The state goes out as the board has it, without ShowState: 已结账 stays 已结账 here but is 待清扫 in
    // the room list.
    info.state = Text(e, "F_STATE");
    // Entries keep the board's order and bills the order they were read in. A bill whose room is
    // not on the board does not appear.
    for (const auto& b : bills)
      if (b.room_id == info.room_id) info.bill_info.push_back({b.id, b.version, b.datetime});
    out.push_back(std::move(info));
  }
  return RoomBillInfoRecord().Write(out);
}

Result<Json> GetRoomType(store::Db db, const std::string& shop_id) {
  auto rows = store::ListRoomTypes(db, shop_id);
  if (!rows) return Fail(rows.error());
  // Written through the same table description that the route documents, so the answer and its
  // description agree.
  return store::TableJson(store::RoomTypeTable(), *rows);
}

Result<Json> GetRoomFloor(store::Db db, const std::string& shop_id) {
  auto rows = store::ListFloors(db, shop_id);
  if (!rows) return Fail(rows.error());
  return store::TableJson(store::FloorTable(), *rows);
}

Result<store::Room> GetRoomInfoByRoomShowID(store::Db db, const std::string& shop_id, const std::string& show_id) {
  return store::GetRoomByShowID(db, shop_id, show_id);
}

}  // namespace spa::bill
