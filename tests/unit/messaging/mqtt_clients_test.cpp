// The broker against real clients: mosquitto_pub/mosquitto_sub and python3-paho-mqtt,
// over TCP, over the WebSocket bridge, and over the bridge with TLS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>

#include "unit/messaging/mqtt_test_util.hpp"

namespace spa::mqtt {
namespace mqtt_clients_test {

using namespace testing;
namespace fs = std::filesystem;

// A self-signed certificate for 127.0.0.1, made for this run and removed after it.
class TestCertificate {
 public:
  // Each step that fails leaves ok_ false. If mkdtemp fails, dir_ also stays empty, and the
  // destructor then has nothing to remove. Callers check ok() before they use the paths, since
  // cert() and key() return a string in either case.
  TestCertificate() {
    char tmpl[] = "/tmp/spa-mqtt-tls-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    dir_ = tmpl;
    auto r = RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                 "-addext subjectAltName=IP:127.0.0.1 -keyout " +
                 key() + " -out " + cert());
    ok_ = r.status == 0;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor. The empty
  // check matters because dir_ is only set once the directory exists.
  ~TestCertificate() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  bool ok() const { return ok_; }
  std::string cert() const { return dir_ + "/cert.pem"; }
  std::string key() const { return dir_ + "/key.pem"; }

 private:
  std::string dir_;
  bool ok_ = false;
};

// The static is built on the first call, so openssl runs once per process and only if a wss case
// asks for it. Later cases share the same files, which go when the process exits.
TestCertificate& Certificate() {
  static TestCertificate c;
  return c;
}

// ---- mosquitto_pub / mosquitto_sub over TCP ----

struct MosquittoCase {
  const char* name;
  const char* filter;
  int sub_qos;
  int pub_qos;
  bool retain;         // published before the subscriber arrives
  const char* miss;    // a topic the filter must not match, published first (empty: none)
  const char* topic;   // the topic that must arrive
  const char* expect;  // mosquitto_sub -F "%t %q %r %p"
};

class Mosquitto : public ::testing::TestWithParam<MosquittoCase> {};

// Runs one broker per case. With retain set, the message is published before the subscriber starts
// and must be replayed to it; otherwise the publishing waits until the subscription is in place.
TEST_P(Mosquitto, SubscriberReceivesWhatItShould) {
  const auto& c = GetParam();
  BrokerHost host;
  std::string p = " -h 127.0.0.1 -p " + std::to_string(host.port());
  std::string msg = " -m hello";
  if (c.retain) {
    auto r = RunCommand("mosquitto_pub" + p + " -t '" + c.topic + "' -q " + std::to_string(c.pub_qos) + " -r" + msg);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  // Read before the subscriber starts. If it were read afterwards, the new subscription could
  // already be counted and the wait for a larger count would run out.
  auto before = host.broker().SubscriptionCount();
  // RunCommand blocks until mosquitto_sub ends, so it gets its own thread: -C 1 ends it after one
  // message, -W 20 after 20 seconds without one. If an ASSERT leaves the test early, the
  // destructor of the future still waits for that thread, so the captured references stay valid
  // while it runs.
  auto sub = std::async(std::launch::async, [&] {
    return RunCommand("mosquitto_sub" + p + " -t '" + c.filter + "' -q " + std::to_string(c.sub_qos) +
               " -C 1 -W 20 -F '%t %q %r %p'");
  });
  if (!c.retain) {
    // A retained message needs no waiting: the subscriber may already be done with it.
    ASSERT_TRUE(WaitFor([&] { return host.broker().SubscriptionCount() > before; }, 20s));
    // The subscriber stops at its first message, so a filter that wrongly let this topic through
    // would print "miss" instead of the expected line. For plus_wildcard that would be "a/b/d 1 0
    // miss" rather than "a/b/c 1 0 hello".
    if (*c.miss) {
      auto r = RunCommand("mosquitto_pub" + p + " -t '" + c.miss + "' -q " + std::to_string(c.pub_qos) + " -m miss");
      ASSERT_EQ(r.status, 0) << r.out;
    }
    auto r = RunCommand("mosquitto_pub" + p + " -t '" + c.topic + "' -q " + std::to_string(c.pub_qos) + msg);
    ASSERT_EQ(r.status, 0) << r.out;
  }
  auto got = sub.get();
  EXPECT_EQ(got.status, 0) << got.out;
  EXPECT_EQ(got.out, std::string(c.expect) + "\n");
}

// The expected QoS is the lower of the two sides: published at 2 and subscribed at 0 arrives as 0.
// The retain flag is 1 only in the retained cases, where the message was stored before the
// subscription; live deliveries show 0.
INSTANTIATE_TEST_SUITE_P(
    Broker, Mosquitto,
    ::testing::Values(
        MosquittoCase{"qos0", "/vop/roomstate", 0, 0, false, "", "/vop/roomstate", "/vop/roomstate 0 0 hello"},
        MosquittoCase{"qos1", "a/b", 1, 1, false, "", "a/b", "a/b 1 0 hello"},
        MosquittoCase{"qos2", "a/b", 2, 2, false, "", "a/b", "a/b 2 0 hello"},
        MosquittoCase{"downgraded_to_subscription", "a/b", 0, 2, false, "", "a/b", "a/b 0 0 hello"},
        MosquittoCase{"plus_wildcard", "a/+/c", 1, 1, false, "a/b/d", "a/b/c", "a/b/c 1 0 hello"},
        MosquittoCase{"hash_wildcard", "a/#", 1, 1, false, "b/a", "a/b/c", "a/b/c 1 0 hello"},
        MosquittoCase{"hash_matches_parent", "a/#", 0, 0, false, "ab", "a", "a 0 0 hello"},
        MosquittoCase{"dollar_not_by_wildcard", "#", 0, 0, false, "$x/y", "x/y", "x/y 0 0 hello"},
        MosquittoCase{"dollar_by_name", "$x/+", 0, 0, false, "x/y", "$x/y", "$x/y 0 0 hello"},
        MosquittoCase{"retained_qos0", "r/+", 0, 0, true, "", "r/x", "r/x 0 1 hello"},
        MosquittoCase{"retained_qos1", "r/#", 1, 1, true, "", "r/x/y", "r/x/y 1 1 hello"},
        MosquittoCase{"retained_qos2_to_qos1", "r/x", 1, 2, true, "", "r/x", "r/x 1 1 hello"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- paho scenarios over every transport ----

enum class Transport { kTcp, kWs, kWss };

struct PahoCase {
  const char* scenario;
  Transport transport;
};

class Paho : public ::testing::TestWithParam<PahoCase> {};

// The script always talks to the same kind of broker; only the way in differs. Both bridges
// forward to the TCP port of the broker and run on its io context.
TEST_P(Paho, Scenario) {
  const auto& c = GetParam();
  BrokerHost host;
  std::string args;
  if (c.transport == Transport::kTcp) {
    args = "--port " + std::to_string(host.port());
  } else if (c.transport == Transport::kWs) {
    // Port 0 lets the system pick a free port, and the call returns the one chosen, which the
    // script is then given.
    auto ws = StartWebSocketBridge(host.io(), BridgeOptions{"127.0.0.1:0", host.port(), "", ""});
    ASSERT_TRUE(ws.has_value()) << ws.error();
    args = "--ws --port " + std::to_string(*ws);
  } else {
    auto& cert = Certificate();
    ASSERT_TRUE(cert.ok()) << "openssl could not make a test certificate";
    auto wss = StartWebSocketBridge(host.io(), BridgeOptions{"127.0.0.1:0", host.port(), cert.cert(), cert.key()});
    ASSERT_TRUE(wss.has_value()) << wss.error();
    args = "--tls " + cert.cert() + " --port " + std::to_string(*wss);
  }
  auto r = RunCommand(std::string("/usr/bin/python3 ") + SPA_MQTT_SCRIPTS_DIR + "/mqtt_paho_scenarios.py " + c.scenario + " " +
               args, 60);
  // Both checks are needed: a script that exits with 0 without printing PASS still fails the test.
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("PASS"), std::string::npos) << r.out;
}

// Ten scenarios over three transports make 30 cases.
std::vector<PahoCase> AllPahoCases() {
  std::vector<PahoCase> out;
  for (const char* s : {"qos_levels", "retained", "zero_length_id", "offline_queue", "overlapping", "subscribe_failure",
                        "dollar_topics", "unsubscribe", "will_message", "takeover"}) {
    for (auto t : {Transport::kTcp, Transport::kWs, Transport::kWss}) out.push_back({s, t});
  }
  return out;
}

// The transport value is the index into kNames, so the two must keep the same order. {"retained",
// kWs} becomes "retained_ws"; gtest accepts only letters, digits and underscores here.
std::string PahoName(const ::testing::TestParamInfo<PahoCase>& info) {
  static const char* const kNames[] = {"tcp", "ws", "wss"};
  return std::string(info.param.scenario) + "_" + kNames[static_cast<int>(info.param.transport)];
}

INSTANTIATE_TEST_SUITE_P(Broker, Paho, ::testing::ValuesIn(AllPahoCases()), PahoName);

TEST(Bridge, BrokerGoneClosesTheWebSocket) {
  // A bridge towards a port where nothing listens ends the WebSocket right after the handshake.
  BrokerHost host;
  // To find a port without a listener, a temporary broker binds to one the system picks and closes
  // again. Running its io context afterwards lets the pending handlers finish before the context
  // is destroyed.
  std::uint16_t dead_port;
  {
    boost::asio::io_context io;
    Broker tmp(io, TestOptions());
    dead_port = *tmp.Listen("127.0.0.1", 0);
    tmp.Close();
    io.run();
  }
  auto ws = StartWebSocketBridge(host.io(), BridgeOptions{"127.0.0.1:0", dead_port, "", ""});
  ASSERT_TRUE(ws.has_value());
  RawClient c;
  ASSERT_TRUE(c.Connect(*ws));
  c.Send("GET /mqtt HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: http://x\r\n\r\n");
  // Reading the 101 reply first shows that the upgrade succeeded, so the close that follows is the
  // end of an open WebSocket and not a refused handshake.
  EXPECT_TRUE(c.ReadUntil("\r\n\r\n").starts_with("HTTP/1.1 101"));
  EXPECT_TRUE(c.WaitClosed(15s));
}

}  // namespace mqtt_clients_test
}  // namespace spa::mqtt
