#pragma once
// Read-only lookups of the technician queue: the queue view of a shop (WorkerQueueDTO),
// technicians, their skills, headships, shifts and open leave records, as terminal JSON.
#include <string>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"

namespace spa::queue {

// One WorkerQueueDTO per queue row of the shop, by row id.
Result<Json> GetWorkerQueue(store::Db db, const std::string& shop_id, core::WallTime now);
// The records of the answers above, for the API reference.
const core::RecordDoc& WorkerQueueViewDoc();
const core::RecordDoc& WorkerDoc();
const core::RecordDoc& WorkerSkillDoc();
const core::RecordDoc& OpenLeaveDoc();
// Every technician as a WokerDTO.
Result<Json> GetAllWorkers(store::Db db);
// The goods the worker may serve in the shop (WokerSkillDTO).
Result<Json> GetWorkerSkills(store::Db db, const std::string& shop_id, const std::string& worker_id);
// All headships / the shop's shifts; an empty list when the read fails.
Json GetHeadShips(store::Db db);
Json GetSchedulesByShop(store::Db db, const std::string& shop_id);
// The worker's open leave records.
Result<Json> GetOpenLeaves(store::Db db, const std::string& worker_id);

}  // namespace spa::queue
