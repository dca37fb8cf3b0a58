#pragma once
// What route registrations are given, and the frame's own endpoints (login, users, the log).
// Each area registers its endpoints itself; server_routes.cpp beside main.cpp wires them together.
#include <memory>

#include "app/settings.hpp"
#include "http/router.hpp"
#include "store/database.hpp"

namespace spa::http {

// What handlers are given: the shared database and the read-only settings.
struct ServerEnv {
  std::shared_ptr<store::Database> db;
  app::Settings settings;
  // The MQTT WebSocket bridge's addresses (-wsaddr, -wssaddr), for pages that listen on it.
  std::string ws_addr;
  std::string wss_addr;
};

class LoginCheck;
// The login check of this server, made once: the login and a supervisor's authorization share it.
std::shared_ptr<LoginCheck> MakeLoginCheck(const ServerEnv& env);

// Login, the user list and the log page.
void RegisterAuthRoutes(Group& root, Group& api, std::shared_ptr<const ServerEnv> env,
                        std::shared_ptr<LoginCheck> login);

}  // namespace spa::http
