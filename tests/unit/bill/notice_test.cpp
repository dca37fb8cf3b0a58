// Change notices by flags, wired as at start-up (board service, queue service, immediate
// notice), against the real broker on loopback with mosquitto_sub as the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "app/tasks.hpp"
#include "bill/room_generate_service.hpp"
#include "messaging/async_task_service.hpp"
#include "queue/worker_queue_service.hpp"
#include "store/tables/room.hpp"
#include "unit/bill/board_seed.hpp"
#include "unit/messaging/mqtt_test_util.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::bill {
namespace notice_test {

using store::Backend;
using namespace std::chrono_literals;

// Sends change notices through the real board, queue and notice services over a test store, and
// compares the sorted lines that mosquitto_sub prints with the expected ones. SetUp wires the
// services around one shared spawn and publish pair; spawn counts background work in running_, and
// both Received and TearDown wait for that count to reach zero. Received subscribes before it
// fires, waits for the work, and publishes the end mark last, which is what makes the number of
// received lines exact. The second test reaches the same services through the process-wide
// functions.
class NoticeTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& sql : testing::BoardSeedStatements()) Exec(sql);
    // The count goes up on the calling thread before the task is handed over, so a wait that
    // begins after spawn returns cannot see zero while the task is still queued.
    auto spawn = [this](std::function<void()> f) {
      ++running_;
      app::Go([this, f = std::move(f)] {
        f();
        --running_;
      });
    };
    auto publish = [this](std::string_view topic, std::string_view payload) {
      host_.broker().Publish(topic, payload);
    };
    board_ = std::make_shared<RoomGenerateService>(db_, spawn, publish);
    queue_ = std::make_shared<queue::WorkerQueueService>(db_, spawn, publish);
    notices_ = std::make_unique<messaging::AsyncTaskService>(messaging::AsyncTaskService::Work{
        .regenerate_board = [this](const std::string& shop) { board_->StartRegeneration(shop); },
        .update_queue = [this](const std::string& shop) { queue_->StartUpdate(shop); },
        .publish = publish,
        .spawn = spawn,
    });
  }
  void TearDown() override {
    // Running tasks use this fixture and its services, so they are awaited before anything is
    // reset.
    mqtt::testing::WaitFor([this] { return running_ == 0; }, 30s);
    notices_.reset();
    board_.reset();
    queue_.reset();
    StoreTest::TearDown();
  }

  // What a subscriber of both topics receives after the notice, sorted: the background work
  // is awaited, then an end mark is published behind it.
  std::vector<std::string> Received(int flags, std::size_t expected) {
    return Received([&] { notices_->NoticeUpdateByBill("0101", flags); }, expected);
  }
  std::vector<std::string> Received(const std::function<void()>& fire, std::size_t expected) {
    // The previous subscriber has gone, so the count below is this one's.
    EXPECT_TRUE(mqtt::testing::WaitFor([&] { return host_.broker().SubscriptionCount() == 0; }, 30s));
    // RunCommand blocks until mosquitto_sub exits, hence the separate thread. With expected = 2 it
    // exits after 3 messages: two notices and the end mark. A surplus message would take the
    // mark's place and fail the last-line check.
    auto sub = std::async(std::launch::async, [&] {
      return mqtt::testing::RunCommand("mosquitto_sub -h 127.0.0.1 -p " + std::to_string(host_.port()) +
                                           " -t /vop/roomstate -t /vop/workerstate -t /test/end -v -C " +
                                           std::to_string(expected + 1) + " -W 60",
                                       90);
    });
    // One subscription per -t topic. Firing before all three are registered could lose a message.
    EXPECT_TRUE(mqtt::testing::WaitFor([&] { return host_.broker().SubscriptionCount() >= 3; }, 30s));
    fire();
    EXPECT_TRUE(mqtt::testing::WaitFor([this] { return running_ == 0; }, 60s));
    host_.broker().Publish("/test/end", "x");
    auto out = sub.get().out;
    std::vector<std::string> lines;
    for (std::size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
      lines.push_back(out.substr(start, nl - start));
    // The end mark must be the last line: nothing more arrived than expected.
    EXPECT_FALSE(lines.empty());
    if (!lines.empty()) {
      EXPECT_EQ(lines.back(), "/test/end x") << out;
      lines.pop_back();
    }
    // Board and queue work may finish in either order, so the order of arrival is not compared.
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  mqtt::testing::BrokerHost host_;
  std::atomic<int> running_{0};
  std::shared_ptr<RoomGenerateService> board_;
  std::shared_ptr<queue::WorkerQueueService> queue_;
  std::unique_ptr<messaging::AsyncTaskService> notices_;
  app::ScopedClock clock_{testing::kBoardNow};
};

TEST_P(NoticeTest, EachFlagStartsItsWork) {
  const std::string room = R"(/vop/roomstate {"refreshAll":true,"Cmd":0})";
  const std::string worker = "/vop/workerstate refresh";
  struct Case {
    int flags;
    std::vector<std::string> want;  // sorted
    bool board_stored;
  };
  // Flags add up: 1 stores a board and sends the room message, 2 sends the worker message, 4 sends
  // the room message and stores nothing. So 5 = 1 + 4 expects the room message twice.
  const Case cases[] = {
      {0, {}, false},
      {1, {room}, true},
      {2, {worker}, false},
      {4, {room}, false},
      {3, {room, worker}, true},
      {5, {room, room}, true},
      {6, {room, worker}, false},
      {7, {room, room, worker}, true},
  };
  for (const auto& c : cases) {
    // Without this, the board stored for flags 1 would still be found when flags 2 is checked.
    Exec("DELETE FROM T_ROOMFORSHOW");
    EXPECT_EQ(Received(c.flags, c.want.size()), c.want) << "flags " << c.flags;
    EXPECT_EQ(store::GetRoomForShowValue(store::Db(*db_), "0101").has_value(), c.board_stored) << "flags " << c.flags;
  }
}

TEST_P(NoticeTest, ProcessWideEntriesReachTheInstalledServices) {
  const std::string room = R"(/vop/roomstate {"refreshAll":true,"Cmd":0})";
  // Before start-up installed anything, the entries do nothing.
  EXPECT_EQ(Received([] { messaging::NoticeUpdateByBill("0101", 7), StartRoomStateRegeneration("0101"); }, 0),
            std::vector<std::string>{});
  // The empty deleter leaves ownership with notices_, so the installed pointer must be taken out
  // again before TearDown resets it.
  messaging::InstallAsyncTaskService(std::shared_ptr<messaging::AsyncTaskService>(notices_.get(), [](auto*) {}));
  InstallRoomGenerateService(board_);
  EXPECT_EQ(Received([] { messaging::NoticeUpdateByBill("0101", 5); }, 2), (std::vector<std::string>{room, room}));
  EXPECT_EQ(Received([] { StartRoomStateRegeneration("0101"); }, 1), std::vector<std::string>{room});
  messaging::InstallAsyncTaskService(nullptr);
  InstallRoomGenerateService(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Native, NoticeTest, ::testing::Values(Backend::kSqlite), store::testing::BackendName);

}  // namespace notice_test
}  // namespace spa::bill
