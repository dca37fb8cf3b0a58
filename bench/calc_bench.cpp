// Cost of pricing and storing a group of bills against only reading the rows the calculation
// needs, in the same run: 4 bills under one pay id with 40 items (10 each, over 20 goods with
// time-of-day rows) and 10 payment lines (a promotion line per bill, a manual discount, a
// member discount naming a member whose card type has member prices, 3 cash lines and a free
// item); SQLite, native backend.
//
//   build-bench/bench/calc_bench [iterations]   # default 30
//
// "reads" is every read of one calculation (parameters, lines, member line, items with goods,
// items, goods, time-of-day rows, card type, member prices, tickets); "calc" adds the pure
// calculation; "refresh" stores its result too; "refresh bills" is the whole refresh after a
// payment (promotion lines, refresh, no notice); "pure" is the calculation alone. Before each
// refresh the manual discount changes (95 and 90 in turn, outside the timing), so every item
// and discount line is written, in one transaction with its commit. Sync FULL (the server's
// default) waits for the disk at each commit. Each figure is given as the median and as the
// best of the iterations: on a shared, loaded machine the scheduler adds whole milliseconds
// to a run at random, which the best run leaves out.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/clock.hpp"
#include "checkout/cash_calc_service.hpp"

namespace spa::checkout {
namespace {

using namespace std::chrono;

std::string Q(const std::string& s) { return "'" + s + "'"; }
std::string N(int v) { return std::to_string(v); }

const char* kMember =
    R"({"id":"M1","name":"张三","canCostMoney":500,"rebate":95,"goodsRebate":90,"serveRebate":90,)"
    R"("goodsRebate1":90,"serveRebate1":90,"serveRebate2":90,"serveRebate3":90,"cardTypeId":"VIP"})";

void Seed(store::Database& db) {
  auto s = db.Acquire().value();
  auto& sql = *s;
  sql.begin();
  sql << "INSERT INTO T_GOODSTYPE1 (F_ID, F_NAME) VALUES ('FOOT', '足疗')";
  sql << "INSERT INTO T_CARDTYPE (F_ID, F_NAME, F_ISVIPPRICE, F_ISVIPPRICEBYNOCASH) VALUES ('VIP', '金卡', "
         "1, 1)";
  for (int g = 0; g < 20; ++g) {
    const std::string id = "G" + N(g);
    sql << "INSERT INTO T_GOODS (F_ID, F_NAME, F_PRICE, F_VIPPRICE, F_CANREBATE, F_GOODSTYPEID, "
           "F_GOODSTYPE1ID, "
           "F_SHOPID, F_TIMINGTYPE) VALUES (" +
               Q(id) + ", '项目', " + N(60 + g * 5) + ", " + N(50 + g * 5) + ", 1, " + Q(N(1 + g % 6)) +
               ", 'FOOT', '0101', 0)";
    sql << "INSERT INTO T_GOODSTIME (F_STARPERIODTTIME, F_ENDPERIODTIME, F_STARTTIMES, F_GOODSID, "
           "F_STARTTIMESPRICE, "
           "F_CLIENTSTARTTIMESPRICE) VALUES ('1900-01-01 18:00:00', '1900-01-01 23:59:59', 90, " +
               Q(id) + ", " + N(70 + g * 5) + ", " + N(65 + g * 5) + ")";
    sql << "INSERT INTO T_CLIENTPRICE (F_GOODSID, F_CARDTYPEID, F_VIPPRICE, F_SHOPID) VALUES (" + Q(id) +
               ", 'VIP', " + N(55 + g * 5) + ", '0101')";
  }
  for (int b = 0; b < 4; ++b) {
    const std::string bill = "B" + N(b);
    sql << "INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_SHOPID, F_PAYID, F_VERSION) VALUES (" + Q(bill) +
               ", '2024-05-01 13:" + N(10 + b) + ":00', '0101', 'PAY1', 0)";
    for (int i = 0; i < 10; ++i) {
      const int n = b * 10 + i;
      const std::string g = "G" + N(n % 20);
      sql << "INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_PRICE, F_OLDPRICE, F_AMOUNT, "
             "F_ISPRESENT, "
             "F_ENTERDATETIME) VALUES ('C" +
                 N(n) + "', " + Q(bill) + ", " + Q(g) + ", 60, 60, 1, " + (n == 7 ? "1" : "0") +
                 ", '2024-05-01 13:" + N(20 + i) + ":00')";
    }
    sql << "INSERT INTO T_PROPAYMENTLIST (F_ID, F_TYPE, F_MONEY, F_RECEIVEID, F_REBATE, F_NAME, F_AVAILABLE, "
           "F_DATETIME, F_CARDTYPEID, F_EXTENDINFO) VALUES ('LP" +
               N(b) + "', 3, 0, " + Q(bill) +
               ", 100, '促销', 1, "
               "'2024-05-01 13:30:00', 'VIP', "
               "'{\"ID\":\"P1\",\"name\":\"促销\",\"serveRebate\":80,\"clientRebate\":90,"
               "\"vipMode\":2,\"rebateMode\":2,\"isUseServeRebate\":1,\"isUseClientRebate\":1}')";
  }
  sql << "INSERT INTO T_Promotion (F_ID, F_NAME, F_SERVEREBATE, F_CLIENTREBATE, F_SHOPID, F_VIPMODE, "
         "F_REBATEMODE, "
         "F_CARDTYPEID, F_ISUSESERVEREBATE, F_ISUSECLIENTREBATE, F_ISWEDNESDAYTOUSE) VALUES "
         "('P1', '促销', 80, 90, '0101', 2, 2, '', 1, 1, 1)";
  sql << "INSERT INTO T_PROPAYMENTLIST (F_ID, F_PAYID, F_TYPE, F_MONEY, F_REBATE, F_DiscountOperationType, "
         "F_AVAILABLE, F_DATETIME) VALUES ('LD1', 'PAY1', 6, 0, 95, 1, 1, '2024-05-01 13:31:00')";
  sql << "INSERT INTO T_PROPAYMENTLIST (F_ID, F_PAYID, F_TYPE, F_MONEY, F_CLIENTID, F_DiscountOperationType, "
         "F_AVAILABLE, F_DATETIME, F_EXTENDINFO) VALUES ('LD2', 'PAY1', 6, 0, 'M1', 2, 1, '2024-05-01 "
         "13:32:00', " +
             Q(kMember) + ")";
  for (int c = 0; c < 3; ++c)
    sql << "INSERT INTO T_PROPAYMENTLIST (F_ID, F_PAYID, F_TYPE, F_MONEY, F_NAME, F_AVAILABLE, F_DATETIME) "
           "VALUES "
           "('LC" +
               N(c) + "', 'PAY1', 0, 100, '现金', 1, '2024-05-01 13:4" + N(c) + ":00')";
  sql << "INSERT INTO T_PROPAYMENTLIST (F_ID, F_TYPE, F_MONEY, F_CONSUMEID, F_NAME, F_AVAILABLE, F_DATETIME) "
         "VALUES "
         "('LF', 9, 60, 'C7', '项目赠送', 1, '2024-05-01 13:45:00')";
  sql.commit();
}

double Median(const std::vector<double>& values) {
  auto v = values;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

struct Figures {
  std::vector<double> reads, calc, refresh, refresh_bills, pure;
};

// Sets the manual discount to the other of 95 and 90.
void ToggleDiscount(store::Database& db, int i) {
  auto s = db.Acquire().value();
  *s << "UPDATE T_PROPAYMENTLIST SET F_REBATE = " + std::string(i % 2 ? "95" : "90") + " WHERE F_ID = 'LD1'";
}

double Ms(steady_clock::time_point a, steady_clock::time_point b) {
  return duration<double, std::milli>(b - a).count();
}

Figures Measure(const std::string& sync, int iterations) {
  auto path =
      (std::filesystem::temp_directory_path() / ("spa_calc_bench_" + std::to_string(::getpid()) + ".db"))
          .string();
  Figures f{};
  {
    store::PoolOptions options{.max_open = 2, .max_idle = 2, .sqlite_synchronous = sync};
    auto db = store::Database::OpenSqlite(path, store::Backend::kSqlite, options).value();
    Seed(*db);
    CashCalcService service(db, nullptr);
    auto refresh_bills = MakeRefreshBills(db, nullptr);
    CashCalcDTO dto;
    dto.receive_ids = {"B0", "B1", "B2", "B3"};
    dto.shop_id = "0101";
    RefreshBillsRequest req{dto.receive_ids, "U1", "0101"};
    for (int i = 0; i < iterations; ++i) {
      auto t0 = steady_clock::now();
      auto in = service.Load(dto);
      auto t1 = steady_clock::now();
      auto out = CalcCheckout(in.value());
      auto t2 = steady_clock::now();
      auto calc = service.Calc(dto);
      auto t3 = steady_clock::now();
      ToggleDiscount(*db, 2 * i);
      auto t4 = steady_clock::now();
      auto r = service.RefreshConsume(dto);
      auto t5 = steady_clock::now();
      ToggleDiscount(*db, 2 * i + 1);
      auto t6 = steady_clock::now();
      auto w = refresh_bills(req);
      auto t7 = steady_clock::now();
      if (!out || !calc || !r || !w || out->consumes.size() != 40 || out->lines.size() != 10) {
        std::fprintf(stderr, "calculation failed\n");
        std::exit(1);
      }
      f.reads.push_back(Ms(t0, t1));
      f.pure.push_back(Ms(t1, t2));
      f.calc.push_back(Ms(t2, t3));
      f.refresh.push_back(Ms(t4, t5));
      f.refresh_bills.push_back(Ms(t6, t7));
    }
  }
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
  return f;
}

}  // namespace
}  // namespace spa::checkout

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  // 14:00 in the shop on the seeded day (a Wednesday).
  spa::app::ScopedClock clock(std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours(6));
  std::printf("%-7s %-6s %10s %9s %7s %11s %7s %17s %7s %8s\n", "sync", "of", "reads ms", "calc ms", "ratio",
              "refresh ms", "ratio", "refresh bills ms", "ratio", "pure ms");
  for (const char* sync : {"FULL", "NORMAL"}) {
    auto f = spa::checkout::Measure(sync, iterations);
    for (auto [label, pick] :
         {std::pair{"median", &spa::checkout::Median}, std::pair{"best", &spa::checkout::Best}}) {
      const double reads = pick(f.reads), calc = pick(f.calc), refresh = pick(f.refresh);
      const double whole = pick(f.refresh_bills), pure = pick(f.pure);
      std::printf("%-7s %-6s %10.3f %9.3f %6.2fx %11.3f %6.2fx %17.3f %6.2fx %8.3f\n", sync, label, reads,
                  calc, calc / reads, refresh, refresh / reads, whole, whole / reads, pure);
    }
  }
  return 0;
}
