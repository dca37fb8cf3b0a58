// Online payment orders against the fake payment gateway over real HTTPS and a real SQLite
// database: the charge, the watcher's steps (run by hand, with the clock set by the test),
// settling, removing, refunding and giving up.
#include "checkout/online_pay.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <tuple>

#include "../cloud/fake_cloud.hpp"
#include "../store/store_fixture.hpp"
#include "app/log.hpp"
#include "core/cipher.hpp"
#include "core/sign.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/queue_parameter.hpp"
#include "store/tables/supplement.hpp"
#include "store/tables/vop_pay_pro.hpp"

namespace spa::checkout {
namespace online_pay_test {

using cloud::testing::FakeCloud;
using namespace std::chrono_literals;

// The gateway address is enciphered with this secret and the journal files are opened with it, so
// the context must carry the same value.
constexpr const char* kSecret = "app-secret-1";
// Requests are signed with this key, and the restart test searches the journal file for it, so it
// has to be a text that would not turn up there by chance.
constexpr const char* kKey = "terminal-key-77aa";
constexpr const char* kShop = "0101";
// Starts with 13, so orders made with it are WeChat payments, sent as payway 1.
constexpr const char* kWeChatCode = "134567890123456789";

// An answer has two result codes: the outer one stays at 200 for the envelope, while the inner one
// tells how the request itself went. The text in des is what a refused charge or refund hands to
// the caller as its error.
Json Business(const std::string& body_code, const Json& data, const std::string& des = "") {
  return Json{{"result_code", "200"},
              {"body", {{"result_code", body_code}, {"error_code_des", des}, {"data", data}}}};
}
// status tells how the question went and order_status what became of the order, so SUCCESS alone
// does not mean paid: SUCCESS with CLOSED is a failed payment.
Json QueryAnswer(const std::string& status, const std::string& order_status) {
  return FakeCloud::Answer(200, Business("SUCCESS", Json{{"status", status}, {"order_status", order_status}}));
}

class OnlinePay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake_ = new FakeCloud(); }
  static void TearDownTestSuite() { delete fake_; }

  void SetUp() override {
    ASSERT_TRUE(fake_->Ok());
    fake_->Reset();
    path_ = store::testing::TempDbPath();
    auto db = store::Database::OpenSqlite(path_.string());
    ASSERT_TRUE(db) << db.error().message;
    db_ = *db;
    // The address is stored enciphered, as the service expects it; the tests that call Refund or
    // ReleaseForCancel pass the same enciphered form and not the plain address.
    auto base = core::LegacyEncryStr(fake_->Base(), kSecret);
    ASSERT_TRUE(base);
    Param("VopPayBaseURI", *base);
    // The tenant code becomes the start of the order numbers (T001-0101-), and the tenant id is
    // stored with the order as its pay company.
    Param("OnlineDestineTenantCode", "T001");
    Param("OnlineDestineTenantID", "TENANT-9");

    // The watcher and the test share this one object. That is why a test can still install a
    // journal or change watch_for after the watcher has been built below.
    ctx_ = std::make_shared<OnlinePayContext>();
    ctx_->pool = db_;
    ctx_->app_secret = kSecret;
    ctx_->ca_file = fake_->CaFile();
    // Kept short so that the answers scripted with a delay of 3 or 4 run into the time-out without
    // slowing the suite much.
    ctx_->gateway_timeout = 1500ms;
    // Nothing runs by itself: a job is only stored under its name, together with the delay asked
    // for, until a test runs it. Scheduling the same name again replaces the stored job, so each
    // name has at most one.
    ctx_->schedule = [this](const std::string& name, std::chrono::milliseconds delay, std::function<void()> action) {
      jobs_[name] = {delay, std::move(action)};
    };
    // The payload is parsed so that tests compare its content and not the order or spacing of its
    // text.
    ctx_->publish = [this](std::string_view topic, std::string_view payload) {
      published_.push_back({std::string(topic), Json::parse(payload)});
    };
    watcher_ = std::make_shared<OnlinePayWatcher>(ctx_);
  }
  void TearDown() override {
    watcher_.reset();
    db_.reset();
    // SQLite may leave companion files beside the database, so each name is tried; removing a file
    // that does not exist is not an error.
    for (const char* s : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path_.string() + s);
  }

  // The key combines name and shop, so a second call for the same name replaces the value. Tests
  // use this to exchange the gateway address.
  void Param(const std::string& name, const std::string& value) {
    store::WorkerQueuePara p;
    p.id = name;
    p.value = value;
    p.shop_id = kShop;
    p.key = name + "-" + kShop;
    ASSERT_TRUE(store::WorkerQueueParaTable().Save(*db_, p));
  }
  // The line starts as pending, with available 0, and becomes 1 once its order is paid. The amount
  // 0.29 is a useful one: 0.29*100 is slightly below 29 in binary, so cutting off the decimals
  // would send 28 fen.
  void Line(const std::string& id) {
    store::ProPaymentList l;
    l.id = id;
    l.shop_id = kShop;
    l.money = 0.29;
    l.available = 0;
    ASSERT_TRUE(store::SaveProPaymentList(*db_, l));
  }
  // key_id ties the order to its payment line. The order number is left empty, because AppendOrder
  // fills it into this DTO and the tests read it from there.
  VopPayProDTO Order(int type, const std::string& key_id) {
    VopPayProDTO d;
    d.user_id = "U1";
    d.shop_id = kShop;
    d.type = type;
    d.terminal_sn = "SN1";
    d.terminal_key = kKey;
    d.dynamic_id = kWeChatCode;
    d.money = 0.29;
    d.key_id = key_id;
    return d;
  }
  // Runs the order's pending job once and returns the delay it was scheduled with.
  std::chrono::milliseconds RunJob(const std::string& order_id) { return RunNamed(OnlinePayWatcher::JobName(order_id)); }
  // A refund is scheduled under its own name, so the job of an order and the job of its refund can
  // wait side by side.
  std::chrono::milliseconds RunRefundJob(const std::string& order_id) {
    return RunNamed(OnlinePayWatcher::RefundJobName(order_id));
  }
  // Runs a stored job and returns the delay it had been scheduled with, which was decided by the
  // step before it. A missing job is reported and gives a delay of 0.
  std::chrono::milliseconds RunNamed(const std::string& name) {
    auto it = jobs_.find(name);
    EXPECT_NE(it, jobs_.end()) << name;
    if (it == jobs_.end()) return {};
    auto [delay, action] = std::move(it->second);
    // The entry must go before the action runs: the action may schedule the next question under
    // the same name, and erasing afterwards would remove that new job.
    jobs_.erase(it);
    action();
    return delay;
  }
  // Collects the bodies sent to one path since the last Reset, in the order of the recorded
  // requests.
  std::vector<Json> Bodies(const std::string& path) {
    std::vector<Json> out;
    for (const auto& r : fake_->Requests())
      if (r["path"] == path) out.push_back(Json::parse(r["body"].get<std::string>()));
    return out;
  }

  static inline FakeCloud* fake_ = nullptr;
  std::filesystem::path path_;
  std::shared_ptr<store::Database> db_;
  std::shared_ptr<OnlinePayContext> ctx_;
  std::shared_ptr<OnlinePayWatcher> watcher_;
  // The pending jobs by name. An empty map is how the tests see that nothing is being followed any
  // more.
  std::map<std::string, std::pair<std::chrono::milliseconds, std::function<void()>>> jobs_;
  std::vector<std::pair<std::string, Json>> published_;
};

// Both the length and the first two digits count: 25 is refused at the full 18 digits, and 13 is
// refused when a digit is missing or added.
TEST(PayCode, ProviderByTheFirstTwoDigits) {
  struct Case {
    const char* code;
    int want;  // 1 WeChat, 0 Alipay, -1 refused
  } cases[] = {{"134567890123456789", 1}, {"104567890123456789", 1}, {"154567890123456789", 1},
               {"284567890123456789", 0}, {"254567890123456789", -1}, {"16456789012345678", -1},
               {"13456789012345678", -1}, {"1345678901234567890", -1}, {"13456789012345678x", -1}, {"", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto r = PayCodeIsWeChat(c.code);
    if (c.want < 0) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, kPayCodeRefused);
    } else {
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, c.want == 1);
    }
  }
}

TEST_F(OnlinePay, ChargePaidAfterTwoInProgressAnswersMakesTheLineEffective) {
  Line("L1");
  fake_->Script("POST", "/api/spay/v1/scanpay",
                Json::array({FakeCloud::Answer(200, Business("IN_PROGRESS", Json{{"status", "IN_PROG"}}))}));
  // The answers are used up in this order, one for each job run below: two leave the order open
  // and the third settles it.
  fake_->Script("POST", "/api/spay/v1/query",
                Json::array({QueryAnswer("IN_PROG", ""), QueryAnswer("IN_PROG", ""), QueryAnswer("SUCCESS", "PAID")}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  // rfind with position 0 matches only at the start, so this tests the prefix; the rest of the
  // number varies.
  EXPECT_EQ(dto.vop_pay_order_id.rfind("T001-0101-", 0), 0u) << dto.vop_pay_order_id;
  EXPECT_TRUE(dto.is_wx_pay);

  auto row = store::GetVopPayPro(*db_, dto.vop_pay_order_id);
  ASSERT_TRUE(row) << row.error().message;
  // The row is stored as CREATED and stays so while the gateway has not given a final answer.
  EXPECT_EQ(row->state, "CREATED");
  EXPECT_EQ(row->pay_type, "微信");
  EXPECT_EQ(row->pay_company, "TENANT-9");
  EXPECT_EQ(row->key_id, "L1");
  EXPECT_EQ(row->user_id, "U1");

  auto charge = Bodies("/api/spay/v1/scanpay");
  ASSERT_EQ(charge.size(), 1u);
  // The amount is sent as text in fen, so 0.29 must arrive as exactly 29.
  EXPECT_EQ(charge[0]["total_free"], "29");
  EXPECT_EQ(charge[0]["payway"], "1");
  EXPECT_EQ(charge[0]["client_order_sn"], dto.vop_pay_order_id);
  EXPECT_EQ(charge[0]["subject"], "店号[T001]帐单 - 沃普店务管理系统");
  EXPECT_EQ(charge[0]["operator"], "U1");
  EXPECT_EQ(charge[0]["terminal_sn"], "SN1");

  // The 3000 ms were set by AppendOrder for the first question; the 1000 ms of the next run come
  // from the first IN_PROG answer.
  EXPECT_EQ(RunJob(dto.vop_pay_order_id), 3000ms);
  EXPECT_EQ(RunJob(dto.vop_pay_order_id), 1000ms);  // IN_PROG: asked again every second
  EXPECT_TRUE(published_.empty());
  EXPECT_EQ(RunJob(dto.vop_pay_order_id), 1000ms);
  // The final answer schedules nothing more, and the watcher forgets the order.
  EXPECT_TRUE(jobs_.empty());
  EXPECT_FALSE(watcher_->Watching(dto.vop_pay_order_id));

  // A paid order has to show in three places: the order's state, the line made effective, and one
  // message to the terminal.
  EXPECT_EQ(store::GetVopPayPro(*db_, dto.vop_pay_order_id)->state, "PAID");
  EXPECT_EQ(store::GetProPaymentList(*db_, "L1")->available, 1);
  ASSERT_EQ(published_.size(), 1u);
  EXPECT_EQ(published_[0].first, "/vop/consume-online-pay");
  EXPECT_EQ(published_[0].second, (Json{{"terminalSn", "SN1"}, {"isSuccess", true}}));
  auto queries = Bodies("/api/spay/v1/query");
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(queries[0]["client_order_sn"], dto.vop_pay_order_id);
  EXPECT_EQ(queries[0]["terminal_sn"], "SN1");
}

// A charge that certainly did not reach the gateway, or that it refused, moved no money: the
// error is answered, the order and its journal entry go and nothing is watched.
TEST_F(OnlinePay, ChargeThatNeverReachedTheGatewayOrWasRefusedLeavesNoOrder) {
  // The journal file lies beside the database but is unknown to TearDown, so the test removes it
  // itself at the end.
  ctx_->journal = std::make_shared<PendingOrderJournal>(path_.string() + ".pending.json", kSecret);
  struct Case {
    const char* name;
    Json answer;  // null: nobody listens at the gateway's address
    std::string error;
  };
  std::vector<Case> cases{
      {"connection refused", nullptr, ""},
      {"HTTP 503", FakeCloud::Text(503, "<html>busy</html>", "text/html"), "Service Unavailable"},
      {"answer marked failed", FakeCloud::Answer(200, Business("FAIL", Json::object(), "余额不足")), "余额不足"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->Reset();
    if (c.answer.is_null()) {
      // Port 1 on the local machine stands for an address where no one listens, so the connection
      // is refused before anything is sent.
      Param("VopPayBaseURI", *core::LegacyEncryStr("https://127.0.0.1:1", kSecret));
    } else {
      Param("VopPayBaseURI", *core::LegacyEncryStr(fake_->Base(), kSecret));
      fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({c.answer}));
    }
    auto dto = Order(store::kVopPayCheckoutLine, "L1");
    VopPayProService service(watcher_, *db_);
    auto r = service.AppendOrder(dto);
    ASSERT_FALSE(r);
    // The text of a refused connection is not fixed by the test, so only the other two messages
    // are compared.
    if (!c.error.empty()) {
      EXPECT_EQ(r.error().message, c.error);
    }
    // The order must be gone from each place that could bring it back: the table, the watcher, the
    // scheduled jobs and the journal, from which a restart would pick it up.
    EXPECT_FALSE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
    EXPECT_FALSE(watcher_->Watching(dto.vop_pay_order_id));
    EXPECT_TRUE(jobs_.empty());
    EXPECT_TRUE(ctx_->journal->Load().empty());
  }
  std::filesystem::remove(path_.string() + ".pending.json");
}

// Sent, but its answer lost: the money may have moved, so the order stays pending, journaled
// and watched.
TEST_F(OnlinePay, ChargeWhoseAnswerIsLostStaysJournaledAndWatched) {
  ctx_->journal = std::make_shared<PendingOrderJournal>(path_.string() + ".pending.json", kSecret);
  struct Case {
    const char* name;
    Json answer;
  } cases[] = {
      {"connection closed unanswered", Json{{"drop", true}}},
      {"time-out", FakeCloud::Answer(200, Business("SUCCESS", Json::object()), 3)},
      {"unreadable answer", FakeCloud::Text(200, "<html/>", "text/html")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->Reset();
    // The order of the previous case is still open with its job, so the map is emptied to make
    // sure the job found below belongs to this case.
    jobs_.clear();
    fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({c.answer}));
    auto dto = Order(store::kVopPayCheckoutLine, "L1");
    VopPayProService service(watcher_, *db_);
    // The call reports success although the outcome is unknown; an error would invite the cashier
    // to charge a second time while the first charge may have gone through.
    ASSERT_TRUE(service.AppendOrder(dto));
    EXPECT_EQ(store::GetVopPayPro(*db_, dto.vop_pay_order_id)->state, "CREATED");
    EXPECT_TRUE(watcher_->Watching(dto.vop_pay_order_id));
    EXPECT_TRUE(jobs_.contains(OnlinePayWatcher::JobName(dto.vop_pay_order_id)));
    auto journaled = ctx_->journal->Load();
    // The journal still holds the orders of the earlier cases, so the test looks for this order
    // instead of counting entries.
    EXPECT_TRUE(std::any_of(journaled.begin(), journaled.end(),
                            [&](const auto& m) { return m.order_id == dto.vop_pay_order_id && !m.refund; }));
  }
  std::filesystem::remove(path_.string() + ".pending.json");
}

// Every second for the first minute of an order, then backing off to every 30 s.
TEST_F(OnlinePay, PollsEverySecondAtFirstThenBacksOffToThirtySeconds) {
  // The age of the order is measured with this clock. Moving it does not start any job; those are
  // still run by hand.
  app::ScopedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 10h);
  Line("L1");
  fake_->Script("POST", "/api/spay/v1/scanpay",
                Json::array({FakeCloud::Answer(200, Business("IN_PROGRESS", Json{{"status", "IN_PROG"}}))}));
  // One scripted answer serves all the questions of this test, since the fake keeps repeating the
  // last one.
  fake_->Script("POST", "/api/spay/v1/query", Json::array({QueryAnswer("IN_PROG", "")}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  const auto& id = dto.vop_pay_order_id;
  EXPECT_EQ(RunJob(id), 3000ms);  // the first question
  for (int i = 0; i < 3; ++i) EXPECT_EQ(RunJob(id), 1000ms);
  // This takes the order past its first minute, after which the delay starts to grow.
  clock.Advance(61s);
  std::vector<std::chrono::milliseconds> delays;
  for (int i = 0; i < 7; ++i) delays.push_back(RunJob(id));
  // The first entry is still 1000 ms because that job was scheduled before the clock moved. After
  // it the delay doubles from 2 s to 16 s, and the next step, 32 s, is cut to the limit of 30 s.
  std::vector<std::chrono::milliseconds> want{1000ms, 2000ms, 4000ms, 8000ms, 16000ms, 30000ms, 30000ms};
  EXPECT_EQ(delays, want);
  EXPECT_TRUE(watcher_->Watching(dto.vop_pay_order_id));
  EXPECT_TRUE(published_.empty());
}

TEST_F(OnlinePay, RefusalRemovesTheOrderAndWatchesNothing) {
  Line("L1");
  fake_->Script("POST", "/api/spay/v1/scanpay",
                Json::array({FakeCloud::Answer(200, Business("FAIL", Json::object(), "余额不足"))}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  // A code starting with 28 makes this an Alipay payment, which the request must show as payway 2.
  dto.dynamic_id = "284567890123456789";
  VopPayProService service(watcher_, *db_);
  auto r = service.AppendOrder(dto);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "余额不足");
  EXPECT_EQ(Bodies("/api/spay/v1/scanpay")[0]["payway"], "2");
  // The order number is in the DTO, yet no row may remain under it, or a payment that moved no
  // money would look open.
  EXPECT_FALSE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
  EXPECT_TRUE(jobs_.empty());
}

TEST_F(OnlinePay, RefusedPayCodeSendsNothing) {
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  dto.dynamic_id = "254567890123456789";
  VopPayProService service(watcher_, *db_);
  auto r = service.AppendOrder(dto);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kPayCodeRefused);
  // The code is checked before the gateway is contacted, so even a charge that would fail must not
  // show up among the requests.
  EXPECT_TRUE(fake_->Requests().empty());
}

// A shop whose gateway address is missing or cannot be deciphered charges nothing and keeps no order.
TEST_F(OnlinePay, UnusableGatewayAddressLeavesNoOrder) {
  for (const char* stored : {"", "not hex"}) {
    SCOPED_TRACE(stored);
    // Replaces the address saved by SetUp, once with no usable value and once with text that is
    // not valid cipher text.
    Param("VopPayBaseURI", stored);
    auto dto = Order(store::kVopPayCheckoutLine, "L1");
    VopPayProService service(watcher_, *db_);
    ASSERT_FALSE(service.AppendOrder(dto));
    // An empty number shows that the order was turned down before one was assigned, so there is
    // nothing to clean up.
    EXPECT_TRUE(dto.vop_pay_order_id.empty());
    EXPECT_TRUE(store::ListCreatedVopPayPros(*db_)->empty());
    EXPECT_TRUE(fake_->Requests().empty());
    EXPECT_TRUE(jobs_.empty());
  }
}

TEST_F(OnlinePay, ChargeTimingOutIsWatchedAndSettledWhenTheGatewayReportsPaid) {
  Line("L1");
  // The gateway accepts the charge but answers only after the 1500 ms the context allows, so the
  // caller cannot know that it went through.
  fake_->Script("POST", "/api/spay/v1/scanpay",
                Json::array({FakeCloud::Answer(200, Business("SUCCESS", Json::object()), 4)}));
  fake_->Script("POST", "/api/spay/v1/query", Json::array({QueryAnswer("SUCCESS", "PAID")}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  EXPECT_EQ(store::GetVopPayPro(*db_, dto.vop_pay_order_id)->state, "CREATED");
  // A single question is enough to settle the order: the lost answer of the charge does not matter
  // once the query reports PAID.
  RunJob(dto.vop_pay_order_id);
  EXPECT_EQ(store::GetVopPayPro(*db_, dto.vop_pay_order_id)->state, "PAID");
  EXPECT_EQ(store::GetProPaymentList(*db_, "L1")->available, 1);
  ASSERT_EQ(published_.size(), 1u);
  EXPECT_EQ(published_[0].second["isSuccess"], true);
}

TEST_F(OnlinePay, PaidWithTheLineGoneIsRefunded) {
  fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
  fake_->Script("POST", "/api/spay/v1/query", Json::array({QueryAnswer("SUCCESS", "PAID")}));
  fake_->Script("POST", "/api/spay/v1/refund", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
  // No line with this id is ever saved, so the money arrives for a payment that can no longer be
  // entered.
  auto dto = Order(store::kVopPayCheckoutLine, "GONE");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  RunJob(dto.vop_pay_order_id);
  auto refunds = Bodies("/api/spay/v1/refund");
  ASSERT_EQ(refunds.size(), 1u);
  EXPECT_EQ(refunds[0]["refund_free"], "29");
  EXPECT_EQ(refunds[0]["client_order_sn"], dto.vop_pay_order_id);
  // The order number doubles as the refund number, so a repeated request names the same refund.
  EXPECT_EQ(refunds[0]["client_refund_sn"], dto.vop_pay_order_id);
  // No cashier asked for this refund, so the user who placed the order is named as the operator.
  EXPECT_EQ(refunds[0]["operator"], "U1");
  EXPECT_FALSE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
  ASSERT_EQ(published_.size(), 1u);
  // The customer did pay, but the terminal is told of a failure, since the money goes back and the
  // bill stays unpaid.
  EXPECT_EQ(published_[0].second["isSuccess"], false);
}

// A failed order goes with its pending line; each kind publishes on its own topic.
TEST_F(OnlinePay, FailedOrdersAreRemovedWithTheirPendingLine) {
  struct Case {
    int type;
    Json answer;
    const char* topic;
  } cases[] = {
      {store::kVopPayCheckoutLine, QueryAnswer("SUCCESS", "CLOSED"), "/vop/consume-online-pay"},
      {store::kVopPayRecharge, FakeCloud::Answer(200, Business("FAIL", {}, "交易不存在")), "/vop/supplement-online-pay"},
      {store::kVopPayCredit, QueryAnswer("SUCCESS", ""), "/vop/credit-online-pay"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.topic);
    fake_->Reset();
    published_.clear();
    fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
    fake_->Script("POST", "/api/spay/v1/query", Json::array({c.answer}));
    // Both kinds of pending line are saved for each order type, so the checks below also show that
    // an order leaves the lines of the other kinds alone.
    Line("L1");
    auto dto = Order(c.type, "L1");
    VopPayProService service(watcher_, *db_);
    ASSERT_TRUE(service.AppendOrder(dto));
    store::TempSupplementPayment p;
    p.id = "P1";
    // The recharge payment is found through the order number, which exists only after AppendOrder;
    // it must be saved before the job runs.
    p.vop_pay_order_id = dto.vop_pay_order_id;
    ASSERT_TRUE(store::SaveTempSupplementPayment(*db_, p));
    RunJob(dto.vop_pay_order_id);
    EXPECT_FALSE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
    // A missing payment line is read as an empty record and not as an error, so its id is what
    // tells whether it is gone.
    EXPECT_EQ(store::GetProPaymentList(*db_, "L1")->id.empty(), c.type == store::kVopPayCheckoutLine);
    // Unlike the payment line above, a missing recharge payment does give an error, so the result
    // itself is tested.
    EXPECT_EQ(!store::GetTempSupplementPayment(*db_, "P1"), c.type == store::kVopPayRecharge);
    ASSERT_EQ(published_.size(), 1u);
    EXPECT_EQ(published_[0].first, c.topic);
    EXPECT_EQ(published_[0].second, (Json{{"terminalSn", "SN1"}, {"isSuccess", false}}));
    (void)store::DeleteTempSupplementPayment(*db_, "P1");
  }
}

// Past the watch limit without a final answer the watcher stops, says so on the order's topic
// and drops the journal entry; the order stays pending, and its line can then be cancelled
// after one more question, the order row staying so that a later payment is refunded.
TEST_F(OnlinePay, GivesUpAtTheLimitAnnouncesItAndTheLineCanThenBeCancelled) {
  // The limit is checked against this clock, which lets the test pass two hours without waiting.
  app::ScopedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 10h);
  ctx_->journal = std::make_shared<PendingOrderJournal>(path_.string() + ".pending.json", kSecret);
  ctx_->watch_for = 2h;
  Line("L1");
  fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
  // A 502 from the gateway says nothing about the payment, so it must count neither as paid nor as
  // failed.
  fake_->Script("POST", "/api/spay/v1/query", Json::array({FakeCloud::Text(502, "<html/>", "text/html")}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  RunJob(dto.vop_pay_order_id);  // the query fails: asked again
  EXPECT_EQ(RunJob(dto.vop_pay_order_id), 1000ms);
  // Still followed long after the ten minutes it used to give up at.
  clock.Advance(90min);
  fake_->Script("POST", "/api/spay/v1/query", Json::array({QueryAnswer("IN_PROG", "")}));
  RunJob(dto.vop_pay_order_id);
  EXPECT_TRUE(watcher_->Watching(dto.vop_pay_order_id));
  EXPECT_TRUE(published_.empty());
  auto stored = core::LegacyEncryStr(fake_->Base(), kSecret);
  // While the watcher still follows an order the gateway calls in progress, the customer may yet
  // confirm it, so the cancel is held back.
  auto held = service.ReleaseForCancel(*stored, dto.vop_pay_order_id, "U2", "SN1", kKey);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->in_progress);

  // 90 + 31 = 121 minutes, just past the limit of 120, so the next run gives up instead of asking
  // again.
  clock.Advance(31min);
  RunJob(dto.vop_pay_order_id);
  EXPECT_TRUE(jobs_.empty());
  EXPECT_FALSE(watcher_->Watching(dto.vop_pay_order_id));
  EXPECT_TRUE(ctx_->journal->Load().empty());
  // Giving up settles nothing: the row stays CREATED and the line pending, since the payment may
  // still come through.
  EXPECT_EQ(store::GetVopPayPro(*db_, dto.vop_pay_order_id)->state, "CREATED");
  EXPECT_EQ(store::GetProPaymentList(*db_, "L1")->available, 0);
  ASSERT_EQ(published_.size(), 1u);
  EXPECT_EQ(published_[0].first, "/vop/consume-online-pay");
  EXPECT_EQ(published_[0].second, (Json{{"terminalSn", "SN1"}, {"isSuccess", false}}));

  // The gateway still answers IN_PROG, but with the watch over this no longer blocks the cancel.
  // final stays false, because the fate of the money is unknown, and so the order row is kept.
  auto released = service.ReleaseForCancel(*stored, dto.vop_pay_order_id, "U2", "SN1", kKey);
  ASSERT_TRUE(released) << released.error().message;
  EXPECT_FALSE(released->in_progress);
  EXPECT_FALSE(released->final);
  EXPECT_TRUE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
  std::filesystem::remove(path_.string() + ".pending.json");
}

TEST_F(OnlinePay, PaidAnswerThatCannotBeStoredIsNotAnnouncedAndIsAskedAgain) {
  Line("L1");
  fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
  fake_->Script("POST", "/api/spay/v1/query", Json::array({QueryAnswer("SUCCESS", "PAID")}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  auto exec = [this](const std::string& sql) {
    auto s = db_->Acquire();
    ASSERT_TRUE(s);
    ASSERT_TRUE(store::Guard([&] { **s << sql; }));
  };
  // The order's own row cannot be written: the line made effective before it must not stay so.
  exec("CREATE TRIGGER TEST_REFUSE BEFORE UPDATE ON T_VOPPAYPRO BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // The gateway says PAID but the order row cannot be updated. The line and the order have to
  // change together, or the bill would count money for an order that is still open.
  RunJob(dto.vop_pay_order_id);
  // The message must wait until the payment is stored; announcing it now would tell the terminal
  // of a payment the database does not have.
  EXPECT_TRUE(published_.empty());
  EXPECT_TRUE(watcher_->Watching(dto.vop_pay_order_id));
  EXPECT_EQ(store::GetVopPayPro(*db_, dto.vop_pay_order_id)->state, "CREATED");
  EXPECT_EQ(store::GetProPaymentList(*db_, "L1")->available, 0);

  exec("DROP TRIGGER TEST_REFUSE");
  // The job had been scheduled again after the failed write, so the same question now succeeds
  // without any help from outside.
  RunJob(dto.vop_pay_order_id);
  EXPECT_FALSE(watcher_->Watching(dto.vop_pay_order_id));
  EXPECT_EQ(store::GetVopPayPro(*db_, dto.vop_pay_order_id)->state, "PAID");
  EXPECT_EQ(store::GetProPaymentList(*db_, "L1")->available, 1);
  ASSERT_EQ(published_.size(), 1u);
  EXPECT_EQ(published_[0].second, (Json{{"terminalSn", "SN1"}, {"isSuccess", true}}));
}

TEST_F(OnlinePay, RefundDeletesTheOrderOnlyWhenTheGatewayAccepted) {
  fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  auto stored = core::LegacyEncryStr(fake_->Base(), kSecret);
  fake_->Script("POST", "/api/spay/v1/refund", Json::array({FakeCloud::Answer(200, Business("FAIL", {}, "退款失败"))}));
  auto r = service.Refund(*stored, dto.vop_pay_order_id, "U2", "SN1", kKey);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "退款失败");
  // After a refused refund the row is still needed, as it is what a second attempt works from.
  EXPECT_TRUE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
  fake_->Script("POST", "/api/spay/v1/refund", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
  ASSERT_TRUE(service.Refund(*stored, dto.vop_pay_order_id, "U2", "SN1", kKey));
  EXPECT_FALSE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
}

// What a cancel may do after one question to the gateway, by the order's state.
TEST_F(OnlinePay, ReleaseForCancelByTheOrdersState) {
  // query is the gateway's answer to the one question asked. The flags say whether the watcher
  // still follows the order, what the release should report, and whether money must have been sent
  // back.
  struct Case {
    const char* name;
    Json query;
    bool watched, in_progress, final, refunded;
  } cases[] = {
      {"in progress while watched", QueryAnswer("IN_PROG", ""), true, true, false, false},
      {"in progress, no longer watched", QueryAnswer("IN_PROG", ""), false, false, false, false},
      {"created, not paid yet", QueryAnswer("SUCCESS", "CREATED"), true, false, false, false},
      {"refund in progress", QueryAnswer("SUCCESS", "REFUND_INPROGRESS"), false, false, false, false},
      {"paid", QueryAnswer("SUCCESS", "PAID"), true, false, true, true},
      {"closed", QueryAnswer("SUCCESS", "PAY_CANCELED"), true, false, true, false},
      {"unknown at the gateway", FakeCloud::Answer(200, Business("FAIL", {}, "交易不存在")), false, false, true, false},
  };
  auto stored = *core::LegacyEncryStr(fake_->Base(), kSecret);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->Reset();
    jobs_.clear();
    fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
    fake_->Script("POST", "/api/spay/v1/query", Json::array({c.query}));
    fake_->Script("POST", "/api/spay/v1/refund", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
    auto dto = Order(store::kVopPayCheckoutLine, "L1");
    VopPayProService service(watcher_, *db_);
    ASSERT_TRUE(service.AppendOrder(dto));
    // Makes the watcher drop the order, as if it had given up, while the order row stays in place.
    if (!c.watched) watcher_->Forget(dto.vop_pay_order_id);
    auto r = service.ReleaseForCancel(stored, dto.vop_pay_order_id, "U2", "SN1", kKey);
    ASSERT_TRUE(r) << r.error().message;
    // The same IN_PROG answer gives true or false here depending on the watch: only an order that
    // is still followed blocks the cancel.
    EXPECT_EQ(r->in_progress, c.in_progress);
    EXPECT_EQ(r->final, c.final);
    // Only the PAID case moves money; a cancelled or unknown order is just as final but has
    // nothing to return.
    EXPECT_EQ(Bodies("/api/spay/v1/refund").size(), c.refunded ? 1u : 0u);
    // The row goes only with a refund here; the caller removes it with the line when final.
    EXPECT_EQ(static_cast<bool>(store::GetVopPayPro(*db_, dto.vop_pay_order_id)), !c.refunded);
    service.Released(dto.vop_pay_order_id, *r);
    // Released ends the watch only for a final outcome. The order that is created but unpaid goes
    // on being followed, so that a late payment is noticed.
    EXPECT_EQ(watcher_->Watching(dto.vop_pay_order_id), c.watched && !c.final);
  }
}

// A refund is journaled before it is sent. Refused: no entry is left. Answer lost: the entry
// stays and the refund is followed until the gateway reports it refunded, then its line goes.
TEST_F(OnlinePay, RefundIsJournaledAndALostAnswerIsFollowedUntilTheLineGoes) {
  ctx_->journal = std::make_shared<PendingOrderJournal>(path_.string() + ".pending.json", kSecret);
  Line("L1");
  fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
  fake_->Script("POST", "/api/spay/v1/query", Json::array({QueryAnswer("SUCCESS", "PAID")}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  // The order is settled first, so the refund below concerns a line that already counts on the
  // bill, and the order's own journal entry is gone.
  RunJob(dto.vop_pay_order_id);
  ASSERT_EQ(store::GetProPaymentList(*db_, "L1")->available, 1);
  auto stored = *core::LegacyEncryStr(fake_->Base(), kSecret);
  auto refund_entries = [&] {
    int n = 0;
    // Each match adds 1, so orders and refunds under the same number are told apart by the refund
    // flag.
    for (const auto& m : ctx_->journal->Load()) n += m.refund && m.order_id == dto.vop_pay_order_id;
    return n;
  };

  fake_->Script("POST", "/api/spay/v1/refund", Json::array({FakeCloud::Answer(200, Business("FAIL", {}, "退款失败"))}));
  EXPECT_FALSE(service.Refund(stored, dto.vop_pay_order_id, "U2", "SN1", kKey));
  // The gateway clearly refused, so no money moved and there is nothing to follow: neither an
  // entry nor a job may remain.
  EXPECT_EQ(refund_entries(), 0);
  EXPECT_TRUE(jobs_.empty());

  fake_->Script("POST", "/api/spay/v1/refund", Json::array({Json{{"drop", true}}}));
  // The caller gets an error here too, but this time the refund may have been made, so its entry
  // has to survive.
  EXPECT_FALSE(service.Refund(stored, dto.vop_pay_order_id, "U2", "SN1", kKey));
  EXPECT_EQ(refund_entries(), 1);
  auto loaded = ctx_->journal->Load();
  ASSERT_EQ(loaded.size(), 1u);
  // The entry holds what is needed to finish the refund without the caller: the kind of order, its
  // line, the cashier who asked and the amount.
  EXPECT_EQ((std::tuple{loaded[0].type, loaded[0].key_id, loaded[0].operator_id, loaded[0].money}),
            (std::tuple{store::kVopPayCheckoutLine, std::string("L1"), std::string("U2"), 0.29}));
  // The line stays effective until the gateway confirms the refund; removing it now would drop a
  // payment that may still stand.
  EXPECT_EQ(store::GetProPaymentList(*db_, "L1")->available, 1);

  fake_->Script("POST", "/api/spay/v1/query", Json::array({QueryAnswer("SUCCESS", "REFUND_INPROGRESS"),
                                                           QueryAnswer("SUCCESS", "REFUNDED")}));
  // A refund in progress keeps both the entry and the line, and the job is scheduled again for the
  // run below.
  RunRefundJob(dto.vop_pay_order_id);
  EXPECT_EQ(refund_entries(), 1);
  EXPECT_FALSE(store::GetProPaymentList(*db_, "L1")->id.empty());
  RunRefundJob(dto.vop_pay_order_id);
  EXPECT_TRUE(store::GetProPaymentList(*db_, "L1")->id.empty());
  EXPECT_FALSE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
  EXPECT_TRUE(ctx_->journal->Load().empty());
  EXPECT_TRUE(jobs_.empty());
  // The two requests are the refused one and the one with the lost answer. Following the refund
  // only asks; a third request here would risk paying the money back twice.
  EXPECT_EQ(Bodies("/api/spay/v1/refund").size(), 2u);
  std::filesystem::remove(path_.string() + ".pending.json");
}

}  // namespace online_pay_test
}  // namespace spa::checkout

namespace spa::checkout {
namespace online_pay_test {

// The orders being followed survive a restart: a second watcher over the same journal (as
// after a restart) follows them again and settles them.
TEST_F(OnlinePay, RestartResumesTheOrdersStillBeingFollowed) {
  auto journal_path = path_.string() + ".pending.json";
  ctx_->journal = std::make_shared<PendingOrderJournal>(journal_path, kSecret);
  Line("L1");
  Line("L2");
  fake_->Script("POST", "/api/spay/v1/scanpay",
                Json::array({FakeCloud::Answer(200, Business("IN_PROGRESS", Json{{"status", "IN_PROG"}})),
                             FakeCloud::Answer(200, Business("IN_PROGRESS", Json{{"status", "IN_PROG"}}))}));
  VopPayProService service(watcher_, *db_);
  auto first = Order(store::kVopPayCheckoutLine, "L1");
  auto second = Order(store::kVopPayCheckoutLine, "L2");
  ASSERT_TRUE(service.AppendOrder(first));
  ASSERT_TRUE(service.AppendOrder(second));

  // The key is kept, but never in the clear, and only the owner may read the file.
  std::ifstream in(journal_path);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of reading the file.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(first.vop_pay_order_id), std::string::npos);
  EXPECT_EQ(text.find(kKey), std::string::npos);
  auto perms = std::filesystem::status(journal_path).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);

  // While the server was down the second order was settled elsewhere (cancelled by the cashier).
  ASSERT_TRUE(store::DeleteVopPayPro(*db_, second.vop_pay_order_id));
  // Dropping the watcher and its jobs loses what lived in memory, so the new watcher has only the
  // journal and the database to go by.
  watcher_.reset();
  jobs_.clear();

  auto restarted = std::make_shared<OnlinePayWatcher>(ctx_);
  fake_->Script("POST", "/api/spay/v1/query", Json::array({QueryAnswer("SUCCESS", "PAID")}));
  // Both orders are in the journal, but the second has no row any more, so it counts as settled
  // and only the first is taken up again.
  EXPECT_EQ(restarted->Resume(), 1);
  EXPECT_TRUE(restarted->Watching(first.vop_pay_order_id));
  EXPECT_FALSE(restarted->Watching(second.vop_pay_order_id));
  RunJob(first.vop_pay_order_id);

  EXPECT_EQ(store::GetVopPayPro(*db_, first.vop_pay_order_id)->state, "PAID");
  EXPECT_EQ(store::GetProPaymentList(*db_, "L1")->available, 1);
  auto queries = Bodies("/api/spay/v1/query");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0]["terminal_sn"], "SN1");
  // Signed with the terminal's own key, read back from the journal.
  Json unsigned_query = queries[0];
  // The signature does not cover itself: the field is blanked before the body is signed again, and
  // the result is put in capitals for the comparison.
  unsigned_query["sign"] = "";
  std::string expected = core::Getsign(unsigned_query, kKey);
  // The character is taken as unsigned because toupper is undefined for negative values.
  std::transform(expected.begin(), expected.end(), expected.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_EQ(queries[0]["sign"], expected);
  ASSERT_EQ(published_.size(), 1u);
  EXPECT_EQ(published_[0].second, (Json{{"terminalSn", "SN1"}, {"isSuccess", true}}));
  // Nothing is left to follow at the next start.
  EXPECT_TRUE(ctx_->journal->Load().empty());
  EXPECT_EQ(std::make_shared<OnlinePayWatcher>(ctx_)->Resume(), 0);
  std::filesystem::remove(journal_path);
}

// After a refund the caller removes the line and releases the order; a caller that failed to
// (its own write refused) leaves the rest to the watcher, which removes the refunded line.
TEST_F(OnlinePay, RefundedLineLeftBehindByItsCallerIsRemovedByTheWatcher) {
  // The journal is needed to see the leftovers: a refund keeps its entry until the line is gone,
  // even though the gateway has already accepted it.
  ctx_->journal = std::make_shared<PendingOrderJournal>(path_.string() + ".pending.json", kSecret);
  auto stored = *core::LegacyEncryStr(fake_->Base(), kSecret);
  fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
  fake_->Script("POST", "/api/spay/v1/refund", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
  fake_->Script("POST", "/api/spay/v1/query", Json::array({QueryAnswer("SUCCESS", "REFUNDED")}));
  // The first round is a caller that finishes its work, the second one that stops right after the
  // refund; both must end in the same state.
  for (bool released : {true, false}) {
    SCOPED_TRACE(released ? "released" : "left behind");
    jobs_.clear();
    Line("L1");
    auto dto = Order(store::kVopPayCheckoutLine, "L1");
    VopPayProService service(watcher_, *db_);
    ASSERT_TRUE(service.AppendOrder(dto));
    ASSERT_TRUE(service.Refund(stored, dto.vop_pay_order_id, "U2", "SN1", kKey));
    if (released) {
      ASSERT_TRUE(store::DeleteProPaymentList(*db_, "L1"));
      // The line is removed before the release, because a final release drops the journal entries
      // that would otherwise lead the watcher to a line left behind.
      service.Released(dto.vop_pay_order_id, OrderRelease{.final = true});
    }
    // The two entries left behind are the order and its refund.
    EXPECT_EQ(ctx_->journal->Load().size(), released ? 0u : 2u);
    // The job is still waiting after a proper release too, and it must then find nothing to do
    // without causing harm.
    RunRefundJob(dto.vop_pay_order_id);
    EXPECT_TRUE(store::GetProPaymentList(*db_, "L1")->id.empty());
    EXPECT_TRUE(ctx_->journal->Load().empty());
    EXPECT_FALSE(watcher_->Watching(dto.vop_pay_order_id));
  }
  std::filesystem::remove(path_.string() + ".pending.json");
}

// A restart finishes what a crash interrupted: a refund still due is sent again and its line
// removed; a refund already made only removes its line; an order the gateway never received is
// removed with its pending line. Each is asked about at once.
TEST_F(OnlinePay, RestartFinishesJournaledRefundsAndOrders) {
  auto journal_path = path_.string() + ".pending.json";
  ctx_->journal = std::make_shared<PendingOrderJournal>(journal_path, kSecret);
  auto stored = *core::LegacyEncryStr(fake_->Base(), kSecret);
  // refund tells which kind of entry the crash left, query what the gateway knows about it, and
  // refunds_sent how many refund requests the restart may send.
  struct Case {
    const char* order;
    bool refund;
    Json query;
    int refunds_sent;
  } cases[] = {
      {"T001-0101-000101", true, QueryAnswer("SUCCESS", "PAID"), 1},
      {"T001-0101-000102", true, QueryAnswer("SUCCESS", "REFUNDED"), 0},
      {"T001-0101-000103", false, FakeCloud::Answer(200, Business("FAIL", {}, "交易不存在")), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    fake_->Reset();
    jobs_.clear();
    Line("L1");
    // The row and the journal entry are written by hand, which gives the state of a crash between
    // two steps without having to interrupt the service.
    store::VopPayPro row;
    row.id = c.order;
    row.type = store::kVopPayCheckoutLine;
    row.money = 0.29;
    row.state = store::kVopPayCreated;
    row.key_id = "L1";
    row.shop_id = kShop;
    row.user_id = "U1";
    ASSERT_TRUE(store::SaveVopPayPro(*db_, row));
    OnlinePaymentMSG m;
    m.order_id = c.order;
    m.terminal_sn = "SN1";
    m.terminal_key = kKey;
    m.base_uri = stored;
    m.refund = c.refund;
    m.type = store::kVopPayCheckoutLine;
    m.money = 0.29;
    m.key_id = "L1";
    // The operator differs from the order's user U1, so the check of the refund request shows that
    // the cashier is taken from the journal entry.
    m.operator_id = "U2";
    m.started = app::UtcNow();
    ASSERT_TRUE(ctx_->journal->Put(m));
    fake_->Script("POST", "/api/spay/v1/query", Json::array({c.query}));
    fake_->Script("POST", "/api/spay/v1/refund", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));

    auto restarted = std::make_shared<OnlinePayWatcher>(ctx_);
    EXPECT_EQ(restarted->Resume(), 1);
    // A resumed entry is asked about with no delay, unlike a new order, whose first question waits
    // 3 s: the time since the crash has already passed.
    EXPECT_EQ(c.refund ? RunRefundJob(c.order) : RunJob(c.order), 0ms);
    EXPECT_TRUE(jobs_.empty());
    EXPECT_TRUE(store::GetProPaymentList(*db_, "L1")->id.empty());
    EXPECT_FALSE(store::GetVopPayPro(*db_, c.order));
    EXPECT_TRUE(ctx_->journal->Load().empty());
    auto refunds = Bodies("/api/spay/v1/refund");
    // Only the first case sends a refund. There the gateway still reports PAID, so the money has
    // not gone back; with REFUNDED a second request would be wrong.
    ASSERT_EQ(refunds.size(), static_cast<size_t>(c.refunds_sent));
    for (const auto& r : refunds)
      EXPECT_EQ((std::tuple{r["client_refund_sn"], r["refund_free"], r["operator"]}),
                (std::tuple{Json(c.order), Json("29"), Json("U2")}));
  }
  std::filesystem::remove(journal_path);
}

TEST(PendingOrderJournal, KeepsOneEntryPerOrderAndSkipsUnreadableFiles) {
  // The process id keeps test processes that run at the same time from sharing a file.
  auto path = std::filesystem::temp_directory_path() / ("journal-" + std::to_string(::getpid()) + ".json");
  PendingOrderJournal journal(path, kSecret);
  OnlinePaymentMSG a;
  a.order_id = "A";
  a.terminal_sn = "SN1";
  a.terminal_key = kKey;
  a.base_uri = "ENC";
  ASSERT_TRUE(journal.Put(a));
  a.terminal_sn = "SN2";
  // Storing the same order again replaces its entry, so SN2 is the terminal read back below.
  ASSERT_TRUE(journal.Put(a));
  OnlinePaymentMSG b = a;
  b.order_id = "B";
  ASSERT_TRUE(journal.Put(b));
  ASSERT_TRUE(journal.Remove("B"));
  // Removing an order that is not in the journal counts as success, so callers need not check
  // first.
  ASSERT_TRUE(journal.Remove("never there"));
  // An order and its refund are two entries.
  OnlinePaymentMSG refund = a;
  refund.refund = true;
  refund.key_id = "L9";
  ASSERT_TRUE(journal.Put(refund));
  // The entries left are A and its refund, which share the order number; B has been removed.
  ASSERT_EQ(journal.Load().size(), 2u);
  // The second argument selects the refund entry; without it the order's own entry is meant, as
  // with B above.
  ASSERT_TRUE(journal.Remove("A", true));
  auto loaded = journal.Load();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].order_id, "A");
  EXPECT_EQ(loaded[0].terminal_sn, "SN2");
  EXPECT_EQ(loaded[0].terminal_key, kKey);
  EXPECT_EQ(loaded[0].base_uri, "ENC");

  // Read under another secret, the key cannot be deciphered into the right text.
  PendingOrderJournal other(path, "another-secret");
  // The loop accepts both outcomes, an entry that is skipped and one with a garbled key; what must
  // not happen is that the right key comes out.
  for (const auto& m : other.Load()) EXPECT_NE(m.terminal_key, kKey);

  { std::ofstream(path) << "not json"; }
  // A damaged file reads as an empty journal, and so does a missing one below, so neither keeps
  // the program from starting.
  EXPECT_TRUE(journal.Load().empty());
  std::filesystem::remove(path);
  EXPECT_TRUE(journal.Load().empty());
}

}  // namespace online_pay_test
}  // namespace spa::checkout
