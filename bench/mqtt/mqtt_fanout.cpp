// Load program for MQTT fan-out: one publisher, N subscribers on one topic, run for a fixed
// time; or K idle clients held open (for memory measurements). Works against any broker.
//
//   mqtt_fanout --port P --subs 50 --qos 0|1 --seconds 10 --payload 64 [--window 64]
//   mqtt_fanout --port P --idle 1000 --hold 10
//
// Prints one line of key=value results.
#include <boost/asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "messaging/mqtt_codec.hpp"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace spa::mqtt;

namespace {

// Measures how fast an MQTT broker delivers one publisher's messages to many subscribers, or holds
// idle connections open. Each connection is a Client, which owns the socket, the write queue and
// the packet reassembly, and hands decoded packets to a subclass through OnPacket. The two run
// functions drive a single io_context from the main thread in short slices, so handlers and the
// polling loops share Stats and the public counters without locks. Subscribers must have their
// SUBACK before the publisher is opened, otherwise early messages would count as lost.
struct Args {
  int port = 1883;
  int subs = 50;
  int qos = 0;
  int seconds = 10;
  int payload = 64;
  int window = 64;
  int idle = 0;
  int hold = 10;
};

class Client {
 public:
  Client(asio::io_context& io, std::string id) : sock_(io), id_(std::move(id)) { rbuf_.resize(64 << 10); }
  virtual ~Client() = default;

  // Connects synchronously, then queues the CONNECT and starts the read loop. True means only that
  // TCP connected; the broker's acceptance arrives later as a Connack in OnPacket, once the
  // io_context runs.
  bool Open(int port) {
    boost::system::error_code ec;
    sock_.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)), ec);
    if (ec) return false;
    sock_.set_option(tcp::no_delay(true), ec);
    Connect c;
    c.client_id = id_;
    // No client here sends PINGREQ, so a silent connection lives off this value: MQTT lets a
    // broker drop it after one and a half times the keepalive, here 900 seconds.
    c.keepalive = 600;
    Send(Encoded(c));
    Read();
    return true;
  }

  // Bytes sent during a write pile up in out_ and leave together in the next one, so at most one
  // async_write is in flight and packets never interleave.
  void Send(std::string_view bytes) {
    out_.append(bytes);
    if (!writing_) Flush();
  }

 protected:
  virtual void OnPacket(const Packet& p) = 0;
  // The socket took everything queued so far.
  virtual void OnDrained() {}

 private:
  void Flush() {
    if (out_.empty()) {
      // Cleared before OnDrained, because that hook may call Send, which starts a write only when
      // this is false.
      writing_ = false;
      OnDrained();
      return;
    }
    writing_ = true;
    // The buffer in flight must stay untouched until the handler runs, so new bytes go to out_
    // while wbuf_ is written.
    wbuf_.swap(out_);
    out_.clear();
    asio::async_write(sock_, asio::buffer(wbuf_), [this](boost::system::error_code ec, std::size_t) {
      // writing_ stays true after an error, so later Sends only queue and no further write starts.
      if (ec) return;
      wbuf_.clear();
      Flush();
    });
  }

  // Decodes every complete packet in the buffer, keeps the incomplete tail and reads on behind it.
  // With 130 bytes buffered and packets ending at 100, the last 30 move to the front and rlen_
  // becomes 30. A read error or a malformed packet ends the loop, since Read is not called again.
  void Read() {
    sock_.async_read_some(asio::buffer(rbuf_.data() + rlen_, rbuf_.size() - rlen_),
                          [this](boost::system::error_code ec, std::size_t n) {
                            if (ec) return;
                            rlen_ += n;
                            std::size_t off = 0;
                            while (true) {
                              std::size_t used = 0;
                              auto p = DecodeOne({rbuf_.data() + off, rlen_ - off}, kMaxRemainingLength, used);
                              if (!p) {
                                std::cerr << id_ << ": bad packet from broker\n";
                                return;
                              }
                              if (!*p) break;
                              off += used;
                              OnPacket(**p);
                            }
                            std::memmove(rbuf_.data(), rbuf_.data() + off, rlen_ - off);
                            rlen_ -= off;
                            // A full buffer here holds one unfinished packet larger than itself.
                            // Without growth the next read would have zero room and could make no
                            // progress.
                            if (rlen_ == rbuf_.size()) rbuf_.resize(rbuf_.size() * 2);
                            Read();
                          });
  }

  tcp::socket sock_;
  std::string id_;
  std::vector<std::uint8_t> rbuf_;
  std::size_t rlen_ = 0;
  std::string out_, wbuf_;
  bool writing_ = false;
};

struct Stats {
  int connected = 0;
  int subscribed = 0;
  std::uint64_t received = 0;
  Clock::time_point last_rx;
};

// Subscribes on Connack, then counts deliveries twice: received includes repeats, while unique
// counts each sequence number once for this subscriber.
class Subscriber : public Client {
 public:
  Subscriber(asio::io_context& io, std::string id, Stats& st, int qos) : Client(io, std::move(id)), st_(st), qos_(qos) {}
  std::uint64_t unique = 0;

 protected:
  void OnPacket(const Packet& p) override {
    if (std::holds_alternative<Connack>(p)) {
      ++st_.connected;
      Send(Encoded(Subscribe{1, {{"bench/fanout", static_cast<std::uint8_t>(qos_)}}}));
    } else if (std::holds_alternative<Suback>(p)) {
      ++st_.subscribed;
    } else if (auto* pub = std::get_if<Publish>(&p)) {
      ++st_.received;
      st_.last_rx = Clock::now();
      if (pub->payload.size() >= 8) {
        std::uint64_t seq;
        std::memcpy(&seq, pub->payload.data(), 8);
        // Doubling keeps growth cheap when numbers arrive in order: with 4 entries, number 4 grows
        // the table to max(5, 8) = 8.
        if (seq >= seen_.size()) seen_.resize(std::max<std::size_t>(seq + 1, seen_.size() * 2), 0);
        if (!seen_[seq]) {
          seen_[seq] = 1;
          ++unique;
        }
      }
      if (pub->qos == 1) Send(Encoded(Ack{PacketType::kPuback, pub->packet_id}));
    }
  }

 private:
  Stats& st_;
  int qos_;
  std::vector<std::uint8_t> seen_;
};

class Publisher : public Client {
 public:
  Publisher(asio::io_context& io, const Args& a) : Client(io, "bench-pub"), a_(a), payload_(a.payload, 'x') {}
  bool connected = false;
  bool stop = false;
  std::uint64_t published = 0, acked = 0;

  void Start() {
    if (a_.qos == 0) {
      Pump0();
    } else {
      // Fills the window once; afterwards each PUBACK releases one new message, so the number
      // unacknowledged stays at the window size until stop is set.
      for (int i = 0; i < a_.window; ++i) Next();
    }
  }

 protected:
  void OnPacket(const Packet& p) override {
    if (std::holds_alternative<Connack>(p)) {
      connected = true;
    } else if (auto* a = std::get_if<Ack>(&p)) {
      if (a->type == PacketType::kPuback) {
        ++acked;
        if (!stop) Next();
      }
    }
  }

 private:
  // Writes the sequence number over the first 8 payload bytes, in the host byte order Subscriber
  // reads back. The payload must therefore hold at least 8 bytes, which main ensures for
  // --payload.
  void Encode1(std::string& out) {
    std::uint64_t seq = published++;
    std::memcpy(payload_.data(), &seq, 8);
    // MQTT forbids packet id 0, so ids cycle through 1 to 65535: sequence 0 gives 1, 65534 gives
    // 65535, and 65535 gives 1 again.
    std::uint16_t id = static_cast<std::uint16_t>(seq % 65535 + 1);
    EncodePublish(Publish{"bench/fanout", payload_, static_cast<std::uint8_t>(a_.qos), false, false, id}, out);
  }
  void Next() {
    std::string out;
    Encode1(out);
    Send(out);
  }
  // QoS 0: a new batch whenever the socket took the last one; the broker's reading sets the pace.
  void Pump0() {
    if (stop) return;
    std::string out;
    for (int i = 0; i < 128; ++i) Encode1(out);
    Send(out);
  }
  void OnDrained() override {
    if (a_.qos == 0) Pump0();
  }

  const Args& a_;
  std::string payload_;
};

int RunFanout(const Args& a) {
  asio::io_context io;
  Stats st;
  std::vector<std::unique_ptr<Subscriber>> subs;
  for (int i = 0; i < a.subs; ++i) {
    subs.push_back(std::make_unique<Subscriber>(io, "bench-sub-" + std::to_string(i), st, a.qos));
    if (!subs.back()->Open(a.port)) {
      std::cerr << "cannot connect\n";
      return 1;
    }
  }
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (st.subscribed < a.subs && Clock::now() < deadline) io.run_one_for(std::chrono::milliseconds(100));
  if (st.subscribed < a.subs) {
    std::cerr << "subscribers not ready\n";
    return 1;
  }
  Publisher pub(io, a);
  pub.Open(a.port);
  while (!pub.connected && Clock::now() < deadline) io.run_one_for(std::chrono::milliseconds(100));

  auto t0 = Clock::now();
  // If nothing arrives, the elapsed time comes out as 0 and the rate is divided by 1 instead.
  st.last_rx = t0;
  pub.Start();
  auto end = t0 + std::chrono::seconds(a.seconds);
  while (Clock::now() < end) io.run_for(std::chrono::milliseconds(50));
  pub.stop = true;
  // Final from here on: both Next after a PUBACK and Pump0 check stop before encoding more.
  std::uint64_t published = pub.published;
  // Drain: until everything published arrived or nothing came for a while.
  auto quiet = a.qos == 0 ? std::chrono::seconds(2) : std::chrono::seconds(10);
  std::uint64_t last = st.received;
  auto last_change = Clock::now();
  // Bounded: a broker that buffered far more than it can deliver is measured on what it delivered.
  auto drain_end = Clock::now() + std::chrono::seconds(std::max(10, a.seconds));
  while (st.received < published * a.subs && Clock::now() - last_change < quiet && Clock::now() < drain_end) {
    io.run_for(std::chrono::milliseconds(100));
    if (st.received != last) {
      last = st.received;
      last_change = Clock::now();
    }
  }
  // Timed to the last delivery, so the quiet wait that ends the drain doesn't lower the rate.
  double secs = std::chrono::duration<double>(st.last_rx - t0).count();
  std::uint64_t unique = 0;
  for (auto& s : subs) unique += s->unique;
  // Each message is owed to every subscriber: 1000 published to 50 subscribers with 49,900 unique
  // arrivals leaves 100 lost. The comparison keeps the unsigned subtraction from wrapping.
  std::uint64_t lost = published * a.subs > unique ? published * a.subs - unique : 0;
  std::printf("published=%llu delivered=%llu seconds=%.2f rate=%.0f lost=%llu\n", (unsigned long long)published,
              (unsigned long long)st.received, secs, st.received / (secs > 0 ? secs : 1), (unsigned long long)lost);
  return 0;
}

class Idle : public Client {
 public:
  Idle(asio::io_context& io, std::string id, Stats& st) : Client(io, std::move(id)), st_(st) {}

 protected:
  void OnPacket(const Packet& p) override {
    if (std::holds_alternative<Connack>(p)) ++st_.connected;
  }

 private:
  Stats& st_;
};

int RunIdle(const Args& a) {
  asio::io_context io;
  Stats st;
  std::vector<std::unique_ptr<Idle>> clients;
  for (int i = 0; i < a.idle; ++i) {
    clients.push_back(std::make_unique<Idle>(io, "idle-" + std::to_string(i), st));
    if (!clients.back()->Open(a.port)) {
      std::cerr << "cannot connect client " << i << "\n";
      return 1;
    }
    // Runs whatever handlers are ready after every 50th client, without waiting, so replies are
    // handled while the blocking connects continue.
    if (i % 50 == 49) io.poll();
  }
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (st.connected < a.idle && Clock::now() < deadline) io.run_one_for(std::chrono::milliseconds(100));
  std::printf("ready connected=%d\n", st.connected);
  // Piped output is block-buffered, so without the flush a waiting script would see the ready line
  // only after the hold.
  std::fflush(stdout);
  io.run_for(std::chrono::seconds(a.hold));
  return st.connected == a.idle ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  // Options come in name and value pairs; a last name without a value is ignored, and a value that
  // is not a number reads as 0.
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    int v = std::atoi(argv[i + 1]);
    if (k == "--port") a.port = v;
    else if (k == "--subs") a.subs = v;
    else if (k == "--qos") a.qos = v;
    else if (k == "--seconds") a.seconds = v;
    else if (k == "--payload") a.payload = std::max(v, 8);
    else if (k == "--window") a.window = v;
    else if (k == "--idle") a.idle = v;
    else if (k == "--hold") a.hold = v;
    else {
      std::cerr << "unknown option " << k << "\n";
      return 2;
    }
  }
  return a.idle > 0 ? RunIdle(a) : RunFanout(a);
}
