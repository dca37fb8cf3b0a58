/*
 * Matches waiting clocks with technicians, renumbers the waiting line and builds the board of who
 * comes next, all on data held in memory. ProposeTechnicians walks a.waiting in order and raises
 * the minutes of the technicians it picks, so a.worker_queues carries one pick over to the next.
 * BuildNextBell takes those proposals afterwards and sorts the same queue anew by headship.
 * ReorderWaiting stands apart: it takes a list of slots and returns a changed copy. The records
 * near the top fix the JSON keys.
 */
#include "queue/clock_prior_queue.hpp"

#include <algorithm>
#include <set>

#include "core/datetime.hpp"
#include "core/record.hpp"

namespace spa::queue {
namespace {

// A serving technician counts as free too, because a clock can wait for them; the sort by
// remaining minutes in ProposeTechnicians decides who comes first. Overtime idle ones count only
// when the flag is on.
bool Free(int state, bool over_time_shown) {
  return state == store::kWorkerIdle || state == store::kWorkerServing ||
         (state == store::kWorkerOvertimeIdle && over_time_shown);
}

const store::Goods* FindGoods(const ClockAssist& a, const std::string& id) {
  for (const auto& g : a.goods_list)
    if (g.id == id) return &g;
  return nullptr;
}

void Count(NextBellDetailDTO& d, const std::string& sex) {
  if (sex == "男")
    d.male_count++;
  else if (sex == "女")
    d.female_count++;
  else if (sex == "随意")
    d.any_count++;
}

const core::Record<NextBellWorkerDTO>& NextBellWorkerRecord() {
  using D = NextBellWorkerDTO;
  static const core::Record<D> r("NextBellWorkerDTO", {
                                                         core::Field<&D::worker_show_id>("workerShowID"),
                                                         core::Field<&D::remain_minutes>("remainMinutes"),
                                                         core::Field<&D::sex>("sex"),
                                                     });
  return r;
}

const core::Record<NextBellDetailDTO>& NextBellDetailRecord() {
  using D = NextBellDetailDTO;
  static const core::Record<D> r("NextBellDetailDTO", {
                                                         core::Field<&D::male_count>("maleCount"),
                                                         core::Field<&D::female_count>("feMaleCount"),
                                                         core::Field<&D::any_count>("anyCount"),
                                                         core::Nested<&D::workers, &NextBellWorkerRecord>("workers"),
                                                     });
  return r;
}

// workSection1 ... workSection5: serving technicians by the minutes left (under 15, 30, 45, 60, more).
template <int I>
core::Member<NextBellDTO> WorkSection() {
  // The key counts from one and the array from zero: I = 0 reads and writes work[0] as
  // workSection1.
  auto m = core::Custom<NextBellDTO>(
      "workSection" + std::to_string(I + 1), core::DocKind::kRecord,
      [](const Json& v, NextBellDTO& out, const std::string&, std::string& why) {
        if (auto r = NextBellDetailRecord().ReadInto(v, out.work[I]); !r) return why = r.error().message, false;
        return true;
      },
      [](const NextBellDTO& in) { return NextBellDetailRecord().Write(in.work[I]); });
  m.doc.record = &NextBellDetailRecord().Doc();
  return m;
}

const core::Record<NextBellDTO>& NextBellRecord() {
  using D = NextBellDTO;
  static const core::Record<D> r("NextBellDTO", {
                                                   core::Field<&D::headship_id>("headshipID"),
                                                   core::Field<&D::headship_name>("headshipName"),
                                                   core::Nested<&D::pre, &NextBellDetailRecord>("preSection"),
                                                   core::Nested<&D::free, &NextBellDetailRecord>("freeSection"),
                                                   WorkSection<0>(),
                                                   WorkSection<1>(),
                                                   WorkSection<2>(),
                                                   WorkSection<3>(),
                                                   WorkSection<4>(),
                                               });
  return r;
}

const core::Record<ClockPriorQueueDTO>& ClockPriorQueueRecord() {
  using D = ClockPriorQueueDTO;
  // Capitals differ from key to key (goodsID but roomId, ReceiveID but consumeId), so copy a key
  // from here rather than deriving it from the member name.
  static const core::Record<D> r("ClockPriorQueueDTO",
                                 {
                                     core::Field<&D::consume_worker_id>("consumeWorkerId"),
                                     core::Field<&D::handbrand_id>("handbrandId"),
                                     core::Field<&D::handbrand_show_id>("handbrandShowId"),
                                     core::Field<&D::room_id>("roomId"),
                                     core::Field<&D::room_show_id>("roomShowId"),
                                     core::Field<&D::goods_id>("goodsID"),
                                     core::Field<&D::goods_name>("goodsName"),
                                     core::Field<&D::headship_id>("headshipID"),
                                     core::Field<&D::headship_name>("headshipName"),
                                     core::Field<&D::enter_datetime>("enterDateTime", core::kDateTimeText),
                                     core::Field<&D::plan_worker_id>("planWorkerID"),
                                     core::Field<&D::prior_worker_id>("priorWorkerId"),
                                     core::Field<&D::prior_worker_show_id>("priorWorkerShowId"),
                                     core::Field<&D::prior_worker_sex>("priorWorkerSex"),
                                     core::Field<&D::prior_cost_minute>("priorCostMinute"),
                                     core::Field<&D::walkthrough_index>("walkthroughIndex"),
                                     core::Field<&D::waiting_minute>("waitingMinute"),
                                     core::Field<&D::is_stop_walkthrough>("isStopWalkthrough"),
                                     core::Field<&D::consume_id>("consumeId"),
                                     core::Field<&D::is_named>("isNamed"),
                                     core::Field<&D::is_add_clock>("isAddClock"),
                                     core::Field<&D::is_sel_clock>("isSelClock"),
                                     core::Field<&D::goods_start_times>("GoodsStartTimes"),
                                     core::Field<&D::receive_id>("ReceiveID"),
                                     core::Field<&D::is_working>("IsWorking"),
                                     core::Field<&D::is_plan_worker>("IsPlanWorker"),
                                 });
  return r;
}

}  // namespace

bool CanServeGoods(const ClockAssist& a, const std::string& worker_id, const std::string& goods_id) {
  const auto* g = FindGoods(a, goods_id);
  // Goods that are not in the list or have no trait bits skip the trait check and are held back
  // only by the skill rows below.
  std::int64_t goods_bits = g ? g->headship_trait : 0;
  if (goods_bits > 0) {
    auto t = a.worker_traits.find(worker_id);
    std::int64_t worker_bits = t == a.worker_traits.end() ? 0 : t->second;
    // One shared bit is enough. With goods bits 6, a worker with 4 passes (4 & 6 = 4) and a worker
    // with 1 fails (1 & 6 = 0). A technician not in worker_traits has 0 and fails.
    if ((worker_bits & goods_bits) == 0) return false;
  }
  // A skill row acts as a ban on one goods, so a technician without rows is barred from nothing
  // here.
  for (const auto& s : a.worker_skills)
    if (s.worker_id == worker_id && s.un_goods_id == goods_id) return false;
  return true;
}

std::vector<ClockPriorQueueDTO> ProposeTechnicians(ClockAssist& a) {
  std::vector<ClockPriorQueueDTO> out;
  for (const auto& c : a.waiting) {
    ClockPriorQueueDTO d;
    d.consume_worker_id = c.id;
    d.handbrand_id = c.handbrand_id;
    d.handbrand_show_id = c.handbrand_show_id;
    d.room_id = c.room_id;
    d.room_show_id = c.room_show_id;
    d.goods_id = c.goods_id;
    d.goods_name = c.goods_name;
    d.headship_id = c.headship_id;
    d.headship_name = c.headship_name;
    d.enter_datetime = c.enter_datetime ? core::FormatDateTime(c.enter_datetime->Time()) : "";
    d.plan_worker_id = c.worker_id;
    d.walkthrough_index = c.walkthrough_index;
    d.is_stop_walkthrough = c.is_stop_walkthrough;
    d.consume_id = c.consume_id;
    d.is_named = c.is_named;
    d.is_add_clock = c.is_add_clock;
    d.is_sel_clock = c.is_sel_clock;
    d.goods_start_times = c.goods_start_times;
    d.receive_id = c.receive_id;
    // A paused clock still gets its entry, with the prior fields left empty, and takes up no
    // technician's time.
    if (c.is_stop_walkthrough != 1) {
      // Sorted anew for each clock because the previous pick raised someone's minutes; a single
      // sort before the loop would keep offering the same technician first. Example: A has 0
      // minutes and B 20; after A gets goods of 60 minutes, the next clock sees B at 20 ahead of A
      // at 60.
      std::stable_sort(a.worker_queues.begin(), a.worker_queues.end(), [](const auto& x, const auto& y) {
        if (x.remain_minutes != y.remain_minutes) return x.remain_minutes < y.remain_minutes;
        return x.current_index < y.current_index;
      });
      for (const auto& e : a.worker_queues) {
        if (!Free(e.worker_state, a.prior_show_over_time_worker)) continue;
        if (c.worker_id != "随意" && c.worker_id != e.sex) continue;
        if (e.headship_id != c.headship_id) continue;
        if (!CanServeGoods(a, e.worker_id, c.goods_id)) continue;
        d.prior_worker_id = e.worker_id;
        d.prior_worker_show_id = e.worker_show_id;
        d.prior_worker_sex = e.sex;
        // Taken before the minutes are raised below, so it is the wait until this technician is
        // free, without the clock's own length.
        d.prior_cost_minute = e.remain_minutes;
        d.is_working = e.worker_state == store::kWorkerServing;
        break;
      }
      if (!d.prior_worker_id.empty()) {
        const auto* g = FindGoods(a, c.goods_id);
        // The goods row's length takes precedence and the clock's own value is the fallback; the
        // cast drops any fraction, so 45.5 counts as 45.
        int minutes = static_cast<int>(g ? g->start_times : c.goods_start_times);
        for (auto& e : a.worker_queues) {
          if (e.worker_id != d.prior_worker_id) continue;
          e.remain_minutes += minutes;
          if (e.worker_state == store::kWorkerIdle) e.worker_state = store::kWorkerServing;
        }
      }
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<NextBellDTO> BuildNextBell(ClockAssist& a, const std::vector<ClockPriorQueueDTO>& proposals) {
  // Replaces the order left by ProposeTechnicians. Headships come out in ascending id, and within
  // each the technicians with the fewest minutes left come first, which is also their order in the
  // sections.
  std::stable_sort(a.worker_queues.begin(), a.worker_queues.end(), [](const auto& x, const auto& y) {
    if (x.headship_id != y.headship_id) return x.headship_id < y.headship_id;
    if (x.remain_minutes != y.remain_minutes) return x.remain_minutes < y.remain_minutes;
    return x.current_index < y.current_index;
  });
  std::vector<std::string> order;
  // Headships are taken from the queue alone, so one that appears just in the proposals gets no
  // row.
  for (const auto& e : a.worker_queues)
    if (std::find(order.begin(), order.end(), e.headship_id) == order.end()) order.push_back(e.headship_id);
  // Proposed technicians are listed under pre; without this set they would turn up a second time
  // under free or work.
  std::set<std::string> proposed;
  for (const auto& p : proposals)
    if (!p.prior_worker_id.empty()) proposed.insert(p.prior_worker_id);

  std::vector<NextBellDTO> out;
  for (const auto& h : order) {
    NextBellDTO b;
    b.headship_id = h;
    if (auto n = a.headship_names.find(h); n != a.headship_names.end()) b.headship_name = n->second;
    for (const auto& p : proposals) {
      if (p.headship_id != h) continue;
      // Demand is counted with or without a proposal, so the counters can exceed the number of
      // workers listed. A technician proposed for two clocks is listed twice, each time with that
      // proposal's minutes.
      Count(b.pre, p.plan_worker_id);
      if (!p.prior_worker_id.empty())
        b.pre.workers.push_back({p.prior_worker_show_id, p.prior_cost_minute, p.prior_worker_sex});
    }
    for (const auto& e : a.worker_queues) {
      if (e.headship_id != h || proposed.contains(e.worker_id)) continue;
      NextBellDetailDTO* section = nullptr;
      if (e.worker_state == store::kWorkerIdle || e.worker_state == store::kWorkerOvertimeIdle) {
        section = &b.free;
      } else if (e.worker_state == store::kWorkerServing) {
        // Upper limits are exclusive: 14 falls in band 0, 15 in band 1, 59 in band 3, and 60 or
        // more in band 4.
        int band = e.remain_minutes < 15   ? 0
                   : e.remain_minutes < 30 ? 1
                   : e.remain_minutes < 45 ? 2
                   : e.remain_minutes < 60 ? 3
                                           : 4;
        section = &b.work[band];
      }
      if (!section) continue;
      section->workers.push_back({e.worker_show_id, e.remain_minutes, e.sex});
      Count(*section, e.sex);
    }
    out.push_back(std::move(b));
  }
  return out;
}

Result<PriorQueueChange> ReorderWaiting(const std::vector<WaitingSlot>& waiting, const std::string& id,
                                        int operation) {
  std::vector<int> pos;
  int at = -1;
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    // Positions start at 2 so that 1 stays free for operation 1, which then needs no other clock
    // to move.
    pos.push_back(static_cast<int>(i) + 2);
    if (waiting[i].id == id) at = static_cast<int>(i);
  }
  if (at < 0) return Fail(Error::Validation(kNotWaiting));
  PriorQueueChange ch;
  ch.slots = waiting;
  // Swaps the clock with the neighbour at the target position. For three clocks at 2, 3, 4, moving
  // the middle one back gives target 4; the last drops to 3 and the result is 2, 4, 3. At either
  // end no neighbour has the target, so only the clock's own number changes and the order stays.
  auto shift = [&](int delta) {
    int target = pos[at] + delta;
    for (std::size_t i = 0; i < pos.size(); ++i)
      if (static_cast<int>(i) != at && pos[i] == target) pos[i] -= delta;
    pos[at] = target;
  };
  switch (operation) {
    case 1:
      ch.log_text = "预排-优先";
      pos[at] = 1;
      break;
    case 2:
      ch.log_text = "预排-后移";
      shift(1);
      break;
    case 3:
      ch.log_text = "预排-前移";
      shift(-1);
      break;
    case 4:
      // Pausing and resuming return before the renumbering, so walkthrough_index keeps its old
      // values.
      if (waiting[at].is_stop_walkthrough == 1) return Fail(Error::Validation(kAlreadyPaused));
      ch.log_text = "预排-暂停";
      ch.slots[at].is_stop_walkthrough = 1;
      return ch;
    case 5:
      if (waiting[at].is_stop_walkthrough != 1) return Fail(Error::Validation(kNotPaused));
      ch.log_text = "预排-取消暂停";
      ch.slots[at].is_stop_walkthrough = 0;
      return ch;
    default:
      return ch;
  }
  // The slots stay in their old order and only the index tells the new one: positions 2, 4, 3
  // become 200, 400, 300. Clocks that were not moved can also get a new value if their old index
  // was not on this grid.
  for (std::size_t i = 0; i < pos.size(); ++i) ch.slots[i].walkthrough_index = pos[i] * 100;
  return ch;
}

Json ToJson(const ClockPriorQueueDTO& d) { return ClockPriorQueueRecord().Write(d); }
Json ToJson(const NextBellDTO& d) { return NextBellRecord().Write(d); }
const core::RecordDoc& ClockPriorQueueDoc() { return ClockPriorQueueRecord().Doc(); }
const core::RecordDoc& NextBellDoc() { return NextBellRecord().Doc(); }

}  // namespace spa::queue
