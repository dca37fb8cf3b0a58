/*
 * Turns a bit set of change flags into background work through functions handed in at start-up.
 * The free NoticeUpdateByBill forwards to the installed service, whose method tests each bit
 * separately and skips a piece whose function is not set.
 */
#include "messaging/async_task_service.hpp"

#include "app/installed.hpp"

namespace spa::messaging {

namespace {
constexpr const char* kRoomStateTopic = "/vop/roomstate";
constexpr const char* kRoomStateRefresh = R"({"refreshAll":true,"Cmd":0})";
}  // namespace

void AsyncTaskService::NoticeUpdateByBill(const std::string& shop_id, int flags) const {
  // The board and the queue start their own background runs, coalesced per shop.
  if ((flags & kNoticeRoomBoard) && work_.regenerate_board) work_.regenerate_board(shop_id);
  if ((flags & kNoticeWorkerQueue) && work_.update_queue) work_.update_queue(shop_id);
  if ((flags & kNoticeRoomState) && work_.publish) {
    // Copied so that the closure can run after this service is gone; without a spawn function it
    // runs right here.
    auto publish = work_.publish;
    auto send = [publish] { publish(kRoomStateTopic, kRoomStateRefresh); };
    if (work_.spawn)
      work_.spawn(send);
    else
      send();
  }
}

namespace {
app::Installed<AsyncTaskService> installed;
}  // namespace

void InstallAsyncTaskService(std::shared_ptr<AsyncTaskService> service) { installed.Set(std::move(service)); }

void NoticeUpdateByBill(const std::string& shop_id, int flags) {
  if (auto s = installed.Get()) s->NoticeUpdateByBill(shop_id, flags);
}

}  // namespace spa::messaging
