/*
 * Compares AppendResponseText with Boost.Beast's own serializer, byte by byte. Make builds a
 * Reply, BeastText turns it into the reference text, and the first test demands the same bytes for
 * a table of replies in two HTTP versions, with and without keep-alive. The second test lists
 * replies that must be refused, where the result is false and the output string keeps its earlier
 * contents. A reply therefore belongs in just one of the two tables.
 */
#include "http/response_text.hpp"

#include <gtest/gtest.h>

#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/http.hpp>

namespace spa::http {
namespace response_text_test {

namespace bhttp = boost::beast::http;

// What Beast's serializer writes for the reply, the way the server built answers before.
std::string BeastText(const Reply& reply, unsigned version, bool keep_alive) {
  // The cast lets a number without a named enumerator through, which the 299 case below depends
  // on.
  bhttp::response<bhttp::string_body> res(static_cast<bhttp::status>(reply.status), version);
  // set() replaces a field of the same name, ignoring case, so with repeated names just the last
  // value would reach the reference text.
  for (const auto& [k, v] : reply.headers) res.set(k, v);
  res.body() = reply.body;
  res.keep_alive(keep_alive);
  // Derives Content-Length from the body, so it has to follow the body assignment.
  res.prepare_payload();
  bhttp::response_serializer<bhttp::string_body> sr(res);
  std::string out;
  boost::beast::error_code ec;
  while (!sr.is_done()) {
    // next() hands over the pending buffers, and consume() must then report them as written, or
    // the serializer would offer the same bytes again and the loop would not end.
    sr.next(ec, [&](boost::beast::error_code&, const auto& buffers) {
      out += boost::beast::buffers_to_string(buffers);
      sr.consume(boost::beast::buffer_bytes(buffers));
    });
    if (ec) break;
  }
  return out;
}

Reply Make(int status, std::vector<std::pair<std::string, std::string>> headers, std::string body) {
  Reply r;
  r.status = status;
  r.headers = std::move(headers);
  r.body = std::move(body);
  return r;
}

TEST(ResponseText, SameBytesAsBeast) {
  const std::string cors_headers =
      "Authorization, Content-Length, X-CSRF-Token, Token,session,X_Requested_With,Accept, Origin, Host";
  std::vector<Reply> replies = {
      Make(200, {{"Content-Type", "application/json; charset=utf-8"}}, R"({"code":200,"data":"Options Request!","msg":"ok"})"),
      Make(200,
           {{"Access-Control-Allow-Origin", "*"},
            {"Access-Control-Allow-Methods", "POST, GET, OPTIONS, PUT, DELETE,UPDATE"},
            {"Access-Control-Allow-Headers", cors_headers},
            {"Access-Control-Max-Age", "172800"},
            {"Access-Control-Allow-Credentials", "false"},
            {"Content-Type", "application/json; charset=utf-8"}},
           "\"Options Request!\""),
      Make(404, {{"Content-Type", "text/plain"}}, "404 page not found"),
      Make(401, {{"Content-Type", "application/json; charset=utf-8"}}, R"({"code":20003,"data":null,"msg":"x"})"),
      Make(413, {{"Content-Type", "application/json; charset=utf-8"}}, "请求内容过大"),
      Make(500, {}, ""),                                                         // after a recovered fault
      Make(200, {{"Cache-Control", "no-store"}, {"content-type", "text/html"}}, std::string(70000, 'x')),
      Make(200, {{"X-Odd", "tab\there"}, {"X-Empty", ""}}, "body"),
      Make(299, {{"Content-Type", "text/plain"}}, "unknown status"),
      Make(503, {{"Retry-After", "5"}}, "busy"),
  };
  for (const Reply& r : replies) {
    // Beast writes HTTP versions as major times ten plus minor: 10 is HTTP/1.0 and 11 is HTTP/1.1.
    // The two differ in their keep-alive default, so all four combinations are compared.
    for (unsigned version : {10u, 11u}) {
      for (bool keep_alive : {true, false}) {
        // Text already in the buffer shows that the function appends and does not overwrite.
        std::string out = "kept";
        ASSERT_TRUE(AppendResponseText(r, version, keep_alive, out)) << r.status;
        EXPECT_EQ(out, "kept" + BeastText(r, version, keep_alive))
            << "status " << r.status << " version " << version << " keep-alive " << keep_alive;
      }
    }
  }
}

// Replies it leaves to Beast: out stays as it was.
TEST(ResponseText, LeavesUnusualRepliesToBeast) {
  std::vector<Reply> replies = {
      Make(204, {}, ""),
      Make(304, {}, ""),
      Make(101, {}, ""),
      Make(200, {{"X-Split", "a\r\nSet-Cookie: b"}}, "x"),
      Make(200, {{"X-Bad\n", "a"}}, "x"),
      Make(200, {{"Content-Length", "3"}}, "x"),
      Make(200, {{"connection", "close"}}, "x"),
      Make(200, {{"Transfer-Encoding", "chunked"}}, "x"),
      Make(200, {{"X-Twice", "1"}, {"x-twice", "2"}}, "x"),
  };
  for (const Reply& r : replies) {
    std::string out = "kept";
    EXPECT_FALSE(AppendResponseText(r, 11, true, out)) << r.status;
    EXPECT_EQ(out, "kept");
  }
  // An ordinary reply is refused too when the version is neither 10 nor 11, here 20.
  std::string out;
  EXPECT_FALSE(AppendResponseText(Make(200, {}, ""), 20, true, out));
}

}  // namespace response_text_test
}  // namespace spa::http
