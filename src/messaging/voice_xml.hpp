#pragma once
// The documents the voice server reads: the envelope of every command, the in-room display
// reminder inside it, and the spoken text built from an announcement template.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace spa::voice {

// The envelope: the root element of every command.
struct VopServiceData {
  int command = 0;
  std::string content;  // Base64 of the inner text's UTF-8 bytes
  int source = 0;
  std::string guid;
  std::string computer;
  std::string printer;
  std::string sound_device;
  int play_syc = 0;
  int play_type = 0;
  int is_new_interface = 0;
};

// A reminder for the in-room display (command 17).
struct SmartRemindData {
  std::string forward_room_id;
  std::string room_id;
  std::string worker_id;
  std::string value;
  std::string remind_type;

  bool Empty() const {
    return forward_room_id.empty() && room_id.empty() && worker_id.empty() && value.empty() && remind_type.empty();
  }
};

// What an announcement is built from.
struct DirectiveContent {
  int command = 0;
  std::string command_type;
  std::string worker_id;
  std::string forward_room_id;
  std::string value;  // the spoken text
  std::string type;
  std::string computer;
  std::string printer;
  std::string sound_device;
  int play_syc = 1;
  int play_type = 0;
  int is_new_interface = 1;
};

// Reminder names of the display.
inline constexpr std::string_view kSRTWaring = "SRTWaring";
inline constexpr std::string_view kSRTCallMemberByPlateNumber = "SRTCallMemberByPlateNumber";
inline constexpr std::string_view kSRTRoomHansten = "SRTRoomHansten";
inline constexpr std::string_view kSRTCallWorker = "SRTCallWorker";
inline constexpr std::string_view kSRTWorkerHasten = "SRTWorkerHasten";
// Command number of display reminders.
inline constexpr int kSmartRemindCommand = 17;

// "{" + a random UUID v4 in upper case + "}".
std::string NewGuid();

// The XML text: declaration, root, one child a line indented by one blank.
Result<std::string> ToXml(const VopServiceData& d);
Result<std::string> ToXml(const SmartRemindData& d);

// The announcement envelope of a directive (source 0, a new Guid, Base64 of its value).
Result<std::string> GenerateVoiceXML(const DirectiveContent& d);
// The reminder envelope: command 17, source 1, a new Guid, the reminder document in Base64.
Result<std::string> GenerateSRTWaringXML(const SmartRemindData& r);

// Every ASCII digit becomes its Chinese digit (108 -> 一零八); everything else stays.
std::string NumberToChinese(std::string_view text);

// Fills an announcement template: [房间] (as Chinese digits), [工号], [钟型], [项目], [手牌], [类型].
std::string GenerateBroadcastValue(std::string_view tmpl, std::string_view worker_id, std::string_view room_id,
                                   std::string_view goods_name, std::string_view clock_type,
                                   std::string_view hand_card, std::string_view type);

}  // namespace spa::voice
