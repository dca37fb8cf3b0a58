#include "http/server.hpp"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/version.hpp>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "app/log.hpp"
#include "app/tasks.hpp"
#include "http/envelope.hpp"
#include "http/middleware.hpp"
#include "http/response_text.hpp"

namespace spa::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kHeaderLimit = 64 * 1024;
// After a refused request the unread rest of its body is drained for a moment before the
// socket closes, so the client reads the answer instead of a reset; never kept, never long.
constexpr std::size_t kDrainLimit = 256 * 1024;
constexpr auto kDrainTime = std::chrono::seconds(2);

class Connection;

// The open connections and the accept loop they may pause.
class Gate {
 public:
  virtual ~Gate() = default;
  virtual void Released(const Connection* c) = 0;
  // A connection began waiting for a request.
  virtual void Idle() = 0;
  // A connection chosen to make room had a request in progress by then, and stays.
  virtual void Spared(const Connection* c) = 0;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<const Router> router, const HttpLimits& limits,
             std::shared_ptr<Gate> gate)
      : stream_(std::move(socket)), router_(std::move(router)), limits_(limits), gate_(std::move(gate)) {
    beast::error_code ec;
    auto ep = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_ = ep.address().to_string();
  }
  ~Connection() { gate_->Released(this); }

  // A new connection must send its header within the header time-out.
  void Start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      self->stream_.expires_after(self->limits_.header_timeout);
      self->AwaitRequest(false);
    });
  }

  // Waiting for the first byte of a request, with no request in progress: such a connection
  // may be closed to make room for a new client at the connection cap.
  bool idle() const { return idle_; }
  std::chrono::steady_clock::time_point idle_since() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(idle_since_));
  }

  // Closes the connection if it is still idle; otherwise tells the gate, which picks another.
  void Evict() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->idle_) {
        self->evicting_ = false;
        self->gate_->Spared(self.get());
        return;
      }
      self->idle_ = false;
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
      self->stream_.close();
    });
  }
  // Marks the connection as chosen for closing (under the gate's lock).
  void Choose() const { evicting_ = true; }
  bool chosen() const { return evicting_; }

 private:
  // Waits for a request's first byte; the time-out was set by the caller. A kept-alive
  // connection's header then has the header time-out from that byte.
  void AwaitRequest(bool kept_alive) {
    idle_since_ = std::chrono::steady_clock::now().time_since_epoch().count();
    idle_ = true;
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this(), kept_alive](beast::error_code ec, std::size_t n) {
                              self->idle_ = false;
                              if (ec) return;  // closed, or quiet too long
                              self->buffer_.commit(n);
                              self->ReadHeader(kept_alive);
                            });
    gate_->Idle();
  }

  // restart_timer: the header time-out runs from now (a kept-alive connection's next request);
  // otherwise it goes on from the connection's start.
  void ReadHeader(bool restart_timer) {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // The body's limit depends on the route, which is known only with the header: until then
    // the parser must not refuse a declared length by its own default.
    parser_->body_limit(boost::none);
    if (restart_timer) stream_.expires_after(limits_.header_timeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  // A kept-alive connection may stay quiet for the idle time-out.
  void AwaitNext() {
    if (buffer_.size() > 0) return ReadHeader(true);
    stream_.expires_after(limits_.idle_timeout);
    AwaitRequest(true);
  }

  void OnHeader(beast::error_code ec) {
    if (ec) return;  // a time-out closes the socket; anything else ends the connection too
    started_ = std::chrono::steady_clock::now();
    auto& h = parser_->get();
    req_ = Request{};
    req_.method = std::string(h.method_string());
    std::string_view target = h.target();
    size_t q = target.find('?');
    req_.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) req_.query = std::string(target.substr(q + 1));
    for (const auto& f : h) {
      std::string name(f.name_string());
      for (char& ch : name) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
      req_.headers[std::move(name)] = std::string(f.value());
    }
    req_.remote = remote_;
    keep_alive_ = h.keep_alive();
    version_ = h.version();
    bool has_body = parser_->chunked() || (parser_->content_length() && *parser_->content_length() > 0);

    admission_ = router_->Admit(req_);
    if (!admission_.to_handler) {
      // Not found, OPTIONS or a refused token: the chain answers from the header alone, here,
      // and a body that was sent is never read.
      Reply reply;
      router_->Handle(req_, reply, &admission_);
      return Write(std::move(reply), keep_alive_ && !has_body, has_body);
    }
    std::size_t limit = admission_.max_body ? admission_.max_body : limits_.max_body_bytes;
    if (parser_->content_length() && *parser_->content_length() > limit) return TooLarge();
    if (!has_body) return Dispatch();
    parser_->body_limit(limit);
    if (auto expect = h[bhttp::field::expect]; beast::iequals(expect, "100-continue")) {
      static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
      stream_.expires_after(limits_.idle_timeout);
      return asio::async_write(stream_, asio::buffer(kContinue),
                               [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (!ec) self->ReadBody();
                               });
    }
    ReadBody();
  }

  void ReadBody() {
    stream_.expires_after(limits_.idle_timeout);
    bhttp::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec == bhttp::error::body_limit) return self->TooLarge();
      if (ec) return;
      self->req_.body = std::move(self->parser_->get().body());
      self->Dispatch();
    });
  }

  void TooLarge() {
    Reply reply;
    reply.Write(413, "application/json; charset=utf-8", Envelope(413, Json("请求内容过大"), kError));
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
    WriteAccessLine(413, ms, req_.remote, req_.method, req_.path);
    Write(std::move(reply), false, true);
  }

  // The router and the handler run on the worker pool, never here. The reply goes back to the
  // connection's strand: the stream's timer may still be finishing its last wait there.
  void Dispatch() {
    req_.received = std::chrono::steady_clock::now();
    app::Go([self = shared_from_this()]() mutable {
      Reply reply;
      self->router_->Handle(self->req_, reply, &self->admission_);
      asio::post(self->stream_.get_executor(), [self, reply = std::move(reply)]() mutable {
        self->Write(std::move(reply), self->keep_alive_, false);
      });
    });
  }

  void Write(Reply reply, bool keep_alive, bool drain) {
    // The answer's text goes into the connection's own buffer, which keeps its capacity from
    // one request to the next; unusual replies still go through Beast's serializer.
    out_.clear();
    if (AppendResponseText(reply, version_, keep_alive, out_)) {
      req_ = Request{};
      stream_.expires_after(limits_.idle_timeout);
      asio::async_write(stream_, asio::buffer(out_),
                        [self = shared_from_this(), keep_alive, drain](beast::error_code ec, std::size_t) {
                          self->Written(ec, keep_alive, drain);
                        });
      return;
    }
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(reply.status), version_);
    for (auto& [k, v] : reply.headers) res->set(k, v);
    res->body() = std::move(reply.body);
    res->keep_alive(keep_alive);
    res->prepare_payload();
    req_ = Request{};
    stream_.expires_after(limits_.idle_timeout);
    bhttp::async_write(stream_, *res, [self = shared_from_this(), res, drain](beast::error_code ec, std::size_t) {
      self->Written(ec, res->keep_alive(), drain);
    });
  }

  void Written(beast::error_code ec, bool keep_alive, bool drain) {
    if (ec) return;
    if (!keep_alive) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      if (drain) Drain(0);
      return;
    }
    AwaitNext();
  }

  void Drain(std::size_t drained) {
    if (drained == 0) stream_.expires_after(kDrainTime);
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(16 * 1024),
                            [self = shared_from_this(), drained](beast::error_code ec, std::size_t n) {
                              if (ec || drained + n >= kDrainLimit) return;
                              self->Drain(drained + n);
                            });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::shared_ptr<const Router> router_;
  const HttpLimits& limits_;
  std::shared_ptr<Gate> gate_;
  std::string remote_;
  std::string out_;  // the answer being written
  Request req_;
  Admission admission_;
  bool keep_alive_ = false;
  unsigned version_ = 11;
  std::chrono::steady_clock::time_point started_;
  // Read by the accept loop on another thread.
  std::atomic<bool> idle_{false};
  std::atomic<std::chrono::steady_clock::rep> idle_since_{0};
  mutable std::atomic<bool> evicting_{false};
};

}  // namespace

struct Server::Impl : Gate, std::enable_shared_from_this<Server::Impl> {
  Impl(asio::io_context& io, std::shared_ptr<const Router> r, HttpLimits l)
      : io(io), acceptor(io), backoff(io), router(std::move(r)), limits(l) {}

  void Accept() {
    acceptor.async_accept(asio::make_strand(io), [self = shared_from_this()](beast::error_code ec, tcp::socket s) {
      self->OnAccept(ec, std::move(s));
    });
  }

  void OnAccept(beast::error_code ec, tcp::socket s) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec == asio::error::connection_aborted) return Accept();  // that client gave up; next
    if (ec) {
      // Out of descriptors (or memory): the pending connection stays queued, so accepting again
      // at once would fail at once. Wait, then try again; one log line per spell.
      if (!backing_off) {
        backing_off = true;
        log::Warn("HTTP accept failed, retrying", {log::Err(ec.message())});
      }
      backoff.expires_after(limits.accept_backoff);
      backoff.async_wait([self = shared_from_this()](beast::error_code e) {
        if (!e) self->Accept();
      });
      return;
    }
    backing_off = false;
    s.set_option(tcp::no_delay(true), ec);
    auto c = std::make_shared<Connection>(std::move(s), router, limits, shared_from_this());
    // Past the cap the connection idle longest makes room for the new client, which is served
    // at once; the accept loop waits until the count is back within the cap. When every
    // connection has a request in progress, the new client waits unserved (as further clients
    // wait in the listen queue) until one closes or falls idle.
    bool over = false, served = true;
    std::vector<std::shared_ptr<Connection>> victims;
    {
      std::lock_guard lk(mu);
      connections.emplace(c.get(), c);
      over = connections.size() > limits.max_connections;
      over_cap = over;
      if (over) {
        paused = true;
        victims = ChooseVictims(c.get());
        if (victims.empty()) {
          held = c;
          served = false;
        }
      }
    }
    if (served) c->Start();
    for (auto& v : victims) v->Evict();
    if (!over) Accept();
  }

  // While the count (less the connections already being closed) is over the cap, chooses the
  // connections that have waited longest for a request, other than `spare`. Under mu; the
  // caller closes them after the lock is released (dropping a last reference runs Released).
  std::vector<std::shared_ptr<Connection>> ChooseVictims(const Connection* spare) {
    std::vector<std::shared_ptr<Connection>> out;
    while (connections.size() - closing > limits.max_connections) {
      const Connection* best = nullptr;
      for (const auto& [c, weak] : connections) {
        // A connection being destroyed waits in Released for the lock: it is still whole.
        if (c == spare || !c->idle() || c->chosen()) continue;
        if (!best || c->idle_since() < best->idle_since()) best = c;
      }
      if (!best) break;
      best->Choose();
      ++closing;
      if (auto v = connections[best].lock()) out.push_back(std::move(v));
    }
    return out;
  }

  void MakeRoom() {
    std::vector<std::shared_ptr<Connection>> victims;
    {
      std::lock_guard lk(mu);
      victims = ChooseVictims(nullptr);
    }
    for (auto& v : victims) v->Evict();
  }

  void Idle() override {
    if (over_cap) MakeRoom();
  }

  void Spared(const Connection* c) override {
    {
      std::lock_guard lk(mu);
      --closing;
    }
    MakeRoom();
  }

  // A connection closed: a client held at the cap is served, a paused accept loop resumes.
  void Released(const Connection* c) override {
    bool resume = false;
    std::shared_ptr<Connection> start;
    {
      std::lock_guard lk(mu);
      connections.erase(c);
      if (c->chosen()) --closing;
      const bool within = connections.size() <= limits.max_connections;
      over_cap = !within;
      if (held && within) start = std::move(held);
      resume = paused && within;
      if (resume) paused = false;
    }
    if (start) start->Start();
    if (resume) asio::post(acceptor.get_executor(), [self = shared_from_this()] { self->Accept(); });
  }

  asio::io_context& io;
  tcp::acceptor acceptor;
  asio::steady_timer backoff;
  std::shared_ptr<const Router> router;
  HttpLimits limits;
  std::mutex mu;
  // The open connections, with a client held at the cap counted; an entry is removed by the
  // connection's destructor.
  std::unordered_map<const Connection*, std::weak_ptr<Connection>> connections;
  std::size_t closing = 0;               // chosen to make room, not yet closed
  std::shared_ptr<Connection> held;      // a client waiting unserved for room
  bool paused = false;
  std::atomic<bool> over_cap{false};
  bool backing_off = false;  // touched only by the accept loop, which runs one step at a time
};

Server::Server(asio::io_context& io, std::shared_ptr<const Router> router, HttpLimits limits)
    : impl_(std::make_shared<Impl>(io, std::move(router), limits)) {}

Server::~Server() {
  std::shared_ptr<Connection> held;  // never started; it holds the gate
  {
    std::lock_guard lk(impl_->mu);
    held = std::move(impl_->held);
  }
  held.reset();
  beast::error_code ec;
  impl_->acceptor.close(ec);
  impl_->backoff.cancel();
}

Result<void> Server::Listen(int port) {
  beast::error_code ec;
  tcp::endpoint ep(tcp::v4(), static_cast<unsigned short>(port));
  auto& a = impl_->acceptor;
  if (a.open(ep.protocol(), ec); ec) return Fail(Error::Internal("listen tcp :" + std::to_string(port) + ": " + ec.message()));
#ifndef _WIN32
  // On POSIX this only lets a restart bind past old TIME_WAIT connections; a second
  // listener on the port is still refused. (On Windows it would allow stealing the port.)
  a.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
  if (a.bind(ep, ec); ec) {
    // Windows' own text for this one is not the operators' "Address already in use".
    std::string why = ec == asio::error::address_in_use ? "Address already in use" : ec.message();
    a.close(ec);
    return Fail(Error::Internal("listen tcp :" + std::to_string(port) + ": bind: " + why));
  }
  if (a.listen(asio::socket_base::max_listen_connections, ec); ec) {
    return Fail(Error::Internal("listen tcp :" + std::to_string(port) + ": " + ec.message()));
  }
  impl_->Accept();
  return {};
}

int Server::port() const {
  beast::error_code ec;
  auto ep = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

}  // namespace spa::http
