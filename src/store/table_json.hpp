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

// Appends a field's JSON text to out, as FieldJson(...).dump() writes it, without building
// the JSON value for plain texts and integers.
void AppendFieldJson(std::string& out, const FieldView& v, Kind kind, unsigned flags);

// Appends the rows' JSON array to out, as TableJson(table, rows).dump() writes it: a list
// answered as it stands skips building one JSON object per row.
template <typename T>
void AppendTableJson(std::string& out, const Table<T>& table, const std::vector<T>& rows) {
  out += '[';
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r) out += ',';
    out += '{';
    bool first = true;
    for (const auto& c : table.Columns()) {
      if (!first) out += ',';
      first = false;
      AppendFieldJson(out, &c.json, Kind::kText, 0);
      out += ':';
      AppendFieldJson(out, c.view(rows[r]), c.kind, c.flags);
    }
    out += '}';
  }
  out += ']';
}

template <typename T>
Json TableJson(const Table<T>& table, const std::vector<T>& rows) {
  Json j = Json::array();
  for (const auto& row : rows) j.push_back(TableJson(table, row));
  return j;
}

}  // namespace spa::store
