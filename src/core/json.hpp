#pragma once
// JSON helpers (nlohmann ordered_json: key order is part of the wire format).
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/datetime.hpp"

namespace spa {
using Json = nlohmann::ordered_json;
}

namespace spa::core {

// Lenient integer of any JSON value (numbers, numeric texts; anything else gives 0).
std::int32_t ParseInt(const Json& v);

// Shortest text that reads back as the same 32-bit float (33.3, not 33.29999923706055).
Json FloatJson(float v);

// Reads an optional date-time value: null or missing leaves it empty; a string is read in
// the type's form; anything else is an error.
template <typename T>
Result<std::optional<T>> ReadOptional(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::optional<T>{};
  if (!it->is_string()) return Fail(Error::Validation(std::string(key) + ": not a string"));
  auto v = T::Parse(it->template get_ref<const std::string&>());
  if (!v) return Fail(v.error());
  return std::optional<T>(*v);
}

template <typename T>
Json WriteOptional(const std::optional<T>& v) {
  return v ? Json(v->String()) : Json(nullptr);
}

}  // namespace spa::core
