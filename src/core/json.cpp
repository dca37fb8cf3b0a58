/*
 * Looks up members of JSON objects and converts JSON numbers and texts leniently. ReadTextMember
 * builds on FindMember, so both treat null like a missing member, and ParseInt hands each kind of
 * value to the matching overload in money.
 */
#include "core/json.hpp"

#include <cctype>
#include <charconv>
#include <cmath>

#include "core/json_member.hpp"
#include "core/money.hpp"

namespace spa::core {

namespace {
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
}  // namespace

// The scan ignoring case runs only when no exact key exists, so an exact key holding null hides a
// differently cased one. The pointer refers into obj and lasts no longer than that element.
const Json* FindMember(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end()) {
    for (auto i = obj.begin(); i != obj.end(); ++i)
      if (SameIgnoringCase(i.key(), key)) {
        it = i;
        break;
      }
  }
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

Result<void> ReadTextMember(const Json& obj, std::string_view key, std::string& out) {
  const Json* v = FindMember(obj, key);
  if (!v || v->is_null()) return {};
  if (!v->is_string()) return Fail(Error::Validation("json: " + std::string(key) + " must be a text"));
  out = v->get<std::string>();
  return {};
}

std::int32_t ParseInt(const Json& v) {
  if (v.is_number_float()) return ParseInt(v.get<double>());
  if (v.is_number_unsigned()) return ParseInt(static_cast<std::int64_t>(v.get<std::uint64_t>()));
  if (v.is_number_integer()) return ParseInt(v.get<std::int64_t>());
  if (v.is_string()) return ParseInt(std::string_view(v.get_ref<const std::string&>()));
  return 0;
}

Json FloatJson(float v) {
  if (!std::isfinite(v)) return Json(nullptr);
  // Whole values are written without a fraction (1, not 1.0), as terminals expect.
  if (v == std::trunc(v) && std::fabs(v) < 1e15f) return Json(static_cast<std::int64_t>(v));
  char buf[32];
  // to_chars writes no terminator, so the text is copied into a string before strtod reads it.
  // 33.3f gives "33.3" and then the double 33.3.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  // Reading the shortest float text as a double keeps its digits when written again.
  return Json(std::strtod(std::string(buf, p).c_str(), nullptr));
}

}  // namespace spa::core
