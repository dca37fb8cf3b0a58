#pragma once
// The shop's queue parameters (ShopWorkerQueueParameterDTO), bound from its
// T_WORKERQUEUEPARAMETER rows, and the queue's business window.
#include <string>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "queue/queue_parameter_fields.hpp"
#include "store/database.hpp"
#include "store/tables/queue_parameter.hpp"

namespace spa::store {
struct SystemParameterDTO;
}

namespace spa::queue {

struct ShopWorkerQueueParameterDTO {
#define SPA_FIELD(name, member, type) type member{};
  SPA_QUEUE_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
};

// Binds rows onto p: for each field the first row whose F_ID matches its name ignoring case.
void BindQueueParameter(ShopWorkerQueueParameterDTO& p, const std::vector<store::WorkerQueuePara>& rows);

// A fresh record for the shop: defaults, then that shop's rows. A failed read binds no rows,
// so callers always get a record. Each load starts from the defaults, so neither another
// shop's parameters nor a row deleted since can leak into it.
ShopWorkerQueueParameterDTO LoadQueueParameter(store::Db db, const std::string& shop_id);

Json ToJson(const ShopWorkerQueueParameterDTO& p);
// The record ToJson writes, for the API reference.
const core::RecordDoc& QueueParameterDoc();
// JSON key of a field: the name with a lower-case first letter, with the few exceptions the
// terminals expect (VOPShortURL -> vopShortURL, SMSMonthFee -> smsMonthFee, HTTPHost -> httpHost ...).
std::string QueueParameterJsonKey(std::string_view name);
const std::vector<std::string>& QueueParameterNames();

// Start and end ("2019-05-01 10:00:00") of the queue's business day: the queue's own times
// when IsUserWorkerQueueTime is set, else the shop's business times, by the shop clock.
std::pair<std::string, std::string> QueueBusinessWindow(const ShopWorkerQueueParameterDTO& p,
                                                        const store::SystemParameterDTO& system);

}  // namespace spa::queue
