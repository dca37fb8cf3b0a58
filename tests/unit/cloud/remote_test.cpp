/*
 * Checks the basic HTTPS client in two steps. First a table feeds status codes and bodies straight
 * to ErrorOfAnswer; then a fixture sends real requests to a local server and looks at headers,
 * time-outs, certificates and failures. The server answers as the request path tells it, so a test
 * chooses the answer through the URL it builds. One server process serves the whole suite, and
 * each test makes its own client.
 */
#include "cloud/remote.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "cloud/transfer.hpp"
#include "cloud_double.hpp"
#include "core/json.hpp"

namespace spa::cloud {
namespace remote_test {

using testing::CloudDouble;

struct AnswerCase {
  const char* name;
  long status;
  std::string body;
  std::string want;
};

TEST(ErrorOfAnswer, MapsStatusAndBodyToTheText) {
  const std::string busy(kServerBusy);
  // For 401 and 403 the status alone decides. Otherwise a JSON string or an object's message gives
  // the text, other valid JSON gives the busy text, and a body that is not JSON gives the status
  // phrase. A path of the wrong kind spoils the whole object, while a wrong status or timestamp is
  // ignored. Text after a complete JSON value makes the body count as not JSON.
  const AnswerCase cases[] = {
      {"object message", 500, R"({"status":500,"error":"Internal Server Error","message":"卡号不存在"})", "卡号不存在"},
      {"json string", 400, R"("余额不足")", "余额不足"},
      {"html body gives the reason phrase", 502, "<html><body>bad</body></html>", "Bad Gateway"},
      {"empty body gives the reason phrase", 500, "", "Internal Server Error"},
      {"401 whatever the body", 401, R"({"message":"token expired"})", "Unauthorized"},
      {"403 whatever the body", 403, R"("nope")", "Forbidden"},
      {"object without message", 500, R"({"error":"Bad Request","path":"/x"})", ""},
      {"message of the wrong kind", 500, R"({"message":12})", busy},
      {"path of the wrong kind", 500, R"({"message":"m","path":[1]})", busy},
      {"other members ignored", 400, R"({"status":"x","timestamp":1,"message":"m"})", "m"},
      {"null message", 500, R"({"message":null})", ""},
      {"member names match ignoring case", 500, R"({"Message":"大写"})", "大写"},
      {"number", 500, "42", busy},
      {"array", 500, R"(["a"])", busy},
      {"true", 500, "true", busy},
      {"null", 500, "null", busy},
      {"json followed by text", 500, R"("a" tail)", "Internal Server Error"},
      {"unknown status and no json", 599, "oops", ""},
  };
  for (const auto& c : cases) {
    Error e = ErrorOfAnswer(c.status, c.body);
    EXPECT_EQ(e.message, c.want) << c.name;
    EXPECT_EQ(e.kind, ErrorKind::kRemote) << c.name;
  }
}

class RemoteTest : public ::testing::Test {
 protected:
  // Starting a process for each test would be slow. Sharing works because the tests leave no
  // settings behind in the server.
  static void SetUpTestSuite() { double_ = new CloudDouble(); }
  static void TearDownTestSuite() {
    delete double_;
    double_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(double_->Ok()) << "the HTTPS double did not start"; }

  VopRemoteService Client(const std::string& path) const {
    VopRemoteService s;
    s.url = double_->Base() + path;
    s.ca_file = double_->CaFile();
    return s;
  }
  // The body travels inside the query, so it must be escaped: a bare & in it would end the value
  // early.
  static std::string AnswerPath(long status, const std::string& body, const std::string& type = "application/json") {
    return "/answer/" + std::to_string(status) + "?body=" + EscapeQueryValue(body) + "&type=" + EscapeQueryValue(type);
  }
  // The echo lists headers as pairs of name and value, and names are compared with their case. The
  // marker text tells a missing header from one sent empty.
  static std::string Header(const Json& echo, const std::string& name) {
    for (const auto& h : echo["headers"])
      if (h[0].get<std::string>() == name) return h[1].get<std::string>();
    return "<absent>";
  }

  static CloudDouble* double_;
};
CloudDouble* RemoteTest::double_ = nullptr;

TEST_F(RemoteTest, AnswersOverHttpsMapAsTheTableSays) {
  struct Case {
    const char* name;
    long status;
    std::string body, type;
    bool ok;
    std::string want;  // the body, or the error text
  };
  const Case cases[] = {
      {"200 returns the body", 200, R"({"code":0})", "application/json", true, R"({"code":0})"},
      {"207 is a success", 207, "multi", "text/plain", true, "multi"},
      {"204 returns an empty body", 204, "", "application/json", true, ""},
      {"500 with the cloud's error object", 500, R"({"status":500,"error":"Internal Server Error","message":"卡号不存在"})",
       "application/json", false, "卡号不存在"},
      {"400 with a JSON string", 400, R"("余额不足")", "application/json", false, "余额不足"},
      {"502 with HTML", 502, "<html>proxy error</html>", "text/html", false, "Bad Gateway"},
      {"401 whatever the body", 401, R"({"message":"secret detail"})", "application/json", false, "Unauthorized"},
      {"403 whatever the body", 403, "<html/>", "text/html", false, "Forbidden"},
      {"302 is not followed", 302, "", "text/plain", false, "Found"},
  };
  for (const auto& c : cases) {
    // GET and POST must treat an answer alike, so each row runs once for each.
    for (bool post : {true, false}) {
      auto s = Client(AnswerPath(c.status, c.body, c.type));
      auto r = post ? s.Post("{}") : s.Get();
      // The test has to stop on a mismatch; the message then shows the body or error that came
      // instead.
      ASSERT_EQ(r.has_value(), c.ok) << c.name << (post ? " (POST) " : " (GET) ") << (r ? *r : r.error().message);
      EXPECT_EQ(r ? *r : r.error().message, c.want) << c.name << (post ? " (POST)" : " (GET)");
    }
  }
}

TEST_F(RemoteTest, PostSendsTheBodyAndTheSpecifiedHeaders) {
  auto s = Client("/echo");
  s.token = "Bearer abc.def";
  auto r = s.Post(R"({"cardNo":"8001"})");
  ASSERT_TRUE(r) << r.error().message;
  Json echo = Json::parse(*r);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["body"], R"({"cardNo":"8001"})");
  EXPECT_EQ(Header(echo, "Content-Type"), "application/json;charset=utf-8");
  // The token goes out exactly as set, with its prefix. The GET test sets one without a prefix and
  // none is added.
  EXPECT_EQ(Header(echo, "Authorization"), "Bearer abc.def");
}

TEST_F(RemoteTest, GetSendsAcceptAndNoAuthorizationWithoutAToken) {
  auto s = Client("/echo");
  auto r = s.Get();
  ASSERT_TRUE(r) << r.error().message;
  Json echo = Json::parse(*r);
  EXPECT_EQ(echo["method"], "GET");
  EXPECT_EQ(echo["body"], "");
  EXPECT_EQ(Header(echo, "Accept"), "application/json");
  EXPECT_EQ(Header(echo, "Content-Type"), "application/json; charset=utf-8");
  // Without a token the header must be missing, not sent with an empty value.
  EXPECT_EQ(Header(echo, "Authorization"), "<absent>");

  s.token = "tok";
  r = s.Get();
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(Header(Json::parse(*r), "Authorization"), "tok");
}

TEST_F(RemoteTest, AServerThatDoesNotAnswerTimesOut) {
  // Pins the default, since the test itself uses a shorter limit to stay quick.
  EXPECT_EQ(VopRemoteService().timeout, std::chrono::seconds(15));
  // The query holds a signature so that the test can check that an error text does not repeat the
  // address in full.
  auto s = Client("/stall?sign=SECRETSIGN");
  s.timeout = std::chrono::milliseconds(1000);
  auto started = std::chrono::steady_clock::now();
  auto r = s.Post("{}");
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("timed out"), std::string::npos) << r.error().message;
  EXPECT_EQ(r.error().message.find("SECRETSIGN"), std::string::npos) << r.error().message;
  // The limit is one second; the wide margin allows for a slow machine and still catches a call
  // that hangs.
  EXPECT_LT(took, std::chrono::seconds(30));
}

TEST_F(RemoteTest, ACertificateFromAnUntrustedAuthorityIsRefused) {
  // The first round trusts a different authority. The second names no file, so it falls back on
  // the default trust, which does not know the double's throwaway authority.
  for (std::string ca : {double_->OtherCaFile(), std::string()}) {
    auto s = Client("/answer/200?body=should-not-arrive");
    s.ca_file = ca;
    s.token = "TOKEN-NOT-IN-ERRORS";
    auto r = s.Get();
    ASSERT_FALSE(r) << "trusted a server certificate with ca file '" << ca << "'";
    EXPECT_EQ(r.error().message.find("TOKEN-NOT-IN-ERRORS"), std::string::npos);
  }
}

TEST_F(RemoteTest, NoServerIsATransportError) {
  VopRemoteService s;
  // Nothing is expected to listen on port 1, so connecting fails before a request is sent.
  s.url = "https://127.0.0.1:1/x";
  auto r = s.Post("{}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::kRemote);
  EXPECT_FALSE(r.error().message.empty());
}

// A failed call tells whether the service can have acted on it: only when the request went
// out and its answer was lost.
TEST_F(RemoteTest, FailuresTellWhetherTheRequestCanHaveBeenActedOn) {
  struct Case {
    const char* name;
    std::string url;  // empty: the double's address with path
    std::string path, ca;
    bool may_have_acted;
  };
  // An empty url or ca keeps what Client set. A 502 counts as false although the request arrived,
  // because its answer came back.
  const Case cases[] = {
      {"no server", "https://127.0.0.1:1/x", "", "", false},
      {"untrusted certificate", "", "/answer/200?body=x", double_->OtherCaFile(), false},
      {"error status", "", AnswerPath(502, "<html/>", "text/html"), "", false},
      {"no answer in time", "", "/stall", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = Client(c.path);
    if (!c.url.empty()) s.url = c.url;
    if (!c.ca.empty()) s.ca_file = c.ca;
    s.timeout = std::chrono::milliseconds(1000);
    // Starts with the opposite of the expected value, so a Post that leaves the flag alone fails
    // the row.
    bool acted = !c.may_have_acted;
    ASSERT_FALSE(s.Post("{}", &acted));
    EXPECT_EQ(acted, c.may_have_acted);
  }
}

TEST(UrlForLog, LeavesOutQueryAndCredentials) {
  EXPECT_EQ(UrlForLog("https://h/x/y.exe?sign=abc#f"), "https://h/x/y.exe");
  // User and password go but the port stays. In the next address the @ comes after the host, so it
  // belongs to the path and is kept.
  EXPECT_EQ(UrlForLog("https://u:p@h:1/x"), "https://h:1/x");
  EXPECT_EQ(UrlForLog("https://h/a@b"), "https://h/a@b");
  // The text is escaped byte by byte as UTF-8, three bytes for each Chinese character. A blank
  // becomes %20 and not a plus sign.
  EXPECT_EQ(EscapeQueryValue("凯沃服务器 a&b"), "%E5%87%AF%E6%B2%83%E6%9C%8D%E5%8A%A1%E5%99%A8%20a%26b");
}

}  // namespace remote_test
}  // namespace spa::cloud
