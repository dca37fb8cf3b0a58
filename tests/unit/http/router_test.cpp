/*
 * Drives Router directly with hand-built requests, so no socket is involved. The fixture sets up
 * global middleware, two root routes and one group whose middleware counts its runs; the tests
 * then check path matching, decoding, faults, OPTIONS and CORS. Separate tests cover the JSON
 * envelope, the admission step that judges a request before its body is read, and the order of
 * long middleware chains. For admission the order is Admit on the header, then the body, then
 * Handle with the same Admission.
 */
#include "http/router.hpp"

#include <gtest/gtest.h>

#include "http/envelope.hpp"
#include "http/middleware.hpp"

namespace spa::http {
namespace router_test {

// Sends one request through the whole chain, without an admission, and returns a fresh Reply, so
// nothing carries over between calls but the router's own state.
Reply Dispatch(const Router& r, std::string method, std::string path, std::map<std::string, std::string> headers = {},
          std::string query = "") {
  Request req{.method = std::move(method), .path = std::move(path), .query = std::move(query), .headers = std::move(headers),
              .body = "", .remote = "127.0.0.1"};
  Reply reply;
  r.Handle(req, reply);
  return reply;
}

// Compares names exactly, including case, and returns the first match. An absent header and an
// empty one both give "".
std::string HeaderOf(const Reply& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (k == name) return v;
  return "";
}

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Recovery is registered first, so it wraps everything after it, and a throw in a later
    // middleware or a handler passes through it.
    router_.Use(Recovery());
    router_.Use(Cors());
    router_.Root().GET("/auth", "test", [](Context& c) { c.Json(200, "\"auth:" + c.req().Query("username") + "\""); });
    router_.Root().GET("/boom", "test", [](Context&) -> void { throw std::runtime_error("x"); });
    Group& api = router_.NewGroup("/api/v1");
    // Stands in for the token layer: it lets everything pass and just counts, so a test can tell
    // whether the group's middleware was entered.
    api.Use([this](Context& c, const Next& next) {
      ++guarded_;
      next();
    });
    api.GET("/consume-list/:shopid/:keyType/:keyid", "test", [](Context& c) {
      c.Json(200, "\"" + c.Param("shopid") + "|" + c.Param("keyType") + "|" + c.Param("keyid") + "\"");
    });
    api.GET("/system", "test", [](Context& c) { c.Json(200, "\"system\""); });
  }
  Router router_;
  // Runs of the group middleware. The fixture is rebuilt for each test, so it starts at 0.
  int guarded_ = 0;
};

TEST_F(RouterTest, PathParametersMatchOneSegment) {
  // The escape %E6%88%BF is the UTF-8 form of 房, so this also shows that parameters arrive
  // decoded.
  auto r = Dispatch(router_, "GET", "/api/v1/consume-list/0101/1/%E6%88%BF");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "\"0101|1|房\"");
  // The route needs exactly three values after the list name: two are too few, and four in the
  // next check are too many.
  EXPECT_EQ(Dispatch(router_, "GET", "/api/v1/consume-list/0101/1").status, 404);
  EXPECT_EQ(Dispatch(router_, "GET", "/api/v1/consume-list/0101/1/2/3").status, 404);
  EXPECT_EQ(guarded_, 1);  // group middleware runs for matched group routes only
}

TEST_F(RouterTest, PathShapes) {
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  // Splitting comes before decoding: %2F becomes a slash inside the first parameter and does not
  // start a new segment. An incomplete escape such as the one in "x%" stays as written. Matching
  // is case-sensitive, and a group prefix alone is not a route.
  for (const Case& c : std::vector<Case>{
           {"/api/v1/system", 200, "\"system\""},
           {"//api//v1///system", 200, "\"system\""},  // empty segments are skipped
           {"/api/v1/system/", 404, ""},                   // a trailing slash matches nothing
           {"/api/v1/consume-list/a/b/c/", 404, ""},
           {"/api/v1/consume-list/a//b/c", 200, "\"a|b|c\""},
           {"/api/v1/consume-list/%2F/%20/x%", 200, "\"/| |x%\""},
           {"/api/v1/System", 404, ""},
           {"/api/v1", 404, ""},
           {"/", 404, ""},
           {"", 404, ""},
       }) {
    auto r = Dispatch(router_, "GET", c.path);
    EXPECT_EQ(r.status, c.status) << c.path;
    // The body is compared just for matches; for a 404 the empty string in the table is a filler.
    if (c.status == 200) {
      EXPECT_EQ(r.body, c.body) << c.path;
    }
  }
}

TEST_F(RouterTest, QueryIsDecoded) {
  // In a query "+" means a space and %E7%AE%A1 is 管, so the handler sees "管 x".
  EXPECT_EQ(Dispatch(router_, "GET", "/auth", {}, "username=%E7%AE%A1+x&password=1").body, "\"auth:管 x\"");
}

TEST_F(RouterTest, UnknownPathAndMethod) {
  EXPECT_EQ(Dispatch(router_, "GET", "/nowhere").status, 404);
  // A known path with another method is answered like an unknown path, with 404 and not 405.
  EXPECT_EQ(Dispatch(router_, "POST", "/auth").status, 404);
  EXPECT_EQ(guarded_, 0);
}

TEST_F(RouterTest, FaultBecomesEmpty500) {
  auto r = Dispatch(router_, "GET", "/boom");
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "");
  // The router stays usable after a handler has thrown.
  EXPECT_EQ(Dispatch(router_, "GET", "/auth").status, 200);
}

TEST_F(RouterTest, OptionsAnswersEverywhereWithCorsOnlyForOrigin) {
  auto plain = Dispatch(router_, "OPTIONS", "/api/v1/system");
  EXPECT_EQ(plain.status, 200);
  EXPECT_EQ(plain.body, "\"Options Request!\"");
  // Without an Origin header in the request no CORS header is set, and HeaderOf reports that as
  // "".
  EXPECT_EQ(HeaderOf(plain, "Access-Control-Allow-Origin"), "");
  EXPECT_EQ(guarded_, 0);  // the token layer never sees OPTIONS

  // The path has no route, yet OPTIONS gets 200: the answer comes from the middleware and not from
  // the route table. The request stores its header name in lower case.
  auto cors = Dispatch(router_, "OPTIONS", "/anything", {{"origin", "http://desk"}});
  EXPECT_EQ(cors.status, 200);
  EXPECT_EQ(HeaderOf(cors, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(HeaderOf(cors, "Access-Control-Max-Age"), "172800");
  EXPECT_EQ(HeaderOf(cors, "Access-Control-Allow-Methods"), "POST, GET, OPTIONS, PUT, DELETE,UPDATE");

  // CORS headers are added to a 404 as well, since the middleware runs whether or not a route
  // matched.
  auto missing = Dispatch(router_, "GET", "/nowhere", {{"origin", "http://desk"}});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(HeaderOf(missing, "Access-Control-Allow-Origin"), "*");
}

TEST(Envelope, CodesAndMessages) {
  // The HTTP-like code and the message code are separate arguments: the first is written as
  // "code", the second just selects "msg".
  EXPECT_EQ(Envelope(200, Json::array(), kSuccess), R"({"code":200,"data":[],"msg":"ok"})");
  EXPECT_EQ(Envelope(500, "boom", kServiceError), R"({"code":500,"data":"boom","msg":"fail"})");
  EXPECT_EQ(Envelope(401, nullptr, kInvalidParams), R"({"code":401,"data":null,"msg":"请求参数错误"})");
  EXPECT_EQ(Envelope(401, nullptr, kErrorAuthCheckTokenTimeout), R"({"code":401,"data":null,"msg":"Token已超时"})");
  EXPECT_EQ(GetMsg(20004), "Token错误");
  // An unlisted code falls back to the text "fail".
  EXPECT_EQ(GetMsg(12345), "fail");
  // The envelope writes the messages as they are: none may need escaping in JSON.
  for (int code : kEnvelopeCodes) {
    std::string msg(GetMsg(code));
    // dump() adds quotes and any escapes. The result equals the plainly quoted message just when
    // nothing had to be escaped, so a message with a quote or a backslash would fail here.
    EXPECT_EQ(Json(msg).dump(), "\"" + msg + "\"") << code;
  }
}

}  // namespace router_test
}  // namespace spa::http

namespace spa::http {
namespace router_test {

// The header decides: a request reaches its handler (and has its body read) only when its
// route matches and the group's guards pass; the guards then do not run a second time.
TEST(Admission, DecidedOnTheHeaderBeforeTheBody) {
  Router r;
  r.Use(Cors());
  int guard_runs = 0;
  Group& api = r.NewGroup("/api/v1");
  // Guard differs from Use in that Admit already runs it. On a refusal it writes the answer and
  // calls Abort without next(), so the handler is not reached.
  api.Guard([&guard_runs](Context& c, const Next& next) {
    ++guard_runs;
    // The lookup must ignore case: the requests below store the name as "authorization".
    if (c.req().Header("Authorization") != "good") {
      c.Json(401, "\"refused\"");
      c.Abort();
      return;
    }
    next();
  });
  api.POST("/small", "test", [](Context& c) { c.Json(200, "\"" + c.req().body + "\""); });
  // The last argument is this route's own body limit, 8 << 20 = 8388608 bytes.
  api.POST("/large", "test", [](Context& c) { c.Json(200, "\"large\""); }, 8 << 20);
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    const char* token;
    bool to_handler;
    // 0 is expected both for a refused request and for a route without a limit of its own, so
    // to_handler has to be read first.
    std::size_t max_body;
  } cases[] = {
      {"unknown path", "POST", "/api/v1/nothing", "good", false, 0},
      {"wrong method", "GET", "/api/v1/small", "good", false, 0},
      {"options", "OPTIONS", "/api/v1/small", "good", false, 0},
      {"refused token", "POST", "/api/v1/small", "bad", false, 0},
      {"default limit", "POST", "/api/v1/small", "good", true, 0},
      {"route's own limit", "POST", "/api/v1/large", "good", true, 8 << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Request req{.method = c.method, .path = c.path, .headers = {{"authorization", c.token}}};
    Admission a = r.Admit(req);
    EXPECT_EQ(a.to_handler, c.to_handler);
    EXPECT_EQ(a.max_body, c.max_body);
  }
  // Admitted: the handler runs with the body and the guard is not run again.
  Request req{.method = "POST", .path = "/api/v1/small", .headers = {{"authorization", "good"}}};
  Admission a = r.Admit(req);
  // Admit has already run the guard once. Resetting here makes the count cover Handle alone.
  guard_runs = 0;
  // The body is filled in after Admit, as it would be once the header has been accepted.
  req.body = "payload";
  Reply reply;
  r.Handle(req, reply, &a);
  EXPECT_EQ(reply.body, "\"payload\"");
  EXPECT_EQ(guard_runs, 0);
  // Refused: the whole chain gives the guard's answer.
  Request bad{.method = "POST", .path = "/api/v1/small", .headers = {{"authorization", "bad"}}};
  Admission refused = r.Admit(bad);
  Reply refused_reply;
  // An admission that did not reach the handler does not skip the guard: the 401 is written during
  // this call.
  r.Handle(bad, refused_reply, &refused);
  EXPECT_EQ(refused_reply.status, 401);
  // Without an admission (a direct call) the guard runs as ordinary middleware.
  guard_runs = 0;
  Reply direct;
  r.Handle(req, direct);
  EXPECT_EQ(direct.status, 200);
  EXPECT_EQ(guard_runs, 1);
}

}  // namespace router_test
}  // namespace spa::http

namespace spa::http {
namespace router_test {

// A chain longer than the usual few middleware runs whole and in order; routes of one shape
// match in registration order, whatever other methods and lengths sit between them.
TEST(RouterChain, LongChainsAndRegistrationOrder) {
  Router r;
  std::string order;
  for (int i = 0; i < 20; ++i) {
    r.Use([&order, i](Context&, const Next& next) {
      // Each middleware adds its own letter before calling next(): i = 0 gives 'a' and i = 19
      // gives 't', so the string records the order of entry.
      order += static_cast<char>('a' + i);
      next();
    });
  }
  Group& g = r.NewGroup("/v");
  for (int i = 0; i < 3; ++i) {
    g.Use([&order](Context&, const Next& next) {
      order += '+';
      next();
    });
  }
  // Registered before the literal GET "/item/new", so it takes that path with id = "new". The POST
  // route and the longer route in between must not disturb this.
  g.GET("/item/:id", "test", [](Context& c) { c.Json(200, "\"param " + c.Param("id") + "\""); });
  g.POST("/item/new", "test", [](Context& c) { c.Json(200, "\"post\""); });
  g.GET("/item/new/more", "test", [](Context& c) { c.Json(200, "\"longer\""); });
  g.GET("/item/new", "test", [](Context& c) { c.Json(200, "\"never: the parameter route came first\""); });

  Reply reply;
  r.Handle(Request{.method = "GET", .path = "/v/item/new"}, reply);
  EXPECT_EQ(reply.body, "\"param new\"");
  // Checked after a single request, because the requests below run the same middleware and append
  // to the string again.
  EXPECT_EQ(order, "abcdefghijklmnopqrst+++");

  for (auto [method, path, body] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"POST", "/v/item/new", "\"post\""},
           {"GET", "/v/item/new/more", "\"longer\""},
           {"PUT", "/v/item/new", "404 page not found"},
       }) {
    // PUT has no route of this shape, so the default 404 text is expected although other methods
    // match the path.
    Reply other;
    r.Handle(Request{.method = method, .path = path}, other);
    EXPECT_EQ(other.body, body) << method << " " << path;
  }
}

}  // namespace router_test
}  // namespace spa::http
