/*
 * Translates between raw MQTT bytes and typed Packet values, in both directions. Decoding runs
 * from DecodeOne through PeekHeader, which sizes the packet, to DecodeBody, which picks a per-type
 * decoder that walks the body with a Reader. Strings are read as views into the input bytes, so
 * that buffer must stay alive and unchanged while those views are in use. Encoding visits the
 * Packet variant, computes the remaining length first, then appends header and fields to the
 * caller's string. Decode failures travel as CodecError values, while an empty optional means more
 * bytes are needed.
 */
#include "messaging/mqtt_codec.hpp"

namespace spa::mqtt {

// The views point at string literals, so they stay valid indefinitely. A value outside the listed
// cases yields "unknown".
std::string_view ToString(CodecError e) {
  switch (e) {
    case CodecError::kMalformed: return "malformed packet";
    case CodecError::kTooLarge: return "packet too large";
    case CodecError::kBadFlags: return "reserved flags set";
    case CodecError::kBadUtf8: return "invalid UTF-8 string";
    case CodecError::kProtocol: return "protocol violation";
  }
  return "unknown";
}

// Decodes one code point per pass and checks its value afterwards. The bytes E2 82 AC give n = 2
// and cp = 0x2, then 0x82, then 0x20AC, which is accepted. An empty string is valid.
bool ValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    unsigned char c = *p;
    // MQTT forbids U+0000 in its strings, although plain UTF-8 allows it.
    if (c == 0) return false;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte plus n continuation bytes must fit, so n + 1 bytes have to remain. With n = 2
    // and two bytes left, the sequence is cut short and must fail before p[2] is read.
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000)) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp > 0x10FFFF) return false;
    p += n + 1;
  }
  return true;
}

bool ValidTopicName(std::string_view topic) {
  if (topic.empty()) return false;
  if (topic.find_first_of("+#") != std::string_view::npos) return false;
  return ValidUtf8(topic);
}

// Checks the filter level by level between slashes. "a/+/b" and "a/#" pass; "a+/b" fails because a
// wildcard must fill its level, and "#/a" fails because a slash follows the '#'. Empty levels, as
// in "a//b" or "a/", are accepted.
bool ValidTopicFilter(std::string_view filter) {
  if (filter.empty() || !ValidUtf8(filter)) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t slash = filter.find('/', start);
    std::string_view level = filter.substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                                 : slash - start);
    if (level.find_first_of("+#") != std::string_view::npos) {
      if (level.size() != 1) return false;
      if (level == "#" && slash != std::string_view::npos) return false;  // '#' only last
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// Has three outcomes: a header, an empty optional when the length field is still incomplete, or an
// error. The body need not have arrived yet, so an oversized packet is refused before the caller
// buffers it.
std::expected<std::optional<FixedHeader>, CodecError> PeekHeader(std::span<const std::uint8_t> bytes,
                                                                 std::uint32_t max_remaining) {
  if (bytes.empty()) return std::optional<FixedHeader>{};
  FixedHeader h;
  std::uint8_t first = bytes[0];
  std::uint8_t type = first >> 4;
  if (type == 0 || type == 15) return std::unexpected(CodecError::kMalformed);
  h.type = static_cast<PacketType>(type);
  h.flags = first & 0x0F;
  std::uint32_t value = 0;
  std::uint32_t mult = 1;
  // The length is base 128, least significant group first, with the top bit meaning another byte
  // follows. For 30 C1 02 the value is 65 + 2 * 128 = 321 and header_len is 3. At most four length
  // bytes are allowed, so the value stays below 2^28 and cannot overflow 32 bits.
  for (std::size_t i = 1;; ++i) {
    if (i > 4) return std::unexpected(CodecError::kMalformed);
    if (i >= bytes.size()) return std::optional<FixedHeader>{};
    std::uint8_t b = bytes[i];
    value += (b & 0x7F) * mult;
    if ((b & 0x80) == 0) {
      h.header_len = i + 1;
      break;
    }
    if (i == 4) return std::unexpected(CodecError::kMalformed);
    mult *= 128;
  }
  h.remaining = value;
  if (value > max_remaining) return std::unexpected(CodecError::kTooLarge);
  return h;
}

namespace {

// A cursor over a packet body; every read checks the bounds.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> b) : b_(b) {}
  bool U8(std::uint8_t& v) {
    if (pos_ + 1 > b_.size()) return false;
    v = b_[pos_++];
    return true;
  }
  bool U16(std::uint16_t& v) {
    if (pos_ + 2 > b_.size()) return false;
    v = static_cast<std::uint16_t>((b_[pos_] << 8) | b_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  // Reads a two-byte length and then that many bytes, without copying. A length of zero gives an
  // empty view. If the length is read but the data is short, the cursor has already moved past the
  // length, so callers give up on failure and do not retry.
  bool Bytes(std::string_view& v) {
    std::uint16_t n;
    if (!U16(n) || pos_ + n > b_.size()) return false;
    v = std::string_view(reinterpret_cast<const char*>(b_.data()) + pos_, n);
    pos_ += n;
    return true;
  }
  // Takes whatever is left, possibly nothing, and leaves the reader at its end.
  std::string_view Rest() {
    auto v = std::string_view(reinterpret_cast<const char*>(b_.data()) + pos_, b_.size() - pos_);
    pos_ = b_.size();
    return v;
  }
  bool AtEnd() const { return pos_ == b_.size(); }

 private:
  std::span<const std::uint8_t> b_;
  std::size_t pos_ = 0;
};

using Result = std::expected<Packet, CodecError>;
constexpr auto kMal = CodecError::kMalformed;

// The flags byte decides which payload fields exist, and they must be read in wire order: client
// id, will topic, will payload, user name, password. For flags 0xCE, clean session, will, password
// and user are set and the will QoS is (0xCE >> 3) & 3 = 1. Protocol name and level are handed
// back without being checked against known values.
Result DecodeConnect(Reader& r) {
  Connect c;
  std::uint8_t flags;
  if (!r.Bytes(c.protocol_name) || !r.U8(c.protocol_level) || !r.U8(flags) || !r.U16(c.keepalive))
    return std::unexpected(kMal);
  if (flags & 0x01) return std::unexpected(CodecError::kBadFlags);
  c.clean_session = flags & 0x02;
  bool will = flags & 0x04;
  std::uint8_t will_qos = (flags >> 3) & 0x03;
  bool will_retain = flags & 0x20;
  bool has_password = flags & 0x40;
  bool has_user = flags & 0x80;
  // Will QoS and retain have no meaning without a will, so they must be zero then.
  if (!will && (will_qos != 0 || will_retain)) return std::unexpected(CodecError::kProtocol);
  if (will_qos == 3) return std::unexpected(CodecError::kProtocol);
  if (has_password && !has_user) return std::unexpected(CodecError::kProtocol);
  if (!r.Bytes(c.client_id)) return std::unexpected(kMal);
  if (!ValidUtf8(c.client_id)) return std::unexpected(CodecError::kBadUtf8);
  if (will) {
    Will w;
    if (!r.Bytes(w.topic) || !r.Bytes(w.payload)) return std::unexpected(kMal);
    // ValidTopicName also checks UTF-8; testing it first lets bad encoding be reported as
    // kBadUtf8, leaving kProtocol for empty or wildcard topics.
    if (!ValidUtf8(w.topic)) return std::unexpected(CodecError::kBadUtf8);
    if (!ValidTopicName(w.topic)) return std::unexpected(CodecError::kProtocol);
    w.qos = will_qos;
    w.retain = will_retain;
    c.will = w;
  }
  if (has_user) {
    std::string_view u;
    if (!r.Bytes(u)) return std::unexpected(kMal);
    if (!ValidUtf8(u)) return std::unexpected(CodecError::kBadUtf8);
    c.username = u;
  }
  if (has_password) {
    // MQTT treats the password as binary data, so it gets no UTF-8 check, unlike the user name.
    std::string_view p;
    if (!r.Bytes(p)) return std::unexpected(kMal);
    c.password = p;
  }
  if (!r.AtEnd()) return std::unexpected(kMal);
  return c;
}

// The fixed-header flags carry dup, QoS and retain. Flags 0x0B give dup set, QoS (0x0B >> 1) & 3 =
// 1 and retain set.
Result DecodePublish(std::uint8_t flags, Reader& r) {
  Publish p;
  p.dup = flags & 0x08;
  p.qos = (flags >> 1) & 0x03;
  p.retain = flags & 0x01;
  if (p.qos == 3) return std::unexpected(CodecError::kProtocol);
  // A QoS 0 message is never redelivered, so dup is invalid on it.
  if (p.qos == 0 && p.dup) return std::unexpected(CodecError::kProtocol);
  if (!r.Bytes(p.topic)) return std::unexpected(kMal);
  if (!ValidUtf8(p.topic)) return std::unexpected(CodecError::kBadUtf8);
  if (!ValidTopicName(p.topic)) return std::unexpected(CodecError::kProtocol);
  // The packet id is on the wire only for QoS 1 and 2. Reading it at QoS 0 would swallow the first
  // two payload bytes.
  if (p.qos > 0) {
    if (!r.U16(p.packet_id)) return std::unexpected(kMal);
    if (p.packet_id == 0) return std::unexpected(CodecError::kProtocol);
  }
  // The payload has no length prefix; it is the remainder of the body and may be empty.
  p.payload = r.Rest();
  return p;
}

Result DecodeSubscribe(Reader& r) {
  Subscribe s;
  if (!r.U16(s.packet_id)) return std::unexpected(kMal);
  if (s.packet_id == 0) return std::unexpected(CodecError::kProtocol);
  // Entries repeat until the body is used up, so a partial last entry fails in the reads below.
  while (!r.AtEnd()) {
    Subscription sub;
    std::uint8_t opts;
    if (!r.Bytes(sub.filter) || !r.U8(opts)) return std::unexpected(kMal);
    if (!ValidUtf8(sub.filter)) return std::unexpected(CodecError::kBadUtf8);
    // Covers both QoS 3 and any set bit among the upper six, since each makes the byte exceed 2.
    if (opts > 2) return std::unexpected(CodecError::kProtocol);
    sub.qos = opts;
    s.topics.push_back(sub);
  }
  if (s.topics.empty()) return std::unexpected(CodecError::kProtocol);
  return s;
}

Result DecodeUnsubscribe(Reader& r) {
  Unsubscribe u;
  if (!r.U16(u.packet_id)) return std::unexpected(kMal);
  if (u.packet_id == 0) return std::unexpected(CodecError::kProtocol);
  while (!r.AtEnd()) {
    std::string_view f;
    if (!r.Bytes(f)) return std::unexpected(kMal);
    if (!ValidUtf8(f)) return std::unexpected(CodecError::kBadUtf8);
    u.filters.push_back(f);
  }
  if (u.filters.empty()) return std::unexpected(CodecError::kProtocol);
  return u;
}

}  // namespace

// Expects exactly the bytes after the fixed header, with their count equal to h.remaining. Flags
// are checked before any field is read.
Result DecodeBody(const FixedHeader& h, std::span<const std::uint8_t> body) {
  if (body.size() != h.remaining) return std::unexpected(kMal);
  // Fixed-header flags are reserved except on PUBLISH; PUBREL, SUBSCRIBE, UNSUBSCRIBE carry 0010.
  std::uint8_t want = 0;
  switch (h.type) {
    case PacketType::kPubrel:
    case PacketType::kSubscribe:
    case PacketType::kUnsubscribe: want = 0x02; break;
    default: break;
  }
  if (h.type != PacketType::kPublish && h.flags != want) return std::unexpected(CodecError::kBadFlags);
  Reader r(body);
  switch (h.type) {
    case PacketType::kConnect: return DecodeConnect(r);
    case PacketType::kConnack: {
      Connack c;
      std::uint8_t f;
      if (!r.U8(f) || !r.U8(c.return_code) || !r.AtEnd()) return std::unexpected(kMal);
      if (f & 0xFE) return std::unexpected(CodecError::kBadFlags);
      c.session_present = f & 1;
      return c;
    }
    case PacketType::kPublish: return DecodePublish(h.flags, r);
    case PacketType::kPuback:
    case PacketType::kPubrec:
    case PacketType::kPubrel:
    case PacketType::kPubcomp:
    case PacketType::kUnsuback: {
      // These five packets share one layout, so the type is stored in the Ack to tell them apart
      // and to let Encode rebuild the first byte.
      Ack a{h.type, 0};
      if (!r.U16(a.packet_id) || !r.AtEnd()) return std::unexpected(kMal);
      return a;
    }
    case PacketType::kSubscribe: return DecodeSubscribe(r);
    case PacketType::kSuback: {
      Suback s;
      if (!r.U16(s.packet_id)) return std::unexpected(kMal);
      std::uint8_t c;
      // U8 fails only at the end of the body, so leaving the loop means every byte was taken as a
      // return code.
      while (r.U8(c)) {
        if (c > 2 && c != kSubackFailure) return std::unexpected(CodecError::kProtocol);
        s.codes.push_back(c);
      }
      if (s.codes.empty()) return std::unexpected(CodecError::kProtocol);
      return s;
    }
    case PacketType::kUnsubscribe: return DecodeUnsubscribe(r);
    case PacketType::kPingreq:
    case PacketType::kPingresp:
    case PacketType::kDisconnect:
      if (h.remaining != 0) return std::unexpected(kMal);
      return Empty{h.type};
  }
  return std::unexpected(kMal);
}

// Decodes the first packet in a buffer that may hold a partial packet or several. An empty result
// means wait for more bytes. consumed is nonzero only on success, when it tells the caller where
// the next packet starts.
std::expected<std::optional<Packet>, CodecError> DecodeOne(std::span<const std::uint8_t> bytes,
                                                           std::uint32_t max_remaining, std::size_t& consumed) {
  consumed = 0;
  auto h = PeekHeader(bytes, max_remaining);
  if (!h) return std::unexpected(h.error());
  // The body must be fully buffered before subspan, whose offset and count have to lie within the
  // span.
  if (!*h || (*h)->total() > bytes.size()) return std::optional<Packet>{};
  const FixedHeader& fh = **h;
  auto p = DecodeBody(fh, bytes.subspan(fh.header_len, fh.remaining));
  if (!p) return std::unexpected(p.error());
  consumed = fh.total();
  return std::optional<Packet>(std::move(*p));
}

namespace {

// MQTT integers are big-endian: 0x1234 is written as 12 34, matching Reader::U16.
void PutU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}
void PutStr(std::string& out, std::string_view s) {
  PutU16(out, static_cast<std::uint16_t>(s.size()));
  out.append(s);
}
// Inverse of the length loop in PeekHeader: 321 becomes C1 02. The do-while matters for zero,
// which still needs one 00 byte.
void PutHeader(std::string& out, std::uint8_t first, std::size_t remaining) {
  out.push_back(static_cast<char>(first));
  do {
    std::uint8_t b = remaining % 128;
    remaining /= 128;
    if (remaining) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (remaining);
}

}  // namespace

// Appends to out without clearing it. The length must be known before the topic is written: topic
// "a/b" at QoS 1 with a 5-byte payload gives 2 + 3 + 2 + 5 = 12, and a first byte of 0x32 when dup
// and retain are clear.
void EncodePublish(const Publish& p, std::string& out) {
  std::size_t rem = 2 + p.topic.size() + (p.qos ? 2 : 0) + p.payload.size();
  std::uint8_t first = 0x30 | (p.dup ? 0x08 : 0) | (p.qos << 1) | (p.retain ? 1 : 0);
  // The extra 5 covers the type byte and the longest length field, four bytes.
  out.reserve(out.size() + rem + 5);
  PutHeader(out, first, rem);
  PutStr(out, p.topic);
  if (p.qos) PutU16(out, p.packet_id);
  out.append(p.payload);
}

void Encode(const Packet& packet, std::string& out) {
  // One overload per packet alternative; std::visit will not compile if an alternative has no
  // match. In each overload, the computed length must agree with the bytes written after it, or
  // the receiver loses the packet boundary.
  struct V {
    std::string& out;
    void operator()(const Connect& c) {
      // The 4 is level, flags and the two-byte keepalive; each 2 is a string length prefix. Name
      // "MQTT" with client id "ab" gives 2 + 4 + 4 + 2 + 2 = 14 before optional fields.
      std::size_t rem = 2 + c.protocol_name.size() + 4 + 2 + c.client_id.size();
      std::uint8_t flags = c.clean_session ? 0x02 : 0;
      if (c.will) {
        rem += 4 + c.will->topic.size() + c.will->payload.size();
        flags |= 0x04 | (c.will->qos << 3) | (c.will->retain ? 0x20 : 0);
      }
      if (c.username) {
        rem += 2 + c.username->size();
        flags |= 0x80;
      }
      if (c.password) {
        rem += 2 + c.password->size();
        flags |= 0x40;
      }
      PutHeader(out, 0x10, rem);
      PutStr(out, c.protocol_name);
      out.push_back(static_cast<char>(c.protocol_level));
      out.push_back(static_cast<char>(flags));
      PutU16(out, c.keepalive);
      PutStr(out, c.client_id);
      // Same field order as DecodeConnect reads; the flags alone tell the receiver which fields
      // are present.
      if (c.will) {
        PutStr(out, c.will->topic);
        PutStr(out, c.will->payload);
      }
      if (c.username) PutStr(out, *c.username);
      if (c.password) PutStr(out, *c.password);
    }
    void operator()(const Connack& c) {
      PutHeader(out, 0x20, 2);
      out.push_back(c.session_present ? 1 : 0);
      out.push_back(static_cast<char>(c.return_code));
    }
    void operator()(const Publish& p) { EncodePublish(p, out); }
    void operator()(const Ack& a) {
      std::uint8_t first = static_cast<std::uint8_t>(a.type) << 4;
      // PUBREL must carry flag bits 0010, which DecodeBody also demands; the other acks keep zero
      // flags.
      if (a.type == PacketType::kPubrel) first |= 0x02;
      PutHeader(out, first, 2);
      PutU16(out, a.packet_id);
    }
    void operator()(const Subscribe& s) {
      std::size_t rem = 2;
      // Each entry costs a two-byte length, the filter itself and one QoS byte.
      for (auto& t : s.topics) rem += 3 + t.filter.size();
      PutHeader(out, 0x82, rem);
      PutU16(out, s.packet_id);
      for (auto& t : s.topics) {
        PutStr(out, t.filter);
        out.push_back(static_cast<char>(t.qos));
      }
    }
    void operator()(const Suback& s) {
      PutHeader(out, 0x90, 2 + s.codes.size());
      PutU16(out, s.packet_id);
      for (auto c : s.codes) out.push_back(static_cast<char>(c));
    }
    void operator()(const Unsubscribe& u) {
      std::size_t rem = 2;
      for (auto& f : u.filters) rem += 2 + f.size();
      PutHeader(out, 0xA2, rem);
      PutU16(out, u.packet_id);
      for (auto& f : u.filters) PutStr(out, f);
    }
    void operator()(const Empty& e) { PutHeader(out, static_cast<std::uint8_t>(e.type) << 4, 0); }
  };
  std::visit(V{out}, packet);
}

// Convenience form for a single packet; use Encode to append several to one buffer.
std::string Encoded(const Packet& packet) {
  std::string out;
  Encode(packet, out);
  return out;
}

}  // namespace spa::mqtt
