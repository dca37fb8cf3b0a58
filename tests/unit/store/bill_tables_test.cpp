// Bill, room and checkout queries on a small seeded shop, on both SQLite backends: open
// bills of a room and of a hand brand, bills of a pay id, the bill lists, clocks and
// placeholders, the views and the room state function; the versioned bill save and the
// hand brand held by at most one open bill.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/json.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/member.hpp"
#include "store/tables/room.hpp"
#include "store/tables/ticket.hpp"
#include "store_fixture.hpp"

namespace spa::store {
namespace bill_tables_test {

using namespace std::chrono;
using testing::StoreTest;
using V = std::vector<std::string>;

// Test times fall on 1 May 2024, so At(10, 5) is 10:05 that day. The promotion test depends on
// this date being a Wednesday.
core::Datetime At(int h, int mi = 0) {
  return core::Datetime(core::WallTime(local_days{year{2024} / 5 / 1}) + hours(h) + minutes(mi));
}

// Collects one field of each row in the order returned, so comparisons with a V check the sort
// order too. A failed result records a test failure and yields an empty list instead of being
// dereferenced.
template <typename T, typename F>
V Keys(const Result<std::vector<T>>& rows, F field) {
  V out;
  EXPECT_TRUE(rows) << rows.error().message;
  if (rows)
    for (const auto& r : *rows) out.push_back(field(r));
  return out;
}

// The bill has no checkout id, so it counts as open, and it opens at 10:00, which the room state
// test measures from. An empty hand brand means none: several open bills may carry it at once.
Receive Bill(std::string id, std::string room, std::string handbrand, int amount = 1) {
  Receive r;
  r.id = std::move(id);
  r.shop_id = "0101";
  r.room_id = std::move(room);
  r.handbrand_id = std::move(handbrand);
  r.amount = amount;
  r.datetime = At(10);
  return r;
}

// SeedShop is called by the tests that need master data; the version tests do without it. AddItem
// and AddClock link rows by id alone, so a test can name goods that do not exist.
class BillTablesTest : public StoreTest {
 protected:
  // Rooms 101 and 102, hand brands 8 and 9, a foot massage (timed) and a tea (category TEA),
  // technicians W1 and W2 in headship H1 (type 0).
  void SeedShop() {
    // The two categories let queries tell tea from other goods: tests pass TEA as the category to
    // count or look for, and G1 must then stay out.
    Exec("INSERT INTO T_GOODSTYPE1 (F_ID, F_NAME) VALUES ('GT1', '足疗'), ('TEA', '茶水')");
    Exec("INSERT INTO T_GOODS (F_ID, F_NAME, F_GOODSTYPE1ID, F_GOODSTYPEID, F_STARTTIMES, F_ISSMALL, F_CANREBATE, "
         "F_SHOPID) VALUES ('G1', '足底按摩', 'GT1', '1', 60, 0, 1, '0101'), ('G2', '菊花茶', 'TEA', '2', 0, 1, 0, "
         "'0101')");
    // H2 has type 1, so a clock under it can show that technician counts leave it out.
    Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE, F_ORDERINDEX) VALUES ('H1', '足疗师', 0, 1), ('H2', '推荐', 1, 2)");
    Exec("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SEX, F_SHOPID) VALUES ('W1', '01', '小丽', '女', "
         "'0101'), ('W2', '02', '小王', '男', '0101')");
    for (auto [id, show] : {std::pair{"R1", "101"}, std::pair{"R2", "102"}}) {
      Room r;
      r.id = id;
      r.show_id = show;
      r.shop_id = "0101";
      r.state = "空闲";
      r.amount = 2;
      // A fatal assertion leaves only this helper, not the test that called it.
      ASSERT_TRUE(RoomTable().Insert(*db_, r));
    }
    for (auto [id, show, card] : {std::tuple{"HB8", "8", "C8"}, std::tuple{"HB9", "9", "C9"}}) {
      HandBrand h;
      h.id = id;
      h.show_id = show;
      h.card_id = card;
      h.shop_id = "0101";
      ASSERT_TRUE(HandBrandTable().Insert(*db_, h));
    }
  }

  // Saving goes by id, so a second call with the same id updates the item; the clocks test ends C2
  // that way. Without an end time the item counts as still running.
  void AddItem(const std::string& id, const std::string& receive, const std::string& goods, double amount,
               std::optional<core::Datetime> end = std::nullopt) {
    Consume c;
    c.id = id;
    c.receive_id = receive;
    c.goods_id = goods;
    c.amount = amount;
    c.price = 98.5;
    // The list price is 100 and the charged price 98.5 a unit, so an amount of 2 gives 200 and
    // 197.
    c.old_sum = 100 * amount;
    c.gathering_sum = 98.5 * amount;
    c.start_datetime = At(10, 5);
    c.end_datetime = end;
    c.enter_datetime = At(10, 1);
    ASSERT_TRUE(SaveConsume(*db_, c));
  }
  // The worker is either an archive id such as W1 or a placeholder such as 随意, 男 or 女 for a
  // technician not yet chosen. The clock stores the bill id beside the item id, so the caller must
  // pass the bill that the item belongs to.
  void AddClock(const std::string& id, const std::string& consume, const std::string& receive, const std::string& worker,
                int walkthrough = 0, const std::string& headship = "H1") {
    ConsumeWorker w;
    w.id = id;
    w.consume_id = consume;
    w.receive_id = receive;
    w.worker_id = worker;
    w.headship_id = headship;
    w.walkthrough_index = walkthrough;
    w.enter_datetime = At(10, 2);
    ASSERT_TRUE(SaveConsumeWorker(*db_, w));
  }
};

TEST_P(BillTablesTest, SaveRaisesTheStoredVersionWhateverTheRecordCarries) {
  auto r = Bill("B1", "R1", "");
  r.version = 0;
  ASSERT_TRUE(SaveReceive(*db_, r));
  EXPECT_EQ(GetReceive(*db_, "B1")->version, 0);  // a new bill keeps the version it carries
  // The stored version is moved behind the record's back, so that 7 in the table meets 3 in the
  // record. The save must give 8, from the stored value, and not 4.
  Exec("UPDATE T_RECEIVE SET F_VERSION = 7 WHERE F_ID = 'B1'");
  r.version = 3;
  r.memorandum = "加一壶茶";
  ASSERT_TRUE(SaveReceive(*db_, r));
  auto got = GetReceive(*db_, "B1");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->version, 8);
  EXPECT_EQ(got->memorandum, "加一壶茶");
}

TEST_P(BillTablesTest, GuardedSaveWritesOnlyTheExpectedVersionOfAnOpenBill) {
  auto r = Bill("B1", "R1", "");
  ASSERT_TRUE(SaveReceive(*db_, r));  // version 0
  r.memorandum = "stale";
  // A version mismatch is a successful call that returns false; an error is kept for a failed
  // call. The test therefore checks the result first and its value second.
  auto stale = SaveReceiveIfVersion(*db_, r, 5);
  ASSERT_TRUE(stale) << stale.error().message;
  EXPECT_FALSE(*stale);
  EXPECT_EQ(GetReceive(*db_, "B1")->memorandum, "");

  r.memorandum = "fresh";
  // The version matches and the bill is open, so the save goes through and raises the version from
  // 0 to 1.
  auto fresh = SaveReceiveIfVersion(*db_, r, 0, true);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(*fresh);
  EXPECT_EQ(GetReceive(*db_, "B1")->version, 1);

  // Settling by SQL leaves the version at 1. The next save thus names the right version, and only
  // the open-bill check asked for by its last argument can refuse it.
  Exec("UPDATE T_RECEIVE SET F_CHECKOUTID = 'C1' WHERE F_ID = 'B1'");
  auto settled = SaveReceiveIfVersion(*db_, r, 1, true);
  ASSERT_TRUE(settled);
  EXPECT_FALSE(*settled);
  EXPECT_FALSE(*SaveReceiveIfVersion(*db_, r, 0));  // a missing or stale bill is never inserted
}

// Each thread reads and saves within its own transaction, and each must end in exactly one of the
// three counters. The counters are atomic because both threads write them.
TEST_P(BillTablesTest, OfTwoConcurrentGuardedSavesExactlyOneWins) {
  ASSERT_TRUE(SaveReceive(*db_, Bill("B1", "R1", "")));
  std::atomic<int> wins{0}, stale{0}, failed{0};
  auto save = [&](std::string memo) {
    auto tx = Tx::Begin(*db_);
    // The cast to void lets the lambda count and leave in one statement while still returning
    // nothing.
    if (!tx) return (void)++failed;
    auto r = GetReceive(*tx, "B1");
    if (!r) return (void)++failed;
    r->memorandum = memo;
    // The expected version is the constant 0, not the one just read. A thread that reads after the
    // other's commit sees version 1, and passing that on would let both saves win.
    auto ok = SaveReceiveIfVersion(*tx, *r, 0);
    if (!ok) return (void)++failed;
    // Leaving without a commit rolls the transaction back.
    if (!*ok) return (void)++stale;
    if (!tx->Commit()) return (void)++failed;
    ++wins;
  };
  std::thread a(save, "甲"), b(save, "乙");
  a.join();
  b.join();
  // Neither thread may end in an error: the loser has to wait for its turn and then find the
  // version stale.
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(wins, 1);
  EXPECT_EQ(stale, 1);
  EXPECT_EQ(GetReceive(*db_, "B1")->version, 1);
}

TEST_P(BillTablesTest, AHandBrandIsHeldByAtMostOneOpenBill) {
  SeedShop();
  ASSERT_TRUE(SaveReceive(*db_, Bill("B1", "R1", "HB8")));
  // B2 is a new bill in another room, so the hand brand is the only thing the two bills share.
  auto second = SaveReceive(*db_, Bill("B2", "R2", "HB8"));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, ErrorKind::kConflict);
  EXPECT_EQ(second.error().message, "不能绑定到已使用的手牌");
  // The bill itself may be saved again with its hand brand.
  EXPECT_TRUE(SaveReceive(*db_, Bill("B1", "R1", "HB8")));
  // Writers that skip the check meet the index.
  EXPECT_FALSE(ReceiveTable().Insert(*db_, Bill("B3", "R2", "HB8")));
  // Once the first bill is settled, the hand brand is free.
  Exec("UPDATE T_RECEIVE SET F_CHECKOUTID = 'C1' WHERE F_ID = 'B1'");
  // This is the save that was refused above. It passes now because a settled bill no longer holds
  // its hand brand.
  EXPECT_TRUE(SaveReceive(*db_, Bill("B2", "R2", "HB8")));
  auto holder = GetOpenReceiveByHandBrand(*db_, "HB8");
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->id, "B2");
  // A hand brand with no open bill gives a not-found error, not an empty record.
  EXPECT_EQ(GetOpenReceiveByHandBrand(*db_, "HB9").error().kind, ErrorKind::kNotFound);
}

TEST_P(BillTablesTest, OpenBillsOfARoomAndOfAPayID) {
  SeedShop();
  // B1 and B2 are open with 0 and 3 persons. B3 shares their room and pay id but is settled, so
  // its 5 persons must not show: the sum is 1 + 3 = 4.
  auto b1 = Bill("B1", "R1", "HB8", 0);
  b1.pay_id = "P1";
  auto b2 = Bill("B2", "R1", "", 3);
  b2.pay_id = "P1";
  auto b3 = Bill("B3", "R1", "", 5);
  b3.checkout_id = "C1";
  b3.pay_id = "P1";
  for (const auto& b : {b1, b2, b3}) ASSERT_TRUE(SaveReceive(*db_, b));
  EXPECT_EQ(*CountOpenReceivesByRoom(*db_, "R1"), 2);
  EXPECT_EQ(*SumOpenReceivePersonsByRoom(*db_, "R1"), 4);  // 0 counts as 1
  // A room without bills sums to zero and is no error.
  EXPECT_EQ(*SumOpenReceivePersonsByRoom(*db_, "R2"), 0);
  EXPECT_EQ(Keys(ListOpenReceivesByPayID(*db_, "P1"), [](auto& r) { return r.id; }), (V{"B1", "B2"}));
  // Lookup by id also returns the settled B3 and passes over the unknown X. The rows come back as
  // B1, B3, not in the order asked for.
  EXPECT_EQ(Keys(ListReceivesByIDs(*db_, {"B3", "B1", "X"}), [](auto& r) { return r.id; }), (V{"B1", "B3"}));
  EXPECT_TRUE(ListReceivesByIDs(*db_, {})->empty());
}

TEST_P(BillTablesTest, AppointReceivesByKeyTypeAndSearch) {
  SeedShop();
  auto b1 = Bill("B1", "R1", "HB8");
  b1.minister_id = "W1";
  b1.join_id = "J1";
  ASSERT_TRUE(SaveReceive(*db_, b1));
  ASSERT_TRUE(SaveReceive(*db_, Bill("B2", "R2", "")));
  auto b3 = Bill("B3", "R2", "HB9");
  b3.checkout_id = "C1";
  ASSERT_TRUE(SaveReceive(*db_, b3));
  auto ids = [&](const std::string& type, const std::string& value) {
    return Keys(ListAppointReceives(*db_, "0101", type, value), [](auto& r) { return r.id; });
  };
  EXPECT_EQ(ids("All", ""), (V{"B1", "B2"}));
  // An unknown type lists the open bills and ignores the value.
  EXPECT_EQ(ids("Whatever", "B1"), (V{"B1", "B2"}));
  // With All, the value names a bill to leave out, so giving B1 leaves B2.
  EXPECT_EQ(ids("All", "B1"), (V{"B2"}));
  EXPECT_EQ(ids("ReceiveId", "B2"), (V{"B2"}));
  EXPECT_EQ(ids("RoomShowId", "101"), (V{"B1"}));
  EXPECT_EQ(ids("RoomId", "R2"), (V{"B2"}));
  EXPECT_EQ(ids("HandBrandId", "HB9"), V{});  // its bill is settled
  // The group is matched against the bill's join id.
  EXPECT_EQ(ids("GroupId", "J1"), (V{"B1"}));
  auto rows = ListAppointReceives(*db_, "0101", "ReceiveId", "B1");
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  const auto& a = rows->front();
  // The bill stores only ids. The shown numbers and the name come from the joined room, hand brand
  // and worker rows.
  EXPECT_EQ(a.room_show_id, "101");
  EXPECT_EQ(a.handbrand_show_id, "8");
  EXPECT_EQ(a.minister_show_id, "01");
  EXPECT_EQ(a.minister_name, "小丽");
  EXPECT_EQ(Keys(ListAppointReceives(*db_, "0101", "ReceiveId", "B2"), [](auto& r) { return r.room_show_id; }),
            (V{"102"}));  // outer joins: a bill without hand brand or staff still appears
  // The same bill is found by hand brand number, room number, chip id and group in turn.
  for (const char* value : {"8", "101", "C8", "J1"})
    EXPECT_EQ(Keys(SearchAppointReceives(*db_, "0101", value), [](auto& r) { return r.id; }), (V{"B1"})) << value;
}

TEST_P(BillTablesTest, SearchMatchesEqualValuesOnly) {
  SeedShop();
  // Room 108 and hand brand 18 both contain an 8, so a search by substring for 8 would find B3 as
  // well as B1.
  Exec("INSERT INTO T_ROOM (F_ID, F_SHOWID, F_SHOPID, F_STATE, F_AMOUNT) VALUES ('R3', '108', '0101', '空闲', 2)");
  // These values hold characters that LIKE patterns treat specially, so a search built on patterns
  // would give other results than equality does.
  Exec("INSERT INTO T_HANDBRAND (F_ID, F_SHOWID, F_CARDID, F_SHOPID) VALUES ('HBP', '5%', 'X_Y', '0101'), "
       "('HB18', '18', 'C18', '0101'), ('HBR', '[7]', 'K!', '0101')");
  auto b1 = Bill("B1", "R1", "HB8");
  b1.join_id = "J1";
  ASSERT_TRUE(SaveReceive(*db_, b1));
  ASSERT_TRUE(SaveReceive(*db_, Bill("B2", "R2", "HBP")));
  ASSERT_TRUE(SaveReceive(*db_, Bill("B3", "R3", "HB18")));
  // B4 has no room, so it can be found through its hand brand only if the missing room does not
  // drop the row.
  ASSERT_TRUE(SaveReceive(*db_, Bill("B4", "", "HBR")));
  const std::pair<const char*, V> cases[] = {
      {"8", {"B1"}},      // hand brand 8, not 18 nor room 108
      {"18", {"B3"}},     // hand brand 18
      {"108", {"B3"}},    // room 108, not 101 or 102
      {"10", {}},         // a part of room numbers
      {"C1", {}},         // a part of a chip id
      {"C18", {"B3"}},    // a chip id
      {"J1", {"B1"}},     // a group
      {"5%", {"B2"}},     // wildcards stand for themselves
      {"%", {}},
      {"_", {}},
      {"X_Y", {"B2"}},
      {"XzY", {}},
      {"[7]", {"B4"}},
      {"K!", {"B4"}},
      {"' OR 1=1 --", {}},
      {"", {}},
  };
  // The empty value must find nothing, although B4 has an empty room id. XzY would find B2 if the
  // underscore in X_Y acted as a wildcard.
  for (const auto& [value, want] : cases)
    EXPECT_EQ(Keys(SearchAppointReceives(*db_, "0101", value), [](auto& r) { return r.id; }), want) << value;
}

TEST_P(BillTablesTest, ItemsClocksAndPlaceholders) {
  SeedShop();
  ASSERT_TRUE(SaveReceive(*db_, Bill("B1", "R1", "HB8")));
  ASSERT_TRUE(SaveReceive(*db_, Bill("B2", "R2", "")));
  // C1 and C2 are both unended items on B1, so K1 and K2 below give W1 two running clocks at once.
  AddItem("C1", "B1", "G1", 1);
  AddItem("C2", "B1", "G1", 1);
  AddItem("C3", "B2", "G1", 1);
  AddItem("C4", "B2", "G2", 2);
  AddItem("C5", "B2", "GX", 1);  // goods missing: left out of the item records
  AddClock("K1", "C1", "B1", "W1");
  AddClock("K2", "C2", "B1", "W1");
  // The later id gets the lower place, K4 at 1 and K3 at 2, so sorting by place can be told from
  // sorting by id.
  AddClock("K3", "C3", "B2", "随意", 2);
  AddClock("K4", "C3", "B2", "男", 1);
  AddClock("K5", "C1", "B1", "W2", 0, "H2");  // not a technician headship

  // The bills are given as B2, B1, yet the items of B1 come first: the order does not follow the
  // argument.
  EXPECT_EQ(Keys(ListAppointConsumes(*db_, {"B2", "B1"}), [](auto& c) { return c.id; }), (V{"C1", "C2", "C3", "C4"}));
  auto items = ListAppointConsumes(*db_, {"B2"});
  ASSERT_TRUE(items);
  // The last item is C4, two teas at 98.5, which makes 197.
  EXPECT_EQ(items->back().goods_type1_name, "茶水");
  EXPECT_DOUBLE_EQ(items->back().consume_money, 197);
  EXPECT_EQ(*CountUnendedConsumesInCategories(*db_, "B2", {"TEA"}), 1);
  // No categories means no items, not all of them.
  EXPECT_EQ(*CountUnendedConsumesInCategories(*db_, "B2", {}), 0);

  EXPECT_EQ(Keys(ListWalkthroughClocks(*db_, "0101"), [](auto& c) { return c.id; }), (V{"K4", "K3"}));
  // W2 has just one clock and the placeholders are not workers, so W1 stands alone.
  EXPECT_EQ(*ListMultiClockWorkers(*db_, "0101"), (V{"W1"}));
  EXPECT_EQ(Keys(ListUnendedClocksOfWorker(*db_, "W1"), [](auto& c) { return c.id; }), (V{"K1", "K2"}));
  auto clocks = ListAppointConsumeWorkers(*db_, {"B1"});
  ASSERT_TRUE(clocks);
  // A bill's own clock list takes every headship, so K5 under H2 is in it.
  EXPECT_EQ(Keys(clocks, [](auto& c) { return c.id; }), (V{"K1", "K2", "K5"}));
  EXPECT_EQ(clocks->front().worker_show_id, "01");
  EXPECT_EQ(clocks->front().room_show_id, "101");
  EXPECT_EQ(clocks->front().handbrand_show_id, "8");
  // The last place is the highest one in use, 2 from K3.
  EXPECT_EQ(*GetLastWalkthroughIndex(*db_, "0101"), 2);
  ASSERT_TRUE(UpdateWalkthroughIndex(*db_, 9, "K4"));
  EXPECT_EQ(GetConsumeWorker(*db_, "K4")->walkthrough_index, 9);

  // Ending C2 leaves W1 one running clock.
  AddItem("C2", "B1", "G1", 1, At(11));
  // The clock K2 itself was not touched. Whether it runs is read from the end time of its item.
  EXPECT_EQ(*ListMultiClockWorkers(*db_, "0101"), V{});
  EXPECT_EQ(Keys(ListRoomConsumeSums(*db_, "0101"), [](auto& s) { return s.key; }), (V{"R1", "R2"}));
}

TEST_P(BillTablesTest, ViewsAndTheRoomStateFunction) {
  SeedShop();
  ASSERT_TRUE(SaveReceive(*db_, Bill("B1", "R1", "HB8", 2)));
  AddItem("C1", "B1", "G1", 1);
  AddClock("K1", "C1", "B1", "W1");
  AddClock("K2", "C1", "B1", "女", 1);
  auto clocks = ListConsumeNotCheckout(*db_, "0101");
  // A worker appears by shown number, 01 for W1, while a placeholder appears as its own text.
  EXPECT_EQ(Keys(clocks, [](auto& c) { return c.show_worker_id; }), (V{"01", "女"}));

  // The current time is passed in, so the elapsed time is fixed: 10:30 less the bill's opening at
  // 10:00 gives 30 minutes. Counting from the item's start at 10:05 would give 25.
  auto states = ListRoomStates(*db_, "0101", "", "TEA", At(10, 30));
  ASSERT_TRUE(states) << states.error().message;
  ASSERT_EQ(states->size(), 2u);
  const auto& r1 = (*states)[0];
  EXPECT_EQ(r1.show_id, "101");
  EXPECT_EQ(r1.state, "占用");
  EXPECT_EQ(r1.check_in_amount, 2);
  EXPECT_EQ(r1.cost_time, 30);  // opened at 10:00
  // K2 waits for any female technician, which makes one vacancy.
  EXPECT_EQ(r1.female_vacancy, 1);
  // A room without an open bill is still listed, as free and with no time spent.
  EXPECT_EQ((*states)[1].state, "空闲");
  EXPECT_EQ((*states)[1].cost_time, 0);
}

TEST_P(BillTablesTest, StoredBoardIsReadAsAJsonArray) {
  // No board has been saved yet, which is reported as not found and differs from the error for an
  // unreadable board below.
  EXPECT_EQ(GetRoomForShowBoard(*db_, "0101").error().kind, ErrorKind::kNotFound);
  RoomForShow r;
  r.id = "0101";
  r.value = R"([{"F_ROOMID":"R1","F_ROOMSHOWID":"101"}])";
  r.last_modify_time = At(9);
  ASSERT_TRUE(SaveRoomForShow(*db_, r));
  auto board = GetRoomForShowBoard(*db_, "0101");
  ASSERT_TRUE(board) << board.error().message;
  EXPECT_EQ((*board)[0]["F_ROOMSHOWID"], "101");
  // A board of many rooms is far longer than any sized text column.
  Json many = Json::array();
  // Each entry takes at least 52 bytes, so 400 of them pass 20,800.
  for (int i = 0; i < 400; ++i) many.push_back({{"F_ROOMID", "R" + std::to_string(i)}, {"F_STATEPLUS", "待清洁的房间"}});
  r.value = many.dump();
  // This guards the test's own input: were the board to shrink, the comparison below would no
  // longer prove anything about long text.
  ASSERT_GT(r.value.size(), 20000u);
  ASSERT_TRUE(SaveRoomForShow(*db_, r));
  // The whole text is compared, so a value cut short on the way in or out fails.
  EXPECT_EQ(*GetRoomForShowValue(*db_, "0101"), r.value);
  // The save does not check the text. Only reading it as a board fails, and with a database error.
  r.value = "{not json";
  ASSERT_TRUE(SaveRoomForShow(*db_, r));
  EXPECT_EQ(GetRoomForShowBoard(*db_, "0101").error().kind, ErrorKind::kDatabase);
}

TEST_P(BillTablesTest, PaymentLinesOfBills) {
  SeedShop();
  // B1 alone has a pay id, so its lines can be reached by pay id, by bill or by item.
  auto b1 = Bill("B1", "R1", "");
  b1.pay_id = "P1";
  ASSERT_TRUE(SaveReceive(*db_, b1));
  ASSERT_TRUE(SaveReceive(*db_, Bill("B2", "R2", "")));
  AddItem("C1", "B1", "G1", 1);
  AddItem("C3", "B2", "G1", 1);
  // Each line is worth 10 and differs in its minute after 11:00, which sets the expected order.
  auto line = [&](std::string id, std::string pay, std::string receive, std::string consume, int type, int minute,
                  std::string client = "") {
    ProPaymentList p;
    p.id = std::move(id);
    p.pay_id = std::move(pay);
    p.receive_id = std::move(receive);
    p.consume_id = std::move(consume);
    p.type = type;
    p.client_id = std::move(client);
    p.money = 10;
    p.date_time = At(11, minute);
    p.shop_id = "0101";
    ASSERT_TRUE(SaveProPaymentList(*db_, p));
  };
  line("L1", "P1", "", "", kPayGeneral, 5);
  line("L2", "", "", "C1", kPayPresent, 1, "M9");
  line("L3", "", "B1", "", kPayPromotion, 3);
  line("L4", "P1", "B1", "C1", kPayMemberCard, 2, "M1");  // matches all three ways, listed once
  line("L5", "P2", "B2", "", kPayGeneral, 0);
  line("L6", "P1", "", "", kPayDiscount, 4, "M2");
  // L2 is reached through the item, L3 through the bill, and L1 and L6 through the pay id. They
  // come by time, from 11:01 to 11:05. L5 is the earliest of all but belongs to B2, so it is left
  // out.
  EXPECT_EQ(Keys(ListProPaymentsByReceiveIDs(*db_, {"B1"}), [](auto& p) { return p.id; }),
            (V{"L2", "L4", "L3", "L6", "L1"}));
  auto top = GetTopClientPayment(*db_, {"B1"});
  ASSERT_TRUE(top);
  EXPECT_EQ(top->id, "L4");  // L2 names a member but is not under the pay id
  // Unlike a missing bill, a missing payment line is an empty record and not an error.
  EXPECT_EQ(GetProPaymentList(*db_, "nope")->id, "");
  EXPECT_EQ(GetProPaymentList(*db_, "L6")->client_id, "M2");
  EXPECT_EQ(Keys(ListProPaymentsByTypeAndDiscountOperation(*db_, "P1", kPayDiscount, 0), [](auto& p) { return p.id; }),
            (V{"L6"}));
  // L1, L4 and L6 carry P1, so R1 gets 3 lines worth 30. B2 has no pay id, and neither do L2 and
  // L3; that shared lack must not pair them, so R2 gets no row.
  auto repay = ListRoomRepays(*db_, "0101");
  ASSERT_TRUE(repay);
  ASSERT_EQ(repay->size(), 1u);
  EXPECT_EQ(repay->front().room_id, "R1");
  EXPECT_DOUBLE_EQ(repay->front().pre_pay_money, 30);
  EXPECT_EQ(repay->front().room_count, 3);
}

TEST_P(BillTablesTest, PromotionsValidOnTheWeekdayAndInTheirWindow) {
  // One record is saved three times under new ids, so each promotion keeps the fields of the one
  // before unless they are changed.
  Promotion p;
  p.shop_id = "0101";
  p.id = "P1";
  p.is_wednesday_to_use = 1;  // 2024-05-01 is a Wednesday
  ASSERT_TRUE(PromotionTable().Save(*db_, p));
  p.id = "P2";
  // P2 keeps the Wednesday flag from P1, so its start at 12:00 is the only reason it is missing at
  // 11:00.
  p.start_time = At(12);
  ASSERT_TRUE(PromotionTable().Save(*db_, p));
  p.id = "P3";
  // Clearing the start time leaves the weekday as the only ground for refusing P3.
  p.start_time.reset();
  p.is_wednesday_to_use = 0;
  p.is_thursday_to_use = 1;
  ASSERT_TRUE(PromotionTable().Save(*db_, p));
  EXPECT_EQ(Keys(ListValidPromotions(*db_, "0101", At(11)), [](auto& x) { return x.id; }), (V{"P1"}));
  EXPECT_EQ(Keys(ListValidPromotions(*db_, "0101", At(13)), [](auto& x) { return x.id; }), (V{"P1", "P2"}));
}

TEST_P(BillTablesTest, CancelledBillsAreArchivedWithTheirItemsClocksAndStatistics) {
  SeedShop();
  auto b1 = Bill("B1", "R1", "HB8");
  b1.minister_id = "W2";
  ASSERT_TRUE(SaveReceive(*db_, b1));
  AddItem("C1", "B1", "G1", 1);
  AddClock("K1", "C1", "B1", "W1");
  // AddClock does not set these flags. The reward value of 2 is looked for again in the archive,
  // to show that the column is carried over.
  Exec("UPDATE T_CONSUMEWORKER SET F_ISLOCK = 1, F_ISREWARD = 2 WHERE F_ID = 'K1'");
  // The same statistics row in both tables is archived once.
  for (const char* t : {"T_WORKERQUEUESTATISTICS", "T_WORKERQUEUESTATISTICS_H"})
    Exec(std::string("INSERT INTO ") + t + " (F_ID, F_WORKERID, F_CONSUMEWORKERID, F_SHOPID) VALUES ('S1', 'W1', 'K1', '0101')");
  auto tx = Tx::Begin(*db_);
  ASSERT_TRUE(tx);
  // Archiving runs in the caller's transaction and takes effect with its commit. The time given,
  // 12:00, is what the listing below filters by.
  ASSERT_TRUE(ArchiveReceive(*tx, "B1", "前台小李", At(12)));
  ASSERT_TRUE(tx->Commit());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_DELETE_WORKERQUEUESTATISTICS"), 1);
  EXPECT_EQ(Count("SELECT F_ISREWARD FROM T_DELETE_CONSUMEWORKER WHERE F_ID = 'K1'"), 2);
  // The range includes its upper end: the bill was deleted at exactly 12:00 and is found. Starting
  // at 12:01 misses it.
  auto bills = ListDeletedReceives(*db_, "0101", At(11), At(12));
  ASSERT_TRUE(bills) << bills.error().message;
  ASSERT_EQ(bills->size(), 1u);
  EXPECT_EQ(bills->front().delete_user_id, "前台小李");
  EXPECT_EQ(bills->front().room_show_id, "101");
  EXPECT_EQ(bills->front().minister_name, "小王");
  EXPECT_TRUE(ListDeletedReceives(*db_, "0101", At(12, 1), At(13))->empty());
  // Archived items and clocks are still listed with the goods name and the worker's shown number.
  EXPECT_EQ(Keys(ListDeletedConsumes(*db_, {"B1"}), [](auto& c) { return c.goods_name; }), (V{"足底按摩"}));
  EXPECT_EQ(Keys(ListDeletedConsumeWorkers(*db_, {"B1"}), [](auto& c) { return c.worker_show_id; }), (V{"01"}));
}

TEST_P(BillTablesTest, PersonsServedCountOncePerTechnicianClock) {
  SeedShop();
  // Each unit of G1 now serves 2 persons, and that is multiplied by the item's amount and by its
  // technician clocks.
  Exec("UPDATE T_GOODS SET F_HUMANAMOUNT = 2 WHERE F_ID = 'G1'");
  ASSERT_TRUE(SaveReceive(*db_, Bill("B1", "R1", "")));
  auto b2 = Bill("B2", "R2", "");
  b2.checkout_id = "CK1";
  ASSERT_TRUE(SaveReceive(*db_, b2));
  Exec("INSERT INTO T_CHECKOUT (F_ID, F_DATETIME) VALUES ('CK1', '2024-05-02 09:00:00')");
  AddItem("C1", "B1", "G1", 1);
  AddItem("C2", "B2", "G1", 1.5);
  AddClock("K1", "C1", "B1", "W1");
  AddClock("K2", "C1", "B1", "W2");
  AddClock("K3", "C1", "B1", "W2", 0, "H2");  // not a technician headship
  AddClock("K4", "C2", "B2", "W1");
  auto opened = GetShopCount(*db_, At(0), At(23), "0101");
  ASSERT_TRUE(opened) << opened.error().message;
  // B2 is settled and has one clock on an amount of 1.5, so 1.5 × 2 = 3. B1 is open and has two
  // technician clocks on an amount of 1, so 2 × 2 = 4; counting K3 would give 6.
  EXPECT_DOUBLE_EQ(opened->checked_out, 3);
  EXPECT_DOUBLE_EQ(opened->open, 4);
  // The range is the same as before but is now held against the checkout's time, not the bill's
  // opening.
  auto by_checkout = GetShopCountByCheckoutTime(*db_, At(0), At(23), "0101");
  ASSERT_TRUE(by_checkout);
  EXPECT_DOUBLE_EQ(by_checkout->checked_out, 0);  // settled the next day
}

// An empty IN list is not valid on SQL Server, so these queries must answer by themselves when
// given no ids or categories.
TEST(BillQueries, EmptyListsRunNoStatement) {
  auto db = Database::OpenMssqlRecorder();
  ASSERT_TRUE(db);
  // The recording has to exist before the calls whose statements it is asked for.
  StatementRecording rec;
  Db d(**db);
  EXPECT_TRUE(ListReceivesByIDs(d, {})->empty());
  EXPECT_TRUE(ListAppointConsumes(d, {})->empty());
  EXPECT_TRUE(ListAppointConsumeWorkers(d, {})->empty());
  EXPECT_EQ(*CountUnendedConsumesInCategories(d, "B1", {}), 0);
  EXPECT_TRUE(ListProPaymentsByReceiveIDs(d, {})->empty());
  EXPECT_TRUE(ListTicketsByConsumeIDs(d, {})->empty());
  EXPECT_TRUE(ListClientPrices(d, {}, "0101", "K")->empty());
  EXPECT_TRUE(ListCardTypeByTimes(d, {})->empty());
  // None of the eight calls above may have sent anything; an empty result alone would not show
  // that.
  EXPECT_TRUE(rec.Statements().empty());
  // On SQL Server the payment line reads carry the lock hint.
  (void)GetProPaymentList(d, "L1");
  (void)ListProPaymentsByTypeAndDiscountOperation(d, "P1", kPayDiscount, 1);
  // Just the two payment reads are recorded. Their results are dropped because only the statement
  // text matters.
  ASSERT_EQ(rec.Statements().size(), 2u);
  for (const auto& sql : rec.Statements()) EXPECT_NE(sql.find("FROM T_PROPAYMENTLIST WITH(NOLOCK) WHERE"), std::string::npos) << sql;
}

// The TEST_P cases run only once their fixture is instantiated. BillQueries is a plain TEST and
// does not depend on it.
SPA_STORE_BACKENDS(BillTablesTest);

}  // namespace bill_tables_test
}  // namespace spa::store
