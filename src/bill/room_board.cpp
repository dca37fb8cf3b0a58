/*
 * Builds the room board as a JSON array with one entry per room state, in the order of the states.
 * BuildRoomBoard first groups the other row kinds by room id, then Entry joins each room with its
 * groups and RoomWorkers condenses the technician rows into texts and minute counts.
 * MergeRoomCalls prepares the call list beforehand, and its time order decides which call a room
 * shows. The groups hold pointers into the input, so the input must stay unchanged during the
 * build. A single now is used throughout, so the minutes in one board agree with each other.
 */
#include "bill/room_board.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "core/timeofday.hpp"

namespace spa::bill {

namespace {

using Json = nlohmann::ordered_json;
using core::WallTime;

// Rows of one kind grouped by room, each group in read order.
template <typename T, typename Key>
std::unordered_map<std::string, std::vector<const T*>> ByRoom(const std::vector<T>& rows, Key key) {
  // The groups point at the caller's rows and copy nothing, so the vector passed in must outlive
  // the map and must not grow meanwhile.
  std::unordered_map<std::string, std::vector<const T*>> out;
  for (const auto& r : rows) out[key(r)].push_back(&r);
  return out;
}

template <typename T>
const std::vector<const T*>& Of(const std::unordered_map<std::string, std::vector<const T*>>& m,
                                const std::string& room) {
  // A shared empty list lets a room without rows return a reference like any other, so callers can
  // loop without a check.
  static const std::vector<const T*> none;
  auto it = m.find(room);
  return it == m.end() ? none : it->second;
}

// Whole minutes from a to b, cut toward zero.
long long Minutes(WallTime a, WallTime b) {
  // 90 seconds give 1, and 90 seconds backwards give -1.
  return static_cast<long long>(std::chrono::duration_cast<std::chrono::minutes>(b - a).count());
}

// A start time counts only once it has come.
bool Begun(const store::OptDatetime& t, WallTime now) { return t && t->Time() <= now; }

std::string HourMinute(WallTime t) { return core::FormatTimeOfDay(t).substr(0, 5); }

void PutText(Json& e, const char* key, const std::string& value) {
  // An empty text leaves the key out altogether, unlike the number fields that are written as
  // null.
  if (!value.empty()) e[key] = value;
}

std::string TimeOfDay(const store::OptDatetime& t) { return t ? core::FormatTimeOfDay(t->Time()) : std::string(); }

// These values stand in the show id where no technician is assigned yet; they are counted as
// vacancies and never listed as technicians.
bool IsPlaceholder(const std::string& show_id) { return show_id == "男" || show_id == "女" || show_id == "随意"; }

// The show id of a worker-text entry without its marks ("12+@" -> "12").
std::string_view EntryShowID(std::string_view entry) {
  while (!entry.empty() && (entry.back() == '+' || entry.back() == '@')) entry.remove_suffix(1);
  return entry;
}

// Compares whole entries of a comma-separated list, so "12" is not found inside "112". With bare
// set the marks are ignored: in "12+,7@," the wanted "7" is found, without bare only "7@" would
// be. A trailing comma adds no empty entry.
bool HasEntry(const std::string& text, std::string_view wanted, bool bare) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string_view entry(text.data() + start, comma - start);
    if ((bare ? EntryShowID(entry) : entry) == wanted) return true;
    start = comma + 1;
  }
  return false;
}

struct GoodsPeriods {
  std::unordered_map<std::string, std::vector<const store::GoodsTime*>> by_goods;
};

// The duration per unit of the row's goods: the goods' own, or that of the last time-of-day
// period the item's start falls into.
double Duration(const store::ConsumeNotCheckout& w, const GoodsPeriods& periods) {
  double d = w.start_times;
  auto it = periods.by_goods.find(w.goods_id);
  if (it == periods.by_goods.end() || !w.start_datetime) return d;
  const std::string start = core::FormatTimeOfDay(w.start_datetime->Time());
  // There is no break, so when periods overlap the later row overrides the earlier. An item
  // without a start time never gets here and keeps the goods' own duration.
  for (const auto* p : it->second)
    if (core::IsMatchTime(start, TimeOfDay(p->star_period_time), TimeOfDay(p->end_period_time))) d = p->start_times;
  return d;
}

struct Indexes {
  std::unordered_map<std::string, std::vector<const RoomCallDTO*>> calls;
  std::unordered_map<std::string, std::vector<const store::TeaBillDTO*>> tea;
  std::unordered_map<std::string, std::vector<const store::Depurate*>> depurates;
  std::unordered_map<std::string, std::vector<const store::RoomLastCheckout*>> checkouts;
  std::unordered_map<std::string, std::vector<const store::RoomOpenBill*>> bills;
  std::unordered_map<std::string, std::vector<const store::RoomCleanWorker*>> clean;
  std::unordered_map<std::string, std::vector<const store::Destine*>> destines;
  std::unordered_map<std::string, std::vector<const store::ConsumeNotCheckout*>> workers;
  GoodsPeriods periods;
};

// appended: show ids added to the worker text after the room's own (last checkout's technicians).
void RoomWorkers(Json& e, const std::vector<const store::ConsumeNotCheckout*>& rows, const GoodsPeriods& periods,
                 const std::vector<const store::RoomCleanWorker*>& appended, WallTime now) {
  std::string worker_text, wait_text;
  int male = 0, female = 0, any = 0;
  // Left empty until a row supplies a value, so that "no such row" is written as null and stays
  // distinct from 0 minutes.
  std::optional<long long> longest_wait, largest_remaining, smallest_since;
  // Stays true for a room without rows, which is harmless because smallest_since is then empty and
  // null is written.
  bool all_ended = true;
  for (const auto* w : rows) {
    const bool started = Begun(w->start_datetime, now);
    const bool ended = Begun(w->end_datetime, now);
    const std::string& show = w->show_worker_id;
    if (IsPlaceholder(show)) {
      (show == "男" ? male : show == "女" ? female : any)++;
    } else if (!show.empty()) {
      std::string added;
      // A technician with several unfinished rows is listed once, with the marks of the first. "+"
      // means named and "@" not yet started: a named 12 still waiting gives "12+@", an unnamed 7
      // at work gives "7".
      if (!ended && !HasEntry(worker_text, show, true)) {
        added = show + (w->is_named ? "+" : "") + (started ? "" : "@");
        worker_text += added + ",";
      }
      if (w->is_named && !started) {
        // When this row added nothing to the worker text, the plain show id is used. Entries are
        // compared with their marks here, so "12" and "12+@" count as different.
        const std::string& entry = added.empty() ? show : added;
        if (!HasEntry(wait_text, entry, false)) wait_text += entry + ",";
      }
    }
    if (ended) {
      long long since = Minutes(w->end_datetime->Time(), now);
      // Keeps the most recent end, that is, the fewest minutes since a row finished.
      smallest_since = smallest_since ? std::min(*smallest_since, since) : since;
    } else if (started) {
      all_ended = false;
      double elapsed = std::chrono::duration<double>(now - w->start_datetime->Time()).count() / 60.0;
      // Duration times amount plus the extra delay, less the time already spent: 60 * 1 + 10 -
      // 25.5 leaves 44.5, cut to 44. Overrunning gives a negative number, for example -5 after 75
      // minutes.
      double left = Duration(*w, periods) * w->amount + w->delay - std::fabs(elapsed);
      long long remaining = static_cast<long long>(std::trunc(left));
      largest_remaining = largest_remaining ? std::max(*largest_remaining, remaining) : remaining;
    } else {
      all_ended = false;
      // Waiting is measured from the technician's entry into the room, so a placeholder row or one
      // without an entry time adds nothing. The longest wait is kept.
      if (!show.empty() && w->worker_enter_datetime) {
        long long wait = Minutes(w->worker_enter_datetime->Time(), now);
        longest_wait = longest_wait ? std::max(*longest_wait, wait) : wait;
      }
    }
  }
  auto number_or_null = [](const std::optional<long long>& v) { return v ? Json(*v) : Json(nullptr); };
  for (const auto* c : appended) worker_text += (worker_text.empty() ? "" : ",") + c->show_worker_id;
  PutText(e, "F_WORKERSTR", worker_text);
  PutText(e, "F_WAITNAMEDID", wait_text);
  e["F_NODOTIME"] = number_or_null(longest_wait);
  // The meaning of this number depends on the room: once every row has ended it is the minutes
  // since the latest end, otherwise the largest remaining time. With some rows ended and the rest
  // not started it is null.
  e["F_RoomAwokeTime"] = number_or_null(all_ended ? smallest_since : largest_remaining);
  // Two missing men and one of either kind give "缺(2 男  1 随 )"; groups with a zero count are
  // skipped.
  if (male + female + any >= 1) {
    std::string s = "缺(";
    if (male > 0) s += std::to_string(male) + " 男  ";
    if (female > 0) s += std::to_string(female) + " 女  ";
    if (any > 0) s += std::to_string(any) + " 随 ";
    e["F_WorkerVancacyStr"] = s + ")";
  }
}

std::string BoardState(const store::RoomState& r) {
  if (r.state == "占用") {
    // Later tests override earlier ones, so their order matters. With check_in 2 and over_amount 2
    // the room shows "已完成", but a no_do_amount of 1 turns it into "未点单". Guests with nothing
    // checked in (check_in 0) also end as "未点单", even though 0 may equal over_amount.
    std::string s = "使用中";
    if (r.check_in == r.over_amount) s = "已完成";
    if (r.check_in_amount > 0 && r.check_in == 0) s = "未点单";
    if (r.no_do_amount > 0) s = "未点单";
    return s;
  }
  // A room that is not occupied but is taken shows "占用"; any other keeps its stored state.
  return r.is_take == 1 ? "占用" : r.state;
}

Json Entry(const store::RoomState& r, const Indexes& ix, const RoomBoardOptions& options, WallTime now) {
  Json e = Json::object();
  PutText(e, "F_ROOMID", r.id);
  PutText(e, "F_ROOMSHOWID", r.show_id);
  e["F_AMOUNT"] = std::to_string(r.check_in_amount) + "/" + std::to_string(r.amount);
  e["F_ROOMAMOUNT"] = r.amount;
  e["F_ISTAKE"] = r.is_take;
  e["F_CHECKINAMOUNT"] = r.check_in_amount;
  e["F_OVERAMOUNT"] = r.over_amount;
  e["F_NODOAMOUNT"] = r.no_do_amount;
  e["F_CHECKIN"] = r.check_in;
  PutText(e, "F_ROOMTYPEID", r.room_type_id);
  PutText(e, "F_SHOPID", r.shop_id);
  e["F_ISAUDIOMUTING"] = r.is_audio_muting;
  PutText(e, "F_STATEPLUS", r.state_plus);
  e["F_FLOORAUTOID"] = std::to_string(r.floor_auto_id);
  e["F_ISPRIORCHECKOUT"] = std::to_string(r.is_prior_checkout);
  e["F_ISREMINDSTOP"] = r.is_remind_stop;
  if (r.end_datetime) e["F_ENDDATETIME"] = core::FormatDateTime(r.end_datetime->Time());
  if (r.checkout_datetime) e["F_CHECKOUTDATETIME"] = core::FormatDateTime(r.checkout_datetime->Time());
  e["F_ISDIRTY"] = r.is_dirty;
  PutText(e, "F_RoomAreaName", r.room_area_name);
  PutText(e, "F_REMARK", r.remark);
  e["F_PREPAYSTATE"] = 0;

  Json checkout_minutes = nullptr;
  // Tests the stored state, not the displayed one, so a settled room that is also taken still gets
  // its minutes. The dirty time is preferred over the first checkout row, a time in the future
  // counts as 0, and null remains when neither is known.
  if (r.state == "已结账") {
    if (r.last_dirty_time) {
      checkout_minutes = std::max(0LL, Minutes(r.last_dirty_time->Time(), now));
    } else if (const auto& c = Of(ix.checkouts, r.id); !c.empty() && c.front()->checkout_time) {
      checkout_minutes = std::max(0LL, Minutes(c.front()->checkout_time->Time(), now));
    }
  }
  e["F_CHECKOUTMINUTES"] = checkout_minutes;
  const std::string state = BoardState(r);
  PutText(e, "F_STATE", state);
  if (r.total_vacancy > 0) e["F_VANCACY"] = "缺" + std::to_string(r.total_vacancy);
  e["F_COSTTIME"] = std::to_string(r.cost_time);

  int room_call = 0;
  std::string call_info;
  // Each call overwrites the one before, so the last in the list is shown. Calls sorted by
  // MergeRoomCalls therefore give the latest one.
  for (const auto* c : Of(ix.calls, r.id)) {
    room_call = 1;
    call_info = c->type == 3 ? "技师加钟" : c->msg;
  }
  e["F_ISROOMCALL"] = room_call;
  PutText(e, "F_AWORKINFO", call_info);

  for (const auto* d : Of(ix.destines, r.id)) {
    // Shows the first reservation in read order that has a start time, which is the earliest only
    // if the rows arrive sorted.
    if (!d->start_date_time) continue;
    e["F_DESTINEINFO"] = HourMinute(d->start_date_time->Time());
    break;
  }

  // The open-bill summary: earliest opening, memos, and the first group key.
  const auto& bills = Of(ix.bills, r.id);
  std::optional<WallTime> first_open;
  int memo_count = 0;
  std::string memos, join_id;
  for (const auto* b : bills) {
    if (b->datetime && (!first_open || b->datetime->Time() < *first_open)) first_open = b->datetime->Time();
    if (!b->memorandum.empty()) {
      ++memo_count;
      memos += (memos.empty() ? "" : ",") + b->memorandum;
    }
    // Bills without a group key are passed over until one has it; later keys do not replace it.
    if (join_id.empty()) join_id = b->join_id;
  }
  if (first_open) e["F_MINRECEIVEDATE"] = HourMinute(*first_open);
  PutText(e, "F_JOINID", join_id);

  const auto& tea = Of(ix.tea, r.id);
  e["F_ISTEACALL"] = tea.empty() ? "0" : "1";
  // Only the first tea row is looked at. If its start has not come, the call flag is "1" but no
  // minutes text is written.
  if (!tea.empty() && Begun(tea.front()->startdate_time, now))
    e["F_TEABILLSTR"] = "(送:" + std::to_string(Minutes(tea.front()->startdate_time->Time(), now)) + ")";

  static const std::vector<const store::RoomCleanWorker*> none;
  // Uses the displayed state, so a settled room shown as taken does not list the last checkout's
  // technicians.
  const bool show_last = state == "已结账" && options.is_checkout_room_show_worker_id;
  RoomWorkers(e, Of(ix.workers, r.id), ix.periods, show_last ? Of(ix.clean, r.id) : none, now);

  Json depurate = nullptr;
  if (options.is_depurate && options.depurate_type == 1) {
    for (const auto* d : Of(ix.depurates, r.id)) {
      // Cleanings that have not begun are skipped, and the first one under way in read order
      // supplies the minutes. The field stays null if there is none or the options switch it off.
      if (!Begun(d->start_time, now)) continue;
      depurate = "(扫:" + std::to_string(Minutes(d->start_time->Time(), now)) + ")";
      break;
    }
  }
  e["F_DEPURATESTR"] = depurate;
  PutText(e, "F_ROOMTYPENAME", r.room_type_name);
  if (memo_count > 0) {
    e["F_REMARKCOUNT"] = memo_count;
    e["F_REMARKINFO"] = memos;
  }
  return e;
}

}  // namespace

std::vector<RoomCallDTO> MergeRoomCalls(const std::vector<store::NamedAwake>& named,
                                        const std::vector<store::RoomCall>& calls,
                                        const std::vector<store::RemindBill>& reminds) {
  std::vector<RoomCallDTO> out;
  out.reserve(named.size() + calls.size() + reminds.size());
  // The closing number records the source: 3 for a named technician, 0 for a room call, 1 for a
  // reminder. Entry replaces the message of kind 3 with a fixed text.
  for (const auto& n : named) out.push_back({n.id, n.datetime, n.msg, n.show_id, 3});
  for (const auto& c : calls) out.push_back({c.room_id, c.datetime, c.type, c.show_id, 0});
  for (const auto& b : reminds) {
    // Types 0 and 1 have their own texts; every other value falls through to "催单".
    const char* msg = b.type == 0 ? "加茶水" : b.type == 1 ? "检查卫生" : "催单";
    out.push_back({b.room_id, b.update_time, msg, "", 1});
  }
  // Calls without a time sort first, so they cannot displace a dated call, given that the last one
  // is displayed. The stable sort keeps equal times in the order named, calls, reminders.
  std::stable_sort(out.begin(), out.end(), [](const RoomCallDTO& a, const RoomCallDTO& b) {
    if (!a.datetime || !b.datetime) return !a.datetime && b.datetime;
    return *a.datetime < *b.datetime;
  });
  return out;
}

nlohmann::ordered_json BuildRoomBoard(const RoomBoardData& data, WallTime now) {
  Indexes ix;
  ix.calls = ByRoom(data.calls, [](const auto& r) { return r.room_id; });
  ix.tea = ByRoom(data.tea_bills, [](const auto& r) { return r.room_id; });
  ix.depurates = ByRoom(data.depurates, [](const auto& r) { return r.room_id; });
  ix.checkouts = ByRoom(data.checkouts, [](const auto& r) { return r.room_id; });
  ix.bills = ByRoom(data.open_bills, [](const auto& r) { return r.room_id; });
  ix.clean = ByRoom(data.clean_workers, [](const auto& r) { return r.room_id; });
  ix.destines = ByRoom(data.destines, [](const auto& r) { return r.room_id; });
  ix.workers = ByRoom(data.workers, [](const auto& r) { return r.room_id; });
  for (const auto& g : data.goods_times) ix.periods.by_goods[g.goods_id].push_back(&g);

  Json board = Json::array();
  // Only rooms present in the states get an entry; rows grouped under any other room id are
  // ignored. Entry copies values into the JSON, so the result does not depend on the index or the
  // input afterwards.
  for (const auto& r : data.states) board.push_back(Entry(r, ix, data.options, now));
  return board;
}

}  // namespace spa::bill
