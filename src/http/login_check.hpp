#pragma once
// The check of a user name and password against T_USER, shared by the login and by a
// supervisor's authorization on a terminal, with one throttle of wrong passwords for both:
// guesses through either path count against the same name.
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "http/limits.hpp"
#include "http/login_throttle.hpp"
#include "store/database.hpp"
#include "store/tables/user.hpp"

namespace spa::http {

class LoginCheck {
 public:
  LoginCheck(std::shared_ptr<store::Database> db, std::string app_secret, LoginLimits limits);

  // The user with this name and password. A wrong password (counted by the throttle) is a
  // not-found error and a locked name a conflict error; a failed read or cipher is its own
  // error. The first refusal of a lock is logged under label. The password is never logged
  // and never part of an error text.
  Result<store::Auth> Check(std::string_view label, const std::string& username, const std::string& password);

  // The user's permission text in clear.
  Result<std::string> Permissions(const store::Auth& user) const;

 private:
  std::shared_ptr<store::Database> db_;
  std::string app_secret_;
  LoginThrottle throttle_;
};

}  // namespace spa::http
