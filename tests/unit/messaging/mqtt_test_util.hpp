#pragma once
// Helpers for broker tests: a blocking raw MQTT client, child processes with time limits,
// and polling for a condition.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "messaging/mqtt_codec.hpp"

namespace spa::mqtt::testing {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// Polls `cond` until it holds or `limit` passes.
inline bool WaitFor(const std::function<bool()>& cond, Ms limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return cond();
}

// Runs a shell command under coreutils' timeout; returns its exit status and output.
struct CommandResult {
  int status = -1;
  std::string out;
};
inline CommandResult RunCommand(const std::string& cmd, int seconds = 30) {
  CommandResult r;
  std::string full = "timeout " + std::to_string(seconds) + " " + cmd + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// A blocking TCP client that speaks raw bytes; every read has a time limit.
class RawClient {
 public:
  RawClient() = default;
  RawClient(const RawClient&) = delete;
  ~RawClient() { Close(); }

  bool Connect(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  // Connects with a small receive buffer, so what the client does not read stays with the peer.
  bool ConnectWithReceiveBuffer(std::uint16_t port, int bytes) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  // Sends what the peer takes within `limit`; false when it closed or took nothing.
  bool SendFor(std::string_view bytes, Ms limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    bool any = false;
    while (!bytes.empty() && std::chrono::steady_clock::now() < end) {
      pollfd pfd{fd_, POLLOUT, 0};
      if (::poll(&pfd, 1, 100) <= 0) continue;
      if (pfd.revents & (POLLERR | POLLHUP)) return false;
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      any = true;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return any;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool Send(const Packet& p) { return Send(Encoded(p)); }

  // The next whole packet's bytes, or nothing on time-out or end of stream.
  std::optional<std::string> ReadPacket(Ms limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
      auto h = PeekHeader(std::span(reinterpret_cast<const std::uint8_t*>(buf_.data()), buf_.size()), kMaxRemainingLength);
      if (h && *h && (*h)->total() <= buf_.size()) {
        std::string pkt = buf_.substr(0, (*h)->total());
        buf_.erase(0, (*h)->total());
        return pkt;
      }
      if (!Fill(end)) return std::nullopt;
    }
  }

  // Reads the next packet and decodes it; `holder` keeps the bytes the views point into.
  std::optional<Packet> Next(std::string& holder, Ms limit = 10s) {
    auto bytes = ReadPacket(limit);
    if (!bytes) return std::nullopt;
    holder = std::move(*bytes);
    std::size_t used;
    auto p = DecodeOne(std::span(reinterpret_cast<const std::uint8_t*>(holder.data()), holder.size()), kMaxRemainingLength, used);
    if (!p || !*p) return std::nullopt;
    return **p;
  }

  // True when the peer closes the connection within `limit` (any packets are skipped).
  bool WaitClosed(Ms limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
      buf_.clear();
      if (!Fill(end)) return closed_;
    }
  }

  // Raw text up to and including `marker` (an HTTP response head, say); empty on time-out.
  std::string ReadUntil(std::string_view marker, Ms limit = 10s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (buf_.find(marker) == std::string::npos) {
      if (!Fill(end)) return {};
    }
    auto n = buf_.find(marker) + marker.size();
    std::string out = buf_.substr(0, n);
    buf_.erase(0, n);
    return out;
  }

  // CONNECT and the CONNACK's return code (-1 when none came).
  int Handshake(const mqtt::Connect& c, bool* session_present = nullptr) {
    if (!Send(c)) return -1;
    std::string holder;
    auto p = Next(holder);
    if (!p) return -1;
    auto* ack = std::get_if<Connack>(&*p);
    if (!ack) return -1;
    if (session_present) *session_present = ack->session_present;
    return ack->return_code;
  }

 private:
  bool Fill(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) return false;
    char tmp[65536];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buf_.append(tmp, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  std::string buf_;
  bool closed_ = false;
};

}  // namespace spa::mqtt::testing

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <vector>

#include "messaging/mqtt.hpp"

namespace spa::mqtt::testing {

// Short time-outs so expiry paths run within a test's patience.
inline BrokerOptions TestOptions() {
  BrokerOptions o;
  o.connect_timeout = 1;
  o.ack_timeout = 1;
  o.retries = 2;
  return o;
}

// A broker on 127.0.0.1 at an ephemeral port, served by two threads like the server's.
class BrokerHost {
 public:
  explicit BrokerHost(BrokerOptions o = TestOptions()) : broker_(io_, std::move(o)) {
    auto p = broker_.Listen("127.0.0.1", 0);
    if (p) port_ = *p;
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~BrokerHost() {
    broker_.Close();
    work_.reset();
    io_.stop();
    for (auto& t : threads_) t.join();
  }
  Broker& broker() { return broker_; }
  boost::asio::io_context& io() { return io_; }
  std::uint16_t port() const { return port_; }

 private:
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
  Broker broker_;
  std::uint16_t port_ = 0;
  std::vector<std::thread> threads_;
};

inline Connect ConnectAs(std::string_view id, bool clean = true, std::uint16_t keepalive = 60) {
  Connect c;
  c.client_id = id;
  c.clean_session = clean;
  c.keepalive = keepalive;
  return c;
}

// SUBSCRIBE and the SUBACK's codes (empty when none came).
inline std::vector<std::uint8_t> SubscribeRaw(RawClient& c, std::vector<Subscription> subs, std::uint16_t id = 1) {
  c.Send(Subscribe{id, std::move(subs)});
  std::string holder;
  auto p = c.Next(holder);
  if (!p) return {};
  auto* s = std::get_if<Suback>(&*p);
  return s ? s->codes : std::vector<std::uint8_t>{};
}

}  // namespace spa::mqtt::testing
