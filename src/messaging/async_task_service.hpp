#pragma once
// Change notices after a committed change: the caller names, as a bit set, what terminals must
// see anew, and the work starts in the background; the caller never waits for it.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace spa::messaging {

// Bits of the flags of NoticeUpdateByBill.
inline constexpr int kNoticeRoomBoard = 1;    // regenerate the shop's stored room board
inline constexpr int kNoticeWorkerQueue = 2;  // update the shop's technician queue
inline constexpr int kNoticeRoomState = 4;    // tell the terminals at once to reload the rooms
inline constexpr int kNoticeBoardAndQueue = kNoticeRoomBoard | kNoticeWorkerQueue;

class AsyncTaskService {
 public:
  // What the notices start; the areas that own the work provide it at start-up.
  struct Work {
    std::function<void(const std::string& shop_id)> regenerate_board;  // coalesced, in the background
    std::function<void(const std::string& shop_id)> update_queue;      // coalesced, in the background
    std::function<void(std::string_view topic, std::string_view payload)> publish;
    std::function<void(std::function<void()>)> spawn;  // runs a function on the worker pool
  };
  explicit AsyncTaskService(Work work) : work_(std::move(work)) {}

  // Starts what the flags ask for and returns at once; reports nothing.
  void NoticeUpdateByBill(const std::string& shop_id, int flags) const;

 private:
  Work work_;
};

// The server's notices, for every area that commits changes terminals must see. Does nothing
// before start-up installed the service.
void InstallAsyncTaskService(std::shared_ptr<AsyncTaskService> service);
void NoticeUpdateByBill(const std::string& shop_id, int flags);

}  // namespace spa::messaging
