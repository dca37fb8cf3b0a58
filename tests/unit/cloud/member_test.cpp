// The membership client against the fake cloud over real HTTPS: each call's request (method,
// path, headers, body keys), its answer mapped to the record, and the cloud's error shapes.
#include "cloud/member.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "app/log.hpp"
#include "cloud/remote.hpp"
#include "fake_cloud_log_test.hpp"

namespace spa::cloud {
namespace member_test {

using testing::FakeCloud;
using testing::FakeCloudLogTest;

// Both values are distinctive, so finding one in a log means that it was really written there and
// is not a chance match.
constexpr const char* kToken = "terminal-token-s3cret";
constexpr const char* kPassword = "ENC-member-password-0xBEEF";

// Gives the keys in the order in which Json holds them. The tests compare this with a list, so a
// moved, missing or extra key fails as well as a misspelt one.
std::vector<std::string> Keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// The log goes to a file of its own, so the tests can look for secrets in it.
class MemberCloud : public FakeCloudLogTest {
 protected:
  // Whatever a test made the client log, no secret is in it.
  void TearDown() override {
    // The suite shares one log file, so a value leaked by one test is still there for the tests
    // after it. When several tests fail here, look at the first.
    std::string log = LogText();
    EXPECT_EQ(log.find(kToken), std::string::npos) << log;
    EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
  }

  // Gives a fresh client by value, so a test can change its time-out without touching other tests.
  // An empty base means the fake's own address, and the fake's authority file is needed for its
  // certificate to be accepted.
  DavoziService Service(std::string base = "") const {
    DavoziService s;
    s.url = base.empty() ? fake_->Base() : base;
    s.token = kToken;
    s.ca_file = fake_->CaFile();
    return s;
  }
  // The one request the fake received.
  Json Only() {
    Json rs = fake_->Requests();
    // More than one request also fails here, which catches a client that silently repeats a call.
    // The check does not stop the test.
    EXPECT_EQ(rs.size(), 1u) << rs.dump();
    // With nothing received, the empty object lets a lookup such as r["path"] give null, so the
    // comparison fails in the normal way.
    return rs.empty() ? Json::object() : rs[0];
  }

};

// The answer holds one member that the record does not know and leaves out startDate, so mapping
// has to put up with both.
Json ClientAnswer() {
  return Json{{"id", "M001"},          {"name", "张三"},        {"sex", "女"},
              {"moveTel", "13800000000"}, {"password", kPassword}, {"bornDate", "1990-02-03"},
              {"isSmsAwoke", 1},       {"state", "正常"},       {"shopId", "0101"},
              {"canCostMoney", 850.5}, {"integral", 12},         {"goodsRebate", 0.9},
              {"serveRebate", 0.8},    {"serveRebate3", 0.7},    {"firstDate", "2020-01-02 03:04:05"},
              {"endDate", "2030-12-31"}, {"rebate", 0.85},       {"cardTypeId", "CT1"},
              {"cardTypeName", "金卡"},  {"isVipPrice", 1},       {"factMoney", 800},
              {"presentMoney", 50.5},  {"unknownMember", "ignored"}};
}

TEST_F(MemberCloud, GetClientByIDSendsAGetWithTheTokenAndMapsTheMember) {
  fake_->Script("GET", "/v2/client/v/M001", Json::array({FakeCloud::Answer(200, ClientAnswer())}));
  auto c = Service().GetClientByID("M001");
  // The record is read through c below, so the test has to stop here on an error.
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->name, "张三");
  EXPECT_EQ(c->password, kPassword);
  EXPECT_DOUBLE_EQ(c->can_cost_money, 850.5);
  EXPECT_DOUBLE_EQ(c->serve_rebate3, 0.7);
  EXPECT_EQ(c->is_vip_price, 1);
  EXPECT_DOUBLE_EQ(c->present_money, 50.5);
  ASSERT_TRUE(c->born_date);
  // A date without a time keeps its short form, while first_date below keeps its time: one type
  // holds both and remembers which it was.
  EXPECT_EQ(c->born_date->String(), "1990-02-03");
  ASSERT_TRUE(c->first_date);
  EXPECT_EQ(c->first_date->String(), "2020-01-02 03:04:05");
  // startDate was not in the answer, so the field stays unset instead of taking some default date.
  EXPECT_FALSE(c->start_date);
  Json r = Only();
  EXPECT_EQ(r["method"], "GET");
  EXPECT_EQ(r["path"], "/v2/client/v/M001");
  EXPECT_EQ(r["headers"]["Authorization"], kToken);
  EXPECT_EQ(r["headers"]["Accept"], "application/json");
  // The header is compared as exact text: a GET has a blank after the semicolon, while the POST
  // calls below have none.
  EXPECT_EQ(r["headers"]["Content-Type"], "application/json; charset=utf-8");
}

// One row per call with a JSON body: the path, the body keys in order, the answer.
struct PostCase {
  const char* name;
  const char* path;
  std::vector<std::string> keys;
  Json answer;
  std::function<std::string(const DavoziService&)> call;  // "" on success, else the error
};

// Runs each row against a freshly reset fake and checks the method, path, headers and top-level
// body keys. The values inside the body are left to RequestRecordsCarryTheirValues.
TEST_F(MemberCloud, EveryPostSendsItsRecordToItsPath) {
  // The values go by position, so the field order of the record matters. The amounts fit together:
  // 90 paid and 10.5 given make 100.5.
  ClientPrePayDTO card{"M001", 100.5, "0101", "U1", "PAY1", "ML1", 90, 10.5};
  TicketPrePayDTO ticket{"SN1", "PK1", "0101", "U1"};
  CreditPrePayDTO credit{"CU1", 30, "0101", "U1", "PAY1", "CR1"};
  ConsumeRecordDTO record;
  record.shop_id = "0101";
  record.consume.id = "0101-00000001";
  // One blank element makes the list non-empty, so writing an element whose fields were not set is
  // exercised too.
  record.consume_worker_list.push_back({});
  AddSupplementDTO supplement;
  supplement.supplement_id = "S1";
  // This record has a token member of its own besides the header, so the log check in TearDown
  // also covers a token sent in a body.
  supplement.token = kToken;
  supplement.add_ticket_type_list.push_back({});
  Json ticket_answer = {{"id", "T1"}, {"money", 50}, {"state", 1}, {"snid", "SN1"}, {"endDate", "2027-01-01 00:00:00"}};
  // Turns results of different types into one text, so that rows with different return types fit
  // the same table.
  auto err = [](const auto& r) { return r ? std::string() : r.error().message; };
  std::vector<std::string> card_keys = {"clientId", "money", "shopId", "userId", "orderId", "moneyLogId", "factMoney",
                                        "presentMoney"};
  std::vector<std::string> ticket_keys = {"snId", "packageTicketIssuingId", "shopId", "userId"};
  // The cancel call takes four separate values instead of a record, yet it must send the same keys
  // as the prepay.
  std::vector<std::string> credit_keys = {"userInfoId", "money", "shopId", "userId", "payId", "id"};
  std::vector<std::string> supplement_keys = {
      "supplementId", "tenantId",     "shopCode",   "dateTime",     "money",
      "supplementType", "canCostMoney", "arrearsMoney", "creditMoney", "shopId",
      "clientId",     "remark",       "cardTypeId", "paymentType",  "employeeInfo",
      "addTicketTypeDTOList", "supplementWorkerList", "supplementPaymentList", "startDatetime", "endDatetime",
      "moneyFactory", "userId",       "token"};
  // The table mixes empty objects and a null as answers: for calls that return no record, both
  // count as success.
  std::vector<PostCase> cases = {
      {"PrePayByCard", "/v2/client/prepay", card_keys, Json::object(),
       [&](const DavoziService& s) { return err(s.PrePayByCard(card)); }},
      {"CancelPrePayByCard", "/v2/client/cancel-prepay", card_keys, nullptr,
       [&](const DavoziService& s) { return err(s.CancelPrePayByCard(card)); }},
      {"PrePayByTicket", "/ticket/prepay", ticket_keys, ticket_answer,
       [&](const DavoziService& s) {
         auto t = s.PrePayByTicket(ticket);
         // Reports a wrong mapping as an error text, since the loop compares the result with an
         // empty text. A failed call skips this test and gives its own message through err.
         if (t && (t->id != "T1" || t->money != 50 || !t->end_date)) return std::string("ticket not mapped");
         return err(t);
       }},
      {"CancelPrePayByTicket", "/ticket/cancel-prepay", ticket_keys, ticket_answer,
       [&](const DavoziService& s) { return err(s.CancelPrePayByTicket("SN1", "PK1", "0101", "U1")); }},
      {"PrePayByPackageTicket", "/ticket/package/prepay", ticket_keys, ticket_answer,
       [&](const DavoziService& s) { return err(s.PrePayByPackageTicket(ticket)); }},
      {"PrePayByCredit", "/hang-up", credit_keys,
       Json{{"id", "CR9"}, {"money", 30}, {"clientDTO", {{"id", "M001"}, {"canCostMoney", 5}}}},
       [&](const DavoziService& s) {
         auto c = s.PrePayByCredit(credit);
         // The member sits in a nested clientDTO object in the answer and must arrive in the
         // client field.
         if (c && (c->id != "CR9" || c->client.id != "M001")) return std::string("credit not mapped");
         return err(c);
       }},
      {"CancelPrePayByCredit", "/hang-up/cancel", credit_keys, Json::object(),
       [&](const DavoziService& s) { return err(s.CancelPrePayByCredit(credit)); }},
      {"UpdateConsumeRecord", "/consume/update", {"shopId", "consume", "consumeWorkerList", "workerQueueStatisticsList"},
       Json::object(), [&](const DavoziService& s) { return err(s.UpdateConsumeRecord(record)); }},
      {"CheckClientSupplement", "/v2/supplement/check", supplement_keys,
       Json{{"cardType", {{"id", "CT2"}, {"name", "钻石卡"}}}, {"supplementIntegral", 20}},
       [&](const DavoziService& s) {
         auto i = s.CheckClientSupplement(supplement);
         // Checks one value from the nested cardType object and one from the top level, so both
         // levels are known to be read.
         if (i && (i->card_type.id != "CT2" || i->supplement_integral != 20)) return std::string("info not mapped");
         return err(i);
       }},
      {"AddByOfflineSystem", "/v2/supplement/add", supplement_keys, Json::object(),
       [&](const DavoziService& s) { return err(s.AddByOfflineSystem(supplement)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the request of the row before; without it Only would count two from the second row
    // on.
    fake_->Reset();
    fake_->Script("POST", c.path, Json::array({FakeCloud::Answer(200, c.answer)}));
    EXPECT_EQ(c.call(Service()), "");
    Json r = Only();
    EXPECT_EQ(r["method"], "POST");
    EXPECT_EQ(r["path"], c.path);
    EXPECT_EQ(r["headers"]["Authorization"], kToken);
    EXPECT_EQ(r["headers"]["Content-Type"], "application/json;charset=utf-8");
    // The fake records the body as text, so it is parsed a second time. Broken JSON gives a
    // discarded value, which the next check refuses.
    Json body = Json::parse(r["body"].get<std::string>(), nullptr, false);
    // Reading keys makes sense for an object alone. A failure here ends the whole test, so later
    // rows do not run.
    ASSERT_TRUE(body.is_object()) << r["body"];
    EXPECT_EQ(Keys(body), c.keys);
  }
}

TEST_F(MemberCloud, RequestRecordsCarryTheirValues) {
  ClientPrePayDTO card{"M001", 100.5, "0101", "U1", "PAY1", "ML1", 90, 10.5};
  // A 204 brings no body, and the prepay must still count as done.
  fake_->Script("POST", "/v2/client/prepay", Json::array({FakeCloud::Answer(204, nullptr)}));
  ASSERT_TRUE(Service().PrePayByCard(card));
  // Reads the sent body back with the client's own reader, so the names used for writing and for
  // reading have to agree.
  auto sent = ClientPrePayFromJson(Json::parse(Only()["body"].get<std::string>()));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->money_log_id, "ML1");
  EXPECT_DOUBLE_EQ(sent->money, 100.5);
  EXPECT_DOUBLE_EQ(sent->present_money, 10.5);

  // The cancel of a credit sends only the record, shop and user.
  fake_->Reset();
  fake_->Script("POST", "/hang-up/cancel", Json::array({FakeCloud::Answer(200, Json::object())}));
  // The record passed in is complete, with money 30 and a payment id, to show that the client
  // itself blanks what a cancel does not need.
  ASSERT_TRUE(Service().CancelPrePayByCredit({"CU1", 30, "0101", "U1", "PAY1", "CR1"}));
  Json body = Json::parse(Only()["body"].get<std::string>());
  EXPECT_EQ(body["id"], "CR1");
  EXPECT_EQ(body["shopId"], "0101");
  EXPECT_EQ(body["userId"], "U1");
  EXPECT_EQ(body["userInfoId"], "");
  // The 30 passed in goes out as 0. The key stays in the body, in line with the key list checked
  // in the table above.
  EXPECT_EQ(body["money"], 0);
}

// The body is a bare list without a wrapping object. The answers are deliberately turned round, T2
// before T1, and the client hands them on that way, so a caller must match tickets by their
// content and not by position.
TEST_F(MemberCloud, BatchTicketsGoAsAListAndComeBackInTheAnswersOrder) {
  fake_->Script("POST", "/ticket/batch/prepay",
                Json::array({FakeCloud::Answer(200, Json::array({{{"id", "T2"}}, {{"id", "T1"}}}))}));
  auto ts = Service().PrePayByBatchTicket({{"SN1", "", "0101", "U1"}, {"SN2", "", "0101", "U1"}});
  ASSERT_TRUE(ts) << ts.error().message;
  ASSERT_EQ(ts->size(), 2u);
  EXPECT_EQ((*ts)[0].id, "T2");
  EXPECT_EQ((*ts)[1].id, "T1");
  Json body = Json::parse(Only()["body"].get<std::string>());
  ASSERT_TRUE(body.is_array());
  // The second element is checked because it shows that the requests keep the caller's order.
  EXPECT_EQ(body[1]["snId"], "SN2");
}

TEST_F(MemberCloud, GetCallsBuildTheirPaths) {
  fake_->Script("GET", "/mercury/money-log/ML1", Json::array({FakeCloud::Answer(200, {{"id", ""}, {"curMoney", 3}})}));
  fake_->Script("GET", "/ticket/sn_id/SN1", Json::array({FakeCloud::Answer(200, {{"id", "T1"}, {"snid", "SN1"}})}));
  auto log = Service().GetMoneyLogByID("ML1");
  // A booking that does not exist is no error at this level: the call succeeds, and the caller has
  // to look at the id.
  ASSERT_TRUE(log);
  EXPECT_EQ(log->id, "");  // the cloud has no booking under that id
  auto t = Service().GetTicketBySnID("SN1");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->snid, "SN1");
  Json rs = fake_->Requests();
  // The two lookups below need both entries, and the fake lists requests in the order received.
  ASSERT_EQ(rs.size(), 2u);
  EXPECT_EQ(rs[0]["path"], "/mercury/money-log/ML1");
  EXPECT_EQ(rs[1]["path"], "/ticket/sn_id/SN1");
  EXPECT_EQ(rs[1]["method"], "GET");
}

// The service's key spelling is uneven: userid, InputRoomId, headShipId and walkThRoughIndex each
// have their own use of capitals. These spellings are part of the exchange and must not be tidied
// up.
TEST_F(MemberCloud, ConsumeRecordRoundTripsUnderTheServicesKeys) {
  Json answer = {
      {"shopId", "0101"},
      {"consume",
       {{"id", "C1"}, {"receiveId", "R1"}, {"goodsId", "G1"}, {"price", 128}, {"userid", "U1"},
        {"startDateTime", "2026-12-15T10:00:00"}, {"clockInfo", "A:1"}, {"InputRoomId", "room"}}},
      {"consumeWorkerList",
       {{{"id", "W1"}, {"consumeId", "C1"}, {"headShipId", "H1"}, {"workerId", "12"}, {"walkThRoughIndex", 3},
         {"outDateTime", "2026-12-15T10:05:00"}, {"isLock", 1}},
        {{"id", ""}, {"workerId", "男"}}}},
      {"workerQueueStatisticsList", {{{"id", "S1"}, {"workerId", "12"}, {"dateTime", "2026-12-15T10:05:00"}}}},
  };
  fake_->Script("GET", "/consume/C1", Json::array({FakeCloud::Answer(200, answer)}));
  auto r = Service().GetConsumeRecord("C1");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->consume.user_id, "U1");
  EXPECT_EQ(r->consume.input_room_id, "room");
  ASSERT_TRUE(r->consume.start_datetime);
  // The second worker has few members, and it must still be kept as an entry of its own.
  ASSERT_EQ(r->consume_worker_list.size(), 2u);
  EXPECT_EQ(r->consume_worker_list[0].walkthrough_index, 3);
  EXPECT_EQ(r->consume_worker_list[0].headship_id, "H1");
  ASSERT_EQ(r->worker_queue_statistics_list.size(), 1u);
  EXPECT_EQ(Only()["path"], "/consume/C1");

  // Written back: the same keys, local date-times in their form.
  Json back = ToJson(*r);
  // The T between date and time must survive the round trip; the member's first_date above uses a
  // blank instead.
  EXPECT_EQ(back["consume"]["startDateTime"], "2026-12-15T10:00:00");
  EXPECT_EQ(back["consume"]["userid"], "U1");
  EXPECT_EQ(back["consumeWorkerList"][0]["outDateTime"], "2026-12-15T10:05:00");
  // The answer said isLock 1, but 0 is written back: the lock does not survive the round trip.
  EXPECT_EQ(back["consumeWorkerList"][0]["isLock"], 0);
  // A time that was not in the answer is written as null, so the key is present even without a
  // value.
  EXPECT_EQ(back["consumeWorkerList"][0]["backDateTime"], nullptr);
  EXPECT_EQ(back["workerQueueStatisticsList"][0]["dateTime"], "2026-12-15T10:05:00");
}

TEST_F(MemberCloud, UpdateCheckOutSendsTheTokenInItsBodyAndMapsTheBills) {
  // The answer mixes both date forms, with a blank and with a T, and holds one empty list and one
  // null in place of a list. None of these may make the mapping fail.
  Json answer = {{"receives", {{{"id", "R1"}, {"dateTime", "2026-12-15 09:00:00"}, {"checkOutId", "CO1"}}}},
                 {"consumeList", {{{"id", "C1"}}}},
                 {"consumeWorkerList", Json::array()},
                 {"proPayMentLists", {{{"id", "P1"}, {"money", 99.5}, {"dateTime", "2026-12-15T11:00:00"}}}},
                 {"workerQueueStatisticsList", nullptr}};
  fake_->Script("POST", "/check-out/update", Json::array({FakeCloud::Answer(200, answer)}));
  auto e = Service().UpdateCheckOut("CO1", "U1", "TEN", "SC", "0101", kToken);
  ASSERT_TRUE(e) << e.error().message;
  ASSERT_EQ(e->receives.size(), 1u);
  // The record's checkout_id is filled from the key checkOutId.
  EXPECT_EQ(e->receives[0].checkout_id, "CO1");
  ASSERT_EQ(e->pro_payment_lists.size(), 1u);
  EXPECT_DOUBLE_EQ(e->pro_payment_lists[0].money, 99.5);
  Json body = Json::parse(Only()["body"].get<std::string>());
  // The token is a body member in this call, last in the list, although the client was given the
  // same token as well.
  EXPECT_EQ(Keys(body), (std::vector<std::string>{"checkOutId", "userId", "tenantId", "shopCode", "shopId", "token"}));
  EXPECT_EQ(body["token"], kToken);
}

TEST_F(MemberCloud, EmptyAnswersOfTheBillReadsNameWhatIsMissing) {
  // Both answers have a success status but no content. A prepay accepts that, but these two calls
  // must return a bill, so each turns it into its own error text.
  fake_->Script("POST", "/check-out/update", Json::array({FakeCloud::Answer(204, nullptr)}));
  fake_->Script("GET", "/consume/C1", Json::array({FakeCloud::Text(200, "", "application/json")}));
  auto e = Service().UpdateCheckOut("CO1", "U1", "TEN", "SC", "0101", kToken);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().message, kCheckOutNotFound);
  auto r = Service().GetConsumeRecord("C1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kConsumeRecordNotFound);
}

TEST_F(MemberCloud, BaseAddressesWithOrWithoutSlashesNeverGiveADoubleSlash) {
  // The bases end in no, one and two slashes, and each has a path part that must be kept. All
  // three have to lead to the same request paths.
  for (std::string base : {fake_->Base() + "/member", fake_->Base() + "/member/", fake_->Base() + "/member//"}) {
    SCOPED_TRACE(base);
    fake_->Reset();
    fake_->Script("GET", "/member/v2/client/v/M1", Json::array({FakeCloud::Answer(200, {{"id", "M1"}})}));
    fake_->Script("GET", "/member/consume/C1", Json::array({FakeCloud::Answer(200, {{"shopId", "0101"}})}));
    fake_->Script("POST", "/member/v2/supplement/add", Json::array({FakeCloud::Answer(200, Json::object())}));
    EXPECT_TRUE(Service(base).GetClientByID("M1"));
    EXPECT_TRUE(Service(base).GetConsumeRecord("C1"));
    // A blank supplement is enough, because the path is what counts here.
    EXPECT_TRUE(Service(base).AddByOfflineSystem({}));
    Json rs = fake_->Requests();
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(rs[0]["path"], "/member/v2/client/v/M1");
    EXPECT_EQ(rs[1]["path"], "/member/consume/C1");
    EXPECT_EQ(rs[2]["path"], "/member/v2/supplement/add");
  }
  // JoinUrl leaves one slash at the joint, whether it came with the base or with the path.
  EXPECT_EQ(JoinUrl("https://h/", "consume/1"), "https://h/consume/1");
  EXPECT_EQ(JoinUrl("https://h", "/consume/1"), "https://h/consume/1");
}

TEST_F(MemberCloud, IdentifiersStayInsideTheirPathSegment) {
  // A slash becomes %2F, a question mark %3F and an equals sign %3D, so the id can neither add
  // path levels nor start a query. Dots between other characters stay as they are.
  fake_->Script("GET", "/v2/client/v/a%2F..%2Fb%3Fx%3D1", Json::array({FakeCloud::Answer(200, {{"id", "x"}})}));
  ASSERT_TRUE(Service().GetClientByID("a/../b?x=1"));
  EXPECT_EQ(Only()["path"], "/v2/client/v/a%2F..%2Fb%3Fx%3D1");
  // A segment of just two dots would mean the parent path, so here the dots are escaped too.
  EXPECT_EQ(PathSegment(".."), "%2E%2E");
}

// The cloud's error shapes, through a real call; the client's texts and the log lines.
TEST_F(MemberCloud, CloudErrorsReachTheCallerAsTheirTexts) {
  struct Case {
    const char* name;
    Json answer;
    std::string want;
  };
  // A message object and a bare JSON string give the cloud's own text. HTML gives the status
  // phrase, so does a 401 whatever its message says, and JSON of an unexpected kind gives the busy
  // text.
  std::vector<Case> cases = {
      {"message object", FakeCloud::Answer(500, {{"status", 500}, {"error", "Internal Server Error"},
                                                 {"message", "卡号不存在"}, {"path", "/v2/client/v/M9"}}),
       "卡号不存在"},
      {"JSON string", FakeCloud::Answer(400, "余额不足"), "余额不足"},
      {"HTML 502", FakeCloud::Text(502, "<html><body>502 Bad Gateway</body></html>", "text/html"), "Bad Gateway"},
      {"401", FakeCloud::Answer(401, {{"message", "token 已失效"}}), "Unauthorized"},
      {"number under message", FakeCloud::Answer(500, {{"message", 7}}), std::string(kServerBusy)},
      {"JSON array", FakeCloud::Answer(500, Json::array({1})), std::string(kServerBusy)},
      {"not JSON at 200", FakeCloud::Text(200, std::string("{\"password\":\"") + kPassword, "application/json"),
       "云端答复格式有误"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row scripts the same path, so the fake is cleared before the next answer is set.
    fake_->Reset();
    fake_->Script("GET", "/v2/client/v/M9", Json::array({c.answer}));
    auto r = Service().GetClientByID("M9");
    // The last row comes with status 200 and must fail too: its body is JSON that breaks off in
    // the middle of a string. That string is the password, so TearDown also checks that the broken
    // body was not logged.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.want);
  }
  std::string log = LogText();
  // The log line names the call, and the cloud's own text is in the log as well, so a refusal can
  // be traced from the log alone.
  EXPECT_NE(log.find("DavoziService.GetClientByID 调用出错"), std::string::npos);
  EXPECT_NE(log.find("卡号不存在"), std::string::npos);
}

TEST_F(MemberCloud, ACloudSlowerThanTheTimeOutGivesAnError) {
  // The last value is the delay: the fake holds its answer back for longer than the time-out set
  // below.
  fake_->Script("POST", "/ticket/prepay", Json::array({FakeCloud::Answer(200, {{"id", "T1"}}, 3)}));
  auto s = Service();
  // Well below the client's normal time-out, which keeps the test short.
  s.timeout = std::chrono::milliseconds(800);
  auto t = s.PrePayByTicket({"SN1", "", "0101", "U1"});
  ASSERT_FALSE(t);
  // The wording is left open on purpose: the text must exist and must not hold the token.
  EXPECT_FALSE(t.error().message.empty());
  EXPECT_EQ(t.error().message.find(kToken), std::string::npos);
}

TEST_F(MemberCloud, UpdateConsumeRecordReturnsTheCloudsRefusal) {
  // This call returns no record on success, so the error is the caller's one sign that the update
  // was refused.
  fake_->Script("POST", "/consume/update", Json::array({FakeCloud::Answer(500, {{"message", "结帐单已锁定"}})}));
  auto r = Service().UpdateConsumeRecord({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "结帐单已锁定");
  EXPECT_NE(LogText().find("DavoziService.UpdateCheckOut 调用出错"), std::string::npos);
}

TEST_F(MemberCloud, AnUndecodableAnswerIsLoggedWithoutItsBody) {
  // The status is 200, so the failure comes from decoding and not from the transfer. It has a log
  // line of its own, different from the one for a refused call.
  fake_->Script("POST", "/check-out/update", Json::array({FakeCloud::Text(200, "{not json", "application/json")}));
  auto e = Service().UpdateCheckOut("CO1", "U1", "TEN", "SC", "0101", kToken);
  ASSERT_FALSE(e);
  // The token was in the request body, so an error text that quoted the request would show it.
  EXPECT_EQ(e.error().message.find(kToken), std::string::npos);
  EXPECT_NE(LogText().find("调用DavoziService.UpdateCheckOut 后转换DTO出错"), std::string::npos);
}

}  // namespace member_test
}  // namespace spa::cloud
