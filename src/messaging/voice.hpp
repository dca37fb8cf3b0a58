#pragma once
// The connection to the shop's voice server: one TCP client that greets the server, logs
// what it says, reconnects every few seconds, and carries the XML commands we send.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace boost::asio {
class io_context;
}

namespace spa::voice {

// What a send answers while there has never been a connection (or no server is configured).
inline constexpr std::string_view kNotConnected = "未连接上小沃辅助";
// The first line on a connection after start or after a failed attempt.
inline constexpr std::string_view kGreeting = "GoRestService\r\n";

struct ClientOptions {
  std::string host;  // empty: no connection is ever made
  std::string port;
  std::chrono::milliseconds retry{3000};       // between attempts
  std::chrono::milliseconds read_pause{1000};  // after each received line
  // A received line longer than this resets the connection instead of growing the buffer.
  std::size_t max_line = 64 * 1024;
  // Commands are a few hundred bytes; anything beyond this is refused, not queued.
  std::size_t max_command = 1 << 20;
  // How long a sender waits for its bytes to be written.
  std::chrono::milliseconds write_timeout{10000};
};

// Thread-safe: Send may be called from any thread; everything else runs on the io_context.
class Client {
 public:
  Client(boost::asio::io_context& io, ClientOptions opts);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Starts the connection task (once).
  void Start();
  // Ends the connection task and closes the connection; later sends fail.
  void Stop();
  // Writes text + "\r\n" as one piece; commands from several threads never interleave.
  Result<void> Send(std::string_view text);

  // Observations for tests and diagnostics.
  bool Connected() const;
  std::size_t Connections() const;  // successful connections so far

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// Start-up: the process-wide client for [TCP] Host:Port, running on io. Called once.
void NewClient(boost::asio::io_context& io, const std::string& host, const std::string& port);
// Sends one command through the process-wide client.
Result<void> SendMessage(std::string_view text);

}  // namespace spa::voice
