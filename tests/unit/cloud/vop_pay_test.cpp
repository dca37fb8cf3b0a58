// The payment gateway client against the fake cloud over real HTTPS: each call's exact request
// (members in order, signature), its answer mapped to the record, and the gateway's error shapes.
#include "cloud/vop_pay.hpp"

#include <gtest/gtest.h>

#include "app/log.hpp"
#include "core/cipher.hpp"
#include "core/sign.hpp"
#include "fake_cloud_log_test.hpp"

namespace spa::cloud {
namespace vop_pay_test {

using testing::FakeCloud;
using testing::FakeCloudLogTest;

// Signs most requests here and is searched for in the log after each test, so it has to be a text
// that would not turn up there by chance.
constexpr const char* kTerminalKey = "term-key-9f8e7d6c5b4a";

// Lists the member names in stored order. The expected lists are not alphabetical, so the
// comparisons rely on Json keeping members in the order in which they arrived.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(c));
  return s;
}

// Builds the gateway's two-level answer: the outer code 200 says the call was accepted, while the
// code inside body tells how the business itself went. The description is set on the inner level,
// where a refusal's error text is read from.
Json Business(const std::string& body_code, const Json& data, const std::string& des = "") {
  return Json{{"result_code", "200"},
              {"error_code", ""},
              {"error_code_des", ""},
              {"body",
               {{"result_code", body_code}, {"error_code", ""}, {"error_code_des", des}, {"data", data}, {"needUse", false}}}};
}

class VopPayCloud : public FakeCloudLogTest {
 protected:
  // No key and no signature ever reaches the log.
  void TearDown() override {
    // Runs after each test of the fixture. The signatures come from the requests the fake
    // received; a body that is not JSON parses to a discarded value instead of throwing and is
    // passed over. Empty signatures are skipped because searching for an empty text always
    // succeeds.
    std::string log = LogText();
    EXPECT_EQ(log.find(kTerminalKey), std::string::npos) << log;
    for (const auto& r : fake_->Requests()) {
      Json body = Json::parse(r.value("body", std::string()), nullptr, false);
      if (body.is_object() && body.contains("sign") && !body["sign"].get<std::string>().empty()) {
        EXPECT_EQ(log.find(body["sign"].get<std::string>()), std::string::npos) << log;
      }
    }
  }
  // Returned by value, so a test can change the address or the time limit on its own copy. The
  // fake's certificate file lets the real HTTPS check succeed.
  VopPayService Service() const {
    VopPayService s;
    s.url = fake_->Base();
    s.ca_file = fake_->CaFile();
    return s;
  }
  // Insists on exactly one request since the last Reset, so an unexpected second send shows up
  // here. The size check is not fatal, hence the early return before the first element is read.
  Json OnlyBody(const std::string& path) {
    Json rs = fake_->Requests();
    EXPECT_EQ(rs.size(), 1u) << rs.dump();
    if (rs.empty()) return Json::object();
    EXPECT_EQ(rs[0]["method"], "POST");
    EXPECT_EQ(rs[0]["path"], path);
    return Json::parse(rs[0]["body"].get<std::string>(), nullptr, false);
  }

};

TEST_F(VopPayCloud, ScanPaySendsEveryMemberInOrderSignedUpperCase) {
  Json data{{"sn", "78951"},           {"client_order_sn", "T001-0101-000001"}, {"total_free", "29"},
            {"trade_no", "42000001"}, {"status", "SUCCESS"},                  {"order_status", "PAID"},
            {"payway", "1"},           {"sub_payway", "3"},                    {"subject", "s"},
            {"operator", "u1"},        {"reflect", ""},                        {"sign", "X"},
            {"finish_time", "1600000000000"}, {"net_free", "29"}};
  fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({FakeCloud::Answer(200, Business("SUCCESS", data))}));
  VopPayReqDTO req;
  req.terminal_sn = "T1";
  req.client_order_sn = "T001-0101-000001";
  // In binary floating point 0.29 * 100 comes out just below 29, so cutting off the fraction would
  // send 28. The body further down must carry "29".
  req.total_free = FenText(0.29);
  req.payway = "1";
  req.dynamic_id = "134567890123456789";
  req.subject = "店号[T001]帐单 - 沃普店务管理系统";
  req.operator_ = "u1";
  auto r = Service().ScanPay(req, kTerminalKey);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_FALSE(r->in_progress);
  EXPECT_EQ(r->sn, "78951");
  EXPECT_EQ(r->order_status, "PAID");
  EXPECT_EQ(r->finish_time, "1600000000000");
  EXPECT_EQ(r->net_free, "29");

  Json body = OnlyBody("/api/spay/v1/scanpay");
  // Members the caller left unset are still sent, as empty strings. The signature does not come
  // last: type follows it.
  EXPECT_EQ(Keys(body), (std::vector<std::string>{"terminal_sn", "client_order_sn", "total_free", "payway",
                                                  "dynamic_id", "subject", "operator", "description", "good_detail",
                                                  "extended", "reflect", "notify_url", "sign", "type"}));
  EXPECT_EQ(body["total_free"], "29");
  EXPECT_EQ(body["description"], "");
  EXPECT_EQ(body["type"], "");
  // The signed text takes the non-empty members sorted by name, joined as name=value with "&", and
  // ends with the key. Empty ones such as description and reflect are left out, although the body
  // carries them. The signature is the MD5 of this text in upper-case hex.
  std::string text = "client_order_sn=T001-0101-000001&dynamic_id=134567890123456789&operator=u1&payway=1"
                     "&subject=店号[T001]帐单 - 沃普店务管理系统&terminal_sn=T1&total_free=29&key=" +
                     std::string(kTerminalKey);
  EXPECT_EQ(body["sign"], Upper(core::Md5Hex(text)));
}

// A scan-pay still in progress counts as a success with a flag set, so the caller can tell it from
// a finished payment. The same code makes a query fail, as ErrorTable shows.
TEST_F(VopPayCloud, ScanPayInProgressIsAcceptedAndNoted) {
  fake_->Script("POST", "/api/spay/v1/scanpay",
                Json::array({FakeCloud::Answer(200, Business("IN_PROGRESS", Json{{"status", "IN_PROG"}}))}));
  auto r = Service().ScanPay(VopPayReqDTO{}, kTerminalKey);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->in_progress);
  EXPECT_EQ(r->status, "IN_PROG");
}

TEST_F(VopPayCloud, QueryAndRefundSendTheirMembersAndMapTheData) {
  fake_->Script("POST", "/api/spay/v1/query",
                Json::array({FakeCloud::Answer(
                    200, Business("SUCCESS", Json{{"client_order_sn", "O1"}, {"status", "SUCCESS"},
                                                  {"order_status", "PAID"}, {"net_free", "100"}}))}));
  VopQueryReqDTO q;
  q.terminal_sn = "T1";
  q.client_order_sn = "O1";
  auto r = Service().Query(q, kTerminalKey);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->order_status, "PAID");
  EXPECT_EQ(r->net_free, "100");
  Json body = OnlyBody("/api/spay/v1/query");
  EXPECT_EQ(Keys(body), (std::vector<std::string>{"terminal_sn", "client_order_sn", "sn", "clientShopCode", "sign"}));
  // The unset sn and clientShopCode are in the body but not in the signed text.
  EXPECT_EQ(body["sign"], Upper(core::Md5Hex("client_order_sn=O1&terminal_sn=T1&key=" + std::string(kTerminalKey))));

  // Clears the recorded query, since OnlyBody accepts a single request.
  fake_->Reset();
  fake_->Script("POST", "/api/spay/v1/refund",
                Json::array({FakeCloud::Answer(200, Business("SUCCESS", Json{{"sn", "9"}, {"status", "SUCCESS"}}))}));
  VopRefundReqDTO rf;
  rf.terminal_sn = "T1";
  rf.client_order_sn = rf.client_refund_sn = "O1";
  rf.operator_ = "u1";
  rf.refund_free = FenText(12.5);
  auto rr = Service().Refund(rf, kTerminalKey);
  ASSERT_TRUE(rr) << rr.error().message;
  EXPECT_EQ(rr->sn, "9");
  body = OnlyBody("/api/spay/v1/refund");
  EXPECT_EQ(Keys(body), (std::vector<std::string>{"terminal_sn", "client_order_sn", "sn", "clientShopCode",
                                                  "client_refund_sn", "operator", "refund_free", "extended",
                                                  "refund_reason", "sign"}));
  EXPECT_EQ(body["refund_free"], "1250");
}

// The inner result_code is empty, which other calls would treat as a refusal. Serial and key are
// read straight from body, with no data member in between.
TEST_F(VopPayCloud, TerminalCheckinReturnsSerialAndKeyWithoutLookingAtTheBodyCode) {
  Json answer{{"result_code", "200"},
              {"body", {{"result_code", ""}, {"terminal_sn", "SN-100"}, {"terminal_key", kTerminalKey}}}};
  fake_->Script("POST", "/api/terminal/checkin", Json::array({FakeCloud::Answer(200, answer)}));
  // Signed with the key the caller passes in, because the terminal key is only delivered by this
  // answer. The check after the test makes sure that the delivered key is not logged either.
  auto r = Service().TerminalCheckin(TerminalCheckinReqDTO{"D1", "Android", "T1", ""}, "sign-key-1");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->terminal_sn, "SN-100");
  EXPECT_EQ(r->terminal_key, kTerminalKey);
  Json body = OnlyBody("/api/terminal/checkin");
  EXPECT_EQ(Keys(body), (std::vector<std::string>{"device_id", "os_info", "terminal_sn", "sign"}));
  EXPECT_EQ(body["sign"], Upper(core::Md5Hex("device_id=D1&os_info=Android&terminal_sn=T1&key=sign-key-1")));
}

TEST_F(VopPayCloud, ECouponQueryAndVerification) {
  Json data{{"buyerPayAmount", "9.9"}, {"itemName", "足疗券"}, {"ticketCode", "C1"}, {"useShopId", "S1"}};
  fake_->Script("POST", "/api/ticket/code/query", Json::array({FakeCloud::Answer(200, Business("SUCCESS", data))}));
  TicketCodeDTO t{"A1", "T001", "u1", "C1", ""};
  auto q = Service().QueryECoupon(t, "0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(q) << q.error().message;
  EXPECT_EQ(q->item_name, "足疗券");
  EXPECT_EQ(q->buyer_pay_amount, "9.9");
  Json body = OnlyBody("/api/ticket/code/query");
  EXPECT_EQ(Keys(body), (std::vector<std::string>{"aliMerchantShopId", "clientShopCode", "operator", "ticketCode", "sign"}));

  fake_->Reset();
  fake_->Script("POST", "/api/ticket/code/use", Json::array({FakeCloud::Answer(200, Business("SUCCESS", data))}));
  auto s = Service();
  // QueryECoupon appends its path to the base address, while VerityECoupon uses the address
  // exactly as given.
  s.url = fake_->Base() + "/api/ticket/code/use";  // the caller gives the full address
  auto v = s.VerityECoupon(t, "0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(v) << v.error().message;
  EXPECT_EQ(v->use_shop_id, "S1");
  // Called for its checks on method, path and number of requests; the body is not used.
  OnlyBody("/api/ticket/code/use");
}

// Each gateway answer shape and the error the caller gets from a real call.
TEST_F(VopPayCloud, ErrorTable) {
  struct Case {
    const char* name;
    Json answer;
    std::string error;
  };
  // The error text comes from the level that refused: the outer description for a top-level
  // refusal, the inner one for a refusal in body. Answers that cannot be read get a fixed text.
  // The outer code has to be a string, so a numeric 200 is not accepted.
  std::vector<Case> cases{
      {"top-level refusal", FakeCloud::Answer(200, Json{{"result_code", "400"}, {"error_code_des", "签名错误"}}),
       "签名错误"},
      {"body refusal", FakeCloud::Answer(200, Business("FAIL", Json::object(), "余额不足")), "余额不足"},
      {"data of the wrong kind", FakeCloud::Answer(200, Business("SUCCESS", Json{{"status", 3}})), "类型转换错误"},
      {"not a business answer", FakeCloud::Text(200, "<html>oops</html>", "text/html"), "支付网关答复格式有误"},
      {"codes of the wrong kind", FakeCloud::Answer(200, Json{{"result_code", 200}}), "支付网关答复格式有误"},
      {"in progress is no success for a query", FakeCloud::Answer(200, Business("IN_PROGRESS", Json::object(), "处理中")),
       "处理中"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->Reset();
    fake_->Script("POST", "/api/spay/v1/query", Json::array({c.answer}));
    auto r = Service().Query(VopQueryReqDTO{"T1", "O1", "", "", ""}, kTerminalKey);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.error);
  }
}

// The gateway's error page is no business answer, so only the presence of some error text is
// checked, along with the operation's name in the log.
TEST_F(VopPayCloud, TransportFailuresAreLoggedUnderTheOperation) {
  fake_->Script("POST", "/api/spay/v1/scanpay", Json::array({FakeCloud::Text(502, "<html>bad</html>", "text/html")}));
  auto r = Service().ScanPay(VopPayReqDTO{}, kTerminalKey);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().message.empty());
  std::string log = LogText();
  EXPECT_NE(log.find("VopPayService.ScanPay 调用出错"), std::string::npos) << log;

  auto s = Service();
  s.timeout = std::chrono::milliseconds(500);
  fake_->Script("POST", "/api/spay/v1/query", Json::array({FakeCloud::Answer(200, Business("SUCCESS", {}), 3)}));
  auto q = s.Query(VopQueryReqDTO{}, kTerminalKey);
  EXPECT_FALSE(q);
}

// Whether a failed scan-pay or refund can have moved money: only a request that was sent and
// whose answer was lost or could not be read; never one that did not connect or was refused.
TEST_F(VopPayCloud, FailuresTellWhetherTheGatewayCanHaveActed) {
  struct Case {
    const char* name;
    Json answer;  // null: no gateway listening
    bool may_have_acted;
  };
  // An HTTP error status or a refusing code means nothing was carried out. A dropped connection, a
  // time-out or a 200 whose content cannot be read leaves the outcome open, so the flag must be
  // true.
  std::vector<Case> cases{
      {"connection refused", nullptr, false},
      {"HTTP 503", FakeCloud::Text(503, "<html>busy</html>", "text/html"), false},
      {"HTTP 500 with the cloud's error", FakeCloud::Answer(500, Json{{"message", "维护中"}}), false},
      {"top-level refusal", FakeCloud::Answer(200, Json{{"result_code", "400"}, {"error_code_des", "签名错误"}}), false},
      {"answer marked failed", FakeCloud::Answer(200, Business("FAIL", Json::object(), "余额不足")), false},
      {"connection closed without an answer", Json{{"drop", true}}, true},
      {"time-out", FakeCloud::Answer(200, Business("SUCCESS", Json::object()), 3), true},
      {"unreadable answer", FakeCloud::Text(200, "<html>oops</html>", "text/html"), true},
      {"success with data of the wrong kind", FakeCloud::Answer(200, Business("SUCCESS", Json{{"status", 3}})), true},
  };
  for (const auto& c : cases) {
    // Both calls go through each row, as a scan-pay and a refund must judge the same failure
    // alike.
    for (bool refund : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (refund ? " (refund)" : " (scan-pay)"));
      fake_->Reset();
      auto s = Service();
      // The time-out row scripts a good answer, so this limit is what makes that call fail. It
      // also has to be long enough for the other rows to get their answers.
      s.timeout = std::chrono::milliseconds(800);
      if (c.answer.is_null()) s.url = "https://127.0.0.1:1";
      else fake_->Script("POST", refund ? "/api/spay/v1/refund" : "/api/spay/v1/scanpay", Json::array({c.answer}));
      // Starts as the opposite of the expected value, so a call that leaves the flag untouched
      // fails the check in both directions.
      bool acted = !c.may_have_acted;
      bool failed = refund ? !s.Refund(VopRefundReqDTO{}, kTerminalKey, &acted)
                           : !s.ScanPay(VopPayReqDTO{}, kTerminalKey, &acted);
      EXPECT_TRUE(failed);
      EXPECT_EQ(acted, c.may_have_acted);
    }
  }
}

TEST(VopPay, FenAndBaseAddress) {
  EXPECT_EQ(FenText(0.29), "29");
  // 12.345 is 1234.5 fen, and the half is rounded up to 1235.
  EXPECT_EQ(FenText(12.345), "1235");
  EXPECT_EQ(FenText(0), "0");
  // Enciphered here with the same key, so the test shows that DecipherBaseUri undoes
  // LegacyEncryStr.
  auto enc = core::LegacyEncryStr("https://pay.example/", "secret1");
  ASSERT_TRUE(enc);
  auto dec = DecipherBaseUri(*enc, "secret1");
  ASSERT_TRUE(dec);
  EXPECT_EQ(*dec, "https://pay.example/");
  // Text that is not hex gives a failed result, not a garbled address.
  EXPECT_FALSE(DecipherBaseUri("not hex", "secret1"));
}

}  // namespace vop_pay_test
}  // namespace spa::cloud
