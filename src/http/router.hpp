#pragma once
// The route table: methods and paths with ":name" segments, groups with their own
// middleware, and global middleware that every request passes, matched or not.
// Plain structs only, so handlers never see the HTTP library.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/record_doc.hpp"

namespace spa::http {

struct Request {
  std::string method;
  std::string path;   // without the query string
  std::string query;  // raw, after "?"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string remote;  // client address
  // When the server had read the whole request; reads shared among requests (core::SharedRead)
  // give it only what was computed after. Unknown (the latest possible) for requests made
  // outside the server.
  std::chrono::steady_clock::time_point received = std::chrono::steady_clock::time_point::max();

  std::string Header(std::string_view name) const;  // any case; empty when absent
  bool HasHeader(std::string_view name) const;
  // A query parameter, decoded; empty when absent.
  std::string Query(std::string_view name) const;
  bool HasQuery(std::string_view name) const;
};

struct Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool written = false;  // a status and body have been set by someone

  void SetHeader(std::string name, std::string value);
  void Write(int status, std::string content_type, std::string body);
};

struct Route;

class Context {
 public:
  Context(const Request& req, Reply& reply) : req_(req), reply_(reply) {}
  const Request& req() const { return req_; }
  Reply& reply() { return reply_; }
  // The matched route; null for a path no route matches.
  const Route* route() const { return route_; }
  std::string Param(std::string_view name) const;
  // Stops the chain: later middleware and the handler do not run.
  void Abort() { aborted_ = true; }
  bool aborted() const { return aborted_; }
  // Writes a JSON body.
  void Json(int status, std::string json_text) { reply_.Write(status, "application/json; charset=utf-8", std::move(json_text)); }

 private:
  friend class Router;
  const Request& req_;
  Reply& reply_;
  std::vector<std::pair<std::string, std::string>> params_;
  const Route* route_ = nullptr;
  bool aborted_ = false;
};

using Handler = std::function<void(Context&)>;
using Next = std::function<void()>;
using Middleware = std::function<void(Context&, const Next&)>;

class Router;

// The envelope's "data" of a route's answer, for the API reference.
struct AnswerDoc {
  core::DocKind kind = core::DocKind::kAny;
  const core::RecordDoc* record = nullptr;  // for kRecord and kRecords
  bool nullable = false;                    // null stands for "nothing" (an empty list, no record)
};
inline AnswerDoc One(const core::RecordDoc& r) { return {core::DocKind::kRecord, &r}; }
inline AnswerDoc ListOf(const core::RecordDoc& r) { return {core::DocKind::kRecords, &r}; }
inline AnswerDoc Value(core::DocKind kind) { return {kind, nullptr}; }
inline AnswerDoc OrNull(AnswerDoc a) { return a.nullable = true, a; }

// What a route is, said where it is registered: the handler's operation label (for the log,
// error reports and the API reference) and the records it takes and answers.
//   api.POST("/room-modify", http::Doc("roomOperatingService.ModifyRoom").Takes(RoomOperatingDoc()), ...)
struct RouteDoc {
  std::string label;
  const core::RecordDoc* request = nullptr;  // the JSON body, a record
  core::DocKind request_kind = core::DocKind::kAny;  // a JSON body that is not a record (a list of texts)
  AnswerDoc answer;                          // the envelope's data
  std::vector<std::string> query;            // query parameters the handler reads
  std::string media;  // an answer that is not the JSON envelope: its content type
  std::string summary;

  RouteDoc() = default;
  RouteDoc(std::string l) : label(std::move(l)) {}  // NOLINT: a bare label reads well in the table
  RouteDoc(const char* l) : label(l) {}             // NOLINT
  RouteDoc Takes(const core::RecordDoc& r) && { return request = &r, std::move(*this); }
  RouteDoc Takes(core::DocKind kind) && { return request_kind = kind, std::move(*this); }
  RouteDoc Answers(AnswerDoc a) && { return answer = a, std::move(*this); }
  RouteDoc Query(std::vector<std::string> names) && { return query = std::move(names), std::move(*this); }
  // An answer that is not the envelope, such as a page.
  RouteDoc Media(std::string type) && { return media = std::move(type), std::move(*this); }
  RouteDoc Summary(std::string text) && { return summary = std::move(text), std::move(*this); }
};
inline RouteDoc Doc(std::string label) { return RouteDoc(std::move(label)); }

// What the router decides from a request's header alone, before its body is read.
struct Admission {
  // The request reaches a handler (its route matched and the group's guards passed), so its
  // body is wanted; otherwise the chain answers without a handler and the body is never read.
  bool to_handler = false;
  std::size_t max_body = 0;  // the route's own body limit; 0: the server's default
  const Route* route = nullptr;
  std::vector<std::pair<std::string, std::string>> params;
};

class Group {
 public:
  Group& Use(Middleware m);
  // Middleware that looks at the request header only (the token check): it also runs when the
  // header arrives, so a refused request is answered before its body is read.
  Group& Guard(Middleware m);
  Group& GET(std::string_view path, RouteDoc doc, Handler h) { return Add("GET", path, std::move(doc), std::move(h)); }
  // max_body: a route that takes bodies larger than the server's default names its own limit.
  Group& POST(std::string_view path, RouteDoc doc, Handler h, std::size_t max_body = 0) {
    return Add("POST", path, std::move(doc), std::move(h), max_body);
  }
  Group& Add(std::string method, std::string_view path, RouteDoc doc, Handler h, std::size_t max_body = 0);
  const std::string& prefix() const { return prefix_; }
  // Whether the group's guards check a token.
  bool Guarded() const { return !guards_.empty(); }

 private:
  friend class Router;
  Group(Router* router, std::string prefix) : router_(router), prefix_(std::move(prefix)) {}
  Router* router_;
  std::string prefix_;
  std::vector<Middleware> guards_;
  std::vector<Middleware> middleware_;
};

struct Route {
  std::string method;
  std::string pattern;
  std::vector<std::string> segments;
  const Group* group;
  Handler handler;
  std::size_t max_body;
  RouteDoc doc;
};

class Router {
 public:
  Router();
  // Global middleware, in the order added; it runs for unmatched paths too.
  void Use(Middleware m) { global_.push_back(std::move(m)); }
  // The root group (no prefix) and named groups.
  Group& Root() { return *groups_.front(); }
  Group& NewGroup(std::string prefix);
  // Matches the route and runs the group's guards on the header alone.
  Admission Admit(const Request& header) const;
  // Runs the request through the chain and fills the reply. With an admission that let the
  // request through, the route is not matched again and the guards do not run again.
  void Handle(const Request& req, Reply& reply, const Admission* admitted = nullptr) const;
  // "GET    /api/v1/system" lines, in registration order (printed at start).
  std::vector<std::string> Describe() const;
  // Every route, in registration order.
  const std::vector<Route>& Routes() const { return routes_; }

 private:
  friend class Group;
  static std::vector<std::string> SplitPath(std::string_view path);
  const Route* Match(const Request& req, std::vector<std::pair<std::string, std::string>>& params) const;

  std::vector<Middleware> global_;
  std::vector<std::unique_ptr<Group>> groups_;
  std::vector<Route> routes_;
  // The routes by method and segment count (indexes into routes_, in registration order).
  struct Shape {
    std::string method;
    size_t segments;
    std::vector<size_t> routes;
  };
  void Index(size_t route);
  std::vector<Shape> shapes_;
};

}  // namespace spa::http
