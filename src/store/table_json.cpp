/*
 * Turns field views into JSON, either as a Json value (FieldJson) or as text appended straight to
 * a string (AppendFieldJson). The second writes nulls, integers, whole floats and plain ASCII
 * texts by hand and hands the rest to FieldJson and its dump. A change to how FieldJson shows a
 * value must therefore be matched in those shortcuts.
 */
#include "store/table_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace spa::store {

std::string Rfc3339(core::WallTime t) {
  using namespace std::chrono;
  std::string out = core::FormatDate(t) + "T" + core::FormatTimeOfDay(t);
  auto ns = (t - floor<seconds>(t)).count();
  if (ns > 0) {
    char buf[32];
    // Padding to nine digits keeps leading zeros: 5000000 becomes .005000000 and is trimmed to
    // .005. As ns is above zero, trimming stops at a non-zero digit and never reaches the point.
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(ns));
    std::string frac = buf;
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  // Stored date-times carry no zone; like the shop's other software we read them as UTC.
  return out + "Z";
}

Json FieldJson(const FieldView& v, Kind kind, unsigned flags) {
  return std::visit(
      [&](const auto& x) -> Json {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<X, const std::string*>) {
          return *x;
        } else if constexpr (std::is_same_v<X, float>) {
          return core::FloatJson(x);
        } else if constexpr (std::is_same_v<X, core::WallTime>) {
          if (flags & kRfc3339) return Rfc3339(x);
          switch (kind) {
            case Kind::kLocalDatetime: return core::LocalDatetime(x).String();
            case Kind::kDate: return core::Date(std::chrono::floor<std::chrono::days>(x)).String();
            default: return core::Datetime(x).String();
          }
        } else {
          return x;
        }
      },
      v);
}

namespace {
// Printable ASCII needs no escapes: written as it is, in quotes.
bool AppendIfPlain(std::string& out, const std::string& text) {
  // The unsigned type makes UTF-8 bytes compare as 0x80 and above instead of negative. Nothing is
  // appended until the whole text has passed, so after a false result the caller can still write
  // it another way.
  for (unsigned char ch : text) {
    if (ch < 0x20 || ch >= 0x7f || ch == '"' || ch == '\\') return false;
  }
  out += '"';
  out += text;
  out += '"';
  return true;
}

void AppendInteger(std::string& out, std::int64_t n) {
  // The longest 64-bit integer takes 20 characters with its sign, so the conversion cannot run out
  // of room.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, end);
}
}  // namespace

void AppendFieldJson(std::string& out, const FieldView& v, Kind kind, unsigned flags) {
  // The common forms are written here; anything else goes through the JSON writer.
  if (std::holds_alternative<std::monostate>(v)) {
    out += "null";
    return;
  }
  if (const auto* text = std::get_if<const std::string*>(&v)) {
    if (AppendIfPlain(out, **text)) return;
  } else if (const auto* number = std::get_if<std::int64_t>(&v)) {
    return AppendInteger(out, *number);
  } else if (const auto* f = std::get_if<float>(&v)) {
    // A whole value is written as an integer (as core::FloatJson gives it).
    if (std::isfinite(*f) && *f == std::trunc(*f) && std::fabs(*f) < 1e15f) {
      // 12.0 is written as 12, while 12.5 goes on to the JSON writer; the size limit keeps this
      // cast within 64 bits.
      return AppendInteger(out, static_cast<std::int64_t>(*f));
    }
  } else if (std::holds_alternative<core::WallTime>(v)) {
    Json text = FieldJson(v, kind, flags);
    if (text.is_string() && AppendIfPlain(out, text.get_ref<const std::string&>())) return;
    out += text.dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  // Reached by doubles, by other floats and by texts that need escapes or hold non-ASCII bytes.
  // The replace handler substitutes invalid UTF-8, where the default one would throw.
  out += FieldJson(v, kind, flags).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace spa::store
