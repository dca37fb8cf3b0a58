#pragma once
// Settings from System.ini (the shop's file) and Deploy.ini (this deployment's secrets).
// Filled once at start, read-only afterwards.
#include <map>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace spa::app {

// The ODBC driver for SQL Server when [DataBase] OdbcDriver is empty: Microsoft's driver on the
// shop's Windows machine, FreeTDS on Linux.
#ifdef _WIN32
inline constexpr std::string_view kDefaultOdbcDriver = "ODBC Driver 17 for SQL Server";
#else
inline constexpr std::string_view kDefaultOdbcDriver = "FreeTDS";
#endif

struct DatabaseSetting {
  std::string driver = "mssql";  // mssql (ODBC) or sqlite (embedded)
  std::string odbc_driver;       // ODBC driver name for mssql; kDefaultOdbcDriver when empty
  std::string file;              // the raw File value; for sqlite the database path
  std::string server;
  std::string db_name;
  std::string user;
  std::string password;
  int port = 1433;
};

struct MqttSetting {
  std::string server_port = "2883";
};

struct TCPSetting {
  std::string host;
  std::string port;
};

struct HttpSetting {
  int port = 8080;
};

struct AppSetting {
  std::string jwt_secret;
  std::string app_secret;
  std::string default_db_password;
  std::string error_report_dsn;
};

struct Settings {
  DatabaseSetting database;
  MqttSetting mqtt;
  TCPSetting tcp;
  HttpSetting http;
  AppSetting app;
  // Further Deploy.ini sections ([Cloud] and the like): section -> key -> value.
  std::map<std::string, std::map<std::string, std::string>> deploy;
};

// A parsed INI file: section -> key -> value, names compared ignoring case.
using IniData = std::map<std::string, std::map<std::string, std::string>>;
// The text of an INI file, lines of any length: "[section]" lines, "key=value" lines (names and
// values trimmed; a later key of the same name wins), comment lines starting with ';' or '#',
// and a comment after a value that starts with ';' following a blank. Quotes are part of the
// value. A line that is none of these is an error naming the file, the line and the key it
// follows (never the line's text: it may be part of a secret).
Result<IniData> ParseIni(std::string_view text, const std::string& file);
Result<IniData> ReadIni(const std::string& path);
std::string IniValue(const IniData& ini, const std::string& section, const std::string& key);

// Reads System.ini into database, MQTT, TCP and HTTP settings. The error text names the problem.
Result<void> LoadSystemIni(const std::string& path, Settings& s);
// Reads Deploy.ini's [App] and other sections; a missing file leaves them empty.
Result<void> LoadDeployIni(const std::string& path, Settings& s);
// JwtSecret and AppSecret must be set.
Result<void> CheckDeploySecrets(const AppSetting& app);

// Splits File = server[,port]:database[:ignored] for SQL Server.
Result<void> SplitDatabaseFile(DatabaseSetting& db);

// Deciphers user and password in place with the text cipher under AppSecret. Values that
// are not hexadecimal stay as written; an empty user is "sa", an empty password the default.
void DecryDBConnInfo(DatabaseSetting& db, const AppSetting& app);

}  // namespace spa::app
