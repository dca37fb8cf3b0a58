/*
 * Maps T_USER to Auth and finds, lists and adds users, passing enciphered fields through unchanged
 * in both directions.
 */
#include "store/tables/user.hpp"

#include "store/table_json.hpp"

namespace spa::store {

const Table<Auth>& UserTable() {
  static const Table<Auth> t("T_USER", {
      Col<&Auth::user_name>("F_USERNAME", "userName", kKey),
      Col<&Auth::password>("F_PASSWORD", "password", kNullable),
      Col<&Auth::popedom_value>("F_POPEDOMVALUE", "popedomValue", kNullable | kLongText),
      Col<&Auth::useful_state>("F_USEFULSTATE", "usefulState"),
      Col<&Auth::max_rebate>("F_CHECKOUTREBATEMAX", "maxRebate"),
      Col<&Auth::role_name>("F_ROLENAME", "roleName", kNullable),
      Col<&Auth::shop_id>("F_SHOPID", "shopId", kNullable),
  });
  return t;
}

Json ToJson(const Auth& a) { return TableJson(UserTable(), a); }

// The database compares the stored text, so the caller must encipher the password exactly as it
// was when saved. An unknown name and a wrong password give the same not-found error.
Result<Auth> FindUserByLogin(Db db, const std::string& user_name, const std::string& enciphered_password) {
  return UserTable().SelectFirst(db, "WHERE F_USERNAME = :u AND F_PASSWORD = :p ORDER BY F_USERNAME", user_name,
                                 enciphered_password);
}

Result<std::vector<Auth>> ListUsers(Db db) { return UserTable().List(db); }

// The caller enciphers password and popedom_value beforehand.
Result<void> InsertUser(Db db, const Auth& a) { return UserTable().Insert(db, a); }

}  // namespace spa::store
