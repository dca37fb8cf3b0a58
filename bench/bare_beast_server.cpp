// The reference for bench/http_bench.sh: a bare Boost.Beast server on the same two network
// threads as spa-server, answering every request with one fixed JSON body. Loopback only.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Keeps a connection's cost down to parsing, one string copy and the socket calls. A Session
// alternates Read and Write until an error or a request without keep-alive ends it, while Accept
// starts itself again after every connection.
static const std::string kBody = R"({"code":200,"data":"Options Request!","msg":"ok"})";

class Session : public std::enable_shared_from_this<Session> {
 public:
  explicit Session(tcp::socket s) : stream_(std::move(s)) {}
  void Read() {
    req_ = {};
    // The captured shared_ptr keeps the session alive while the operation is pending. A handler
    // that returns without starting another drops the last reference, which closes the socket.
    http::async_read(stream_, buffer_, req_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;
      self->Write();
    });
  }

 private:
  void Write() {
    res_ = http::response<http::string_body>(http::status::ok, req_.version());
    res_.set(http::field::content_type, "application/json; charset=utf-8");
    res_.body() = kBody;
    res_.keep_alive(req_.keep_alive());
    // Derives Content-Length from the body, so it has to come after the body is set.
    res_.prepare_payload();
    http::async_write(stream_, res_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec || !self->res_.keep_alive()) return;
      self->Read();
    });
  }
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> req_;
  http::response<http::string_body> res_;
};

static void Accept(tcp::acceptor& a, asio::io_context& io) {
  // Each socket gets its own strand, so one session's handlers never overlap although two threads
  // run the context.
  a.async_accept(asio::make_strand(io), [&a, &io](beast::error_code ec, tcp::socket s) {
    if (!ec) {
      s.set_option(tcp::no_delay(true), ec);
      std::make_shared<Session>(std::move(s))->Read();
    }
    Accept(a, io);
  });
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  asio::io_context io(2);
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(std::atoi(argv[1]))));
  Accept(a, io);
  std::thread t([&io] { io.run(); });
  io.run();
  t.join();
}
