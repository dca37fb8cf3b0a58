#include "core/json.hpp"

#include <charconv>
#include <cmath>

#include "core/money.hpp"

namespace spa::core {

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
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  // Reading the shortest float text as a double keeps its digits when written again.
  return Json(std::strtod(std::string(buf, p).c_str(), nullptr));
}

}  // namespace spa::core
