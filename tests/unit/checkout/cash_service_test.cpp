// Payments: the member card split, the request checks, the payment code check, and the
// façade against a SQLite database and the fake cloud, with a refresh that fails.
#include "checkout/cash_service.hpp"

#include <gtest/gtest.h>

#include "checkout/online_pay.hpp"
#include "cloud/transfer.hpp"
#include "core/cipher.hpp"
#include "store/tables/queue_parameter.hpp"
#include "../cloud/fake_cloud.hpp"
#include "../store/store_fixture.hpp"

namespace spa::checkout {
namespace cash_service_test {

// The payment is divided in the proportion of paid-in money to the balance: 50 from a balance of
// 80+20 gives 50*80/100 = 40 paid-in, and the remaining 10 is gift money.
TEST(MemberSplit, PaidInAndGiftMoney) {
  // The rows are filled by position, so the member order must match the columns: the four
  // arguments of SplitMemberMoney in call order, then the two expected parts.
  struct Case {
    const char* name;
    double money, fact_money, present_money, can_cost;
    double fact, present;
  } cases[] = {
      {"balance 100 as 80+20 paying 50 takes 40+10", 50, 80, 20, 100, 40, 10},
      {"balance 100 as 10+90 paying 100 takes 10+90", 100, 10, 90, 100, 10, 90},
      {"only paid-in money", 30, 100, 0, 100, 30, 0},
      {"only gift money", 30, 0, 100, 100, 0, 30},
      {"paid-in part capped by the paid-in money", 100, 66.67, 33.33, 100, 66.67, 33.33},
      {"cents stay whole", 33.3, 80, 20, 100, 26.64, 6.66},
  };
  for (const auto& c : cases) {
    auto s = SplitMemberMoney(c.money, c.fact_money, c.present_money, c.can_cost);
    // Amounts are compared in whole fen (40 is 4000), because a computed 33.3*80/100 need not be
    // the same double as the literal 26.64.
    EXPECT_EQ(Fen(s.fact), Fen(c.fact)) << c.name;
    EXPECT_EQ(Fen(s.present), Fen(c.present)) << c.name;
    // Rounding must not lose or gain a fen between the two parts: for 33.3 they are 2664 + 666 =
    // 3330.
    EXPECT_EQ(Fen(s.fact) + Fen(s.present), Fen(c.money)) << c.name;
  }
}

TEST(PaymentCheck, RefusesBadInput) {
  auto base = [](int op) {
    PaymentDTO d;
    d.operation_type = op;
    d.user_id = "admin";
    d.shop_id = "0101";
    return d;
  };
  struct Case {
    const char* name;
    PaymentDTO d;
    bool ok;
  };
  std::vector<Case> cases;
  // Each case changes its own fresh DTO from base(), so a field set for one case cannot carry over
  // into the next.
  auto add = [&](const char* name, int op, auto&& change, bool ok) {
    PaymentDTO d = base(op);
    change(d);
    cases.push_back({name, d, ok});
  };
  add("cash", kOpGeneral, [](PaymentDTO& d) { d.payment_type = "现金"; d.money = 0.01; }, true);
  add("cash of 0", kOpGeneral, [](PaymentDTO& d) { d.payment_type = "现金"; }, false);
  // 0.004 is not zero as a double but comes to 0 fen, so it must be refused like a payment of 0;
  // the -0.004 case checks the same from the other side.
  add("cash below half a fen", kOpGeneral, [](PaymentDTO& d) { d.payment_type = "现金"; d.money = 0.004; }, false);
  add("cash without kind", kOpGeneral, [](PaymentDTO& d) { d.money = 5; }, false);
  // The sign rule depends on the operation: cash and oddments may be negative, while credit,
  // online and member payments below zero are refused.
  add("cash handed back on a return", kOpGeneral, [](PaymentDTO& d) { d.payment_type = "现金"; d.money = -98; }, true);
  add("negative cash below half a fen", kOpGeneral,
      [](PaymentDTO& d) { d.payment_type = "现金"; d.money = -0.004; }, false);
  add("negative oddment", kOpOddment, [](PaymentDTO& d) { d.payment_type = "抹零"; d.money = -0.5; }, true);
  add("oddment of 0", kOpOddment, [](PaymentDTO& d) { d.payment_type = "抹零"; }, false);
  add("negative credit", kOpCredit, [](PaymentDTO& d) { d.money = -5; d.credit_user_id = "U"; }, false);
  add("negative online payment", kOpOnline,
      [](PaymentDTO& d) { d.money = -5; d.dynamic_id = "134567890123456789"; }, false);
  // operation_type is an optional, so reset() tests an absent operation and not a wrong number.
  add("no operation", kOpGeneral, [](PaymentDTO& d) { d.operation_type.reset(); }, false);
  add("no user", kOpOddment, [](PaymentDTO& d) { d.user_id.clear(); d.payment_type = "抹零"; d.money = 1; }, false);
  // The consume_id is filled in so that the 51 characters of the shop id are what gets this
  // request refused.
  add("shop id too long", kOpPresent,
      [](PaymentDTO& d) { d.shop_id = std::string(51, '1'); d.consume_id = "C1"; }, false);
  add("member without card", kOpMember, [](PaymentDTO& d) { d.money = 5; }, false);
  add("member negative", kOpMember, [](PaymentDTO& d) { d.money = -5; d.client_id = "M1"; }, false);
  add("credit", kOpCredit, [](PaymentDTO& d) { d.money = 5; d.credit_user_id = "U"; }, true);
  add("online of 0", kOpOnline, [](PaymentDTO& d) { d.dynamic_id = "134567890123456789"; }, false);
  add("discount 0", kOpDiscount, [](PaymentDTO& d) { d.discount_operation_type = 1; }, true);
  // The rebate range includes its end: 100 passes here, while 100.5 and -1 are refused below.
  add("discount 100", kOpDiscount, [](PaymentDTO& d) { d.discount_operation_type = 1; d.rebate = 100; }, true);
  add("discount 100.5", kOpDiscount, [](PaymentDTO& d) { d.discount_operation_type = 1; d.rebate = 100.5; }, false);
  add("discount -1", kOpDiscount, [](PaymentDTO& d) { d.discount_operation_type = 1; d.rebate = -1; }, false);
  add("discount kind 4", kOpDiscount, [](PaymentDTO& d) { d.discount_operation_type = 4; d.rebate = 90; }, false);
  add("present without item", kOpPresent, [](PaymentDTO&) {}, false);
  // CheckPayment answers with an empty text when the request is accepted and with the reason
  // otherwise, so the reason is printed when a case goes wrong.
  for (const auto& c : cases) EXPECT_EQ(CheckPayment(c.d).empty(), c.ok) << c.name << ": " << CheckPayment(c.d);

  // The limit itself is still allowed: 60 under a limit of 70 is refused, 70 is not.
  EXPECT_EQ(CheckRebateLimit(60, 70), kRebateBelowLimit);
  EXPECT_EQ(CheckRebateLimit(70, 70), "");
  EXPECT_EQ(CheckRebateLimit(10, 0), "");  // no limit set
}

// The number is the tenant code, the time as year to second, and a suffix that appears from the
// second order of the same second on. The suffix has at least two digits and grows when needed: 1
// gives 01, 100 gives 100.
TEST(PayLinkOrderID, TenantCodeThenShopTimeThenDigitsOnlyWithinOneSecond) {
  using namespace std::chrono;
  // The time is built from local_days, with no zone conversion, so the expected digits do not
  // depend on the time zone of the machine.
  const core::WallTime at(local_days{year{2026} / 3 / 1} + hours(9) + minutes(5) + seconds(7));
  struct Case {
    const char* name;
    const char* tenant;
    int same_second;
    const char* want;
  } cases[] = {
      {"the first of its second", "T001", 0, "T00120260301090507"},
      {"the second of that second", "T001", 1, "T0012026030109050701"},
      {"the hundredth", "T001", 99, "T0012026030109050799"},
      {"past two digits", "T001", 100, "T00120260301090507100"},
      {"no tenant code", "", 0, "20260301090507"},
  };
  for (const auto& c : cases) EXPECT_EQ(PayLinkOrderID(c.tenant, at, c.same_second), c.want) << c.name;
}

// A code needs 18 digits and a known start: 10, 13 and 15 are WeChat here and 28 is Alipay, while
// 16 and 20 are refused although their length is right.
TEST(PaymentCode, WeChatAlipayOrRefused) {
  struct Case {
    const char* code;
    int want;  // 1 WeChat, 0 Alipay, -1 refused
  } cases[] = {
      {"134567890123456789", 1}, {"104567890123456789", 1}, {"154567890123456789", 1},
      {"284567890123456789", 0}, {"13456789012345678", -1}, {"1345678901234567890", -1},
      {"204567890123456789", -1}, {"164567890123456789", -1}, {"13456789012345678x", -1}, {"", -1},
  };
  for (const auto& c : cases) {
    auto r = PayCodeIsWeChat(c.code);
    if (c.want < 0) {
      // The check must be fatal, because the next line reads error(), which a successful result
      // does not have.
      ASSERT_FALSE(r) << c.code;
      EXPECT_EQ(r.error().message, kPayCodeRefused) << c.code;
    } else {
      ASSERT_TRUE(r) << c.code;
      EXPECT_EQ(*r, c.want == 1) << c.code;
    }
  }
}

TEST(PaymentBody, MembersOfTheWrongKindMakeItUnreadable) {
  // A whole number is accepted for money, although the rebate further down shows that amounts may
  // have decimals; an operationType of 1.5 is refused.
  EXPECT_TRUE(ReadPaymentDTO(Json::parse(R"({"operationType":0,"money":5,"receives":[{"id":"B1","version":2}]})")));
  for (const char* body : {R"([])", R"({"money":"5"})", R"({"operationType":1.5})", R"({"receives":{}})",
                           R"({"receives":[{"id":1}]})", R"({"userId":7})"})
    EXPECT_FALSE(ReadPaymentDTO(Json::parse(body))) << body;
  auto d = ReadPaymentDTO(Json::parse(R"({"operationType":7,"rebate":85.5,"discountOperationType":1})"));
  ASSERT_TRUE(d);
  EXPECT_EQ(*d->operation_type, 7);
  EXPECT_EQ(d->rebate, 85.5);
}

constexpr const char* kSecret = "unit-app-secret";

// The façade on SQLite with the fake cloud as the membership service; the refresh fails.
class CashServiceTest : public ::testing::Test {
 protected:
  // One fake server serves the whole suite; SetUp resets it so that scripts and recorded requests
  // do not leak between tests.
  static void SetUpTestSuite() { fake_ = new cloud::testing::FakeCloud(); }
  static void TearDownTestSuite() { delete fake_; }

  void SetUp() override {
    ASSERT_TRUE(fake_->Ok());
    fake_->Reset();
    // This setting belongs to the process and not to the fixture, which is why TearDown sets it
    // again.
    cloud::SetDefaultCaFile(fake_->CaFile());
    path_ = store::testing::TempDbPath();
    auto db = store::Database::OpenSqlite(path_.string());
    ASSERT_TRUE(db) << db.error().message;
    db_ = *db;
    // This row points the member service at the fake cloud. Its /member/ part is why the scripted
    // paths begin with /member/v2.
    store::WorkerQueuePara p;
    p.id = "OnlineMemberServiceURI";
    p.value = fake_->Base() + "/member/";
    p.shop_id = "0101";
    p.key = "uri-0101";
    ASSERT_TRUE(store::WorkerQueueParaTable().Save(*db_, p));
    // The bill starts at version 0, and a payment must name that version to be accepted.
    Exec("INSERT INTO T_RECEIVE (F_ID, F_SHOPID, F_AMOUNT, F_VERSION) VALUES ('B1', '0101', 1, 0)");
    // The refresh callback records the request before it fails, so tests can tell a refresh that
    // was tried and failed from one that was not tried.
    service_.emplace(db_, nullptr,
                     [this](const RefreshBillsRequest& r) -> Result<void> {
                       refreshed_.push_back(r);
                       return Fail(Error::Database("refresh failed"));
                     },
                     CashServiceOptions{kSecret, "", "", ""});
  }
  // The service is destroyed before the fixture gives up its database handle, and the files go
  // last, including those SQLite may keep beside the database.
  void TearDown() override {
    service_.reset();
    db_.reset();
    cloud::SetDefaultCaFile("");
    for (const char* s : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path_.string() + s);
  }
  void Exec(const std::string& sql) {
    auto s = db_->Acquire();
    ASSERT_TRUE(s);
    ASSERT_TRUE(store::Guard([&] { **s << sql; }));
  }
  // The version is the one the caller believes bill B1 has; passing another than the stored one
  // makes the request stale.
  PaymentDTO Pay(int op, int version) {
    PaymentDTO d;
    d.operation_type = op;
    d.user_id = "admin";
    d.shop_id = "0101";
    d.receives = {{"B1", version}};
    d.token = "tok";
    return d;
  }

  static cloud::testing::FakeCloud* fake_;
  std::filesystem::path path_;
  std::shared_ptr<store::Database> db_;
  std::optional<CashService> service_;
  std::vector<RefreshBillsRequest> refreshed_;
};

cloud::testing::FakeCloud* CashServiceTest::fake_ = nullptr;

TEST_F(CashServiceTest, ADebitedMemberPaymentSucceedsWhenTheRefreshFails) {
  // The balance is 80 paid-in plus 20 gift money, so the payment of 50 below must be stored as 40
  // + 10. Rates of 100 keep a discount line out of the result.
  Json member = {{"id", "M1"}, {"state", "正常"}, {"canCostMoney", 100}, {"factMoney", 80}, {"presentMoney", 20},
                 {"goodsRebate", 100}, {"serveRebate", 100}, {"goodsRebate1", 100}, {"serveRebate1", 100},
                 {"serveRebate2", 100}, {"serveRebate3", 100}};
  fake_->Script("GET", "/member/v2/client/v/M1", Json::array({cloud::testing::FakeCloud::Answer(200, member)}));
  fake_->Script("POST", "/member/v2/client/prepay", Json::array({cloud::testing::FakeCloud::Answer(200, Json::object())}));
  auto d = Pay(kOpMember, 0);
  d.client_id = "M1";
  d.money = 50;
  auto r = service_->AppendPayment(d);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(refreshed_.size(), 1u);
  EXPECT_EQ(refreshed_[0].receive_ids, std::vector<std::string>{"B1"});
  EXPECT_EQ(refreshed_[0].shop_id, "0101");
  // The lines are read back through the service, which shows that the payment was kept although
  // the refresh failed after it.
  auto lines = service_->GetPayments({"B1"});
  ASSERT_EQ(lines.size(), 1u);  // all rates 100: no member discount line
  EXPECT_EQ(lines[0].available, 1);
  EXPECT_EQ(lines[0].name, kMemberPaid);
  EXPECT_EQ(Fen(lines[0].client_fact_money), 4000);
  EXPECT_EQ(Fen(lines[0].client_present_money), 1000);
}

TEST_F(CashServiceTest, AFailedPaymentIsNotRefreshedAndAFailedRefreshDoesNotFailAPayment) {
  // Version 3 does not match the stored 0, so the payment is refused and the refresh callback must
  // not run.
  auto stale = Pay(kOpGeneral, 3);
  stale.payment_type = "现金";
  stale.money = 5;
  ASSERT_FALSE(service_->AppendPayment(stale));
  EXPECT_TRUE(refreshed_.empty());
  // The refused attempt left the bill at version 0, so the same payment with the right version now
  // goes through.
  auto cash = Pay(kOpGeneral, 0);
  cash.payment_type = "现金";
  cash.money = 5;
  EXPECT_TRUE(service_->AppendPayment(cash));
  EXPECT_EQ(refreshed_.size(), 1u);
}

}  // namespace cash_service_test
}  // namespace spa::checkout
