#pragma once
// Reading a request's JSON body with a record reader.
#include <optional>
#include <type_traits>
#include <utility>

#include "core/json.hpp"
#include "http/envelope.hpp"

namespace spa::http {

// The body as read (a function of the JSON object giving a Result or an optional) reads it. A
// body that is not a JSON object, or that read refuses, is answered "请检查参数" and gives nothing.
template <typename Read>
auto ReadJsonBody(AppContext& a, Read&& read)
    -> std::optional<std::remove_cvref_t<decltype(*read(std::declval<const Json&>()))>> {
  Json body = Json::parse(a.C().req().body, nullptr, false);
  if (!body.is_discarded() && body.is_object()) {
    if (auto dto = read(body)) return std::move(*dto);
  }
  a.BadRequest();
  return std::nullopt;
}

}  // namespace spa::http
