// spa-server: the shop's back-office server. This file is the start-up sequence only.
#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

#include "app/flags.hpp"
#include "app/log.hpp"
#include "app/process.hpp"
#include "app/settings.hpp"
#include "app/tasks.hpp"
#include "bill/room_generate_service.hpp"
#include "checkout/online_pay_routes.hpp"
#include "cloud/error_report.hpp"
#include "cloud/time_task.hpp"
#include "cloud/transfer.hpp"
#include "cloud/update.hpp"
#include "http/envelope.hpp"
#include "http/limits.hpp"
#include "http/routes.hpp"
#include "http/server.hpp"
#include "queue/worker_queue_service.hpp"
#include "messaging/async_task_service.hpp"
#include "messaging/mqtt.hpp"
#include "messaging/voice.hpp"
#include "server_routes.hpp"
#include "store/database.hpp"

namespace {
// One network thread. It only moves bytes (parsing, routing, the answers' text); everything
// slow runs on the workers. A second thread on the same io_context made every completion
// and every hand-back from a worker take the context's lock and wake the other thread, and
// cost more CPU per request than it won: one thread answers far more requests than a shop's
// terminals send, and leaves the other processors to the workers.
constexpr int kNetworkThreads = 1;
constexpr int kWorkerThreads = 8;

// Runs the server until the process is stopped (a signal, the console, the service manager).
int Serve(const spa::app::Flags& flags) {
  using namespace spa;
  // 2. Deployment settings and the error-report client.
  app::Settings settings;
  auto deploy = app::LoadDeployIni("./Deploy.ini", settings);
  bool reports_ok = deploy && cloud::InitErrorReports(settings.app.error_report_dsn, std::string(http::kClientVersion));

  // 3. The logger, with its limits from Deploy.ini [Log].
  auto log_options = log::LogOptionsFrom(settings);
  if (log_options) log::SetOptions(*log_options);
  if (!log::InitLogger(flags.debug)) return 1;
  // 4.
  log::Info("==========客户端版本号：" + std::string(http::kClientVersion));
  if (!deploy) log::Fatal("打开Deploy.ini出错:" + deploy.error().message);
  if (!log_options) log::Fatal(log_options.error().message);
  if (!reports_ok) log::Warn("ErrorReportDsn cannot be read; error reports are off");

  // 5. System.ini, then the secrets it needs.
  if (auto r = app::LoadSystemIni("./System.ini", settings); !r) log::Fatal("打开system.ini出错:" + r.error().message);
  if (auto r = app::CheckDeploySecrets(settings.app); !r) log::Fatal(r.error().message);
  auto mqtt_options = mqtt::OptionsFromFlags(flags, settings.mqtt.server_port);
  if (auto r = mqtt::ApplyDeployLimits(mqtt_options, settings); !r) log::Fatal(r.error());

  auto http_limits = http::HttpLimitsFromSettings(settings);
  if (!http_limits) log::Fatal(http_limits.error().message);
  if (auto r = http::LoginLimitsFromSettings(settings); !r) log::Fatal(r.error().message);
  if (auto r = checkout::OnlinePayWatchLimit(settings); !r) log::Fatal(r.error().message);

  // 6. Database credentials.
  app::DecryDBConnInfo(settings.database, settings.app);

  // 7. The database pool.
  auto db = store::Database::Open(settings.database);
  if (!db) log::Fatal("连接不到本地数据库服务器: " + db.error().message);

  app::StartWorkers(kWorkerThreads);
  boost::asio::io_context io(kNetworkThreads);
  auto work = boost::asio::make_work_guard(io);

  // 8. The MQTT broker (notices to terminals); it also owns the exit on a signal.
  mqtt::StartMqtt(io, mqtt_options);
  // 9. The voice-server client (announcements and in-room reminders).
  voice::NewClient(io, settings.tcp.host, settings.tcp.port);

  // 9b. Change notices: the room board (regenerated one run at a time per shop), the queue
  // update (its service is installed with the queue routes) and the immediate room notice.
  auto publish = [](std::string_view topic, std::string_view payload) { mqtt::PublishOnce(topic, payload); };
  auto spawn = [](std::function<void()> f) { app::Go(std::move(f)); };
  bill::InstallRoomGenerateService(std::make_shared<bill::RoomGenerateService>(*db, spawn, publish));
  messaging::InstallAsyncTaskService(std::make_shared<messaging::AsyncTaskService>(messaging::AsyncTaskService::Work{
      .regenerate_board = bill::StartRoomStateRegeneration,
      .update_queue = queue::StartWorkerQueueUpdate,
      .publish = publish,
      .spawn = spawn,
  }));

  // 10. The timed task registry and the version check (one check now, then on schedule).
  cloud::SetDefaultCaFile(app::IniValue(settings.deploy, "Cloud", "CaFile"));
  cloud::GetTimeTaskIns();
  app::Go([&settings, db = *db, debug = flags.debug] {
    cloud::UpdateVerAddTask(debug, settings, db, std::string(http::kClientVersion));
  });

  // 11. The router.
  auto env = std::make_shared<http::ServerEnv>(http::ServerEnv{*db, settings, flags.wsaddr, flags.wssaddr});
  auto router = server::BuildRouter(env);
  // Online payments that were being followed when the server stopped.
  app::Go([env] { checkout::ResumeOnlinePayments(*env); });
  for (const auto& line : router->Describe()) std::printf("[HTTP-debug] %s\n", line.c_str());
  std::fflush(stdout);

  // 12, 13. Serve the API.
  std::string address = ":" + std::to_string(settings.http.port);
  log::Info("        ----------HTTP服务已启动 端口:" + address);
  http::Server server(io, router, *http_limits);
  if (auto r = server.Listen(settings.http.port); !r) log::Fatal("程序已经在本机运行，请勿重复运行！" + r.error().message);

  std::vector<std::thread> threads;
  for (int i = 1; i < kNetworkThreads; ++i) threads.emplace_back([&io] { io.run(); });
  io.run();
  for (auto& t : threads) t.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace spa;
  app::PrepareConsole();
  // 1. The command line.
  std::vector<std::string> args(argv + 1, argv + argc);
  auto parsed = app::ParseFlags(args, argc > 0 ? argv[0] : "spa-server");
  if (parsed.exit_code >= 0) {
    std::fputs(parsed.message.c_str(), stderr);
    return parsed.exit_code;
  }
  const app::Flags& flags = parsed.flags;

  // The Windows service: registered or removed from the command line, started by the manager.
  if (flags.service == "install" || flags.service == "uninstall") {
    auto done = flags.service == "install" ? app::InstallService() : app::UninstallService();
    std::fprintf(done ? stdout : stderr, "%s\n", done ? done->c_str() : done.error().message.c_str());
    return done ? 0 : 1;
  }
  if (flags.service == "run") return app::RunAsService([&flags] { return Serve(flags); });
  return Serve(flags);
}
