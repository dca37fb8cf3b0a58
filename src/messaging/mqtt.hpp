#pragma once
// The embedded MQTT 3.1.1 broker that carries change notices to the terminals,
// its WebSocket bridge for browser terminals, and the process-wide publish call.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace spa::app {
struct Flags;
struct Settings;
}

namespace spa::mqtt {

struct BrokerOptions {
  std::string port = "2883";
  int keepalive = 300;       // seconds of idleness allowed to a client that asks for no keep-alive
  int connect_timeout = 2;   // seconds from accept to CONNECT
  int ack_timeout = 20;      // seconds before an unacknowledged message is sent again
  int retries = 3;           // resends before the connection is given up
  std::string auth = "mockSuccess", sessions = "mem", topics = "mem";
  std::string cpuprofile, ws_addr, wss_addr, wss_cert_path, wss_key_path;
  // Largest accepted packet body; anything bigger closes the connection.
  std::uint32_t max_packet_size = 1 << 20;
  // Messages of QoS 1/2 kept for one client beyond those in flight; older ones give way.
  std::size_t max_queued = 100'000;
  // Messages of QoS 1/2 sent to one client and not yet acknowledged.
  std::size_t max_inflight = 1024;
  // Bytes one connected client may hold in the server: its queued and unacknowledged messages
  // plus output not yet written to its socket. Past it a QoS 0 message is dropped for that
  // client, and a QoS 1/2 message (or any other packet) disconnects it.
  std::size_t max_client_bytes = 8 << 20;
  // A persistent session without a connection is removed after this long.
  std::chrono::milliseconds session_expiry = std::chrono::hours(24);
  // Bytes of messages a persistent session keeps while offline; the oldest give way.
  std::size_t max_session_bytes = 1 << 20;
  // Retained messages kept, by count and by bytes (topic and payload); past either a new
  // retained message is still delivered but not kept.
  std::size_t max_retained_messages = 10'000;
  std::size_t max_retained_bytes = 8 << 20;
};

// The limits of Deploy.ini [MQTT]: MaxClientQueueBytes, SessionExpiryHours (fractions allowed),
// MaxSessionBytes, MaxRetainedMessages, MaxRetainedBytes. Missing keys keep the defaults; a
// value that is not a positive number is an error naming the key.
std::expected<void, std::string> ApplyDeployLimits(BrokerOptions& opts, const app::Settings& settings);

// The broker options from the command line; an empty port means the default 2883.
BrokerOptions OptionsFromFlags(const app::Flags& flags, std::string server_port);

// The broker. Thread-safe: every member may be called from any thread.
class Broker {
 public:
  Broker(boost::asio::io_context& io, BrokerOptions opts);
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // Starts accepting clients. `host` empty means all interfaces; port 0 picks a free one.
  // Returns the bound port, or why it could not listen.
  std::expected<std::uint16_t, std::string> Listen(std::string_view host, std::uint16_t port);
  // Delivers a message to every matching subscription, as if a client had published it.
  void Publish(std::string_view topic, std::string_view payload, std::uint8_t qos = 0, bool retain = false);
  // Stops accepting and closes every client connection (without their will messages).
  void Close();

  // Observations for tests and diagnostics.
  std::size_t SubscriptionCount() const;
  std::size_t ClientCount() const;
  // Sessions kept, connected or not.
  std::size_t SessionCount() const;
  std::size_t RetainedCount() const;
  // Bytes held for all clients: queued and unacknowledged messages plus unwritten output.
  std::size_t HeldBytes() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

struct BridgeOptions {
  std::string addr;            // ":8081" (all interfaces) or "127.0.0.1:8081"; port 0 picks one
  std::uint16_t broker_port;   // the broker's TCP port on 127.0.0.1
  std::string cert_path, key_path;  // both set: TLS (wss)
};

// Serves WebSocket clients at "/mqtt" (subprotocol "mqtt") and relays their bytes to the
// broker over TCP. Returns the bound port or why it could not listen.
std::expected<std::uint16_t, std::string> StartWebSocketBridge(boost::asio::io_context& io,
                                                               const BridgeOptions& opts);

// Start-up: profile, signals, bridge listeners, then the broker on all interfaces at
// opts.port. Does not block; everything runs on `io`. Called once.
void StartMqtt(boost::asio::io_context& io, const BrokerOptions& opts);

// QoS 0, not retained; any thread, any time; does nothing before StartMqtt made the broker.
void PublishOnce(std::string_view topic, std::string_view payload);

}  // namespace spa::mqtt
