// The WebSocket bridge for browser terminals: each WebSocket connection at "/mqtt" gets
// its own TCP connection to the broker, and bytes are copied both ways unchanged.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "app/log.hpp"
#include "messaging/accept_backoff.hpp"
#include "messaging/mqtt.hpp"

namespace spa::mqtt {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t kTcpReadChunk = 2048;
constexpr auto kHandshakeTimeout = std::chrono::seconds(30);

// The client's subprotocol list holds "mqtt" (comma separated, any spacing).
bool OffersMqtt(std::string_view list) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string_view item = list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (beast::iequals(item, "mqtt")) return true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return false;
}

// One terminal's connection, over plain TCP or TLS as Stream says. Run leads through ReadRequest,
// CheckRequest and ConnectBroker to two copy loops, ReadWs and ReadTcp, which end in Stop or
// Abort. Pending handlers hold a shared pointer to the object, so it must be owned by a shared_ptr
// before Run and goes away with the last handler.
template <class Stream>
class Bridge : public std::enable_shared_from_this<Bridge<Stream>> {
 public:
  template <class... Args>
  Bridge(std::uint16_t broker_port, tcp::socket sock, Args&&... args)
      : broker_port_(broker_port),
        ws_(std::move(sock), std::forward<Args>(args)...),
        tcp_(ws_.get_executor()) {}

  void Run() {
    // One deadline covers the TLS handshake and the reading of the request, so a client that
    // connects and stays silent is dropped after 30 seconds.
    beast::get_lowest_layer(ws_).expires_after(kHandshakeTimeout);
    // A plain stream has no async_handshake, so the TLS branch must not even be compiled for it.
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
      ReadRequest();
    } else {
      ws_.next_layer().async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](error_code ec) {
        if (ec) return self->Abort();
        self->ReadRequest();
      });
    }
  }

 private:
  void ReadRequest() {
    http::async_read(ws_.next_layer(), hbuf_, req_, [self = this->shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->Abort();
      self->CheckRequest();
    });
  }

  void CheckRequest() {
    std::string_view target(req_.target().data(), req_.target().size());
    target = target.substr(0, target.find('?'));
    if (target != "/mqtt") return Reject(http::status::not_found);
    if (!websocket::is_upgrade(req_)) return Reject(http::status::bad_request);
    // Browsers always send Origin; a request without it is not one of our terminals.
    if (req_.find(http::field::origin) == req_.end()) return Reject(http::status::forbidden);

    // The WebSocket stream brings its own timeouts; with the earlier deadline still running, a
    // healthy connection would be cut after 30 seconds.
    beast::get_lowest_layer(ws_).expires_never();
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.keep_alive_pings = true;
    // Also bounds the closing handshake: a peer that never answers our close goes in seconds.
    timeouts.handshake_timeout = std::chrono::seconds(5);
    ws_.set_option(timeouts);
    bool mqtt = OffersMqtt(std::string_view(req_[http::field::sec_websocket_protocol]));
    // The decorator runs later, while the response is built, hence the copy of mqtt. The
    // subprotocol is confirmed only to a client that offered it; others are accepted without the
    // header.
    ws_.set_option(websocket::stream_base::decorator([mqtt](websocket::response_type& res) {
      if (mqtt) res.set(http::field::sec_websocket_protocol, "mqtt");
    }));
    ws_.async_accept(req_, [self = this->shared_from_this()](error_code ec) {
      if (ec) return self->Abort();
      self->ConnectBroker();
    });
  }

  void Reject(http::status status) {
    // async_write uses the response until it completes, so the handler shares ownership of it. The
    // connection is closed afterwards whether or not the write worked.
    auto res = std::make_shared<http::response<http::string_body>>(status, req_.version());
    res->set(http::field::content_type, "text/plain");
    res->body() = std::string(http::obsolete_reason(status));
    res->keep_alive(false);
    res->prepare_payload();
    http::async_write(ws_.next_layer(), *res, [self = this->shared_from_this(), res](error_code, std::size_t) {
      self->Abort();
    });
  }

  void ConnectBroker() {
    tcp::endpoint ep(asio::ip::address_v4::loopback(), broker_port_);
    tcp_.async_connect(ep, [self = this->shared_from_this()](error_code ec) {
      if (ec) {
        // No copy loop runs yet, so there is nothing to stop: the terminal gets a close frame
        // asking it to try later, and the handler merely keeps the object alive until then.
        self->stopped_ = true;
        self->ws_.async_close(websocket::close_code::try_again_later, [self](error_code) {});
        return;
      }
      error_code ignored;
      self->tcp_.set_option(tcp::no_delay(true), ignored);
      // MQTT over WebSocket requires binary frames, so this is set before the first write.
      self->ws_.binary(true);
      self->ReadWs();
      self->ReadTcp();
    });
  }

  // WebSocket -> broker: each message is written as it came.
  void ReadWs() {
    // The next message is read after the broker connection has taken the current one whole, so a
    // slow broker slows the terminal down and wbuf_ isn't changed during the write.
    ws_.async_read(wbuf_, [self = this->shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->Stop(false);
      asio::async_write(self->tcp_, self->wbuf_.data(), [self](error_code ec, std::size_t n) {
        if (ec) return self->Stop(false);
        // async_read appends to the buffer; without this the old message would be sent again in
        // front of the next.
        self->wbuf_.consume(n);
        self->ReadWs();
      });
    });
  }

  // Broker -> WebSocket: each read becomes one binary message.
  void ReadTcp() {
    // Packet borders are not kept: 5000 bytes from the broker make at least three messages, as one
    // read takes up to 2048. Reading again only after the write has finished keeps tbuf_ intact
    // and leaves one message write at a time, as Beast demands.
    tcp_.async_read_some(asio::buffer(tbuf_), [self = this->shared_from_this()](error_code ec, std::size_t n) {
      if (ec || n == 0) return self->Stop(true);
      self->ws_.async_write(asio::buffer(self->tbuf_.data(), n), [self](error_code ec, std::size_t) {
        if (ec) return self->Stop(true);
        self->ReadTcp();
      });
    });
  }

  // Either direction ended: end both, so no operation is left waiting.
  void Stop(bool tcp_side) {
    // Closing tcp_ below makes the other loop's pending operation fail, and that loop then calls
    // Stop as well; the flag turns the second call into a no-op.
    if (stopped_) return;
    stopped_ = true;
    error_code ignored;
    tcp_.close(ignored);
    // With the broker side gone, the terminal can still be told by a close frame. When the
    // WebSocket loop ended, the connection is dropped outright.
    if (tcp_side && ws_.is_open()) {
      // The reader of the WebSocket completes when the close handshake does.
      ws_.async_close(websocket::close_code::normal, [self = this->shared_from_this()](error_code ec) {
        if (ec) self->Abort();
      });
    } else {
      Abort();
    }
  }

  // May run before the broker connection exists and more than once, since errors from closed
  // sockets are ignored. Closing the stream cancels what is pending on it, so the handlers finish
  // and let go of the object.
  void Abort() {
    stopped_ = true;
    error_code ignored;
    tcp_.close(ignored);
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

  std::uint16_t broker_port_;
  // Must be declared before tcp_, which takes its executor from it in the constructor. That
  // executor is the strand the socket was accepted on, so the handlers of both directions don't
  // overlap and stopped_ needs no lock.
  websocket::stream<Stream> ws_;
  tcp::socket tcp_;
  beast::flat_buffer hbuf_;
  http::request<http::string_body> req_;
  beast::flat_buffer wbuf_;
  std::array<char, kTcpReadChunk> tbuf_{};
  bool stopped_ = false;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(asio::io_context& io, std::uint16_t broker_port, std::shared_ptr<ssl::context> tls)
      : io_(io),
        acceptor_(asio::make_strand(io)),
        backoff_(acceptor_.get_executor()),
        broker_port_(broker_port),
        tls_(std::move(tls)) {}

  // The steps share ec and run while it is clear, so it keeps the first failure. Dual stack must
  // be set before bind and lets an IPv6 socket take IPv4 clients too. With port 0 the system picks
  // one, which is why the bound port is returned.
  std::expected<std::uint16_t, std::string> Open(const tcp::endpoint& ep, bool dual_stack) {
    error_code ec;
    acceptor_.open(ep.protocol(), ec);
    if (!ec && dual_stack) acceptor_.set_option(asio::ip::v6_only(false), ec);
    if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor_.bind(ep, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      error_code ignored;
      acceptor_.close(ignored);
      return std::unexpected(ec.message());
    }
    return acceptor_.local_endpoint(ec).port();
  }

  void Accept() {
    // A new strand per connection lets bridges run in parallel while the handlers of one bridge
    // stay in sequence.
    acceptor_.async_accept(asio::make_strand(io_), [self = shared_from_this()](error_code ec, tcp::socket s) {
      if (ec == asio::error::operation_aborted) return;
      if (ec && AcceptShouldPause(ec)) {
        // Out of descriptors: try again shortly rather than spin.
        if (!self->paused_logged_) {
          self->paused_logged_ = true;
          log::Warn("WebSocket服务暂时无法接受连接", {log::Err(ec.message())});
        }
        self->backoff_.expires_after(kAcceptBackoff);
        self->backoff_.async_wait([self](error_code wait_ec) {
          if (!wait_ec) self->Accept();
        });
        return;
      }
      if (!ec) {
        self->paused_logged_ = false;
        if (self->tls_) {
          std::make_shared<Bridge<beast::ssl_stream<beast::tcp_stream>>>(self->broker_port_, std::move(s), *self->tls_)
              ->Run();
        } else {
          std::make_shared<Bridge<beast::tcp_stream>>(self->broker_port_, std::move(s))->Run();
        }
      }
      // Accept errors that call for no pause come here too: they cost one connection, not the
      // loop.
      self->Accept();
    });
  }

 private:
  asio::io_context& io_;
  tcp::acceptor acceptor_;
  // Shares the acceptor's strand, so the retry and the accept handler don't overlap; it must be
  // declared after acceptor_.
  asio::steady_timer backoff_;
  bool paused_logged_ = false;  // on the acceptor's strand
  std::uint16_t broker_port_;
  std::shared_ptr<ssl::context> tls_;
};

}  // namespace

std::expected<std::uint16_t, std::string> StartWebSocketBridge(asio::io_context& io, const BridgeOptions& opts) {
  std::shared_ptr<ssl::context> tls;
  // One path is enough to ask for TLS; if the other is missing, its load fails and the start is
  // refused rather than falling back to plain text.
  if (!opts.cert_path.empty() || !opts.key_path.empty()) {
    tls = std::make_shared<ssl::context>(ssl::context::tls_server);
    error_code ec;
    tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3, ec);
    tls->use_certificate_chain_file(opts.cert_path, ec);
    if (ec) return std::unexpected("certificate " + opts.cert_path + ": " + ec.message());
    tls->use_private_key_file(opts.key_path, ssl::context::pem, ec);
    if (ec) return std::unexpected("private key " + opts.key_path + ": " + ec.message());
  }

  // ":8081" is every interface; "host:8081" one address.
  auto colon = opts.addr.rfind(':');
  if (colon == std::string::npos) return std::unexpected("bad address " + opts.addr);
  std::string host = opts.addr.substr(0, colon);
  std::string port_text = opts.addr.substr(colon + 1);
  // The port is split off at the last colon because an IPv6 address has colons itself:
  // "[::1]:8081" gives "[::1]", and make_address wants it without brackets.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int port = -1;
  try {
    std::size_t used = 0;
    // stoi throws on text without a number or beyond int, which leaves port at -1. "80x" is read
    // as 80 with 2 of 3 characters used and is turned down as well.
    port = std::stoi(port_text, &used);
    if (used != port_text.size()) port = -1;
  } catch (...) {
  }
  if (port < 0 || port > 65535) return std::unexpected("bad port in " + opts.addr);

  auto listener = std::make_shared<Listener>(io, opts.broker_port, tls);
  std::expected<std::uint16_t, std::string> bound = std::unexpected(std::string("no address"));
  if (host.empty()) {
    // If the IPv6 socket can't be opened, a new listener tries IPv4 alone; if that fails too, its
    // error is the one returned.
    bound = listener->Open(tcp::endpoint(tcp::v6(), static_cast<std::uint16_t>(port)), true);
    if (!bound) {
      listener = std::make_shared<Listener>(io, opts.broker_port, tls);
      bound = listener->Open(tcp::endpoint(tcp::v4(), static_cast<std::uint16_t>(port)), false);
    }
  } else {
    error_code ec;
    auto addr = asio::ip::make_address(host, ec);
    if (ec) {
      tcp::resolver resolver(io);
      auto results = resolver.resolve(host, port_text, ec);
      if (ec || results.empty()) return std::unexpected("cannot resolve " + host);
      addr = results.begin()->endpoint().address();
    }
    bound = listener->Open(tcp::endpoint(addr, static_cast<std::uint16_t>(port)), false);
  }
  if (!bound) return bound;
  // The pending accept keeps the listener alive after this function returns; io must outlive it,
  // since the listener holds a reference.
  listener->Accept();
  return bound;
}

}  // namespace spa::mqtt
