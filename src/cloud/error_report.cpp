#include "cloud/error_report.hpp"

#include <curl/curl.h>

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_generators.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "app/clock.hpp"
#include "core/datetime.hpp"
#include "core/json.hpp"

namespace spa::cloud {
namespace {

struct Dsn {
  std::string store_url;  // scheme://host[:port][/path]/api/<project>/store/
  std::string public_key;
  std::string secret_key;
};

// scheme://public[:secret]@host[:port][/path]/project
bool ParseDsn(const std::string& dsn, Dsn& out) {
  size_t scheme_end = dsn.find("://");
  if (scheme_end == std::string::npos) return false;
  std::string scheme = dsn.substr(0, scheme_end);
  std::string rest = dsn.substr(scheme_end + 3);
  size_t at = rest.find('@');
  if (at == std::string::npos) return false;
  std::string keys = rest.substr(0, at);
  std::string hostpath = rest.substr(at + 1);
  size_t colon = keys.find(':');
  out.public_key = keys.substr(0, colon);
  out.secret_key = colon == std::string::npos ? "" : keys.substr(colon + 1);
  size_t last_slash = hostpath.rfind('/');
  if (last_slash == std::string::npos || out.public_key.empty()) return false;
  std::string project = hostpath.substr(last_slash + 1);
  std::string host_and_path = hostpath.substr(0, last_slash);
  if (project.empty() || host_and_path.empty()) return false;
  out.store_url = scheme + "://" + host_and_path + "/api/" + project + "/store/";
  return true;
}

class Reporter {
 public:
  bool Init(const std::string& dsn, const std::string& release) {
    std::lock_guard lk(mu_);
    enabled_ = false;
    if (dsn.empty()) return true;
    if (!ParseDsn(dsn, dsn_)) return false;
    release_ = release;
    enabled_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    return true;
  }

  void Queue(ErrorReport r) {
    {
      std::lock_guard lk(mu_);
      if (!enabled_ || queue_.size() >= 100) return;  // a flood of failures is not worth more
      queue_.push_back(std::move(r));
    }
    cv_.notify_all();
  }

  void Flush(int timeout_ms) {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, std::chrono::milliseconds(timeout_ms), [this] { return queue_.empty() && !sending_; });
  }

 private:
  void Run() {
    while (true) {
      ErrorReport r;
      Dsn dsn;
      std::string release;
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [this] { return !queue_.empty(); });
        r = std::move(queue_.front());
        queue_.pop_front();
        sending_ = true;
        dsn = dsn_;
        release = release_;
      }
      Send(dsn, release, r);
      {
        std::lock_guard lk(mu_);
        sending_ = false;
      }
      cv_.notify_all();
    }
  }

  static void Send(const Dsn& dsn, const std::string& release, const ErrorReport& r) {
    static boost::uuids::random_generator gen;
    std::string id = boost::uuids::to_string(gen());
    std::erase(id, '-');
    using namespace std::chrono;
    auto now = app::UtcNow();
    core::WallTime utc(duration_cast<nanoseconds>(now.time_since_epoch()));
    std::string ts = core::FormatDateTime(utc);
    ts[10] = 'T';
    Json event;
    event["event_id"] = id;
    event["timestamp"] = ts;
    event["level"] = "error";
    event["platform"] = "other";
    event["logger"] = "spa-server";
    event["release"] = release;
    event["message"] = r.message;
    Json tags = Json::object();
    for (const auto& [k, v] : r.tags) tags[k] = v;
    event["tags"] = tags;
    event["exception"] = {{"values", Json::array({{{"type", "error"}, {"value", r.message}}})}};
    std::string body = event.dump(-1, ' ', false, Json::error_handler_t::replace);

    std::string auth = "X-Sentry-Auth: Sentry sentry_version=7, sentry_client=spa-server/" + release +
                       ", sentry_key=" + dsn.public_key;
    if (!dsn.secret_key.empty()) auth += ", sentry_secret=" + dsn.secret_key;
    CURL* curl = curl_easy_init();
    if (!curl) return;
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, auth.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, dsn.store_url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
    curl_easy_perform(curl);  // a report that cannot be sent is dropped
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<ErrorReport> queue_;
  std::thread thread_;
  Dsn dsn_;
  std::string release_;
  bool enabled_ = false;
  bool sending_ = false;
};

Reporter& TheReporter() {
  static Reporter* r = new Reporter();  // its thread runs until the process ends
  return *r;
}

}  // namespace

bool InitErrorReports(const std::string& dsn, const std::string& release) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  return TheReporter().Init(dsn, release);
}

void ReportError(ErrorReport report) { TheReporter().Queue(std::move(report)); }

void FlushErrorReports(int timeout_ms) { TheReporter().Flush(timeout_ms); }

}  // namespace spa::cloud
