// Start-up of the version check: reads the deployment's [Cloud] settings, checks once at
// once and then on the timed task registry.
#include <chrono>
#include <cstdio>

#include "app/log.hpp"
#include "app/self_file.hpp"
#include "app/settings.hpp"
#include "app/tasks.hpp"
#include "cloud/time_task.hpp"
#include "cloud/transfer.hpp"
#include "cloud/update.hpp"
#include "store/database.hpp"
#include "store/tables/system.hpp"

namespace spa::cloud {

void UpdateVerAddTask(bool debug, const app::Settings& settings, std::shared_ptr<store::Database> db,
                      std::string client_version) {
  auto started = std::chrono::steady_clock::now();
  std::string base = app::IniValue(settings.deploy, "Cloud", "VersionUrl");
  while (!base.empty() && base.back() == '/') base.pop_back();
  // In debug mode an empty base is no obstacle, because the query then goes to the local address;
  // otherwise no updater is built and neither the first nor the periodic check is set up.
  if (!debug && base.empty()) {
    log::Info("软件更新任务未开启: Deploy.ini [Cloud] VersionUrl 为空");
    return;
  }
  auto exe = app::ExecutablePath();
  if (!exe) {
    log::Error("软件更新任务未开启", {log::Err(exe.error().message)});
    return;
  }
  UpdateConfig c;
  c.query_address = VersionQueryAddress(debug, base);
  c.token = app::IniValue(settings.deploy, "Cloud", "VersionToken");
  c.ca_file = app::IniValue(settings.deploy, "Cloud", "CaFile");
  c.client_version = std::move(client_version);
  c.executable = *exe;
  // The lambda holds its own shared pointer, so the database lives at least as long as the
  // updater. The tenant is read when the lambda is called, not at start-up.
  c.read_tenant = [db]() -> Result<std::string> { return store::GetValueByID(*db, "TenantID"); };
  auto updater = std::make_shared<Updater>(std::move(c));  // kept by the periodic job

  // This first run and the periodic job share one Updater, and with it updating_ and installed_.
  // With an updater each, neither would know of the other's running update or of the versions it
  // has installed.
  app::Go([updater] { updater->RunCheck(); });
  auto every = debug ? std::chrono::milliseconds(std::chrono::seconds(15))
                     : std::chrono::milliseconds(std::chrono::minutes(30));
  GetTimeTaskIns().AddTask("UpdateVersion", every, [updater] { updater->RunCheck(); });

  auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  char text[64];
  std::snprintf(text, sizeof text, "%.3fms", took);
  log::Info(std::string("----------软件更新任务已开启 耗时:") + text);
}

}  // namespace spa::cloud
