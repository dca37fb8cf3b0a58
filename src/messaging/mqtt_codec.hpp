#pragma once
// MQTT 3.1.1 packets as bytes: framing, decoding and encoding, without any I/O.
// Decoded packets hold views into the caller's buffer; copy what must outlive it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace spa::mqtt {

enum class PacketType : std::uint8_t {
  kConnect = 1,
  kConnack = 2,
  kPublish = 3,
  kPuback = 4,
  kPubrec = 5,
  kPubrel = 6,
  kPubcomp = 7,
  kSubscribe = 8,
  kSuback = 9,
  kUnsubscribe = 10,
  kUnsuback = 11,
  kPingreq = 12,
  kPingresp = 13,
  kDisconnect = 14,
};

enum class CodecError {
  kMalformed,       // bytes that no valid packet has
  kTooLarge,        // remaining length above the allowed maximum
  kBadFlags,        // reserved fixed-header flags not as the protocol fixes them
  kBadUtf8,         // a string that is not well-formed UTF-8 or holds U+0000
  kProtocol,        // well-formed but forbidden (QoS 3, wildcard in a topic name, ...)
};
std::string_view ToString(CodecError e);

// The largest remaining length the protocol can express.
inline constexpr std::uint32_t kMaxRemainingLength = 268'435'455;

struct FixedHeader {
  PacketType type{};
  std::uint8_t flags = 0;
  std::uint32_t remaining = 0;
  std::size_t header_len = 0;  // bytes of the fixed header itself
  std::size_t total() const { return header_len + remaining; }
};

// Looks at the start of a byte stream. Returns nullopt while the fixed header is
// incomplete (the body may still be incomplete when a header is returned: compare total()).
std::expected<std::optional<FixedHeader>, CodecError> PeekHeader(std::span<const std::uint8_t> bytes,
                                                                 std::uint32_t max_remaining);

struct Will {
  std::string_view topic;
  std::string_view payload;
  std::uint8_t qos = 0;
  bool retain = false;
};

struct Connect {
  std::string_view protocol_name = "MQTT";
  std::uint8_t protocol_level = 4;
  bool clean_session = true;
  std::uint16_t keepalive = 0;
  std::string_view client_id;
  std::optional<Will> will;
  std::optional<std::string_view> username;
  std::optional<std::string_view> password;
};

struct Connack {
  bool session_present = false;
  std::uint8_t return_code = 0;
};

struct Publish {
  std::string_view topic;
  std::string_view payload;
  std::uint8_t qos = 0;
  bool retain = false;
  bool dup = false;
  std::uint16_t packet_id = 0;  // only for QoS 1 and 2
};

// PUBACK, PUBREC, PUBREL, PUBCOMP and UNSUBACK: a type and a packet identifier.
struct Ack {
  PacketType type = PacketType::kPuback;
  std::uint16_t packet_id = 0;
};

struct Subscription {
  std::string_view filter;
  std::uint8_t qos = 0;
};
struct Subscribe {
  std::uint16_t packet_id = 0;
  std::vector<Subscription> topics;
};
struct Suback {
  std::uint16_t packet_id = 0;
  std::vector<std::uint8_t> codes;  // granted QoS, or 0x80 for failure
};
struct Unsubscribe {
  std::uint16_t packet_id = 0;
  std::vector<std::string_view> filters;
};

// Packets with no variable header: PINGREQ, PINGRESP, DISCONNECT.
struct Empty {
  PacketType type = PacketType::kPingreq;
};

using Packet = std::variant<Connect, Connack, Publish, Ack, Subscribe, Suback, Unsubscribe, Empty>;

inline constexpr std::uint8_t kSubackFailure = 0x80;

// Decodes one whole packet: `body` is exactly the `header.remaining` bytes after the fixed header.
std::expected<Packet, CodecError> DecodeBody(const FixedHeader& header, std::span<const std::uint8_t> body);

// Decodes the first packet of `bytes` when it is complete; `consumed` gets its size.
std::expected<std::optional<Packet>, CodecError> DecodeOne(std::span<const std::uint8_t> bytes,
                                                           std::uint32_t max_remaining, std::size_t& consumed);

// Appends the encoded packet to `out`.
void Encode(const Packet& packet, std::string& out);
void EncodePublish(const Publish& p, std::string& out);
// Convenience for tests and tools.
std::string Encoded(const Packet& packet);

// Text checks shared with the broker.
bool ValidUtf8(std::string_view s);          // well-formed, no surrogates, no U+0000
bool ValidTopicName(std::string_view topic);  // non-empty, no wildcards, valid UTF-8
bool ValidTopicFilter(std::string_view filter);

}  // namespace spa::mqtt
