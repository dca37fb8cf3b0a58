// Voice commands on a seeded shop: announcements per sound device and display reminders,
// with the room and technician look-ups and their refusals.
#include <gtest/gtest.h>

#include <regex>

#include "app/clock.hpp"
#include "core/codec.hpp"
#include "messaging/voice_command.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::voice {
namespace voice_command_test {

using namespace std::chrono_literals;
using store::Backend;

// Checks which documents TCPCommandService sends for announcements and reminders, and which
// message each refusal carries. The fixture seeds sound devices, set-ups and one technician, and
// hands the service a send and a publish function that only record their arguments. Tests then
// pull single elements out of the recorded XML, decoding Content from Base64 to reach the
// announcement text or the nested reminder. Room and technician look-ups run once with stubs for
// the room and open-line queries and once on seeded tables, while FindWorkerRoom and the JSON
// readers are tested directly, without a database.
std::string Element(const std::string& xml, const std::string& name) {
  std::smatch m;
  if (!std::regex_search(xml, m, std::regex("<" + name + ">([^<]*)</" + name + ">"))) return "<missing>";
  return m[1].str();
}
// For an announcement the decoded Content is the spoken text itself; for a reminder it is a second
// XML document, to be searched with Element again.
std::string InnerReminder(const std::string& xml) {
  auto inner = core::Base64Decode(Element(xml, "Content"));
  return inner ? *inner : "<bad base64>";
}

class VoiceCommandTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    Exec("INSERT INTO T_SOUND (F_AUTOID, F_NAME, F_SOUNDNAME, F_SHOPID, F_COMPUTERNAME) VALUES "
         "(3, '大厅', 'Hall', '0101', 'FRONT'), (5, '二楼', 'Floor2', '0101', 'BACK')");
    // One good set-up and three faulty ones: '3,9' names a sound row that does not exist, '3,x'
    // holds a piece that is no number, and the last list is empty. The play type 2 of the good one
    // comes back as PlayType in the documents.
    Exec("INSERT INTO T_SOUNDSETUP (F_TYPE, F_SOUNDS, F_SHOPID, F_TIME, F_PALYTYPE, F_REMARK) VALUES "
         "('上钟', '3,5', '0101', 1, 2, ''), ('缺设备', '3,9', '0101', 1, 0, ''), ('坏表', '3,x', '0101', 1, 0, ''), "
         "('空表', '', '0101', 1, 0, '')");
    Exec("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_STATE, F_SHOPID) VALUES "
         "('0101-W001', '001', '张丽', '正常', '0101')");
  }

  // The lambdas capture the fixture, so a service must not outlive the test. Each call builds a
  // new service, but all of them record into the same sent_ and published_.
  TCPCommandService Service(VoiceLookups lookups) {
    return TCPCommandService(
        *db_,
        [this](std::string_view text) -> Result<void> {
          // Recorded before the failure is decided, so sent_ counts attempts, including those that
          // fail.
          sent_.emplace_back(text);
          if (fail_sends_) return Fail(Error::Remote("write: broken pipe"));
          return {};
        },
        [this](std::string_view topic, std::string_view payload) { published_.emplace_back(topic, payload); },
        std::move(lookups));
  }
  // Uses the real look-ups on the seeded database; the other overload lets a test replace single
  // ones.
  TCPCommandService Service() { return Service(StoreLookups(*db_)); }

  std::vector<std::string> sent_;
  std::vector<std::pair<std::string, std::string>> published_;
  // Read at each send, so a test can switch it after the service is built.
  bool fail_sends_ = false;
};

// The list '3,5' gives one document per device, in list order: Hall on FRONT, then Floor2 on BACK.
// The worker number 12 stays in digits, while room 308 is spelled out as 三零八.
TEST_P(VoiceCommandTest, SetUpOfTwoSoundsSendsTwoDocumentsWithDifferentGuids) {
  CallMessageDTO m;
  m.command_type = "上钟";
  m.command = 4;
  m.value = "请[工号]号技师到[房间]房";
  m.param.worker_id = "12";
  m.param.room_id = "308";
  ASSERT_TRUE(Service().SendArtificerRoomVoice(m));
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_NE(Element(sent_[0], "Guid"), Element(sent_[1], "Guid"));
  for (const auto& [xml, computer, device] :
       {std::tuple{sent_[0], "FRONT", "Hall"}, std::tuple{sent_[1], "BACK", "Floor2"}}) {
    EXPECT_EQ(Element(xml, "Command"), "4");
    EXPECT_EQ(InnerReminder(xml), "请12号技师到三零八房");
    EXPECT_EQ(Element(xml, "Source"), "0");
    EXPECT_EQ(Element(xml, "Computer"), computer);
    EXPECT_EQ(Element(xml, "SoundDevice"), device);
    EXPECT_EQ(Element(xml, "PlayType"), "2");
    EXPECT_EQ(Element(xml, "PlaySyc"), "1");
    EXPECT_EQ(Element(xml, "IsNewInterface"), "1");
  }
}

// The two kinds of fault end differently: a missing set-up or sound row is an error, an unusable
// list is a success that plays nothing. In both '3,9' and '3,x' device 3 is valid, yet nothing
// goes to it, so the list is settled before the first send.
TEST_P(VoiceCommandTest, AnnouncementSetUpFaults) {
  struct Case {
    const char* name;
    const char* type;
    bool ok;
    std::size_t sent;
  } cases[] = {
      {"no such set-up", "没有", false, 0},
      {"a sound row is missing", "缺设备", false, 0},
      {"a piece that is not a number: nothing to play", "坏表", true, 0},
      {"an empty list: nothing to play", "空表", true, 0},
  };
  for (const auto& c : cases) {
    // sent_ is shared by all cases in this loop, so it must be emptied for the count to belong to
    // one case.
    sent_.clear();
    CallMessageDTO m;
    m.command_type = c.type;
    m.value = "x";
    auto r = Service().SendArtificerRoomVoice(m);
    EXPECT_EQ(r.has_value(), c.ok) << c.name;
    if (!r) {
      EXPECT_EQ(r.error().message, "获取播报设备出出错") << c.name;
    }
    EXPECT_EQ(sent_.size(), c.sent) << c.name;
  }
}

// Send errors are swallowed for announcements: the call succeeds and both devices are still tried.
// Reminders behave otherwise, see SendErrorFailsTheReminder.
TEST_P(VoiceCommandTest, AFailedSendDoesNotStopTheOtherDevices) {
  fail_sends_ = true;
  CallMessageDTO m;
  m.command_type = "上钟";
  m.value = "x";
  EXPECT_TRUE(Service().SendArtificerRoomVoice(m));
  EXPECT_EQ(sent_.size(), 2u);
}

TEST_P(VoiceCommandTest, RestartSmartPublishesAndSendsNothing) {
  ASSERT_TRUE(Service().SendTCPVoice(kRestartSmart, "", "u", "0101"));
  EXPECT_TRUE(sent_.empty());
  ASSERT_EQ(published_.size(), 1u);
  EXPECT_EQ(published_[0], (std::pair<std::string, std::string>{"restart-smart", ""}));
}

TEST_P(VoiceCommandTest, PlainRemindersCarryTheCommandAsWorker) {
  struct Case {
    int kind;
    const char* remind_type;
  } cases[] = {{0, "SRTWaring"}, {1, "SRTCallMemberByPlateNumber"}, {9, ""}};
  for (const auto& c : cases) {
    sent_.clear();
    ASSERT_TRUE(Service().SendTCPVoice(c.kind, "0815", "u", "0101")) << c.kind;
    ASSERT_EQ(sent_.size(), 1u) << c.kind;
    EXPECT_EQ(Element(sent_[0], "Command"), "17");
    EXPECT_EQ(Element(sent_[0], "Source"), "1");
    auto inner = InnerReminder(sent_[0]);
    EXPECT_EQ(Element(inner, "WorkerID"), "0815") << c.kind;
    EXPECT_EQ(Element(inner, "RemindType"), c.remind_type) << c.kind;
  }
  // An unknown kind without a number is an empty reminder: nothing goes out.
  sent_.clear();
  EXPECT_TRUE(Service().SendTCPVoice(9, "", "u", "0101"));
  EXPECT_TRUE(sent_.empty());
}

// A reminder is a single document, so its send error reaches the caller, with the sender's own
// text appended to the fixed prefix.
TEST_P(VoiceCommandTest, SendErrorFailsTheReminder) {
  fail_sends_ = true;
  auto r = Service().SendTCPVoice(0, "1", "u", "0101");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "TCP指令发送错误！write: broken pipe");
}

TEST_P(VoiceCommandTest, TechnicianAndRoomLookups) {
  // The shop is eight hours ahead of UTC, so 02:00 UTC is 10:00 there.
  app::ScopedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 2h);  // 10:00 in the shop
  auto shop_now = app::ShopNow();
  // Only the room and open-line look-ups are replaced below; the technician number is still
  // resolved from the seeded T_WORKER row.
  VoiceLookups l = StoreLookups(*db_);
  std::vector<OpenServiceLine> lines;
  bool lines_fail = false;
  l.room_by_show_id = [](const std::string& shop, const std::string& show) -> Result<std::string> {
    if (shop == "0101" && show == "101") return std::string("0101-R01");
    return Fail(Error::NotFound("record not found"));
  };
  // Captures by reference, so changing lines or lines_fail later alters what the service already
  // built sees. The check on the id shows that number 001 was turned into 0101-W001 first, and
  // would fail if the unknown number 999 got this far.
  l.open_lines = [&](const std::string& archives_id) -> Result<std::vector<OpenServiceLine>> {
    EXPECT_EQ(archives_id, "0101-W001");
    if (lines_fail) return Fail(Error::Database("disk I/O error"));
    return lines;
  };
  auto svc = Service(l);

  // A room's hasten call.
  ASSERT_TRUE(svc.SendTCPVoice(kRoomHasten, "101", "u", "0101"));
  auto inner = InnerReminder(sent_.back());
  EXPECT_EQ(Element(inner, "ForwardRoomID"), "0101-R01");
  EXPECT_EQ(Element(inner, "RemindType"), "SRTRoomHansten");
  auto r = svc.SendTCPVoice(kRoomHasten, "999", "u", "0101");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "请检查包厢编号！");

  // The technician number is checked against the shop's staff.
  r = svc.SendTCPVoice(kCallWorker, "999", "u", "0101");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "传入工号有误，请检查！999");

  lines_fail = true;
  r = svc.SendTCPVoice(kCallWorker, "001", "u", "0101");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "获取包厢编码错误！disk I/O error");
  lines_fail = false;

  // lines is still empty here: no open line is a refusal of its own, distinct from the failed
  // look-up above.
  r = svc.SendTCPVoice(kCallWorker, "001", "u", "0101");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "未找到相应技师所在的包厢！");

  // The line without a start time is skipped although it comes first, so room R02 is chosen, not
  // R09.
  lines = {{std::nullopt, "0101-R09", 1}, {shop_now - 30min, "0101-R02", 1}};
  sent_.clear();
  ASSERT_TRUE(svc.SendTCPVoice(kCallWorker, "001", "u", "0101"));
  inner = InnerReminder(sent_.back());
  EXPECT_EQ(Element(inner, "ForwardRoomID"), "0101-R02");
  EXPECT_EQ(Element(inner, "WorkerID"), "0101-W001");
  EXPECT_EQ(Element(inner, "RemindType"), "SRTCallWorker");

  // The line began 30 minutes ago and its first block is 1 hour, so it is still running and can be
  // hastened.
  ASSERT_TRUE(svc.SendTCPVoice(kWorkerHasten, "001", "u", "0101"));
  EXPECT_EQ(Element(InnerReminder(sent_.back()), "RemindType"), "SRTWorkerHasten");
}

TEST_P(VoiceCommandTest, LookupsOnTheShopDatabase) {
  app::ScopedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} + 2h);  // 10:00 in the shop
  Exec("INSERT INTO T_ROOM (F_ID, F_SHOWID, F_SHOPID, F_ISSEAT) VALUES ('0101-R01', '101', '0101', 0), "
       "('0101-R02', '102', '0101', 0)");
  Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('01', '足疗技师', 0)");
  Exec("INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES) VALUES ('G1', '足底按摩', 1)");
  // The technician reaches the room through three rows: K1 ties the worker to C1, C1 belongs to
  // B1, and B1 holds room 0101-R02. C1 started at 09:30 with a first block of 1 hour.
  Exec("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_ROOMID) VALUES "
       "('B1', '2026-12-15 09:00:00', '0101', '0101-R02')");
  Exec("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT, F_STARTDATETIME, F_ENTERDATETIME) VALUES "
       "('C1', 'B1', 'G1', 1, '2026-12-15 09:30:00', '2026-12-15 09:00:00')");
  Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID) VALUES "
       "('K1', 'C1', 'B1', '01', '0101-W001')");
  auto svc = Service();

  ASSERT_TRUE(svc.SendTCPVoice(kRoomHasten, "101", "u", "0101"));
  EXPECT_EQ(Element(InnerReminder(sent_.back()), "ForwardRoomID"), "0101-R01");
  auto r = svc.SendTCPVoice(kRoomHasten, "101", "u", "0202");  // another shop's number
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "请检查包厢编号！");

  for (int kind : {kCallWorker, kWorkerHasten}) {
    ASSERT_TRUE(svc.SendTCPVoice(kind, "001", "u", "0101")) << kind;
    auto inner = InnerReminder(sent_.back());
    EXPECT_EQ(Element(inner, "ForwardRoomID"), "0101-R02") << kind;
    EXPECT_EQ(Element(inner, "WorkerID"), "0101-W001") << kind;
  }
  // An hour after the start the first block (1, counted in hours) is over: nothing to hasten.
  clock.Advance(1h);
  r = svc.SendTCPVoice(kWorkerHasten, "001", "u", "0101");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "未找到相应技师所在的包厢！");
}

// An empty room in a successful result means no room was found, which SendTCPVoice turns into its
// own refusal. A call takes the first started line however old it is, such as B after 5 hours with
// a block of 1. A hasten passes over finished lines: after 90 minutes a block of 1.9 counts as 1
// hour and is over, while 2 still runs, so B wins.
TEST(FindWorkerRoom, Cases) {
  core::WallTime now{std::chrono::sys_days{std::chrono::year{2026} / 12 / 15}.time_since_epoch() + 10h};
  struct Case {
    const char* name;
    int kind;
    std::vector<OpenServiceLine> lines;
    std::string room;
    // nullptr means the case must succeed and room is compared; otherwise room is ignored.
    const char* error;
  } cases[] = {
      {"call: no lines, no room", kCallWorker, {}, "", nullptr},
      {"call: lines not started are skipped", kCallWorker, {{std::nullopt, "A", 1}, {now - 5h, "B", 1}}, "B", nullptr},
      {"call: the first started line decides, even without a room", kCallWorker,
       {{now - 1h, "", 1}, {now - 1h, "C", 1}}, "", nullptr},
      {"hasten: first block counted in hours, fraction dropped", kWorkerHasten,
       {{now - 90min, "A", 1.9}, {now - 90min, "B", 2}}, "B", nullptr},
      {"hasten: every line over: no room", kWorkerHasten, {{now - 3h, "A", 2}}, "", nullptr},
      {"hasten: the current line has no room", kWorkerHasten, {{now - 1h, "", 2}}, "", "技师项目还未完成"},
  };
  for (const auto& c : cases) {
    auto r = FindWorkerRoom(c.kind, c.lines, now);
    if (c.error) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().message, c.error) << c.name;
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message;
      EXPECT_EQ(*r, c.room) << c.name;
    }
  }
}

// commandType is a number in one body and a string in the other, and command the reverse. A value
// of the wrong type is refused, not converted: "3" does not pass for 3.
TEST(VoiceBodies, TypesAreChecked) {
  auto ok = ReadTCPMessage(Json::parse(R"({"commandType":3,"command":"001","userId":"u","shopId":"0101"})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->command_type, 3);
  EXPECT_EQ(ok->command, "001");
  EXPECT_FALSE(ReadTCPMessage(Json::parse(R"({"commandType":"3"})")));
  EXPECT_FALSE(ReadTCPMessage(Json::parse(R"([1])")));
  auto call = ReadCallMessage(Json::parse(
      R"({"commandType":"上钟","command":4,"value":"v","param":{"workerId":"1","roomId":"2","type":"t"},"shopId":"0101"})"));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->param.room_id, "2");
  EXPECT_EQ(call->param.type, "t");
  EXPECT_FALSE(ReadCallMessage(Json::parse(R"({"command":"4"})")));
  EXPECT_FALSE(ReadCallMessage(Json::parse(R"({"param":[]})")));
}

// TEST_P bodies run only for a suite that is instantiated with parameters; the plain TEST cases
// above need none.
SPA_STORE_BACKENDS(VoiceCommandTest);

}  // namespace voice_command_test
}  // namespace spa::voice
