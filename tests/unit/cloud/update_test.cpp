/*
 * Drives the updater against a local HTTPS double and judges it by the files left on disk, the
 * captured standard output, the requests the double logged and the returned errors. A test usually
 * writes the version answer into the double's folder, builds an Updater from Config and runs a
 * check, which queries that answer and may go on to download, compare the digest and swap the
 * file. The double is shared by the whole suite, while the folder, the executable, the request log
 * and the clock are set up anew for each test. The last tests call the file replacement, the
 * answer parser and the address builder directly.
 */
#include "cloud/update.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/clock.hpp"
#include "app/self_file.hpp"
#include "cloud/transfer.hpp"
#include "cloud_double.hpp"
#include "core/json.hpp"

namespace spa::cloud {
namespace update_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::CloudDouble;
using testing::MakeTempDir;
using testing::ReadFile;
using testing::WriteFile;

// Gives the digest as lower-case hex with two digits per byte, so a byte of 10 becomes "0a". The
// buffer holds three characters because snprintf also writes a terminating zero.
std::string Sha256(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
  std::string out;
  char hex[3];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", md[i]);
    out += hex;
  }
  return out;
}

// Served as the download. Its text differs from the copied executable, so comparing bytes is
// enough to tell whether the file was swapped.
const std::string kNewBytes = "#!/bin/sh\necho spa-server 0.1.7\n";

// A copy of an executable in a temporary folder plays the running server's file.
class UpdateTest : public ::testing::Test {
 protected:
  // Held in a static pointer because the fixture object is rebuilt for each test, while the double
  // has to last for the whole suite.
  static void SetUpTestSuite() { double_ = new CloudDouble(); }
  static void TearDownTestSuite() {
    delete double_;
    double_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(double_->Ok()) << "the HTTPS double did not start";
    dir_ = MakeTempDir("spa_update_");
    exe_ = dir_ / "spa-server";
    fs::copy_file("/bin/true", exe_);
    old_bytes_ = ReadFile(exe_);
    WriteFile(double_->Dir() / "spa-server-0.1.7", kNewBytes);
    // Dropping the log lets Queries see just the requests of the current test. Removing a file
    // that does not exist is no error here.
    fs::remove(double_->Dir() / "version_requests.log");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Settings under which an update to 0.1.7 can succeed; tests change single members of their copy
  // to bring about a failure. The short download limit keeps the stalled download from holding up
  // the suite.
  UpdateConfig Config() const {
    UpdateConfig c;
    c.query_address = VersionQueryAddress(false, double_->Base());
    c.token = "Bearer VERSION-TOKEN";
    c.ca_file = double_->CaFile();
    c.client_version = "0.1.6";
    c.executable = exe_;
    c.download_timeout = 2s;
    c.read_tenant = [] { return Result<std::string>("T001"); };
    return c;
  }

  // The date is a Json value so that nullptr becomes a JSON null, which means there is no date to
  // wait for. The sign in the address is a marker text that a test later looks for in the log.
  static Json Entry(const std::string& kind, const std::string& ver, const Json& date, const std::string& sum,
                    const std::string& file = "spa-server-0.1.7") {
    return Json{{"uid", "u1"},          {"clientUID", "c1"},
                {"kind", kind},         {"updateVer", ver},
                {"updateURL", double_->Base() + "/files/" + file + "?sign=DOWNLOAD-SIGNATURE"},
                {"updateDate", date},   {"checkSum", sum},
                {"updateMessage", "修复"}};
  }
  // The double picks up the new answer at the next query, even from an Updater that already
  // exists. The file is not cleared between tests, so a test whose check reaches the query has to
  // write its own first.
  static void Answer(const Json& entries, int code = 0, const std::string& msg = "") {
    WriteFile(double_->Dir() / "version.json", Json{{"code", code}, {"msg", msg}, {"data", entries}}.dump());
  }
  // Expects one JSON object per line, each ended by a newline, since the next start is taken from
  // that newline's position. An empty text gives an empty list.
  static std::vector<Json> Queries() {
    std::vector<Json> out;
    std::string text = ReadFile(double_->Dir() / "version_requests.log");
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      out.push_back(Json::parse(text.substr(start, end - start)));
      start = end + 1;
    }
    return out;
  }
  // The updater's messages go to standard output. GoogleTest allows one capture of it at a time,
  // so this must not be called while another capture is open.
  std::string RunCheckLogged(Updater& u) {
    ::testing::internal::CaptureStdout();
    u.RunCheck();
    return ::testing::internal::GetCapturedStdout();
  }
  bool Replaced() const { return ReadFile(exe_) == kNewBytes; }
  // Only the executable is left in its folder: nothing staged or moved aside stays behind.
  std::vector<std::string> FolderFiles() const {
    // Directory entries come in no fixed order, so callers compare the result with a list of one
    // name.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    return names;
  }

  static CloudDouble* double_;
  fs::path dir_, exe_;
  std::string old_bytes_;
  // 2026-06-01 08:00 in the shop.
  app::ScopedClock clock_{app::SysTime(std::chrono::sys_days(std::chrono::year(2026) / 6 / 1))};
};
CloudDouble* UpdateTest::double_ = nullptr;

// In the last row 9.9.9 belongs to another kind and 0.1.6 is the running version, so 0.1.7 is the
// first entry that qualifies. The 0.1.8 entry after it must not even show up in the log.
TEST_F(UpdateTest, DecisionsOfOneCheck) {
  const std::string kind(kServerKind);
  const std::string good = Sha256(kNewBytes);
  struct Case {
    const char* name;
    Json entries;
    bool replaced;
    std::vector<std::string> logged, not_logged;
  };
  // The clock stands at 08:00 shop time, so a date of 08:30 is still ahead and defers, while 07:59
  // is a minute past and installs. The phrases show how far a check got: comparison, start,
  // download, replacement. With an empty digest the download must not even complete.
  const Case cases[] = {
      {"same version downloads nothing", Json::array({Entry(kind, "0.1.6", nullptr, good)}), false,
       {"版本对比", "\"服务器版本\": \"0.1.6\"", "\"当前版本\": \"0.1.6\""}, {"开始自动更新"}},
      {"another kind is ignored", Json::array({Entry("凯沃收银台", "0.1.7", nullptr, good)}), false, {},
       {"版本对比", "开始自动更新"}},
      {"a future date defers", Json::array({Entry(kind, "0.1.7", "2026-06-01T08:30:00Z", good)}), false,
       {"版本对比"}, {"开始自动更新"}},
      {"a wrong digest leaves the file", Json::array({Entry(kind, "0.1.7", nullptr, Sha256("other"))}), false,
       {"开始自动更新", "下载   凯沃服务器 完成", "凯沃服务器 自动更新失败:", "checkSum mismatch"},
       {"替换   凯沃服务器 完成"}},
      {"a missing digest leaves the file", Json::array({Entry(kind, "0.1.7", nullptr, "")}), false,
       {"凯沃服务器 自动更新失败:"}, {"下载   凯沃服务器 完成"}},
      {"a missing download leaves the file",
       Json::array({Entry(kind, "0.1.7", nullptr, good, "no-such-file")}), false, {"下载   凯沃服务器  失败:"}, {}},
      {"a past date installs", Json::array({Entry(kind, "0.1.7", "2026-06-01T07:59:00+08:00", good)}), true,
       {"开始自动更新", "\"版本\": \"0.1.7\"", "下载   凯沃服务器 完成", "替换   凯沃服务器 完成"},
       {"DOWNLOAD-SIGNATURE", "VERSION-TOKEN"}},
      {"the first differing entry of this kind wins",
       Json::array({Entry("其他", "9.9.9", nullptr, good), Entry(kind, "0.1.6", nullptr, good),
                    Entry(kind, "0.1.7", nullptr, good), Entry(kind, "0.1.8", nullptr, "bad")}),
       true, {"替换   凯沃服务器 完成"}, {"0.1.8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(exe_);
    WriteFile(exe_, old_bytes_);
    // Differs on purpose from the 0755 expected after an installation, so that expectation proves
    // the update set the mode itself.
    fs::permissions(exe_, fs::perms(0700), fs::perm_options::replace);
    Answer(c.entries);
    Updater u(Config());
    std::string log = RunCheckLogged(u);
    EXPECT_EQ(Replaced(), c.replaced) << log;
    if (!c.replaced) {
      EXPECT_EQ(ReadFile(exe_), old_bytes_);
    } else {
      EXPECT_EQ(fs::status(exe_).permissions(), fs::perms(0755));
    }
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"spa-server"});
    for (const auto& s : c.logged) EXPECT_NE(log.find(s), std::string::npos) << s << "\n" << log;
    for (const auto& s : c.not_logged) EXPECT_EQ(log.find(s), std::string::npos) << s << "\n" << log;
  }
}

// An empty list is enough, as only the request matters. The kind is percent-encoded from its UTF-8
// bytes: five characters of three bytes each give fifteen escapes.
TEST_F(UpdateTest, TheQueryCarriesTenantKindAndToken) {
  Answer(Json::array());
  Updater u(Config());
  RunCheckLogged(u);
  auto q = Queries();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]["method"], "GET");
  EXPECT_EQ(q[0]["path"], "/reg-rest/api/v1/client-app-version?tenantid=T001&kind=%E5%87%AF%E6%B2%83%E6%9C%8D%E5%8A%A1%E5%99%A8");
  Json headers = q[0]["headers"];
  // Headers arrive as name and value pairs and are matched in exact case. The fallback text equals
  // no expected value, so a failure shows that the header was absent.
  auto header = [&](const std::string& name) {
    for (const auto& h : headers)
      if (h[0] == name) return h[1].get<std::string>();
    return std::string("<absent>");
  };
  EXPECT_EQ(header("Authorization"), "Bearer VERSION-TOKEN");
  EXPECT_EQ(header("Content-Type"), "application/json;charset=utf-8");
}

// The failed lookup leaves a notice in the log and does not stop the check: the query goes out
// with an empty tenantid, directly followed by the kind.
TEST_F(UpdateTest, AMissingTenantStillSendsTheQuery) {
  Answer(Json::array());
  auto c = Config();
  c.read_tenant = [] { return Result<std::string>(Fail(Error::NotFound("记录不存在"))); };
  Updater u(c);
  std::string log = RunCheckLogged(u);
  EXPECT_NE(log.find("取不到数据库中租户号信息！ 无法完成自动升级"), std::string::npos) << log;
  auto q = Queries();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_NE(q[0]["path"].get<std::string>().find("?tenantid=&kind=%E5"), std::string::npos) << q[0]["path"];
}

// The log has to tell the causes apart: a refusing code passes on the service's own message, an
// answer that cannot be read gets a second wording, and a failed connection a third.
TEST_F(UpdateTest, FailedQueriesAreLoggedWithTheirText) {
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  };
  const Case cases[] = {
      {"code 1", R"({"code":1,"msg":"维护中","data":null})", "调用取文件版本rest失败！:维护中"},
      {"not json", "<html>maintenance</html>", "调用取文件版本rest时取数据出错:"},
      {"data of the wrong kind", R"({"code":0,"msg":"","data":{"kind":"x"}})", "调用取文件版本rest时取数据出错:"},
  };
  for (const auto& c : cases) {
    WriteFile(double_->Dir() / "version.json", c.body);
    Updater u(Config());
    std::string log = RunCheckLogged(u);
    EXPECT_NE(log.find("检测是否有更新文件出错："), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find(c.want), std::string::npos) << c.name << "\n" << log;
  }
  auto c = Config();
  c.ca_file = double_->OtherCaFile();  // a version service whose certificate is not trusted
  // The answer and the digest are both good, so the refused certificate is what keeps the file
  // unchanged.
  Answer(Json::array({Entry(std::string(kServerKind), "0.1.7", nullptr, Sha256(kNewBytes))}));
  Updater u(c);
  std::string log = RunCheckLogged(u);
  EXPECT_NE(log.find("调用取文件版本rest接口时取数据出错:"), std::string::npos) << log;
  EXPECT_EQ(log.find("VERSION-TOKEN"), std::string::npos) << log;
  EXPECT_FALSE(Replaced());
}

// The first check gives up at the 2 s download limit and must clear away its staged file. The same
// Updater then installs, so a failed attempt neither leaves it marked as busy nor records 0.1.7 as
// installed.
TEST_F(UpdateTest, AStalledDownloadTimesOutAndALaterCheckInstalls) {
  auto stalled = Entry(std::string(kServerKind), "0.1.7", nullptr, Sha256(kNewBytes));
  stalled["updateURL"] = double_->Base() + "/stall-download";
  Answer(Json::array({stalled}));
  Updater u(Config());
  std::string log = RunCheckLogged(u);
  EXPECT_NE(log.find("下载   凯沃服务器  失败:"), std::string::npos) << log;
  EXPECT_EQ(ReadFile(exe_), old_bytes_);
  EXPECT_EQ(FolderFiles(), std::vector<std::string>{"spa-server"});

  Answer(Json::array({Entry(std::string(kServerKind), "0.1.7", nullptr, Sha256(kNewBytes))}));
  log = RunCheckLogged(u);
  EXPECT_TRUE(Replaced()) << log;
}

// The configured version stays 0.1.6 after the swap, so comparing versions alone would start the
// update again. The Updater has to remember what it installed; the second check still logs its
// comparison.
TEST_F(UpdateTest, AnInstalledVersionIsNotInstalledAgainByThisProcess) {
  Answer(Json::array({Entry(std::string(kServerKind), "0.1.7", nullptr, Sha256(kNewBytes))}));
  Updater u(Config());
  RunCheckLogged(u);
  ASSERT_TRUE(Replaced());
  std::string log = RunCheckLogged(u);
  EXPECT_NE(log.find("版本对比"), std::string::npos) << log;
  EXPECT_EQ(log.find("开始自动更新"), std::string::npos) << log;
}

TEST_F(UpdateTest, AFutureDateIsTakenUpOnceItHasPassed) {
  // The zone sent is ignored: 08:30 is read as the shop's 08:30.
  Answer(Json::array({Entry(std::string(kServerKind), "0.1.7", "2026-06-01T08:30:00.5-05:00", Sha256(kNewBytes))}));
  Updater u(Config());
  RunCheckLogged(u);
  EXPECT_FALSE(Replaced());
  // Moves the shop's clock to 08:31, just past 08:30:00.5. Had the sent zone counted, the date
  // would be 21:30 shop time and the second check would defer as well.
  clock_.Advance(std::chrono::minutes(31));
  RunCheckLogged(u);
  EXPECT_TRUE(Replaced());
}

TEST_F(UpdateTest, ACheckDuringARunningUpdateDoesNothing) {
  auto c = Config();
  // A longer limit than the other tests use, so the first update is still busy while the second
  // check and the second update are tried.
  c.download_timeout = 5s;
  Updater u(c);
  ::testing::internal::CaptureStdout();
  std::thread update([&] { (void)u.DoUpdate("0.1.7", double_->Base() + "/stall-download", Sha256(kNewBytes)); });
  fs::path staged = exe_;
  staged += ".new";
  // The staged file shows that the first update is under way. The loop gives up after 2000 polls
  // of 5 ms, about ten seconds.
  for (int i = 0; i < 2000 && !fs::exists(staged); ++i) std::this_thread::sleep_for(5ms);
  // Not a fatal assertion: returning here would destroy a thread that has not been joined, which
  // ends the whole process.
  EXPECT_TRUE(fs::exists(staged));
  Answer(Json::array());
  // Called directly, because RunCheckLogged would open a second capture inside the running one.
  u.RunCheck();
  auto second = u.DoUpdate("0.1.7", double_->Base() + "/files/spa-server-0.1.7", Sha256(kNewBytes));
  update.join();
  ::testing::internal::GetCapturedStdout();
  // With no query logged, the check must have stopped before asking. The second update is refused
  // at once as a conflict and not queued behind the first.
  EXPECT_TRUE(Queries().empty());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, ErrorKind::kConflict);
  EXPECT_EQ(ReadFile(exe_), old_bytes_);
}

// The hook receives the name of a replacement step and makes that step fail by returning true.
// Download and digest are good in both rounds, so the failure comes from the hook, and the old
// bytes must be back under their own name with nothing beside them.
TEST_F(UpdateTest, AFailedReplacementPutsTheOldFileBack) {
  for (std::string step : {"aside", "in"}) {
    auto c = Config();
    c.fail_replace_at = [step](std::string_view s) { return s == step; };
    Updater u(c);
    ::testing::internal::CaptureStdout();
    auto r = u.DoUpdate("0.1.7", double_->Base() + "/files/spa-server-0.1.7", Sha256(kNewBytes));
    std::string log = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(r) << step;
    EXPECT_NE(log.find("凯沃服务器 自动更新失败:"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(exe_), old_bytes_) << step;
    EXPECT_EQ(FolderFiles(), std::vector<std::string>{"spa-server"}) << step;
  }
}

// Windows keeps a running executable's file open: the old file of an update whose process has
// not been restarted cannot be removed (here a non-empty folder stands for it). The next
// update takes the next free name for its old file, and removes the leftovers it can.
TEST(ReplaceFile, AnOldFileStillInUseKeepsItsNameAndTheNextIsTaken) {
  fs::path dir = MakeTempDir("spa_replace_");
  fs::path exe = dir / "spa-server";
  WriteFile(exe, "v2");
  fs::create_directories(dir / "spa-server.old" / "in-use");
  WriteFile(dir / "spa-server.old2", "v0");  // a leftover that can go
  WriteFile(dir / "spa-server.new", "v3");

  ASSERT_TRUE(app::ReplaceFile(exe, dir / "spa-server.new"));
  EXPECT_EQ(ReadFile(exe), "v3");
  EXPECT_TRUE(fs::is_directory(dir / "spa-server.old"));
  EXPECT_FALSE(fs::exists(dir / "spa-server.old1"));  // this update's old file, removed
  EXPECT_FALSE(fs::exists(dir / "spa-server.old2"));
  EXPECT_FALSE(fs::exists(dir / "spa-server.new"));
  fs::remove_all(dir);
}

// Missing members, a null date and unknown members such as "extra" are accepted. A member of the
// wrong type makes the whole answer fail, not just its entry.
TEST(ParseVersionAnswer, ReadsEntriesAndRefusesMalformedAnswers) {
  auto ok = ParseVersionAnswer(
      R"({"code":0,"msg":"","data":[{"uid":"1","clientUID":"2","kind":"k","updateVer":"0.1.7","updateURL":"u",)"
      R"("updateDate":"2026-06-01T08:30:00+08:00","checkSum":"s","updateMessage":"m","extra":1},)"
      R"({"kind":"k","updateDate":null}]})");
  ASSERT_TRUE(ok) << ok.error().message;
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0].update_ver, "0.1.7");
  ASSERT_TRUE((*ok)[0].update_date);
  EXPECT_EQ(core::FormatDateTime(*(*ok)[0].update_date), "2026-06-01 08:30:00");
  EXPECT_FALSE((*ok)[1].update_date);

  // Rows in turn: no object at the top, a code sent as text, a numeric version, a date without the
  // T, a date without a zone, an empty date, and an entry that is no object.
  const char* bad[] = {
      R"([])",
      R"({"code":"0"})",
      R"({"code":0,"data":[{"updateVer":1}]})",
      R"({"code":0,"data":[{"updateDate":"2026-06-01 08:30:00"}]})",
      R"({"code":0,"data":[{"updateDate":"2026-06-01T08:30:00"}]})",
      R"({"code":0,"data":[{"updateDate":""}]})",
      R"({"code":0,"data":[3]})",
  };
  for (const char* body : bad) {
    auto r = ParseVersionAnswer(body);
    ASSERT_FALSE(r) << body;
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(r.error().message.rfind("调用取文件版本rest时取数据出错:", 0), 0u) << r.error().message;
  }
  // A missing code counts as success and missing data as an empty list.
  auto empty = ParseVersionAnswer(R"({"msg":"ok"})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

// Debug mode ignores the given base altogether: it uses plain HTTP on the loopback address and
// leaves out the /reg-rest prefix.
TEST(VersionQueryAddress, DebugModeAsksTheLocalMachine) {
  EXPECT_EQ(VersionQueryAddress(true, "https://cloud.example"), "http://127.0.0.1:8088/api/v1/client-app-version");
  EXPECT_EQ(VersionQueryAddress(false, "https://cloud.example"),
            "https://cloud.example/reg-rest/api/v1/client-app-version");
}

}  // namespace update_test
}  // namespace spa::cloud
