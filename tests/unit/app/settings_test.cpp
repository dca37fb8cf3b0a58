#include "app/settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/cipher.hpp"

namespace spa::app {
namespace {

class IniFile : public ::testing::Test {
 protected:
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
  for (const char* bad : {"db01", "db01,abc:Shop", "db01,:Shop", "db01,99999:Shop"}) {
    DatabaseSetting db;
    db.file = bad;
    EXPECT_FALSE(SplitDatabaseFile(db).has_value()) << bad;
  }
}

TEST_F(IniFile, SystemIniDefaults) {
  Settings s;
  ASSERT_TRUE(LoadSystemIni(Write("[DataBase]\nFile=db01:Shop\n[MQTT]\nServerPort=\n"), s).has_value());
  EXPECT_EQ(s.database.driver, "mssql");
  EXPECT_EQ(s.mqtt.server_port, "2883");
  EXPECT_EQ(s.http.port, 8080);
  EXPECT_TRUE(s.tcp.host.empty());
}

TEST_F(IniFile, SqliteAndHttpPort) {
  Settings s;
  ASSERT_TRUE(LoadSystemIni(Write("[DataBase]\nDriver=sqlite\nFile=shop.db\n[HTTP]\nPort=9090\n[TCP]\nHost=10.0.0.5\nPort=9000\n"), s)
                  .has_value());
  EXPECT_EQ(s.database.driver, "sqlite");
  EXPECT_EQ(s.database.file, "shop.db");
  EXPECT_EQ(s.http.port, 9090);
  EXPECT_EQ(s.tcp.host, "10.0.0.5");
  EXPECT_EQ(s.tcp.port, "9000");
}

TEST_F(IniFile, RefusesWhatCannotWork) {
  for (const char* text : {"[DataBase]\nFile=nodatabase\n", "[DataBase]\nDriver=oracle\nFile=a:b\n",
                           "[DataBase]\nFile=a:b\n[HTTP]\nPort=http\n", "[DataBase]\nDriver=sqlite\n"}) {
    Settings s;
    EXPECT_FALSE(LoadSystemIni(Write(text), s).has_value()) << text;
  }
  Settings s;
  EXPECT_FALSE(LoadSystemIni("/nonexistent/System.ini", s).has_value());
}

TEST_F(IniFile, DeploySecretsAreRequired) {
  Settings s;
  ASSERT_TRUE(LoadDeployIni(Write("[App]\nJwtSecret=j\n[Cloud]\nMemberUrl=https://m\n"), s).has_value());
  EXPECT_EQ(s.deploy["cloud"]["memberurl"], "https://m");
  auto r = CheckDeploySecrets(s.app);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message.find("AppSecret"), std::string::npos);
  s.app.app_secret = "a";
  EXPECT_TRUE(CheckDeploySecrets(s.app).has_value());
}

TEST(DecryDBConnInfo, DeciphersOrKeepsPlainValues) {
  AppSetting app{.jwt_secret = "j", .app_secret = "appkey", .default_db_password = "fallback", .error_report_dsn = ""};
  core::TextCipher cipher("appkey");
  struct Case {
    std::string user, password, want_user, want_password;
  } cases[] = {
      {"", "", "sa", "fallback"},
      {"shopuser", "plain pw", "shopuser", "plain pw"},
      {*cipher.EncryStr("admin"), *cipher.EncryStr("s3cret"), "admin", "s3cret"},
  };
  for (const auto& c : cases) {
    DatabaseSetting db;
    db.user = c.user;
    db.password = c.password;
    DecryDBConnInfo(db, app);
    EXPECT_EQ(db.user, c.want_user);
    EXPECT_EQ(db.password, c.want_password);
  }
}

}  // namespace
}  // namespace spa::app
