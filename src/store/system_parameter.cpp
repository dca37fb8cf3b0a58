#include "store/system_parameter.hpp"

#include <charconv>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace spa::store {
namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string JsonKey(std::string_view name) {
  std::string key(name);
  if (!key.empty() && key[0] >= 'A' && key[0] <= 'Z') key[0] = static_cast<char>(key[0] - 'A' + 'a');
  return key;
}

// Numbers are read whole: an optional sign, then the number and nothing else.
template <typename N>
bool ReadNumber(std::string_view text, N& out) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) return false;
  }
  if (text.empty()) return false;
  N v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = v;
  return true;
}

void BindValue(std::string& field, const std::string& value) { field = value; }
void BindValue(bool& field, const std::string& value) { field = value == "1"; }
void BindValue(int& field, const std::string& value) { ReadNumber(value, field); }
void BindValue(float& field, const std::string& value) { ReadNumber(value, field); }

Json FieldJson(const std::string& v) { return v; }
Json FieldJson(bool v) { return v; }
Json FieldJson(int v) { return v; }
Json FieldJson(float v) { return core::FloatJson(v); }

std::mutex g_mu;
SystemParameterDTO g_parameter;

}  // namespace

void BindSystemParameter(SystemParameterDTO& p, const std::vector<System>& rows) {
  std::unordered_map<std::string, const System*> first;
  for (const auto& row : rows) first.try_emplace(Upper(row.id), &row);
  auto find = [&](std::string_view name) -> const System* {
    auto it = first.find(Upper(name));
    return it == first.end() ? nullptr : it->second;
  };
#define SPA_FIELD(name, member, type) \
  if (const System* row = find(#name)) BindValue(p.member, row->value);
  SPA_SYSTEM_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
}

SystemParameterDTO InitSystemParameter(const std::vector<System>& rows) {
  std::lock_guard lk(g_mu);
  BindSystemParameter(g_parameter, rows);
  return g_parameter;
}

SystemParameterDTO CurrentSystemParameter() {
  std::lock_guard lk(g_mu);
  return g_parameter;
}

Json ToJson(const SystemParameterDTO& p) {
  static const std::vector<std::string>& names = SystemParameterNames();
  Json j = Json::object();
  size_t i = 0;
#define SPA_FIELD(name, member, type) j[JsonKey(names[i++])] = FieldJson(p.member);
  SPA_SYSTEM_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
  return j;
}

const std::vector<std::string>& SystemParameterNames() {
  static const std::vector<std::string> names = {
#define SPA_FIELD(name, member, type) #name,
      SPA_SYSTEM_PARAMETER_FIELDS(SPA_FIELD)
#undef SPA_FIELD
  };
  return names;
}

}  // namespace spa::store
