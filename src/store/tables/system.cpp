/*
 * Maps T_SYSTEM rows to System and reads them by key or all together, with the same mapping
 * driving the JSON form.
 */
#include "store/tables/system.hpp"

#include "store/table_json.hpp"

namespace spa::store {

const Table<System>& SystemTable() {
  static const Table<System> t("T_SYSTEM", {
      Col<&System::id>("F_ID", "id", kKey),
      Col<&System::value>("F_VALUE", "value", kNullable),
      Col<&System::remark>("F_REMARK", "remark", kNullable),
      Col<&System::type>("F_TYPE", "type", kNullable),
      Col<&System::version>("F_VERSION", "version", kNullable),
      Col<&System::add_date>("F_ADDDATE", "addDate", kRfc3339),
  });
  return t;
}

Json ToJson(const System& s) { return TableJson(SystemTable(), s); }

Result<std::string> GetValueByID(Db db, const std::string& key) {
  auto row = SystemTable().Get(db, key);
  if (!row) return Fail(row.error());
  // A member of a local is not moved implicitly; without std::move the string would be copied.
  return std::move(row->value);
}

Result<std::vector<System>> GetAllSystem(Db db) { return SystemTable().List(db); }

}  // namespace spa::store
