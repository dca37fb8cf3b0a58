// Settlement rules without a database: the balance in whole fen, the payment names of the
// checkout, its summary rows, the tickets and rooms it touches, and reading its requests.
#include "checkout/cash_checkout.hpp"

#include <gtest/gtest.h>

namespace spa::checkout {
namespace cash_checkout_test {

// Feeds hand-built payment lines and items to the pure functions behind a checkout and compares
// results, with no store or clock involved. SumCheckout turns both lists into totals in fen and
// decides the balance, PaymentTypesText and SummaryRows condense the lines into names and rows,
// and TicketIDsOf and RoomsOf collect what a checkout touches. The last tests cover the JSON
// edges, from request text to DTO and from receipt to JSON. Line and Item keep the tables short by
// setting just the fields these rules read.
store::ProPaymentList Line(int type, double money, std::string name = "", int available = 1) {
  store::ProPaymentList l;
  l.type = type;
  l.money = money;
  l.name = std::move(name);
  l.available = available;
  return l;
}

// Receivable is the sum before discounts, gathering what is really due; the balance compares
// payments with the second.
store::Consume Item(double receivable, double gathering) {
  store::Consume c;
  c.receivable_sum = receivable;
  c.gathering_sum = gathering;
  return c;
}

// Amounts are rounded to fen before they are added or compared, so floating-point noise cannot tip
// the result: 29.969999999999995 becomes 2997, the same as 29.97. There is no tolerance beyond
// that, and 9999 against 10000 fails.
TEST(CheckoutBalance, ComparesWholeFen) {
  struct Case {
    const char* name;
    std::vector<store::ProPaymentList> lines;
    // Rounding happens per item, not on the sum: 33.333 becomes 3333 fen, and three of them make
    // 9999, which 99.99 pays exactly.
    std::vector<store::Consume> items;
    bool balanced;
  } cases[] = {
      {"90% of 33.3 (as priced: 29.969999999999995) paid with 29.97",
       {Line(store::kPayGeneral, 29.97, "现金")},
       {Item(33.3, 29.969999999999995)},
       true},
      {"90% of 33.3 as the product 33.3 * 0.9",
       {Line(store::kPayGeneral, 29.97, "现金")},
       {Item(33.3, 33.3 * 0.9)},
       true},
      {"99.99 against 100 fails", {Line(store::kPayGeneral, 99.99, "现金")}, {Item(100, 100)}, false},
      {"100.01 against 100 fails", {Line(store::kPayGeneral, 100.01, "现金")}, {Item(100, 100)}, false},
      {"0.1 + 0.2 pays 0.3",
       {Line(store::kPayGeneral, 0.1, "现金"), Line(store::kPayOnline, 0.2, "微信支付")},
       {Item(0.3, 0.3)},
       true},
      {"each item rounded before summing: 3 x 33.333 is 99.99",
       {Line(store::kPayGeneral, 99.99, "现金")},
       {Item(33.333, 33.333), Item(33.333, 33.333), Item(33.333, 33.333)},
       true},
      {"a pending member card line does not count",
       {Line(store::kPayGeneral, 50, "现金"), Line(store::kPayMemberCard, 50, "储值卡-未扣款", 0)},
       {Item(100, 100)},
       false},
      {"a present does not count",
       {Line(store::kPayGeneral, 100, "现金"), Line(store::kPayPresent, 30, "项目赠送")},
       {Item(130, 100), Item(30, 0)},
       true},
      {"member card, credit, oddment and tickets all pay",
       {Line(store::kPayMemberCard, 40, "储值卡"), Line(store::kPayCredit, 20, "挂账"),
        Line(store::kPayOddment, 0.5, "抹零"), Line(store::kPayItemTicket, 30, "券"),
        Line(store::kPayBillTicket, 9.5, "(全场券)代金券")},
       {Item(120, 100)},
       true},
      {"no items and no lines", {}, {}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SumCheckout(c.lines, c.items).Balanced(), c.balanced) << c.name;
  }
}

// Totals are whole fen, so plain EXPECT_EQ is exact here.
TEST(CheckoutBalance, TotalsByKind) {
  auto t =
      SumCheckout({Line(store::kPayGeneral, 50.1, "现金"), Line(store::kPayOnline, 20, "微信支付"),
                   Line(store::kPayOddment, 0.4, "抹零"), Line(store::kPayItemTicket, 10, "券"),
                   Line(store::kPayBillTicket, 5, "(全场券)A"), Line(store::kPayMemberCard, 14.5, "储值卡"),
                   Line(store::kPayDiscount, 0, "(手)整单打折")},
                  {Item(120, 100), Item(0.1, 0)});
  // General and online lines only: 5010 + 2000. The member card's 1450 is left out here but does
  // count as paid.
  EXPECT_EQ(t.gathering, 7010);
  EXPECT_EQ(t.oddment, 40);
  EXPECT_EQ(t.ticket, 1500);
  // 7010 gathering + 1450 member card + 40 oddment + 1500 tickets = 10000. The discount line has
  // no money and adds nothing.
  EXPECT_EQ(t.paid, 10000);
  EXPECT_EQ(t.receivable, 12010);
  EXPECT_EQ(t.consume, 10000);
  // Receivable less consume: 12010 - 10000. The second item, 0.1 receivable with nothing due,
  // supplies the last 10 fen.
  EXPECT_EQ(t.rebate, 2010);
}

// Names are compared whole and listed at their first appearance. A substring search in the text
// built so far would lose 现金 after 现金券, which the second case guards against.
TEST(CheckoutPaymentTypes, DistinctNamesOfGeneralMemberAndOnlineLines) {
  struct Case {
    const char* name;
    std::vector<store::ProPaymentList> lines;
    std::string want;
  } cases[] = {
      {"two alike and one online",
       {Line(store::kPayGeneral, 10, "现金"), Line(store::kPayGeneral, 5, "现金"),
        Line(store::kPayOnline, 3, "微信支付")},
       "现金|微信支付"},
      {"a name containing another is still listed",
       {Line(store::kPayGeneral, 10, "现金券"), Line(store::kPayGeneral, 5, "现金"),
        Line(store::kPayGeneral, 1, "金")},
       "现金券|现金|金"},
      {"member card in line order",
       {Line(store::kPayMemberCard, 10, "储值卡"), Line(store::kPayGeneral, 5, "银行卡")},
       "储值卡|银行卡"},
      {"other kinds are not payment names",
       {Line(store::kPayCredit, 10, "挂账"), Line(store::kPayOddment, 1, "抹零"),
        Line(store::kPayDiscount, 0, "(手)整单打折"), Line(store::kPayItemTicket, 5, "券"),
        Line(store::kPayPresent, 5, "项目赠送")},
       ""},
  };
  for (const auto& c : cases) EXPECT_EQ(PaymentTypesText(c.lines), c.want) << c.name;
}

// Fourteen lines become ten rows: the two cash lines merge, the two tickets of operation 3 merge,
// discount and promotion share one row, and the ticket of no money drops out. Rows stand in the
// order in which their name first appears.
TEST(CheckoutSummary, RowsByNameWithMemberCardLinesApart) {
  // Member card lines stay separate even for the same client, because each carries its own balance
  // and its own split into fact and present money.
  auto member = [](double money, const char* balance, const char* client, double fact, double present) {
    auto l = Line(store::kPayMemberCard, money, "储值卡");
    l.client_id = client;
    // The balance is spliced in without quotes, so it reads as a JSON number; SummaryRows is
    // expected to return it as client_can_cost_money.
    l.extend_info = std::string(R"({"id":")") + client + R"(","canCostMoney":)" + balance + "}";
    l.client_fact_money = fact;
    l.client_present_money = present;
    return l;
  };
  // Every ticket line has the same name, so the different row names can come only from the
  // operation type.
  auto ticket = [](double money, int op) {
    auto l = Line(store::kPayItemTicket, money, "券");
    l.ticket_operation_type = op;
    return l;
  };
  auto discount = Line(store::kPayDiscount, 0, "(手)整单打折");
  // Discount and promotion lines have money 0, so their row is summed from rebate_money: 12.3 +
  // 0.7 = 13.
  discount.rebate_money = 12.3;
  auto promotion = Line(store::kPayPromotion, 0, "促销[B1]:周末");
  promotion.rebate_money = 0.7;
  std::vector<store::ProPaymentList> lines = {
      Line(store::kPayGeneral, 0.1, "现金"),
      member(30, "120.5", "M1", 20, 10),
      Line(store::kPayGeneral, 0.2, "现金"),
      member(20, "80", "M1", 20, 0),
      ticket(25, 3),
      ticket(0, 4),  // a ticket of no money makes no row
      ticket(15, 3),
      ticket(5, 0),
      Line(store::kPayPresent, 38, "项目赠送"),
      discount,
      promotion,
      Line(store::kPayOnline, 9.9, "微信支付"),
      Line(store::kPayCredit, 50, "挂账"),
      Line(store::kPayOddment, 0.3, "抹零"),
  };
  auto rows = SummaryRows(lines);
  struct Want {
    std::string type;
    double gathering;
    std::string client;
    double balance, fact, present;
  };
  std::vector<Want> want = {
      {"现金", 0.3, "", 0, 0, 0},  {"储值卡", 30, "M1", 120.5, 20, 10}, {"储值卡", 20, "M1", 80, 20, 0},
      {"口碑券", 40, "", 0, 0, 0}, {"系统券", 5, "", 0, 0, 0},          {"赠送", 38, "", 0, 0, 0},
      {"折扣", 13, "", 0, 0, 0},   {"微信支付", 9.9, "", 0, 0, 0},      {"挂账", 50, "", 0, 0, 0},
      {"抹零", 0.3, "", 0, 0, 0},
  };
  // Fatal on purpose: the loop below indexes rows by the size of want and would read past the end
  // of a shorter result.
  ASSERT_EQ(rows.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(rows[i].type, want[i].type) << i;
    // Compared with a few units of rounding slack, since 0.1 + 0.2 is not exactly 0.3 in binary.
    EXPECT_DOUBLE_EQ(rows[i].gathering, want[i].gathering) << want[i].type;
    EXPECT_EQ(rows[i].client_id, want[i].client) << want[i].type;
    EXPECT_DOUBLE_EQ(rows[i].client_can_cost_money, want[i].balance) << want[i].type;
    EXPECT_DOUBLE_EQ(rows[i].client_fact_money, want[i].fact) << want[i].type;
    EXPECT_DOUBLE_EQ(rows[i].client_present_money, want[i].present) << want[i].type;
    // The rows come back without a key; in a stored checkout the payments do have one.
    EXPECT_TRUE(rows[i].id.empty());
  }
}

// Operations 2 to 5 have names of their own; 0, 1, 6 and 7 share the system ticket name.
TEST(CheckoutSummary, TicketNamesByHowTheTicketWasTaken) {
  struct Case {
    int op;
    std::string_view name;
  } cases[] = {{0, "系统券"}, {1, "系统券"}, {2, "套票券"}, {3, "口碑券"},
               {4, "美团券"}, {5, "沃普券"}, {6, "系统券"}, {7, "系统券"}};
  for (const auto& c : cases) EXPECT_EQ(TicketSummaryName(c.op), c.name) << c.op;
}

TEST(CheckoutSummary, TicketsAndRoomsEachOnce) {
  auto a = Line(store::kPayItemTicket, 5, "券");
  // A line may hold several ticket ids separated by commas. Empty parts, from a trailing or
  // doubled comma, are dropped, and T2 is listed once although both lines name it.
  a.ticket_id = "T1,T2,";
  auto b = Line(store::kPayBillTicket, 5, "券");
  b.ticket_id = "T2,,T3";
  EXPECT_EQ(TicketIDsOf({a, Line(store::kPayGeneral, 1, "现金"), b}),
            (std::vector<std::string>{"T1", "T2", "T3"}));

  // The fourth bill keeps its default room id and adds no room. Rooms 1 and 10 show that ids are
  // compared whole, not as prefixes.
  std::vector<store::Receive> bills(4);
  bills[0].room_id = "1";
  bills[1].room_id = "10";
  bills[2].room_id = "1";
  EXPECT_EQ(RoomsOf(bills), (std::vector<std::string>{"1", "10"}));
}

// Two kinds of refusal are kept apart: text that cannot be read into the DTO's types is kInternal,
// while readable JSON that lacks a required value is kValidation.
TEST(CheckoutRequest, ReadAndChecked) {
  auto ok = ReadCheckoutDTO(R"({"receives":[{"id":"B1","version":3},{"id":"B2","version":0}],)"
                            R"("consumeIDs":["C1"],"userId":"U1","shopId":"0101"})");
  ASSERT_TRUE(ok) << ok.error().message;
  ASSERT_EQ(ok->receives.size(), 2u);
  EXPECT_EQ(ok->receives[0].id, "B1");
  EXPECT_EQ(ok->receives[0].version, 3);
  EXPECT_EQ(ok->consume_ids, std::vector<std::string>{"C1"});
  EXPECT_EQ(ok->user_id, "U1");

  // 4294967296 is 2 to the power of 32 and would wrap to 0 in a 32-bit int, passing for a real
  // version, so the reader has to refuse it. A user id of spaces alone counts as missing.
  struct Case {
    const char* name;
    const char* body;
    ErrorKind kind;
  } cases[] = {
      {"not JSON", "{not json", ErrorKind::kInternal},
      {"not an object", "[1]", ErrorKind::kInternal},
      {"version as text", R"({"receives":[{"id":"B1","version":"3"}],"userId":"U","shopId":"S"})",
       ErrorKind::kInternal},
      {"receives not a list", R"({"receives":{},"userId":"U","shopId":"S"})", ErrorKind::kInternal},
      {"version beyond an int", R"({"receives":[{"id":"B1","version":4294967296}],"userId":"U","shopId":"S"})",
       ErrorKind::kInternal},
      {"no receives", R"({"userId":"U","shopId":"S"})", ErrorKind::kValidation},
      {"blank user", R"({"receives":[],"userId":"  ","shopId":"S"})", ErrorKind::kValidation},
      {"no shop", R"({"receives":[],"userId":"U"})", ErrorKind::kValidation},
  };
  for (const auto& c : cases) {
    auto r = ReadCheckoutDTO(c.body);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.kind) << c.name;
  }
  EXPECT_FALSE(ReadUpdateCheckOutDTO("nope"));
  auto up = ReadUpdateCheckOutDTO(
      R"({"checkOutId":"K1","userId":"U","tenantId":"T","shopCode":"C","shopId":"S","token":"x"})");
  ASSERT_TRUE(up);
  EXPECT_EQ(up->checkout_id, "K1");
  EXPECT_EQ(up->token, "x");
}

// The key order is part of the output, so Json has to keep insertion order. Sorted keys would move
// checkoutPaymentDTOList up to second place and fail the comparison.
TEST(CheckoutReceipt, JsonKeysInOrder) {
  RetCheckoutDTO r;
  r.checkout_id = "0101-00000001";
  r.datetime = "2026-03-01 14:30:00";
  r.consume_money = 33.3;
  r.money = 29.97;
  CheckoutPaymentDTO p;
  p.payment.type = "储值卡";
  p.payment.client_id = "M1";
  p.client_name = "张三";
  r.payments.push_back(p);
  Json j = ToJson(r);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"checkoutID", "datetime", "consumeMoney", "money", "rebateMoney",
                                            "gatheringMoney", "userId", "shopId", "checkoutPaymentDTOList"}));
  // The nested payment is flattened: clientName comes from the DTO and clientId from the payment
  // inside it, yet both sit on the same level.
  EXPECT_EQ(j["checkoutPaymentDTOList"][0]["clientName"], "张三");
  EXPECT_EQ(j["checkoutPaymentDTOList"][0]["clientId"], "M1");
  // Checks the printed text, not the number, so that 29.97 does not reach the reader with a tail
  // of binary digits.
  EXPECT_EQ(j["money"].dump(), "29.97");
}

}  // namespace cash_checkout_test
}  // namespace spa::checkout
