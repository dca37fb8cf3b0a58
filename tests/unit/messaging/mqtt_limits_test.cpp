// What one client may hold in the broker: bytes queued, in flight and unwritten; offline
// sessions; retained messages. Clients here stop reading on purpose.
#include <gtest/gtest.h>

#include <set>

#include "app/settings.hpp"
#include "unit/messaging/mqtt_test_util.hpp"

namespace spa::mqtt {
namespace mqtt_limits_test {

using namespace testing;

// A client whose receive buffer is small, so what it does not read stays in the broker.
bool ConnectSmall(RawClient& c, std::uint16_t port, const Connect& connect) {
  if (!c.ConnectWithReceiveBuffer(port, 4096)) return false;
  return c.Handshake(connect) == 0;
}

BrokerOptions Capped(std::size_t client_bytes) {
  auto o = TestOptions();
  o.max_client_bytes = client_bytes;
  return o;
}

TEST(ClientCap, Qos0PastTheCapIsDroppedAndTheClientStays) {
  constexpr std::size_t kCap = 256 << 10;
  BrokerHost host(Capped(kCap));
  RawClient deaf;
  ASSERT_TRUE(ConnectSmall(deaf, host.port(), ConnectAs("deaf")));
  ASSERT_EQ(SubscribeRaw(deaf, {{"f/#", 0}}), std::vector<std::uint8_t>{0});
  std::string payload(4096, 'p');
  for (int i = 0; i < 4000; ++i) host.broker().Publish("f/x", payload);  // 16 MB
  EXPECT_LE(host.broker().HeldBytes(), kCap);
  EXPECT_EQ(host.broker().ClientCount(), 1u);
  // Once it reads again, new traffic reaches it.
  std::string holder;
  int got = 0;
  while (auto p = deaf.Next(holder, 2s)) ++got;
  EXPECT_GT(got, 0);
  EXPECT_LT(got, 4000);
  host.broker().Publish("f/x", "fresh");
  auto p = deaf.Next(holder);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(std::get<Publish>(*p).payload, "fresh");
}

TEST(ClientCap, Qos1PastTheCapDisconnectsTheClient) {
  constexpr std::size_t kCap = 256 << 10;
  BrokerHost host(Capped(kCap));
  RawClient deaf;
  ASSERT_TRUE(ConnectSmall(deaf, host.port(), ConnectAs("deaf1")));
  ASSERT_EQ(SubscribeRaw(deaf, {{"f/#", 1}}), std::vector<std::uint8_t>{1});
  std::string payload(4096, 'p');
  for (int i = 0; i < 4000; ++i) host.broker().Publish("f/x", payload, 1);
  EXPECT_TRUE(deaf.WaitClosed(10s));
  ASSERT_TRUE(WaitFor([&] { return host.broker().ClientCount() == 0; }));
  // A clean session goes with its connection: nothing is held for it any more. The session is
  // dropped by the connection's own teardown, a moment after the client count falls.
  EXPECT_TRUE(WaitFor([&] { return host.broker().SessionCount() == 0; }));
  EXPECT_TRUE(WaitFor([&] { return host.broker().HeldBytes() == 0; }));
  RawClient fresh;
  ASSERT_TRUE(fresh.Connect(host.port()));
  EXPECT_EQ(fresh.Handshake(ConnectAs("fresh")), 0);
}

TEST(ClientCap, PingsFromAClientThatNeverReadsEndInADisconnect) {
  BrokerHost host(Capped(64 << 10));
  RawClient deaf;
  ASSERT_TRUE(ConnectSmall(deaf, host.port(), ConnectAs("pinger")));
  std::string pings;
  for (int i = 0; i < (1 << 20); ++i) pings += Encoded(Empty{PacketType::kPingreq});  // 2 MB
  auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end && deaf.SendFor(pings, 2s)) {
  }
  EXPECT_TRUE(deaf.WaitClosed(10s));
}

TEST(ClientCap, ResendsDoNotAddCopiesWhileEarlierOutputIsUnwritten) {
  BrokerHost host(Capped(256 << 20));  // ack time-out 1 s, 2 retries
  RawClient deaf;
  ASSERT_TRUE(ConnectSmall(deaf, host.port(), ConnectAs("slow", false)));
  ASSERT_EQ(SubscribeRaw(deaf, {{"r", 1}}), std::vector<std::uint8_t>{1});
  std::string payload(16 << 10, 'r');
  for (int i = 0; i < 600; ++i) host.broker().Publish("r", payload, 1);  // ~10 MB, more than socket buffers take
  ASSERT_TRUE(WaitFor([&] { return host.broker().HeldBytes() > 0; }));
  std::size_t before = host.broker().HeldBytes();
  // Past the first resend: the held bytes did not grow by another copy of everything.
  std::this_thread::sleep_for(1800ms);
  EXPECT_LE(host.broker().HeldBytes(), before);
  // The retries still run out and the client goes.
  EXPECT_TRUE(deaf.WaitClosed(10s));
}

TEST(OfflineSession, ExpiresAfterTheSetTime) {
  auto o = TestOptions();
  o.session_expiry = 3s;
  BrokerHost host(o);
  auto visit = [&](bool* present) {
    RawClient c;
    if (!c.Connect(host.port())) return false;
    if (c.Handshake(ConnectAs("away", false), present) != 0) return false;
    if (!present || !*present) SubscribeRaw(c, {{"a/#", 1}});
    return true;
  };
  bool present = true;
  ASSERT_TRUE(visit(&present));
  EXPECT_FALSE(present);
  ASSERT_TRUE(WaitFor([&] { return host.broker().ClientCount() == 0; }));
  EXPECT_EQ(host.broker().SessionCount(), 1u);
  // Back before it expired: the session is there.
  ASSERT_TRUE(visit(&present));
  EXPECT_TRUE(present);
  ASSERT_TRUE(WaitFor([&] { return host.broker().ClientCount() == 0; }));
  ASSERT_TRUE(WaitFor([&] { return host.broker().SessionCount() == 0; }, 15s));
  EXPECT_EQ(host.broker().SubscriptionCount(), 0u);
  ASSERT_TRUE(visit(&present));
  EXPECT_FALSE(present);
}

TEST(OfflineSession, KeepsOnlyTheNewestMessagesWithinItsByteCap) {
  auto o = TestOptions();
  o.max_session_bytes = 64 << 10;
  BrokerHost host(o);
  {
    RawClient c;
    ASSERT_TRUE(c.Connect(host.port()));
    ASSERT_EQ(c.Handshake(ConnectAs("keeper", false)), 0);
    ASSERT_EQ(SubscribeRaw(c, {{"k", 1}}), std::vector<std::uint8_t>{1});
  }
  ASSERT_TRUE(WaitFor([&] { return host.broker().ClientCount() == 0; }));
  std::string pad(4096, 'k');
  for (int i = 0; i < 100; ++i) host.broker().Publish("k", std::to_string(i) + ":" + pad, 1);
  EXPECT_LE(host.broker().HeldBytes(), 64u << 10);

  RawClient c;
  ASSERT_TRUE(c.Connect(host.port()));
  bool present = false;
  ASSERT_EQ(c.Handshake(ConnectAs("keeper", false), &present), 0);
  EXPECT_TRUE(present);
  std::vector<int> got;
  std::string holder;
  while (auto p = c.Next(holder, 2s)) {
    auto& pub = std::get<Publish>(*p);
    got.push_back(std::stoi(std::string(pub.payload.substr(0, pub.payload.find(':')))));
    c.Send(Ack{PacketType::kPuback, pub.packet_id});
  }
  ASSERT_FALSE(got.empty());
  EXPECT_LE(got.size(), 16u);
  EXPECT_EQ(got.back(), 99);  // the oldest gave way
}

// ---- Retained messages ----

struct RetainedCase {
  const char* name;
  std::size_t max_messages, max_bytes;
  int publish;         // retained messages on topics t/0 .. t/N-1, 4000-byte payloads
  std::size_t kept;
};

class RetainedCaps : public ::testing::TestWithParam<RetainedCase> {};

TEST_P(RetainedCaps, KeepWithinCountAndBytes) {
  const auto& tc = GetParam();
  auto o = TestOptions();
  o.max_retained_messages = tc.max_messages;
  o.max_retained_bytes = tc.max_bytes;
  BrokerHost host(o);
  std::string payload(4000, 'x');
  for (int i = 0; i < tc.publish; ++i) host.broker().Publish("t/" + std::to_string(i), payload, 0, true);
  EXPECT_EQ(host.broker().RetainedCount(), tc.kept);
  // A kept topic can still be replaced, and a deletion frees a place.
  host.broker().Publish("t/0", "new", 0, true);
  EXPECT_EQ(host.broker().RetainedCount(), tc.kept);
  host.broker().Publish("t/0", "", 0, true);
  EXPECT_EQ(host.broker().RetainedCount(), tc.kept - 1);
  host.broker().Publish("late", "l", 0, true);
  EXPECT_EQ(host.broker().RetainedCount(), tc.kept);
}

INSTANTIATE_TEST_SUITE_P(Broker, RetainedCaps,
                         ::testing::Values(RetainedCase{"by_count", 3, 8 << 20, 5, 3},
                                           RetainedCase{"by_bytes", 1000, 10'000, 5, 2},
                                           RetainedCase{"within_both", 10, 8 << 20, 5, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RetainedReplay, GoesThroughTheClientsCap) {
  constexpr std::size_t kCap = 64 << 10;
  BrokerHost host(Capped(kCap));
  std::string payload(8000, 'x');
  for (int i = 0; i < 20; ++i) host.broker().Publish("t/" + std::to_string(i), payload, 1, true);
  RawClient deaf;
  ASSERT_TRUE(ConnectSmall(deaf, host.port(), ConnectAs("replayed")));
  // Many SUBSCRIBE "#" from a client that does not read: QoS 0 copies past the cap are dropped.
  for (int i = 0; i < 20; ++i) deaf.Send(Subscribe{static_cast<std::uint16_t>(i + 1), {{"#", 0}}});
  ASSERT_TRUE(WaitFor([&] { return host.broker().SubscriptionCount() == 1; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(host.broker().HeldBytes(), kCap);
  EXPECT_EQ(host.broker().ClientCount(), 1u);
  // At QoS 1 the same replay past the cap disconnects it.
  RawClient deaf1;
  ASSERT_TRUE(ConnectSmall(deaf1, host.port(), ConnectAs("replayed1")));
  for (int i = 0; i < 20; ++i) deaf1.Send(Subscribe{static_cast<std::uint16_t>(i + 1), {{"#", 1}}});
  EXPECT_TRUE(deaf1.WaitClosed(10s));
}

// ---- Settings ----

TEST(DeployLimits, ReadFromTheMqttSection) {
  app::Settings s;
  BrokerOptions o;
  ASSERT_TRUE(ApplyDeployLimits(o, s).has_value());
  EXPECT_EQ(o.max_client_bytes, 8u << 20);
  EXPECT_EQ(o.session_expiry, std::chrono::hours(24));
  s.deploy["mqtt"] = {{"maxclientqueuebytes", "1048576"}, {"sessionexpiryhours", "0.5"}, {"maxsessionbytes", "4096"},
                      {"maxretainedmessages", "7"}, {"maxretainedbytes", "9999"}};
  ASSERT_TRUE(ApplyDeployLimits(o, s).has_value());
  EXPECT_EQ(o.max_client_bytes, 1u << 20);
  EXPECT_EQ(o.session_expiry, std::chrono::minutes(30));
  EXPECT_EQ(o.max_session_bytes, 4096u);
  EXPECT_EQ(o.max_retained_messages, 7u);
  EXPECT_EQ(o.max_retained_bytes, 9999u);
  for (auto [key, bad] : std::vector<std::pair<std::string, std::string>>{
           {"maxclientqueuebytes", "0"}, {"maxclientqueuebytes", "8MB"}, {"maxretainedbytes", "1.5"},
           {"sessionexpiryhours", "-1"}, {"sessionexpiryhours", "soon"}}) {
    s.deploy["mqtt"] = {{key, bad}};
    BrokerOptions fresh;
    auto r = ApplyDeployLimits(fresh, s);
    EXPECT_FALSE(r.has_value()) << key << "=" << bad;
  }
}

}  // namespace mqtt_limits_test
}  // namespace spa::mqtt
