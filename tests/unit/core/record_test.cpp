/*
 * Tests Record, which ties a struct's members to JSON keys and from that one table reads, checks,
 * writes and describes the struct. Parse goes from text to a struct, ReadInto fills an existing
 * one from parsed JSON, and Write goes back. Check is a separate step: reading refuses wrong kinds
 * but does not apply the required and length rules. The tests share two tables, with Item nested
 * in Order both as a list and as a single member.
 */
#include "core/record.hpp"

#include <gtest/gtest.h>

namespace spa::core {
namespace record_test {

struct Item {
  std::string name;
  int count = 0;
};

// The initial values matter to the tests: a member that the JSON lacks, or gives as null, keeps
// what the struct already held, which the non-empty note makes visible.
struct Order {
  std::string id;
  int amount = 0;
  std::int64_t big = 0;
  double price = 0;
  bool paid = false;
  std::vector<std::string> tags;
  std::vector<Item> items;
  Item main;
  std::string note = "kept";
};

const Record<Item>& ItemRecord() {
  // Built once and then shared, so its address is stable; OrderRecord refers to this function, and
  // the description test compares addresses.
  static const Record<Item> r("Item", {Field<&Item::name>("name", kRequired, 3), Field<&Item::count>("count")});
  return r;
}

const Record<Order>& OrderRecord() {
  static const Record<Order> r("Order", {
                                            Field<&Order::id>("id", kRequired, 5),
                                            Field<&Order::amount>("amount"),
                                            Field<&Order::big>("big"),
                                            Field<&Order::price>("price"),
                                            Field<&Order::paid>("paid"),
                                            Field<&Order::tags>("tags"),
                                            Nested<&Order::items, &ItemRecord>("items"),
                                            Nested<&Order::main, &ItemRecord>("main"),
                                            Field<&Order::note>("note", kNullable),
                                        });
  return r;
}

TEST(RecordTest, ReadsEveryKindAndKeepsMissingOrNullMembers) {
  // Besides the plain members this covers a number beyond 32 bits, a whole number read into a
  // double, and an unknown key, which is ignored. The main object has no name although Item
  // requires one, and parsing still succeeds.
  auto o = OrderRecord().Parse(
      R"({"id":"A1","amount":-3,"big":9000000000,"price":2,"paid":true,"tags":["x","y"],
          "items":[{"name":"a","count":2},{"name":"b"}],"main":{"count":7},"note":null,"other":1})");
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->id, "A1");
  EXPECT_EQ(o->amount, -3);
  EXPECT_EQ(o->big, 9000000000);
  EXPECT_EQ(o->price, 2.0);
  EXPECT_TRUE(o->paid);
  EXPECT_EQ(o->tags, (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(o->items.size(), 2u);
  EXPECT_EQ(o->items[1].name, "b");
  EXPECT_EQ(o->items[1].count, 0);
  EXPECT_EQ(o->main.count, 7);
  EXPECT_EQ(o->note, "kept");
}

TEST(RecordTest, RefusesMembersOfAnotherKindNamingThem) {
  struct Case {
    const char* body;
    const char* message;
  };
  // The type in a message is that of the value that failed: a string in place of the list reports
  // []string, a number inside the list reports string. For nested records the innermost key is
  // named, so a bad items[0].count is reported as count. 3000000000 is above the int limit of
  // 2147483647, and 18446744073709551615 is above that of int64.
  const Case cases[] = {
      {R"({"id":5})", "json: cannot unmarshal number 5 into field id of type string"},
      {R"({"amount":"5"})", "json: cannot unmarshal string into field amount of type int"},
      {R"({"amount":1.5})", "json: cannot unmarshal number 1.5 into field amount of type int"},
      {R"({"amount":3000000000})", "json: cannot unmarshal number 3000000000 into field amount of type int"},
      {R"({"big":18446744073709551615})",
       "json: cannot unmarshal number 18446744073709551615 into field big of type int64"},
      {R"({"price":"1"})", "json: cannot unmarshal string into field price of type float64"},
      {R"({"paid":1})", "json: cannot unmarshal number 1 into field paid of type bool"},
      {R"({"tags":"x"})", "json: cannot unmarshal string into field tags of type []string"},
      {R"({"tags":[1]})", "json: cannot unmarshal number 1 into field tags of type string"},
      {R"({"items":{}})", "json: cannot unmarshal object into field items of type []object"},
      {R"({"items":[{"count":"x"}]})", "json: cannot unmarshal string into field count of type int"},
      {R"({"main":[]})", "json: cannot unmarshal array into field main of type object"},
  };
  for (const auto& c : cases) {
    auto o = OrderRecord().Parse(c.body);
    ASSERT_FALSE(o) << c.body;
    EXPECT_EQ(o.error().kind, ErrorKind::kInternal) << c.body;
    EXPECT_EQ(o.error().message, c.message) << c.body;
  }
  // Broken JSON and valid JSON that is not an object get the same general message, since there is
  // no field to name.
  for (const char* body : {"", "[]", "\"x\"", "{"}) {
    auto o = OrderRecord().Parse(body);
    ASSERT_FALSE(o) << body;
    EXPECT_EQ(o.error().message, "请检查参数");
  }
}

TEST(RecordTest, ChecksRulesInDeclarationOrderCountingCharacters) {
  Order o;
  EXPECT_EQ(OrderRecord().Check(o).error().message, "id不能为空");
  EXPECT_EQ(OrderRecord().Check(o).error().kind, ErrorKind::kValidation);
  o.id = "中文字符五";  // five characters, fifteen bytes
  // Passes although main.name is empty and Item marks it required, so checking an Order does not
  // apply the rules of its main record.
  EXPECT_TRUE(OrderRecord().Check(o));
  o.id = "中文字符五六";
  EXPECT_EQ(OrderRecord().Check(o).error().message, "id最多5个字符");
}

TEST(RecordTest, AnyCaseRecordsMatchKeysIgnoringCase) {
  // The last argument turns on matching that ignores case.
  static const Record<Item> any("Item", {Field<&Item::name>("name"), Field<&Item::count>("count")}, true);
  Item i;
  ASSERT_TRUE(any.ReadInto(Json::parse(R"({"NAME":"a","Count":2})"), i));
  EXPECT_EQ(i.name, "a");
  EXPECT_EQ(i.count, 2);
  Item strict;
  // Without it NAME is just an unknown key: the read succeeds and leaves name empty.
  ASSERT_TRUE(ItemRecord().ReadInto(Json::parse(R"({"NAME":"a"})"), strict));
  EXPECT_EQ(strict.name, "");
}

TEST(RecordTest, WritesInDeclarationOrderAndReadsItsOwnOutputBack) {
  Order o;
  o.id = "Z";
  o.items = {{"a", 1}};
  o.tags = {"t"};
  Json j = OrderRecord().Write(o);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  // Sorted keys would begin with amount, so this also requires the JSON object to keep insertion
  // order. Members that were never set are written too.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "amount", "big", "price", "paid", "tags", "items", "main", "note"}));
  auto back = OrderRecord().Parse(j.dump());
  ASSERT_TRUE(back);
  // Order has no equality operator, so the two values are compared through their JSON.
  EXPECT_EQ(OrderRecord().Write(*back), j);
}

TEST(RecordTest, ThirtyTwoBitRealsAreWrittenAsTheirShortestText) {
  struct Line {
    float rebate = 0;
  };
  static const Record<Line> r("Line", {Field<&Line::rebate>("rebate")});
  auto l = r.Parse(R"({"rebate":33.3})");
  ASSERT_TRUE(l);
  // Widened to double, the float nearest 33.3 is about 33.2999992, and that is what a plain
  // conversion would print.
  EXPECT_EQ(r.Write(*l).dump(), R"({"rebate":33.3})");
  EXPECT_EQ(r.Parse(R"({"rebate":"33.3"})").error().message,
            "json: cannot unmarshal string into field rebate of type float32");
  EXPECT_EQ(r.Doc().fields[0].kind, DocKind::kNumber);
}

TEST(RecordTest, DescribesKeysKindsAndRules) {
  const RecordDoc& d = OrderRecord().Doc();
  EXPECT_EQ(d.name, "Order");
  // Fields are described in declaration order, so the indexes below follow the table in
  // OrderRecord: 0 is id, 8 is note.
  ASSERT_EQ(d.fields.size(), 9u);
  EXPECT_EQ(d.fields[0].kind, DocKind::kText);
  EXPECT_TRUE(d.fields[0].required);
  EXPECT_EQ(d.fields[0].max_chars, 5);
  EXPECT_EQ(d.fields[1].kind, DocKind::kInt);
  EXPECT_EQ(d.fields[3].kind, DocKind::kNumber);
  EXPECT_EQ(d.fields[4].kind, DocKind::kBool);
  EXPECT_EQ(d.fields[5].kind, DocKind::kTexts);
  EXPECT_EQ(d.fields[6].kind, DocKind::kRecords);
  // The same object is expected, not an equal copy.
  EXPECT_EQ(d.fields[6].record, &ItemRecord().Doc());
  EXPECT_EQ(d.fields[7].kind, DocKind::kRecord);
  EXPECT_TRUE(d.fields[8].nullable);
}

}  // namespace record_test
}  // namespace spa::core
