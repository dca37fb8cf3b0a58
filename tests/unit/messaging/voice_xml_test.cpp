// The voice server's documents, byte for byte, and the announcement templates.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/codec.hpp"
#include "messaging/voice_xml.hpp"

namespace spa::voice {
namespace voice_xml_test {

// Pins the exact text the voice server receives: filled announcement templates, the outer envelope
// and the reminder nested in it. Templates are checked from a table of inputs and wanted results.
// Documents are compared as whole strings where their content is fixed; the fresh Guid is cut out
// first, and its form is checked on its own.
struct TemplateCase {
  const char* name;
  const char* tmpl;
  const char* worker_id;
  const char* room_id;
  const char* goods_name;
  const char* clock_type;
  const char* hand_card;
  const char* type;
  const char* want;
};

// Rows are filled by position and all fields are plain strings, so a value in the wrong column
// still compiles. The two rows with a placeholder as value fix the order of replacement: [工号] and
// [房间] are filled before [类型]. A worker value of [类型] therefore becomes 轮钟, while a type value of
// [房间] is left standing.
const TemplateCase kTemplates[] = {
    {"worker and room, the room read digit by digit", "请[工号]号技师到[房间]房", "12", "308", "", "", "", "", "请12号技师到三零八房"},
    {"type and hand card stay as they are", "[类型][手牌]", "", "", "", "", "0815", "加钟", "加钟0815"},
    {"letters in a room number stay", "[房间]", "", "A12", "", "", "", "", "A一二"},
    {"every occurrence is replaced", "[工号],[工号]", "7", "", "", "", "", "", "7,7"},
    {"item and clock type", "[项目][钟型]", "", "", "足疗", "点钟", "", "", "足疗点钟"},
    {"no placeholder: unchanged", "请前台接待", "1", "2", "3", "4", "5", "6", "请前台接待"},
    {"a value holding a later placeholder is filled too (fixed order)", "[工号]", "[类型]", "", "", "", "", "轮钟",
     "轮钟"},
    {"a value holding an earlier placeholder stays", "[类型]", "", "9", "", "", "", "[房间]", "[房间]"},
    {"empty values remove the placeholders", "请[工号]号到[房间]", "", "", "", "", "", "", "请号到"},
};

TEST(VoiceTemplate, Cases) {
  for (const auto& c : kTemplates) {
    EXPECT_EQ(GenerateBroadcastValue(c.tmpl, c.worker_id, c.room_id, c.goods_name, c.clock_type, c.hand_card, c.type),
              c.want)
        << c.name;
  }
}

// Digits are read one at a time, not as a quantity: 108 gives 一零八, with no word for hundred. Other
// characters, including multi-byte ones, pass through unchanged.
TEST(VoiceTemplate, NumberToChinese) {
  EXPECT_EQ(NumberToChinese("0123456789"), "零一二三四五六七八九");
  EXPECT_EQ(NumberToChinese("108"), "一零八");
  EXPECT_EQ(NumberToChinese("A12"), "A一二");
  EXPECT_EQ(NumberToChinese("贵宾8"), "贵宾八");
  EXPECT_EQ(NumberToChinese(""), "");
}

// ToXml writes content as given, without encoding it; the callers that build announcements and
// reminders do that. The unset printer still yields an empty element, and &, < and > in the device
// name are escaped. There is a line break after the root's opening tag but none after its closing
// tag.
TEST(VoiceXml, EnvelopeByteForByte) {
  VopServiceData d;
  d.command = 3;
  d.content = "5Y+3";
  d.source = 0;
  d.guid = "{0A1B2C3D-0000-4000-8000-00000000000F}";
  d.computer = "FRONT-PC";
  d.sound_device = "Speakers & <Hall>";
  d.play_syc = 1;
  d.play_type = 2;
  d.is_new_interface = 1;
  auto xml = ToXml(d);
  ASSERT_TRUE(xml);
  EXPECT_EQ(*xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VopServiceData>\n"
            " <Command>3</Command>\n"
            " <Content>5Y+3</Content>\n"
            " <Source>0</Source>\n"
            " <Guid>{0A1B2C3D-0000-4000-8000-00000000000F}</Guid>\n"
            " <Computer>FRONT-PC</Computer>\n"
            " <Printer></Printer>\n"
            " <SoundDevice>Speakers &amp; &lt;Hall&gt;</SoundDevice>\n"
            " <PlaySyc>1</PlaySyc>\n"
            " <PlayType>2</PlayType>\n"
            " <IsNewInterface>1</IsNewInterface>\n"
            "</VopServiceData>");
}

// The reminder is a complete document with its own XML declaration, carried as Base64 in Content,
// so its markup does not mix with that of the envelope.
TEST(VoiceXml, ReminderInsideTheEnvelope) {
  SmartRemindData r;
  r.forward_room_id = "0101-R01";
  r.worker_id = "0101-W001";
  r.remind_type = std::string(kSRTCallWorker);
  auto xml = GenerateSRTWaringXML(r);
  ASSERT_TRUE(xml);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(*xml, m, std::regex("<Content>([^<]*)</Content>")));
  auto inner = core::Base64Decode(m[1].str());
  ASSERT_TRUE(inner);
  EXPECT_EQ(*inner,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SmartRemindData>\n"
            " <ForwardRoomID>0101-R01</ForwardRoomID>\n"
            " <RoomID></RoomID>\n"
            " <WorkerID>0101-W001</WorkerID>\n"
            " <Value></Value>\n"
            " <RemindType>SRTCallWorker</RemindType>\n"
            "</SmartRemindData>");
  // Command 17 from source 1; everything else empty or 0.
  std::string rest = std::regex_replace(*xml, std::regex("<Content>[^<]*</Content>|<Guid>[^<]*</Guid>"), "");
  EXPECT_EQ(rest,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><VopServiceData>\n"
            " <Command>17</Command>\n"
            " \n"
            " <Source>1</Source>\n"
            " \n"
            " <Computer></Computer>\n"
            " <Printer></Printer>\n"
            " <SoundDevice></SoundDevice>\n"
            " <PlaySyc>0</PlaySyc>\n"
            " <PlayType>0</PlayType>\n"
            " <IsNewInterface>0</IsNewInterface>\n"
            "</VopServiceData>");
}

TEST(VoiceXml, AnnouncementCarriesTheTextInBase64) {
  DirectiveContent d;
  d.command = 5;
  d.value = "请12号技师到三零八房";
  d.computer = "PC";
  d.sound_device = "Dev";
  d.play_type = 3;
  auto xml = GenerateVoiceXML(d);
  ASSERT_TRUE(xml);
  EXPECT_NE(xml->find("<Content>" + core::Base64Encode(d.value) + "</Content>"), std::string::npos);
  EXPECT_NE(xml->find(" <Source>0</Source>\n"), std::string::npos);
  // Searching for the three lines as one string also fixes their order and spacing. Only the play
  // type 3 comes from the input; the two ones are set by GenerateVoiceXML.
  EXPECT_NE(xml->find(" <PlaySyc>1</PlaySyc>\n <PlayType>3</PlayType>\n <IsNewInterface>1</IsNewInterface>\n"),
            std::string::npos);
}

TEST(VoiceXml, GuidsAreBracedUpperCaseVersion4AndFresh) {
  // The third group must begin with 4, the version, and the fourth with 8, 9, A or B, the variant
  // bits. regex_match needs the whole string to fit, braces included, and lower-case digits fail.
  std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto g = NewGuid();
    EXPECT_TRUE(std::regex_match(g, form)) << g;
    seen.insert(g);
  }
  // A set drops duplicates, so one repeated value would leave fewer than 100.
  EXPECT_EQ(seen.size(), 100u);
}

}  // namespace voice_xml_test
}  // namespace spa::voice
