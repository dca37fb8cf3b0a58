/*
 * Builds the XML sent to the voice server and the spoken text that goes into it. GenerateVoiceXML
 * and GenerateSRTWaringXML fill the outer envelope, with Base64 content and a new Guid, and ToXml
 * writes it out. A reminder is serialized in two layers: first as its own document, then as the
 * content of the envelope. GenerateBroadcastValue prepares the text of an announcement beforehand.
 */
#include "messaging/voice_xml.hpp"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <pugixml.hpp>
#include <sstream>

#include "core/codec.hpp"

namespace spa::voice {
namespace {

constexpr std::string_view kDeclaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";

// The view is copied into a string because pugixml reads up to a zero byte, which a view need not
// have.
void Child(pugi::xml_node parent, const char* name, std::string_view text) {
  auto node = parent.append_child(name);
  // No text node for an empty value: it is then written as an empty pair <X></X>.
  if (!text.empty()) node.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}
void Child(pugi::xml_node parent, const char* name, int v) { Child(parent, name, std::to_string(v)); }

Result<std::string> Serialize(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, " ", pugi::format_indent | pugi::format_no_declaration | pugi::format_no_empty_element_tags,
           pugi::encoding_utf8);
  if (!out) return Fail(Error::Internal("生成xml失败"));
  // pugixml ends the root with a line break; it is cut so that the text stops at the closing tag.
  std::string body = out.str();
  while (!body.empty() && body.back() == '\n') body.pop_back();
  return std::string(kDeclaration) + body;
}

}  // namespace

std::string NewGuid() {
  // A generator must not be used by two threads at once, so each thread keeps its own instead of
  // taking a lock.
  thread_local boost::uuids::random_generator gen;
  std::string s = boost::uuids::to_string(gen());
  for (auto& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return "{" + s + "}";
}

Result<std::string> ToXml(const VopServiceData& d) {
  pugi::xml_document doc;
  auto root = doc.append_child("VopServiceData");
  Child(root, "Command", d.command);
  Child(root, "Content", d.content);
  Child(root, "Source", d.source);
  Child(root, "Guid", d.guid);
  Child(root, "Computer", d.computer);
  Child(root, "Printer", d.printer);
  Child(root, "SoundDevice", d.sound_device);
  Child(root, "PlaySyc", d.play_syc);
  Child(root, "PlayType", d.play_type);
  Child(root, "IsNewInterface", d.is_new_interface);
  return Serialize(doc);
}

Result<std::string> ToXml(const SmartRemindData& d) {
  pugi::xml_document doc;
  auto root = doc.append_child("SmartRemindData");
  Child(root, "ForwardRoomID", d.forward_room_id);
  Child(root, "RoomID", d.room_id);
  Child(root, "WorkerID", d.worker_id);
  Child(root, "Value", d.value);
  Child(root, "RemindType", d.remind_type);
  return Serialize(doc);
}

Result<std::string> GenerateVoiceXML(const DirectiveContent& d) {
  VopServiceData env;
  env.command = d.command;
  env.content = core::Base64Encode(d.value);
  env.source = 0;
  env.guid = NewGuid();
  env.computer = d.computer;
  env.printer = "";
  env.sound_device = d.sound_device;
  env.play_syc = d.play_syc;
  env.play_type = d.play_type;
  env.is_new_interface = d.is_new_interface;
  return ToXml(env);
}

Result<std::string> GenerateSRTWaringXML(const SmartRemindData& r) {
  auto inner = ToXml(r);
  if (!inner) return Fail(inner.error());
  VopServiceData env;
  env.command = kSmartRemindCommand;
  // Base64 keeps the inner document's tags and declaration out of the outer markup. Fields not set
  // here, such as the computer and the play values, stay empty or 0.
  env.content = core::Base64Encode(*inner);
  env.source = 1;
  env.guid = NewGuid();
  return ToXml(env);
}

std::string NumberToChinese(std::string_view text) {
  static constexpr const char* kDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    // The bytes of multi-byte UTF-8 characters lie outside this range and pass unchanged: "A12"
    // becomes "A一二".
    if (ch >= '0' && ch <= '9') {
      out += kDigits[ch - '0'];
    } else {
      out += ch;
    }
  }
  return out;
}

namespace {
// The searched text must not be empty: find would then match at each position and the loop would
// not end.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();  // never rescan what was put in
  }
}
}  // namespace

std::string GenerateBroadcastValue(std::string_view tmpl, std::string_view worker_id, std::string_view room_id,
                                   std::string_view goods_name, std::string_view clock_type,
                                   std::string_view hand_card, std::string_view type) {
  std::string s(tmpl);
  // The template "[工号]到[房间]" with worker 8 and room 108 gives "8到一零八": the room is spelled out,
  // the worker number keeps its digits.
  ReplaceAll(s, "[房间]", NumberToChinese(room_id));
  ReplaceAll(s, "[工号]", worker_id);
  ReplaceAll(s, "[钟型]", clock_type);
  ReplaceAll(s, "[项目]", goods_name);
  ReplaceAll(s, "[手牌]", hand_card);
  ReplaceAll(s, "[类型]", type);
  return s;
}

}  // namespace spa::voice
