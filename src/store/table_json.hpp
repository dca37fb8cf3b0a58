#pragma once
// The JSON form of declared tables: one key per column, in declaration order.
#include <vector>

#include "core/json.hpp"
#include "store/table.hpp"

namespace spa::store {

// A field in its JSON form: texts and numbers as they are, 32-bit floats as their shortest
// text, date-times in their type's form (or RFC 3339 with kRfc3339), null for NULL.
Json FieldJson(const FieldView& v, Kind kind, unsigned flags);
// 2019-05-01T13:45:00Z (the fraction, when there is one, without trailing zeros).
std::string Rfc3339(core::WallTime t);

template <typename T>
Json TableJson(const Table<T>& table, const T& row) {
  Json j = Json::object();
  for (const auto& c : table.Columns()) j[c.json] = FieldJson(c.view(row), c.kind, c.flags);
  return j;
}

template <typename T>
Json TableJson(const Table<T>& table, const std::vector<T>& rows) {
  Json j = Json::array();
  for (const auto& row : rows) j.push_back(TableJson(table, row));
  return j;
}

}  // namespace spa::store
