// The board's entries from small hand-made reads: key order, omissions and nulls, the state
// rules, the technicians' texts and minutes.
#include "bill/room_board.hpp"

#include <gtest/gtest.h>

namespace spa::bill {
namespace room_board_test {

using Json = nlohmann::ordered_json;

// Fills RoomBoardData by hand, builds the board as of a fixed time, and checks the JSON entry that
// comes out for a room. Room and Clock make rows with defaults, so a case spells out only what it
// is about, and OnlyEntry returns the single entry of a one-room board. The first two tests
// compare whole dumps and so fix key order, omissions and nulls; the later ones look at single
// keys for states, technicians, goods periods, checkouts, calls, tea and cleaning. No database is
// opened.
store::OptDatetime At(const char* text) { return core::Datetime::Parse(text).value(); }
// Every expected minute count below is measured from this time: a clock started at 13:30 has run
// 30 minutes.
const core::WallTime kNow = At("2026-12-15 14:00:00")->Time();

// The shown id is the id with an S in front, so "R1" becomes "SR1", and the amount of 4 is the
// right half of F_AMOUNT "0/4".
store::RoomState Room(const char* id, const char* state = "空闲") {
  store::RoomState r;
  r.id = id;
  r.show_id = std::string("S") + id;
  r.room_type_id = "RT1";
  r.room_type_name = "大包";
  r.shop_id = "0101";
  r.state = state;
  r.amount = 4;
  r.floor_auto_id = 2;
  return r;
}

// A null start means not begun and a null end means still open. The defaults give 60 minutes x 1,
// and the entry at 13:50 lies 10 minutes before kNow, which is where the 10 expected in F_NODOTIME
// comes from.
store::ConsumeNotCheckout Clock(const char* room, const char* show, const char* start = nullptr,
                                const char* end = nullptr, int named = 0) {
  store::ConsumeNotCheckout w;
  w.room_id = room;
  w.show_worker_id = show;
  w.is_named = named;
  w.start_times = 60;
  w.amount = 1;
  w.goods_id = "G1";
  if (start) w.start_datetime = At(start);
  if (end) w.end_datetime = At(end);
  w.worker_enter_datetime = At("2026-12-15 13:50:00");
  return w;
}

// The size check does not stop the test, but at(0) throws on an empty array, so a missing entry
// still ends the case.
Json OnlyEntry(const RoomBoardData& d) {
  Json board = BuildRoomBoard(d, kNow);
  EXPECT_EQ(board.size(), 1u);
  return board.at(0);
}

// Two kinds of absence are told apart here: minutes that do not apply stay in the entry as null,
// while empty texts such as the remark lose their key altogether.
TEST(RoomBoard, FreeRoomHasEveryAlwaysPresentKeyInOrderAndLeavesEmptyTextsOut) {
  RoomBoardData d;
  d.states = {Room("R1")};
  const Json expected = Json::parse(R"json({
    "F_ROOMID":"R1","F_ROOMSHOWID":"SR1","F_AMOUNT":"0/4","F_ROOMAMOUNT":4,"F_ISTAKE":0,
    "F_CHECKINAMOUNT":0,"F_OVERAMOUNT":0,"F_NODOAMOUNT":0,"F_CHECKIN":0,"F_ROOMTYPEID":"RT1",
    "F_SHOPID":"0101","F_ISAUDIOMUTING":0,"F_FLOORAUTOID":"2","F_ISPRIORCHECKOUT":"0",
    "F_ISREMINDSTOP":0,"F_ISDIRTY":0,"F_PREPAYSTATE":0,"F_CHECKOUTMINUTES":null,"F_STATE":"空闲",
    "F_COSTTIME":"0","F_ISROOMCALL":0,"F_ISTEACALL":"0","F_NODOTIME":null,"F_RoomAwokeTime":null,
    "F_DEPURATESTR":null,"F_ROOMTYPENAME":"大包"})json");
  // Comparing the dumped text settles order and value types together: F_FLOORAUTOID must be the
  // text "2", F_ROOMAMOUNT the number 4.
  EXPECT_EQ(OnlyEntry(d).dump(), expected.dump());
}

TEST(RoomBoard, BusyRoomFillsEveryKeyInOrder) {
  RoomBoardData d;
  auto r = Room("R2", "占用");
  r.check_in_amount = 2, r.check_in = 2, r.over_amount = 0, r.total_vacancy = 1, r.cost_time = 35;
  r.is_prior_checkout = 1, r.state_plus = "VIP", r.room_area_name = "A区", r.remark = "靠窗";
  r.end_datetime = At("2026-12-15 15:00:00"), r.checkout_datetime = At("2026-12-15 16:30:00");
  d.states = {r};
  // The call carries no wording of its own, yet F_AWORKINFO is expected to read 技师加钟, so the
  // builder has to supply it.
  d.calls = {{"R2", At("2026-12-15 13:58:00"), "", "SR2", 3}};
  d.destines.push_back({});
  d.destines.back().room_id = "R2", d.destines.back().start_date_time = At("2026-12-15 13:30:00");
  // Three bills on one room fold into single values: the earliest time, 13:25, is shown, J1 is
  // taken as the join id rather than J2, and the empty remark of B2 is skipped, which leaves a
  // count of 2 and "生日,熟客".
  d.open_bills = {{"R2", "B1", At("2026-12-15 13:25:00"), "生日", "J1"}, {"R2", "B2", At("2026-12-15 13:40:00"), "", ""},
                  {"R2", "B3", At("2026-12-15 13:41:00"), "熟客", "J2"}};
  d.tea_bills.push_back({});
  // 13:53:30 is six and a half minutes before kNow and shows as 6, so only whole minutes count.
  d.tea_bills.back().room_id = "R2", d.tea_bills.back().startdate_time = At("2026-12-15 13:53:30");
  d.depurates.push_back({});
  d.depurates.back().room_id = "R2", d.depurates.back().start_time = At("2026-12-15 13:45:00");
  d.options = {.is_depurate = true, .depurate_type = 1};
  // Technician 12 is named and not started, so it carries the mark and also appears in
  // F_WAITNAMEDID. Technician 7 started at 13:40, which leaves 60 - 20 = 40 minutes. The third row
  // is a placeholder and only raises the vacancy count.
  d.workers = {Clock("R2", "12", nullptr, nullptr, 1), Clock("R2", "7", "2026-12-15 13:40:00"), Clock("R2", "男")};
  const Json expected = Json::parse(R"json({
    "F_ROOMID":"R2","F_ROOMSHOWID":"SR2","F_AMOUNT":"2/4","F_ROOMAMOUNT":4,"F_ISTAKE":0,
    "F_CHECKINAMOUNT":2,"F_OVERAMOUNT":0,"F_NODOAMOUNT":0,"F_CHECKIN":2,"F_ROOMTYPEID":"RT1",
    "F_SHOPID":"0101","F_ISAUDIOMUTING":0,"F_STATEPLUS":"VIP","F_FLOORAUTOID":"2","F_ISPRIORCHECKOUT":"1",
    "F_ISREMINDSTOP":0,"F_ENDDATETIME":"2026-12-15 15:00:00","F_CHECKOUTDATETIME":"2026-12-15 16:30:00",
    "F_ISDIRTY":0,"F_RoomAreaName":"A区","F_REMARK":"靠窗","F_PREPAYSTATE":0,"F_CHECKOUTMINUTES":null,
    "F_STATE":"使用中","F_VANCACY":"缺1","F_COSTTIME":"35","F_ISROOMCALL":1,"F_AWORKINFO":"技师加钟",
    "F_DESTINEINFO":"13:30","F_MINRECEIVEDATE":"13:25","F_JOINID":"J1","F_ISTEACALL":"1",
    "F_TEABILLSTR":"(送:6)","F_WORKERSTR":"12+@,7,","F_WAITNAMEDID":"12+@,","F_NODOTIME":10,
    "F_RoomAwokeTime":40,"F_WorkerVancacyStr":"缺(1 男  )","F_DEPURATESTR":"(扫:15)",
    "F_ROOMTYPENAME":"大包","F_REMARKCOUNT":2,"F_REMARKINFO":"生日,熟客"})json");
  EXPECT_EQ(OnlyEntry(d).dump(), expected.dump());
}

TEST(RoomBoard, StateRules) {
  struct Case {
    const char* name;
    const char* reported;
    // These are all plain ints, so a swapped column in the table still compiles. The order is the
    // one in which the loop copies them into the room.
    int is_take, check_in_amount, check_in, over, no_do;
    const char* want;
  };
  // For an occupied room the counts decide: 3 services with 3 over is finished, 3 with 1 over is
  // in use, and one bill without a service outranks finished. For a free or checked-out room only
  // is_take matters.
  const Case cases[] = {
      {"occupied with services running is in use", "占用", 0, 2, 3, 1, 0, "使用中"},
      {"occupied with every service ended is finished", "占用", 0, 3, 3, 3, 0, "已完成"},
      {"a bill without a service overrides finished", "占用", 0, 3, 3, 3, 1, "未点单"},
      {"persons without any service have ordered nothing", "占用", 0, 2, 0, 0, 0, "未点单"},
      {"checked out stays checked out", "已结账", 0, 0, 0, 0, 0, "已结账"},
      {"checked out but taken shows occupied", "已结账", 1, 0, 0, 0, 0, "占用"},
      {"free but taken shows occupied", "空闲", 1, 0, 0, 0, 0, "占用"},
      {"any other reported state is shown as it is", "已满", 0, 0, 0, 0, 0, "已满"},
  };
  for (const auto& c : cases) {
    RoomBoardData d;
    auto r = Room("R", c.reported);
    r.is_take = c.is_take, r.check_in_amount = c.check_in_amount, r.check_in = c.check_in;
    r.over_amount = c.over, r.no_do_amount = c.no_do;
    d.states = {r};
    // A missing key reads as null through [], so it shows up as a failed comparison instead of an
    // exception.
    EXPECT_EQ(OnlyEntry(d)["F_STATE"], c.want) << c.name;
  }
}

TEST(RoomBoard, TechnicianRules) {
  struct Case {
    const char* name;
    std::vector<store::ConsumeNotCheckout> rows;
    Json worker_str, wait_str, nodo, awoke, vacancy;
  };
  // Both helpers take the row by value and return the changed copy through the comma operator, so
  // they can wrap Clock calls inside the table.
  auto named = [](store::ConsumeNotCheckout w) { return w.is_named = 1, w; };
  auto times = [](store::ConsumeNotCheckout w, double minutes, double amount, int delay) {
    return w.start_times = minutes, w.amount = amount, w.delay = delay, w;
  };
  const Json none = nullptr;
  // Remaining minutes, traced: 45 x 2 + 5 = 95, less 59.5 since 13:00:30, is 35.5 and shows as 35.
  // With 60 minutes begun at 12:49:30, 60 - 70.5 = -10.5 shows as -10. When every clock has ended,
  // the value becomes the time since the latest end: 60 and 15 minutes give 15. The ended 男
  // placeholder still counts towards the 2.
  const std::vector<Case> cases = {
      {"a named technician not started is marked in both texts; a later one is still listed",
       {named(Clock("R", "12")), Clock("R", "2", "2026-12-15 13:30:00")}, "12+@,2,", "12+@,", 10, 30, none},
      {"placeholders count by kind and add nothing to the texts",
       {Clock("R", "男"), Clock("R", "男", nullptr, "2026-12-15 13:00:00"), Clock("R", "随意")}, none, none, 10, none,
       "缺(2 男  1 随 )"},
      {"remaining time is duration x quantity + delay minus the time since the start",
       {times(Clock("R", "5", "2026-12-15 13:00:30"), 45, 2, 5)}, "5,", none, none, 35, none},
      {"over its time the remaining time goes negative, cut toward zero",
       {Clock("R", "5", "2026-12-15 12:49:30")}, "5,", none, none, -10, none},
      {"a start in the future counts as not started",
       {named(Clock("R", "8", "2026-12-15 14:30:00"))}, "8+@,", "8+@,", 10, none, none},
      {"a technician with two clocks is listed once",
       {Clock("R", "3", "2026-12-15 13:30:00"), Clock("R", "3")}, "3,", none, 10, 30, none},
      {"when everything ended the smallest time since an end shows",
       {Clock("R", "4", "2026-12-15 12:00:00", "2026-12-15 13:00:00"),
        Clock("R", "6", "2026-12-15 12:00:00", "2026-12-15 13:45:00")},
       none, none, none, 15, none},
      {"a clock without a technician shows nothing but keeps the room from being all ended",
       {Clock("R", ""), Clock("R", "4", "2026-12-15 12:00:00", "2026-12-15 13:00:00")}, none, none, none, none, none},
      {"ended technicians leave the worker text", {Clock("R", "4", "2026-12-15 12:00:00", "2026-12-15 13:00:00"),
                                                   Clock("R", "9", "2026-12-15 13:30:00")},
       "9,", none, none, 30, none},
  };
  for (const auto& c : cases) {
    RoomBoardData d;
    d.states = {Room("R", "占用")};
    d.workers = c.rows;
    Json e = OnlyEntry(d);
    // The texts are left out when there is nothing to say, so absence is mapped to null for the
    // comparison. The two minute keys stay in the entry and are read directly.
    EXPECT_EQ(e.contains("F_WORKERSTR") ? e["F_WORKERSTR"] : none, c.worker_str) << c.name;
    EXPECT_EQ(e.contains("F_WAITNAMEDID") ? e["F_WAITNAMEDID"] : none, c.wait_str) << c.name;
    EXPECT_EQ(e["F_NODOTIME"], c.nodo) << c.name;
    EXPECT_EQ(e["F_RoomAwokeTime"], c.awoke) << c.name;
    EXPECT_EQ(e.contains("F_WorkerVancacyStr") ? e["F_WorkerVancacyStr"] : none, c.vacancy) << c.name;
  }
}

TEST(RoomBoard, GoodsTimePeriodOfTheStartReplacesTheDuration) {
  RoomBoardData d;
  d.states = {Room("R", "占用")};
  d.workers = {Clock("R", "5", "2026-12-15 13:30:00")};
  // The start at 13:30 falls into the 12:00 to 18:00 period, so 90 replaces the clock's own 60 and
  // 90 - 30 = 60 remain. The clock's duration would have given 30 and the morning period -10, so a
  // wrong choice is visible. The periods carry a 1900 date, hence only the time of day can match.
  store::GoodsTime evening, morning;
  evening.goods_id = morning.goods_id = "G1";
  evening.star_period_time = At("1900-01-01 12:00:00"), evening.end_period_time = At("1900-01-01 18:00:00");
  evening.start_times = 90;
  morning.star_period_time = At("1900-01-01 06:00:00"), morning.end_period_time = At("1900-01-01 11:00:00");
  morning.start_times = 20;
  d.goods_times = {evening, morning};
  EXPECT_EQ(OnlyEntry(d)["F_RoomAwokeTime"], 60);
}

TEST(RoomBoard, CheckedOutRoomMinutesAndLastTechnicians) {
  RoomBoardData d;
  auto dirty = Room("R1", "已结账");
  dirty.last_dirty_time = At("2026-12-15 13:20:00");
  auto from_checkout = Room("R2", "已结账");
  auto unknown = Room("R3", "已结账");
  d.states = {dirty, from_checkout, unknown};
  // R2 has no dirty time, so its minutes come from the checkout: 60 minutes and 1 second, shown as
  // 60. R1 counts from its dirty time, 13:20, and R3 has neither and gets null.
  d.checkouts = {{"R2", At("2026-12-15 12:59:59")}};
  d.clean_workers = {{"R1", "A5", "5"}, {"R1", "A9", "9"}};
  d.options.is_checkout_room_show_worker_id = true;
  Json board = BuildRoomBoard(d, kNow);
  EXPECT_EQ(board[0]["F_CHECKOUTMINUTES"], 40);
  // Unlike the text for open clocks, this list has no trailing comma.
  EXPECT_EQ(board[0]["F_WORKERSTR"], "5,9");
  EXPECT_EQ(board[1]["F_CHECKOUTMINUTES"], 60);
  EXPECT_TRUE(board[2]["F_CHECKOUTMINUTES"].is_null());
  // Without the parameter the last technicians are not shown.
  d.options.is_checkout_room_show_worker_id = false;
  EXPECT_FALSE(BuildRoomBoard(d, kNow)[0].contains("F_WORKERSTR"));
}

TEST(RoomBoard, LatestCallDecidesAndCleaningNeedsItsParameters) {
  store::NamedAwake awake;
  awake.id = "R1", awake.datetime = At("2026-12-15 13:00:00");
  store::RoomCall call;
  call.room_id = "R1", call.type = "呼叫服务", call.datetime = At("2026-12-15 13:10:00");
  store::RemindBill tea;
  tea.room_id = "R1", tea.type = 0, tea.update_time = At("2026-12-15 12:00:00");
  RoomBoardData d;
  d.states = {Room("R1")};
  // The result is ordered by time, not by source: the tea reminder of 12:00 is passed last but
  // comes out first, and the call of 13:10 ends up deciding the text.
  d.calls = MergeRoomCalls({awake}, {call}, {tea});
  // Stops the test here, because front() on an empty list is undefined.
  ASSERT_EQ(d.calls.size(), 3u);
  EXPECT_EQ(d.calls.front().msg, "加茶水");
  d.depurates.push_back({});
  d.depurates.back().room_id = "R1", d.depurates.back().start_time = At("2026-12-15 13:45:00");
  // The same cleaning start gives "(扫:15)" in the busy room with type 1. With type 2 it shows
  // nothing, although is_depurate is set.
  d.options = {.is_depurate = true, .depurate_type = 2};
  Json e = OnlyEntry(d);
  EXPECT_EQ(e["F_ISROOMCALL"], 1);
  EXPECT_EQ(e["F_AWORKINFO"], "呼叫服务");
  EXPECT_TRUE(e["F_DEPURATESTR"].is_null());
}

TEST(RoomBoard, TeaAndCleaningStartingLaterShowNoMinutes) {
  RoomBoardData d;
  d.states = {Room("R1")};
  d.tea_bills.push_back({});
  // Five minutes after kNow. The tea call itself is still flagged; only the text with the minutes
  // is dropped, since it would be negative.
  d.tea_bills.back().room_id = "R1", d.tea_bills.back().startdate_time = At("2026-12-15 14:05:00");
  d.depurates.push_back({});
  d.depurates.back().room_id = "R1", d.depurates.back().start_time = At("2026-12-15 14:10:00");
  d.options = {.is_depurate = true, .depurate_type = 1};
  Json e = OnlyEntry(d);
  EXPECT_EQ(e["F_ISTEACALL"], "1");
  // The two absences differ: the tea text loses its key, while the cleaning text keeps its key
  // with null.
  EXPECT_FALSE(e.contains("F_TEABILLSTR"));
  EXPECT_TRUE(e["F_DEPURATESTR"].is_null());
}

}  // namespace room_board_test
}  // namespace spa::bill
