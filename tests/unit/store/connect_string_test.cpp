// The ODBC connection string for the shop's SQL Server: FreeTDS's form, or Microsoft's drivers'
// own (the port after the host, no FreeTDS keywords), with every value braced.
#include <gtest/gtest.h>

#include "store/database.hpp"

namespace spa::store {
namespace connect_string_test {

struct Case {
  const char* driver;
  const char* want;
};

TEST(MssqlConnectString, FollowsTheDriver) {
  const Case cases[] = {
      {"FreeTDS",
       "Driver={FreeTDS};Server={10.0.0.5};Port=1533;Database={店};UID={sa};PWD={p;w}}d};TDS_Version=7.4;"
       "ClientCharset=UTF-8;Timeout=15"},
      {"ODBC Driver 17 for SQL Server",
       "Driver={ODBC Driver 17 for SQL Server};Server={10.0.0.5,1533};Database={店};UID={sa};PWD={p;w}}d}"},
      {"SQL Server", "Driver={SQL Server};Server={10.0.0.5,1533};Database={店};UID={sa};PWD={p;w}}d}"},
  };
  for (const auto& c : cases) {
    app::DatabaseSetting s{.odbc_driver = c.driver, .server = "10.0.0.5", .db_name = "店", .user = "sa",
                           .password = "p;w}d", .port = 1533};
    EXPECT_EQ(Database::MssqlConnectString(s), c.want) << c.driver;
  }
  // An empty driver name is this system's default driver.
  app::DatabaseSetting s{.server = "h", .db_name = "d", .user = "u", .password = "p"};
  EXPECT_TRUE(Database::MssqlConnectString(s).starts_with("Driver={" + std::string(app::kDefaultOdbcDriver) + "}"));
}

}  // namespace connect_string_test
}  // namespace spa::store
