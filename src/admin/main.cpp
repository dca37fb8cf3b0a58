// spa-admin: small operator tasks on a shop's deployment, run in the directory that holds
// System.ini and Deploy.ini.
//   spa-admin encrypt TEXT              enciphers TEXT with AppSecret (for System.ini and T_USER)
//   spa-admin decrypt HEX               deciphers it again
//   spa-admin add-user NAME PASSWORD PERMISSIONS [SHOP] [MAXREBATE]
//                                       adds a terminal user to the configured database
//   spa-admin openapi                   prints the HTTP API reference (OpenAPI 3.1), as the
//                                       server serves it at /openapi.json
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings.hpp"
#include "core/cipher.hpp"
#include "http/openapi.hpp"
#include "http/routes.hpp"
#include "server_routes.hpp"
#include "store/database.hpp"
#include "store/tables/user.hpp"

namespace {

int Usage() {
  std::fputs(
      "usage:\n"
      "  spa-admin encrypt TEXT\n"
      "  spa-admin decrypt HEX\n"
      "  spa-admin add-user NAME PASSWORD PERMISSIONS [SHOP] [MAXREBATE]\n"
      "  spa-admin openapi\n",
      stderr);
  return 2;
}

int Die(const std::string& why) {
  std::fprintf(stderr, "spa-admin: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace spa;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args[0] == "openapi" && args.size() == 1) {
    // The route table alone: no settings and no database are needed to describe it.
    auto router = server::BuildRouter(std::make_shared<http::ServerEnv>());
    std::string doc = http::OpenApiDocument(*router);
    std::fwrite(doc.data(), 1, doc.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
  }
  app::Settings settings;
  if (auto r = app::LoadDeployIni("./Deploy.ini", settings); !r) return Die(r.error().message);
  if (auto r = app::CheckDeploySecrets(settings.app); !r) return Die(r.error().message);
  core::TextCipher cipher(settings.app.app_secret);
  const std::string& cmd = args[0];
  if ((cmd == "encrypt" || cmd == "decrypt") && args.size() == 2) {
    auto out = cmd == "encrypt" ? cipher.EncryStr(args[1]) : cipher.DecryStr(args[1]);
    if (!out) return Die(out.error().message);
    std::printf("%s\n", out->c_str());
    return 0;
  }
  if (cmd == "add-user" && args.size() >= 4 && args.size() <= 6) {
    if (auto r = app::LoadSystemIni("./System.ini", settings); !r) return Die(r.error().message);
    app::DecryDBConnInfo(settings.database, settings.app);
    auto db = store::Database::Open(settings.database);
    if (!db) return Die(db.error().message);
    store::Auth user;
    user.user_name = args[1];
    auto password = cipher.EncryStr(args[2] + args[1]);
    auto popedom = cipher.EncryStr(args[3]);
    if (!password || !popedom) return Die("the password or permissions cannot be enciphered");
    user.password = *password;
    user.popedom_value = *popedom;
    user.useful_state = 1;
    user.shop_id = args.size() > 4 ? args[4] : "";
    user.max_rebate = args.size() > 5 ? std::strtof(args[5].c_str(), nullptr) : 1.0f;
    user.role_name = "管理员";
    if (auto r = store::InsertUser(**db, user); !r) return Die(r.error().message);
    std::printf("user %s added\n", user.user_name.c_str());
    return 0;
  }
  return Usage();
}
