// Room state changes: the rule of each operation as a table, then ModifyRoom against a real
// database on both backends (rows written, rows left alone, when the board regeneration starts).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/clock.hpp"
#include "bill/room_operating_service.hpp"
#include "store/tables/room.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::bill {
namespace room_operating_test {

using namespace std::chrono_literals;
using store::Backend;

// Checks a room state change at three levels: reading the request body, applying the operation to
// a room in memory, and the whole change against a database. SetupRoomState alters the room it is
// given and returns the text and operation for the change log; ModifyRoom takes the occupancy from
// the stored bills, writes the room and its log row, and then calls back to start the board
// regeneration. The ModifyRoomTest fixture records each callback with the number of log rows
// visible at that moment. The clock is fixed, so stored times can be compared as text.
core::WallTime At(const char* text) { return *core::ParseDateTimeStrict(text); }

TEST(ReadRoomOperating, RequiredFieldsAndKinds) {
  auto ok = ReadRoomOperating(
      R"({"roomId":"R1","operationType":4,"operationValue":"VIP","userId":"u","shopId":"0101","roomShowId":"x","changeValue":"y"})");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->room_id, "R1");
  EXPECT_EQ(ok->operation_type, 4);
  EXPECT_EQ(ok->operation_value, "VIP");
  EXPECT_EQ(ok->room_show_id, "") << "outputs are never taken from the request";
  EXPECT_EQ(ok->change_value, "");

  // Two kinds of refusal: a body that cannot be read, or holds a value of the wrong type, is an
  // internal error, while a readable body with a missing, empty or overlong field is a validation
  // error. The text "1" is not converted to a number.
  struct Case {
    const char* name;
    const char* body;
    ErrorKind kind;
  } cases[] = {
      {"not JSON", "{", ErrorKind::kInternal},
      {"not an object", "[1]", ErrorKind::kInternal},
      {"operationType a text", R"({"roomId":"R","operationType":"1","userId":"u","shopId":"s"})", ErrorKind::kInternal},
      {"roomId missing", R"({"userId":"u","shopId":"s"})", ErrorKind::kValidation},
      {"userId empty", R"({"roomId":"R","userId":"","shopId":"s"})", ErrorKind::kValidation},
      {"shopId missing", R"({"roomId":"R","userId":"u"})", ErrorKind::kValidation},
      {"roomId of 51 characters",
       R"({"roomId":"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一","userId":"u","shopId":"s"})",
       ErrorKind::kValidation},
  };
  for (const auto& c : cases) {
    auto r = ReadRoomOperating(c.body);
    // Stops on an unexpected success, since the next line needs an error to read.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
  }
}

TEST(SetupRoomState, EachOperation) {
  const core::WallTime now = At("2026-03-01 14:30:00");
  const core::Datetime dnow(now);
  const core::Datetime old_reminder(At("2026-03-01 16:00:00"));
  struct Case {
    const char* name;
    int type;
    std::string value;
    // Open bills first, then persons: {1, 3} stands for one bill with three persons, and the
    // person count is what ends up in check_in_amount.
    RoomOccupancy occupancy;
    // Null leaves the room as the loop makes it, free and otherwise default.
    std::function<void(store::Room&)> before;
    // The text is what the change log shows and the operation is its short name. Setting a state
    // leaves the operation empty, and both empty means that nothing changed.
    std::string text, operation;
    // Null when the two texts say enough.
    std::function<void(const store::Room&)> check;
  } cases[] = {
      {"set dirty marks the room checked out since now", kSetDirty, "", {}, nullptr,
       "设置脏房 房态设置 [已结账]", "设置脏房",
       [&](const store::Room& r) {
         EXPECT_EQ(r.state, "已结账");
         EXPECT_EQ(r.is_dirty, 1);
         EXPECT_EQ(r.last_dirty_time, dnow);
       }},
      {"clear dirty without bills frees the room", kClearDirty, "", {0, 0},
       [](store::Room& r) { r.state = "已结账", r.is_dirty = 1; }, "取消脏房 房态设置 [空闲]", "取消脏房",
       [](const store::Room& r) {
         EXPECT_EQ(r.state, "空闲");
         EXPECT_EQ(r.is_dirty, 0);
       }},
      {"clear dirty with an open bill keeps the room in use", kClearDirty, "", {1, 2},
       [](store::Room& r) { r.state = "已结账", r.is_dirty = 1; }, "取消脏房 房态设置 [使用中]", "取消脏房",
       [](const store::Room& r) { EXPECT_EQ(r.state, "使用中"); }},
      {"set reminder", kSetReminder, "2026-03-01 16:00:00", {}, nullptr, "设置提醒时间 提醒时间 [2026-03-01 16:00:00]",
       "设置提醒时间", [&](const store::Room& r) { EXPECT_EQ(r.reminder_time, old_reminder); }},
      {"clear a reminder names the old time", kClearReminder, "", {},
       [&](store::Room& r) { r.reminder_time = old_reminder; }, "取消提醒时间 提醒时间 [2026-03-01 16:00:00]",
       "取消提醒时间", [](const store::Room& r) { EXPECT_FALSE(r.reminder_time); }},
      {"clear without reminder", kClearReminder, "", {}, nullptr, "取消提醒时间", "取消提醒时间", nullptr},
      {"set extra state", kSetStatePlus, "VIP", {}, nullptr, "设置附加状态 状态 [VIP]", "设置附加状态",
       [](const store::Room& r) { EXPECT_EQ(r.state_plus, "VIP"); }},
      {"clear extra state names the old one", kClearStatePlus, "", {}, [](store::Room& r) { r.state_plus = "VIP"; },
       "取消附加状态 状态 [VIP]", "取消附加状态", [](const store::Room& r) { EXPECT_EQ(r.state_plus, ""); }},
      {"set checked out with two persons present sets in use", kSetState, "已结账", {1, 2}, nullptr,
       "设置房间状态 状态 [使用中]", "",
       [](const store::Room& r) {
         // The requested checkout is overruled by the two persons still present, so the room gets
         // no dirty time either.
         EXPECT_EQ(r.state, "使用中");
         EXPECT_EQ(r.check_in_amount, 2);
         EXPECT_FALSE(r.last_dirty_time);
       }},
      {"set checked out on an empty room marks it dirty since now", kSetState, "已结账", {0, 0},
       [](store::Room& r) { r.state = "使用中", r.check_in_amount = 2, r.is_dirty = 1; },
       "设置房间状态 状态 [已结账]", "",
       [&](const store::Room& r) {
         EXPECT_EQ(r.state, "已结账");
         EXPECT_EQ(r.check_in_amount, 0);
         // The dirty flag is cleared while the dirty time is set to now. Setting a room dirty
         // differs in exactly this: there the flag becomes 1.
         EXPECT_EQ(r.is_dirty, 0);
         EXPECT_EQ(r.last_dirty_time, dnow);
       }},
      {"set free while persons remain, room already in use: nothing", kSetState, "空闲", {1, 1},
       [](store::Room& r) { r.state = "使用中"; }, "", "", [](const store::Room& r) { EXPECT_EQ(r.state, "使用中"); }},
      {"set free on a free room: nothing", kSetState, "空闲", {0, 0}, nullptr, "", "", nullptr},
      {"set in use", kSetState, "使用中", {1, 3}, nullptr, "设置房间状态 状态 [使用中]", "",
       [](const store::Room& r) { EXPECT_EQ(r.check_in_amount, 3); }},
      {"unknown type: nothing", 9, "x", {}, nullptr, "", "", nullptr},
  };
  for (const auto& c : cases) {
    store::Room room;
    room.id = "R1";
    room.state = "空闲";
    // Runs after the defaults, so a case can replace the free state.
    if (c.before) c.before(room);
    RoomOperatingDTO d;
    d.operation_type = c.type;
    d.operation_value = c.value;
    auto r = SetupRoomState(room, d, c.occupancy, now);
    // Operations that change nothing, an unknown type among them, also count as success; they
    // differ only in their empty texts.
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    EXPECT_EQ(r->text, c.text) << c.name;
    EXPECT_EQ(r->operation, c.operation) << c.name;
    // An empty std::function throws when called, so it is tested first.
    if (c.check) {
      // The expectations inside the lambda do not print the case name, so the trace adds it.
      SCOPED_TRACE(c.name);
      c.check(room);
    }
  }
}

// A reminder needs both date and time: "2026-03-01" alone is refused just like "tomorrow".
TEST(SetupRoomState, Refusals) {
  struct Case {
    const char* name;
    int type;
    const char* value;
  } cases[] = {
      {"reminder not a date-time", kSetReminder, "tomorrow"},
      {"reminder a date alone", kSetReminder, "2026-03-01"},
      {"reminder with an impossible month", kSetReminder, "2026-13-01 10:00:00"},
      {"state no terminal knows", kSetState, "坏了"},
      {"empty state", kSetState, ""},
  };
  for (const auto& c : cases) {
    store::Room room;
    room.state = "空闲";
    RoomOperatingDTO d;
    d.operation_type = c.type;
    d.operation_value = c.value;
    auto r = SetupRoomState(room, d, {}, At("2026-03-01 10:00:00"));
    EXPECT_FALSE(r) << c.name;
    // A refusal must come before any change to the room, because the caller's object is altered in
    // place.
    EXPECT_EQ(room.state, "空闲") << c.name;
    EXPECT_FALSE(room.reminder_time) << c.name;
  }
}

class ModifyRoomTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    Exec("INSERT INTO T_ROOM (F_ID, F_ROOMTYPEID, F_STATE, F_AMOUNT, F_CHECKINAMOUNT, F_SHOPID, F_FLOORAUTOID, "
         "F_SHOWID, F_ISDIRTY, F_ISSEAT, F_STATEPLUS) VALUES ('0101-R01', 'RT1', '空闲', 2, 0, '0101', 1, '101', 0, 0, '')");
    // Same shown id, 101, but another shop. The refusal test uses it to show that a room is found
    // only together with its own shop.
    Exec("INSERT INTO T_ROOM (F_ID, F_STATE, F_AMOUNT, F_SHOPID, F_SHOWID) VALUES ('0202-R01', '空闲', 2, '0202', '101')");
    // The callback may run on either writer thread of the concurrency test, so both vectors are
    // filled under the lock.
    service_.emplace(db_, [this](const std::string& shop) {
      std::lock_guard lock(starts_mu_);
      starts_.push_back(shop);
      // Started after the commit: another connection already sees the change-log row.
      logs_seen_at_start_.push_back(Count("SELECT COUNT(*) FROM T_UPDATELOG"));
    });
  }
  // The last two fields go in empty and are outputs: ModifyRoom fills in the shown room id and the
  // change text. Keeping the request in last_ lets a test read them after the call, until the next
  // Modify overwrites them.
  Result<void> Modify(int type, const std::string& value, const std::string& room = "0101-R01",
                      const std::string& shop = "0101") {
    last_ = RoomOperatingDTO{room, type, value, "admin", shop, "", ""};
    return service_->ModifyRoom(last_);
  }
  // Reads the first seeded room only. A failed read is reported and yields an empty text, which
  // matches no expected state.
  std::string State() {
    auto r = store::GetRoom(*db_, "0101-R01");
    EXPECT_TRUE(r);
    return r ? r->state : "";
  }

  // sys_days starts at midnight UTC, so this is 06:30 UTC; the rows are expected to carry shop
  // time, eight hours ahead.
  app::ScopedClock clock_{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 6h + 30min};  // 14:30 in the shop
  std::optional<RoomOperatingService> service_;
  std::mutex starts_mu_;
  // The tests look at these right after Modify, so they rely on the callback having run by the
  // time ModifyRoom returns.
  std::vector<std::string> starts_;
  std::vector<long long> logs_seen_at_start_;
  RoomOperatingDTO last_;
};

TEST_P(ModifyRoomTest, CheckoutWithPersonsLeftKeepsTheRoomInUseAndLogsIt) {
  // One open bill with two persons. This turns the requested checkout into "in use" and puts 2
  // into F_CHECKINAMOUNT.
  Exec("INSERT INTO T_RECEIVE (F_ID, F_ROOMID, F_AMOUNT, F_SHOPID, F_VERSION) VALUES ('B1', '0101-R01', 2, '0101', 1)");
  ASSERT_TRUE(Modify(kSetState, "已结账"));
  EXPECT_EQ(State(), "使用中");
  EXPECT_EQ(Count("SELECT F_CHECKINAMOUNT FROM T_ROOM WHERE F_ID = '0101-R01'"), 2);
  EXPECT_EQ(last_.room_show_id, "101");
  EXPECT_EQ(last_.change_value, "设置房间状态 状态 [使用中]");
  // F_KEYID holds the room's key and F_ROOMID the shown id, 101. The empty operation is stored as
  // NULL, not as an empty text. The first 19 characters are the date and time to the second, so a
  // backend that stores fractions compares equal too.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_TABLENAME = 'T_ROOM' AND F_KEYID = '0101-R01' AND "
                  "F_SHOPID = '0101' AND F_USERNAME = 'admin' AND F_ROOMID = '101' AND F_OPERATION IS NULL AND "
                  "F_REMARK = '设置房间状态 状态 [使用中]' AND F_PLATFORMTYPE = '录单台' AND F_IsUpload = 0 AND "
                  "substr(F_DATETIME, 1, 19) = '2026-03-01 14:30:00'"),
            1);
  EXPECT_EQ(starts_, std::vector<std::string>{"0101"});
  // The 1 was counted inside the callback, which proves that the log row was already committed
  // when the regeneration was asked for.
  EXPECT_EQ(logs_seen_at_start_, std::vector<long long>{1});

  // The room already in use: nothing written, nothing started.
  ASSERT_TRUE(Modify(kSetState, "使用中"));
  EXPECT_EQ(last_.change_value, "");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG"), 1);
  EXPECT_EQ(starts_.size(), 1u);
}

TEST_P(ModifyRoomTest, DirtyCycleAndReminders) {
  ASSERT_TRUE(Modify(kSetDirty, ""));
  EXPECT_EQ(State(), "已结账");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_ROOM WHERE F_ISDIRTY = 1 AND substr(F_LASTDIRTYTIME, 1, 19) = '2026-03-01 14:30:00'"), 1);
  // No bill is seeded in this test, so clearing the dirty mark frees the room instead of putting
  // it back in use.
  ASSERT_TRUE(Modify(kClearDirty, ""));
  EXPECT_EQ(State(), "空闲");
  EXPECT_EQ(last_.change_value, "取消脏房 房态设置 [空闲]");
  ASSERT_TRUE(Modify(kSetReminder, "2026-03-01 16:00:00"));
  // The reminder is kept in F_CHECKOUTDATETIME, not in a column named after it.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_ROOM WHERE substr(F_CHECKOUTDATETIME, 1, 19) = '2026-03-01 16:00:00'"), 1);
  ASSERT_TRUE(Modify(kClearReminder, ""));
  EXPECT_EQ(last_.change_value, "取消提醒时间 提醒时间 [2026-03-01 16:00:00]");
  // The other shop's room has no reminder either, so the id is needed to count just this one.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_ROOM WHERE F_CHECKOUTDATETIME IS NULL AND F_ID = '0101-R01'"), 1);
  // Four changes, so four log rows, and below them four starts: one of each per change.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG"), 4);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '设置脏房'"), 1);
  EXPECT_EQ(starts_.size(), 4u);
}

TEST_P(ModifyRoomTest, RefusalsWriteNothingAndStartNothing) {
  struct Case {
    const char* name;
    int type;
    const char* value;
    const char* room;
    const char* shop;
  } cases[] = {
      {"unknown room", kSetDirty, "", "0101-R99", "0101"},
      {"room of another shop", kSetDirty, "", "0202-R01", "0101"},
      {"unreadable reminder", kSetReminder, "16:00", "0101-R01", "0101"},
      {"unknown state", kSetState, "坏了", "0101-R01", "0101"},
  };
  for (const auto& c : cases) {
    auto r = Modify(c.type, c.value, c.room, c.shop);
    EXPECT_FALSE(r) << c.name;
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG"), 0);
  // Both seeded rooms are still free and without a reminder, so no refused request left a partial
  // write.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_ROOM WHERE F_STATE = '空闲' AND F_CHECKOUTDATETIME IS NULL"), 2);
  EXPECT_TRUE(starts_.empty());
  // Unknown operation types succeed without writing.
  ASSERT_TRUE(Modify(7, "x"));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG"), 0);
  EXPECT_TRUE(starts_.empty());
}

TEST_P(ModifyRoomTest, ConcurrentChangesOfOneRoomAreAllKept) {
  // Each writer changes its own column of the same room; none may undo the other's change.
  auto run = [this](int type, std::string value) {
    for (int i = 0; i < 10; ++i) {
      // Each round has its own request. Modify would share last_ between the two threads.
      RoomOperatingDTO d{"0101-R01", type, value, "admin", "0101", "", ""};
      auto r = service_->ModifyRoom(d);
      EXPECT_TRUE(r) << r.error().message;
    }
  };
  // The two operations touch different columns. If a writer saved a whole row it had read before
  // the other's commit, it would put back the old value of the other column.
  std::thread a(run, kSetStatePlus, "VIP");
  std::thread b(run, kSetReminder, "2026-03-01 16:00:00");
  a.join();
  b.join();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_ROOM WHERE F_ID = '0101-R01' AND F_STATEPLUS = 'VIP' AND "
                  "substr(F_CHECKOUTDATETIME, 1, 19) = '2026-03-01 16:00:00'"),
            1);
  // Two writers with 10 rounds each. Setting the same value again still writes a log row, unlike
  // setting a state the room already has.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG"), 20);
}

SPA_STORE_BACKENDS(ModifyRoomTest);

}  // namespace room_operating_test
}  // namespace spa::bill
