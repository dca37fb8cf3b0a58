#pragma once
// The queue update of a shop: load, state maintenance, the configured ordering, one save,
// then "refresh" to the terminals. Runs one at a time per shop, coalesced.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "queue/shop_runner.hpp"
#include "store/database.hpp"

namespace spa::queue {

inline constexpr const char* kWorkerStateTopic = "/vop/workerstate";
inline constexpr const char* kRefresh = "refresh";

class WorkerQueueService {
 public:
  using Publish = std::function<void(std::string_view topic, std::string_view payload)>;
  WorkerQueueService(std::shared_ptr<store::Database> db, ShopRunner::Spawn spawn, Publish publish)
      : db_(std::move(db)), runner_(std::move(spawn)), publish_(std::move(publish)) {}

  // Runs the update now, waiting for the shop's other writers.
  Result<void> Update(const std::string& shop_id);
  // Starts the update in the background without waiting (coalesced per shop).
  void StartUpdate(const std::string& shop_id);
  // For the shop's other writers: held while they read and write queue rows.
  std::unique_lock<std::mutex> Hold(const std::string& shop_id) { return runner_.Hold(shop_id); }
  // After a writer's commit: the terminals reload the queue.
  void Notify() const;

  store::Database& db() const { return *db_; }

 private:
  // The update itself; the caller holds the shop.
  Result<void> UpdateHeld(const std::string& shop_id);

  std::shared_ptr<store::Database> db_;
  ShopRunner runner_;
  Publish publish_;
};

// The server's queue service, for areas that change what moves technicians (bills, checkout,
// reservations, change notices): starts the shop's update in the background. Does nothing
// before the queue routes installed the service.
void InstallWorkerQueueService(std::shared_ptr<WorkerQueueService> service);
void StartWorkerQueueUpdate(const std::string& shop_id);

}  // namespace spa::queue
