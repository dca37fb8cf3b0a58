/*
 * Serves the login, the user list and the log view. A login passes through parameter checks, the
 * shared LoginCheck, token making and the permission lookup, in that order, and any step that
 * fails ends the request with a 401. The answer's shape is declared once in AuthInfoRecord, which
 * both writes the reply and describes it to the API reference.
 */
#include "app/log.hpp"
#include "core/cipher.hpp"
#include "core/record.hpp"
#include "http/envelope.hpp"
#include "http/limits.hpp"
#include "http/login_check.hpp"
#include "http/routes.hpp"
#include "http/token.hpp"
#include "store/table_json.hpp"
#include "store/tables/user.hpp"

namespace spa::http {
namespace {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx), so "凯a" is 4 bytes but counts
// 2. The length limits in GetAuth are therefore in characters, not bytes.
std::size_t RuneCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// What a successful login answers.
struct AuthInfo {
  std::string token;
  std::string popedom_value;
  float max_rebate = 0;
};

bool ReadMaxRebate(const Json& v, AuthInfo& out, const std::string& key, std::string& why) {
  // The comma expression stores the reason in why and then returns false, leaving out untouched.
  if (!v.is_number()) return why = core::KindMismatch(v, key, "float32"), false;
  out.max_rebate = v.get<float>();
  return true;
}

// Built on first use and kept for the life of the process, so the reference stays valid for
// handlers and for the route's documentation.
const core::Record<AuthInfo>& AuthInfoRecord() {
  static const core::Record<AuthInfo> r(
      "AuthInfo", {
                      core::Field<&AuthInfo::token>("token"),
                      core::Field<&AuthInfo::popedom_value>("popedomValue"),
                      core::Custom<AuthInfo>("maxRebate", core::DocKind::kNumber, ReadMaxRebate,
                                             [](const AuthInfo& i) { return core::FloatJson(i.max_rebate); }),
                  });
  return r;
}

void GetAuth(Context& c, const ServerEnv& env, LoginCheck& login) {
  AppContext a(c);
  std::string username = c.req().Query("username");
  std::string password = c.req().Query("password");
  // All four rules run before answering, so one request logs each rule it breaks. An empty name
  // breaks only the Required rule, since its length is 0.
  std::vector<std::pair<std::string, std::string>> errors;
  if (username.empty()) errors.emplace_back("username.Required.", "Can not be empty");
  if (RuneCount(username) > 50) errors.emplace_back("username.MaxSize.", "Maximum size is 50");
  if (password.empty()) errors.emplace_back("password.Required.", "Can not be empty");
  if (RuneCount(password) > 50) errors.emplace_back("password.MaxSize.", "Maximum size is 50");
  if (!errors.empty()) {
    MarkErrors(errors);
    a.Response(401, kInvalidParams, nullptr);
    return;
  }
  auto user = login.Check(a.ServiceName(), username, password);
  // A failed check, a failed token and a failed permission lookup all give the same code with an
  // empty object, so the client cannot tell them apart.
  if (!user) {
    a.Response(401, kErrorAuthCheckTokenFail, Json::object());
    return;
  }
  auto token = GenerateToken(username, env.settings.app.jwt_secret);
  if (!token) {
    a.Response(401, kErrorAuthCheckTokenFail, Json::object());
    return;
  }
  auto popedom = login.Permissions(*user);
  if (!popedom) {
    a.Response(401, kErrorAuthCheckTokenFail, Json::object());
    return;
  }
  a.Response(200, kSuccess, AuthInfoRecord().Write(AuthInfo{*token, *popedom, user->max_rebate}));
}

void GetAuthAll(Context& c, const ServerEnv& env) {
  AppContext a(c);
  auto users = store::ListUsers(*env.db);
  if (!users) {
    a.Fail(users.error());
    return;
  }
  std::string list;
  // 200 bytes a user is only an estimate to save reallocations; a longer list still grows as
  // needed.
  list.reserve(users->size() * 200);
  // The rows are written straight to JSON text and sent through ResponseText, which avoids
  // building a Json tree for the whole table.
  store::AppendTableJson(list, store::UserTable(), *users);
  a.ResponseText(200, kSuccess, list);
}

void ShowLogs(Context& c) {
  std::string text = "Hello 凯沃服务器 版本" + std::string(kClientVersion) + " \n";
  text += log::GetLastLines(500);
  c.reply().Write(200, "text/plain; charset=utf-8", std::move(text));
}

}  // namespace

std::shared_ptr<LoginCheck> MakeLoginCheck(const ServerEnv& env) {
  // If the settings cannot be read as limits, the defaults of LoginLimits apply here instead of an
  // error.
  auto limits = LoginLimitsFromSettings(env.settings);  // checked at start
  return std::make_shared<LoginCheck>(env.db, env.settings.app.app_secret, limits ? *limits : LoginLimits{});
}

void RegisterAuthRoutes(Group& root, Group& api, std::shared_ptr<const ServerEnv> env,
                        std::shared_ptr<LoginCheck> login) {
  // The handlers capture the shared pointers by value, so env and login live as long as the routes
  // do. Every /auth request uses the same LoginCheck object.
  root.GET("/auth",
           Doc("authService.Check").Query({"username", "password"}).Answers(One(AuthInfoRecord().Doc())),
           [env, login](Context& c) { GetAuth(c, *env, *login); });
  root.GET("/logs",
           Doc("logService.ShowLogs").Media("text/plain").Summary("The server's version and its last 500 log lines."),
           [](Context& c) { ShowLogs(c); });
  api.GET("/auth-all", Doc("authService.GetAll").Answers(ListOf(store::UserTable().Doc())),
          [env](Context& c) { GetAuthAll(c, *env); });
}

}  // namespace spa::http
