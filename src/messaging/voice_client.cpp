// The voice-server connection on Asio. All state lives on one strand: the connection task
// (connect, read lines, wait, reconnect) and the write queue, so commands from request
// threads go out whole and one at a time.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>

#include "app/log.hpp"
#include "messaging/voice.hpp"

namespace spa::voice {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Queued commands beyond which senders are refused rather than kept waiting.
constexpr std::size_t kMaxQueued = 256;

// Flushes after the line, so it shows at once even when stdout is a pipe or a file.
void Out(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

// Pending handlers hold a shared_ptr to this object, so it can outlive its Client until the last
// of them has run. A failed read is what leads to Lost and the next attempt.
struct Client::Impl : std::enable_shared_from_this<Client::Impl> {
  // One piece of outgoing data. The sender waits on done, which must be set exactly once; nobody
  // waits for a greeting, so its promise stays unset.
  struct Pending {
    std::string data;
    std::promise<Result<void>> done;
    bool greeting = false;
  };

  Impl(asio::io_context& io, ClientOptions o)
      : strand(asio::make_strand(io)), opts(std::move(o)), resolver(strand), socket(strand), timer(strand) {}

  // Declared before resolver, socket and timer because they are built from it; their handlers then
  // run on the strand and need no lock.
  asio::strand<asio::io_context::executor_type> strand;
  ClientOptions opts;
  tcp::resolver resolver;
  tcp::socket socket;
  // Serves both the pause between lines and the wait before a reconnect. The two never overlap,
  // which matters because expires_after cancels a wait still pending.
  asio::steady_timer timer;
  std::string buffer;
  // The entry being written stays at the front until its write completes.
  std::deque<std::shared_ptr<Pending>> queue;
  bool writing = false;
  bool started = false;
  bool stopped = false;
  int n = 1;  // 1 on the first attempt and after a failed one: the next connection greets
  // These three are atomic because Client reads them from other threads, outside the strand.
  std::atomic<bool> ever_connected{false};
  std::atomic<bool> connected{false};
  std::atomic<std::size_t> connections{0};

  std::string Address() const { return opts.host + ":" + opts.port; }

  void Attempt() {
    if (stopped) return;
    Out("connect (" + Address());
    auto self = shared_from_this();
    resolver.async_resolve(opts.host, opts.port, [self](boost::system::error_code ec, tcp::resolver::results_type rs) {
      // A result already on its way when DoStop cancels can still arrive as a success, so the flag
      // is checked besides ec.
      if (self->stopped) return;
      if (ec) return self->ConnectFailed(ec);
      asio::async_connect(self->socket, rs, [self](boost::system::error_code ec, const tcp::endpoint&) {
        if (self->stopped) return;
        if (ec) return self->ConnectFailed(ec);
        self->OnConnected();
      });
    });
  }

  void ConnectFailed(const boost::system::error_code& ec) {
    Out(") fail");
    log::Debug("voice server unreachable", {log::F("address", Address()), log::Err(ec.message())});
    boost::system::error_code ignored;
    socket.close(ignored);
    n = 1;
    Retry();
  }

  void OnConnected() {
    Out(") TCP连接成功");
    ++connections;
    buffer.clear();
    // With n at 1 the connection greets. Losing it makes n 2, so an immediate reconnect sends no
    // greeting; if that attempt fails, n returns to 1 and the next success greets again.
    if (n == 1) {
      auto g = std::make_shared<Pending>();
      g->data = std::string(kGreeting);
      g->greeting = true;
      queue.push_front(std::move(g));
    }
    ever_connected = true;
    connected = true;
    if (!queue.empty() && !writing) WriteNext();
    ReadLine();
  }

  void ReadLine() {
    auto self = shared_from_this();
    asio::async_read_until(socket, asio::dynamic_buffer(buffer, opts.max_line), '\n',
                           [self](boost::system::error_code ec, std::size_t size) {
                             if (self->stopped) return;
                             if (ec) return self->Lost(ec);
                             std::string line = self->buffer.substr(0, size);
                             // Bytes after the newline stay for the next call: from "a\r\nb\n"
                             // size is 3, and "b\n" remains to be read without waiting for the
                             // socket.
                             self->buffer.erase(0, size);
                             while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                             Out("recv msg : " + log::Cut(line));  // the peer must not flood the output
                             self->timer.expires_after(self->opts.read_pause);
                             self->timer.async_wait([self](boost::system::error_code ec) {
                               if (self->stopped || ec) return;
                               self->ReadLine();
                             });
                           });
  }

  // The peer closed, the link broke, or a line outgrew the cap: drop the connection.
  void Lost(const boost::system::error_code& ec) {
    Out("recv data error");
    // async_read_until reports not_found when the buffer reaches max_line, 65536 bytes by default,
    // without a newline.
    if (ec == asio::error::not_found) {
      log::Warn("voice server line too long; connection reset", {log::F("limit", static_cast<std::int64_t>(opts.max_line))});
    }
    ++n;
    CloseConnection("write: " + (ec == asio::error::not_found ? std::string("connection reset") : ec.message()));
    Retry();
  }

  // Answers every waiting sender with why, including the one whose write is still in flight, and
  // leaves the queue empty for the next connection.
  void CloseConnection(const std::string& why) {
    connected = false;
    buffer.clear();
    buffer.shrink_to_fit();
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    // Whatever had not gone out fails; the greeting is made afresh on the next connection.
    for (auto& p : queue)
      if (!p->greeting) p->done.set_value(Fail(Error::Remote(why)));
    queue.clear();
    writing = false;
  }

  void Retry() {
    if (stopped) return;
    timer.expires_after(opts.retry);
    auto self = shared_from_this();
    timer.async_wait([self](boost::system::error_code ec) {
      if (ec || self->stopped) return;
      self->Attempt();
    });
  }

  // Runs on the strand. A command is either refused here or queued, and a queued one is answered
  // by its write handler or by CloseConnection.
  void Enqueue(std::shared_ptr<Pending> p) {
    if (stopped || !connected) {
      p->done.set_value(Fail(Error::Remote(stopped ? "write: client stopped" : "write: not connected")));
      return;
    }
    if (queue.size() >= kMaxQueued) {
      p->done.set_value(Fail(Error::Remote("write: too many commands waiting")));
      return;
    }
    queue.push_back(std::move(p));
    if (!writing) WriteNext();
  }

  void WriteNext() {
    if (queue.empty() || !connected) {
      writing = false;
      return;
    }
    // Keeps a single async_write in progress. It may take several socket writes, so a second one
    // started meanwhile could mix its bytes into the first.
    writing = true;
    auto self = shared_from_this();
    auto p = queue.front();
    asio::async_write(socket, asio::buffer(p->data), [self, p](boost::system::error_code ec, std::size_t written) {
      // CloseConnection has then already answered p, and a second set_value would throw. Holding p
      // also keeps its bytes alive during the write and its address from being reused, so the
      // comparison is reliable.
      if (self->queue.empty() || self->queue.front() != p) return;  // the connection was dropped meanwhile
      self->queue.pop_front();
      if (ec) {
        if (!p->greeting) p->done.set_value(Fail(Error::Remote("write: " + ec.message())));
        self->writing = false;
        return;  // the reader sees the broken link and reconnects
      }
      std::fprintf(stderr, "voice: %zu bytes written\n", written);
      if (!p->greeting) p->done.set_value(Result<void>{});
      self->WriteNext();
    });
  }

  void DoStop() {
    if (stopped) return;
    // Set before cancelling, so that the handlers woken by it return instead of reconnecting. It
    // is never reset: a later Start does nothing.
    stopped = true;
    resolver.cancel();
    timer.cancel();
    CloseConnection("write: client stopped");
  }
};

Client::Client(asio::io_context& io, ClientOptions opts) : impl_(std::make_shared<Impl>(io, std::move(opts))) {}

Client::~Client() { Stop(); }

void Client::Start() {
  auto impl = impl_;
  asio::post(impl->strand, [impl] {
    if (impl->started || impl->stopped || impl->opts.host.empty()) return;
    impl->started = true;
    impl->Attempt();
  });
}

// Returns before the connection is closed; the closing happens on the strand, with impl keeping
// the state alive.
void Client::Stop() {
  auto impl = impl_;
  asio::post(impl->strand, [impl] { impl->DoStop(); });
}

// Blocks the caller until the strand has written or refused the command. The result says that the
// bytes were written, not that the server acted on them.
Result<void> Client::Send(std::string_view text) {
  if (text.size() > impl_->opts.max_command) return Fail(Error::Validation("语音指令过长"));
  Out(std::string(text));
  // Answers at once only before the first connection; during a later outage Enqueue refuses
  // instead.
  if (!impl_->ever_connected) return Fail(Error::Remote(std::string(kNotConnected)));
  auto p = std::make_shared<Impl::Pending>();
  p->data.reserve(text.size() + 2);
  p->data.append(text).append("\r\n");
  auto done = p->done.get_future();
  auto impl = impl_;
  asio::post(impl->strand, [impl, p] { impl->Enqueue(p); });
  // Giving up ends only the wait. The command stays queued and may still go out, and the shared p
  // keeps the promise valid for the strand.
  if (done.wait_for(impl_->opts.write_timeout) != std::future_status::ready) {
    return Fail(Error::Remote("write: timed out"));
  }
  return done.get();
}

bool Client::Connected() const { return impl_->connected; }
std::size_t Client::Connections() const { return impl_->connections; }

namespace {
// The process-wide client lives as long as the process: never destroyed at exit, when the
// io_context it runs on may already be gone.
std::mutex g_mu;
std::shared_ptr<Client>* g_client = new std::shared_ptr<Client>();
}  // namespace

void NewClient(asio::io_context& io, const std::string& host, const std::string& port) {
  if (host.empty()) {
    log::Info("语音服务器未配置，不连接小沃辅助");
    return;
  }
  auto c = std::make_shared<Client>(io, ClientOptions{.host = host, .port = port});
  c->Start();
  std::lock_guard lock(g_mu);
  *g_client = std::move(c);
}

Result<void> SendMessage(std::string_view text) {
  std::shared_ptr<Client> c;
  {
    // Copies the pointer under the lock and sends outside it, since Send can block for up to
    // write_timeout and would hold up other senders.
    std::lock_guard lock(g_mu);
    c = *g_client;
  }
  // No host was configured or NewClient has not run yet; the command is still printed, as Send
  // would do.
  if (!c) {
    Out(std::string(text));
    return Fail(Error::Remote(std::string(kNotConnected)));
  }
  return c->Send(text);
}

}  // namespace spa::voice
