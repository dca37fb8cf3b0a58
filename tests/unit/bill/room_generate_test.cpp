// The board of a small seeded shop through the real reads on SQLite (native and ODBC): every
// entry key by key, a failing read, and a burst of requests.
#include "bill/room_generate_service.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/clock.hpp"
#include "app/tasks.hpp"
#include "store/tables/room.hpp"
#include "unit/bill/board_seed.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::bill {
namespace room_generate_test {

using Json = nlohmann::ordered_json;
using store::Backend;
using namespace std::chrono_literals;

class RoomGenerateTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    for (const auto& sql : testing::BoardSeedStatements()) Exec(sql);
    service_ = std::make_unique<RoomGenerateService>(
        db_,
        [this](std::function<void()> f) {
          ++running_;
          app::Go([this, f = std::move(f)] {
            f();
            --running_;
          });
        },
        [this](std::string_view topic, std::string_view payload) {
          std::lock_guard lk(mu_);
          published_.push_back(std::string(topic) + " " + std::string(payload));
        });
  }
  void TearDown() override {
    WaitIdle();
    service_.reset();
    StoreTest::TearDown();
  }
  void WaitIdle() {
    for (int i = 0; i < 3000 && running_ > 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(running_, 0);
  }
  std::vector<std::string> Published() {
    std::lock_guard lk(mu_);
    return published_;
  }
  // The stored board, entry by entry and key by key (keys in order).
  void ExpectBoard(const Json& expected) {
    const Json board = StoredBoard();
    ASSERT_EQ(board.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& want = expected[i];
      const auto& got = board[i];
      const std::string room = want.value("F_ROOMID", "?");
      std::vector<std::string> want_keys, got_keys;
      for (auto it = want.begin(); it != want.end(); ++it) want_keys.push_back(it.key());
      for (auto it = got.begin(); it != got.end(); ++it) got_keys.push_back(it.key());
      EXPECT_EQ(got_keys, want_keys) << "keys of " << room;
      for (auto it = want.begin(); it != want.end(); ++it)
        EXPECT_EQ(got.contains(it.key()) ? got[it.key()] : Json("<missing>"), it.value()) << room << " " << it.key();
    }
  }
  // The statement that made a view, to put it back after a case.
  std::string ViewSql(const std::string& name) {
    std::string sql;
    auto s = db_->Acquire();
    EXPECT_TRUE(s);
    auto r = store::Guard([&] {
      **s << "SELECT sql FROM sqlite_master WHERE type = 'view' AND name = :n", soci::use(name), soci::into(sql);
    });
    EXPECT_TRUE(r) << r.error().message;
    return sql;
  }
  Json StoredBoard() {
    auto b = store::GetRoomForShowBoard(store::Db(*db_), "0101");
    EXPECT_TRUE(b) << b.error().message;
    return b ? *b : Json();
  }

  app::ScopedClock clock_{testing::kBoardNow};
  std::unique_ptr<RoomGenerateService> service_;
  std::atomic<int> running_{0};
  std::mutex mu_;
  std::vector<std::string> published_;
};

TEST_P(RoomGenerateTest, SeededShopBoardMatchesKeyByKey) {
  ASSERT_TRUE(service_->ReGenerateRoomState("0101"));
  ExpectBoard(Json::parse(testing::kBoardExpected));
  EXPECT_EQ(Published(), std::vector<std::string>{R"(/vop/roomstate {"refreshAll":true,"Cmd":0})"});
}

// A shop's database whose views are not what the embedded schema has: a view that is missing
// costs the board what it shows, never the rooms' states. Only without the rooms themselves
// does the stored board stay as it was.
TEST_P(RoomGenerateTest, FailingReadsGiveAPartialBoardUnlessTheRoomsFail) {
  const Json missing = "<missing>";
  struct Case {
    const char* name;
    const char* object;  // the view dropped for the case
    // Entries (by index) and keys that differ from the full board; "<missing>" removes a key.
    std::vector<std::tuple<int, const char*, Json>> changes;
    bool stored = true;
  } cases[] = {
      {"without open calls", "V_ROOMCALL", {{3, "F_ISROOMCALL", 0}, {3, "F_AWORKINFO", missing}}},
      {"without named wake-ups", "V_NAMEDAWAKE", {{2, "F_ISROOMCALL", 0}, {2, "F_AWORKINFO", missing}}},
      {"without the clocks of open bills",
       "V_CONSUMENOTCHECKOUT",
       {{1, "F_WORKERSTR", missing},
        {1, "F_WAITNAMEDID", missing},
        {1, "F_NODOTIME", nullptr},
        {2, "F_WORKERSTR", missing},
        {2, "F_RoomAwokeTime", nullptr},
        {3, "F_WORKERSTR", missing},
        {3, "F_NODOTIME", nullptr},
        {3, "F_RoomAwokeTime", nullptr},
        {3, "F_WorkerVancacyStr", missing},
        {4, "F_RoomAwokeTime", nullptr}}},
      {"without the clocks of settled bills", "V_CONSUMEWORKERCHECKOUT", {{5, "F_WORKERSTR", missing}}},
      {"without the rooms", "GETROOMSTATEANDCOSTTIME", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM T_ROOMFORSHOW");
    ASSERT_TRUE(service_->ReGenerateRoomState("0101"));
    const std::string before = store::GetRoomForShowValue(store::Db(*db_), "0101").value();
    const std::size_t published = Published().size();
    const std::string view = ViewSql(c.object);
    ASSERT_FALSE(view.empty());
    Exec(std::string("DROP VIEW ") + c.object);
    Exec("UPDATE T_ROOM SET F_REMARK = 'changed' WHERE F_ID = 'R01'");
    auto r = service_->ReGenerateRoomState("0101");
    if (c.stored) {
      ASSERT_TRUE(r) << r.error().message;
      Json want = Json::parse(testing::kBoardExpected);
      want[0]["F_REMARK"] = "changed";
      for (const auto& [entry, key, value] : c.changes) {
        if (value == missing)
          want[entry].erase(key);
        else
          want[entry][key] = value;
      }
      ExpectBoard(want);
      EXPECT_EQ(Published().size(), published + 1);
    } else {
      EXPECT_FALSE(r);
      service_->StartRegeneration("0101");
      WaitIdle();
      EXPECT_EQ(store::GetRoomForShowValue(store::Db(*db_), "0101").value(), before);
      EXPECT_EQ(Published().size(), published);
    }
    Exec(view);
    Exec("UPDATE T_ROOM SET F_REMARK = '靠窗' WHERE F_ID = 'R01'");
  }
}

// A checked-out room shows its latest checkout: the minutes since it and its technicians on
// that room, though the checkout spans another room (free, so it shows none of it).
TEST_P(RoomGenerateTest, ACheckedOutRoomShowsItsLatestCheckout) {
  Exec("UPDATE T_ROOM SET F_ISDIRTY = 0, F_LASTDIRTYTIME = NULL WHERE F_ID = 'R06'");
  Exec("INSERT INTO T_CHECKOUT (F_ID, F_DATETIME, F_SHOPID) VALUES ('CO7', '2026-12-15 13:50:00', '0101')");
  Exec("INSERT INTO T_RECEIVE (F_ID, F_ROOMID, F_DATETIME, F_SHOPID, F_AMOUNT, F_CHECKOUTID) VALUES "
       "('B06B', 'R06', '2026-12-15 13:00:00', '0101', 1, 'CO7'), "
       "('B07', 'R07', '2026-12-15 13:00:00', '0101', 1, 'CO7')");
  Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID, F_ISNAMED, "
       "F_ENTERDATETIME) VALUES ('W06B', 'C06', 'B06B', 'H1', 'A5', 0, '2026-12-15 13:00:00'), "
       "('W07', 'C06', 'B07', 'H1', 'A8', 0, '2026-12-15 13:00:00')");
  ASSERT_TRUE(service_->ReGenerateRoomState("0101"));
  Json want = Json::parse(testing::kBoardExpected);
  want[5]["F_ISDIRTY"] = 0;
  want[5]["F_CHECKOUTMINUTES"] = 10;  // CO7 at 13:50, not CO6 at 13:35
  want[5]["F_WORKERSTR"] = "5";       // CO7's technician on R06, not R07's nor CO6's
  ExpectBoard(want);
}

TEST_P(RoomGenerateTest, ShopWithoutRoomsKeepsItsBoard) {
  ASSERT_TRUE(service_->ReGenerateRoomState("0101"));
  const std::string before = store::GetRoomForShowValue(store::Db(*db_), "0101").value();
  Exec("DELETE FROM T_ROOM");
  EXPECT_TRUE(service_->ReGenerateRoomState("0101"));
  EXPECT_EQ(store::GetRoomForShowValue(store::Db(*db_), "0101").value(), before);
  EXPECT_EQ(Published().size(), 1u);
}

TEST_P(RoomGenerateTest, BurstOfRequestsEndsWithTheLastCommit) {
  for (int i = 0; i < 10; ++i) {
    Exec("UPDATE T_ROOM SET F_REMARK = 'v" + std::to_string(i) + "' WHERE F_ID = 'R01'");
    service_->StartRegeneration("0101");
  }
  WaitIdle();
  const Json board = StoredBoard();
  ASSERT_FALSE(board.empty());
  EXPECT_EQ(board[0]["F_REMARK"], "v9");
  const auto n = Published().size();
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, 10u);
}

TEST_P(RoomGenerateTest, RequestsDuringARunGiveExactlyOneMoreRun) {
  // The background start is held back until all ten requests are in: the first starts the
  // run, the other nine only ask for one more.
  std::vector<std::function<void()>> held;
  std::atomic<int> saves{0};
  RoomGenerateService service(
      db_, [&](std::function<void()> f) { held.push_back(std::move(f)); },
      [&](std::string_view, std::string_view) { ++saves; });
  for (int i = 0; i < 10; ++i) {
    Exec("UPDATE T_ROOM SET F_REMARK = 'w" + std::to_string(i) + "' WHERE F_ID = 'R01'");
    service.StartRegeneration("0101");
  }
  ASSERT_EQ(held.size(), 1u);
  held.front()();
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(StoredBoard()[0]["F_REMARK"], "w9");
  // Once idle, a new request starts a new run.
  service.StartRegeneration("0101");
  EXPECT_EQ(held.size(), 2u);
  held.back()();
  EXPECT_EQ(saves, 3);
}

SPA_STORE_BACKENDS(RoomGenerateTest);

}  // namespace room_generate_test
}  // namespace spa::bill
