// The broker: one Connection per client socket (on its own strand), Sessions that outlive
// connections, a subscription tree and the retained messages. Routing happens on the
// publisher's strand and appends encoded bytes to each subscriber's outgoing buffer, so a
// fan-out costs one copy per subscriber and one write per subscriber per batch.
// What a client holds here is counted in bytes (queued and unacknowledged messages, unwritten
// output) and capped, so a client that stops reading cannot grow the process.
#include <algorithm>
#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

#include "app/log.hpp"
#include "app/settings.hpp"
#include "messaging/accept_backoff.hpp"
#include "messaging/mqtt.hpp"
#include "messaging/mqtt_codec.hpp"
#include "messaging/mqtt_topics.hpp"

namespace spa::mqtt {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using boost::system::error_code;

namespace {

// Each sweep ticks the connections, so connect, keep-alive and resend deadlines are noticed up to
// about 250 ms late. Together with kExpirySweeps, offline sessions are looked at about once a
// second.
constexpr auto kSweepPeriod = std::chrono::milliseconds(250);
// Offline sessions are checked for expiry every this many sweeps.
constexpr int kExpirySweeps = 4;
// What a queued or unacknowledged message costs beyond its topic and payload (bookkeeping),
// so a flood of empty messages is bounded too.
constexpr std::size_t kEntryOverhead = 64;
constexpr std::size_t kInitialReadBuffer = 1024;
// Below this size the read buffer doubles when a read fills it; from here on it grows only for a
// packet that does not fit.
constexpr std::size_t kMaxReadChunk = 64 << 10;

// Immutable and shared once made: one copy of the text serves the queues and in-flight entries of
// its subscribers and the retained map.
struct Message {
  std::string topic;
  std::string payload;
  std::uint8_t qos;  // as published; caps what a retained copy is delivered with
};
using MessagePtr = std::shared_ptr<const Message>;

MessagePtr MakeMessage(std::string_view topic, std::string_view payload, std::uint8_t qos) {
  return std::make_shared<const Message>(Message{std::string(topic), std::string(payload), qos});
}

// A topic of 10 bytes with a payload of 100 costs 174. A null message, which is what an in-flight
// entry holds after its PUBREC, still costs the 64 of bookkeeping.
std::size_t CostOf(const MessagePtr& m) {
  return m ? m->topic.size() + m->payload.size() + kEntryOverhead : kEntryOverhead;
}

class Connection;

// The delivery state of one client identifier. A QoS 1/2 message goes into inflight while there is
// room and into queue otherwise; PumpLocked moves it on as acknowledgements free slots. A
// persistent session keeps both lists between connections. Publishers' threads and the
// connection's strand both come in here, so the lists and counters are touched under `mu`.
struct Session {
  // QoS 1 waits in kAwaitAck for its PUBACK. QoS 2 waits in kAwaitRec for the PUBREC and then,
  // with the PUBREL sent, in kAwaitComp for the PUBCOMP.
  enum class State { kAwaitAck, kAwaitRec, kAwaitComp };
  struct Inflight {
    std::uint16_t id;
    MessagePtr msg;
    std::uint8_t qos;
    bool retain;
    State state;
    Clock::time_point sent;
    int attempts;
    // What this entry still contributes to `bytes`; stored because msg is let go at the PUBREC and
    // can no longer tell.
    std::size_t cost;
  };
  struct Queued {
    MessagePtr msg;
    std::uint8_t qos;
    bool retain;
  };

  Session(std::string id, bool clean_session, const BrokerOptions& o)
      : client_id(std::move(id)), clean(clean_session), opts(o) {}

  const std::string client_id;
  bool clean;  // guarded by the broker's session map lock
  // Refers to the options inside Broker::Impl, so a session must not outlive it.
  const BrokerOptions& opts;

  // Filters of this session; guarded by the broker's subscription lock.
  std::unordered_map<std::string, std::uint8_t> filters;

  std::mutex mu;
  // Session and Connection own each other while connected; Close or a takeover clears this pointer
  // and so breaks the cycle.
  std::shared_ptr<Connection> conn;  // the connection serving it now, if any
  std::deque<Inflight> inflight;
  std::unordered_set<std::uint16_t> ids_in_use;
  std::deque<Queued> queue;
  std::unordered_set<std::uint16_t> awaiting_rel;  // inbound QoS 2 identifiers
  std::uint16_t next_id = 0;
  std::size_t dropped = 0;
  std::size_t bytes = 0;        // cost of the queued and unacknowledged messages
  bool overflowed = false;      // the connection is being closed for holding too much
  Clock::time_point offline_since{};

  // A connection takes the session over.
  void Attach(std::shared_ptr<Connection> c);
  void SendQos0(std::string_view wire);
  void Deliver(const MessagePtr& m, std::uint8_t qos, bool retain);
  void Acked(std::uint16_t id, PacketType type);
  void Resume();
  // Resends what waited too long; false when a message ran out of retries.
  bool RetryExpired(Clock::time_point now);
  // The connection went: a persistent session keeps at most max_session_bytes.
  void WentOffline();
  bool ExpiredAt(Clock::time_point now);
  // Queued and unacknowledged messages plus the connection's unwritten output.
  std::size_t HeldBytes();

 private:
  // The callers hold mu.
  bool OnlineLocked() const { return conn && !overflowed; }
  void SendNewLocked(const MessagePtr& m, std::uint8_t qos, bool retain);
  void SendInflightLocked(const Inflight& f, bool dup);
  void PumpLocked();
  void TrimLocked(std::size_t limit);
  void OverflowLocked();
  std::uint16_t NextIdLocked();
};

}  // namespace

// What all connections share. Where locks nest, the order is sessions_mu, subs_mu, Session::mu,
// then a connection's out_mu_. Another order could deadlock with Route, which holds subs_mu while
// it locks sessions. conns_mu and retained_mu are held without any of the others.
struct Broker::Impl : std::enable_shared_from_this<Broker::Impl> {
  Impl(asio::io_context& io_ctx, BrokerOptions o)
      : io(io_ctx), opts(std::move(o)), strand(asio::make_strand(io_ctx)), sweep(strand) {}

  asio::io_context& io;
  const BrokerOptions opts;
  asio::strand<asio::io_context::executor_type> strand;  // acceptors and the sweep timer
  asio::steady_timer sweep;
  // Held by pointer so that an acceptor keeps its address when the vector grows: Accept's handlers
  // keep a reference to it.
  std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
  bool sweeping = false;
  std::atomic<bool> closed{false};

  mutable std::shared_mutex subs_mu;
  SubscriptionTree<Session*> tree;

  std::mutex sessions_mu;
  std::unordered_map<std::string, std::shared_ptr<Session>> sessions;
  std::atomic<std::uint64_t> auto_id{0};

  mutable std::mutex conns_mu;
  std::unordered_set<std::shared_ptr<Connection>> conns;

  std::mutex retained_mu;
  std::map<std::string, MessagePtr, std::less<>> retained;
  std::size_t retained_bytes = 0;
  bool retained_full_logged = false;
  bool accept_paused_logged = false;  // on the strand
  int sweeps = 0;                     // on the strand

  void Accept(tcp::acceptor& a);
  void ExpireSessions();
  void Retain(std::string_view topic, std::string_view payload, std::uint8_t qos, MessagePtr& msg);
  void Sweep();
  void Route(std::string_view topic, std::string_view payload, std::uint8_t qos, bool retain);
  // Drops a session: its subscriptions and, when still registered, its map entry.
  void DropSession(const std::shared_ptr<Session>& s);
  void RemoveSubscriptionsLocked(Session* s);
  void Forget(const std::shared_ptr<Connection>& c) {
    std::lock_guard lk(conns_mu);
    conns.erase(c);
  }
  // A snapshot, so callers can post to each connection without holding conns_mu; the shared
  // pointers keep the connections alive meanwhile.
  std::vector<std::shared_ptr<Connection>> Connections() const {
    std::lock_guard lk(conns_mu);
    return {conns.begin(), conns.end()};
  }
};

namespace {

// One client socket. Parsing state, will and session pointer belong to the socket's strand; other
// threads come in through Send, PostClose, PostTick and OutBytes, which use the output lock, a
// post or an atomic. Pending handlers hold a shared pointer, so the object lives until they have
// finished.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<Broker::Impl> broker, tcp::socket sock)
      : broker_(std::move(broker)), sock_(std::move(sock)), accepted_(Clock::now()), last_rx_(accepted_) {}

  void Start() {
    error_code ec;
    sock_.set_option(tcp::no_delay(true), ec);
    // Accept calls this on the broker's strand; the post moves the first read onto the socket's
    // own.
    asio::post(sock_.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

  // Queues bytes for the client; any thread. A client whose unwritten output would pass its
  // byte cap is disconnected instead (one that sends pings or publishes and never reads).
  void Send(std::string_view bytes) {
    std::unique_lock lk(out_mu_);
    if (out_closed_) return;
    if (out_bytes_ + bytes.size() > broker_->opts.max_client_bytes) {
      out_closed_ = true;
      lk.unlock();
      log::Warn("MQTT客户端未读取的数据超过上限,已断开",
                {log::Client("客户端", client_id_),
                 log::F("上限", static_cast<std::int64_t>(broker_->opts.max_client_bytes))});
      // Posted, not called: the caller may hold Session::mu, which Close locks itself.
      PostClose(true);
      return;
    }
    out_pending_.append(bytes);
    out_bytes_ += bytes.size();
    // writing_ means that a Flush is posted or a write is running, and that chain picks up
    // whatever is appended meanwhile. A second chain would put two async_writes on the socket at
    // once and could mix their bytes.
    if (!writing_) {
      writing_ = true;
      lk.unlock();
      asio::post(sock_.get_executor(), [self = shared_from_this()] { self->Flush(); });
    }
  }

  // Any thread.
  void PostClose(bool publish_will) {
    asio::post(sock_.get_executor(), [self = shared_from_this(), publish_will] { self->Close(publish_will); });
  }
  void PostTick(Clock::time_point now) {
    asio::post(sock_.get_executor(), [self = shared_from_this(), now] { self->Tick(now); });
  }

  // Bytes handed to Send and not yet written to the socket.
  std::size_t OutBytes() const { return out_bytes_.load(std::memory_order_relaxed); }

 private:
  enum class State { kNew, kConnected, kClosed };

  // Owns its text, because the read buffer that the CONNECT was decoded from is reused long before
  // the will may be needed.
  struct OwnedWill {
    std::string topic, payload;
    std::uint8_t qos;
    bool retain;
  };

  void Read() {
    if (state_ == State::kClosed) return;
    // An empty buffer becomes 1024 bytes here; later it doubles when fewer than 256 are free, so
    // that a leftover does not force tiny reads.
    if (rbuf_.size() - rlen_ < 256 && rbuf_.size() < kMaxReadChunk) rbuf_.resize(std::max(kInitialReadBuffer, rbuf_.size() * 2));
    if (rbuf_.empty()) rbuf_.resize(kInitialReadBuffer);
    sock_.async_read_some(asio::buffer(rbuf_.data() + rlen_, rbuf_.size() - rlen_),
                          [self = shared_from_this()](error_code ec, std::size_t n) { self->OnRead(ec, n); });
  }

  // Handles each complete packet in the buffer, moves the unfinished rest to the front and reads
  // again. With packets of 10 and 20 bytes and the first 5 of a third, off ends at 30 and 5 bytes
  // are kept. Handling a packet may close the connection, which is why state_ is tested on each
  // turn and again after the loop.
  void OnRead(error_code ec, std::size_t n) {
    if (state_ == State::kClosed) return;
    if (ec) {
      Close(true);
      return;
    }
    bool filled = rlen_ + n == rbuf_.size();
    rlen_ += n;
    last_rx_ = Clock::now();
    std::size_t off = 0;
    while (state_ != State::kClosed) {
      auto avail = std::span<const std::uint8_t>(rbuf_.data() + off, rlen_ - off);
      auto h = PeekHeader(avail, broker_->opts.max_packet_size);
      if (!h) {
        Violation(ToString(h.error()));
        return;
      }
      // Too few bytes for a whole header yet: wait for the next read.
      if (!*h) break;
      const FixedHeader& fh = **h;
      if (fh.total() > avail.size()) {
        // Make room for the whole packet; it is within the size limit.
        if (off + fh.total() > rbuf_.size()) {
          // The packet's own size is enough, because the memmove below brings its start to the
          // front.
          if (fh.total() > rbuf_.size()) rbuf_.resize(fh.total());
        }
        break;
      }
      auto packet = DecodeBody(fh, avail.subspan(fh.header_len, fh.remaining));
      if (!packet) {
        Violation(ToString(packet.error()));
        return;
      }
      off += fh.total();
      Handle(*packet);
    }
    if (state_ == State::kClosed) return;
    if (off > 0) {
      std::memmove(rbuf_.data(), rbuf_.data() + off, rlen_ - off);
      rlen_ -= off;
    }
    if (filled && rbuf_.size() < kMaxReadChunk) rbuf_.resize(rbuf_.size() * 2);
    // A read into zero bytes of space would complete at once with nothing, so there must be room
    // before Read is called.
    if (rlen_ == rbuf_.size()) rbuf_.resize(rbuf_.size() * 2);  // a partial packet larger than the buffer
    Read();
  }

  void Violation(std::string_view why) {
    log::Warn("MQTT客户端连接出错,已断开", {log::Client("客户端", client_id_), log::Err(why)});
    Close(true);
  }

  // CONNECT has to come first and come once; a packet that only a server sends ends the
  // connection.
  void Handle(const Packet& packet) {
    if (state_ == State::kNew) {
      if (auto* c = std::get_if<Connect>(&packet)) return HandleConnect(*c);
      return Violation("packet before CONNECT");
    }
    std::visit(
        [this](const auto& p) {
          using T = std::decay_t<decltype(p)>;
          if constexpr (std::is_same_v<T, Publish>) {
            HandlePublish(p);
          } else if constexpr (std::is_same_v<T, Ack>) {
            HandleAck(p);
          } else if constexpr (std::is_same_v<T, Subscribe>) {
            HandleSubscribe(p);
          } else if constexpr (std::is_same_v<T, Unsubscribe>) {
            HandleUnsubscribe(p);
          } else if constexpr (std::is_same_v<T, Empty>) {
            if (p.type == PacketType::kPingreq) {
              Send(Encoded(Empty{PacketType::kPingresp}));
            } else if (p.type == PacketType::kDisconnect) {
              // A client that says goodbye gives up its will; a connection that merely breaks
              // reaches Close(true) with the will still set.
              will_.reset();
              Close(false);
            } else {
              Violation("unexpected packet from client");
            }
          } else if constexpr (std::is_same_v<T, Connect>) {
            Violation("second CONNECT");
          } else {
            Violation("unexpected packet from client");
          }
        },
        packet);
  }

  void Refuse(std::uint8_t code) {
    log::Info("MQTT客户端连接被拒绝",
              {log::Client("客户端", client_id_), log::F("返回码", static_cast<int>(code))});
    Send(Encoded(Connack{false, code}));
    // Let the CONNACK leave before the socket goes.
    FlushThenClose();
  }

  // Writes the refusal, then closes the socket. Send has already posted a Flush, but this runs
  // before it on the same strand, takes the pending bytes and sets out_closed_, so that Flush
  // finds nothing to do and a single write runs. No session is attached at this point, so there is
  // none to release.
  void FlushThenClose() {
    state_ = State::kClosed;
    {
      std::lock_guard lk(out_mu_);
      out_closed_ = true;
    }
    auto bytes = std::make_shared<std::string>();
    {
      std::lock_guard lk(out_mu_);
      bytes->swap(out_pending_);
      out_bytes_ = 0;
    }
    broker_->Forget(shared_from_this());
    asio::async_write(sock_, asio::buffer(*bytes), [self = shared_from_this(), bytes](error_code, std::size_t) {
      error_code ec;
      self->sock_.shutdown(tcp::socket::shutdown_both, ec);
      self->sock_.close(ec);
    });
  }

  // Checks the request, then picks the session for the client identifier under sessions_mu, so
  // that two connections with the same identifier take turns. A refused client gets no session.
  void HandleConnect(const Connect& c) {
    auto& b = *broker_;
    client_id_ = std::string(c.client_id);
    if (c.protocol_name != "MQTT" && c.protocol_name != "MQIsdp") return Violation("unknown protocol name");
    // MQIsdp is the name that MQTT 3.1 used; such a client is told the reason instead of just
    // being cut off.
    if (c.protocol_level != 4 || c.protocol_name != "MQTT") return Refuse(1);  // unacceptable protocol version
    if (b.closed) return Refuse(3);  // server unavailable
    // 4 means a bad user name or password, 5 not authorized.
    if (b.opts.auth == "mockFailure") return Refuse(c.username ? 4 : 5);
    if (c.client_id.empty() && !c.clean_session) return Refuse(2);  // identifier rejected

    // A client without an identifier still needs a key in the session map, so the counter makes
    // one up.
    std::string id = c.client_id.empty() ? "auto-" + std::to_string(++b.auto_id) : std::string(c.client_id);
    client_id_ = id;
    if (c.will) will_ = OwnedWill{std::string(c.will->topic), std::string(c.will->payload), c.will->qos, c.will->retain};
    keepalive_ = c.keepalive;

    std::shared_ptr<Connection> old_conn;
    bool present = false;
    {
      std::lock_guard lk(b.sessions_mu);
      auto it = b.sessions.find(id);
      std::shared_ptr<Session> existing = it == b.sessions.end() ? nullptr : it->second;
      if (existing) {
        std::lock_guard sl(existing->mu);
        // With the pointer taken away, the old connection's Close sees that the session is no
        // longer its own and neither drops it nor puts it offline.
        old_conn = std::move(existing->conn);
        existing->conn.reset();
      }
      // The stored session is continued when both it and this CONNECT are persistent. Otherwise a
      // fresh one replaces it, and the old filters leave the tree first because the tree points at
      // the old object.
      if (existing && !c.clean_session && !existing->clean) {
        session_ = existing;
        present = true;
      } else {
        if (existing) {
          std::unique_lock sub(b.subs_mu);
          b.RemoveSubscriptionsLocked(existing.get());
        }
        session_ = std::make_shared<Session>(id, c.clean_session, b.opts);
        b.sessions[id] = session_;
      }
      session_->clean = c.clean_session;
      session_->Attach(shared_from_this());
    }
    // The same client id again: the earlier connection gives way.
    if (old_conn && old_conn.get() != this) old_conn->PostClose(true);

    state_ = State::kConnected;
    Send(Encoded(Connack{present, 0}));
    // A fresh session has nothing to send again.
    if (present) session_->Resume();
  }

  void HandlePublish(const Publish& p) {
    if (p.qos == 2) {
      bool fresh;
      {
        std::lock_guard lk(session_->mu);
        // insert tells whether the identifier is new. If 7 arrives twice before its PUBREL, the
        // second insert fails and the copy is not routed; HandleAck erases 7 at the PUBREL, after
        // which 7 stands for a new message.
        fresh = session_->awaiting_rel.insert(p.packet_id).second;
      }
      // A resent QoS 2 message is acknowledged again but delivered once.
      if (fresh) broker_->Route(p.topic, p.payload, p.qos, p.retain);
      Send(Encoded(Ack{PacketType::kPubrec, p.packet_id}));
      return;
    }
    broker_->Route(p.topic, p.payload, p.qos, p.retain);
    if (p.qos == 1) Send(Encoded(Ack{PacketType::kPuback, p.packet_id}));
  }

  void HandleAck(const Ack& a) {
    switch (a.type) {
      case PacketType::kPuback:
      case PacketType::kPubrec:
      case PacketType::kPubcomp: session_->Acked(a.packet_id, a.type); break;
      case PacketType::kPubrel: {
        {
          std::lock_guard lk(session_->mu);
          session_->awaiting_rel.erase(a.packet_id);
        }
        Send(Encoded(Ack{PacketType::kPubcomp, a.packet_id}));
        break;
      }
      default: Violation("unexpected packet from client");
    }
  }

  void HandleSubscribe(const Subscribe& s) {
    auto& b = *broker_;
    Suback ack{s.packet_id, {}};
    {
      std::unique_lock lk(b.subs_mu);
      for (auto& t : s.topics) {
        if (!ValidTopicFilter(t.filter)) {
          // A refused filter gets a code too, so that codes[i] keeps belonging to topics[i]; the
          // client and the replay below both pair them by position.
          ack.codes.push_back(kSubackFailure);
          continue;
        }
        // Tree and filters change together under the lock: the tree finds sessions by topic, and
        // filters is how RemoveSubscriptionsLocked finds this session's entries again.
        b.tree.Add(t.filter, session_.get(), t.qos);
        session_->filters[std::string(t.filter)] = t.qos;
        ack.codes.push_back(t.qos);
      }
    }
    Send(Encoded(ack));
    // Retained messages follow the SUBACK, flagged as retained.
    std::vector<std::pair<MessagePtr, std::uint8_t>> found;
    {
      // Matches are collected under the lock and sent after it, so that sending does not hold up
      // Retain. The shared pointers keep the messages even if they are replaced meanwhile.
      std::lock_guard lk(b.retained_mu);
      for (std::size_t i = 0; i < s.topics.size(); ++i) {
        if (ack.codes[i] == kSubackFailure) continue;
        for (auto& [topic, msg] : b.retained) {
          if (TopicMatches(s.topics[i].filter, topic)) found.emplace_back(msg, std::min(ack.codes[i], msg->qos));
        }
      }
    }
    // The replay is capped like live traffic: QoS 0 copies past the client's cap are dropped.
    std::string wire;
    for (auto& [msg, qos] : found) {
      if (qos == 0) {
        wire.clear();
        EncodePublish(Publish{msg->topic, msg->payload, 0, true, false, 0}, wire);
        session_->SendQos0(wire);
      } else {
        session_->Deliver(msg, qos, true);
      }
    }
  }

  void HandleUnsubscribe(const Unsubscribe& u) {
    auto& b = *broker_;
    {
      std::unique_lock lk(b.subs_mu);
      for (auto f : u.filters) {
        b.tree.Remove(f, session_.get());
        session_->filters.erase(std::string(f));
      }
    }
    Send(Encoded(Ack{PacketType::kUnsuback, u.packet_id}));
  }

  // Swaps the pending bytes into out_writing_, which must stay unchanged while async_write reads
  // from it; Send goes on appending to the other buffer. OnWritten calls back here until nothing
  // is pending, so what arrives during one write leaves together in the next.
  void Flush() {
    {
      std::lock_guard lk(out_mu_);
      if (out_closed_ || out_pending_.empty()) {
        writing_ = false;
        return;
      }
      out_writing_.swap(out_pending_);
    }
    asio::async_write(sock_, asio::buffer(out_writing_),
                      [self = shared_from_this()](error_code ec, std::size_t) { self->OnWritten(ec); });
  }

  void OnWritten(error_code ec) {
    if (ec) {
      {
        std::lock_guard lk(out_mu_);
        writing_ = false;
      }
      Close(true);
      return;
    }
    {
      std::lock_guard lk(out_mu_);
      // Counted off after the write, not at the swap, so the caps include bytes the socket has not
      // taken yet.
      out_bytes_ -= std::min(out_bytes_.load(), out_writing_.size());
    }
    out_writing_.clear();
    // Gives back the memory of a burst; a smaller buffer is kept for the next batch.
    if (out_writing_.capacity() > (256 << 10)) out_writing_.shrink_to_fit();
    Flush();
  }

  void Tick(Clock::time_point now) {
    const auto& o = broker_->opts;
    if (state_ == State::kNew) {
      if (now - accepted_ >= std::chrono::seconds(o.connect_timeout)) Close(false);
      return;
    }
    if (state_ != State::kConnected) return;
    int ka = keepalive_ ? keepalive_ : o.keepalive;
    // One and a half times the keep-alive, in milliseconds: 60 seconds allow 90 of silence, the
    // default 300 allow 450. last_rx_ moves with any received bytes, so a client that keeps
    // publishing needs no pings.
    if (ka > 0 && now - last_rx_ >= std::chrono::milliseconds(ka * 1500)) {
      log::Info("MQTT客户端心跳超时,已断开", {log::Client("客户端", session_->client_id)});
      Close(true);
      return;
    }
    if (!session_->RetryExpired(now)) {
      log::Warn("MQTT客户端未确认消息,已断开", {log::Client("客户端", session_->client_id)});
      Close(true);
    }
  }

 public:
  // Takes effect once; later calls return at the first line. The state is set first, then output
  // is shut off, the socket closed, the session released and the will routed. DropSession,
  // WentOffline and Route run with no lock held here, since each takes its own.
  void Close(bool publish_will) {
    if (state_ == State::kClosed) return;
    bool was_connected = state_ == State::kConnected;
    state_ = State::kClosed;
    {
      std::lock_guard lk(out_mu_);
      out_closed_ = true;
      out_pending_.clear();
      out_pending_.shrink_to_fit();
      // A running write may still be reading out_writing_, so that buffer is left alone and stays
      // counted.
      out_bytes_ = out_writing_.size();
    }
    error_code ec;
    sock_.shutdown(tcp::socket::shutdown_both, ec);
    sock_.close(ec);
    auto self = shared_from_this();
    broker_->Forget(self);
    if (!was_connected || !session_) return;
    bool drop = false, offline = false;
    {
      std::lock_guard lk(session_->mu);
      if (session_->conn == self) {
        session_->conn.reset();
        drop = session_->clean;
        offline = !drop;
      }
    }
    if (drop) broker_->DropSession(session_);
    if (offline) session_->WentOffline();
    if (publish_will && will_ && !broker_->closed) broker_->Route(will_->topic, will_->payload, will_->qos, will_->retain);
    will_.reset();
  }

 private:
  std::shared_ptr<Broker::Impl> broker_;
  tcp::socket sock_;
  State state_ = State::kNew;
  Clock::time_point accepted_, last_rx_;
  std::uint16_t keepalive_ = 0;
  std::optional<OwnedWill> will_;
  std::shared_ptr<Session> session_;
  std::string client_id_;  // as the client sent it (for log lines, cut there)
  std::vector<std::uint8_t> rbuf_;
  // How much of rbuf_ holds received data; the next read appends after it.
  std::size_t rlen_ = 0;

  std::mutex out_mu_;
  std::string out_pending_, out_writing_;
  std::atomic<std::size_t> out_bytes_{0};  // out_pending_ and out_writing_; written under out_mu_
  bool writing_ = false;
  bool out_closed_ = false;
};


// ---- Session ----

std::uint16_t Session::NextIdLocked() {
  // Zero is not a valid packet identifier in MQTT, so 65535 is followed by 1. The loop ends
  // because fewer than max_inflight identifiers (1024 by default) are taken when a new one is
  // asked for.
  do {
    if (++next_id == 0) next_id = 1;
  } while (ids_in_use.contains(next_id));
  return next_id;
}

std::size_t Session::HeldBytes() {
  std::lock_guard lk(mu);
  return bytes + (conn ? conn->OutBytes() : 0);
}

void Session::Attach(std::shared_ptr<Connection> c) {
  std::lock_guard lk(mu);
  conn = std::move(c);
  // The mark belonged to the previous connection; the new one may be sent to.
  overflowed = false;
}

// Needs conn to be set; the callers check OnlineLocked first.
void Session::SendInflightLocked(const Inflight& f, bool dup) {
  thread_local std::string wire;
  wire.clear();
  // msg is null in this state, so the PUBREL is all that can be sent again.
  if (f.state == State::kAwaitComp) {
    Encode(Ack{PacketType::kPubrel, f.id}, wire);
  } else {
    EncodePublish(Publish{f.msg->topic, f.msg->payload, f.qos, f.retain, dup, f.id}, wire);
  }
  conn->Send(wire);
}

// For QoS 1 and 2; QoS 0 goes through SendQos0 and takes no identifier. The cost is added here, so
// PumpLocked, which takes messages whose cost is already counted, subtracts it first.
void Session::SendNewLocked(const MessagePtr& m, std::uint8_t qos, bool retain) {
  std::uint16_t id = NextIdLocked();
  ids_in_use.insert(id);
  std::size_t cost = CostOf(m);
  bytes += cost;
  inflight.push_back(
      Inflight{id, m, qos, retain, qos == 1 ? State::kAwaitAck : State::kAwaitRec, Clock::now(), 0, cost});
  SendInflightLocked(inflight.back(), false);
}

void Session::PumpLocked() {
  while (OnlineLocked() && !queue.empty() && inflight.size() < opts.max_inflight) {
    Queued q = std::move(queue.front());
    queue.pop_front();
    bytes -= std::min(bytes, CostOf(q.msg));
    SendNewLocked(q.msg, q.qos, q.retain);
  }
}

void Session::SendQos0(std::string_view wire) {
  std::lock_guard lk(mu);
  if (!OnlineLocked()) return;
  // Past the cap a QoS 0 copy is dropped for this client only.
  if (bytes + conn->OutBytes() + wire.size() > opts.max_client_bytes) {
    ++dropped;
    return;
  }
  conn->Send(wire);
}

// Setting overflowed makes OnlineLocked false at once, so nothing more is sent and the warning is
// not repeated while the posted Close is still waiting to run. Needs conn to be set.
void Session::OverflowLocked() {
  overflowed = true;
  log::Warn("MQTT客户端积压的消息超过上限,已断开",
            {log::Client("客户端", client_id), log::F("字节", static_cast<std::int64_t>(bytes + conn->OutBytes())),
             log::F("上限", static_cast<std::int64_t>(opts.max_client_bytes))});
  conn->PostClose(true);
}

// Sends, queues or discards one QoS 1/2 message. When it would pass the cap, the connection is
// given up: a clean session loses the message, while a persistent one goes on to queue it and is
// then trimmed, with the defaults from a cap of 8 MiB down to 1 MiB.
void Session::Deliver(const MessagePtr& m, std::uint8_t qos, bool retain) {
  std::lock_guard lk(mu);
  std::size_t cost = CostOf(m);
  if (OnlineLocked() && bytes + conn->OutBytes() + cost > opts.max_client_bytes) OverflowLocked();
  // Straight out only when nothing waits ahead; past a non-empty queue the message would overtake
  // older ones.
  if (OnlineLocked() && queue.empty() && inflight.size() < opts.max_inflight) {
    SendNewLocked(m, qos, retain);
    return;
  }
  if (!OnlineLocked() && clean) return;  // a clean session without a connection is on its way out
  // A full queue loses its oldest entry: with the default limit, the 100001st message pushes out
  // the first.
  if (queue.size() >= opts.max_queued) {
    bytes -= std::min(bytes, CostOf(queue.front().msg));
    queue.pop_front();
    ++dropped;
  }
  queue.push_back(Queued{m, qos, retain});
  bytes += cost;
  if (!OnlineLocked()) TrimLocked(opts.max_session_bytes);
}

void Session::TrimLocked(std::size_t limit) {
  // The oldest messages give way: queued ones first, then unacknowledged ones (a PUBREL still
  // owed costs next to nothing and stays).
  while (bytes > limit && !queue.empty()) {
    bytes -= std::min(bytes, CostOf(queue.front().msg));
    queue.pop_front();
    ++dropped;
  }
  for (auto it = inflight.begin(); bytes > limit && it != inflight.end();) {
    if (it->state == State::kAwaitComp) {
      ++it;
      continue;
    }
    bytes -= std::min(bytes, it->cost);
    ids_in_use.erase(it->id);
    it = inflight.erase(it);
    ++dropped;
  }
}

void Session::WentOffline() {
  std::lock_guard lk(mu);
  // Close let go of the lock before calling this, so a new connection may have attached in
  // between.
  if (conn) return;
  offline_since = Clock::now();
  TrimLocked(opts.max_session_bytes);
}

bool Session::ExpiredAt(Clock::time_point now) {
  std::lock_guard lk(mu);
  return !conn && now - offline_since >= opts.session_expiry;
}

// Moves a message on when the client answers. PUBACK and PUBCOMP finish it and free a slot for the
// queue; PUBREC ends the first half of QoS 2. An answer that does not fit the entry's state, such
// as a PUBACK for a QoS 2 message, leaves the entry as it is.
void Session::Acked(std::uint16_t id, PacketType type) {
  std::lock_guard lk(mu);
  auto it = std::find_if(inflight.begin(), inflight.end(), [id](const Inflight& f) { return f.id == id; });
  if (type == PacketType::kPubrec) {
    if (it != inflight.end() && it->state == State::kAwaitRec) {
      it->state = State::kAwaitComp;
      it->sent = Clock::now();
      // The PUBREL gets a timer and a resend count of its own.
      it->attempts = 0;
      // Only the PUBREL is owed now: the message itself is no longer needed.
      it->msg.reset();
      std::size_t rest = CostOf(nullptr);
      // An entry that cost 174 falls to 64 here: 110 bytes are released now, the rest at the
      // PUBCOMP.
      bytes -= std::min(bytes, it->cost - std::min(it->cost, rest));
      it->cost = rest;
    }
    // PUBREL answers every PUBREC, even for an identifier we no longer know.
    thread_local std::string wire;
    wire.clear();
    Encode(Ack{PacketType::kPubrel, id}, wire);
    if (conn) conn->Send(wire);
    return;
  }
  State want = type == PacketType::kPuback ? State::kAwaitAck : State::kAwaitComp;
  if (it == inflight.end() || it->state != want) return;
  ids_in_use.erase(id);
  bytes -= std::min(bytes, it->cost);
  if (it == inflight.begin()) {
    inflight.pop_front();
  } else {
    inflight.erase(it);
  }
  PumpLocked();
}

// Brings a returning client up to date: first the unacknowledged entries in their old order,
// publishes marked as duplicates, then the queue as far as max_inflight allows. Timers and
// attempts start over, since the time spent offline says nothing about the new connection.
void Session::Resume() {
  std::lock_guard lk(mu);
  if (!OnlineLocked()) return;
  auto now = Clock::now();
  for (auto& f : inflight) {
    f.sent = now;
    f.attempts = 0;
    SendInflightLocked(f, true);
  }
  PumpLocked();
}

bool Session::RetryExpired(Clock::time_point now) {
  std::lock_guard lk(mu);
  if (!OnlineLocked() || inflight.empty()) return true;
  auto limit = std::chrono::seconds(opts.ack_timeout);
  // While earlier output still waits to be written, the copy in it stands for the resend:
  // appending another would only grow the buffer of a client that does not read.
  bool drained = conn->OutBytes() == 0;
  for (auto& f : inflight) {
    if (now - f.sent < limit) continue;
    // With the defaults, a message sent at 0 s is due again at about 20, 40 and 60 s; at 80 s the
    // false result makes Tick close the connection. An attempt counts even when the copy is held
    // back below, so a client that does not read runs out as well.
    if (f.attempts >= opts.retries) return false;
    ++f.attempts;
    f.sent = now;
    if (drained) SendInflightLocked(f, true);
  }
  return true;
}

}  // namespace

// ---- Broker::Impl ----

void Broker::Impl::Accept(tcp::acceptor& a) {
  // Each accepted socket gets a strand of its own, while this handler runs on the broker's strand,
  // where the accept state lives.
  a.async_accept(asio::make_strand(io), asio::bind_executor(strand, [self = shared_from_this(), &a](error_code ec, tcp::socket s) {
    if (self->closed) return;
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      self->accept_paused_logged = false;
      auto c = std::make_shared<Connection>(self, std::move(s));
      {
        // Listed before it starts: a connection that ended first would be forgotten before it was
        // added and would then stay in the set.
        std::lock_guard lk(self->conns_mu);
        self->conns.insert(c);
      }
      c->Start();
    } else if (AcceptShouldPause(ec)) {
      // Out of descriptors: try again shortly rather than at once, so the thread does not spin.
      if (!self->accept_paused_logged) {
        self->accept_paused_logged = true;
        log::Warn("MQTT服务暂时无法接受连接", {log::Err(ec.message())});
      }
      auto timer = std::make_shared<asio::steady_timer>(self->strand, kAcceptBackoff);
      // The handler holds its own timer; otherwise the timer would be destroyed on return and the
      // wait cancelled.
      timer->async_wait([self, &a, timer](error_code wait_ec) {
        if (wait_ec || self->closed) return;
        self->Accept(a);
      });
      return;
    }
    self->Accept(a);
  }));
}

// Re-arms itself until the broker is closed. The ticks are posted, so each one runs on its
// connection's strand.
void Broker::Impl::Sweep() {
  sweep.expires_after(kSweepPeriod);
  sweep.async_wait([self = shared_from_this()](error_code ec) {
    if (ec || self->closed) return;
    auto now = Clock::now();
    for (auto& c : self->Connections()) c->PostTick(now);
    if (++self->sweeps % kExpirySweeps == 0) self->ExpireSessions();
    self->Sweep();
  });
}

// Done in two passes because DropSession locks sessions_mu itself and that mutex is not recursive.
// A client that resumes its session between the passes keeps it, as DropSession then finds a
// connection.
void Broker::Impl::ExpireSessions() {
  auto now = Clock::now();
  std::vector<std::shared_ptr<Session>> expired;
  {
    std::lock_guard lk(sessions_mu);
    for (auto& [id, s] : sessions) {
      if (!s->clean && s->ExpiredAt(now)) expired.push_back(s);
    }
  }
  for (auto& s : expired) {
    log::Info("MQTT离线会话已过期,已删除", {log::Client("客户端", s->client_id)});
    DropSession(s);
  }
}

// Replaces, deletes or stores the retained message of one topic. When it is stored, msg is set to
// the stored object and Route delivers that instead of making another copy. An empty payload
// deletes and is not stored, though Route still passes it to current subscribers.
void Broker::Impl::Retain(std::string_view topic, std::string_view payload, std::uint8_t qos, MessagePtr& msg) {
  std::lock_guard lk(retained_mu);
  auto it = retained.find(topic);
  // The old value goes before the limits are tested, so a replacement fits even when the map is
  // full by count: 10000 entries become 9999 first.
  if (it != retained.end()) {
    retained_bytes -= std::min(retained_bytes, it->first.size() + it->second->payload.size());
    retained.erase(it);
    // A deletion or a replacement makes room; a later refusal is worth a line again.
    retained_full_logged = false;
  }
  if (payload.empty()) return;
  std::size_t cost = topic.size() + payload.size();
  if (retained.size() >= opts.max_retained_messages || retained_bytes + cost > opts.max_retained_bytes) {
    // Delivered to current subscribers but not kept; a superseded value is not kept either.
    if (!retained_full_logged) {
      retained_full_logged = true;
      log::Warn("MQTT保留消息已达上限,新的保留消息不再保存",
                {log::Client("主题", topic), log::F("条数", static_cast<std::int64_t>(retained.size())),
                 log::F("字节", static_cast<std::int64_t>(retained_bytes))});
    }
    return;
  }
  msg = MakeMessage(topic, payload, qos);
  retained.emplace(std::string(topic), msg);
  retained_bytes += cost;
}

// The caller holds subs_mu exclusively.
void Broker::Impl::RemoveSubscriptionsLocked(Session* s) {
  for (auto& [filter, qos] : s->filters) tree.Remove(filter, s);
  s->filters.clear();
}

// HandleConnect attaches under sessions_mu too, so no client can take the session over between the
// check of conn and the removal.
void Broker::Impl::DropSession(const std::shared_ptr<Session>& s) {
  std::lock_guard lk(sessions_mu);
  {
    std::lock_guard sl(s->mu);
    if (s->conn) return;  // taken over meanwhile
  }
  auto it = sessions.find(s->client_id);
  // The identifier may already map to a newer session, which has to stay.
  if (it != sessions.end() && it->second == s) sessions.erase(it);
  std::unique_lock sub(subs_mu);
  RemoveSubscriptionsLocked(s.get());
}

// Delivers one message to the matching sessions on the calling thread. Copies are made on demand:
// wire0 is encoded once for all QoS 0 receivers, and msg is built at the first QoS 1/2 receiver
// unless Retain has set it.
void Broker::Impl::Route(std::string_view topic, std::string_view payload, std::uint8_t qos, bool retain) {
  MessagePtr msg;
  if (retain) Retain(topic, payload, qos, msg);
  // Kept per thread to save allocations. A nested Route on the same thread would overwrite them;
  // delivery avoids that by posting closes, whose wills are routed, instead of running them here.
  thread_local std::vector<std::pair<Session*, std::uint8_t>> matches;
  thread_local std::string wire0;
  matches.clear();
  // Held through the whole delivery because matches has raw Session pointers; removing a session's
  // filters needs this lock exclusively and waits.
  std::shared_lock lk(subs_mu);
  tree.Match(topic, matches);
  if (matches.empty()) return;
  // Overlapping subscriptions: one copy per client, at the highest granted QoS.
  if (matches.size() > 1) {
    // Sorting puts the entries of one session side by side, so one pass can merge them: A at 0, A
    // at 2 and B at 1 become A at 2 and B at 1.
    std::sort(matches.begin(), matches.end());
    std::size_t out = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      if (out > 0 && matches[out - 1].first == matches[i].first) {
        matches[out - 1].second = std::max(matches[out - 1].second, matches[i].second);
      } else {
        matches[out++] = matches[i];
      }
    }
    matches.resize(out);
  }
  bool wire0_ready = false;
  for (auto [s, granted] : matches) {
    // The lower of the two counts: published at 2 and granted 1 goes out at 1.
    std::uint8_t q = std::min(qos, granted);
    if (q == 0) {
      if (!wire0_ready) {
        wire0.clear();
        // The retain flag is off for live delivery; the replay after a SUBSCRIBE is what sets it.
        EncodePublish(mqtt::Publish{topic, payload, 0, false, false, 0}, wire0);
        wire0_ready = true;
      }
      s->SendQos0(wire0);
    } else {
      if (!msg) msg = MakeMessage(topic, payload, qos);
      s->Deliver(msg, q, false);
    }
  }
}

// ---- Broker ----

Broker::Broker(asio::io_context& io, BrokerOptions opts) : impl_(std::make_shared<Impl>(io, std::move(opts))) {}

Broker::~Broker() { Close(); }

// Opens and binds on the calling thread, so errors and the port come back directly; accepting then
// starts on the strand, and clients that connect in between wait in the listen backlog. Each
// further call adds an acceptor, while the sweep is started once.
std::expected<std::uint16_t, std::string> Broker::Listen(std::string_view host, std::uint16_t port) {
  const auto& o = impl_->opts;
  if (o.auth != "mockSuccess" && o.auth != "mockFailure") return std::unexpected("unknown authenticator: " + o.auth);
  if (o.sessions != "mem") return std::unexpected("unknown session provider: " + o.sessions);
  if (o.topics != "mem") return std::unexpected("unknown topics provider: " + o.topics);
  if (impl_->closed) return std::unexpected("broker closed");

  error_code ec;
  auto acc = std::make_unique<tcp::acceptor>(impl_->strand);
  tcp::endpoint ep;
  if (host.empty()) {
    // All interfaces: IPv6 with IPv4 mapped when the host has IPv6, else IPv4.
    ep = tcp::endpoint(tcp::v6(), port);
    acc->open(ep.protocol(), ec);
    if (!ec) acc->set_option(asio::ip::v6_only(false), ec);
    if (ec) {
      error_code ignored;
      acc->close(ignored);
      ep = tcp::endpoint(tcp::v4(), port);
      ec.clear();
      acc->open(ep.protocol(), ec);
    }
  } else {
    auto addr = asio::ip::make_address(std::string(host), ec);
    if (ec) return std::unexpected("bad listen address " + std::string(host) + ": " + ec.message());
    ep = tcp::endpoint(addr, port);
    acc->open(ep.protocol(), ec);
  }
  if (!ec) acc->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acc->bind(ep, ec);
  if (!ec) acc->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected(ec.message());
  // Asked from the socket, since with port 0 the system has chosen the number.
  std::uint16_t bound = acc->local_endpoint(ec).port();
  asio::post(impl_->strand, [impl = impl_, a = std::move(acc)]() mutable {
    auto* raw = a.get();
    impl->acceptors.push_back(std::move(a));
    impl->Accept(*raw);
    if (!impl->sweeping) {
      impl->sweeping = true;
      impl->Sweep();
    }
  });
  return bound;
}

// A closed broker, an invalid topic name or a QoS above 2 makes this return without a report.
void Broker::Publish(std::string_view topic, std::string_view payload, std::uint8_t qos, bool retain) {
  if (impl_->closed || !ValidTopicName(topic) || qos > 2) return;
  impl_->Route(topic, payload, qos, retain);
}

void Broker::Close() {
  // exchange lets one caller through, so the destructor does nothing after an explicit Close.
  if (impl_->closed.exchange(true)) return;
  // Acceptors and timer belong to the strand. The handler holds Impl, which therefore stays alive
  // until it has run, even when the Broker object is already gone.
  asio::post(impl_->strand, [impl = impl_] {
    error_code ec;
    for (auto& a : impl->acceptors) a->close(ec);
    impl->sweep.cancel();
  });
  for (auto& c : impl_->Connections()) c->PostClose(false);
}

std::size_t Broker::SubscriptionCount() const {
  std::shared_lock lk(impl_->subs_mu);
  return impl_->tree.size();
}

std::size_t Broker::ClientCount() const {
  std::lock_guard lk(impl_->conns_mu);
  return impl_->conns.size();
}

std::size_t Broker::SessionCount() const {
  std::lock_guard lk(impl_->sessions_mu);
  return impl_->sessions.size();
}

std::size_t Broker::RetainedCount() const {
  std::lock_guard lk(impl_->retained_mu);
  return impl_->retained.size();
}

// The sessions are locked one after another, so under traffic the sum is not the state of a single
// moment.
std::size_t Broker::HeldBytes() const {
  std::lock_guard lk(impl_->sessions_mu);
  std::size_t total = 0;
  for (auto& [id, s] : impl_->sessions) total += s->HeldBytes();
  return total;
}

// Fields are written as their keys are read, so after an error opts may already hold some of the
// new values.
std::expected<void, std::string> ApplyDeployLimits(BrokerOptions& opts, const app::Settings& settings) {
  auto section = settings.deploy.find("mqtt");
  if (section == settings.deploy.end()) return {};
  // A positive number; `whole` refuses fractions.
  auto number = [&](const char* key, bool whole) -> std::expected<std::optional<double>, std::string> {
    // The lookup uses the lower-case name; the error message keeps the spelling given by the
    // caller.
    std::string lower(key);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = section->second.find(lower);
    if (it == section->second.end() || it->second.empty()) return std::nullopt;
    const std::string& text = it->second;
    double v = 0;
    std::size_t used = 0;
    try {
      v = std::stod(text, &used);
    } catch (...) {
      used = 0;
    }
    // stod stops at the first character it cannot use: "10k" gives used 2 against a length of 3
    // and is refused. A failed parse leaves used at 0, which cannot match because the text is not
    // empty.
    bool ok = used == text.size() && std::isfinite(v) && v > 0 && v < 1e15 && (!whole || v == std::floor(v));
    if (!ok) return std::unexpected("Deploy.ini [MQTT] " + std::string(key) + " must be a positive " +
                                    (whole ? "whole " : "") + "number: " + text);
    return v;
  };
  struct Size {
    const char* key;
    std::size_t BrokerOptions::*field;
  };
  for (auto [key, field] : {Size{"MaxClientQueueBytes", &BrokerOptions::max_client_bytes},
                            Size{"MaxSessionBytes", &BrokerOptions::max_session_bytes},
                            Size{"MaxRetainedMessages", &BrokerOptions::max_retained_messages},
                            Size{"MaxRetainedBytes", &BrokerOptions::max_retained_bytes}}) {
    auto v = number(key, true);
    if (!v) return std::unexpected(v.error());
    if (*v) opts.*field = static_cast<std::size_t>(**v);
  }
  auto hours = number("SessionExpiryHours", false);
  if (!hours) return std::unexpected(hours.error());
  if (*hours) {
    opts.session_expiry = std::chrono::milliseconds(static_cast<std::int64_t>(**hours * 3'600'000.0));
    // 0.5 hours gives 1800000 ms, but a tiny fraction such as 0.0000001 is cut to 0; it becomes 1
    // ms so that a positive setting stays positive.
    if (opts.session_expiry.count() == 0) opts.session_expiry = std::chrono::milliseconds(1);
  }
  return {};
}

}  // namespace spa::mqtt
