/*
 * Turns parameter texts into typed fields and typed fields into JSON values, the overload being
 * picked by the field's type. Number texts go through one strict reader that writes its target
 * only on success.
 */
#include "store/parameter_binding.hpp"

#include <charconv>

namespace spa::store::param {
namespace {

// Numbers are read whole: an optional sign, then the number and nothing else.
template <typename N>
bool ReadNumber(std::string_view text, N& out) {
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    // from_chars takes a leading minus itself, so without this check "+-5" would be read as -5.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) return false;
  }
  if (text.empty()) return false;
  N v{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = v;
  return true;
}

}  // namespace

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string LowerFirst(std::string_view s) {
  std::string key(s);
  if (!key.empty() && key[0] >= 'A' && key[0] <= 'Z') key[0] = static_cast<char>(key[0] - 'A' + 'a');
  return key;
}

void Bind(std::string& field, const std::string& value) { field = value; }
// Any other text, "true" or an empty one included, sets the field to false instead of leaving it
// alone.
void Bind(bool& field, const std::string& value) { field = value == "1"; }
void Bind(int& field, const std::string& value) { ReadNumber(value, field); }
void Bind(float& field, const std::string& value) { ReadNumber(value, field); }

Json ValueJson(const std::string& v) { return v; }
Json ValueJson(bool v) { return v; }
Json ValueJson(int v) { return v; }
Json ValueJson(float v) { return core::FloatJson(v); }

}  // namespace spa::store::param
