// The detail of open bills built from hand-made reads, the item marks, the request of the tea
// operations and the free items of the opening call.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "bill/bill_query_service.hpp"
#include "bill/bill_tea_service.hpp"
#include "app/clock.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::bill {
namespace bill_query_test {

using namespace std::chrono;

// Gives a wall-clock time on one fixed day, 2 May 2019, without any conversion from UTC. At(9, 40,
// 7) is therefore expected back as 2019-05-02 09:40:07.
core::Datetime At(int h, int m, int s = 0) {
  return core::Datetime(core::WallTime(local_days{year{2019} / 5 / 2}) + hours(h) + minutes(m) + seconds(s));
}

// Sets only the goods and the headship type, the two values that the commission kind is derived
// from in these cases.
store::GoodsDeductDetailExtend Deduct(const std::string& goods, int headship_type) {
  store::GoodsDeductDetailExtend d;
  d.detail.goods_id = goods;
  d.headship_type = headship_type;
  return d;
}

// The last argument tells ticket lines apart: in the cases below a ticket line with 2 counts as a
// package ticket and one with 1 as another ticket.
store::ProPaymentList Pay(const std::string& id, const std::string& consume, int type, int ticket_operation = 0) {
  store::ProPaymentList p;
  p.id = id;
  p.consume_id = consume;
  p.type = type;
  p.ticket_operation_type = ticket_operation;
  return p;
}

// The kind depends on which headship types have template rows for the goods, and not on how many
// rows there are.
TEST(BillQuery, CommissionKindOfAnItem) {
  struct Case {
    const char* name;
    std::vector<store::GoodsDeductDetailExtend> deducts;
    int want;
  };
  // Rows of other goods are ignored, so the first case counts as having none and gives 2. One row
  // with a type other than 0 is enough for 1, whether it comes before or after the technician row.
  const Case cases[] = {
      {"goods without template rows: 2", {Deduct("OTHER", 0)}, 2},
      {"rows only for technician headships: 0", {Deduct("G", 0), Deduct("G", 0)}, 0},
      {"a row for another headship type as well: 1", {Deduct("G", 0), Deduct("G", 1)}, 1},
      {"another type first: 1", {Deduct("G", 2), Deduct("G", 0)}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ConsumeDeductType("G", c.deducts), c.want) << c.name;
}

// The mark is a pair: the kind of payment and the id of the line it came from, which must belong
// together.
TEST(BillQuery, PaymentMarkOfAnItem) {
  struct Case {
    const char* name;
    std::vector<store::ProPaymentList> lines;
    int pay_type;
    std::string pay_id;
  };
  // In the last case P1 sets mark 1, P2 replaces it with 3, and P3 is of a kind that sets no mark
  // and so does not clear it. The answer is 3 with P2. Reading the lines in another order could
  // change the result.
  const Case cases[] = {
      {"no line of the item", {Pay("P1", "C2", store::kPayItemTicket, 2)}, 0, ""},
      {"package ticket: 3", {Pay("P1", "C1", store::kPayItemTicket, 2)}, 3, "P1"},
      {"other ticket: 2", {Pay("P1", "C1", store::kPayItemTicket, 1)}, 2, "P1"},
      {"given free: 1", {Pay("P1", "C1", store::kPayPresent)}, 1, "P1"},
      {"other kinds leave no mark", {Pay("P1", "C1", store::kPayGeneral), Pay("P2", "C1", store::kPayMemberCard)}, 0, ""},
      {"the last line read decides",
       {Pay("P1", "C1", store::kPayPresent), Pay("P2", "C1", store::kPayItemTicket, 2), Pay("P3", "C1", 0)},
       3,
       "P2"},
  };
  for (const auto& c : cases) {
    auto m = GetConsumePayMark("C1", c.lines);
    EXPECT_EQ(m.pay_type, c.pay_type) << c.name;
    EXPECT_EQ(m.pay_id, c.pay_id) << c.name;
  }
}

// Builds the detail of two bills from flat lists, as a read would return them, and checks that
// every row ends up under its own parent. No database is involved.
TEST(BillQuery, DetailNestsItemsClocksFreeItemsAndTeaLinesByBill) {
  AppointConsumeReads in;
  store::AppointReceive b1;
  b1.id = "B1";
  b1.datetime = At(9, 0);
  b1.room_show_id = "101";
  b1.version = 3;
  b1.pay_id = "PAY";  // not part of the answer
  store::AppointReceive b2;
  b2.id = "B2";
  in.receives = {b1, b2};
  store::AppointConsume massage;
  massage.id = "C1";
  massage.receive_id = "B1";
  massage.goods_id = "G1";
  massage.goods_type1_id = "FOOT";
  massage.start_datetime = At(9, 30);
  massage.price = 98.5;
  // Copied from the massage, so it also belongs to B1 and has a price. Only the fields that matter
  // for a drink are changed below.
  store::AppointConsume drink = massage;
  drink.id = "C2";
  drink.goods_id = "TEA1";
  drink.goods_type1_id = "TEA";
  // The massage has only a start and the drink only an end, so each shows how a missing time is
  // returned: as an empty text.
  drink.start_datetime.reset();
  drink.end_datetime = At(9, 40, 7);
  store::AppointConsume other = massage;
  other.id = "C3";
  other.receive_id = "B2";
  in.consumes = {massage, drink, other};
  store::AppointConsumeWorker w1;
  w1.id = "K1";
  w1.consume_id = "C1";
  w1.receive_id = "B1";
  w1.worker_id = "W1";
  w1.headship_name = "足疗师";
  store::AppointConsumeWorker w2 = w1;
  w2.id = "K2";
  w2.consume_id = "C3";
  w2.receive_id = "B2";
  // The clocks are given in the opposite order to their bills. They can be placed correctly only
  // by their ids, not by position.
  in.consume_workers = {w2, w1};
  store::AppointGratistConsume free;
  free.id = "F1";
  free.receive_id = "B2";
  free.goods_id = "TEA2";
  free.amount = 2;
  free.start_datetime = At(9, 5);
  in.gratist_consumes = {free};
  // An item counts as tea by its goods type. This list is what sets C2 apart from C1.
  in.tea_type_ids = {"TEA"};
  // Only G1 has a template row. The massage therefore gets kind 0 and the drink, without any row,
  // kind 2.
  in.deducts = {Deduct("G1", 0)};
  in.payments = {Pay("P1", "C1", store::kPayItemTicket, 2)};

  auto out = BuildAppointConsume(in);
  // ASSERT, because the references below index into the list and would reach past its end if a
  // bill were missing.
  ASSERT_EQ(out.size(), 2u);
  const auto& d1 = out[0];
  EXPECT_EQ(d1.id, "B1");
  EXPECT_EQ(d1.datetime, "2019-05-02 09:00:00");
  EXPECT_EQ(d1.version, 3);
  ASSERT_EQ(d1.consumes.size(), 2u);
  EXPECT_EQ(d1.consumes[0].start_datetime, "2019-05-02 09:30:00");
  EXPECT_EQ(d1.consumes[0].end_datetime, "");
  EXPECT_FALSE(d1.consumes[0].is_tea_goods);
  EXPECT_EQ(d1.consumes[0].type, 0);
  // Comes from the payment line P1 above, a package ticket for C1. The drink has no line of its
  // own.
  EXPECT_EQ(d1.consumes[0].pay_type, 3);
  EXPECT_EQ(d1.consumes[0].pay_id, "P1");
  ASSERT_EQ(d1.consumes[0].consume_workers.size(), 1u);
  EXPECT_EQ(d1.consumes[0].consume_workers[0].id, "K1");
  EXPECT_EQ(d1.consumes[0].consume_workers[0].headship_name, "足疗师");
  // A charged drink is listed twice: here among the items and again among the tea lines, under the
  // same id.
  EXPECT_TRUE(d1.consumes[1].is_tea_goods);
  EXPECT_EQ(d1.consumes[1].type, 2);
  EXPECT_TRUE(d1.consumes[1].consume_workers.empty());
  ASSERT_EQ(d1.teas.size(), 1u);  // the charged drink, as a type-1 line
  EXPECT_EQ(d1.teas[0].id, "C2");
  EXPECT_EQ(d1.teas[0].type, kTeaCharged);
  EXPECT_EQ(d1.teas[0].end_datetime, "2019-05-02 09:40:07");
  EXPECT_TRUE(d1.gratist_consumes.empty());

  const auto& d2 = out[1];
  ASSERT_EQ(d2.consumes.size(), 1u);
  EXPECT_EQ(d2.consumes[0].consume_workers.size(), 1u);
  EXPECT_EQ(d2.consumes[0].consume_workers[0].id, "K2");
  // The free item is likewise kept in its own list and repeated as a tea line, this time for B2
  // only.
  ASSERT_EQ(d2.gratist_consumes.size(), 1u);
  ASSERT_EQ(d2.teas.size(), 1u);  // the free item, as a type-0 line
  EXPECT_EQ(d2.teas[0].id, "F1");
  EXPECT_EQ(d2.teas[0].type, kTeaFree);
  EXPECT_EQ(d2.teas[0].amount, 2);
  EXPECT_EQ(d2.teas[0].start_datetime, "2019-05-02 09:05:00");
  EXPECT_EQ(d2.teas[0].end_datetime, "");
}

// The counts include the line that is being handled, so it is the last one when the two counts
// together come to no more than one.
TEST(BillTea, LastWaitingLine) {
  struct Case {
    const char* name;
    int type;
    std::int64_t free, charged;
    bool want;
  };
  // One free item and one charged drink give false for either kind, because the other is still
  // waiting. With both counts at 0, as after a failed read, the line is taken to be the last.
  const Case cases[] = {
      {"the only waiting free item", kTeaFree, 1, 0, true},
      {"one of two free items", kTeaFree, 2, 0, false},
      {"a free item while a charged drink waits", kTeaFree, 1, 1, false},
      {"the only charged drink", kTeaCharged, 0, 1, true},
      {"a charged drink while a free item waits", kTeaCharged, 1, 1, false},
      {"failed counts count none", kTeaCharged, 0, 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(LastWaitingTea(c.type, c.free, c.charged), c.want) << c.name;
}

// Separates two sorts of bad request: a body whose JSON has the wrong shape or value kind gives
// kInternal, and a field that is missing, empty or too long gives kValidation.
TEST(BillTea, RequestIsCheckedField) {
  struct Case {
    const char* name;
    const char* body;
    // No value means that the body must be accepted.
    std::optional<ErrorKind> error;
  };
  const std::string fifty_one(51, 'x');
  // Must stay a named variable: the table keeps only the pointer from c_str(), which would dangle
  // if the text were a temporary.
  const std::string long_user =
      R"({"id":"C1","receiveId":"B1","userId":")" + fifty_one + R"(","shopId":"0101"})";
  // The version given as the text "2" is refused and not converted to a number.
  const Case cases[] = {
      {"complete", R"({"id":"C1","receiveId":"B1","version":2,"operationType":1,"teaType":1,"userId":"u","shopId":"0101"})",
       std::nullopt},
      {"not an object", "[1]", ErrorKind::kInternal},
      {"wrong kind", R"({"id":"C1","receiveId":"B1","version":"2","userId":"u","shopId":"0101"})", ErrorKind::kInternal},
      {"missing receiveId", R"({"id":"C1","userId":"u","shopId":"0101"})", ErrorKind::kValidation},
      {"empty id", R"({"id":"","receiveId":"B1","userId":"u","shopId":"0101"})", ErrorKind::kValidation},
      {"userId too long", long_user.c_str(), ErrorKind::kValidation},
  };
  for (const auto& c : cases) {
    auto d = ReadBillTea(c.body);
    if (!c.error) {
      ASSERT_TRUE(d) << c.name << ": " << d.error().message;
      // The fixed numbers fit because only one row of the table is accepted. Another accepted row
      // would need the same values or expectations of its own.
      EXPECT_EQ(d->version, 2);
      EXPECT_EQ(d->operation_type, kDeleteTea);
      EXPECT_EQ(d->tea_type, kTeaCharged);
    } else {
      ASSERT_FALSE(d) << c.name;
      EXPECT_EQ(d.error().kind, *c.error) << c.name;
    }
  }
  // The change-log operator name never comes from the body.
  auto d = ReadBillTea(R"({"id":"C1","receiveId":"B1","userId":"u","shopId":"0101","ExtendWorkerID":"x"})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->extend_worker_id, "");
}

// Replaces the database counters by a map, so the keys given to the new rows are predictable and a
// failing counter can be produced at will.
class FreeItemsOfOpening : public ::testing::Test {
 protected:
  // Returns a function that numbers each counter separately from 1, so the first tea bill is
  // T_TEABILL-1 and the second free item T_GRATISTCONSUME-2. It holds a pointer to the fixture and
  // must not outlive it.
  KeyDrawer Drawer() {
    return [this](const char* counter) -> Result<std::string> {
      // Tested before the number is raised, so a failed draw does not appear in drawn_.
      if (fail_ == counter) return Fail(Error::Database("counter failed"));
      return std::string(counter) + "-" + std::to_string(++drawn_[counter]);
    };
  }
  // Two items, of which only the first has a remark and an amount other than 1.
  store::ReceiveDTO Request() {
    store::ReceiveDTO d;
    d.id = "B1";
    d.shop_id = "0101";
    store::GratistConsumeDTO a;
    a.goods_id = "TEA1";
    a.amount = 2;
    a.remark = "少糖";
    store::GratistConsumeDTO b;
    b.goods_id = "TEA2";
    b.amount = 1;
    d.gratist_consumes = {a, b};
    return d;
  }
  // A counter without an entry here was never drawn from, which is how the tests prove that no key
  // was used up.
  std::map<std::string, int> drawn_;
  std::string fail_;
};

TEST_F(FreeItemsOfOpening, RowsJoinANewTeaBill) {
  BillAssistDTO set;
  // Tea bills are in use and no open one is named, so a new one has to be created before the items
  // can refer to it.
  ASSERT_TRUE(AddTeaConsumeRows(Request(), true, "", At(10, 0), Drawer(), set));
  EXPECT_EQ(set.TeaBill.id, "T_TEABILL-1");
  EXPECT_EQ(set.TeaBill.receive_id, "B1");
  EXPECT_EQ(set.TeaBill.startdate_time, At(10, 0));
  // No end time means that the tea bill is still open, and later orders can join it.
  EXPECT_FALSE(set.TeaBill.enddate_time);
  ASSERT_EQ(set.GratistConsumes.size(), 2u);
  const auto& g = set.GratistConsumes[0];
  EXPECT_EQ(g.id, "T_GRATISTCONSUME-1");
  EXPECT_EQ(g.goods_id, "TEA1");
  EXPECT_EQ(g.receive_id, "B1");
  EXPECT_EQ(g.price, 0);
  EXPECT_EQ(g.amount, 2);
  EXPECT_EQ(g.state, "正常");
  EXPECT_EQ(g.remark, "少糖");
  EXPECT_EQ(g.start_date_time, At(10, 0));
  EXPECT_FALSE(g.end_date_time);
  // Both items point to the one tea bill drawn in this call.
  EXPECT_EQ(g.tea_bill_id, "T_TEABILL-1");
  EXPECT_EQ(set.GratistConsumes[1].id, "T_GRATISTCONSUME-2");
  EXPECT_EQ(set.GratistConsumes[1].tea_bill_id, "T_TEABILL-1");
}

TEST_F(FreeItemsOfOpening, AnOpenTeaBillIsJoinedNotRenewed) {
  BillAssistDTO set;
  ASSERT_TRUE(AddTeaConsumeRows(Request(), true, "OPEN", At(10, 0), Drawer(), set));
  EXPECT_TRUE(set.TeaBill.id.empty());
  // Joining an open tea bill must not use up a key, so its counter has no entry at all.
  EXPECT_EQ(drawn_.count(store::kTeaBillCounter), 0u);
  for (const auto& g : set.GratistConsumes) EXPECT_EQ(g.tea_bill_id, "OPEN");
}

TEST_F(FreeItemsOfOpening, WithoutTeaBillsNoTeaBillKey) {
  BillAssistDTO set;
  // The setting wins over the open tea bill: although OPEN is passed in, the items are written
  // without any tea bill.
  ASSERT_TRUE(AddTeaConsumeRows(Request(), false, "OPEN", At(10, 0), Drawer(), set));
  EXPECT_TRUE(set.TeaBill.id.empty());
  ASSERT_EQ(set.GratistConsumes.size(), 2u);
  for (const auto& g : set.GratistConsumes) EXPECT_EQ(g.tea_bill_id, "");
}

TEST_F(FreeItemsOfOpening, NothingWithoutFreeItemsAndAFailedDrawEndsTheCall) {
  BillAssistDTO set;
  auto none = Request();
  none.gratist_consumes.clear();
  ASSERT_TRUE(AddTeaConsumeRows(none, true, "", At(10, 0), Drawer(), set));
  EXPECT_TRUE(set.TeaBill.id.empty());
  // Without free items the call succeeds before drawing any key, even though tea bills are in use.
  EXPECT_TRUE(drawn_.empty());
  // From here on the counter of the free items fails, and its error must come back to the caller
  // with its message unchanged.
  fail_ = store::kGratistConsumeCounter;
  auto r = AddTeaConsumeRows(Request(), true, "", At(10, 0), Drawer(), set);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "counter failed");
}

}  // namespace bill_query_test
}  // namespace spa::bill

namespace spa::bill {
namespace bill_query_test {

using store::Backend;

// The opening call's free items written through SaveBill on a real database: counters, the
// shop's tea bill setting, and a second order joining the tea bill still open.

class FreeItemsStored : public store::testing::StoreTest {
 protected:
  // Prepares the rows first and then saves them in a transaction of their own. The commit matters
  // for the next call, which has to find the tea bill that this one opened.
  void Write(const store::ReceiveDTO& dto) {
    // A new set for each call, so rows of an earlier order are not saved a second time.
    BillAssistDTO set;
    ASSERT_TRUE(AddTeaConsume(*db_, dto, set));
    auto tx = store::Tx::Begin(*db_);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(SaveBill(*tx, set));
    ASSERT_TRUE(tx->Commit());
  }
  // Both orders use the same bill id, which is what lets the second find the tea bill of the
  // first. The remark is left empty.
  store::ReceiveDTO Order(float amount) {
    store::ReceiveDTO d;
    d.id = "0101-00000001";
    d.shop_id = "0101";
    store::GratistConsumeDTO g;
    g.goods_id = "TEA1";
    g.amount = amount;
    d.gratist_consumes = {g};
    return d;
  }
};

TEST_P(FreeItemsStored, TeaBillOpensOnceAndItsItemsJoinIt) {
  // 02:00 UTC is 10:00 in the shop, the time expected in the tea bill below.
  app::ScopedClock clock(std::chrono::sys_days{std::chrono::year{2019} / 5 / 2} + std::chrono::hours(2));
  // Turns tea bills on for shop 0101. The test after this one leaves the row out and expects none.
  Exec("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES ('P1', 'IsUseTeaBill', '1', '0101')");
  Write(Order(2));
  Write(Order(1));
  // Two orders, but one open tea bill. The start is compared with a range of one second, so a
  // stored fraction does no harm.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_TEABILL WHERE F_ENDDATETIME IS NULL AND F_RECEIVEID = '0101-00000001' "
                  "AND F_STARTDATETIME >= '2019-05-02 10:00:00' AND F_STARTDATETIME < '2019-05-02 10:00:01'"),
            1);
  // The join finds both items, so each refers to a tea bill that really exists.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_GRATISTCONSUME g JOIN T_TEABILL t ON t.F_ID = g.F_TEABILLID "
                  "WHERE g.F_PRICE = 0 AND g.F_STATE = '正常' AND g.F_ENDDATETIME IS NULL"),
            2);
  // The ids are the shop and a running number. An empty remark is stored as NULL and not as empty
  // text.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_GRATISTCONSUME WHERE F_ID IN ('0101-00000001', '0101-00000002') "
                  "AND F_REMARK IS NULL"),
            2);
}

TEST_P(FreeItemsStored, WithoutTheSettingNoTeaBill) {
  Write(Order(2));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_TEABILL"), 0);
  // The free item itself is still saved; only its link to a tea bill is missing, and is stored as
  // NULL.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_GRATISTCONSUME WHERE F_TEABILLID IS NULL AND F_AMOUNT = 2"), 1);
}

// Only this fixture needs the backends; the tests before it work on values in memory.
SPA_STORE_BACKENDS(FreeItemsStored);

}  // namespace bill_query_test
}  // namespace spa::bill
