// System values: T_SYSTEM reads, binding of the system parameter record, its JSON form,
// the two endpoints, and the change log table.
#include <gtest/gtest.h>

#include "catalogue/system_routes.hpp"
#include "http/envelope.hpp"
#include "http/routes.hpp"
#include "store/system_parameter.hpp"
#include "store/tables/update_log.hpp"
#include "store_fixture.hpp"

namespace spa::store {
namespace system_test {

using testing::StoreTest;

// Checks how T_SYSTEM rows turn into typed values. Hand-built rows go straight into
// BindSystemParameter, InitSystemParameter and ToJson, while the SystemTest cases insert rows in
// the fixture's database and read them through the store functions or a router.
// InitSystemParameter fills one record shared by the whole process, which outlives a test, so a
// test may rely only on the keys it supplied itself. Rows keeps the order of its pairs, which
// matters because the first row of a name wins.
std::vector<System> Rows(std::initializer_list<std::pair<const char*, const char*>> kv) {
  std::vector<System> rows;
  for (auto [k, v] : kv) rows.push_back(System{.id = k, .value = v, .remark = {}, .type = {}, .version = {}, .add_date = {}});
  return rows;
}

// Both skipnum and SKIPNUM match the SkipNum field, and the earlier row replaces the starting 3
// with 12. A key that matches no field, such as Unrelated, is passed over.
TEST(SystemParameter, BindsByNameIgnoringCaseFirstRowWins) {
  SystemParameterDTO p;
  p.skip_num = 3;
  BindSystemParameter(p, Rows({{"skipnum", "12"},
                               {"SKIPNUM", "13"},
                               {"BUSINESSSTARTTIME", "08:00:00"},
                               {"gtserve", "足疗"},
                               {"Unrelated", "x"}}));
  EXPECT_EQ(p.skip_num, 12);
  EXPECT_EQ(p.business_start_time, "08:00:00");
  EXPECT_EQ(p.gt_serve, "足疗");
  EXPECT_EQ(p.business_end_time, "");  // no row: unchanged
}

// Each text is bound to four kinds of field at once. A number field takes a text only if all of it
// parses and fits: 99999999999 overflows the int, which stays 5, but fits the float, and 1e40 is
// too large for the float as well. The bool compares text, so 01 gives int 1 but false. The string
// takes the text as it is.
TEST(SystemParameter, ValuesByKind) {
  struct Case {
    const char* value;
    int want_int;        // SkipNum, starting from 5
    float want_float;    // PresentRebate, starting from 0.5
    bool want_bool;      // IsPriorCheckout, starting from true
    const char* want_text;
  } cases[] = {
      {"1", 1, 1.0f, true, "1"},
      {"42", 42, 42.0f, false, "42"},
      {"-7", -7, -7.0f, false, "-7"},
      {"+8", 8, 8.0f, false, "+8"},
      {"33.3", 5, 33.3f, false, "33.3"},
      {"1e2", 5, 100.0f, false, "1e2"},
      {"abc", 5, 0.5f, false, "abc"},
      {"", 5, 0.5f, false, ""},
      {" 1", 5, 0.5f, false, " 1"},
      {"12abc", 5, 0.5f, false, "12abc"},
      {"99999999999", 5, 1e11f, false, "99999999999"},
      {"1e40", 5, 0.5f, false, "1e40"},
      {"true", 5, 0.5f, false, "true"},
      {"01", 1, 1.0f, false, "01"},
  };
  for (const auto& c : cases) {
    SystemParameterDTO p;
    // The starting values differ from zero and false, so a field that was left alone can be told
    // from one that was reset.
    p.skip_num = 5;
    p.present_rebate = 0.5f;
    p.is_prior_checkout = true;
    BindSystemParameter(p, Rows({{"SkipNum", c.value}, {"PresentRebate", c.value}, {"IsPriorCheckout", c.value},
                                 {"CrmCode", c.value}}));
    // The quotes make the empty text and the leading space of " 1" visible in a failure message.
    EXPECT_EQ(p.skip_num, c.want_int) << '"' << c.value << '"';
    EXPECT_EQ(p.present_rebate, c.want_float) << '"' << c.value << '"';
    EXPECT_EQ(p.is_prior_checkout, c.want_bool) << '"' << c.value << '"';
    EXPECT_EQ(p.crm_code, c.want_text) << '"' << c.value << '"';
  }
}

TEST(SystemParameter, JsonHasEveryFieldWithALowerCaseFirstLetter) {
  SystemParameterDTO p;
  p.present_rebate = 33.3f;
  p.gt_serve = "x";
  Json j = ToJson(p);
  // These two sizes are asserted because the loop below walks both sequences with one index.
  ASSERT_EQ(j.size(), 81u);
  ASSERT_EQ(SystemParameterNames().size(), 81u);
  // Relies on Json keeping insertion order; in a map sorted by key, crmCode would come before
  // isPriorCheckout.
  EXPECT_EQ(j.begin().key(), "isPriorCheckout");
  EXPECT_EQ((--j.end()).key(), "crmCode");
  EXPECT_EQ(j["gTServe"], "x");
  // 33.3f widened plainly to double would print as 33.29999923706055, so the float must go out by
  // its shortest decimal.
  EXPECT_EQ(j["presentRebate"].dump(), "33.3");
  EXPECT_EQ(j["isGrantCheckOut"], 0);
  EXPECT_EQ(j["chain"], false);
  EXPECT_TRUE(j.contains("canHasRebateOrVIPPriceWhenNoMoney"));
  size_t i = 0;
  for (auto it = j.begin(); it != j.end(); ++it, ++i) {
    std::string name = SystemParameterNames()[i];
    name[0] = static_cast<char>(std::tolower(name[0]));
    EXPECT_EQ(it.key(), name);
  }
}

// The second call brings no CrmCode row, so A1 stays from the first, while SkipNum moves from 4 to
// 6.
TEST(SystemParameter, ProcessRecordKeepsValuesOfDeletedRows) {
  auto first = InitSystemParameter(Rows({{"CrmCode", "A1"}, {"SkipNum", "4"}}));
  EXPECT_EQ(first.crm_code, "A1");
  auto second = InitSystemParameter(Rows({{"SkipNum", "6"}}));
  EXPECT_EQ(second.crm_code, "A1");
  EXPECT_EQ(second.skip_num, 6);
  EXPECT_EQ(CurrentSystemParameter().skip_num, 6);
}

class SystemTest : public StoreTest {
 protected:
  // Runs a GET through the real route registration (without the token layer).
  Json Get(const std::string& path, int* status = nullptr) {
    // Environment, router and routes are built anew for each call, so what carries over from one
    // Get to the next is the database and the process-wide record.
    auto env = std::make_shared<http::ServerEnv>();
    env->db = db_;
    http::Router router;
    http::Group& api = router.NewGroup("/api/v1");
    catalogue::RegisterSystemRoutes(api, env);
    http::Request req;
    req.method = "GET";
    req.path = path;
    http::Reply reply;
    router.Handle(req, reply);
    if (status) *status = reply.status;
    return Json::parse(reply.body);
  }
};

TEST_P(SystemTest, ValuesByKeyAndAll) {
  Exec("INSERT INTO T_SYSTEM VALUES ('TenantID', '8801', '租户', NULL, '1', '2019-05-01 13:45:00')");
  Exec("INSERT INTO T_SYSTEM (F_ID, F_VALUE) VALUES ('BusinessStartTime', '08:00:00')");
  auto tenant = GetValueByID(*db_, "TenantID");
  ASSERT_TRUE(tenant) << tenant.error().message;
  EXPECT_EQ(*tenant, "8801");
  auto missing = GetValueByID(*db_, "NoSuchKey");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().IsNotFound());

  auto all = GetAllSystem(*db_);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  // The NULL type reads as empty text, whereas a NULL date becomes JSON null. The list is ordered
  // by id, so TenantID comes second although it was inserted first.
  EXPECT_EQ(ToJson((*all)[1]).dump(),
            R"({"id":"TenantID","value":"8801","remark":"租户","type":"","version":"1","addDate":"2019-05-01T13:45:00Z"})");
  EXPECT_TRUE(ToJson((*all)[0])["addDate"].is_null());
}

TEST_P(SystemTest, Endpoints) {
  Exec("INSERT INTO T_SYSTEM (F_ID, F_VALUE) VALUES ('SkipNum', '9')");
  Exec("INSERT INTO T_SYSTEM (F_ID, F_VALUE) VALUES ('GTServe', '足疗')");
  int status = 0;
  Json all = Get("/api/v1/system", &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(all["code"], 200);
  EXPECT_EQ(all["msg"], http::GetMsg(http::kSuccess));
  ASSERT_EQ(all["data"].size(), 2u);
  EXPECT_EQ(all["data"][0]["id"], "GTServe");

  Json param = Get("/api/v1/shop-system-parameter", &status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(param["data"]["skipNum"], 9);
  EXPECT_EQ(param["data"]["gTServe"], "足疗");

  // A failed read: the list answers the error, the record answers its current values.
  Exec("DROP TABLE T_SYSTEM");
  Json failed = Get("/api/v1/system", &status);
  EXPECT_EQ(status, 500);
  EXPECT_EQ(failed["code"], 500);
  Json kept = Get("/api/v1/shop-system-parameter", &status);
  EXPECT_EQ(status, 200);
  // This 9 was bound by the request made before the table was dropped, so the order of the
  // requests matters.
  EXPECT_EQ(kept["data"]["skipNum"], 9);
}

// The two rows differ only in their table name, so the time cannot serve as a unique key.
TEST_P(SystemTest, ChangeLogRowsMayShareTheirTime) {
  UpdateLog log;
  log.table_name = "T_RECEIVE";
  log.key_id = "0101-00000001";
  log.operation = "新增";
  // The day count since the epoch is taken directly as wall-clock time, which gives 2024-03-01
  // 00:00:00 with no zone shift.
  log.date_time = core::Datetime(core::WallTime(std::chrono::sys_days{std::chrono::year{2024} / 3 / 1}.time_since_epoch()));
  log.shop_id = "0101";
  log.is_upload = 0;
  ASSERT_TRUE(SaveUpdateLog(*db_, log));
  log.table_name = "T_CONSUME";
  ASSERT_TRUE(SaveUpdateLog(*db_, log));
  // A range of one second finds the time whether it was written as 00:00:00 or 00:00:00.000. The
  // remark was never set and must be stored as NULL.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM T_UPDATELOG WHERE F_DATETIME >= '2024-03-01 00:00:00' AND F_DATETIME < '2024-03-01 00:00:01' AND F_REMARK IS NULL"), 2);
  auto save = UpdateLogTable().Save(*db_, log);  // no key: insert only
  ASSERT_FALSE(save);
  EXPECT_EQ(save.error().kind, ErrorKind::kInternal);
}

SPA_STORE_BACKENDS(SystemTest);

}  // namespace system_test
}  // namespace spa::store
