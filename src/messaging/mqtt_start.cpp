// Start-up of the notice broker: profile, signals, WebSocket listeners, the TCP listener.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/flags.hpp"
#include "app/log.hpp"
#include "app/process.hpp"
#include "messaging/mqtt.hpp"

#ifdef SPA_HAVE_PROFILER
#include <gperftools/profiler.h>
#endif

namespace spa::mqtt {

namespace asio = boost::asio;

namespace {

// Made once and kept for the life of the process, so PublishOnce never races a destructor.
std::atomic<Broker*> g_broker{nullptr};
std::atomic<bool> g_profiling{false};

// The names Go gives these signals; operators know the log lines by them.
std::string SignalName(int sig) {
  switch (sig) {
    case SIGINT: return "interrupt";
    case SIGTERM: return "terminated";
    default: return "signal " + std::to_string(sig);
  }
}

bool StartProfile(const std::string& path) {
#ifdef SPA_HAVE_PROFILER
  return ProfilerStart(path.c_str()) != 0;
#else
  // Without the profiler library the file is still created, so a bad path fails the same way.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fclose(f);
  return true;
#endif
}

void StopProfile() {
#ifdef SPA_HAVE_PROFILER
  ProfilerStop();
#endif
}

// The clean stop, for a signal and for the console's or the service manager's requests alike.
[[noreturn]] void Shutdown(Broker* broker, std::string_view reason) {
  log::Error("Existing due to trapped signal; " + std::string(reason));
  if (g_profiling.exchange(false)) {
    log::Info("Stopping profile");
    StopProfile();
  }
  broker->Close();
  // Other threads are still running: skip static destructors, which could race with them.
  std::fflush(nullptr);
  app::BeforeExit(0);
  std::_Exit(0);
}

std::uint16_t ParsePort(const std::string& text) {
  try {
    std::size_t used = 0;
    int v = std::stoi(text, &used);
    if (used == text.size() && v >= 0 && v <= 65535) return static_cast<std::uint16_t>(v);
  } catch (...) {
  }
  return 0;
}

}  // namespace

BrokerOptions OptionsFromFlags(const app::Flags& flags, std::string server_port) {
  BrokerOptions o;
  o.port = server_port.empty() ? "2883" : std::move(server_port);
  o.keepalive = flags.keepalive;
  o.connect_timeout = flags.connecttimeout;
  o.ack_timeout = flags.acktimeout;
  o.retries = flags.retries;
  o.auth = flags.auth;
  o.sessions = flags.sessions;
  o.topics = flags.topics;
  o.cpuprofile = flags.cpuprofile;
  o.ws_addr = flags.wsaddr;
  o.wss_addr = flags.wssaddr;
  o.wss_cert_path = flags.wsscertpath;
  o.wss_key_path = flags.wsskeypath;
  return o;
}

void PublishOnce(std::string_view topic, std::string_view payload) {
  if (Broker* b = g_broker.load(std::memory_order_acquire)) b->Publish(topic, payload, 0, false);
}

void StartMqtt(asio::io_context& io, const BrokerOptions& opts) {
  auto* broker = new Broker(io, opts);  // lives until the process ends

  if (!opts.cpuprofile.empty()) {
    if (!StartProfile(opts.cpuprofile)) log::Fatal("无法创建CPU性能分析文件", {log::F("文件", opts.cpuprofile)});
    g_profiling = true;
  }

  auto signals = std::make_shared<asio::signal_set>(io, SIGINT, SIGTERM);
  signals->async_wait([signals, broker](const boost::system::error_code& ec, int sig) {
    if (!ec) Shutdown(broker, SignalName(sig));
  });
  app::OnStopRequest([&io, broker](std::string_view reason) {
    asio::post(io, [broker, why = std::string(reason)] { Shutdown(broker, why); });
  });

  std::uint16_t port = ParsePort(opts.port);
  if (!opts.ws_addr.empty() || !opts.wss_addr.empty()) {
    if (!opts.ws_addr.empty()) {
      auto r = StartWebSocketBridge(io, BridgeOptions{opts.ws_addr, port, "", ""});
      if (!r) log::Debug("WebSocket监听未能启动", {log::F("地址", opts.ws_addr), log::Err(r.error())});
    }
    if (!opts.wss_addr.empty() && !opts.wss_cert_path.empty() && !opts.wss_key_path.empty()) {
      auto r = StartWebSocketBridge(io, BridgeOptions{opts.wss_addr, port, opts.wss_cert_path, opts.wss_key_path});
      if (!r) log::Debug("WebSocket(TLS)监听未能启动", {log::F("地址", opts.wss_addr), log::Err(r.error())});
    }
  }

  std::cerr << "准备开启MQTT服务:" << opts.port << std::endl;

  g_broker.store(broker, std::memory_order_release);
  auto bound = port == 0 && opts.port != "0" ? std::expected<std::uint16_t, std::string>(
                                                   std::unexpected("bad port: " + opts.port))
                                             : broker->Listen("", port);
  if (!bound) {
    // The API keeps serving; notices then reach nobody.
    log::Error("MQTT服务监听失败", {log::F("端口", opts.port), log::Err(bound.error())});
    return;
  }
  log::Info("MQTT服务已开启", {log::F("端口", static_cast<int>(*bound))});
}

}  // namespace spa::mqtt
