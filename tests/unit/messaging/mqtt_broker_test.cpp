// The broker at the byte level: a plain socket writes packets and reads the answers.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "unit/messaging/mqtt_test_util.hpp"

namespace spa::mqtt {
namespace mqtt_broker_test {

using namespace testing;

// Builds a packet from numbers and characters. Zero bytes are kept, which a string literal passed
// as a C string would cut off.
std::string B(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// ---- CONNECT ----

struct ConnackCase {
  // Also becomes the suffix of the test's name, so it must be unique within the suite and use just
  // letters, digits and underscores.
  const char* name;
  Connect connect;
  // Copied into the broker's options: "mockSuccess" accepts clients and "mockFailure" refuses
  // them, with or without credentials.
  std::string auth;
  // Expected CONNACK return code; 0 means accepted.
  int code;
};

// Changes just the protocol fields of an otherwise good CONNECT, so a refusal can come from
// nothing else.
Connect WithProtocol(std::string_view name, std::uint8_t level) {
  Connect c = ConnectAs("p");
  c.protocol_name = name;
  c.protocol_level = level;
  return c;
}
Connect WithUser() {
  Connect c = ConnectAs("u");
  c.username = "user";
  c.password = "pw";
  return c;
}

class ConnackCodes : public ::testing::TestWithParam<ConnackCase> {};

TEST_P(ConnackCodes, AnswersWithTheReturnCode) {
  // Each case gets its own broker, since the provider is chosen through the options before it
  // starts.
  auto o = TestOptions();
  o.auth = GetParam().auth;
  BrokerHost host(o);
  RawClient c;
  ASSERT_TRUE(c.Connect(host.port()));
  EXPECT_EQ(c.Handshake(GetParam().connect), GetParam().code);
  // A refusal has two parts: the return code first, then the broker closes the connection.
  if (GetParam().code != 0) {
    EXPECT_TRUE(c.WaitClosed());
  }
}

// Code 1 is for the protocol version, 2 for the client id, 4 for bad credentials and 5 for a
// client that is not authorized. An empty id is accepted just with a clean session, because a kept
// session needs a name to be found by again. The same failing provider gives 4 when a username was
// sent and 5 when none was.
INSTANTIATE_TEST_SUITE_P(
    Broker, ConnackCodes,
    ::testing::Values(ConnackCase{"accepted", ConnectAs("a"), "mockSuccess", 0},
                      ConnackCase{"accepted_with_credentials", WithUser(), "mockSuccess", 0},
                      ConnackCase{"zero_length_id_clean", ConnectAs(""), "mockSuccess", 0},
                      ConnackCase{"protocol_level_3", WithProtocol("MQTT", 3), "mockSuccess", 1},
                      ConnackCase{"protocol_mqisdp", WithProtocol("MQIsdp", 3), "mockSuccess", 1},
                      ConnackCase{"zero_length_id_persistent", ConnectAs("", false), "mockSuccess", 2},
                      ConnackCase{"refused_credentials", WithUser(), "mockFailure", 4},
                      ConnackCase{"refused_anonymous", ConnectAs("n"), "mockFailure", 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Broker, UnknownProvidersRefuseToListen) {
  boost::asio::io_context io;
  // Walks over pointers to members, so each round spoils one option and leaves the other two at
  // their defaults.
  for (auto field : {&BrokerOptions::auth, &BrokerOptions::sessions, &BrokerOptions::topics}) {
    BrokerOptions o;
    o.*field = "redis";
    Broker b(io, o);
    EXPECT_FALSE(b.Listen("127.0.0.1", 0).has_value());
  }
}

TEST(Broker, ListenOnAPortInUseFails) {
  BrokerHost host;
  boost::asio::io_context io;
  // This io_context is not run, so the failure has to come back from Listen itself and not from a
  // later handler.
  Broker second(io, TestOptions());
  auto r = second.Listen("127.0.0.1", host.port());
  EXPECT_FALSE(r.has_value());
}

TEST(Broker, SilentConnectionIsDroppedAfterTheConnectTimeout) {
  BrokerHost host;
  RawClient c;
  ASSERT_TRUE(c.Connect(host.port()));
  // No byte is sent, so the close can come just from the broker's own timer; 10 s is the upper
  // bound for the wait.
  EXPECT_TRUE(c.WaitClosed(10s));
}

// ---- Malformed input: only that client goes ----

struct BadInput {
  const char* name;
  // Completes a good handshake first, so the bytes are judged as a packet inside a session; when
  // false they are the first thing the broker sees.
  bool connect_first;
  std::string bytes;
};

class MalformedInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(MalformedInput, ClosesThatConnectionOnly) {
  BrokerHost host;
  RawClient bystander;
  ASSERT_TRUE(bystander.Connect(host.port()));
  ASSERT_EQ(bystander.Handshake(ConnectAs("bystander")), 0);
  // The subscription makes the bystander's connection testable later: a message under t/ must
  // still arrive after the other client has been dropped.
  ASSERT_EQ(SubscribeRaw(bystander, {{"t/#", 0}}), std::vector<std::uint8_t>{0});

  RawClient bad;
  ASSERT_TRUE(bad.Connect(host.port()));
  if (GetParam().connect_first) {
    ASSERT_EQ(bad.Handshake(ConnectAs("bad")), 0);
  }
  // Sent as raw bytes, without the encoder, since many of these packets could not be produced by
  // it.
  bad.Send(GetParam().bytes);
  EXPECT_TRUE(bad.WaitClosed(5s));

  // The others are still served: the bystander gets traffic and a newcomer connects.
  host.broker().Publish("t/x", "still here");
  std::string holder;
  auto p = bystander.Next(holder);
  ASSERT_TRUE(p.has_value());
  // A publish from the broker's side reaching the bystander shows that both its connection and its
  // subscription survived.
  EXPECT_EQ(std::get<Publish>(*p).payload, "still here");
  RawClient fresh;
  ASSERT_TRUE(fresh.Connect(host.port()));
  EXPECT_EQ(fresh.Handshake(ConnectAs("fresh")), 0);
}

// The length field carries seven bits per byte and may take four bytes. The first case still has
// the continuation bit set in the fourth. In "oversized" the bytes 80 80 80 01 mean 1 * 128^3 =
// 2097152, and no body follows, so the header alone must cause the close. Flags 0x6 in the first
// byte 0x36 set both QoS bits, giving 3. In C3 28 the second byte is no UTF-8 continuation byte.
INSTANTIATE_TEST_SUITE_P(
    Broker, MalformedInput,
    ::testing::Values(
        BadInput{"bad_remaining_length", true, B({0x30, 0x80, 0x80, 0x80, 0x80, 0x01})},
        BadInput{"oversized", true, B({0x30, 0x80, 0x80, 0x80, 0x01})},
        BadInput{"reserved_flags", true, B({0xC1, 0})},
        BadInput{"subscribe_reserved_flags", true, B({0x80, 6, 0, 1, 0, 1, 'a', 0})},
        BadInput{"packet_before_connect", false, B({0xC0, 0})},
        BadInput{"publish_before_connect", false, Encoded(Publish{"t/x", "p", 0, false, false, 0})},
        BadInput{"second_connect", true, Encoded(ConnectAs("again"))},
        BadInput{"invalid_utf8_topic", true, B({0x30, 7, 0, 5, 't', '/', 'a', 0xC3, 0x28})},
        BadInput{"wildcard_topic_name", true, Encoded(Publish{"t/+", "p", 0, false, false, 0})},
        BadInput{"publish_qos3", true, B({0x36, 6, 0, 2, 't', 'x', 0, 1})},
        BadInput{"connack_from_client", true, B({0x20, 2, 0, 0})},
        BadInput{"invalid_utf8_client_id", false, B({0x10, 14, 0, 4, 'M', 'Q', 'T', 'T', 4, 2, 0, 10, 0, 2, 0xC3, 0x28})},
        BadInput{"unknown_protocol", false, B({0x10, 13, 0, 4, 'H', 'T', 'T', 'P', 4, 2, 0, 10, 0, 1, 'a'})},
        BadInput{"packet_type_zero", true, B({0x00, 0})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Keep-alive ----

TEST(Broker, KeepAliveExpiryClosesAndPublishesTheWill) {
  BrokerHost host;
  RawClient watcher;
  ASSERT_TRUE(watcher.Connect(host.port()));
  ASSERT_EQ(watcher.Handshake(ConnectAs("watcher")), 0);
  // Subscribed at QoS 1 so that the will can arrive at its own QoS; a lower grant would reduce it
  // and fail the last check.
  ASSERT_EQ(SubscribeRaw(watcher, {{"will/#", 1}}), std::vector<std::uint8_t>{1});

  RawClient idle;
  ASSERT_TRUE(idle.Connect(host.port()));
  // A clean session with a keep-alive of 1 s, the shortest interval that is not "off".
  Connect c = ConnectAs("idle", true, 1);
  c.will = Will{"will/idle", "gone", 1, false};
  ASSERT_EQ(idle.Handshake(c), 0);
  // Taken after the handshake, so slightly later than the broker's own start. That is why the
  // lower bound below is 1400 ms and not the full 1500 ms.
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(idle.WaitClosed(10s));
  // Not before one and a half intervals.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1400ms);

  std::string holder;
  auto p = watcher.Next(holder);
  ASSERT_TRUE(p.has_value());
  auto& pub = std::get<Publish>(*p);
  EXPECT_EQ(pub.topic, "will/idle");
  EXPECT_EQ(pub.payload, "gone");
  EXPECT_EQ(pub.qos, 1);
}

TEST(Broker, PingsKeepTheConnectionAliveAndDisconnectDropsTheWill) {
  BrokerHost host;
  RawClient watcher;
  ASSERT_TRUE(watcher.Connect(host.port()));
  ASSERT_EQ(watcher.Handshake(ConnectAs("watcher")), 0);
  // Watches every ordinary topic, so a will sent by mistake would be the first packet it reads.
  ASSERT_EQ(SubscribeRaw(watcher, {{"#", 0}}), std::vector<std::uint8_t>{0});

  RawClient c;
  ASSERT_TRUE(c.Connect(host.port()));
  Connect cp = ConnectAs("pinger", true, 1);
  cp.will = Will{"will/pinger", "gone", 0, false};
  ASSERT_EQ(c.Handshake(cp), 0);
  // Three intervals of pings: each is answered and the connection stays.
  for (int i = 0; i < 6; ++i) {
    // Six rounds of 500 ms take about 3 s, twice the 1.5 s after which a silent client is closed,
    // so just the pings can keep it open.
    ASSERT_TRUE(c.Send(Empty{PacketType::kPingreq}));
    std::string holder;
    auto p = c.Next(holder, 5s);
    ASSERT_TRUE(p.has_value()) << i;
    EXPECT_EQ(std::get<Empty>(*p).type, PacketType::kPingresp);
    std::this_thread::sleep_for(500ms);
  }
  // An orderly DISCONNECT makes the broker discard the will; a lost connection would publish it.
  c.Send(Empty{PacketType::kDisconnect});
  EXPECT_TRUE(c.WaitClosed());
  // Published after the close has been seen. Since the watcher reads in order, finding the marker
  // first proves there was no will, without waiting for a time-out.
  host.broker().Publish("marker", "m");
  std::string holder;
  auto p = watcher.Next(holder);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(std::get<Publish>(*p).topic, "marker");  // no will came before it
}

// ---- Delivery guarantees ----

struct RedeliveryCase {
  const char* name;
  // Used for the subscription and for both messages, so the delivery QoS is the same number.
  std::uint8_t qos;
  bool ack_with_pubrec;  // QoS 2: acknowledge the PUBLISH, then vanish before PUBCOMP
};

class Redelivery : public ::testing::TestWithParam<RedeliveryCase> {};

// Breaks off a delivery halfway, reconnects under the same id and checks that the broker resumes
// at the right step: the PUBLISH again, with DUP set and the same packet id, or just the PUBREL if
// PUBREC had already arrived.
TEST_P(Redelivery, UnfinishedFlowIsResumedOnReconnect) {
  const auto& tc = GetParam();
  BrokerHost host;
  // Kept outside the block because the resumed flow must use the same packet id on the new
  // connection.
  std::uint16_t id;
  {
    // Lives just in this block and goes away without DISCONNECT. The session was opened as not
    // clean, so its subscription and its unfinished delivery remain.
    RawClient sub;
    ASSERT_TRUE(sub.Connect(host.port()));
    ASSERT_EQ(sub.Handshake(ConnectAs("keeper", false)), 0);
    ASSERT_EQ(SubscribeRaw(sub, {{"r/t", tc.qos}}), std::vector<std::uint8_t>{tc.qos});
    host.broker().Publish("r/t", "payload", tc.qos);
    std::string holder;
    auto p = sub.Next(holder);
    ASSERT_TRUE(p.has_value());
    auto& pub = std::get<Publish>(*p);
    EXPECT_FALSE(pub.dup);
    EXPECT_EQ(pub.qos, tc.qos);
    id = pub.packet_id;
    if (tc.ack_with_pubrec) {
      // PUBREC tells the broker that the message has arrived; it answers with PUBREL and then
      // waits for PUBCOMP, which is not sent on this connection.
      sub.Send(Ack{PacketType::kPubrec, id});
      auto rel = sub.Next(holder);
      ASSERT_TRUE(rel.has_value());
      EXPECT_EQ(std::get<Ack>(*rel).type, PacketType::kPubrel);
    }
  }
  // While away, one more message is queued for the session.
  ASSERT_TRUE(WaitFor([&] { return host.broker().ClientCount() == 0; }));
  // Must come after the client count has dropped to zero; earlier, the message could still go out
  // on the old connection and would later return as a duplicate, not as a new message.
  host.broker().Publish("r/t", "queued", tc.qos);

  RawClient sub;
  ASSERT_TRUE(sub.Connect(host.port()));
  // Starts false, so the check fails unless the handshake reports a stored session.
  bool present = false;
  ASSERT_EQ(sub.Handshake(ConnectAs("keeper", false), &present), 0);
  EXPECT_TRUE(present);
  std::string holder;
  auto p = sub.Next(holder);
  ASSERT_TRUE(p.has_value());
  // After PUBREC the message itself must not be sent again, or a QoS 2 receiver could take it
  // twice; just the release is repeated.
  if (tc.ack_with_pubrec) {
    EXPECT_EQ(std::get<Ack>(*p).type, PacketType::kPubrel);
    EXPECT_EQ(std::get<Ack>(*p).packet_id, id);
    sub.Send(Ack{PacketType::kPubcomp, id});
  } else {
    auto& again = std::get<Publish>(*p);
    EXPECT_TRUE(again.dup);
    EXPECT_EQ(again.packet_id, id);
    EXPECT_EQ(again.payload, "payload");
    // QoS 1 is finished by PUBACK. QoS 2 needs PUBREC here, and the PUBREL that follows is
    // answered in the loop below.
    sub.Send(Ack{tc.qos == 1 ? PacketType::kPuback : PacketType::kPubrec, id});
  }
  // The queued message follows; a QoS 2 flow's PUBREL may come before or after it.
  bool got_queued = false;
  // At most one PUBREL is expected besides the queued message, so three reads are enough, and the
  // bound keeps a broker that repeats itself from holding up the test.
  for (int i = 0; i < 3 && !got_queued; ++i) {
    std::string h;
    auto q = sub.Next(h);
    ASSERT_TRUE(q.has_value());
    if (auto* a = std::get_if<Ack>(&*q)) {
      EXPECT_EQ(a->type, PacketType::kPubrel);
      sub.Send(Ack{PacketType::kPubcomp, a->packet_id});
      continue;
    }
    auto& queued = std::get<Publish>(*q);
    EXPECT_EQ(queued.payload, "queued");
    // It was not sent before the reconnect, so this is its first delivery and DUP must be clear.
    EXPECT_FALSE(queued.dup);
    got_queued = true;
  }
  EXPECT_TRUE(got_queued);
}

INSTANTIATE_TEST_SUITE_P(Broker, Redelivery,
                         ::testing::Values(RedeliveryCase{"qos1_publish", 1, false},
                                           RedeliveryCase{"qos2_publish", 2, false},
                                           RedeliveryCase{"qos2_pubrel", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Broker, UnacknowledgedMessageIsResentThenTheClientIsDropped) {
  BrokerHost host;  // ack time-out 1 s, 2 retries
  RawClient sub;
  ASSERT_TRUE(sub.Connect(host.port()));
  ASSERT_EQ(sub.Handshake(ConnectAs("deaf", false)), 0);
  ASSERT_EQ(SubscribeRaw(sub, {{"a", 1}}), std::vector<std::uint8_t>{1});
  host.broker().Publish("a", "x", 1);
  // One original plus two retries gives three entries, and just the first has DUP clear. The loop
  // ends when Next returns no packet; its 8 s limit is well above the 1 s between resends.
  std::vector<bool> dups;
  std::string holder;
  while (auto p = sub.Next(holder, 8s)) dups.push_back(std::get<Publish>(*p).dup);
  EXPECT_EQ(dups, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(sub.WaitClosed(1s));
}

TEST(Broker, InboundQos2IsDeliveredOnceEvenWhenResent) {
  BrokerHost host;
  RawClient sub, pub;
  ASSERT_TRUE(sub.Connect(host.port()) && pub.Connect(host.port()));
  ASSERT_EQ(sub.Handshake(ConnectAs("s")), 0);
  ASSERT_EQ(SubscribeRaw(sub, {{"q2", 2}}), std::vector<std::uint8_t>{2});
  ASSERT_EQ(pub.Handshake(ConnectAs("p")), 0);
  std::string holder;
  // The same packet id 9 goes out twice before PUBREL, the second time with DUP set, as after a
  // lost PUBREC. Both are acknowledged, yet they count as one message.
  for (bool dup : {false, true}) {
    pub.Send(Publish{"q2", "once", 2, false, dup, 9});
    auto rec = pub.Next(holder);
    ASSERT_TRUE(rec.has_value());
    EXPECT_EQ(std::get<Ack>(*rec).type, PacketType::kPubrec);
  }
  // Ends the publisher's flow; after this, id 9 may be used for a new message.
  pub.Send(Ack{PacketType::kPubrel, 9});
  auto comp = pub.Next(holder);
  ASSERT_TRUE(comp.has_value());
  EXPECT_EQ(std::get<Ack>(*comp).type, PacketType::kPubcomp);

  auto p = sub.Next(holder);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(std::get<Publish>(*p).payload, "once");
  // The subscriber's side is a separate QoS 2 flow with a packet id chosen by the broker, so that
  // id is read from the packet and not assumed to be 9.
  sub.Send(Ack{PacketType::kPubrec, std::get<Publish>(*p).packet_id});
  auto rel = sub.Next(holder);
  ASSERT_TRUE(rel.has_value());
  EXPECT_EQ(std::get<Ack>(*rel).type, PacketType::kPubrel);
  // Nothing else: the next packet is the answer to a ping.
  sub.Send(Empty{PacketType::kPingreq});
  // A second copy would have been read here in place of the ping's answer.
  auto next = sub.Next(holder);
  ASSERT_TRUE(next.has_value());
  EXPECT_TRUE(std::holds_alternative<Empty>(*next));
}

TEST(Broker, SecondConnectionWithTheSameIdTakesOver) {
  BrokerHost host;
  RawClient first, second;
  ASSERT_TRUE(first.Connect(host.port()));
  ASSERT_EQ(first.Handshake(ConnectAs("twin", false)), 0);
  ASSERT_EQ(SubscribeRaw(first, {{"tw", 1}}), std::vector<std::uint8_t>{1});
  // The first connection is still open at this point, so the broker finds the id in use when the
  // second CONNECT arrives.
  ASSERT_TRUE(second.Connect(host.port()));
  bool present = false;
  ASSERT_EQ(second.Handshake(ConnectAs("twin", false), &present), 0);
  EXPECT_TRUE(present);
  // The old connection is closed by the broker; the test itself does not close it.
  EXPECT_TRUE(first.WaitClosed());
  // The subscription went with the session to the new connection.
  host.broker().Publish("tw", "to the second", 1);
  std::string holder;
  auto p = second.Next(holder);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(std::get<Publish>(*p).payload, "to the second");
}

TEST(Broker, CleanSessionStartsAfresh) {
  BrokerHost host;
  {
    RawClient c;
    ASSERT_TRUE(c.Connect(host.port()));
    ASSERT_EQ(c.Handshake(ConnectAs("cs", false)), 0);
    ASSERT_EQ(SubscribeRaw(c, {{"cs/t", 1}}), std::vector<std::uint8_t>{1});
  }
  ASSERT_TRUE(WaitFor([&] { return host.broker().ClientCount() == 0; }));
  // No client is connected, but the kept session still holds its one subscription.
  EXPECT_EQ(host.broker().SubscriptionCount(), 1u);
  RawClient c;
  ASSERT_TRUE(c.Connect(host.port()));
  // Starts true so that the check below fails if the handshake leaves it unset.
  bool present = true;
  ASSERT_EQ(c.Handshake(ConnectAs("cs", true), &present), 0);
  EXPECT_FALSE(present);
  // Connecting with a clean session removes the stored one at once, together with its
  // subscription.
  EXPECT_EQ(host.broker().SubscriptionCount(), 0u);
  c.Close();
  // A clean session ends with its connection.
  ASSERT_TRUE(WaitFor([&] { return host.broker().ClientCount() == 0; }));
  RawClient d;
  ASSERT_TRUE(d.Connect(host.port()));
  // Asks for a kept session under the same id. Nothing may be found, because the session before it
  // was clean and ended with its connection.
  ASSERT_EQ(d.Handshake(ConnectAs("cs", false), &present), 0);
  EXPECT_FALSE(present);
}

TEST(Broker, ConcurrentPublishersLoseNoQos1Message) {
  BrokerHost host;
  RawClient sub;
  ASSERT_TRUE(sub.Connect(host.port()));
  ASSERT_EQ(sub.Handshake(ConnectAs("many")), 0);
  ASSERT_EQ(SubscribeRaw(sub, {{"c/+", 1}}), std::vector<std::uint8_t>{1});
  // 4 threads with 2000 messages each make 8000 in all.
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> pubs;
  for (int t = 0; t < kThreads; ++t) {
    // Captures t by value, because the loop variable changes while the thread runs and ends before
    // it does.
    pubs.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) host.broker().Publish("c/" + std::to_string(t), std::to_string(i), 1);
    });
  }
  std::set<std::string> seen;
  std::string holder;
  // Reads while the publishers are still sending. The loop counts distinct messages, so a resent
  // one does not hide a lost one; a loss shows as a failed read after 10 s.
  while (seen.size() < kThreads * kEach) {
    auto p = sub.Next(holder, 10s);
    ASSERT_TRUE(p.has_value()) << seen.size();
    auto& pub = std::get<Publish>(*p);
    // The topic carries the thread number and the payload the counter, so "c/0#5" and "c/1#5" are
    // different messages.
    seen.insert(std::string(pub.topic) + "#" + std::string(pub.payload));
    // Each delivery is acknowledged, as unacknowledged ones are resent and in the end cost the
    // client its connection.
    sub.Send(Ack{PacketType::kPuback, pub.packet_id});
  }
  for (auto& t : pubs) t.join();
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(Broker, PublishOnceBeforeTheBrokerExistsDoesNothing) {
  // Passes if the call returns normally although this test has set up no broker; there is no
  // result to inspect.
  PublishOnce("/vop/roomstate", R"({"refreshAll":true,"Cmd":0})");
  SUCCEED();
}

// ---- WebSocket handshake ----

struct HandshakeCase {
  const char* name;
  std::string request;
  // Compared as the text that follows "HTTP/1.1 " in the reply.
  const char* status;
  // Whether the reply must name the mqtt subprotocol; it may do so just when the client offered it
  // and the upgrade succeeded.
  bool mqtt_protocol;
};

// Writes the request by hand so that the Origin and subprotocol lines can be left out one at a
// time; the final empty line ends the header.
std::string Upgrade(std::string_view path, bool origin, bool protocol) {
  std::string r = "GET " + std::string(path) +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";
  if (origin) r += "Origin: http://127.0.0.1\r\n";
  if (protocol) r += "Sec-WebSocket-Protocol: mqtt\r\n";
  return r + "\r\n";
}

class WsHandshake : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(WsHandshake, Answers) {
  BrokerHost host;
  // Port 0 lets the system pick a free port, which the call returns. The bridge shares the host's
  // io_context and is pointed at the port of the host's broker.
  auto port = StartWebSocketBridge(host.io(), BridgeOptions{"127.0.0.1:0", host.port(), "", ""});
  ASSERT_TRUE(port.has_value()) << port.error();
  RawClient c;
  ASSERT_TRUE(c.Connect(*port));
  c.Send(GetParam().request);
  // Reads up to the blank line that ends the header; a body after it does not matter here.
  std::string head = c.ReadUntil("\r\n\r\n");
  EXPECT_TRUE(head.starts_with(std::string("HTTP/1.1 ") + GetParam().status)) << head;
  // Checks both directions: the line must be there when expected and absent otherwise, so a
  // subprotocol nobody asked for is a failure too.
  EXPECT_EQ(head.find("Sec-WebSocket-Protocol: mqtt") != std::string::npos, GetParam().mqtt_protocol) << head;
}

// Each refusal differs from the good request in one point: no Origin gives 403, another path 404,
// and a plain GET without upgrade headers 400. Leaving out the subprotocol is no reason to refuse.
INSTANTIATE_TEST_SUITE_P(
    Bridge, WsHandshake,
    ::testing::Values(HandshakeCase{"mqtt_subprotocol", Upgrade("/mqtt", true, true), "101", true},
                      HandshakeCase{"no_subprotocol_asked", Upgrade("/mqtt", true, false), "101", false},
                      HandshakeCase{"without_origin", Upgrade("/mqtt", false, true), "403", false},
                      HandshakeCase{"other_path", Upgrade("/other", true, true), "404", false},
                      HandshakeCase{"not_an_upgrade", "GET /mqtt HTTP/1.1\r\nHost: x\r\nOrigin: http://x\r\n\r\n", "400",
                                    false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace mqtt_broker_test
}  // namespace spa::mqtt
