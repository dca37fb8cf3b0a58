#pragma once
// Voice commands: display reminders (call a technician, hasten, a room's hasten call, call a
// wristband) and spoken announcements built from a sound set-up and a template.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/catalogue.hpp"

namespace spa::voice {

// Body of POST /api/v1/tcp/sender.
struct TCPMessageDTO {
  int command_type = 0;
  std::string command;
  std::string user_id;
  std::string shop_id;
};

struct BroadcastParam {
  std::string worker_id;
  std::string room_id;
  std::string goods_name;
  std::string clock_type;
  std::string hand_card;
  std::string type;
};

// Body of POST /api/v1/tcp/room_voice; the bill operations build the same record.
struct CallMessageDTO {
  std::string command_type;  // the sound set-up type
  int command = 0;           // the envelope's command number
  std::string value;         // the announcement template
  BroadcastParam param;
  std::string user_id;
  std::string shop_id;
};

// JSON bodies: a wrong type for a key is an error; missing keys stay empty.
Result<TCPMessageDTO> ReadTCPMessage(const Json& j);
Result<CallMessageDTO> ReadCallMessage(const Json& j);
const core::RecordDoc& TCPMessageDoc();
const core::RecordDoc& CallMessageDoc();

// Kinds of the display reminders.
enum ReminderKind {
  kWaring = 0,
  kCallMemberByPlateNumber = 1,
  kRoomHasten = 2,
  kCallWorker = 3,
  kWorkerHasten = 4,
  kRestartSmart = 5,
};

// The set-up of an announcement type and its sound devices, in list order.
Result<std::pair<store::SoundSetUp, std::vector<store::Sound>>> GetSoundBySetUpType(store::Db db,
                                                                                    const std::string& type);

// A service line of a technician that has not ended, as the room finding reads it.
struct OpenServiceLine {
  std::optional<core::WallTime> start;
  std::string room_id;
  double goods_start_times = 0;
};
// The room of a technician for a call (kind 3: the first started line) or a hasten (kind 4:
// the first started line whose planned end, start + whole hours of the goods' first block,
// is still ahead). Empty: no room. Kind 4 with a current line without a room fails with
// "技师项目还未完成".
Result<std::string> FindWorkerRoom(int kind, const std::vector<OpenServiceLine>& lines, core::WallTime now);

// The room and technician look-ups behind the reminders; the store provides them.
struct VoiceLookups {
  // The key of the shop's room with that show number; not found: no such room.
  std::function<Result<std::string>(const std::string& shop_id, const std::string& show_id)> room_by_show_id;
  // The archive number of the shop's technician with that number; not found: no such technician.
  std::function<Result<std::string>(const std::string& shop_id, const std::string& worker_no)> worker_archives_id;
  // The technician's service lines that have not ended.
  std::function<Result<std::vector<OpenServiceLine>>(const std::string& archives_id)> open_lines;
};
// The look-ups on the shop database.
VoiceLookups StoreLookups(store::Db db);

class TCPCommandService {
 public:
  using Sender = std::function<Result<void>(std::string_view)>;
  using Publisher = std::function<void(std::string_view topic, std::string_view payload)>;

  TCPCommandService(store::Db db, Sender send, Publisher publish, VoiceLookups lookups);

  // A display reminder of the kind (or, kind 5, a restart of the displays over MQTT).
  Result<void> SendTCPVoice(int kind, const std::string& command, const std::string& user_id,
                            const std::string& shop_id);
  // An announcement on every sound device of the message's set-up.
  Result<void> SendArtificerRoomVoice(const CallMessageDTO& m);

 private:
  store::Db db_;
  Sender send_;
  Publisher publish_;
  VoiceLookups lookups_;
};

}  // namespace spa::voice
