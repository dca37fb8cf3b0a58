/*
 * Reads the two INI files into Settings. ReadIni loads the bytes, ParseIni turns them into a map
 * whose section and key names are lower case, and IniValue looks names up in it for LoadSystemIni
 * and LoadDeployIni, which fill the fields. DecryDBConnInfo comes last: it needs the user and
 * password from the first loader and the app secret and default password from the second. Problems
 * come back as validation errors, and a loader that fails midway leaves the fields it has already
 * filled.
 */
#include "app/settings.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/cipher.hpp"

namespace spa::app {
namespace {

// Taking unsigned char matters: std::tolower is undefined for negative values, which the bytes of
// UTF-8 text can be where char is signed.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// No '\n' here, since ParseIni splits lines at it; the '\r' removes what a Windows line end leaves
// behind.
constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view Trim(std::string_view s) {
  auto b = s.find_first_not_of(kBlanks);
  // Text of blanks only ends here; substr from npos would throw.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

// The value without a comment that starts with ';' after a blank (a ';' at its start or
// inside a word is part of it).
std::string_view CutComment(std::string_view value) {
  // Starting at 1 keeps a leading ';' and makes value[i - 1] valid. In "a;b ; note" the ';' at 1
  // follows 'a' and stays, the one at 4 follows a blank, so "a;b " is returned.
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == ';' && kBlanks.find(value[i - 1]) != std::string_view::npos) return value.substr(0, i);
  }
  return value;
}

}  // namespace

Result<IniData> ParseIni(std::string_view text, const std::string& file) {
  IniData data;
  std::string section, shown_section, last_key;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // the UTF-8 mark Notepad writes
  std::size_t number = 0;
  // Where a bad line is, as the operator finds it in the file; the line's own text is never
  // repeated, since it may be a piece of a secret.
  auto where = [&] {
    std::string w = file + " line " + std::to_string(number);
    if (!shown_section.empty() || !last_key.empty()) {
      w += " (";
      if (!shown_section.empty()) w += "in [" + shown_section + "]";
      if (!last_key.empty()) w += std::string(shown_section.empty() ? "" : ", ") + "after key " + last_key;
      w += ")";
    }
    return w;
  };
  while (!text.empty()) {
    ++number;
    std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    // The last line may lack a '\n'. Then the whole rest is dropped, because npos + 1 wraps to 0
    // and the loop would never advance.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      std::size_t close = line.find(']');
      if (close == std::string_view::npos) return Fail(Error::Validation(where() + ": a section without \"]\""));
      shown_section = std::string(Trim(line.substr(1, close - 1)));
      section = Lower(shown_section);
      // Otherwise an error in this section would name a key of the previous one.
      last_key.clear();
      // Creates the section even if no key follows; a repeated section adds to the earlier one.
      data[section];
      continue;
    }
    // Only the first '=' splits, so a value may itself contain '='.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      return Fail(Error::Validation(where() + ": neither a [section] nor a key=value line"));
    }
    std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) return Fail(Error::Validation(where() + ": no key before \"=\""));
    last_key = std::string(key);
    // The inner Trim runs before CutComment so that in "Key = ;x" the ';' is at the start and
    // stays in the value; the outer one removes the blanks left before a comment. Keys ahead of
    // any section land under the empty section name.
    data[section][Lower(last_key)] = std::string(Trim(CutComment(Trim(line.substr(eq + 1)))));
  }
  return data;
}

Result<IniData> ReadIni(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    return Fail(Error::Validation("open " + path + ": no such file or directory"));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(Error::Validation("open " + path + ": cannot be read"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Fail(Error::Validation("open " + path + ": cannot be read"));
  return ParseIni(text, path);
}

// A missing section, a missing key and an empty value all give "", so callers treat the three
// alike.
std::string IniValue(const IniData& ini, const std::string& section, const std::string& key) {
  auto s = ini.find(Lower(section));
  if (s == ini.end()) return {};
  auto k = s->second.find(Lower(key));
  return k == s->second.end() ? std::string() : k->second;
}

// "db1,1444:shop:x" gives server "db1", port 1444 and database "shop"; text after the second ':'
// is dropped. db.file itself stays as written.
Result<void> SplitDatabaseFile(DatabaseSetting& db) {
  const std::string& file = db.file;
  size_t colon = file.find(':');
  if (colon == std::string::npos) {
    return Fail(Error::Validation("[DataBase] File \"" + file +
                                  "\" has no database name (expected server[,port]:database)"));
  }
  std::string server = file.substr(0, colon);
  std::string rest = file.substr(colon + 1);
  db.db_name = rest.substr(0, rest.find(':'));
  db.port = 1433;
  if (size_t comma = server.find(','); comma != std::string::npos) {
    std::string port = server.substr(comma + 1);
    server = server.substr(0, comma);
    int v = 0;
    auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
    // from_chars stops at the first character it can't use, so p must reach the end: "1433x" is
    // refused, as are an empty port and 0.
    if (port.empty() || ec != std::errc() || p != port.data() + port.size() || v <= 0 || v > 65535) {
      return Fail(Error::Validation("[DataBase] File \"" + file + "\" has a port that is not a number: \"" +
                                    port + "\""));
    }
    db.port = v;
  }
  db.server = server;
  return {};
}

Result<void> LoadSystemIni(const std::string& path, Settings& s) {
  auto ini = ReadIni(path);
  if (!ini) return Fail(ini.error());
  DatabaseSetting& db = s.database;
  db.file = IniValue(*ini, "DataBase", "File");
  db.user = IniValue(*ini, "DataBase", "UserName");
  db.password = IniValue(*ini, "DataBase", "Password");
  db.odbc_driver = IniValue(*ini, "DataBase", "OdbcDriver");
  std::string driver = Lower(IniValue(*ini, "DataBase", "Driver"));
  db.driver = driver.empty() ? "mssql" : driver;
  if (db.driver != "mssql" && db.driver != "sqlite") {
    return Fail(Error::Validation("[DataBase] Driver \"" + driver + "\" is neither mssql nor sqlite"));
  }
  // For sqlite the File value is a path and is not split, so a ':' in it has no meaning here.
  if (db.driver == "sqlite") {
    if (db.file.empty()) return Fail(Error::Validation("[DataBase] File is empty (the SQLite database path)"));
  } else if (auto r = SplitDatabaseFile(db); !r) {
    return r;
  }
  s.mqtt.server_port = IniValue(*ini, "MQTT", "ServerPort");
  // The assignment above has overwritten the default of the struct, so it is set again.
  if (s.mqtt.server_port.empty()) s.mqtt.server_port = "2883";
  s.tcp.host = IniValue(*ini, "TCP", "Host");
  s.tcp.port = IniValue(*ini, "TCP", "Port");
  std::string http_port = IniValue(*ini, "HTTP", "Port");
  // Without a value the port already in Settings stands. Unlike the SQL Server port, 0 is
  // accepted.
  if (!http_port.empty()) {
    int v = 0;
    auto [p, ec] = std::from_chars(http_port.data(), http_port.data() + http_port.size(), v);
    if (ec != std::errc() || p != http_port.data() + http_port.size() || v < 0 || v > 65535) {
      return Fail(Error::Validation("[HTTP] Port \"" + http_port + "\" is not a port number"));
    }
    s.http.port = v;
  }
  return {};
}

Result<void> LoadDeployIni(const std::string& path, Settings& s) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  auto ini = ReadIni(path);
  if (!ini) return Fail(ini.error());
  s.app.jwt_secret = IniValue(*ini, "App", "JwtSecret");
  s.app.app_secret = IniValue(*ini, "App", "AppSecret");
  s.app.default_db_password = IniValue(*ini, "App", "DefaultDbPassword");
  s.app.error_report_dsn = IniValue(*ini, "App", "ErrorReportDsn");
  // Names are lower case by now, so [Cloud] is found under "cloud". The [App] values go to
  // AppSetting only and are not copied into deploy.
  for (const auto& [section, keys] : *ini) {
    if (section != "app") s.deploy[section] = keys;
  }
  return {};
}

// Collects the missing names first, so one error can report both.
Result<void> CheckDeploySecrets(const AppSetting& app) {
  std::string missing;
  if (app.jwt_secret.empty()) missing += " JwtSecret";
  if (app.app_secret.empty()) missing += " AppSecret";
  if (!missing.empty()) {
    return Fail(Error::Validation("Deploy.ini [App] lacks" + missing +
                                  " (deployment secrets are never built into the server)"));
  }
  return {};
}

void DecryDBConnInfo(DatabaseSetting& db, const AppSetting& app) {
  core::TextCipher cipher(app.app_secret);
  if (db.user.empty()) {
    db.user = "sa";
  } else if (auto clear = cipher.DecryStr(db.user)) {
    db.user = *clear;
  }
  if (db.password.empty()) {
    db.password = app.default_db_password;
  } else if (auto clear = cipher.DecryStr(db.password)) {
    db.password = *clear;
  }
}

}  // namespace spa::app
