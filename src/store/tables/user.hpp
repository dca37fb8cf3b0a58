#pragma once
// T_USER: the terminals' users. Passwords and permission texts are stored enciphered.
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "store/table.hpp"

namespace spa::store {

struct Auth {
  std::string user_name;      // key
  std::string password;       // enciphered
  std::string popedom_value;  // enciphered
  int useful_state = 0;
  float max_rebate = 0;
  std::string role_name;
  std::string shop_id;
};

const Table<Auth>& UserTable();
Json ToJson(const Auth& a);

// The user with this name and enciphered password, or the not-found error.
Result<Auth> FindUserByLogin(Db db, const std::string& user_name, const std::string& enciphered_password);
Result<std::vector<Auth>> ListUsers(Db db);
Result<void> InsertUser(Db db, const Auth& a);

}  // namespace spa::store
