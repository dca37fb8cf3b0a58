// The JSON forms of the bill records: keys in order, 32-bit reals as their shortest text,
// lists always arrays, and reading with keys in any case.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "store/tables/bill_records.hpp"

namespace spa::store {
namespace bill_records_test {

// The list tests compare serialized text and key order, so the record is built by hand here
// instead of being parsed from JSON.
TEST(BillRecords, ReceiveWritesItsKeysInOrderWithShortFloats) {
  ReceiveDTO r;
  r.id = "0101-00000042";
  r.datetime = "2019-05-01 13:45:00";
  r.room_show_id = "八号房";
  r.version = 3;
  r.consume_money = 33.3f;
  ConsumeDTO c;
  c.id = "C1";
  c.price = 98.8f;
  c.amount = 1;
  c.is_tea_goods = true;
  ConsumeWorkerDTO w;
  w.worker_id = "随意";
  w.headship_id = "H1";
  // Each push_back copies, so the worker goes into the item before the item goes into the bill; a
  // later change to w or c would not reach r.
  c.consume_workers.push_back(w);
  r.consumes.push_back(c);
  Json j = r;
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // Comparing vectors makes position count: a key that is moved, added or dropped fails here, not
  // just a renamed one.
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "datetime", "roomShowId", "handbrandShowId", "groupId", "ministerId", "ministerShowId",
                      "ministerName", "memorandum", "singelHandId", "roomId", "handbrandId", "version", "userId",
                      "shopId", "consumes", "gratistConsumes", "teas", "consumeMoney", "platformType",
                      "modifyConsumes", "DestineID", "IsDontModifyReceive", "ExtendWorkerID"}));
  // The dumped text is compared because 33.3f widened to a double would print as
  // 33.29999923706055.
  EXPECT_EQ(j["consumeMoney"].dump(), "33.3");
  EXPECT_EQ(j["consumes"][0]["price"].dump(), "98.8");
  EXPECT_EQ(j["consumes"][0]["isTeaGoods"], true);
  EXPECT_EQ(j["consumes"][0]["consumeWorkers"][0]["headShipId"], "H1");
  // This list was never filled, and is still written as an empty array.
  EXPECT_EQ(j["gratistConsumes"].dump(), "[]");
  EXPECT_EQ(j["roomShowId"], "八号房");
}

TEST(BillRecords, ReceiveReadsBackAndMatchesKeysInAnyCase) {
  auto j = Json::parse(R"({"id":"B1","Version":7,"roomid":"R1","destineid":"D9","isDontModifyReceive":true,
    "extendWorkerId":"小王","consumes":[{"goodsId":"G1","price":12.5,"amount":2,"consumeWorkers":[{"workerId":"W1"}]}],
    "modifyConsumes":null,"teas":[]})");
  auto r = ReadReceiveDTO(j);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->id, "B1");
  EXPECT_EQ(r->version, 7);
  EXPECT_EQ(r->room_id, "R1");
  EXPECT_EQ(r->destine_id, "D9");
  EXPECT_TRUE(r->is_dont_modify_receive);
  EXPECT_EQ(r->extend_worker_id, "小王");
  ASSERT_EQ(r->consumes.size(), 1u);
  EXPECT_FLOAT_EQ(r->consumes[0].price, 12.5f);
  EXPECT_EQ(r->consumes[0].consume_workers.at(0).worker_id, "W1");
  // A null list reads as an empty one.
  EXPECT_TRUE(r->modify_consumes.empty());
  // The round trip starts from the record's own output, so keys absent from the input text do not
  // matter.
  Json again = *r;
  auto back = ReadReceiveDTO(again);
  ASSERT_TRUE(back);
  EXPECT_EQ(Json(*back), again);
}

TEST(BillRecords, ValuesOfTheWrongKindAreRefused) {
  // The wrong kind is refused at each depth: a field, a list, a field of a list's item, and the
  // document itself.
  for (const char* text : {R"({"version":"7"})", R"({"id":5})", R"({"consumes":{}})",
                           R"({"consumes":[{"price":"x"}]})", R"([1])"}) {
    auto r = ReadReceiveDTO(Json::parse(text));
    EXPECT_FALSE(r) << text;
  }
  auto b = ReadBillReceiveDTO(Json::parse(R"({"id":"B1","version":2})"));
  ASSERT_TRUE(b);
  // Comparing the whole dump shows that no key beyond these two is written.
  EXPECT_EQ(Json(*b).dump(), R"({"id":"B1","version":2})");
}

}  // namespace bill_records_test
}  // namespace spa::store
