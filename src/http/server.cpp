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

// The open-connection count and the accept loop it may pause.
class Gate {
 public:
  virtual ~Gate() = default;
  virtual void Released() = 0;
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
  ~Connection() { gate_->Released(); }

  void Start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->ReadHeader(); });
  }

 private:
  // A new connection must send its header within the header time-out.
  void ReadHeader() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // The body's limit depends on the route, which is known only with the header: until then
    // the parser must not refuse a declared length by its own default.
    parser_->body_limit(boost::none);
    stream_.expires_after(limits_.header_timeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
  }

  // A kept-alive connection may stay quiet for the idle time-out; its next header then has the
  // header time-out from its first byte.
  void AwaitNext() {
    if (buffer_.size() > 0) return ReadHeader();
    stream_.expires_after(limits_.idle_timeout);
    stream_.async_read_some(buffer_.prepare(4096),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                              if (ec) return;  // closed, or idle too long
                              self->buffer_.commit(n);
                              self->ReadHeader();
                            });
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
    bool pause = false;
    {
      std::lock_guard lk(mu);
      ++open;
      pause = open >= limits.max_connections;
      paused = pause;
    }
    std::make_shared<Connection>(std::move(s), router, limits, shared_from_this())->Start();
    if (!pause) Accept();
  }

  // A connection closed: resume a paused accept loop.
  void Released() override {
    bool resume = false;
    {
      std::lock_guard lk(mu);
      --open;
      resume = paused && open < limits.max_connections;
      if (resume) paused = false;
    }
    if (resume) asio::post(acceptor.get_executor(), [self = shared_from_this()] { self->Accept(); });
  }

  asio::io_context& io;
  tcp::acceptor acceptor;
  asio::steady_timer backoff;
  std::shared_ptr<const Router> router;
  HttpLimits limits;
  std::mutex mu;
  std::size_t open = 0;
  bool paused = false;
  bool backing_off = false;  // touched only by the accept loop, which runs one step at a time
};

Server::Server(asio::io_context& io, std::shared_ptr<const Router> router, HttpLimits limits)
    : impl_(std::make_shared<Impl>(io, std::move(router), limits)) {}

Server::~Server() {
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
    std::string why = ec.message();  // close() below overwrites ec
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
