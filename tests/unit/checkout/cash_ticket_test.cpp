// Tickets: how money tickets spread over an item, the line remark, the coupon kinds and
// amounts, and the whole-bill ticket requests.
#include "checkout/cash_ticket.hpp"

#include <gtest/gtest.h>

namespace spa::checkout {
namespace cash_ticket_test {

// Both amounts start at the face value: spreading overwrites money, while old_money must keep the
// face.
std::vector<store::Ticket> Faces(std::initializer_list<double> faces) {
  std::vector<store::Ticket> out;
  for (double f : faces) {
    store::Ticket t;
    t.money = t.old_money = f;
    out.push_back(t);
  }
  return out;
}

// Each ticket covers the smaller of its face and what is still due. For 98 and two 50s the first
// takes 50, the second the remaining 48, and nothing is left to pay.
TEST(TicketSpread, EachTicketTakesWhatIsLeftOfTheItem) {
  struct Case {
    const char* name;
    double due;
    std::vector<double> faces, used;
    double left;
  } cases[] = {
      {"two 50s on 80: the second covers 30", 80, {50, 50}, {50, 30}, 0},
      {"two 50s on 98: the second covers 48", 98, {50, 50}, {50, 48}, 0},
      {"one 50 on 120 leaves 70", 120, {50}, {50}, 70},
      {"exact cover leaves 0", 100, {50, 50}, {50, 50}, 0},
      {"tickets past the item record 0", 30, {50, 50, 20}, {30, 0, 0}, 0},
      {"a free item takes nothing", 0, {50}, {0}, 0},
      {"cents are kept", 33.3, {20, 20}, {20, 13.3}, 0},
  };
  for (const auto& c : cases) {
    std::vector<store::Ticket> tickets;
    for (double f : c.faces) tickets.push_back(Faces({f}).front());
    // The tickets are changed in place, and the return value is the part of the item they did not
    // cover: 120 with one 50 returns 70.
    double left = SpreadMoneyTickets(c.due, tickets);
    // A tolerance is needed because 33.3 - 20 is not exactly 13.3 in binary.
    EXPECT_NEAR(left, c.left, 1e-9) << c.name;
    ASSERT_EQ(tickets.size(), c.used.size()) << c.name;
    for (std::size_t i = 0; i < tickets.size(); ++i) {
      EXPECT_NEAR(tickets[i].money, c.used[i], 1e-9) << c.name << " ticket " << i;
      EXPECT_EQ(tickets[i].old_money, c.faces[i]) << c.name << " keeps the face value";
    }
  }
}

// Without a package issue the remark shows the count and the face value, with 12.5 printed without
// padding zeros; with an issue such as PK-9 that takes their place.
TEST(TicketRemark, CountAndFaceOrPackageIssue) {
  store::TicketType t;
  t.name = "五十元券";
  t.money = 12.5;
  EXPECT_EQ(ItemTicketRemark("录入单品抵金券", t, 2, "", "足底按摩"), "录入单品抵金券[五十元券]*[2]*[12.5] -> [足底按摩]");
  EXPECT_EQ(ItemTicketRemark("使用套券", t, 1, "PK-9", "足底按摩"), "使用套券[五十元券] [PK-9] -> [足底按摩]");
}

TEST(TicketCoupon, KindsAndAmounts) {
  struct Case {
    int op;
    const char* label;
    const char* e_name;
    const char* path;
    bool koubei;
  } cases[] = {
      {3, "口碑券", "口碑", "/api/ticket/dzopen/code/use", true},
      {4, "美团券", "美团", "/api/ticket/dzopen/code/use", false},
      {5, "沃普券", "", "/api/ticket/vop/code/use", false},
  };
  for (const auto& c : cases) {
    auto k = CouponKindOf(c.op);
    ASSERT_TRUE(k) << c.op;
    EXPECT_EQ(k->label, c.label);
    EXPECT_EQ(k->e_name, c.e_name);
    EXPECT_EQ(k->path, c.path);
    EXPECT_EQ(k->koubei, c.koubei);
  }
  // Operations 6 and 7 are the whole-bill tickets of the request test below; they have no coupon
  // kind, like the other numbers here.
  for (int op : {0, 1, 2, 6, 7, -1}) EXPECT_FALSE(CouponKindOf(op)) << op;

  // Text that yields no finite number counts as 0, including nan and 1e999, which is too large for
  // a double. A leading blank is accepted.
  struct Amount {
    const char* text;
    double want;
  } amounts[] = {{"60.00", 60}, {"45.5", 45.5}, {" 8", 8}, {"", 0}, {"abc", 0}, {"nan", 0}, {"1e999", 0}};
  for (const auto& a : amounts) EXPECT_EQ(CouponAmount(a.text), a.want) << a.text;
}

// The two ways to name a ticket need different fields: operation 6 takes a ticket type and a
// count, operation 7 a serial number.
TEST(TicketRequest, WholeBillTicketsAreReadAndChecked) {
  auto d = ReadPaymentDTO(Json::parse(
      R"({"operationType":8,"userId":"admin","shopId":"0101","tickets":[)"
      R"({"ticketOperationType":6,"ticketTypeID":"TT","ticketAmount":2},{"ticketOperationType":7,"ticketSNID":"S1"}]})"));
  ASSERT_TRUE(d);
  ASSERT_EQ(d->tickets.size(), 2u);
  EXPECT_EQ(d->tickets[0].ticket_amount, 2);
  EXPECT_EQ(d->tickets[1].ticket_snid, "S1");
  EXPECT_EQ(CheckPayment(*d), "");
  for (const char* body : {R"({"tickets":{}})", R"({"tickets":[5]})", R"({"tickets":[{"ticketAmount":"2"}]})"})
    EXPECT_FALSE(ReadPaymentDTO(Json::parse(body))) << body;

  // The count for tickets entered by hand must lie between 1 and kMaxTicketAmount, and one past
  // the maximum is refused. A serial ticket passes with a count of 0, since its serial number
  // identifies it. Item ticket operations such as 1 do not belong in this list.
  struct Case {
    const char* name;
    std::vector<FullCourtTicketDTO> tickets;
    bool ok;
  } cases[] = {
      {"no tickets", {}, false},
      {"by hand", {{6, "TT", 1, ""}}, true},
      {"by hand, none", {{6, "TT", 0, ""}}, false},
      {"by hand, too many", {{6, "TT", kMaxTicketAmount + 1, ""}}, false},
      {"by hand without type", {{6, "", 1, ""}}, false},
      {"by serial", {{7, "", 0, "S"}}, true},
      {"by serial without number", {{7, "", 0, ""}}, false},
      {"an item ticket operation", {{1, "", 0, "S"}}, false},
  };
  for (const auto& c : cases) {
    PaymentDTO p;
    p.operation_type = kOpBillTickets;
    p.user_id = "admin";
    p.shop_id = "0101";
    p.tickets = c.tickets;
    EXPECT_EQ(CheckPayment(p).empty(), c.ok) << c.name << ": " << CheckPayment(p);
  }
}

}  // namespace cash_ticket_test
}  // namespace spa::checkout
