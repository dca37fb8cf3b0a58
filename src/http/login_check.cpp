/*
 * Looks up a user by name and enciphered password and tells the throttle how it went. Check asks
 * the throttle first, so a locked name never reaches the database, and then reports a miss as a
 * failure or a hit as a success. Permissions deciphers the user's permission text with the same
 * secret.
 */
#include "http/login_check.hpp"

#include "app/log.hpp"
#include "core/cipher.hpp"

namespace spa::http {

LoginCheck::LoginCheck(std::shared_ptr<store::Database> db, std::string app_secret, LoginLimits limits)
    : db_(std::move(db)), app_secret_(std::move(app_secret)), throttle_(limits) {}

Result<store::Auth> LoginCheck::Check(std::string_view label, const std::string& username,
                                      const std::string& password) {
  switch (throttle_.Check(username)) {
    case LoginThrottle::Verdict::kAllowed: break;
    case LoginThrottle::Verdict::kRefused:
      log::Warn(label, {log::F("msg", "密码错误次数过多, 暂停登录"), log::F("username", username)});
      [[fallthrough]];
    case LoginThrottle::Verdict::kRefusedQuiet: return Fail(Error::Conflict("密码错误次数过多, 暂停登录"));
  }
  core::TextCipher cipher(app_secret_);
  // The shop's software stores the password enciphered together with the user name.
  auto enc = cipher.EncryStr(password + username);
  if (!enc) return Fail(Error::Internal("the password cannot be enciphered"));
  auto user = store::FindUserByLogin(*db_, username, *enc);
  if (!user) {
    // Only a not-found result counts as a wrong password; another error, such as a failed read,
    // must not push a name toward its lock.
    if (user.error().IsNotFound()) throttle_.Failed(username);
    return Fail(user.error());
  }
  throttle_.Succeeded(username);
  return user;
}

Result<std::string> LoginCheck::Permissions(const store::Auth& user) const {
  core::TextCipher cipher(app_secret_);
  auto clear = cipher.DecryStr(user.popedom_value);
  if (!clear) return Fail(Error::Internal("the permission text cannot be deciphered"));
  return *clear;
}

}  // namespace spa::http
