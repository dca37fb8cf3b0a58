// Online payment orders against the fake payment gateway over real HTTPS and a real SQLite
// database: the charge, the watcher's steps (run by hand, with the clock set by the test),
// settling, removing, refunding and giving up.
#include "checkout/online_pay.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>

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
namespace {

using cloud::testing::FakeCloud;
using namespace std::chrono_literals;

constexpr const char* kSecret = "app-secret-1";
constexpr const char* kKey = "terminal-key-77aa";
constexpr const char* kShop = "0101";
constexpr const char* kWeChatCode = "134567890123456789";

Json Business(const std::string& body_code, const Json& data, const std::string& des = "") {
  return Json{{"result_code", "200"},
              {"body", {{"result_code", body_code}, {"error_code_des", des}, {"data", data}}}};
}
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
    auto base = core::LegacyEncryStr(fake_->Base(), kSecret);
    ASSERT_TRUE(base);
    Param("VopPayBaseURI", *base);
    Param("OnlineDestineTenantCode", "T001");
    Param("OnlineDestineTenantID", "TENANT-9");

    ctx_ = std::make_shared<OnlinePayContext>();
    ctx_->pool = db_;
    ctx_->app_secret = kSecret;
    ctx_->ca_file = fake_->CaFile();
    ctx_->gateway_timeout = 1500ms;
    ctx_->schedule = [this](const std::string& name, std::chrono::milliseconds delay, std::function<void()> action) {
      jobs_[name] = {delay, std::move(action)};
    };
    ctx_->publish = [this](std::string_view topic, std::string_view payload) {
      published_.push_back({std::string(topic), Json::parse(payload)});
    };
    watcher_ = std::make_shared<OnlinePayWatcher>(ctx_);
  }
  void TearDown() override {
    watcher_.reset();
    db_.reset();
    for (const char* s : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path_.string() + s);
  }

  void Param(const std::string& name, const std::string& value) {
    store::WorkerQueuePara p;
    p.id = name;
    p.value = value;
    p.shop_id = kShop;
    p.key = name + "-" + kShop;
    ASSERT_TRUE(store::WorkerQueueParaTable().Save(*db_, p));
  }
  void Line(const std::string& id) {
    store::ProPaymentList l;
    l.id = id;
    l.shop_id = kShop;
    l.money = 0.29;
    l.available = 0;
    ASSERT_TRUE(store::SaveProPaymentList(*db_, l));
  }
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
  std::chrono::milliseconds RunJob(const std::string& order_id) {
    auto it = jobs_.find(OnlinePayWatcher::JobName(order_id));
    EXPECT_NE(it, jobs_.end());
    if (it == jobs_.end()) return {};
    auto [delay, action] = std::move(it->second);
    jobs_.erase(it);
    action();
    return delay;
  }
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
  std::map<std::string, std::pair<std::chrono::milliseconds, std::function<void()>>> jobs_;
  std::vector<std::pair<std::string, Json>> published_;
};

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
  fake_->Script("POST", "/api/spay/v1/query",
                Json::array({QueryAnswer("IN_PROG", ""), QueryAnswer("IN_PROG", ""), QueryAnswer("SUCCESS", "PAID")}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  EXPECT_EQ(dto.vop_pay_order_id.rfind("T001-0101-", 0), 0u) << dto.vop_pay_order_id;
  EXPECT_TRUE(dto.is_wx_pay);

  auto row = store::GetVopPayPro(*db_, dto.vop_pay_order_id);
  ASSERT_TRUE(row) << row.error().message;
  EXPECT_EQ(row->state, "CREATED");
  EXPECT_EQ(row->pay_type, "微信");
  EXPECT_EQ(row->pay_company, "TENANT-9");
  EXPECT_EQ(row->key_id, "L1");
  EXPECT_EQ(row->user_id, "U1");

  auto charge = Bodies("/api/spay/v1/scanpay");
  ASSERT_EQ(charge.size(), 1u);
  EXPECT_EQ(charge[0]["total_free"], "29");
  EXPECT_EQ(charge[0]["payway"], "1");
  EXPECT_EQ(charge[0]["client_order_sn"], dto.vop_pay_order_id);
  EXPECT_EQ(charge[0]["subject"], "店号[T001]帐单 - 沃普店务管理系统");
  EXPECT_EQ(charge[0]["operator"], "U1");
  EXPECT_EQ(charge[0]["terminal_sn"], "SN1");

  EXPECT_EQ(RunJob(dto.vop_pay_order_id), 3000ms);
  EXPECT_EQ(RunJob(dto.vop_pay_order_id), 1000ms);  // IN_PROG: asked again, backing off
  EXPECT_TRUE(published_.empty());
  EXPECT_EQ(RunJob(dto.vop_pay_order_id), 2000ms);
  EXPECT_TRUE(jobs_.empty());
  EXPECT_FALSE(watcher_->Watching(dto.vop_pay_order_id));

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

TEST_F(OnlinePay, RefusalRemovesTheOrderAndWatchesNothing) {
  Line("L1");
  fake_->Script("POST", "/api/spay/v1/scanpay",
                Json::array({FakeCloud::Answer(200, Business("FAIL", Json::object(), "余额不足"))}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  dto.dynamic_id = "284567890123456789";
  VopPayProService service(watcher_, *db_);
  auto r = service.AppendOrder(dto);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "余额不足");
  EXPECT_EQ(Bodies("/api/spay/v1/scanpay")[0]["payway"], "2");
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
  EXPECT_TRUE(fake_->Requests().empty());
}

// A shop whose gateway address is missing or cannot be deciphered charges nothing and keeps no order.
TEST_F(OnlinePay, UnusableGatewayAddressLeavesNoOrder) {
  for (const char* stored : {"", "not hex"}) {
    SCOPED_TRACE(stored);
    Param("VopPayBaseURI", stored);
    auto dto = Order(store::kVopPayCheckoutLine, "L1");
    VopPayProService service(watcher_, *db_);
    ASSERT_FALSE(service.AppendOrder(dto));
    EXPECT_TRUE(dto.vop_pay_order_id.empty());
    EXPECT_TRUE(store::ListCreatedVopPayPros(*db_)->empty());
    EXPECT_TRUE(fake_->Requests().empty());
    EXPECT_TRUE(jobs_.empty());
  }
}

TEST_F(OnlinePay, ChargeTimingOutIsWatchedAndSettledWhenTheGatewayReportsPaid) {
  Line("L1");
  fake_->Script("POST", "/api/spay/v1/scanpay",
                Json::array({FakeCloud::Answer(200, Business("SUCCESS", Json::object()), 4)}));
  fake_->Script("POST", "/api/spay/v1/query", Json::array({QueryAnswer("SUCCESS", "PAID")}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  EXPECT_EQ(store::GetVopPayPro(*db_, dto.vop_pay_order_id)->state, "CREATED");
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
  auto dto = Order(store::kVopPayCheckoutLine, "GONE");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  RunJob(dto.vop_pay_order_id);
  auto refunds = Bodies("/api/spay/v1/refund");
  ASSERT_EQ(refunds.size(), 1u);
  EXPECT_EQ(refunds[0]["refund_free"], "29");
  EXPECT_EQ(refunds[0]["client_order_sn"], dto.vop_pay_order_id);
  EXPECT_EQ(refunds[0]["client_refund_sn"], dto.vop_pay_order_id);
  EXPECT_EQ(refunds[0]["operator"], "U1");
  EXPECT_FALSE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
  ASSERT_EQ(published_.size(), 1u);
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
    Line("L1");
    auto dto = Order(c.type, "L1");
    VopPayProService service(watcher_, *db_);
    ASSERT_TRUE(service.AppendOrder(dto));
    store::TempSupplementPayment p;
    p.id = "P1";
    p.vop_pay_order_id = dto.vop_pay_order_id;
    ASSERT_TRUE(store::SaveTempSupplementPayment(*db_, p));
    RunJob(dto.vop_pay_order_id);
    EXPECT_FALSE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
    EXPECT_EQ(store::GetProPaymentList(*db_, "L1")->id.empty(), c.type == store::kVopPayCheckoutLine);
    EXPECT_EQ(!store::GetTempSupplementPayment(*db_, "P1"), c.type == store::kVopPayRecharge);
    ASSERT_EQ(published_.size(), 1u);
    EXPECT_EQ(published_[0].first, c.topic);
    EXPECT_EQ(published_[0].second, (Json{{"terminalSn", "SN1"}, {"isSuccess", false}}));
    (void)store::DeleteTempSupplementPayment(*db_, "P1");
  }
}

TEST_F(OnlinePay, GivesUpAtTheDeadlineAndKeepsTheOrderPending) {
  app::ScopedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 10h);
  Line("L1");
  fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
  fake_->Script("POST", "/api/spay/v1/query", Json::array({FakeCloud::Text(502, "<html/>", "text/html")}));
  auto dto = Order(store::kVopPayCheckoutLine, "L1");
  VopPayProService service(watcher_, *db_);
  ASSERT_TRUE(service.AppendOrder(dto));
  RunJob(dto.vop_pay_order_id);  // the query fails: asked again
  EXPECT_EQ(RunJob(dto.vop_pay_order_id), 1000ms);
  EXPECT_EQ(RunJob(dto.vop_pay_order_id), 2000ms);
  clock.Advance(10min);
  RunJob(dto.vop_pay_order_id);
  EXPECT_TRUE(jobs_.empty());
  EXPECT_FALSE(watcher_->Watching(dto.vop_pay_order_id));
  EXPECT_EQ(store::GetVopPayPro(*db_, dto.vop_pay_order_id)->state, "CREATED");
  EXPECT_EQ(store::GetProPaymentList(*db_, "L1")->available, 0);
  EXPECT_TRUE(published_.empty());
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
  RunJob(dto.vop_pay_order_id);
  EXPECT_TRUE(published_.empty());
  EXPECT_TRUE(watcher_->Watching(dto.vop_pay_order_id));
  EXPECT_EQ(store::GetVopPayPro(*db_, dto.vop_pay_order_id)->state, "CREATED");
  EXPECT_EQ(store::GetProPaymentList(*db_, "L1")->available, 0);

  exec("DROP TRIGGER TEST_REFUSE");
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
  EXPECT_TRUE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
  fake_->Script("POST", "/api/spay/v1/refund", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}))}));
  ASSERT_TRUE(service.Refund(*stored, dto.vop_pay_order_id, "U2", "SN1", kKey));
  EXPECT_FALSE(store::GetVopPayPro(*db_, dto.vop_pay_order_id));
}

}  // namespace
}  // namespace spa::checkout

namespace spa::checkout {
namespace {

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
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(first.vop_pay_order_id), std::string::npos);
  EXPECT_EQ(text.find(kKey), std::string::npos);
  auto perms = std::filesystem::status(journal_path).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);

  // While the server was down the second order was settled elsewhere (cancelled by the cashier).
  ASSERT_TRUE(store::DeleteVopPayPro(*db_, second.vop_pay_order_id));
  watcher_.reset();
  jobs_.clear();

  auto restarted = std::make_shared<OnlinePayWatcher>(ctx_);
  fake_->Script("POST", "/api/spay/v1/query", Json::array({QueryAnswer("SUCCESS", "PAID")}));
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
  unsigned_query["sign"] = "";
  std::string expected = core::Getsign(unsigned_query, kKey);
  std::transform(expected.begin(), expected.end(), expected.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_EQ(queries[0]["sign"], expected);
  ASSERT_EQ(published_.size(), 1u);
  EXPECT_EQ(published_[0].second, (Json{{"terminalSn", "SN1"}, {"isSuccess", true}}));
  // Nothing is left to follow at the next start.
  EXPECT_TRUE(ctx_->journal->Load().empty());
  EXPECT_EQ(std::make_shared<OnlinePayWatcher>(ctx_)->Resume(), 0);
  std::filesystem::remove(journal_path);
}

TEST(PendingOrderJournal, KeepsOneEntryPerOrderAndSkipsUnreadableFiles) {
  auto path = std::filesystem::temp_directory_path() / ("journal-" + std::to_string(::getpid()) + ".json");
  PendingOrderJournal journal(path, kSecret);
  OnlinePaymentMSG a;
  a.order_id = "A";
  a.terminal_sn = "SN1";
  a.terminal_key = kKey;
  a.base_uri = "ENC";
  ASSERT_TRUE(journal.Put(a));
  a.terminal_sn = "SN2";
  ASSERT_TRUE(journal.Put(a));
  OnlinePaymentMSG b = a;
  b.order_id = "B";
  ASSERT_TRUE(journal.Put(b));
  ASSERT_TRUE(journal.Remove("B"));
  ASSERT_TRUE(journal.Remove("never there"));
  auto loaded = journal.Load();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].order_id, "A");
  EXPECT_EQ(loaded[0].terminal_sn, "SN2");
  EXPECT_EQ(loaded[0].terminal_key, kKey);
  EXPECT_EQ(loaded[0].base_uri, "ENC");

  // Read under another secret, the key cannot be deciphered into the right text.
  PendingOrderJournal other(path, "another-secret");
  for (const auto& m : other.Load()) EXPECT_NE(m.terminal_key, kKey);

  { std::ofstream(path) << "not json"; }
  EXPECT_TRUE(journal.Load().empty());
  std::filesystem::remove(path);
  EXPECT_TRUE(journal.Load().empty());
}

}  // namespace
}  // namespace spa::checkout
