/*
 * Checks the MQTT 3.1.1 packet codec and the topic rules on plain bytes and strings, with no
 * broker or socket involved. Tables of hand-written wire forms are encoded, decoded and encoded
 * again, and a second table holds malformed packets with the error each must give. The decoder has
 * three outcomes that the tests keep apart: an error, no packet yet because bytes are missing, and
 * a packet with the number of bytes used. The topic tests first pin the filter matcher to a table
 * of expected answers, then use that matcher to judge the subscription tree.
 */
#include <gtest/gtest.h>

#include "messaging/mqtt_codec.hpp"
#include "messaging/mqtt_topics.hpp"

namespace spa::mqtt {
namespace mqtt_codec_test {

// Takes ints because values such as 0xEC do not fit a signed char without narrowing, which a
// braced list forbids. Zero bytes are kept, as the string carries its own length.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// The span points into the string and copies nothing, so the string must outlive it.
std::span<const std::uint8_t> Span(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// For tests that do not need the number of bytes used. An error means the bytes can never become a
// packet; an empty optional means more bytes are needed. The default limit is 1 MiB.
std::expected<std::optional<Packet>, CodecError> Decode(const std::string& s, std::uint32_t max = 1 << 20) {
  std::size_t used = 0;
  return DecodeOne(Span(s), max, used);
}

// ---- Known wire forms ----

struct WireCase {
  const char* name;
  Packet packet;
  std::string wire;
};

class WireForm : public ::testing::TestWithParam<WireCase> {};

// Encoding is compared with the hand-written bytes first, so a mistake shared by encoder and
// decoder cannot cancel out. The used count must cover the whole packet, since a stream reader
// finds the next packet by it.
TEST_P(WireForm, EncodesToAndDecodesFromTheBytes) {
  const auto& c = GetParam();
  EXPECT_EQ(Encoded(c.packet), c.wire);
  std::size_t used = 0;
  auto d = DecodeOne(Span(c.wire), 1 << 20, used);
  ASSERT_TRUE(d.has_value()) << ToString(d.error());
  ASSERT_TRUE(d->has_value());
  EXPECT_EQ(used, c.wire.size());
  // Re-encoding what was decoded gives the same bytes.
  EXPECT_EQ(Encoded(**d), c.wire);
}

// Sets each optional part, which gives the connect flags 0xEC: user name 0x80, password 0x40, will
// retain 0x20, will QoS 1 0x08 and will 0x04. The clean session bit 0x02 stays clear.
Connect FullConnect() {
  Connect c;
  c.clean_session = false;
  c.keepalive = 60;
  c.client_id = "id";
  c.will = Will{"w", "bye", 1, true};
  c.username = "u";
  c.password = "p";
  return c;
}

// The second byte is the remaining length, which excludes the two header bytes: connect_full has
// 10 bytes of variable header and 18 of length-prefixed fields, so 28. In a PUBLISH the low four
// bits of the first byte hold dup, QoS and retain: dup at QoS 2 is 0x30 + 0x08 + 0x04 = 0x3C. A
// packet id is written only above QoS 0. PUBREL, SUBSCRIBE and UNSUBSCRIBE carry the fixed flag
// bits 0010, hence 0x62, 0x82 and 0xA2.
INSTANTIATE_TEST_SUITE_P(
    Packets, WireForm,
    ::testing::Values(
        WireCase{"connect_minimal", Connect{"MQTT", 4, true, 10, "a", {}, {}, {}},
                 Bytes({0x10, 13, 0, 4, 'M', 'Q', 'T', 'T', 4, 0x02, 0, 10, 0, 1, 'a'})},
        WireCase{"connect_full", FullConnect(),
                 Bytes({0x10, 28, 0, 4, 'M', 'Q', 'T', 'T', 4, 0xEC, 0, 60, 0, 2, 'i', 'd', 0, 1, 'w', 0, 3, 'b', 'y', 'e',
                        0, 1, 'u', 0, 1, 'p'})},
        WireCase{"connack", Connack{true, 0}, Bytes({0x20, 2, 1, 0})},
        WireCase{"publish_qos0", Publish{"a/b", "hi", 0, false, false, 0}, Bytes({0x30, 7, 0, 3, 'a', '/', 'b', 'h', 'i'})},
        WireCase{"publish_qos1_retain", Publish{"t", "", 1, true, false, 5}, Bytes({0x33, 5, 0, 1, 't', 0, 5})},
        WireCase{"publish_qos2_dup", Publish{"t", "x", 2, false, true, 0x1234}, Bytes({0x3C, 6, 0, 1, 't', 0x12, 0x34, 'x'})},
        WireCase{"puback", Ack{PacketType::kPuback, 7}, Bytes({0x40, 2, 0, 7})},
        WireCase{"pubrec", Ack{PacketType::kPubrec, 7}, Bytes({0x50, 2, 0, 7})},
        WireCase{"pubrel", Ack{PacketType::kPubrel, 7}, Bytes({0x62, 2, 0, 7})},
        WireCase{"pubcomp", Ack{PacketType::kPubcomp, 7}, Bytes({0x70, 2, 0, 7})},
        WireCase{"subscribe", Subscribe{1, {{"a/+", 1}, {"#", 2}}},
                 Bytes({0x82, 12, 0, 1, 0, 3, 'a', '/', '+', 1, 0, 1, '#', 2})},
        WireCase{"suback", Suback{1, {1, 0x80}}, Bytes({0x90, 4, 0, 1, 1, 0x80})},
        WireCase{"unsubscribe", Unsubscribe{2, {"a"}}, Bytes({0xA2, 5, 0, 2, 0, 1, 'a'})},
        WireCase{"unsuback", Ack{PacketType::kUnsuback, 2}, Bytes({0xB0, 2, 0, 2})},
        WireCase{"pingreq", Empty{PacketType::kPingreq}, Bytes({0xC0, 0})},
        WireCase{"pingresp", Empty{PacketType::kPingresp}, Bytes({0xD0, 0})},
        WireCase{"disconnect", Empty{PacketType::kDisconnect}, Bytes({0xE0, 0})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, RemainingLengthUsesUpToFourBytes) {
  struct Case {
    std::size_t payload;
    std::size_t header_len;
  };
  // Each length byte holds seven bits, and the topic "t" adds three bytes to the payload. 120
  // gives 123, which fits one byte; 200 gives 203 and needs two; 20000 gives 20003, above the
  // two-byte limit of 16383, and needs three. The type byte comes on top.
  for (auto c : {Case{0, 2}, Case{120, 2}, Case{200, 3}, Case{20000, 4}}) {
    std::string payload(c.payload, 'x');
    std::string wire = Encoded(Publish{"t", payload, 0, false, false, 0});
    auto h = PeekHeader(Span(wire), kMaxRemainingLength);
    ASSERT_TRUE(h && *h);
    EXPECT_EQ((*h)->header_len, c.header_len) << c.payload;
    EXPECT_EQ((*h)->total(), wire.size());
  }
}

TEST(Codec, EveryProperPrefixIsIncomplete) {
  std::string wire = Encoded(FullConnect()) + Encoded(Publish{"a/b", std::string(300, 'p'), 1, false, false, 9});
  std::string first = Encoded(FullConnect());
  // Starts at n = 0, so empty input counts as incomplete too. A cut packet must not be an error,
  // because a socket may deliver it in pieces.
  for (std::size_t n = 0; n < first.size(); ++n) {
    auto d = Decode(first.substr(0, n));
    ASSERT_TRUE(d.has_value()) << n;
    EXPECT_FALSE(d->has_value()) << n;
  }
  // Two packets back to back decode one at a time.
  std::size_t used = 0;
  auto d = DecodeOne(Span(wire), 1 << 20, used);
  ASSERT_TRUE(d && *d);
  EXPECT_EQ(used, first.size());
  // The second decode starts where the first one stopped. If used were off by even one byte, it
  // would read its type byte from the wrong place.
  auto rest = std::string_view(wire).substr(used);
  auto d2 = DecodeOne({reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()}, 1 << 20, used);
  ASSERT_TRUE(d2 && *d2);
  EXPECT_EQ(std::get<Publish>(**d2).payload.size(), 300u);
}

// ---- Bytes no valid packet has ----

struct BadCase {
  const char* name;
  std::string wire;
  CodecError error;
};

class BadPacket : public ::testing::TestWithParam<BadCase> {};

// The ASSERT must come first, since error() may only be called when there is no value.
TEST_P(BadPacket, IsRejectedWithTheReason) {
  auto d = Decode(GetParam().wire);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error(), GetParam().error) << ToString(d.error());
}

// The same bytes as connect_minimal apart from the flags, where 0x02 would be valid, so a
// rejection can only come from the flags.
std::string ConnectWithFlags(int flags) {
  return Bytes({0x10, 13, 0, 4, 'M', 'Q', 'T', 'T', 4, flags, 0, 10, 0, 1, 'a'});
}

// These packets are complete by their own length, so a field that runs past the end is malformed
// and not merely incomplete: connect_truncated announces four bytes and has all four. The
// exceptions fail on the header alone. In too_large the length bytes decode to 128 * 128 * 128 =
// 2097152, above the 1 MiB limit, and the error comes without waiting for the body. The flags 0x0A
// set will QoS 1 without the will bit, and 0x42 sets a password without a user name.
INSTANTIATE_TEST_SUITE_P(
    Packets, BadPacket,
    ::testing::Values(
        BadCase{"remaining_length_five_bytes", Bytes({0x30, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), CodecError::kMalformed},
        BadCase{"type_zero", Bytes({0x00, 0}), CodecError::kMalformed},
        BadCase{"type_fifteen", Bytes({0xF0, 0}), CodecError::kMalformed},
        BadCase{"too_large", Bytes({0x30, 0x80, 0x80, 0x80, 0x01}), CodecError::kTooLarge},
        BadCase{"pingreq_reserved_flags", Bytes({0xC1, 0}), CodecError::kBadFlags},
        BadCase{"subscribe_flags_zero", Bytes({0x80, 6, 0, 1, 0, 1, 'a', 0}), CodecError::kBadFlags},
        BadCase{"pubrel_flags_zero", Bytes({0x60, 2, 0, 1}), CodecError::kBadFlags},
        BadCase{"pingreq_with_body", Bytes({0xC0, 1, 0}), CodecError::kMalformed},
        BadCase{"puback_too_long", Bytes({0x40, 3, 0, 1, 0}), CodecError::kMalformed},
        BadCase{"publish_topic_overruns", Bytes({0x30, 3, 0, 5, 'a'}), CodecError::kMalformed},
        BadCase{"publish_qos3", Bytes({0x36, 5, 0, 1, 't', 0, 1}), CodecError::kProtocol},
        BadCase{"publish_qos0_dup", Bytes({0x38, 3, 0, 1, 't'}), CodecError::kProtocol},
        BadCase{"publish_qos1_id_zero", Bytes({0x32, 5, 0, 1, 't', 0, 0}), CodecError::kProtocol},
        BadCase{"publish_wildcard_topic", Bytes({0x30, 5, 0, 3, 'a', '/', '+'}), CodecError::kProtocol},
        BadCase{"publish_empty_topic", Bytes({0x30, 2, 0, 0}), CodecError::kProtocol},
        BadCase{"publish_invalid_utf8", Bytes({0x30, 5, 0, 3, 'a', 0xC3, 0x28}), CodecError::kBadUtf8},
        BadCase{"publish_nul_in_topic", Bytes({0x30, 4, 0, 2, 'a', 0}), CodecError::kBadUtf8},
        BadCase{"publish_surrogate", Bytes({0x30, 5, 0, 3, 0xED, 0xA0, 0x80}), CodecError::kBadUtf8},
        BadCase{"publish_overlong", Bytes({0x30, 4, 0, 2, 0xC0, 0x80}), CodecError::kBadUtf8},
        BadCase{"connect_reserved_flag", ConnectWithFlags(0x03), CodecError::kBadFlags},
        BadCase{"connect_will_qos_without_will", ConnectWithFlags(0x0A), CodecError::kProtocol},
        BadCase{"connect_password_without_user", ConnectWithFlags(0x42), CodecError::kProtocol},
        BadCase{"connect_truncated", Bytes({0x10, 4, 0, 4, 'M', 'Q'}), CodecError::kMalformed},
        BadCase{"subscribe_no_topics", Bytes({0x82, 2, 0, 1}), CodecError::kProtocol},
        BadCase{"subscribe_qos3", Bytes({0x82, 6, 0, 1, 0, 1, 'a', 3}), CodecError::kProtocol},
        BadCase{"unsubscribe_no_topics", Bytes({0xA2, 2, 0, 1}), CodecError::kProtocol}),
    [](const auto& info) { return std::string(info.param.name); });

// The same complete packet, with a remaining length of 2003, fails under a limit of 1000 and
// passes under 4000, so the limit alone decides.
TEST(Codec, PacketAboveTheConfiguredMaximumIsTooLarge) {
  std::string wire = Encoded(Publish{"t", std::string(2000, 'x'), 0, false, false, 0});
  auto d = Decode(wire, 1000);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error(), CodecError::kTooLarge);
  EXPECT_TRUE(Decode(wire, 4000).has_value());
}

// ---- Text rules ----

TEST(Text, Utf8) {
  struct Case {
    std::string s;
    bool ok;
  };
  // The bad strings are a lead byte without its continuation, a three-byte sequence cut short, a
  // byte UTF-8 never uses, a code point above U+10FFFF, and a NUL, which is valid UTF-8 but
  // forbidden in MQTT strings. The NUL case goes through Bytes because a literal would end at it.
  for (const auto& c : {Case{"", true}, Case{"abc", true}, Case{"房态/刷新", true}, Case{"\xF0\x9F\x98\x80", true},
                        Case{Bytes({0xC3, 0x28}), false}, Case{Bytes({0xE6, 0x88}), false}, Case{Bytes({0xFF}), false},
                        Case{Bytes({0xF4, 0x90, 0x80, 0x80}), false}, Case{Bytes({'a', 0, 'b'}), false}}) {
    EXPECT_EQ(ValidUtf8(c.s), c.ok) << c.s;
  }
}

TEST(Text, TopicFilters) {
  struct Case {
    const char* f;
    bool ok;
  };
  // A wildcard must fill a whole level, and "#" must also be the last one. So "a/#" passes while
  // "a#" and "a/#/b" do not.
  for (auto c : {Case{"a", true}, Case{"#", true}, Case{"+", true}, Case{"a/+/b", true}, Case{"a/#", true},
                 Case{"/", true}, Case{"+/+", true}, Case{"$SYS/#", true}, Case{"", false}, Case{"a/#/b", false},
                 Case{"a#", false}, Case{"a+/b", false}, Case{"#/a", false}}) {
    EXPECT_EQ(ValidTopicFilter(c.f), c.ok) << c.f;
  }
  // Names are stricter than filters: "a/#" is a valid filter but not a topic to publish to.
  EXPECT_TRUE(ValidTopicName("a/b"));
  EXPECT_FALSE(ValidTopicName("a/#"));
  EXPECT_FALSE(ValidTopicName(""));
}

// ---- Matching ----

struct MatchCase {
  const char* filter;
  const char* topic;
  bool match;
};

// "a/#" includes the parent "a", but "a/+" needs a second level. A leading slash makes an empty
// first level, so "/a" has two levels and matches "+/a" but not "+". A wildcard in the first level
// does not reach topics that start with "$". The tree test uses the row index as the subscriber.
const MatchCase kMatches[] = {
    {"a/b", "a/b", true},           {"a/b", "a/c", false},         {"a/+", "a/b", true},
    {"a/+", "a/b/c", false},        {"a/+", "a", false},           {"a/#", "a", true},
    {"a/#", "a/b/c", true},         {"#", "a/b", true},            {"+/+", "a/b", true},
    {"+/b", "a/b", true},           {"+", "/a", false},            {"+/a", "/a", true},
    {"a//b", "a//b", true},         {"a/+/b", "a//b", true},       {"/vop/roomstate", "/vop/roomstate", true},
    {"#", "$SYS/x", false},         {"+/x", "$SYS/x", false},      {"$SYS/#", "$SYS/x", true},
    {"$SYS/+", "$SYS/x", true},     {"a/b/#", "a/b", true},        {"a/b/c", "a/b", false},
};

TEST(Topics, FilterMatchesTopic) {
  for (auto c : kMatches) EXPECT_EQ(TopicMatches(c.filter, c.topic), c.match) << c.filter << " vs " << c.topic;
}

TEST(Topics, TreeAgreesWithFilterMatching) {
  // Each filter is subscribed by its own subscriber; the tree must find exactly the matching ones.
  SubscriptionTree<int> tree;
  // Filters that occur in several rows, such as "a/+", get one subscriber per row, so the tree
  // must keep them apart under the same filter.
  for (int i = 0; i < static_cast<int>(std::size(kMatches)); ++i) tree.Add(kMatches[i].filter, i, 0);
  for (auto c : kMatches) {
    std::vector<std::pair<int, std::uint8_t>> got;
    tree.Match(c.topic, got);
    for (int i = 0; i < static_cast<int>(std::size(kMatches)); ++i) {
      bool found = std::any_of(got.begin(), got.end(), [i](auto& p) { return p.first == i; });
      // Every topic is checked against every filter, not just the one in its row, so the expected
      // answer comes from TopicMatches. FilterMatchesTopic ties that function to the table.
      EXPECT_EQ(found, TopicMatches(kMatches[i].filter, c.topic)) << kMatches[i].filter << " vs " << c.topic;
    }
  }
}

TEST(Topics, TreeAddReplaceRemove) {
  SubscriptionTree<int> tree;
  // Add returns true for a new pair of filter and subscriber, and false when it only replaces the
  // QoS. The size counts these pairs, which makes three here.
  EXPECT_TRUE(tree.Add("a/+", 1, 0));
  EXPECT_FALSE(tree.Add("a/+", 1, 2));  // same subscriber: QoS replaced
  EXPECT_TRUE(tree.Add("a/#", 1, 1));   // overlapping filter of the same subscriber
  EXPECT_TRUE(tree.Add("a/+", 2, 1));
  EXPECT_EQ(tree.size(), 3u);
  std::vector<std::pair<int, std::uint8_t>> got;
  tree.Match("a/b", got);
  // Subscriber 1 appears twice, once for each overlapping filter: the tree does not merge them.
  // The entry {1, 2} shows that the second Add replaced QoS 0 by 2.
  EXPECT_EQ(got.size(), 3u);
  EXPECT_TRUE(std::find(got.begin(), got.end(), std::pair<int, std::uint8_t>{1, 2}) != got.end());

  // Remove reports whether the pair was there, so a repeated removal and an unknown filter both
  // return false and leave the rest alone.
  EXPECT_TRUE(tree.Remove("a/+", 1));
  EXPECT_FALSE(tree.Remove("a/+", 1));
  EXPECT_FALSE(tree.Remove("x/y", 1));
  EXPECT_TRUE(tree.Remove("a/#", 1));
  EXPECT_TRUE(tree.Remove("a/+", 2));
  EXPECT_EQ(tree.size(), 0u);
  // Emptied so that the last check sees only what this Match finds, not the three earlier entries.
  got.clear();
  tree.Match("a/b", got);
  EXPECT_TRUE(got.empty());
}

}  // namespace mqtt_codec_test
}  // namespace spa::mqtt
