/*
 * Checks how ini text becomes Settings: the database address is split, System.ini gets its
 * defaults and refusals, and Deploy.ini fills the app secrets and a map of sections. Below both
 * loaders lies the line reader, whose cases are run straight on text, without a file. The last
 * test covers the step after loading, in which the database user and password are deciphered with
 * the app secret.
 */
#include "app/settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/cipher.hpp"

namespace spa::app {
namespace settings_test {

class IniFile : public ::testing::Test {
 protected:
  // Returns the path, so a call can stand directly as a loader's argument. A second call in the
  // same test overwrites the file, since the name depends only on the process and the test.
  std::string Write(const std::string& text) {
    path_ = std::filesystem::temp_directory_path() / ("spa_ini_" + std::to_string(::getpid()) + "_" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::ofstream(path_) << text;
    return path_.string();
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::filesystem::path path_;
};

TEST(DatabaseFile, Splitting) {
  // The form is server[,port]:database. Without a port 1433 is used, a "\" instance name stays
  // part of the server, and whatever follows a second ":" is dropped, so "db01,1433:Shop:x" gives
  // "Shop".
  struct Case {
    const char* file;
    const char* server;
    int port;
    const char* db;
  } cases[] = {
      {"db01:Shop", "db01", 1433, "Shop"},
      {"db01,1500:Shop", "db01", 1500, "Shop"},
      {"db01,1433:Shop:x", "db01", 1433, "Shop"},
      {"host\\SQLEXPRESS:Shop", "host\\SQLEXPRESS", 1433, "Shop"},
  };
  for (const auto& c : cases) {
    DatabaseSetting db;
    db.file = c.file;
    ASSERT_TRUE(SplitDatabaseFile(db).has_value()) << c.file;
    EXPECT_EQ(db.server, c.server);
    EXPECT_EQ(db.port, c.port);
    EXPECT_EQ(db.db_name, c.db);
  }
  // In turn: no ":" and so no database, a port that is not a number, an empty port, and a port
  // above 65535.
  for (const char* bad : {"db01", "db01,abc:Shop", "db01,:Shop", "db01,99999:Shop"}) {
    DatabaseSetting db;
    db.file = bad;
    EXPECT_FALSE(SplitDatabaseFile(db).has_value()) << bad;
  }
}

TEST_F(IniFile, SystemIniDefaults) {
  Settings s;
  // "ServerPort=" is there but empty and still yields the default: an empty value counts as not
  // set. The missing [HTTP] section falls back to 8080 in the same way.
  ASSERT_TRUE(LoadSystemIni(Write("[DataBase]\nFile=db01:Shop\n[MQTT]\nServerPort=\n"), s).has_value());
  EXPECT_EQ(s.database.driver, "mssql");
  EXPECT_EQ(s.mqtt.server_port, "2883");
  EXPECT_EQ(s.http.port, 8080);
  EXPECT_TRUE(s.tcp.host.empty());
}

TEST_F(IniFile, SqliteAndHttpPort) {
  Settings s;
  // With the sqlite driver File is a path and is not split, so "shop.db" passes although it has no
  // ":"; for the default driver the same form is refused in the next test.
  ASSERT_TRUE(LoadSystemIni(Write("[DataBase]\nDriver=sqlite\nFile=shop.db\n[HTTP]\nPort=9090\n[TCP]\nHost=10.0.0.5\nPort=9000\n"), s)
                  .has_value());
  EXPECT_EQ(s.database.driver, "sqlite");
  EXPECT_EQ(s.database.file, "shop.db");
  EXPECT_EQ(s.http.port, 9090);
  EXPECT_EQ(s.tcp.host, "10.0.0.5");
  EXPECT_EQ(s.tcp.port, "9000");
}

TEST_F(IniFile, RefusesWhatCannotWork) {
  // In turn: a File without a database for the default driver, an unknown driver, an HTTP port
  // that is not a number, and sqlite without a File.
  for (const char* text : {"[DataBase]\nFile=nodatabase\n", "[DataBase]\nDriver=oracle\nFile=a:b\n",
                           "[DataBase]\nFile=a:b\n[HTTP]\nPort=http\n", "[DataBase]\nDriver=sqlite\n"}) {
    // A new Settings for each text, so no value from the case before can hide a missing one.
    Settings s;
    EXPECT_FALSE(LoadSystemIni(Write(text), s).has_value()) << text;
  }
  Settings s;
  EXPECT_FALSE(LoadSystemIni("/nonexistent/System.ini", s).has_value());
}

TEST_F(IniFile, DeploySecretsAreRequired) {
  Settings s;
  // Loading succeeds without an AppSecret; its absence is reported only by CheckDeploySecrets, so
  // a caller has to run both.
  ASSERT_TRUE(LoadDeployIni(Write("[App]\nJwtSecret=j\n[Cloud]\nMemberUrl=https://m\n"), s).has_value());
  // Names are stored in lower case whatever the file's spelling, so lookups must use lower case;
  // the value stays as written.
  EXPECT_EQ(s.deploy["cloud"]["memberurl"], "https://m");
  auto r = CheckDeploySecrets(s.app);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message.find("AppSecret"), std::string::npos);
  s.app.app_secret = "a";
  EXPECT_TRUE(CheckDeploySecrets(s.app).has_value());
}

// The reader, one case per kind of line: what a case's text gives for [App] Key, or the error.
TEST(IniText, LinesOfEveryKind) {
  // Also serves the wrapped-value case: what follows the first 200 characters holds no "=", so it
  // is no key=value line, and its long run of "x" would show up if an error quoted it.
  const std::string jwt = "eyJhbGciOiJIUzI1NiJ9." + std::string(430, 'x') + ".sig";  // a signed token, 471+ characters
  // The ";" cases follow one rule: it starts a comment only after a blank or tab that itself
  // follows some value. So "v ;comment" gives "v", while "a;b" and a value that begins with ";"
  // are kept whole.
  struct Case {
    const char* name;
    std::string text;
    std::string want;       // [App] Key
    const char* error;      // a part of the error; nullptr: read
  } cases[] = {
      {"a plain value", "[App]\nKey=v\n", "v", nullptr},
      {"a value far past 200 characters", "[App]\nKey=" + jwt + "\n", jwt, nullptr},
      {"a line of 100000 characters", "[App]\nKey=" + std::string(100000, 'a') + "\n", std::string(100000, 'a'), nullptr},
      {"an empty value", "[App]\nKey=\n", "", nullptr},
      {"blanks around names and values", "  [ App ]  \n  Key  =  v w  \n", "v w", nullptr},
      {"names in any case", "[APP]\nKEY=v\n", "v", nullptr},
      {"Windows line ends and a UTF-8 mark", "\xEF\xBB\xBF[App]\r\nKey=v\r\n", "v", nullptr},
      {"no line end after the last line", "[App]\nKey=v", "v", nullptr},
      {"comment lines", "; a comment\n# another\n[App]\n  ; indented\nKey=v\n", "v", nullptr},
      {"a comment after the value", "[App]\nKey=v ;comment\n", "v", nullptr},
      {"a comment after a tab", "[App]\nKey=v\t; comment\n", "v", nullptr},
      {"';' inside a value stays", "[App]\nKey=a;b\n", "a;b", nullptr},
      {"';' at the start of a value stays", "[App]\nKey= ;x\n", ";x", nullptr},
      {"'#' after a value stays", "[App]\nKey=v #1\n", "v #1", nullptr},
      {"'=' inside a value stays", "[App]\nKey=a=b==\n", "a=b==", nullptr},
      {"quotes stay", "[App]\nKey=\"v\"\n", "\"v\"", nullptr},
      {"the later of two keys wins", "[App]\nKey=1\nKey=2\n", "2", nullptr},
      {"a key of another section", "[Cloud]\nKey=c\n[App]\nOther=o\n", "", nullptr},
      {"a section comes back", "[App]\nKey=1\n[Cloud]\nX=2\n[App]\nKey=3\n", "3", nullptr},
      {"a comment after a section", "[App] ; the app\nKey=v\n", "v", nullptr},
      {"an empty file", "", "", nullptr},
      {"a section without ']'", "[App]\nKey=v\n[Cloud\n", "", "Deploy.ini line 3 (in [App], after key Key): a section without \"]\""},
      {"a value wrapped onto a line of its own", "[Cloud]\nVersionToken=" + jwt.substr(0, 200) + "\n" + jwt.substr(200) + "\n",
       "", "Deploy.ini line 3 (in [Cloud], after key VersionToken): neither a [section] nor a key=value line"},
      {"a line without '=' before any section", "junk\n", "", "Deploy.ini line 1: neither a [section] nor a key=value line"},
      {"no key before '='", "[App]\n=v\n", "", "Deploy.ini line 2 (in [App]): no key before \"=\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument is the name that opens each error message; LoadDeployIni puts the file's
    // full path there.
    auto ini = ParseIni(c.text, "Deploy.ini");
    if (c.error) {
      ASSERT_FALSE(ini.has_value());
      // The whole message is compared, because the line number, section and last key are all a
      // reader gets to find the place.
      EXPECT_EQ(ini.error().message, c.error);
      // The line's own text is never repeated: it may be a piece of a secret.
      EXPECT_EQ(ini.error().message.find("xxxxxxxx"), std::string::npos);
      continue;
    }
    ASSERT_TRUE(ini.has_value()) << ini.error().message;
    // IniValue gives an empty text for an empty value and for a missing key alike, so the cases
    // that want "" cannot tell the two apart.
    EXPECT_EQ(IniValue(*ini, "app", "key"), c.want);
  }
}

TEST_F(IniFile, LongValuesThroughTheFile) {
  const std::string token(471, 't');
  Settings s;
  ASSERT_TRUE(LoadDeployIni(Write("[App]\nJwtSecret=j\nAppSecret=a\n[Cloud]\nVersionToken=" + token + "\n"), s)
                  .has_value());
  EXPECT_EQ(s.deploy["cloud"]["versiontoken"], token);
  // Written to the same path as the first text. The error names JwtSecret, the last key read
  // before the broken line.
  auto r = LoadDeployIni(Write("[App]\nJwtSecret=j\nbroken\n"), s);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, path_.string() + " line 3 (in [App], after key JwtSecret): neither a [section] nor a "
                                                "key=value line");
}

TEST(DecryDBConnInfo, DeciphersOrKeepsPlainValues) {
  AppSetting app{.jwt_secret = "j", .app_secret = "appkey", .default_db_password = "fallback", .error_report_dsn = ""};
  // Must have the same key as app_secret above, or the enciphered case could not be read back.
  core::TextCipher cipher("appkey");
  struct Case {
    std::string user, password, want_user, want_password;
  } cases[] = {
      {"", "", "sa", "fallback"},
      {"shopuser", "plain pw", "shopuser", "plain pw"},
      {*cipher.EncryStr("admin"), *cipher.EncryStr("s3cret"), "admin", "s3cret"},
  };
  // Empty values become "sa" and the default password, values that do not decipher are kept as
  // they stand, and enciphered ones are replaced in place by their plain text.
  for (const auto& c : cases) {
    DatabaseSetting db;
    db.user = c.user;
    db.password = c.password;
    DecryDBConnInfo(db, app);
    EXPECT_EQ(db.user, c.want_user);
    EXPECT_EQ(db.password, c.want_password);
  }
}

}  // namespace settings_test
}  // namespace spa::app
