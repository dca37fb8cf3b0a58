// The voice-server connection against a fake voice server on loopback.
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>

#include "messaging/voice.hpp"
#include "unit/messaging/fake_voice_server.hpp"

namespace spa::voice {
namespace voice_client_test {

using namespace std::chrono_literals;
using testing::FakeVoiceServer;

// Runs the voice client against a fake server on loopback and checks the bytes that arrive,
// connection by connection. The fixture runs io_ on its own thread, so the client connects, greets
// and retries in the background while the test body calls Send and polls for the outcome.
// Received() holds one string per accepted connection, so its index tells which link carried a
// command and whether that link opened with the greeting. Tests wait for Connected() before a Send
// that should succeed, because a Send without a link is refused, not kept for later.
class VoiceClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    thread_ = std::thread([this] { io_.run(); });
  }
  // Runs after the test body, so a FakeVoiceServer local to the test is already gone when the
  // client is destroyed. The join must stay: destroying a std::thread that is still joinable ends
  // the process.
  void TearDown() override {
    client_.reset();
    work_.reset();
    io_.stop();
    thread_.join();
  }
  // The reference stays valid until TearDown or another MakeClient replaces client_.
  Client& MakeClient(std::uint16_t port, std::string host = "127.0.0.1") {
    ClientOptions o;
    o.host = std::move(host);
    o.port = std::to_string(port);
    o.retry = 100ms;  // the shop's 3 s, shortened
    o.read_pause = 10ms;
    o.max_line = 1024;
    o.max_command = 64 * 1024;
    client_ = std::make_unique<Client>(io_, o);
    client_->Start();
    return *client_;
  }
  // The last call of pred after the deadline catches a condition that came true during the final
  // sleep.
  static bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 20s) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return pred();
  }

  boost::asio::io_context io_;
  // Keeps io_.run() from returning while there is nothing to do; the thread starts in SetUp,
  // before any client exists.
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{io_.get_executor()};
  std::thread thread_;
  std::unique_ptr<Client> client_;
};

TEST_F(VoiceClientTest, NoHostNeverConnectsAndRefusesEverySend) {
  auto& c = MakeClient(1, "");
  auto r = c.Send("<x/>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kNotConnected);
  // The process-wide client is never made for an empty host.
  NewClient(io_, "", "");
  auto g = SendMessage("<x/>");
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().message, kNotConnected);
}

TEST_F(VoiceClientTest, GreetsThenSendsEachCommandAsOneLine) {
  FakeVoiceServer server;
  auto& c = MakeClient(server.Port());
  ASSERT_TRUE(WaitUntil([&] { return c.Connected(); }));
  ASSERT_TRUE(c.Send("<a>1</a>"));
  ASSERT_TRUE(c.Send("<b>2</b>"));
  // 35 bytes is the whole expected stream: 15 for the greeting with its CRLF and 10 for each
  // command with its own.
  ASSERT_TRUE(server.WaitFor([](const auto& r) { return r.size() == 1 && r[0].size() >= 35; }));
  EXPECT_EQ(server.Received()[0], "GoRestService\r\n<a>1</a>\r\n<b>2</b>\r\n");
}

TEST_F(VoiceClientTest, ServerDownFromTheStartThenComingUp) {
  FakeVoiceServer server;
  auto port = server.Port();
  server.Down();
  auto& c = MakeClient(port);
  // With a retry of 100 ms, 300 ms leaves room for several attempts.
  std::this_thread::sleep_for(300ms);  // a few failed attempts
  auto r = c.Send("<early/>");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kNotConnected);

  server.Up();
  ASSERT_TRUE(WaitUntil([&] { return c.Connected(); }));
  ASSERT_TRUE(c.Send("<late/>"));
  ASSERT_TRUE(server.WaitFor([](const auto& r) { return !r.empty() && r[0].find("<late/>") != std::string::npos; }));
  // The exact match also shows that the refused early command was not stored and sent later.
  EXPECT_EQ(server.Received()[0], "GoRestService\r\n<late/>\r\n");
}

// The very first connection greets as well, without a failure before it; a reconnect that succeeds
// at once does not.
TEST_F(VoiceClientTest, GreetingOnlyAfterAFailedAttempt) {
  FakeVoiceServer server;
  auto& c = MakeClient(server.Port());
  ASSERT_TRUE(server.WaitFor([](const auto& r) { return r.size() == 1 && r[0] == "GoRestService\r\n"; }));

  // The peer closes: the next connection follows directly and does not greet.
  server.DropConnection();
  ASSERT_TRUE(WaitUntil([&] { return c.Connections() == 2 && c.Connected(); }));
  ASSERT_TRUE(c.Send("<second/>"));
  ASSERT_TRUE(server.WaitFor([](const auto& r) { return r.size() == 2 && !r[1].empty(); }));
  EXPECT_EQ(server.Received()[1], "<second/>\r\n");

  // The server goes away long enough for an attempt to fail: the next connection greets.
  server.Down();
  ASSERT_TRUE(WaitUntil([&] { return !c.Connected(); }));
  auto lost = c.Send("<lost/>");
  ASSERT_FALSE(lost);
  EXPECT_NE(lost.error().message, kNotConnected);  // the write error of the broken link
  std::this_thread::sleep_for(300ms);
  server.Up();
  // The third entry is the greeting alone, so the lost command is not sent again on the new link.
  ASSERT_TRUE(server.WaitFor([](const auto& r) { return r.size() == 3 && r[2] == "GoRestService\r\n"; }));
}

TEST_F(VoiceClientTest, EndlessLineFromTheServerResetsTheConnection) {
  FakeVoiceServer server;
  auto& c = MakeClient(server.Port());
  ASSERT_TRUE(WaitUntil([&] { return c.Connected(); }));
  ASSERT_TRUE(server.Say("ok\n"));
  // Far beyond the line cap and no line feed: the client drops the link and comes back.
  ASSERT_TRUE(server.Say(std::string(8 * 1024, 'x')));
  ASSERT_TRUE(WaitUntil([&] { return c.Connections() >= 2 && c.Connected(); }));
  ASSERT_TRUE(c.Send("<after/>"));
  ASSERT_TRUE(server.WaitFor([](const auto& r) { return r.size() >= 2 && r.back() == "<after/>\r\n"; }));
}

TEST_F(VoiceClientTest, OversizedCommandIsRefusedNotQueued) {
  FakeVoiceServer server;
  auto& c = MakeClient(server.Port());
  ASSERT_TRUE(WaitUntil([&] { return c.Connected(); }));
  // 1 << 20 is 1,048,576 bytes against the max_command of 65,536 set in MakeClient.
  auto r = c.Send(std::string(1 << 20, 'x'));
  ASSERT_FALSE(r);
  ASSERT_TRUE(c.Send("<small/>"));
  ASSERT_TRUE(server.WaitFor([](const auto& r) { return !r.empty() && r[0].ends_with("<small/>\r\n"); }));
  EXPECT_EQ(server.Received()[0], "GoRestService\r\n<small/>\r\n");
}

TEST_F(VoiceClientTest, ConcurrentSendersNeverInterleave) {
  FakeVoiceServer server;
  auto& c = MakeClient(server.Port());
  ASSERT_TRUE(WaitUntil([&] { return c.Connected(); }));
  constexpr int kThreads = 6, kEach = 15;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&c, t] {
      // Large enough that one command takes several socket writes.
      std::string cmd = "<T" + std::to_string(t) + ">" + std::string(40 * 1024, static_cast<char>('a' + t)) + "</T>";
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(c.Send(cmd));
    });
  }
  for (auto& s : senders) s.join();
  // Each line is a 4-byte opening tag, 40,960 fill bytes, a 4-byte closing tag and CRLF, 40,970 in
  // all; 90 of them plus the 15-byte greeting make 3,687,315. The tag sizes hold only while t has
  // one digit.
  std::size_t total = std::string("GoRestService\r\n").size() + kThreads * kEach * (4 + 40 * 1024 + 4 + 2);
  ASSERT_TRUE(server.WaitFor([&](const auto& r) { return !r.empty() && r[0].size() >= total; }));
  std::string all = server.Received()[0];
  ASSERT_TRUE(all.starts_with("GoRestService\r\n"));
  std::size_t pos = std::string("GoRestService\r\n").size();
  int lines = 0;
  while (pos < all.size()) {
    auto end = all.find("\r\n", pos);
    ASSERT_NE(end, std::string::npos);
    std::string line = all.substr(pos, end - pos);
    // Index 4 is the first byte after the opening tag. The fill letter gives the thread number
    // back ('c' means 2), so the whole line can be rebuilt and compared; a byte from another
    // sender would break the match.
    char fill = line.size() > 4 ? line[4] : '?';
    EXPECT_EQ(line, "<T" + std::to_string(fill - 'a') + ">" + std::string(40 * 1024, fill) + "</T>");
    pos = end + 2;
    ++lines;
  }
  EXPECT_EQ(lines, kThreads * kEach);
}

}  // namespace voice_client_test
}  // namespace spa::voice
