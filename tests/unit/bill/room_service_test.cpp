// The room list built on the stored board: states shown to terminals, technicians with their
// minutes, the finished flag, and the money of each room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bill/room_service.hpp"

namespace spa::bill {
namespace room_service_test {

core::WallTime At(const char* text) { return *core::ParseDateTimeStrict(text); }
store::OptDatetime Dt(const char* text) { return core::Datetime(At(text)); }

// The expected minutes in these tests are counted from this moment, so moving it shifts them all.
// A row entered at 14:00 has waited 30 minutes, and a clock started at 14:10 has run 20.
const char* kNow = "2026-03-01 14:30:00";

// Builds one stored board entry with the mixed value types the reader has to accept: F_ROOMAMOUNT
// is a number, F_FLOORAUTOID and F_ISTEACALL are strings, and the checkout minutes are null.
// Remark and F_STATEPLUS keys are absent unless a test adds them.
Json Entry(const char* room, const char* state) {
  Json e = Json::object();
  e["F_ROOMID"] = room;
  e["F_ROOMSHOWID"] = std::string("S") + room;
  e["F_ROOMAMOUNT"] = 2;
  e["F_FLOORAUTOID"] = "1";
  e["F_STATE"] = state;
  e["F_CHECKOUTMINUTES"] = nullptr;
  e["F_ISROOMCALL"] = 0;
  e["F_ISTEACALL"] = "0";
  return e;
}

// A timed item of goods G (60 minutes a unit) with one clock.
store::RoomConsumeWorker Row(const char* room, const char* worker, const char* start, const char* end = nullptr) {
  // The ids derive from the worker, so W1 gets CW-W1 and C-W1. Two rows of one technician
  // therefore share a consume id until a test overrides it. A null start or end leaves that time
  // unset, which means not started or not ended.
  store::RoomConsumeWorker r;
  r.room_id = room;
  r.worker_id = worker;
  r.worker_show_id = std::string("#") + worker;
  r.consume_worker_id = std::string("CW-") + worker;
  r.consume_id = std::string("C-") + worker;
  r.receive_id = "B1";
  r.goods_id = "G";
  r.goods_start_times = 60;
  r.amount = 1;
  r.enter_datetime = Dt("2026-03-01 14:00:00");
  if (start) r.start_datetime = Dt(start);
  if (end) r.end_datetime = Dt(end);
  return r;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. The reference
// points into the argument, so the list it came from must outlive it.
const Json& OnlyArtifice(const Json& info) {
  EXPECT_EQ(info["artifice"].size(), 1u) << info.dump();
  return info["artifice"][0];
}

// The planned time is 60 minutes times the amount plus the delay, and the minutes run are taken
// off. With amount 2 and a start at 13:20 that is 120 - 70 = 50; with delay 15 it is 75 - 70 = 5.
// A start at 14:10:30 leaves 40.5, cut to 40; cutting the 19.5 minutes run to 19 first would give
// 41.
TEST(BuildRoomInfo, TechnicianStatesAndMinutes) {
  struct Case {
    const char* name;
    std::function<void(store::RoomConsumeWorker&)> change;
    // Codes expected here: 0 waiting, 1 serving, 2 ended, 4 over time. The minute is the time left
    // for 1 and 4, negative once over, and the time gone by for 0 and 2.
    int state;
    long minute;
  } cases[] = {
      {"started 20 minutes ago of 60: serving, 40 left", [](auto& r) { r.start_datetime = Dt("2026-03-01 14:10:00"); }, 1, 40},
      {"started 70 minutes ago: over time, -10", [](auto& r) { r.start_datetime = Dt("2026-03-01 13:20:00"); }, 4, -10},
      {"quantity 2 doubles the time", [](auto& r) { r.start_datetime = Dt("2026-03-01 13:20:00"), r.amount = 2; }, 1, 50},
      {"delay adds minutes", [](auto& r) { r.start_datetime = Dt("2026-03-01 13:20:00"), r.delay = 15; }, 1, 5},
      {"part minutes cut toward zero", [](auto& r) { r.start_datetime = Dt("2026-03-01 14:10:30"); }, 1, 40},
      {"not started: waiting since the item came in", [](auto&) {}, 0, 30},
      {"start in the future counts as not started", [](auto& r) { r.start_datetime = Dt("2026-03-01 15:00:00"); }, 0, 30},
      {"ended 5 minutes ago", [](auto& r) { r.start_datetime = Dt("2026-03-01 13:00:00"), r.end_datetime = Dt("2026-03-01 14:25:00"); }, 2, 5},
  };
  for (const auto& c : cases) {
    RoomInfoData data;
    auto row = Row("R1", "W1", nullptr);
    c.change(row);
    data.workers = {row};
    Json out = BuildRoomInfo(Json::array({Entry("R1", "使用中")}), data, At(kNow));
    ASSERT_EQ(out.size(), 1u) << c.name;
    const Json& a = OnlyArtifice(out[0]);
    EXPECT_EQ(a["workerState"], c.state) << c.name;
    EXPECT_EQ(a["minute"], c.minute) << c.name;
  }
}

// The period is matched by time of day, its 1900 date being ignored. The start at 14:10 lies
// within 14:00 to 18:00, so 90 minutes replace the goods' 60 and 90 - 20 = 70 remain. The row for
// goods H must not be used; its 10 minutes would give -10.
TEST(BuildRoomInfo, GoodsTimePeriodReplacesTheDuration) {
  RoomInfoData data;
  data.workers = {Row("R1", "W1", "2026-03-01 14:10:00")};
  store::GoodsTime evening;
  evening.goods_id = "G";
  evening.star_period_time = Dt("1900-01-01 14:00:00");
  evening.end_period_time = Dt("1900-01-01 18:00:00");
  evening.start_times = 90;
  store::GoodsTime other = evening;
  other.goods_id = "H";
  other.start_times = 10;
  data.goods_times = {evening, other};
  Json out = BuildRoomInfo(Json::array({Entry("R1", "使用中")}), data, At(kNow));
  EXPECT_EQ(OnlyArtifice(out[0])["minute"], 70);
}

TEST(BuildRoomInfo, RowsOfOneTechnician) {
  RoomInfoData data;
  auto done = Row("R1", "W1", "2026-03-01 13:00:00", "2026-03-01 14:00:00");
  auto next = Row("R1", "W1", nullptr);
  // Both rows of W1 would otherwise carry C-W1, and the check on consumeId could not tell which
  // row was chosen.
  next.consume_id = "C-next";
  next.is_named = 1;
  auto serving = Row("R2", "W2", "2026-03-01 14:10:00");
  auto after = Row("R2", "W2", nullptr);
  after.consume_id = "C-after";
  auto waiting = Row("R3", "W3", nullptr);
  data.workers = {done, next, serving, after, waiting};
  data.multi_clock_workers = {"W3"};
  Json out = BuildRoomInfo(Json::array({Entry("R1", "使用中"), Entry("R2", "使用中"), Entry("R3", "使用中")}), data,
                           At(kNow));
  ASSERT_EQ(out.size(), 3u);
  // A finished clock followed by a waiting one: the technician waits again, on the new item.
  const Json& w1 = OnlyArtifice(out[0]);
  EXPECT_EQ(w1["workerState"], 0);
  EXPECT_EQ(w1["consumeId"], "C-next");
  EXPECT_EQ(w1["queueState"], 1);
  // While serving, later rows of the same technician are passed over.
  const Json& w2 = OnlyArtifice(out[1]);
  EXPECT_EQ(w2["workerState"], 1);
  EXPECT_EQ(w2["consumeId"], "C-W2");
  // Waiting here while holding other unfinished clocks.
  EXPECT_EQ(OnlyArtifice(out[2])["workerState"], 3);
  // R1 holds a finished clock but also a waiting one, so one ended row is not enough to finish a
  // room.
  for (const auto& info : out) EXPECT_EQ(info["roomState"]["isFinished"], 0);
}

// R1 counts as finished because both of its clocks have ended, at 14:20 and 14:02; the later end
// gives 10 minutes, not 28. The stored state may differ from the shown one: 已结账 is shown as 待清扫
// and 已满 as 使用中. Null checkout minutes read as 0.
TEST(BuildRoomInfo, FinishedRoomAndStates) {
  RoomInfoData data;
  data.workers = {Row("R1", "W1", "2026-03-01 13:00:00", "2026-03-01 14:20:00"),
                  Row("R1", "W2", "2026-03-01 13:00:00", "2026-03-01 14:02:00")};
  Json dirty = Entry("R2", "已结账");
  dirty["F_CHECKOUTMINUTES"] = 12;
  Json full = Entry("R3", "已满");
  Json noboard = Entry("R4", "已结账");
  Json out = BuildRoomInfo(Json::array({Entry("R1", "已完成"), dirty, full, noboard}), data, At(kNow));
  ASSERT_EQ(out.size(), 4u);
  const Json& r1 = out[0]["roomState"];
  EXPECT_EQ(r1["isFinished"], 1);
  EXPECT_EQ(r1["finishedMinute"], 10) << "the most recent end";
  EXPECT_EQ(r1["state"], "已完成");
  EXPECT_EQ(out[0]["artifice"].size(), 2u);
  const Json& r2 = out[1]["roomState"];
  EXPECT_EQ(r2["state"], "待清扫");
  EXPECT_EQ(r2["isDirty"], 1);
  EXPECT_EQ(r2["dirtyMinute"], 12);
  EXPECT_EQ(r2["isFinished"], 0) << "a room without rows is not finished";
  EXPECT_EQ(out[2]["roomState"]["state"], "使用中");
  EXPECT_EQ(out[3]["roomState"]["dirtyMinute"], 0);
}

// The key list is compared in order as well as by name, so adding, dropping or moving a roomState
// key breaks this test. The money is compared as text, which also fixes the key order and the
// trailing .0; 150.005 has to come out as 150.0, not 150.01.
TEST(BuildRoomInfo, KeysAndMoney) {
  RoomInfoData data;
  data.repays = {{"R1", 150.005, 3}};  // three payment lines of the room's pay ids, 150.005 in all
  data.consumes = {{"R1", 268}};
  Json e = Entry("R1", "使用中");
  e["F_REMARKCOUNT"] = 2;
  e["F_REMARKINFO"] = "a,b";
  e["F_STATEPLUS"] = "VIP";
  Json out = BuildRoomInfo(Json::array({e}), data, At(kNow));
  ASSERT_EQ(out.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = out[0]["roomState"].begin(); it != out[0]["roomState"].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"roomID", "roomShowID", "roomAmount", "roomTypeID", "floorAutoID",
                                             "roomTypeName", "state", "statePlus", "isRoomCall", "isTeaCall",
                                             "teaBillStr", "joinID", "isFinished", "finishedMinute", "isDirty",
                                             "dirtyMinute", "checkoutDatetime", "remarkCount", "remarkInfo"}));
  EXPECT_EQ(out[0]["roomState"]["remarkCount"], 2);
  EXPECT_EQ(out[0]["roomState"]["floorAutoID"], "1");
  EXPECT_EQ(out[0]["artifice"], Json::array()) << "no technician rows in the shop";
  EXPECT_EQ(out[0]["consumption"].dump(), R"({"consumeTotalMoney":268.0,"prePayMoney":150.0})");
}

}  // namespace room_service_test
}  // namespace spa::bill
