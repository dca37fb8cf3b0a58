/*
 * Turns two kinds of JSON message into commands for the voice server. A body is read through a
 * static record table into its struct and passed to TCPCommandService: SendTCPVoice resolves a
 * room or technician number into a display reminder, and SendArtificerRoomVoice fills a template
 * for the devices of a sound set-up. Both get their XML from voice_xml and hand it to the injected
 * sender; the restart kind goes to the publisher instead. The look-ups are injected too, and
 * StoreLookups binds them to the database.
 */
#include "messaging/voice_command.hpp"

#include <charconv>
#include <cmath>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "core/record.hpp"
#include "messaging/voice_xml.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/room.hpp"
#include "store/tables/staff.hpp"

namespace spa::voice {

namespace {

// The table is a function-local static, built on the first call and shared by ReadTCPMessage and
// TCPMessageDoc, so a key renamed here changes the parser and its description together.
const core::Record<TCPMessageDTO>& TCPMessageRecord() {
  static const core::Record<TCPMessageDTO> r("TCPMessageDTO", {
                                                                  core::Field<&TCPMessageDTO::command_type>("commandType"),
                                                                  core::Field<&TCPMessageDTO::command>("command"),
                                                                  core::Field<&TCPMessageDTO::user_id>("userId"),
                                                                  core::Field<&TCPMessageDTO::shop_id>("shopId"),
                                                              });
  return r;
}

const core::Record<BroadcastParam>& BroadcastParamRecord() {
  static const core::Record<BroadcastParam> r("BroadcastParam", {
                                                                    core::Field<&BroadcastParam::worker_id>("workerId"),
                                                                    core::Field<&BroadcastParam::room_id>("roomId"),
                                                                    core::Field<&BroadcastParam::goods_name>("goodsName"),
                                                                    core::Field<&BroadcastParam::clock_type>("clockType"),
                                                                    core::Field<&BroadcastParam::hand_card>("handCard"),
                                                                    core::Field<&BroadcastParam::type>("type"),
                                                                });
  return r;
}

const core::Record<CallMessageDTO>& CallMessageRecord() {
  static const core::Record<CallMessageDTO> r(
      "CallMessageDTO", {
                            core::Field<&CallMessageDTO::command_type>("commandType"),
                            core::Field<&CallMessageDTO::command>("command"),
                            core::Field<&CallMessageDTO::value>("value"),
                            core::Nested<&CallMessageDTO::param, &BroadcastParamRecord>("param"),
                            core::Field<&CallMessageDTO::user_id>("userId"),
                            core::Field<&CallMessageDTO::shop_id>("shopId"),
                        });
  return r;
}

// Reads a decimal number the whole piece consists of (an optional sign, then digits).
std::optional<int> Atoi(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars stops at the first character that doesn't fit, so the end pointer is checked as
  // well: "7a" stops after one character and gives nullopt. So does a leading blank, an empty
  // piece or a number too large for int.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// An unlisted kind gives an empty name, which SendTCPVoice relies on when it tests for an empty
// reminder.
std::string_view ReminderName(int kind) {
  switch (kind) {
    case kWaring: return kSRTWaring;
    case kCallMemberByPlateNumber: return kSRTCallMemberByPlateNumber;
    case kRoomHasten: return kSRTRoomHansten;
    case kCallWorker: return kSRTCallWorker;
    case kWorkerHasten: return kSRTWorkerHasten;
    default: return "";
  }
}

}  // namespace

Result<TCPMessageDTO> ReadTCPMessage(const Json& j) {
  if (!j.is_object()) return Fail(Error::Validation("json: the body is not an object"));
  TCPMessageDTO d;
  if (auto r = TCPMessageRecord().ReadInto(j, d); !r) return Fail(r.error());
  return d;
}

Result<CallMessageDTO> ReadCallMessage(const Json& j) {
  if (!j.is_object()) return Fail(Error::Validation("json: the body is not an object"));
  CallMessageDTO d;
  if (auto r = CallMessageRecord().ReadInto(j, d); !r) return Fail(r.error());
  return d;
}

const core::RecordDoc& TCPMessageDoc() { return TCPMessageRecord().Doc(); }
const core::RecordDoc& CallMessageDoc() { return CallMessageRecord().Doc(); }

// Fetches the set-up and then one sound per number in its comma list. For "3,7" the first pass
// reads "3" and moves start to 2; the second finds no further comma, reads "7" and leaves the
// loop. If one sound can't be fetched, the whole call fails.
Result<std::pair<store::SoundSetUp, std::vector<store::Sound>>> GetSoundBySetUpType(store::Db db,
                                                                                    const std::string& type) {
  auto setup = store::GetSoundSetUpByType(db, type);
  if (!setup) return Fail(setup.error());
  std::vector<store::Sound> sounds;
  // This view points into setup->sounds, so setup may be moved from only once the list is no
  // longer read.
  std::string_view list = setup->sounds;
  std::size_t start = 0;
  while (true) {
    std::size_t end = list.find(',', start);
    auto piece = list.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    auto id = Atoi(piece);
    // Sounds already collected are dropped too: "3,,7" has an empty piece and yields the set-up
    // with no sounds, as does an empty list.
    if (!id) return std::pair{std::move(*setup), std::vector<store::Sound>{}};  // a broken list plays nowhere
    auto sound = store::GetSoundByAutoID(db, *id);
    if (!sound) return Fail(sound.error());
    sounds.push_back(std::move(*sound));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::pair{std::move(*setup), std::move(sounds)};
}

// Lines are taken in the order given and the first match wins. For a hasten, a line started at
// 10:00 with 1.5 ends at 11:00, because the fraction is cut: at 10:59 it is current, at 11:00 it
// is passed over. A call ignores the planned end.
Result<std::string> FindWorkerRoom(int kind, const std::vector<OpenServiceLine>& lines, core::WallTime now) {
  for (const auto& line : lines) {
    if (!line.start) continue;
    if (kind == kCallWorker) return line.room_id;
    // The planned end counts the goods' first block in whole hours.
    auto hours = static_cast<long long>(std::trunc(line.goods_start_times));
    if (*line.start + std::chrono::hours(hours) > now) {
      if (line.room_id.empty()) return Fail(Error::Validation("技师项目还未完成"));
      return line.room_id;
    }
  }
  return std::string();
}

// The lambdas hold db by value, so they don't refer to this function's parameter after it returns.
// Store errors pass through unchanged, because SendTCPVoice tells a wrong number from a database
// failure by the not-found kind.
VoiceLookups StoreLookups(store::Db db) {
  VoiceLookups l;
  l.worker_archives_id = [db](const std::string& shop_id, const std::string& worker_no) -> Result<std::string> {
    auto w = store::GetWorkerByShowId(db, shop_id, worker_no);
    if (!w) return Fail(w.error());
    return w->archives_id;
  };
  l.room_by_show_id = [db](const std::string& shop_id, const std::string& show_id) -> Result<std::string> {
    auto room = store::GetRoomByShowID(db, shop_id, show_id);
    if (!room) return Fail(room.error());
    return room->id;
  };
  l.open_lines = [db](const std::string& archives_id) -> Result<std::vector<OpenServiceLine>> {
    auto clocks = store::ListUnendedClocksOfWorker(db, archives_id);
    if (!clocks) return Fail(clocks.error());
    std::vector<OpenServiceLine> lines;
    for (const auto& c : *clocks) {
      OpenServiceLine line;
      // A clock without a start time leaves start unset, and FindWorkerRoom skips such a line.
      if (c.start_datetime) line.start = c.start_datetime->Time();
      line.room_id = c.room_id;
      line.goods_start_times = c.goods_start_times;
      lines.push_back(std::move(line));
    }
    return lines;
  };
  return l;
}

TCPCommandService::TCPCommandService(store::Db db, Sender send, Publisher publish, VoiceLookups lookups)
    : db_(db), send_(std::move(send)), publish_(std::move(publish)), lookups_(std::move(lookups)) {}

// What command means depends on the kind: the room's show number for a room hasten, the
// technician's number for kinds 3 and 4, and otherwise text that goes out unchanged as worker_id.
// The restart kind ignores it.
Result<void> TCPCommandService::SendTCPVoice(int kind, const std::string& command, const std::string& user_id,
                                             const std::string& shop_id) {
  SmartRemindData reminder;
  switch (kind) {
    case kRoomHasten: {
      auto room = lookups_.room_by_show_id(shop_id, command);
      if (!room) {
        if (!room.error().IsNotFound()) return Fail(room.error());
        return Fail(Error::Validation("请检查包厢编号！"));
      }
      reminder.remind_type = kSRTRoomHansten;
      reminder.forward_room_id = *room;
      break;
    }
    case kCallWorker:
    case kWorkerHasten: {
      auto archives_id = lookups_.worker_archives_id(shop_id, command);
      if (!archives_id) {
        if (!archives_id.error().IsNotFound()) return Fail(archives_id.error());
        return Fail(Error::Validation("传入工号有误，请检查！" + command));
      }
      auto lines = lookups_.open_lines(*archives_id);
      if (!lines) return Fail(Error::Database("获取包厢编码错误！" + lines.error().message));
      auto room = FindWorkerRoom(kind, *lines, core::WallTime(app::ShopNow()));
      if (!room) return Fail(room.error());
      if (room->empty()) return Fail(Error::NotFound("未找到相应技师所在的包厢！"));
      reminder.remind_type = ReminderName(kind);
      reminder.worker_id = *archives_id;
      reminder.forward_room_id = *room;
      break;
    }
    case kRestartSmart:
      publish_("restart-smart", "");
      return {};
    default:
      reminder.remind_type = ReminderName(kind);
      reminder.worker_id = command;
      break;
  }
  // Reached with an unlisted kind and an empty command, for instance kind 9 with "": nothing is
  // sent and the call succeeds. Kind 0 with an empty command still goes out, because its name is
  // set.
  if (reminder.Empty()) return {};
  auto xml = GenerateSRTWaringXML(reminder);
  if (!xml) return Fail(Error::Internal("生成xml失败"));
  if (auto r = send_(*xml); !r) return Fail(Error::Remote("TCP指令发送错误！" + r.error().message));
  return {};
}

// The text is filled in once for the whole set-up, while the envelope is built anew per device,
// with its own Guid, computer and device name. A set-up without sounds sends nothing and succeeds;
// a failed send is logged and doesn't change the result.
Result<void> TCPCommandService::SendArtificerRoomVoice(const CallMessageDTO& m) {
  auto set = GetSoundBySetUpType(db_, m.command_type);
  if (!set) {
    log::Warn("voice set-up", {log::F("type", m.command_type), log::Err(set.error().message)});
    return Fail(Error::Database("获取播报设备出出错"));
  }
  const auto& [setup, sounds] = *set;
  const auto& p = m.param;
  std::string text =
      GenerateBroadcastValue(m.value, p.worker_id, p.room_id, p.goods_name, p.clock_type, p.hand_card, p.type);
  for (const auto& sound : sounds) {
    DirectiveContent d;
    d.command_type = m.command_type;
    d.command = m.command;
    d.value = text;
    d.computer = sound.computer_name;
    d.sound_device = sound.sound_name;
    d.play_type = setup.paly_type;
    d.play_syc = 1;
    d.is_new_interface = 1;
    auto xml = GenerateVoiceXML(d);
    if (!xml) return Fail(Error::Internal("生成xml失败"));
    // One device that cannot be reached must not silence the others.
    if (auto r = send_(*xml); !r) {
      log::Warn("voice announcement not sent", {log::F("device", sound.sound_name), log::Err(r.error().message)});
    }
  }
  return {};
}

}  // namespace spa::voice
