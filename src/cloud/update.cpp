/*
 * Checks a version service and, when it offers a different version of this program, downloads that
 * file, verifies its SHA-256 and puts it in place of the executable. RunCheck drives the path:
 * CheckFile fetches the list, ParseVersionAnswer decodes it, UpdateSelf decides whether the entry
 * is due, and DoUpdate wraps DownloadAndReplace. The mutex guards updating_, which admits one
 * update at a time, and installed_, which remembers versions already put in place. It is not held
 * during network or file work.
 */
#include "cloud/update.hpp"

#include <openssl/evp.h>

#include <cstdio>
#include <fstream>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "app/self_file.hpp"
#include "cloud/transfer.hpp"
#include "core/json.hpp"

namespace spa::cloud {
namespace {

constexpr std::string_view kBadAnswer = "调用取文件版本rest时取数据出错:";

Error BadAnswer(const std::string& cause) { return Error::Remote(std::string(kBadAnswer) + cause); }

// Absent and null members both read as an empty text; only a value of another kind is an error.
Result<std::string> TextMember(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return std::string();
  if (!it->is_string()) return Fail(BadAnswer(std::string("\"") + key + "\" is not a text"));
  return it->get<std::string>();
}

// RFC 3339: 2026-12-20T10:00:00[.fraction](Z|+08:00). The wall-clock reading is kept.
Result<core::WallTime> ReadRfc3339(const std::string& text) {
  auto bad = [&] { return Fail(BadAnswer("\"updateDate\" is not an RFC 3339 date-time: " + text)); };
  // The shortest accepted form, "2026-12-20T10:00:00Z", has 20 characters, so this test also makes
  // the reads at positions 10 and 19 valid.
  if (text.size() < 20 || (text[10] != 'T' && text[10] != 't')) return bad();
  size_t i = 19;
  if (text[i] == '.') {
    ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (digits == 0) return bad();
  }
  // What follows the seconds and the optional fraction. For "2026-12-20T10:00:00.25+08:00" the
  // digits end at position 22 and the zone is "+08:00".
  std::string_view zone = std::string_view(text).substr(i);
  bool zone_ok = zone == "Z" || zone == "z" ||
                 (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':');
  if (!zone_ok) return bad();
  // The first 19 characters, with a space for the 'T', go to the strict parser. Fraction and zone
  // are dropped without conversion, so 10:00:00+08:00 stays 10:00:00.
  std::string wall = text.substr(0, 19);
  wall[10] = ' ';
  auto t = core::ParseDateTimeStrict(wall);
  if (!t) return bad();
  return *t;
}

// Finishes the digest, so it can be called once per context and only after the last update. Each
// byte gives two lower-case digits (0x0F becomes "0f"), 64 in all, the form IsSha256Hex expects.
std::string Sha256Hex(EVP_MD_CTX* ctx) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx, md, &n);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 15]);
  }
  return out;
}

std::string Lower(std::string s) {
  for (auto& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
  return s;
}

// Accepts lower case only, so callers pass the text through Lower first.
bool IsSha256Hex(const std::string& s) {
  if (s.size() != 64) return false;
  for (char ch : s)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  return true;
}

}  // namespace

Result<std::vector<ClientAppVersion>> ParseVersionAnswer(std::string_view body) {
  Json doc = Json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) return Fail(BadAnswer("the answer is not JSON"));
  if (!doc.is_object()) return Fail(BadAnswer("the answer is not a JSON object"));
  // A missing or null code counts as 0, which means success.
  long long code = 0;
  if (auto it = doc.find("code"); it != doc.end() && !it->is_null()) {
    if (!it->is_number_integer()) return Fail(BadAnswer("\"code\" is not an integer"));
    code = it->get<long long>();
  }
  auto msg = TextMember(doc, "msg");
  if (!msg) return Fail(msg.error());
  std::vector<ClientAppVersion> out;
  if (auto it = doc.find("data"); it != doc.end() && !it->is_null()) {
    if (!it->is_array()) return Fail(BadAnswer("\"data\" is not a list"));
    for (const auto& e : *it) {
      ClientAppVersion v;
      if (e.is_null()) {
        // A null entry keeps its place in the list as a blank version.
        out.push_back(v);
        continue;
      }
      if (!e.is_object()) return Fail(BadAnswer("an entry of \"data\" is not an object"));
      struct Member {
        const char* key;
        std::string* to;
      };
      // Pairs each JSON name with the field it fills, so all seven texts follow the same rules.
      // The pointers refer to v, which is moved into the list only after the loop.
      for (auto [key, to] : {Member{"uid", &v.uid}, Member{"clientUID", &v.client_uid}, Member{"kind", &v.kind},
                             Member{"updateVer", &v.update_ver}, Member{"updateURL", &v.update_url},
                             Member{"checkSum", &v.check_sum}, Member{"updateMessage", &v.update_message}}) {
        auto text = TextMember(e, key);
        if (!text) return Fail(text.error());
        *to = std::move(*text);
      }
      if (auto d = e.find("updateDate"); d != e.end() && !d->is_null()) {
        if (!d->is_string()) return Fail(BadAnswer("\"updateDate\" is not a text"));
        auto t = ReadRfc3339(d->get<std::string>());
        if (!t) return Fail(t.error());
        v.update_date = *t;
      }
      out.push_back(std::move(v));
    }
  }
  // The code is judged last, so an answer with a malformed member is reported as such even when
  // its code also signals a failure.
  if (code != 0) return Fail(Error::Remote("调用取文件版本rest失败！:" + *msg));
  return out;
}

std::string VersionQueryAddress(bool debug, const std::string& base) {
  // Debug mode ignores base altogether. Otherwise the path brings its own leading slash, so a base
  // ending in one would produce two.
  if (debug) return "http://127.0.0.1:8088/api/v1/client-app-version";
  return base + "/reg-rest/api/v1/client-app-version";
}

Result<std::vector<ClientAppVersion>> Updater::CheckFile(const std::string& tenant) const {
  Transfer t;
  t.method = "GET";
  // The kind is Chinese text: both values are percent-encoded so the query stays one query.
  t.url = c_.query_address + "?tenantid=" + EscapeQueryValue(tenant) + "&kind=" + EscapeQueryValue(kServerKind);
  t.headers.push_back("Content-Type: application/json;charset=utf-8");
  if (!c_.token.empty()) t.headers.push_back("Authorization: " + c_.token);
  t.timeout = c_.query_timeout;
  t.ca_file = c_.ca_file;
  auto answer = Perform(t);
  if (!answer) return Fail(Error::Remote("调用取文件版本rest接口时取数据出错:" + answer.error().message));
  return ParseVersionAnswer(answer->body);
}

void Updater::RunCheck() {
  {
    std::lock_guard lk(mu_);
    // Only an early exit that saves a query. DoUpdate tests the flag again when it claims it,
    // since another thread may start an update in between.
    if (updating_) return;  // the running update finishes first
  }
  std::string tenant;
  // An unset reader is turned into a not-found failure, so it takes the same branch as a reader
  // that fails.
  if (auto t = c_.read_tenant ? c_.read_tenant() : Result<std::string>(Fail(Error::NotFound("TenantID"))); t) {
    tenant = *t;
  } else {
    log::Info("取不到数据库中租户号信息！ 无法完成自动升级");
  }
  auto versions = CheckFile(tenant);
  if (!versions) {
    log::Info("检测是否有更新文件出错：", {log::Err(versions.error().message)});
    return;
  }
  for (const auto& v : *versions) {
    if (v.kind != kServerKind) continue;
    log::Info("版本对比", {log::F("服务器版本", v.update_ver), log::F("当前版本", c_.client_version)});
    // Versions are compared for equality, not order, so a lower number on the server also counts
    // as different. The first differing entry of this kind ends the loop, whether or not
    // UpdateSelf finds it due.
    if (v.update_ver != c_.client_version) {
      UpdateSelf(v.update_date, v.update_ver, v.update_url, v.check_sum);
      return;
    }
  }
}

void Updater::UpdateSelf(const std::optional<core::WallTime>& update_date, const std::string& update_ver,
                         const std::string& update_url, const std::string& check_sum) {
  // An entry without a date is due at once; otherwise the shop's time must be strictly later than
  // the date.
  bool due = !update_date || app::ShopNow() > *update_date;
  if (update_ver.empty() || update_ver == c_.client_version || !due) return;
  {
    std::lock_guard lk(mu_);
    // The file already holds this version; this process keeps running the old one.
    if (installed_.contains(update_ver)) return;
  }
  (void)DoUpdate(update_ver, update_url, check_sum);
}

Result<void> Updater::DoUpdate(const std::string& version, const std::string& url, const std::string& check_sum) {
  {
    std::lock_guard lk(mu_);
    if (updating_) return Fail(Error::Conflict("an update is already running"));
    // Testing and setting the flag under one lock lets a single caller through. The lock is then
    // released, so others get the conflict error at once instead of waiting for the download.
    updating_ = true;
  }
  log::Info("开始自动更新", {log::F("版本", version), log::F("路径", UrlForLog(url))});
  auto r = DownloadAndReplace(url, check_sum);
  // The flag is cleared and the version recorded under the same lock, so no other thread sees the
  // update finished but not yet remembered. A failed version is not recorded and may be tried
  // again at a later check.
  std::lock_guard lk(mu_);
  updating_ = false;
  if (r) installed_.insert(version);
  return r;
}

Result<void> Updater::DownloadAndReplace(const std::string& url, const std::string& raw_sum) {
  auto failed = [](const Error& e) {
    log::Error("凯沃服务器 自动更新失败:", {log::Err(e.message)});
    return Fail(e);
  };
  // Sha256Hex produces lower case, so a digest sent in capitals has to be folded before the
  // comparison.
  std::string check_sum = Lower(raw_sum);
  // Without a digest to compare, nothing downloaded is ever installed.
  if (!IsSha256Hex(check_sum)) return failed(Error::Validation("checkSum is not a SHA-256 digest: \"" + raw_sum + "\""));

  std::filesystem::path staged = c_.executable;
  // The download goes to a file beside the executable, named with ".new" appended, so the
  // installed file stays untouched until the digest matches. Opening with trunc discards what an
  // earlier attempt left there.
  staged += ".new";
  std::ofstream out(staged, std::ios::binary | std::ios::trunc);
  if (!out) {
    Error e = Error::Internal("cannot write " + staged.filename().string());
    log::Error("下载   凯沃服务器  失败:", {log::Err(e.message)});
    return Fail(e);
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);

  Transfer t;
  t.method = "GET";
  t.url = url;
  t.timeout = c_.download_timeout;
  t.ca_file = c_.ca_file;
  t.follow_redirects = true;
  t.max_bytes = c_.max_download_bytes;
  // Each piece is hashed and written as it arrives, so the file never has to fit in memory. A
  // failed write returns false, which makes Perform abort the transfer.
  t.sink = [&](std::string_view piece) {
    EVP_DigestUpdate(ctx.get(), piece.data(), piece.size());
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return static_cast<bool>(out);
  };
  auto answer = Perform(t);
  // Closing flushes the last buffered bytes and can itself fail, so it must come before the test
  // of out below. It also ends writing before the file is removed or swapped in.
  out.close();
  auto drop = [&] {
    std::error_code ignored;
    // Removal is best effort: its error is ignored so that the original failure is the one
    // reported.
    std::filesystem::remove(staged, ignored);
  };
  Result<void> downloaded;
  if (!answer) {
    downloaded = Fail(answer.error());
  } else if (answer->status < 200 || answer->status > 299) {
    downloaded = Fail(Error::Remote("the download answered " + std::to_string(answer->status)));
  } else if (!out) {
    downloaded = Fail(Error::Internal("cannot write " + staged.filename().string()));
  }
  if (!downloaded) {
    drop();
    log::Error("下载   凯沃服务器  失败:", {log::Err(downloaded.error().message)});
    return Fail(downloaded.error());
  }
  log::Info("下载   凯沃服务器 完成");

  std::string digest = Sha256Hex(ctx.get());
  // The digest covers the bytes as received, and the comparison comes before ReplaceFile, so a
  // damaged or different download never reaches the executable.
  if (digest != check_sum) {
    drop();
    return failed(Error::Validation("checkSum mismatch: the file's SHA-256 is " + digest));
  }
  if (auto r = app::ReplaceFile(c_.executable, staged, c_.fail_replace_at); !r) return failed(r.error());
  log::Info("替换   凯沃服务器 完成");
  return {};
}

}  // namespace spa::cloud
