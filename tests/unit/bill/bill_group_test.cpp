// Groups, room and hand brand changes and combination: the common check of the named bills as
// a table of cases; then the operations on both backends, including a bill changed between
// the check and the write, which the guarded rewrite inside the transaction refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/clock.hpp"
#include "bill/bill_group_service.hpp"
#include "store/tables/bill.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::bill {
namespace bill_group_test {

using namespace std::chrono_literals;
using store::Backend;

// Builds a bill row from the fields these cases vary. The defaults give an open bill of shop 0101
// with no group and no payment order. The optional arguments are positional strings, with the
// payment order before the group, so Bill("B2", 1, "P1", "G1") has pay id P1 and group G1;
// swapping them still compiles.
store::Receive Bill(std::string id, int version, std::string pay = "", std::string group = "",
                    std::string checkout = "", std::string shop = "0101") {
  store::Receive r;
  r.id = std::move(id);
  r.version = version;
  r.pay_id = std::move(pay);
  r.join_id = std::move(group);
  r.checkout_id = std::move(checkout);
  r.shop_id = std::move(shop);
  return r;
}

// One row of the table below. The refs are what the caller claims, each an id with the version
// last seen, and the bills are what the read returned, so a mismatch between the two lists is what
// most refusals come from. The expected pay_id and group_id are compared only when error is empty.
struct ListCase {
  const char* name;
  std::vector<store::BillReceiveDTO> refs;
  std::vector<store::Receive> bills;  // as read
  bool check_group;
  std::string shop;
  std::string error;  // empty: passes
  std::string pay_id;
  std::string group_id;
};

// Runs the check on hand-made rows, with no database.
TEST(CheckReceiveList, Cases) {
  // The same message answers a named bill without a row, an empty list and a bill of another shop,
  // so a caller cannot tell them apart. Stale means the versions differ: B2 is named at 2 but was
  // read at 3. With check_group false, two different groups pass and the first one found, G1, is
  // still reported.
  const std::vector<ListCase> cases = {
      {"two open bills without group or payment order pass", {{"B1", 1}, {"B2", 3}}, {Bill("B1", 1), Bill("B2", 3)},
       true, "0101", "", "", ""},
      {"the first pay id and group found are the references", {{"B1", 1}, {"B2", 1}},
       {Bill("B1", 1), Bill("B2", 1, "P1", "G1")}, true, "0101", "", "P1", "G1"},
      {"a stale version", {{"B1", 1}, {"B2", 2}}, {Bill("B1", 1), Bill("B2", 3)}, true, "0101",
       "接待单信息变更过，请重新加载", "", ""},
      {"two payment orders", {{"B1", 1}, {"B2", 1}}, {Bill("B1", 1, "P1"), Bill("B2", 1, "P2")}, false, "0101",
       "接待单存在不同支付订单信息，不能操作", "", ""},
      {"two groups", {{"B1", 1}, {"B2", 1}}, {Bill("B1", 1, "", "G1"), Bill("B2", 1, "", "G2")}, true, "0101",
       "不同团体订单信息，不能操作", "", ""},
      {"two groups pass when the group is not checked", {{"B1", 1}, {"B2", 1}},
       {Bill("B1", 1, "", "G1"), Bill("B2", 1, "", "G2")}, false, "0101", "", "", "G1"},
      {"a settled bill", {{"B1", 1}, {"B2", 1}}, {Bill("B1", 1), Bill("B2", 1, "", "", "CK1")}, true, "0101",
       "已结账单不能进行此操作", "", ""},
      {"an empty list", {}, {}, true, "0101", "接待单不存在", "", ""},
      {"no bill found", {{"B8", 0}, {"B9", 0}}, {}, true, "0101", "接待单不存在", "", ""},
      {"one of the bills unknown", {{"B1", 1}, {"B9", 0}}, {Bill("B1", 1)}, true, "0101", "接待单不存在", "", ""},
      {"a bill of another shop", {{"B1", 1}}, {Bill("B1", 1, "", "", "", "0202")}, true, "0101", "接待单不存在", "", ""},
      {"without a shop named, the bills share one", {{"B1", 1}, {"B2", 1}},
       {Bill("B1", 1), Bill("B2", 1, "", "", "", "0202")}, true, "", "接待单不存在", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = CheckReceiveList(c.refs, c.bills, c.check_group, c.shop);
    if (!c.error.empty()) {
      // ASSERT leaves the whole test here, so an unexpected pass never reaches error() on a result
      // that holds a value. The remaining rows are then not run.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.error);
      // A refused check has no value, so the comparisons below must be skipped.
      continue;
    }
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->pay_id, c.pay_id);
    EXPECT_EQ(r->group_id, c.group_id);
    EXPECT_EQ(r->receives.size(), c.bills.size());
    // Holds because every passing row uses bills of the default shop. A new passing row with bills
    // of another shop would need its own expected shop.
    EXPECT_EQ(r->shop_id, "0101");
  }
}

// Runs the service against a seeded database and records what it reports through its two
// callbacks. The tests then compare the stored rows, the change log and the recorded notices.
class BillGroupTest : public store::testing::StoreTest {
 protected:
  // Shop 0101: rooms R1 (101), R2 (102), R3 (201); hand brands HB1..HB4 (show 1..4). B1 in R1 on
  // HB1 and B2 in R2 on HB2, both open at version 1.
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be tested
    // here before any statement is run on a database that may not be ready.
    if (HasFatalFailure()) return;
    // R3 is the one free room, with nobody checked in. R1 and R2 each hold exactly one bill, so
    // moving that bill away must free the room.
    Exec("INSERT INTO T_ROOM (F_ID, F_STATE, F_AMOUNT, F_CHECKINAMOUNT, F_SHOPID, F_SHOWID, F_ISDIRTY) VALUES "
         "('R1', '使用中', 2, 1, '0101', '101', 0), ('R2', '使用中', 2, 1, '0101', '102', 0), "
         "('R3', '空闲', 4, 0, '0101', '201', 0)");
    Exec("INSERT INTO T_HANDBRAND (F_ID, F_SHOWID, F_SHOPID) VALUES ('HB1', '1', '0101'), ('HB2', '2', '0101'), "
         "('HB3', '3', '0101'), ('HB4', '4', '0101')");
    // The group, payment order and checkout columns are left out and stay NULL. The counts on
    // F_JOINID IS NULL below depend on that.
    Exec("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_ROOMID, F_HANDBRANDID, F_AMOUNT, F_VERSION) VALUES "
         "('B1', '0101', 'R1', 'HB1', 1, 1), ('B2', '0101', 'R2', 'HB2', 1, 1)");
    // The service is built here rather than with the fixture because it needs db_ after the base
    // SetUp has run. Both callbacks only record their arguments, so the tests can check how often
    // and with what they were called.
    service_.emplace(
        db_, [this](const std::string& shop) { regenerations_.push_back(shop); },
        [this](const std::string& shop, int flags) { notices_.push_back({shop, flags}); });
  }

  // Reads one text value. SOCI throws when a NULL is fetched without an indicator, so one is
  // bound, and a NULL comes back as an empty string. A caller therefore cannot tell NULL from
  // stored empty text.
  std::string Text(const std::string& sql) {
    std::string v;
    soci::indicator ind = soci::i_ok;
    auto s = db_->Acquire();
    EXPECT_TRUE(s);
    auto r = store::Guard([&] { **s << sql, soci::into(v, ind); });
    EXPECT_TRUE(r) << r.error().message;
    return ind == soci::i_ok ? v : "";
  }
  // Counts every change-log row. An unchanged count after a refusal shows that the refused call
  // left no log entry behind.
  long long Logs() { return Count("SELECT COUNT(*) FROM T_UPDATELOG"); }

  // Sets the application clock to 06:30 UTC on 1 March 2026 for the life of the fixture, so logged
  // times do not depend on the day the test runs.
  app::ScopedClock clock_{std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 6h + 30min};
  std::optional<BillGroupService> service_;
  std::vector<std::string> regenerations_;
  // One shop and flags pair for each notice, in the order sent.
  std::vector<std::pair<std::string, int>> notices_;
};

// Follows one group from creation to dissolution. The versions named in each later call are the
// ones left by the step before, so the steps cannot be reordered.
TEST_P(BillGroupTest, GroupWithNewHandBrandsThenUngroup) {
  // One hand brand without a bill plus two existing bills: the service must open a bill for HB3
  // and put all three into the same group.
  GroupReceiveDTO d{{"HB3"}, {{"B1", 1}, {"B2", 1}}, "前台", "0101"};
  auto group = service_->GroupReceive(d);
  ASSERT_TRUE(group) << group.error().message;
  // The returned id is the one stored in F_JOINID, as the next count confirms.
  EXPECT_EQ(*group, "-000001");
  // Three members: B1, B2 and the bill opened for HB3.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_JOINID = '-000001' AND F_CHECKOUTID IS NULL"), 3);
  // A bill opened by grouping starts at version 0, for one guest and without a room, unlike the
  // seeded bills, which start at 1.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_HANDBRANDID = 'HB3' AND F_ROOMID IS NULL AND "
                  "F_VERSION = 0 AND F_AMOUNT = 1 AND F_ID = '0101-00000001'"),
            1);
  // Joining rewrites the bill and raises its version from 1 to 2, so whoever still holds version 1
  // must reload.
  EXPECT_EQ(Count("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = 'B1'"), 2);
  // Existing bills and newly opened ones are logged under different operation names: two rows here
  // and one in the next check, three in all.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '组团'"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '组团开单' AND F_KEYID = '0101-00000001' AND "
                  "F_REMARK = '接待单[0101-00000001]加入团体:-000001'"),
            1);
  // All three log rows carry one and the same time, so the entries of one operation can be read as
  // a unit.
  EXPECT_EQ(Count("SELECT COUNT(DISTINCT F_DATETIME) FROM T_UPDATELOG"), 1);
  // One notice for the whole operation, not one for each bill.
  EXPECT_EQ(notices_, (std::vector<std::pair<std::string, int>>{{"0101", 1}}));

  // The new bill's hand brand is now in use.
  auto again = service_->GroupReceive(GroupReceiveDTO{{"HB3"}, {}, "前台", "0101"});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "不能绑定到已使用的手牌");
  // HB9 was never seeded. An unknown hand brand gets a different message from one that is in use.
  auto unknown = service_->GroupReceive(GroupReceiveDTO{{"HB9"}, {}, "前台", "0101"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message, "请选择正确的手牌号");

  // Names version 2 for both bills, which is what the grouping left them at.
  auto cancel = service_->CancelGroupReceive(GroupReceiveDTO{{}, {{"B1", 2}, {"B2", 2}}, "前台", "0101"});
  ASSERT_TRUE(cancel) << cancel.error().message;
  // Only the two named bills leave. The bill opened for HB3 was not named and stays in the group,
  // so two of the three rows have no group.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_JOINID IS NULL"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '取消组团' AND F_REMARK LIKE '%离开团体:-000001'"),
            2);
  // B1 is at version 3 after joining and leaving. Naming the current version makes sure the
  // refusal is about the missing group and not about a stale bill.
  auto not_group = service_->CancelGroupReceive(GroupReceiveDTO{{}, {{"B1", 3}}, "前台", "0101"});
  ASSERT_FALSE(not_group);
  EXPECT_EQ(not_group.error().message, "非团体单，不能进行取消组团操作");
}

// Covers the gap between the check and the write, which the table of CheckReceiveList cannot reach
// because it works on rows already read.
TEST_P(BillGroupTest, ABillChangedAfterTheCheckAbortsTheWrite) {
  // Each change-log row written inside the transaction raises B2's version behind the
  // operation's back, after its check passed: the guarded rewrite of B2 must fail.
  Exec("CREATE TRIGGER TR_TEST_BUMP AFTER INSERT ON T_UPDATELOG BEGIN "
       "UPDATE T_RECEIVE SET F_VERSION = F_VERSION + 1 WHERE F_ID = 'B2'; END");
  // The check sees B2 at version 1 and passes. The first log row then fires the trigger and B2
  // becomes 2, so a rewrite that expects version 1 no longer matches it and the operation fails.
  auto group = service_->GroupReceive(GroupReceiveDTO{{}, {{"B1", 1}, {"B2", 1}}, "前台", "0101"});
  ASSERT_FALSE(group);
  EXPECT_EQ(group.error().message, "接待单信息变更过，请重新加载");
  // Version 1 is still right for both bills, because the failed grouping was rolled back together
  // with the trigger's own update.
  auto moved = service_->ChangeReceive(ReceiveChangeDTO{{{"B1", 1}, {"B2", 1}}, kChangeRoom, "R3", "前台", "0101"});
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message, "接待单信息变更过，请重新加载");
  // Both bills are back in their own rooms, ungrouped and at version 1. For B2 this also shows
  // that the bump made by the trigger did not survive.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_JOINID IS NULL AND F_VERSION = 1 AND "
                  "((F_ID = 'B1' AND F_ROOMID = 'R1') OR (F_ID = 'B2' AND F_ROOMID = 'R2'))"),
            2);
  // The log rows that fired the trigger were written in the same transaction, so they are gone
  // too.
  EXPECT_EQ(Logs(), 0);
  EXPECT_TRUE(notices_.empty());
  EXPECT_EQ(Text("SELECT F_STATE FROM T_ROOM WHERE F_ID = 'R3'"), "空闲");
}

// Moves both bills in one call, so the service has to update three rooms: two that become empty
// and one that becomes occupied.
TEST_P(BillGroupTest, MoveTwoRoomsIntoOneFreesBoth) {
  auto r = service_->ChangeReceive(ReceiveChangeDTO{{{"B1", 1}, {"B2", 1}}, kChangeRoom, "R3", "前台", "0101"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_ROOMID = 'R3' AND F_VERSION = 2"), 2);
  // R1 and R2 each lose their only bill and become free; R3 goes from free to in use.
  EXPECT_EQ(Text("SELECT F_STATE FROM T_ROOM WHERE F_ID = 'R1'"), "空闲");
  EXPECT_EQ(Text("SELECT F_STATE FROM T_ROOM WHERE F_ID = 'R2'"), "空闲");
  EXPECT_EQ(Text("SELECT F_STATE FROM T_ROOM WHERE F_ID = 'R3'"), "使用中");
  // The log holds the numbers shown to staff, not the row keys: F_ROOMID is 201 for room R3, and
  // the remark names the old and the new room, such as 101->201 for B1.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '换房间' AND F_ROOMID = '201' AND "
                  "((F_KEYID = 'B1' AND F_REMARK = '房间[101->201]' AND F_HANDBRANDID = '1') OR "
                  "(F_KEYID = 'B2' AND F_REMARK = '房间[102->201]' AND F_HANDBRANDID = '2'))"),
            2);
  // B1 is named at its new version 2, so the only thing left to refuse is that it already is in
  // R3.
  auto same = service_->ChangeReceive(ReceiveChangeDTO{{{"B1", 2}}, kChangeRoom, "R3", "前台", "0101"});
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error().message, "同一房间无需转房");
}

// The refusals come first and the one allowed change last, because every case relies on B1 still
// being at version 1 on HB1.
TEST_P(BillGroupTest, HandBrandChangeAndItsRefusals) {
  struct Case {
    const char* name;
    ReceiveChangeDTO dto;
    const char* error;
  };
  // Each row breaks one rule and leaves the rest of the request valid. The operation code 7 in the
  // last row is neither a room change nor a hand brand change.
  const std::vector<Case> refusals = {
      {"its own hand brand", {{{"B1", 1}}, kChangeHandBrand, "HB1", "u", "0101"}, "同一手牌无需重复绑定"},
      {"another bill's hand brand", {{{"B1", 1}}, kChangeHandBrand, "HB2", "u", "0101"}, "不能绑定到已使用的手牌"},
      {"two bills", {{{"B1", 1}, {"B2", 1}}, kChangeHandBrand, "HB3", "u", "0101"}, "多个接待单不允许绑定同一手牌"},
      {"an unknown hand brand", {{{"B1", 1}}, kChangeHandBrand, "HB9", "u", "0101"}, "请选择正确的手牌号"},
      {"an unknown room", {{{"B1", 1}}, kChangeRoom, "R9", "u", "0101"}, "请选择正确的房间号"},
      {"an empty list", {{}, kChangeRoom, "R3", "u", "0101"}, "接待单不存在"},
      {"an unknown operation", {{{"B1", 1}}, 7, "R3", "u", "0101"}, "参数不正确"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    auto r = service_->ChangeReceive(c.dto);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.error);
  }
  // Checked once for all the refusals. It must stand before the successful change, which writes a
  // log row of its own.
  EXPECT_EQ(Logs(), 0);
  auto r = service_->ChangeReceive(ReceiveChangeDTO{{{"B1", 1}}, kChangeHandBrand, "HB3", "u", "0101"});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(Text("SELECT F_HANDBRANDID FROM T_RECEIVE WHERE F_ID = 'B1'"), "HB3");
  // The remark and the hand brand column use shown numbers, so HB1 to HB3 reads 1->3. The room
  // column keeps 101, since the bill did not move.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '换手牌' AND F_REMARK = '手牌[1->3]' AND "
                  "F_ROOMID = '101' AND F_HANDBRANDID = '3'"),
            1);
}

// Merges B1 into B2 while the guest keeps the hand brand, which means a replacement bill has to be
// opened for it. The second half uses the state this leaves to test the refusals.
TEST_P(BillGroupTest, CombineKeepingTheHandBrands) {
  // Gives the target a group and a payment order, so that their passing to B1 can be seen. The
  // direct update does not raise the version, and B2 can still be named at 1.
  Exec("UPDATE T_RECEIVE SET F_JOINID = 'G7', F_PAYID = 'P7' WHERE F_ID = 'B2'");
  CombinationReceiveDTO d{{{"B1", 1}}, {"B2", 1}, true, "u", "0101"};
  auto r = service_->CombinationReceive(d);
  ASSERT_TRUE(r) << r.error().message;
  // The merged bill gives up its room and hand brand, takes over G7 and P7 from B2, and moves to
  // version 2.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_ID = 'B1' AND F_ROOMID IS NULL AND F_HANDBRANDID IS NULL AND "
                  "F_JOINID = 'G7' AND F_PAYID = 'P7' AND F_VERSION = 2"),
            1);
  EXPECT_EQ(Count("SELECT F_VERSION FROM T_RECEIVE WHERE F_ID = 'B2'"), 1) << "held, not rewritten";
  // A new bill on B1's hand brand in B1's room, which stays in use.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_RECEIVE WHERE F_HANDBRANDID = 'HB1' AND F_ROOMID = 'R1' AND F_JOINID IS NULL "
                  "AND F_ID = '0101-00000001'"),
            1);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_OPERATION = '转单开单' AND "
                  "F_REMARK = '转单保留手牌开新接待单[0101-00000001]'"),
            1);
  // B1 has left the room, but the replacement bill now occupies it, so the room must not be freed.
  EXPECT_EQ(Text("SELECT F_STATE FROM T_ROOM WHERE F_ID = 'R1'"), "使用中");

  struct Case {
    const char* name;
    CombinationReceiveDTO dto;
    const char* error;
  };
  // Settles the replacement bill to get a checked-out target. Its version remains 0, so the case
  // below names it correctly and is refused for the settlement alone.
  Exec("UPDATE T_RECEIVE SET F_CHECKOUTID = 'CK' WHERE F_ID = '0101-00000001'");
  // B1 is named at version 2 throughout, as the merge left it. Problems with the target have their
  // own messages: B2 is at version 1, so naming it at 0 is reported as a stale new bill, while a
  // missing old bill gets the general message.
  const std::vector<Case> refusals = {
      {"no new bill", {{{"B1", 2}}, {"", 0}, false, "u", "0101"}, "新接待单不存在"},
      {"an unknown new bill", {{{"B1", 2}}, {"B9", 0}, false, "u", "0101"}, "新接待单不存在"},
      {"a stale new bill", {{{"B1", 2}}, {"B2", 0}, false, "u", "0101"}, "新接待单信息变更过，请重新加载"},
      {"a settled new bill", {{{"B1", 2}}, {"0101-00000001", 0}, false, "u", "0101"}, "已结账单不能进行此操作"},
      {"into itself", {{{"B1", 2}}, {"B1", 2}, false, "u", "0101"}, "接待单不能转入自身"},
      {"no old bill", {{}, {"B2", 1}, false, "u", "0101"}, "接待单不存在"},
  };
  // The successful merge has already logged rows, so the refusals are measured against this count
  // instead of zero.
  const long long logs = Logs();
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    auto x = service_->CombinationReceive(c.dto);
    ASSERT_FALSE(x);
    EXPECT_EQ(x.error().message, c.error);
  }
  EXPECT_EQ(Logs(), logs);
}

// Instantiates the parameterized tests for the store backends; without it the TEST_P bodies above
// would not be run.
SPA_STORE_BACKENDS(BillGroupTest);

}  // namespace bill_group_test
}  // namespace spa::bill
