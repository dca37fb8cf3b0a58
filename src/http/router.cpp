/*
 * Registers routes by group, matches a request to one of them and runs it through its middleware
 * to the handler. Add stores a route and Index files it by method and segment count, so Match
 * compares only routes that could fit. Admit works from the request header alone and tells whether
 * the guards pass and how large a body the route takes; given its result, Handle skips both
 * matching and guards. The route tables are read without a lock, so registration has to end before
 * requests are served.
 */
#include "http/router.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace spa::http {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". A percent sign without two hex
// digits after it is kept as it stands.
std::string UrlDecode(std::string_view s, bool plus_is_space) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 &&
               HexDigit(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Visits the decoded key/value pairs of a query string until fn returns true.
template <typename Fn>
void ForEachQuery(std::string_view q, Fn fn) {
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (pair.empty()) continue;
    // Only the first "=" separates: "a=b=c" is the key "a" with the value "b=c", and a bare "flag"
    // is a key with an empty value. Splitting comes before decoding, so an escaped "&" or "="
    // stays part of its text.
    size_t eq = pair.find('=');
    std::string key = UrlDecode(pair.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? std::string() : UrlDecode(pair.substr(eq + 1), true);
    if (fn(key, value)) return;
  }
}

}  // namespace

std::string Request::Header(std::string_view name) const {
  // The lookup lowers only the name asked for, so whoever fills headers must store the keys in
  // lower case.
  auto it = headers.find(Lower(name));
  return it == headers.end() ? std::string() : it->second;
}

bool Request::HasHeader(std::string_view name) const { return headers.contains(Lower(name)); }

std::string Request::Query(std::string_view name) const {
  // The first pair with the name wins. A missing name and an empty value both give an empty
  // string; HasQuery tells them apart.
  std::string found;
  ForEachQuery(query, [&](const std::string& k, const std::string& v) {
    if (k != name) return false;
    found = v;
    return true;
  });
  return found;
}

bool Request::HasQuery(std::string_view name) const {
  bool found = false;
  ForEachQuery(query, [&](const std::string& k, const std::string&) { return found = (k == name); });
  return found;
}

void Reply::SetHeader(std::string name, std::string value) {
  auto same = [&name](const std::string& k) {
    return k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](unsigned char a, unsigned char b) {
             return std::tolower(a) == std::tolower(b);
           });
  };
  // A replaced header keeps its place and the spelling of its first setting, and no name gets a
  // second entry through this method.
  for (auto& [k, v] : headers) {
    if (same(k)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

void Reply::Write(int s, std::string content_type, std::string b) {
  status = s;
  SetHeader("Content-Type", std::move(content_type));
  body = std::move(b);
  written = true;
}

std::string Context::Param(std::string_view name) const {
  for (const auto& [k, v] : params_)
    if (k == name) return v;
  return {};
}

Group& Group::Use(Middleware m) {
  middleware_.push_back(std::move(m));
  return *this;
}

Group& Group::Guard(Middleware m) {
  guards_.push_back(std::move(m));
  return *this;
}

Group& Group::Add(std::string method, std::string_view path, RouteDoc doc, Handler h, std::size_t max_body) {
  std::string full = prefix_ + std::string(path);
  router_->routes_.push_back(
      Route{std::move(method), full, Router::SplitPath(full), this, std::move(h), max_body, std::move(doc)});
  // Routes are filed by position, which stays right when routes_ grows.
  router_->Index(router_->routes_.size() - 1);
  return *this;
}

void Router::Index(size_t index) {
  const Route& r = routes_[index];
  // Routes are appended to their shape as they are registered, so the list keeps the order that
  // Match depends on.
  for (auto& shape : shapes_) {
    if (shape.segments == r.segments.size() && shape.method == r.method) {
      shape.routes.push_back(index);
      return;
    }
  }
  shapes_.push_back(Shape{r.method, r.segments.size(), {index}});
}

// Groups are held by pointer, so the address stored in each route and the reference from NewGroup
// stay good as groups_ grows. The first group has an empty prefix.
Router::Router() { groups_.push_back(std::unique_ptr<Group>(new Group(this, ""))); }

Group& Router::NewGroup(std::string prefix) {
  groups_.push_back(std::unique_ptr<Group>(new Group(this, std::move(prefix))));
  return *groups_.back();
}

std::vector<std::string> Router::SplitPath(std::string_view path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view seg = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Empty segments are dropped, so "/a//b" gives "a" and "b". Match has to split a request path
    // by the same rule, or the segment counts would not agree.
    if (!seg.empty()) out.emplace_back(seg);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

const Route* Router::Match(const Request& req, std::vector<std::pair<std::string, std::string>>& params) const {
  // A path with a trailing slash matches no route.
  if (req.path.size() > 1 && req.path.back() == '/') return nullptr;
  // The segments as views into the path, in a list each thread keeps: no copies per request.
  thread_local std::vector<std::string_view> segs;
  segs.clear();
  std::string_view path = req.path;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string_view seg = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!seg.empty()) segs.push_back(seg);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // Only the routes of the request's method and segment count, in registration order.
  const std::vector<size_t>* candidates = nullptr;
  for (const auto& shape : shapes_) {
    if (shape.segments == segs.size() && shape.method == req.method) {
      candidates = &shape.routes;
      break;
    }
  }
  if (!candidates) return nullptr;
  for (size_t index : *candidates) {
    const Route& r = routes_[index];
    // A candidate that failed part way may have left captured values behind.
    params.clear();
    bool ok = true;
    for (size_t i = 0; i < segs.size() && ok; ++i) {
      const std::string& p = r.segments[i];
      if (!p.empty() && p[0] == ':') {
        // The value is decoded after the split, so "a%2Fb" fills one parameter with "a/b". Fixed
        // segments are compared as sent, without decoding.
        params.emplace_back(p.substr(1), UrlDecode(segs[i], false));
      } else {
        ok = p == segs[i];
      }
    }
    // The first registered route that fits wins, so "/room/list" has to be added before
    // "/room/:id" to be reached.
    if (ok) return &r;
  }
  return nullptr;
}

Admission Router::Admit(const Request& header) const {
  Admission a;
  a.route = Match(header, a.params);
  if (!a.route) return a;
  // The guards run on a scratch reply: whether they let the request through is all that counts
  // here; a refused request runs the whole chain again to get its answer.
  Reply scratch;
  // This context is given neither the route nor the path parameters, so a guard must decide from
  // the request itself.
  Context c(header, scratch);
  for (const auto& g : a.route->group->guards_) {
    // A guard consents by calling its next without aborting; either a missing call or an abort
    // ends the admission here, before to_handler is set.
    bool passed = false;
    g(c, [&passed] { passed = true; });
    if (!passed || c.aborted()) return a;
  }
  a.to_handler = true;
  a.max_body = a.route->max_body;
  return a;
}

void Router::Handle(const Request& req, Reply& reply, const Admission* admitted) const {
  Context c(req, reply);
  // Only an admission that passed the guards is used. Otherwise the route is matched again and its
  // guards run in the chain, so that their refusal lands in the real reply.
  bool passed = admitted && admitted->to_handler;
  const Route* route = passed ? admitted->route : Match(req, c.params_);
  if (passed) c.params_ = admitted->params;
  c.route_ = route;
  // The chain lives on the stack unless it is unusually long.
  size_t count = global_.size();
  // This sum must follow the same conditions as the loops that fill the chain, which write without
  // checking bounds. Without a route only the global layers run.
  if (route) count += (passed ? 0 : route->group->guards_.size()) + route->group->middleware_.size();
  const Middleware* fixed[16];
  std::vector<const Middleware*> more;
  const Middleware** chain = fixed;
  if (count > std::size(fixed)) {
    more.resize(count);
    chain = more.data();
  }
  size_t n = 0;
  for (const auto& m : global_) chain[n++] = &m;
  if (route) {
    if (!passed)
      for (const auto& m : route->group->guards_) chain[n++] = &m;
    for (const auto& m : route->group->middleware_) chain[n++] = &m;
  }
  // Runs middleware i, whose "next" runs i+1, and finally the handler or the not-found answer.
  // Its "next" captures only the runner and the index, so building it never allocates.
  struct Runner {
    const Middleware* const* chain;
    size_t size;
    Context& c;
    const Route* route;
    Reply& reply;
    void Run(size_t i) {
      // Checked before each step, so an abort also stops a middleware that goes on to call next,
      // and the handler is not reached.
      if (c.aborted()) return;
      if (i < size) {
        (*chain[i])(c, [this, i] { Run(i + 1); });
        return;
      }
      if (route) {
        route->handler(c);
      } else if (!reply.written) {
        reply.Write(404, "text/plain", "404 page not found");
      }
    }
  };
  // The runner is a temporary that lives until this call returns, and each next points to it, so a
  // middleware must call next before it returns and not keep it for later.
  Runner{chain, n, c, route, reply}.Run(0);
}

std::vector<std::string> Router::Describe() const {
  std::vector<std::string> out;
  for (const Route& r : routes_) {
    std::string m = r.method;
    // Pads the method to seven columns so that the patterns line up: "GET" is followed by four
    // spaces.
    m.resize(7, ' ');
    out.push_back(m + r.pattern);
  }
  return out;
}

}  // namespace spa::http
