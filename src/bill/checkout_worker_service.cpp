/*
 * Replaces the technicians of one item held by the membership service, as a read, change in
 * memory, write back sequence. The cloud record supplies the item, its clocks and its queue
 * statistics. The injected matching fills a change set from them and from the raw body, and the
 * statistics are then recomputed from that set. The cloud update comes last and a failing step
 * returns at once, so the record is replaced only when all the earlier steps have succeeded.
 */
#include "bill/checkout_worker_service.hpp"

#include "cloud/member.hpp"
#include "core/record.hpp"
#include "queue/queue_parameter.hpp"
#include "queue/worker_queue_statistic_service.hpp"

namespace spa::bill {

namespace {

// The fields read here; the wanted technicians are read by the technician change from the
// same body (the full record the terminal sends is BillConsumeWorkerDTO).
const core::Record<CheckoutWorkerRequest>& CheckoutWorkerRecord() {
  using D = CheckoutWorkerRequest;
  static const core::Record<D> r("CheckoutWorkerRequest", {
                                                              core::Field<&D::consume_id>("consumeId"),
                                                              core::Field<&D::receive_id>("receiveId"),
                                                              core::Field<&D::user_id>("userId"),
                                                              core::Field<&D::shop_id>("shopId"),
                                                              core::Field<&D::token>("token"),
                                                          });
  return r;
}

}  // namespace

Result<CheckoutWorkerRequest> ReadCheckoutWorkerRequest(const Json& body) {
  if (!body.is_object()) return Fail(Error::Validation("请求不是对象"));
  CheckoutWorkerRequest r;
  // The reader's message is kept but its error is wrapped as a validation error, so the caller
  // sees one kind of failure for a bad body.
  if (auto ok = CheckoutWorkerRecord().ReadInto(body, r); !ok) return Fail(Error::Validation(ok.error().message));
  return r;
}

Result<void> CheckoutWorkerService::ModifyConsumeWorkerWithCheckout(const CheckoutWorkerRequest& req,
                                                                    const Json& body) const {
  // The shop's membership service and the terminal's token for it.
  const auto params = queue::LoadQueueParameter(*db_, req.shop_id);
  cloud::DavoziService cloud;
  cloud.url = params.online_member_service_uri;
  cloud.token = req.token;
  // An empty ca_file leaves the client's own setting in place instead of overwriting it with
  // nothing.
  if (!ca_file.empty()) cloud.ca_file = ca_file;

  auto record = cloud.GetConsumeRecord(req.consume_id);
  if (!record) return Fail(record.error());
  std::vector<store::ConsumeWorker> stored;
  // Only rows with an id count as stored; the matching never sees the others. Moving the rows out
  // is fine because these two lists of the record are not read again, while record->consume is
  // still needed below.
  for (auto& w : record->consume_worker_list) {
    if (!w.id.empty()) stored.push_back(std::move(w));
  }
  std::vector<store::WorkerQueueStatistics> current;
  for (auto& s : record->worker_queue_statistics_list) {
    if (!s.id.empty()) current.push_back(std::move(s));
  }

  // Until the technician change is wired in, the call ends here, having written nothing.
  if (!append_or_update_) return Fail(Error::Internal("技师变更未接通"));
  BillAssistDTO set;
  set.UserID = req.user_id;
  set.ShopID = req.shop_id;
  if (auto r = append_or_update_(body, record->consume, stored, set); !r) return Fail(r.error());
  // The matching may leave set.Consumes empty, and the item as read then goes back. Otherwise the
  // first entry is the changed item, as the request covers one item.
  store::Consume item = set.Consumes.empty() ? record->consume : set.Consumes.front();

  // This has to follow the matching, which fills set.ConsumeWorkers, and precede the move of item
  // into the outgoing record. The rows in current are the statistics as they stood before the
  // change.
  auto statistics = queue::GenerateWorkerQueueStatisticWithCheckout(*db_, item, set.ConsumeWorkers, current,
                                                                    req.shop_id, req.user_id);
  if (!statistics) return Fail(statistics.error());

  cloud::ConsumeRecordDTO changed;
  changed.shop_id = req.shop_id;
  changed.consume = std::move(item);
  changed.consume_worker_list = set.ConsumeWorkers;  // removed clocks are simply absent
  changed.worker_queue_statistics_list = std::move(statistics->WorkerQueueStatisticsList);
  return cloud.UpdateConsumeRecord(changed);
}

}  // namespace spa::bill
