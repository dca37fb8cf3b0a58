#pragma once
// Binding named parameter rows (T_SYSTEM, T_WORKERQUEUEPARAMETER) onto flat records:
// a field takes the first row whose key equals its name ignoring case; texts as they
// are, numbers only when the text is one (otherwise the field keeps its value), yes/no
// fields yes exactly for "1".
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.hpp"

namespace spa::store::param {

std::string Upper(std::string_view s);
// IsPriorCheckout -> isPriorCheckout
std::string LowerFirst(std::string_view s);

void Bind(std::string& field, const std::string& value);
void Bind(bool& field, const std::string& value);
void Bind(int& field, const std::string& value);
void Bind(float& field, const std::string& value);

Json ValueJson(const std::string& v);
Json ValueJson(bool v);
Json ValueJson(int v);
Json ValueJson(float v);

// The first row, in read order, for each upper-cased key.
template <typename Row>
std::unordered_map<std::string, const Row*> FirstByName(const std::vector<Row>& rows, std::string Row::*key) {
  std::unordered_map<std::string, const Row*> first;
  for (const auto& row : rows) first.try_emplace(Upper(row.*key), &row);
  return first;
}

}  // namespace spa::store::param
