#pragma once
// The prior queue: clocks waiting for a technician (placeholders "男", "女", "随意"), the
// technician the queue would propose for each, their reordering and pausing, and the
// next-technician board. Rules only; clock_prior_queue_service.hpp loads and writes.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/staff.hpp"

namespace spa::queue {

// One entry of the shop's queue view, as the proposals use it.
struct PriorViewEntry {
  std::string worker_id;  // archive id
  std::string worker_show_id;
  std::string headship_id;
  std::string sex;
  int worker_state = 0;
  int remain_minutes = 0;
  int current_index = 0;
};

// What the proposals read: the queue view, the waiting clocks in their order and the data
// that says who may serve which goods.
struct ClockAssist {
  std::vector<PriorViewEntry> worker_queues;
  std::vector<store::AppointConsumeWorker> waiting;
  std::vector<store::WorkerSkill> worker_skills;
  std::vector<store::Goods> goods_list;
  std::map<std::string, std::int64_t> worker_traits;  // employed technicians: archive id -> trait bits
  std::map<std::string, std::string> headship_names;
  bool prior_show_over_time_worker = false;
};

struct ClockPriorQueueDTO {
  std::string consume_worker_id;
  std::string handbrand_id, handbrand_show_id;
  std::string room_id, room_show_id;
  std::string goods_id, goods_name;
  std::string headship_id, headship_name;
  std::string enter_datetime;
  std::string plan_worker_id;
  std::string prior_worker_id, prior_worker_show_id, prior_worker_sex;
  int prior_cost_minute = 0;
  int walkthrough_index = 0;
  int waiting_minute = 0;
  int is_stop_walkthrough = 0;
  std::string consume_id;
  int is_named = 0, is_add_clock = 0, is_sel_clock = 0;
  double goods_start_times = 0;
  std::string receive_id;
  bool is_working = false;
  bool is_plan_worker = false;
};
Json ToJson(const ClockPriorQueueDTO& d);
const core::RecordDoc& ClockPriorQueueDoc();

struct NextBellWorkerDTO {
  std::string worker_show_id;
  int remain_minutes = 0;
  std::string sex;
};
struct NextBellDetailDTO {
  int male_count = 0, female_count = 0, any_count = 0;
  std::vector<NextBellWorkerDTO> workers;
};
struct NextBellDTO {
  std::string headship_id, headship_name;
  NextBellDetailDTO pre, free, work[5];
};
Json ToJson(const NextBellDTO& d);
const core::RecordDoc& NextBellDoc();

// Whether the technician may serve the goods: trait bits shared (when the goods has any)
// and no skill row excluding the goods.
bool CanServeGoods(const ClockAssist& a, const std::string& worker_id, const std::string& goods_id);
// One entry per waiting clock, in order, with the proposed technician of clocks not paused.
// Each proposal makes its technician busier in a.worker_queues for the later clocks.
std::vector<ClockPriorQueueDTO> ProposeTechnicians(ClockAssist& a);
// The board: per headship, waiting demand and proposals, free and busy technicians.
std::vector<NextBellDTO> BuildNextBell(ClockAssist& a, const std::vector<ClockPriorQueueDTO>& proposals);

// A waiting clock as the reordering sees it.
struct WaitingSlot {
  std::string id;
  int walkthrough_index = 0;
  int is_stop_walkthrough = 0;
};
struct PriorQueueChange {
  std::vector<WaitingSlot> slots;  // every waiting clock with its new values, in the old order
  std::string log_text;
};
inline constexpr const char* kNotWaiting = "请选择正确的预排记录进行操作";
inline constexpr const char* kAlreadyPaused = "已经处于暂停状态, 不能再进行暂停操作";
inline constexpr const char* kNotPaused = "已经处于正常状态, 不能再进行取消暂停操作";
// Operation 1 first, 2 back, 3 forward, 4 pause, 5 resume on the waiting clocks in order.
Result<PriorQueueChange> ReorderWaiting(const std::vector<WaitingSlot>& waiting, const std::string& id,
                                        int operation);

}  // namespace spa::queue
