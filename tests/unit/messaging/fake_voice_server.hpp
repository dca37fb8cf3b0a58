#pragma once
// A stand-in for the shop's voice server on 127.0.0.1: accepts connections one after another,
// records every byte each one sends, and can say a line, drop the connection, or go away.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace spa::voice::testing {

class FakeVoiceServer {
 public:
  // port 0 picks a free one; Port() tells it.
  explicit FakeVoiceServer(std::uint16_t port = 0) { Listen(port); }
  ~FakeVoiceServer() { Down(); }

  std::uint16_t Port() const { return port_; }

  // Stops listening and drops the current connection: connection attempts now fail.
  void Down() {
    int l = -1;
    {
      std::lock_guard lock(mu_);
      l = listener_;
      listener_ = -1;
      if (conn_ >= 0) ::shutdown(conn_, SHUT_RDWR);
    }
    if (l >= 0) {
      ::shutdown(l, SHUT_RDWR);
      ::close(l);
    }
    if (thread_.joinable()) thread_.join();
  }
  // Listens again on the same port.
  void Up() { Listen(port_); }

  // Closes the current connection from this side (the client sees the peer close).
  void DropConnection() {
    std::lock_guard lock(mu_);
    if (conn_ >= 0) ::shutdown(conn_, SHUT_RDWR);
  }
  // Writes bytes to the current connection.
  bool Say(const std::string& bytes) {
    std::lock_guard lock(mu_);
    if (conn_ < 0) return false;
    return ::send(conn_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // What each connection received, in order of connection.
  std::vector<std::string> Received() const {
    std::lock_guard lock(mu_);
    return received_;
  }
  std::size_t Connections() const {
    std::lock_guard lock(mu_);
    return received_.size();
  }
  bool Connected() const {
    std::lock_guard lock(mu_);
    return conn_ >= 0;
  }

  // Waits (generously) until pred holds over the received data.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return pred(received_); });
  }

 private:
  void Listen(std::uint16_t port) {
    int l = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(l, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(l, 8) != 0) {
      ::close(l);
      throw std::runtime_error("fake voice server cannot listen");
    }
    socklen_t len = sizeof a;
    ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    {
      std::lock_guard lock(mu_);
      listener_ = l;
    }
    thread_ = std::thread([this, l] { Serve(l); });
  }

  void Serve(int l) {
    while (true) {
      int c = ::accept(l, nullptr, nullptr);
      if (c < 0) return;
      std::size_t index;
      {
        std::lock_guard lock(mu_);
        if (listener_ < 0) {
          ::close(c);
          return;
        }
        conn_ = c;
        received_.emplace_back();
        index = received_.size() - 1;
      }
      cv_.notify_all();
      char buf[4096];
      while (true) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        {
          std::lock_guard lock(mu_);
          received_[index].append(buf, static_cast<std::size_t>(n));
        }
        cv_.notify_all();
      }
      {
        std::lock_guard lock(mu_);
        conn_ = -1;
      }
      ::close(c);
      cv_.notify_all();
    }
  }

  mutable std::mutex mu_;
  std::condition_variable cv_;
  int listener_ = -1;
  int conn_ = -1;
  std::uint16_t port_ = 0;
  std::vector<std::string> received_;
  std::thread thread_;
};

}  // namespace spa::voice::testing
