// Our broker alone in a process, for benchmarks: listens on 127.0.0.1:<port> until SIGTERM.
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "messaging/mqtt.hpp"

int main(int argc, char** argv) {
  int port = argc > 1 ? std::atoi(argv[1]) : 2883;
  boost::asio::io_context io;
  spa::mqtt::Broker broker(io, spa::mqtt::BrokerOptions{});
  auto bound = broker.Listen("127.0.0.1", static_cast<std::uint16_t>(port));
  if (!bound) {
    std::fprintf(stderr, "listen: %s\n", bound.error().c_str());
    return 1;
  }
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](auto, int) {
    broker.Close();
    io.stop();
  });
  // Two network threads, as in the server.
  std::thread other([&] { io.run(); });
  io.run();
  other.join();
  return 0;
}
