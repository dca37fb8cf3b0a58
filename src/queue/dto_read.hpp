/*
 * Copies single members of a JSON object into typed variables and checks the user and shop ids.
 * The readers share one contract: true means go on, false means why holds the message, so a caller
 * can stop at the first bad member. The default is whatever the caller put into out beforehand.
 */
#pragma once
// Reading request bodies of the queue's endpoints: members by key, with a Go-like message
// for a member of the wrong kind; a missing or null member keeps its default.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"

namespace spa::queue::dto {

inline std::string Mismatch(const Json& v, const char* key, const char* type) {
  return core::KindMismatch(v, key, type);
}

inline bool Text(const Json& j, const char* key, std::string& out, std::string& why) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  // The comma expression fills why and then yields false; out is left untouched.
  if (!it->is_string()) return why = Mismatch(*it, key, "string"), false;
  out = it->get<std::string>();
  return true;
}

template <typename I>
bool Int(const Json& j, const char* key, I& out, std::string& why) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_number_integer() || it->get<std::int64_t>() != static_cast<I>(it->get<std::int64_t>()))
    return why = Mismatch(*it, key, "int"), false;
  out = static_cast<I>(it->get<std::int64_t>());
  return true;
}

inline bool Number(const Json& j, const char* key, double& out, std::string& why) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  // Integers pass as well, so 3 reads as 3.0.
  if (!it->is_number()) return why = Mismatch(*it, key, "float64"), false;
  out = it->get<double>();
  return true;
}

inline bool Bool(const Json& j, const char* key, bool& out, std::string& why) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_boolean()) return why = Mismatch(*it, key, "bool"), false;
  out = it->get<bool>();
  return true;
}

inline bool Texts(const Json& j, const char* key, std::vector<std::string>& out, std::string& why) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_array()) return why = Mismatch(*it, key, "[]string"), false;
  for (const auto& v : *it) {
    // Elements are appended without clearing out, and those before a bad one stay there. A null
    // element is refused, unlike a null member.
    if (!v.is_string()) return why = Mismatch(v, key, "string"), false;
    out.push_back(v.get<std::string>());
  }
  return true;
}

inline std::size_t RuneCount(std::string_view s) { return core::CharCount(s); }

// userId and shopId: required, at most 50 characters. Empty when they pass.
inline std::string CheckUserShop(const std::string& user_id, const std::string& shop_id) {
  // Only the first failure is reported, userId before shopId.
  if (user_id.empty()) return "userId不能为空";
  if (RuneCount(user_id) > 50) return "userId最多50个字符";
  if (shop_id.empty()) return "shopId不能为空";
  if (RuneCount(shop_id) > 50) return "shopId最多50个字符";
  return "";
}

}  // namespace spa::queue::dto
