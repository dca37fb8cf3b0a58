#pragma once
// The route table: methods and paths with ":name" segments, groups with their own
// middleware, and global middleware that every request passes, matched or not.
// Plain structs only, so handlers never see the HTTP library.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spa::http {

struct Request {
  std::string method;
  std::string path;   // without the query string
  std::string query;  // raw, after "?"
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string remote;  // client address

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

class Context {
 public:
  Context(const Request& req, Reply& reply) : req_(req), reply_(reply) {}
  const Request& req() const { return req_; }
  Reply& reply() { return reply_; }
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
  bool aborted_ = false;
};

using Handler = std::function<void(Context&)>;
using Next = std::function<void()>;
using Middleware = std::function<void(Context&, const Next&)>;

class Router;

class Group {
 public:
  Group& Use(Middleware m);
  Group& GET(std::string_view path, Handler h) { return Add("GET", path, std::move(h)); }
  Group& POST(std::string_view path, Handler h) { return Add("POST", path, std::move(h)); }
  Group& Add(std::string method, std::string_view path, Handler h);
  const std::string& prefix() const { return prefix_; }

 private:
  friend class Router;
  Group(Router* router, std::string prefix) : router_(router), prefix_(std::move(prefix)) {}
  Router* router_;
  std::string prefix_;
  std::vector<Middleware> middleware_;
};

class Router {
 public:
  Router();
  // Global middleware, in the order added; it runs for unmatched paths too.
  void Use(Middleware m) { global_.push_back(std::move(m)); }
  // The root group (no prefix) and named groups.
  Group& Root() { return *groups_.front(); }
  Group& NewGroup(std::string prefix);
  // Runs the request through the chain and fills the reply.
  void Handle(const Request& req, Reply& reply) const;
  // "GET    /api/v1/system" lines, in registration order (printed at start).
  std::vector<std::string> Describe() const;

 private:
  friend class Group;
  struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;
    const Group* group;
    Handler handler;
  };
  static std::vector<std::string> SplitPath(std::string_view path);
  const Route* Match(const Request& req, std::vector<std::pair<std::string, std::string>>& params) const;

  std::vector<Middleware> global_;
  std::vector<std::unique_ptr<Group>> groups_;
  std::vector<Route> routes_;
};

}  // namespace spa::http
