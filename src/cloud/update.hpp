#pragma once
// The version check and self-update: asks the chain's version service which version this
// shop should run and, when another one is due, downloads it, checks its SHA-256 digest and
// puts it in place of the executable's file. The running process goes on with its own code;
// the new file takes effect at the next start.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/datetime.hpp"
#include "core/result.hpp"

namespace spa::app {
struct Settings;
}
namespace spa::store {
class Database;
}

namespace spa::cloud {

// The kind under which the version service lists this server.
inline constexpr std::string_view kServerKind = "凯沃服务器";

struct ClientAppVersion {
  std::string uid;
  std::string client_uid;
  std::string kind;
  std::string update_ver;
  std::string update_url;
  std::optional<core::WallTime> update_date;  // the wall-clock reading sent, zone ignored
  std::string check_sum;                       // SHA-256 of the file, hexadecimal
  std::string update_message;
};

// Reads the version service's answer {"code", "msg", "data"}; the error texts are the ones
// the check logs.
Result<std::vector<ClientAppVersion>> ParseVersionAnswer(std::string_view body);

struct UpdateConfig {
  std::string query_address;  // the version service's query path, without the query
  std::string token;          // "Authorization" of the query; never logged
  std::string ca_file;
  std::string client_version;
  std::filesystem::path executable;
  std::chrono::milliseconds query_timeout{15000};
  std::chrono::milliseconds download_timeout{std::chrono::minutes(10)};
  std::uint64_t max_download_bytes = std::uint64_t{512} << 20;
  std::function<Result<std::string>()> read_tenant;  // T_SYSTEM "TenantID"
  // Tests: makes a step of the file replacement fail ("aside", "in").
  std::function<bool(std::string_view)> fail_replace_at;
};

// The query path: debug mode asks 127.0.0.1:8088 over plain HTTP, otherwise the base address.
std::string VersionQueryAddress(bool debug, const std::string& base);

class Updater {
 public:
  explicit Updater(UpdateConfig config) : c_(std::move(config)) {}

  // One check: tenant, query, decision. Does nothing while an update is running.
  void RunCheck();
  Result<std::vector<ClientAppVersion>> CheckFile(const std::string& tenant) const;
  // Installs when the version differs, is due and was not installed by this process before.
  void UpdateSelf(const std::optional<core::WallTime>& update_date, const std::string& update_ver,
                  const std::string& update_url, const std::string& check_sum);
  // Downloads, verifies and installs; the executable stays as it was on any failure.
  Result<void> DoUpdate(const std::string& version, const std::string& url, const std::string& check_sum);

 private:
  Result<void> DownloadAndReplace(const std::string& url, const std::string& check_sum);

  UpdateConfig c_;
  std::mutex mu_;
  bool updating_ = false;
  std::set<std::string> installed_;
};

// Start-up: one check at once, then every 30 minutes (every 15 seconds in debug mode), on
// the timed task registry. Deploy.ini [Cloud] VersionUrl, VersionToken, CaFile.
void UpdateVerAddTask(bool debug, const app::Settings& settings, std::shared_ptr<store::Database> db,
                      std::string client_version);

}  // namespace spa::cloud
