#pragma once
// The prior queue on the shop database: proposals, the next-technician board, reordering
// and pausing of waiting clocks, and two look-ups (technicians for a goods in queue order,
// a technician's started reservations).
#include <functional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"
#include "queue/clock_prior_queue.hpp"
#include "store/database.hpp"

namespace spa::queue {

struct PriorQueueOperatingDTO {
  std::string consume_worker_id;
  int operation_type = 0;
  std::string operation_value;
  std::string user_id;
  std::string shop_id;
};
// The body: not a JSON object or a key of the wrong kind is kInternal; missing or too long
// userId/shopId is kConflict so the caller can tell the two apart.
Result<PriorQueueOperatingDTO> ReadPriorQueueOperating(std::string_view body);
const core::RecordDoc& PriorQueueOperatingDoc();

// The queue view and the data about who serves what (no waiting clocks yet).
Result<void> PrepareBaseData(store::Db db, const std::string& shop_id, ClockAssist& a);
Result<std::vector<ClockPriorQueueDTO>> GetPriorQueueData(store::Db db, const std::string& shop_id);
Result<std::vector<NextBellDTO>> GetNextBellData(store::Db db, const std::string& shop_id);
// Reorders, pauses or resumes a waiting clock in one transaction; notice(shop, 2) after the
// commit.
Result<void> UpdatePriorQueue(store::Database& db, const PriorQueueOperatingDTO& d,
                              const std::function<void(const std::string&, int)>& notice);
// The shop's queue rows that may serve the goods, by current index; empty when the read fails.
Json GetNextTechList(store::Db db, const std::string& shop_id, const std::string& goods_id);
// The technician's started reservations that hold them in the queue (the rule of the queue's
// state maintenance); empty when the read fails.
Json GetCurrentDestineWorkerOne(store::Db db, const std::string& shop_id, const std::string& worker_id);

}  // namespace spa::queue
