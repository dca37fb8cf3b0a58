// The technician change of a checked-out item, on both SQLite backends, against the fake
// cloud over HTTPS: what is read from the cloud, what goes back, and that the shop database
// stays as it was. The technician change itself is a stand-in that swaps workers by id.
#include "bill/checkout_worker_service.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "app/clock.hpp"
#include "unit/cloud/fake_cloud.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::bill {
namespace checkout_worker_test {

using namespace std::chrono;
using cloud::testing::FakeCloud;
using store::Backend;
using store::testing::StoreTest;

// Expected unchanged as the whole Authorization header of both the read and the write.
constexpr const char* kToken = "cloud-token-for-the-terminal";

// The cloud's answer to the read: one item, two clocks with ids and one statistics row for K1.
// Each list also ends with an entry whose id is empty, which must neither reach the technician
// change nor be sent back.
Json SettledRecord() {
  return Json{
      {"shopId", "0101"},
      {"consume",
       {{"id", "C1"}, {"receiveId", "B1"}, {"goodsId", "G1"}, {"amount", 1}, {"price", 98},
        {"startDateTime", "2024-05-01T10:00:00"}, {"enterDateTime", "2024-05-01T10:00:00"},
        {"workerDeduct", "old"}}},
      {"consumeWorkerList",
       {{{"id", "K1"}, {"consumeId", "C1"}, {"receiveId", "B1"}, {"headShipId", "H1"}, {"workerId", "W12"}},
        {{"id", "K2"}, {"consumeId", "C1"}, {"receiveId", "B1"}, {"headShipId", "H1"}, {"workerId", "W20"}},
        {{"id", ""}, {"workerId", "男"}}}},
      {"workerQueueStatisticsList",
       {{{"id", "S1"}, {"workerId", "W12"}, {"headShipId", "H1"}, {"consumeWorkerId", "K1"}, {"shopId", "0101"},
         {"type", "正常"}, {"typeReport", "正常"}, {"turnTime", 1}, {"queueState", 2},
         {"dateTime", "2024-05-01T10:00:00"}, {"startTimeByPlan", "2024-05-01T10:00:00"}},
        {{"id", ""}, {"consumeWorkerId", "K9"}}}},
  };
}

// Stands in for the technician change: the body's consumeWorkers ({"id", "workerId"}) are the
// wanted clocks; stored ones not wanted are removed.
Result<void> SwapWorkers(const Json& body, const store::Consume& item, const std::vector<store::ConsumeWorker>& stored,
                         BillAssistDTO& set) {
  // A body without the list counts as an empty list, so every stored clock would then be removed.
  // Wanted ids that are not stored are skipped.
  for (const auto& w : body.value("consumeWorkers", Json::array())) {
    for (const auto& s : stored) {
      if (s.id != w.value("id", "")) continue;
      // The stored clock is copied and given the new worker, so its other fields go back to the
      // cloud as they came.
      auto changed = s;
      changed.worker_id = w.value("workerId", "");
      set.ConsumeWorkers.push_back(changed);
    }
  }
  // Runs after the first pass because it compares with what that pass put into the set. With K1
  // and K2 stored and just K1 wanted, K1 is kept and K2 goes to the removed clocks.
  for (const auto& s : stored) {
    bool kept = false;
    for (const auto& w : set.ConsumeWorkers) kept = kept || w.id == s.id;
    if (!kept) set.DeleteConsumeWorkers.push_back(s);
  }
  auto changed_item = item;
  // A visible mark: the record arrives with "old", so "new" in the sent body proves that the
  // changed item was used and not the one read.
  changed_item.worker_deduct = "new";
  set.Consumes.push_back(changed_item);
  return {};
}

// Each test gets the shop's master data in the local database and its own fake cloud. The bill,
// its item and its clocks exist just in the cloud's answer, never in local rows.
class CheckoutWorkerTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // cloud that did not start.
    ASSERT_TRUE(fake_.Ok());
    Exec("INSERT INTO T_GOODS (F_ID, F_NAME, F_STARTTIMES, F_FALLTIME, F_SHOPID) VALUES ('G1', '足底按摩', 60, 1, "
         "'0101')");
    Exec("INSERT INTO T_HEADSHIP (F_ID, F_NAME, F_TYPE) VALUES ('H1', '足疗师', 0)");
    // The show numbers 12, 15 and 20 are needed locally because the change remark is written with
    // them, while the cloud's record carries the archive ids W12 and W20.
    Exec("INSERT INTO T_WORKER (F_ARCHIVESID, F_ID, F_NAME, F_SHOPID) VALUES ('W12', '12', '小丽', '0101'), "
         "('W15', '15', '小美', '0101'), ('W20', '20', '小芳', '0101')");
    // Points the service at the fake cloud. The value ends in /member/, which is why the scripted
    // paths begin with /member/consume.
    Exec("INSERT INTO T_WORKERQUEUEPARAMETER (F_KEY, F_ID, F_VALUE, F_SHOPID) VALUES ('k1', "
         "'OnlineMemberServiceURI', '" + fake_.Base() + "/member/', '0101')");
  }
  CheckoutWorkerService Service(AppendOrUpdateConsumeWorkerFn fn = &SwapWorkers) {
    CheckoutWorkerService s(db_, std::move(fn));
    // The fake cloud speaks HTTPS, so the service is given the certificate file that belongs to
    // it.
    s.ca_file = fake_.CaFile();
    return s;
  }
  // Filled by position, so the values must follow the field order of CheckoutWorkerRequest.
  static CheckoutWorkerRequest Request() { return {"C1", "B1", "U1", "0101", kToken}; }
  // Adds up the rows of the four tables a local change could touch. SetUp fills none of them, so
  // zero means that nothing was written.
  int LocalRows() {
    int n = 0;
    for (const char* t : {"T_CONSUME", "T_CONSUMEWORKER", "T_WORKERQUEUESTATISTICS", "T_VIRTUALSTATISTICS"}) {
      n += Count(std::string("SELECT COUNT(*) FROM ") + t);
    }
    return n;
  }
  FakeCloud fake_;
};

TEST_P(CheckoutWorkerTest, ReplacingATechnicianSendsTheChangedRecordAndWritesNothingLocally) {
  // 00:00 UTC plus 3 hours is 11:00 at UTC+8, one hour after the item's start. The clock is a
  // named local so that it lives until the test ends.
  app::ScopedClock clock(app::SysTime(sys_days{year{2024} / 5 / 1}) + hours(3));  // 11:00 in the shop
  fake_.Script("GET", "/member/consume/C1", Json::array({FakeCloud::Answer(200, SettledRecord())}));
  fake_.Script("POST", "/member/consume/update", Json::array({FakeCloud::Answer(200, Json::object())}));
  Json body = {{"consumeId", "C1"}, {"token", kToken},
               {"consumeWorkers", {{{"id", "K1"}, {"workerId", "W15"}}}}};  // 12 -> 15, 20 removed
  auto r = Service().ModifyConsumeWorkerWithCheckout(Request(), body);
  ASSERT_TRUE(r) << r.error().message;

  Json rs = fake_.Requests();
  // Exactly one read and one write, in that order; the index checks below depend on it.
  ASSERT_EQ(rs.size(), 2u) << rs.dump();
  EXPECT_EQ(rs[0]["path"], "/member/consume/C1");
  EXPECT_EQ(rs[0]["headers"]["Authorization"], kToken);
  EXPECT_EQ(rs[1]["path"], "/member/consume/update");
  EXPECT_EQ(rs[1]["headers"]["Authorization"], kToken);
  // The fake keeps a request body as text, so it has to be parsed before its fields can be
  // compared.
  Json sent = Json::parse(rs[1]["body"].get<std::string>());
  EXPECT_EQ(sent["shopId"], "0101");
  EXPECT_EQ(sent["consume"]["id"], "C1");
  EXPECT_EQ(sent["consume"]["workerDeduct"], "new");
  // Of the three clocks read, K2 was removed by the change and the one without an id was dropped,
  // which leaves K1.
  ASSERT_EQ(sent["consumeWorkerList"].size(), 1u) << sent.dump();
  EXPECT_EQ(sent["consumeWorkerList"][0]["id"], "K1");
  EXPECT_EQ(sent["consumeWorkerList"][0]["workerId"], "W15");
  // The clock's statistics row is recomputed from the cloud's copy: same row, new technician.
  ASSERT_EQ(sent["workerQueueStatisticsList"].size(), 1u) << sent.dump();
  EXPECT_EQ(sent["workerQueueStatisticsList"][0]["id"], "S1");
  EXPECT_EQ(sent["workerQueueStatisticsList"][0]["workerId"], "W15");
  // The remark uses the show numbers from T_WORKER, not the archive ids W12 and W15.
  EXPECT_EQ(sent["workerQueueStatisticsList"][0]["remark"], "12->15");
  EXPECT_EQ(LocalRows(), 0);
}

TEST_P(CheckoutWorkerTest, TheCloudsRefusalOfTheWriteIsTheAnswer) {
  fake_.Script("GET", "/member/consume/C1", Json::array({FakeCloud::Answer(200, SettledRecord())}));
  fake_.Script("POST", "/member/consume/update",
               Json::array({FakeCloud::Answer(500, {{"status", 500}, {"message", "该结帐单已日结，不能修改"}})}));
  // K2 is wanted with the worker it already has, so nothing is removed and the change itself
  // succeeds; the failure comes from the write alone.
  Json body = {{"consumeWorkers", {{{"id", "K1"}, {"workerId", "W15"}}, {{"id", "K2"}, {"workerId", "W20"}}}}};
  auto r = Service().ModifyConsumeWorkerWithCheckout(Request(), body);
  ASSERT_FALSE(r);
  // The message is taken out of the JSON error body and handed on unchanged.
  EXPECT_EQ(r.error().message, "该结帐单已日结，不能修改");
  EXPECT_EQ(LocalRows(), 0);
}

TEST_P(CheckoutWorkerTest, AFailedReadOrChangeSendsNothing) {
  // Here the error body is a bare string instead of an object with a message, and that string must
  // become the error text.
  fake_.Script("GET", "/member/consume/C1", Json::array({FakeCloud::Answer(400, "消费信息不存在")}));
  auto r = Service().ModifyConsumeWorkerWithCheckout(Request(), Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "消费信息不存在");
  EXPECT_EQ(fake_.Requests().size(), 1u);

  // Clears the recorded requests too, so the count at the end covers the second half alone.
  fake_.Reset();
  fake_.Script("GET", "/member/consume/C1", Json::array({FakeCloud::Answer(200, SettledRecord())}));
  auto refuse = [](const Json&, const store::Consume&, const std::vector<store::ConsumeWorker>& stored,
                   BillAssistDTO&) -> Result<void> {
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and would not compile
    // in a function that returns a Result.
    EXPECT_EQ(stored.size(), 2u);  // the cloud's clocks without an id are left out
    return Fail(Error::Validation("职务不匹配，更新失败"));
  };
  r = Service(refuse).ModifyConsumeWorkerWithCheckout(Request(), Json::object());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "职务不匹配，更新失败");
  Json rs = fake_.Requests();
  ASSERT_EQ(rs.size(), 1u);
  // The single request is the read: a refused change must stop before the POST.
  EXPECT_EQ(rs[0]["method"], "GET");
}

TEST(CheckoutWorkerRequest, ReadsItsFieldsAndRefusesWrongKinds) {
  // The unknown key x is ignored and the absent receiveId becomes an empty string.
  auto r = ReadCheckoutWorkerRequest(Json{{"consumeId", "C1"}, {"shopId", "0101"}, {"token", "t"}, {"x", 1}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->consume_id, "C1");
  EXPECT_EQ(r->receive_id, "");
  EXPECT_EQ(r->token, "t");
  // A number where a string belongs is refused, not converted, and so is a body that is not an
  // object.
  EXPECT_FALSE(ReadCheckoutWorkerRequest(Json{{"consumeId", 5}}));
  EXPECT_FALSE(ReadCheckoutWorkerRequest(Json::array()));
}

SPA_STORE_BACKENDS(CheckoutWorkerTest);

}  // namespace checkout_worker_test
}  // namespace spa::bill
