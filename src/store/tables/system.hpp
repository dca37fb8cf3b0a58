#pragma once
// T_SYSTEM: the shop's system values, one row per key.
#include <optional>
#include <string>
#include <vector>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::store {

struct System {
  std::string id;  // the key name
  std::string value;
  std::string remark;
  std::string type;
  std::string version;
  std::optional<core::Datetime> add_date;
};

const Table<System>& SystemTable();
Json ToJson(const System& s);

// F_VALUE of the row with this key, or the not-found error.
Result<std::string> GetValueByID(Db db, const std::string& key);
// Every row, ordered by key.
Result<std::vector<System>> GetAllSystem(Db db);

}  // namespace spa::store
