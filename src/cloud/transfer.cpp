/*
 * Runs one blocking HTTP exchange on a fresh libcurl handle and reports it as a status with a
 * body, or as an error text. Perform translates the Transfer into options, and OnData receives the
 * answer, either collecting it or feeding the sink, and notes in Receiver why it stopped early.
 * Perform reads those notes before libcurl's own result code. Besides this there are helpers for
 * addresses and the process-wide authority file, which a mutex guards.
 */
#include "cloud/transfer.hpp"

#include <curl/curl.h>

#include <mutex>

namespace spa::cloud {
namespace {

void GlobalInit() {
  static std::once_flag once;
  // Global set-up has to happen once, before handles are made, while several worker threads may
  // make their first call together.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What OnData and Perform share during one exchange. The three flags record a deliberate stop,
// which libcurl itself would report only as a write error.
struct Receiver {
  const Transfer* t = nullptr;
  CURL* curl = nullptr;
  std::string body;
  std::uint64_t bytes = 0;
  bool over_cap = false;
  bool sink_stopped = false;
  bool auth_failure = false;
};

size_t OnData(char* data, size_t size, size_t n, void* user) {
  auto* r = static_cast<Receiver*>(user);
  size_t len = size * n;
  if (r->t->skip_body_of_auth_failures) {
    long status = 0;
    curl_easy_getinfo(r->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status == 401 || status == 403) {
      r->auth_failure = true;
      // Returning less than len makes libcurl abort the transfer; the flag lets Perform still
      // treat this as an answer.
      return 0;  // the answer is known; its body is not wanted
    }
  }
  r->bytes += len;
  // The cap is tested before the piece is passed on. With a cap of 100 and 60 bytes received, a
  // piece of 50 makes 110 and is dropped whole; exactly 100 is accepted.
  if (r->t->max_bytes > 0 && r->bytes > r->t->max_bytes) {
    r->over_cap = true;
    return 0;
  }
  if (r->t->sink) {
    if (!r->t->sink(std::string_view(data, len))) {
      r->sink_stopped = true;
      return 0;
    }
  } else {
    r->body.append(data, len);
  }
  return len;
}

// Owns the handle and the header list. libcurl does not copy the list, so it has to outlive
// curl_easy_perform.
struct Easy {
  CURL* curl = curl_easy_init();
  curl_slist* headers = nullptr;
  ~Easy() {
    curl_slist_free_all(headers);
    if (curl) curl_easy_cleanup(curl);
  }
};

}  // namespace

Result<TransferAnswer> Perform(const Transfer& t, bool* request_sent) {
  GlobalInit();
  if (request_sent) *request_sent = false;
  Easy easy;
  if (!easy.curl) return Fail(Error::Remote("cannot make an HTTP request"));
  CURL* c = easy.curl;
  Receiver rx;
  rx.t = &t;
  rx.curl = c;
  char errbuf[CURL_ERROR_SIZE] = {};

  for (const auto& h : t.headers) easy.headers = curl_slist_append(easy.headers, h.c_str());
  // Bodies go out at once, without waiting for a 100-continue.
  easy.headers = curl_slist_append(easy.headers, "Expect:");

  curl_easy_setopt(c, CURLOPT_URL, t.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, easy.headers);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(t.timeout.count()));
  // Keeps libcurl from using signals for time-outs, which is unsuitable in a process with many
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!t.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, t.ca_file.c_str());
  if (t.follow_redirects) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  }
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &rx);
  if (t.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
  } else if (t.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, t.method.c_str());
  }
  if (t.body) {
    // libcurl keeps only this pointer, so t.body must stay unchanged until the transfer ends. The
    // explicit size lets the body contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, t.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body->size()));
    // Setting POSTFIELDS switches the handle to POST; this restores the GET verb while still
    // sending the body.
    if (t.method == "GET") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "GET");
  }

  CURLcode rc = curl_easy_perform(c);
  TransferAnswer answer;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  if (request_sent) {
    // The bytes of the request written so far (headers first); none before the connection
    // and its TLS handshake are up.
    long sent = 0;
    curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &sent);
    *request_sent = sent > 0 || answer.status != 0;
  }
  // The flags come before rc because a stop by OnData also leaves rc as an error. A 401 or 403
  // without a body never reaches OnData and returns at the end as usual.
  if (rx.auth_failure) return answer;
  if (rx.over_cap) {
    return Fail(Error::Remote("the answer is larger than " + std::to_string(t.max_bytes) + " bytes"));
  }
  if (rx.sink_stopped) return Fail(Error::Remote("the answer could not be stored"));
  if (rc != CURLE_OK) {
    // The buffer holds the more specific text when libcurl filled it in; otherwise the general
    // text for the code is used.
    std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    return Fail(Error::Remote(text));
  }
  answer.body = std::move(rx.body);
  return answer;
}

std::string EscapeQueryValue(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Reading the bytes as unsigned keeps ch >> 4 within 0 to 15. '&' (0x26) becomes "%26" and a
  // space "%20".
  for (unsigned char ch : text) {
    bool unreserved = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                      ch == '-' || ch == '_' || ch == '.' || ch == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(ch));
    } else {
      out.push_back('%');
      out.push_back(kHex[ch >> 4]);
      out.push_back(kHex[ch & 15]);
    }
  }
  return out;
}

std::string UrlForLog(std::string_view url) {
  size_t cut = url.find_first_of("?#");
  std::string_view base = url.substr(0, cut);
  // user:password@ in the authority stays out too.
  size_t scheme = base.find("://");
  size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
  size_t slash = base.find('/', start);
  size_t at = base.substr(0, slash).rfind('@');
  if (at != std::string_view::npos && at >= start) {
    return std::string(base.substr(0, start)) + std::string(base.substr(at + 1));
  }
  return std::string(base);
}

namespace {
std::mutex& CaMutex() {
  static std::mutex mu;
  return mu;
}
std::string& CaFile() {
  // Allocated once and never freed, so it can still be read while static objects are being
  // destroyed.
  static std::string* path = new std::string();
  return *path;
}
}  // namespace

void SetDefaultCaFile(std::string path) {
  std::lock_guard lk(CaMutex());
  CaFile() = std::move(path);
}

std::string DefaultCaFile() {
  std::lock_guard lk(CaMutex());
  // Returns a copy made under the lock, so callers never touch the shared string itself.
  return CaFile();
}

}  // namespace spa::cloud
