/*
 * Turns a shop's parameter rows into a typed record and writes that record back out as JSON with
 * its documentation. Binding, the name list and the JSON members are generated from the same field
 * list macro, so a field added there appears in all three. The business window is derived from the
 * bound record or from the system's times.
 */
#include "queue/queue_parameter.hpp"

#include <type_traits>

#include "app/clock.hpp"
#include "core/record.hpp"
#include "core/timeofday.hpp"
#include "store/parameter_binding.hpp"
#include "store/system_parameter.hpp"

namespace spa::queue {

// A field without a matching row keeps the value it had before the call, which is how defaults
// survive binding.
void BindQueueParameter(ShopWorkerQueueParameterDTO& p, const std::vector<store::WorkerQueuePara>& rows) {
  auto first = store::param::FirstByName(rows, &store::WorkerQueuePara::id);
  auto find = [&](std::string_view name) -> const store::WorkerQueuePara* {
    auto it = first.find(store::param::Upper(name));
    return it == first.end() ? nullptr : it->second;
  };
// Expands to one lookup per field, with the field's listed name serving as the row id.
#define SPA_FIELD(name, member, type) \
  if (const auto* row = find(#name)) store::param::Bind(p.member, row->value);
  SPA_QUEUE_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
}

ShopWorkerQueueParameterDTO LoadQueueParameter(store::Db db, const std::string& shop_id) {
  ShopWorkerQueueParameterDTO p;
  auto rows = store::GetWorkerQueueParaByShopID(db, shop_id);
  if (rows) BindQueueParameter(p, *rows);
  return p;
}

std::string QueueParameterJsonKey(std::string_view name) {
  // Lowering just the first letter would give vOPShortURL for VOPShortURL, so names that start
  // with a run of capitals are spelled out here.
  static const std::pair<std::string_view, std::string_view> kExceptions[] = {
      {"VOPShortURL", "vopShortURL"}, {"SMSMonthFee", "smsMonthFee"}, {"SMSMonthFeeLimitMoney", "smsMonthFeeLimitMoney"},
      {"HTTPHost", "httpHost"},       {"HTTPPort", "httpPort"},
  };
  for (const auto& [field, key] : kExceptions)
    if (field == name) return std::string(key);
  return store::param::LowerFirst(name);
}

const std::vector<std::string>& QueueParameterNames() {
  // Built once, on the first call, in the order of the field list.
  static const std::vector<std::string> names = {
#define SPA_FIELD(name, member, type) #name,
      SPA_QUEUE_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
  };
  return names;
}

namespace {

// A parameter as the answer writes it; parameters come from their rows, never from a body.
template <typename V, V ShopWorkerQueueParameterDTO::*M>
core::Member<ShopWorkerQueueParameterDTO> ParameterMember(const std::string& name) {
  core::Member<ShopWorkerQueueParameterDTO> m;
  m.doc.key = QueueParameterJsonKey(name);
  m.doc.kind = core::kKindOf<V>;
  m.read = [](const Json&, ShopWorkerQueueParameterDTO&, const std::string& k, std::string& why) {
    // The comma expression stores the reason and then yields false, so reading this record from a
    // body is refused.
    return why = k + " is not read from requests", false;
  };
  // The member pointer is a template argument, so the writer needs no capture and each field gets
  // its own function.
  m.write = [](const ShopWorkerQueueParameterDTO& p) { return store::param::ValueJson(p.*M); };
  return m;
}

const core::Record<ShopWorkerQueueParameterDTO>& QueueParameterRecord() {
  using D = ShopWorkerQueueParameterDTO;
  static const core::Record<D> r("ShopWorkerQueueParameterDTO", {
#define SPA_FIELD(name, member, type) ParameterMember<type, &D::member>(#name),
                                                                     SPA_QUEUE_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
                                                                 });
  return r;
}

}  // namespace

const core::RecordDoc& QueueParameterDoc() { return QueueParameterRecord().Doc(); }

Json ToJson(const ShopWorkerQueueParameterDTO& p) { return QueueParameterRecord().Write(p); }

std::pair<std::string, std::string> QueueBusinessWindow(const ShopWorkerQueueParameterDTO& p,
                                                        const store::SystemParameterDTO& system) {
  // The time is taken from the shop clock here, so two calls on either side of a day boundary can
  // give different windows.
  auto now = app::WallNow();
  if (p.is_user_worker_queue_time) return core::GetBussinessDateTime(p.worker_queue_start_time, p.worker_queue_end_time, now);
  return core::GetBussinessDateTime(system.business_start_time, system.business_end_time, now);
}

}  // namespace spa::queue
