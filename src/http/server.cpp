#include "http/server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/version.hpp>

#include "app/tasks.hpp"

namespace spa::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<const Router> router)
      : stream_(std::move(socket)), router_(std::move(router)) {}

  void Start() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

 private:
  void Read() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    parser_->header_limit(64 * 1024);
    bhttp::async_read(stream_, buffer_, *parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec) {
      if (ec != bhttp::error::end_of_stream) {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
      }
      return;
    }
    auto req = std::make_shared<bhttp::request<bhttp::string_body>>(parser_->release());
    Request r;
    r.method = std::string(req->method_string());
    std::string_view target = req->target();
    size_t q = target.find('?');
    r.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
    for (const auto& h : *req) {
      std::string name(h.name_string());
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      r.headers[name] = std::string(h.value());
    }
    r.body = std::move(req->body());
    beast::error_code ep_ec;
    auto ep = stream_.socket().remote_endpoint(ep_ec);
    if (!ep_ec) r.remote = ep.address().to_string();
    bool keep_alive = req->keep_alive();
    unsigned version = req->version();
    // The router (and every handler) runs on the worker pool, never here.
    app::Go([self = shared_from_this(), r = std::move(r), keep_alive, version]() mutable {
      Reply reply;
      self->router_->Handle(r, reply);
      asio::post(self->stream_.get_executor(), [self, reply = std::move(reply), keep_alive, version]() mutable {
        self->Write(std::move(reply), keep_alive, version);
      });
    });
  }

  void Write(Reply reply, bool keep_alive, unsigned version) {
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>(static_cast<bhttp::status>(reply.status), version);
    for (auto& [k, v] : reply.headers) res->set(k, v);
    res->body() = std::move(reply.body);
    res->keep_alive(keep_alive);
    res->prepare_payload();
    bhttp::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
      if (ec) return;
      if (!res->keep_alive()) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      self->Read();
    });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::shared_ptr<const Router> router_;
};

}  // namespace

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  Impl(asio::io_context& io, std::shared_ptr<const Router> r) : io(io), acceptor(io), router(std::move(r)) {}

  void Accept() {
    acceptor.async_accept(asio::make_strand(io), [self = shared_from_this()](beast::error_code ec, tcp::socket s) {
      if (ec == asio::error::operation_aborted) return;
      if (!ec) {
        s.set_option(tcp::no_delay(true), ec);
        std::make_shared<Connection>(std::move(s), self->router)->Start();
      }
      self->Accept();
    });
  }

  asio::io_context& io;
  tcp::acceptor acceptor;
  std::shared_ptr<const Router> router;
};

Server::Server(asio::io_context& io, std::shared_ptr<const Router> router)
    : impl_(std::make_shared<Impl>(io, std::move(router))) {}

Server::~Server() {
  beast::error_code ec;
  impl_->acceptor.close(ec);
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
    a.close(ec);
    return Fail(Error::Internal("listen tcp :" + std::to_string(port) + ": bind: " + ec.message()));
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
