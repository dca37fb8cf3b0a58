/*
 * Recomputes a shop's queue from a single loaded picture, saves the difference and tells the
 * terminals to reload. Update does this in the calling thread and StartUpdate through the per-shop
 * runner; both end in UpdateHeld, which requires the shop to be held.
 */
#include "queue/worker_queue_service.hpp"

#include "app/clock.hpp"
#include "app/installed.hpp"
#include "app/log.hpp"
#include "queue/dynamic_order.hpp"
#include "queue/fixed_order.hpp"
#include "queue/queue_picture.hpp"
#include "queue/queue_state.hpp"
#include "queue/settled_clocks.hpp"

namespace spa::queue {

Result<void> WorkerQueueService::UpdateHeld(const std::string& shop_id) {
  const core::WallTime now(app::ShopNow());
  auto picture = LoadQueuePicture(store::Db(*db_), shop_id, now);
  if (!picture) return Fail(picture.error());
  // States are changed in the picture first, so that the ordering works on the maintained ones.
  MaintainStates(*picture, now);
  auto changes = picture->IsDynamic() ? OrderDynamic(*picture, now) : OrderFixed(*picture, now);
  // A save that writes anyway also drops the settled-bill log's entries already read.
  std::function<Result<void>(store::Db)> trim;
  if (changes.Changes(picture->loaded)) trim = [](store::Db tx) { return TrimSettledLog(tx); };
  if (auto r = SaveQueueChanges(*db_, *picture, changes, now, trim); !r) return r;
  // Reached only after a successful save; a failed update sends no notice.
  Notify();
  return {};
}

Result<void> WorkerQueueService::Update(const std::string& shop_id) {
  // The lock lives until the function returns and so covers the whole update.
  auto hold = Hold(shop_id);
  return UpdateHeld(shop_id);
}

void WorkerQueueService::StartUpdate(const std::string& shop_id) {
  runner_.Request(shop_id, [this, shop_id] {
    // Nobody waits for this result, so a failure is logged.
    if (auto r = UpdateHeld(shop_id); !r)
      log::Error("队列刷新失败", {log::F("shopId", shop_id), log::Err(r.error().message)});
  });
}

namespace {
app::Installed<WorkerQueueService> installed;
}  // namespace

void InstallWorkerQueueService(std::shared_ptr<WorkerQueueService> service) { installed.Set(std::move(service)); }

void StartWorkerQueueUpdate(const std::string& shop_id) {
  if (auto s = installed.Get()) s->StartUpdate(shop_id);
}

void WorkerQueueService::Notify() const {
  if (publish_) publish_(kWorkerStateTopic, kRefresh);
}

}  // namespace spa::queue
