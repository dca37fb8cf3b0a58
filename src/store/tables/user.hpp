#pragma once
// T_USER: the terminals' users. Passwords and permission texts are stored enciphered.
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "store/database.hpp"

namespace spa::store {

struct Auth {
  std::string user_name;      // F_USERNAME, key
  std::string password;       // F_PASSWORD (enciphered)
  std::string popedom_value;  // F_POPEDOMVALUE (enciphered)
  int useful_state = 0;       // F_USEFULSTATE
  float max_rebate = 0;       // F_CHECKOUTREBATEMAX
  std::string role_name;      // F_ROLENAME
  std::string shop_id;        // F_SHOPID
};

Json ToJson(const Auth& a);

// The user with this name and enciphered password, or the not-found error.
Result<Auth> FindUserByLogin(Database& db, const std::string& user_name, const std::string& enciphered_password);
Result<std::vector<Auth>> ListUsers(Database& db);
Result<void> InsertUser(Database& db, const Auth& a);

}  // namespace spa::store
