// Every statement the store sends to SQL Server, parsed with a T-SQL grammar. The store's
// operations run on a recorder that speaks the SQL Server dialect and runs nothing; the
// recorded texts go to tools/sql-check/check.js (node-sql-parser, "transactsql"), which
// fails on any statement that neither parses nor is named in tools/sql-check/allowlist.txt.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/json.hpp"
#include "store/auto_id.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/bill_cancel.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/destine.hpp"
#include "store/tables/member.hpp"
#include "store/tables/queue.hpp"
#include "store/tables/queue_parameter.hpp"
#include "store/tables/queue_report.hpp"
#include "store/tables/room.hpp"
#include "store/tables/room_board.hpp"
#include "store/tables/staff.hpp"
#include "store/tables/supplement.hpp"
#include "store/tables/system.hpp"
#include "store/tables/ticket.hpp"
#include "store/tables/update_log.hpp"
#include "store/tables/user.hpp"
#include "store/tables/vop_pay_pro.hpp"

#ifndef SPA_SOURCE_DIR
#error SPA_SOURCE_DIR must name the source tree
#endif

namespace spa::store {
namespace mssql_statements_test {

using namespace std::chrono;

// A whole hour of 1 May 2024: At(10) is 10:00 that day. A fixed date keeps each run's arguments
// the same.
core::Datetime At(int h) { return core::Datetime(core::WallTime(local_days{year{2024} / 5 / 1}) + hours(h)); }

// Runs the operations that every declared table shares. The row is value-initialized and the
// results are dropped, because only the statement text matters and the recorder returns no real
// data.
template <typename T>
void Generic(Db db, const Table<T>& table) {
  T row{};
  // Save needs a key to find the row to update. A table declared without one has an empty update
  // text, so it gets only the plain insert.
  if (!table.Sql().key_columns.empty()) (void)table.Save(db, row);
  (void)table.Insert(db, row);
  (void)table.List(db);
  // A negative index means the table declares no shop column, and then there is no list by shop to
  // ask for.
  if (table.Sql().shop_column >= 0) (void)table.ListByShop(db, "0101");
}

// Drives every operation of the store once.
void RunEveryOperation(Db db) {
  // The arguments below are placeholders that pick a code path and need not match any row. Results
  // are cast to void throughout, so an operation that returns an error does not stop the run; what
  // counts is the text it sent before that.
  const std::string s = "0101";
  // Two ids rather than one, so that the operations taking a list build their text for several
  // values.
  const std::vector<std::string> ids{"A", "B"};
  const auto t = At(10);
  // The window runs from 08:00 to 20:00 on the same day.
  const TimeWindow w{At(8), At(20)};

  // Declared tables: insert-or-update, insert, lists.
  Generic(db, ReceiveTable()), Generic(db, ConsumeTable()), Generic(db, ConsumeWorkerTable());
  // These calls are written out by hand and nothing here discovers tables. A newly declared table
  // is covered only once it is added to a list like this one, and a new operation only once it is
  // called below.
  Generic(db, GratistConsumeTable()), Generic(db, TeaBillTable()), Generic(db, DeleteReceiveTable());
  Generic(db, DeleteConsumeTable()), Generic(db, DeleteConsumeWorkerTable()), Generic(db, RoomTable());
  Generic(db, RoomTypeTable()), Generic(db, FloorTable()), Generic(db, HandBrandTable());
  Generic(db, RoomForShowTable()), Generic(db, DepurateTable()), Generic(db, DisposeTable());
  Generic(db, ProPaymentListTable()), Generic(db, CheckoutTable()), Generic(db, CheckoutPaymentTable());
  Generic(db, CheckoutTypeTable()), Generic(db, CreditInfoTable()), Generic(db, TicketTable());
  Generic(db, TicketTypeTable()), Generic(db, OnlineECouponTable()), Generic(db, CardTypeTable());
  Generic(db, CardTypeByTimeTable()), Generic(db, ClientPriceTable()), Generic(db, ClientTable());
  Generic(db, PromotionTable()), Generic(db, GoodsDeductDetailTable()), Generic(db, TempSupplementTable());
  Generic(db, TempSupplementPaymentTable()), Generic(db, TempSupplementWorkerTable());
  Generic(db, TempSupplementTicketTable()), Generic(db, TempAccreditTable()), Generic(db, WorkerTable());
  Generic(db, HeadShipTable()), Generic(db, HeadShipMixedTable()), Generic(db, HeadshipScheduleTable());
  Generic(db, ScheduleTable()), Generic(db, WorkerLeaveTable()), Generic(db, WorkerSkillTable());
  Generic(db, WorkerQueueTable()), Generic(db, WorkerQueueStatisticsTable()), Generic(db, VirtualStatisticsTable());
  Generic(db, WorkerQueueChangeFileTable()), Generic(db, DestineTable()), Generic(db, DestineWorkTable());
  Generic(db, DestineRemarkTable()), Generic(db, SystemTable());

  // Bills.
  Receive r;
  r.id = "B1";
  r.handbrand_id = "HB";
  (void)SaveReceive(db, r), (void)SaveReceiveIfVersion(db, r, 1, true), (void)GetReceive(db, "B1");
  (void)HoldReceiveIfVersion(db, "B1", 1);
  (void)ListReceivesByIDs(db, ids), (void)DeleteReceiveByID(db, "B1"), (void)GetOpenReceiveByHandBrand(db, "HB");
  (void)CountOpenReceivesByRoom(db, "R"), (void)SumOpenReceivePersonsByRoom(db, "R");
  (void)ListOpenReceivesByPayID(db, "P");
  // The kind is chosen by a string at run time, so each value is passed in turn to reach its
  // branch. Kinds that end in the same text do no harm, since the test keeps each distinct
  // statement once.
  for (const char* k : {"ReceiveId", "RoomShowId", "RoomId", "HandBrandId", "GroupId", "All", "x"})
    (void)ListAppointReceives(db, s, k, "v");
  (void)SearchAppointReceives(db, s, "v");
  (void)SaveConsume(db, Consume{}), (void)GetConsume(db, "C"), (void)DeleteConsumeByID(db, "C");
  (void)ListConsumesByIDs(db, ids), (void)ListConsumesByReceiveIDs(db, ids), (void)ListAppointConsumes(db, ids);
  (void)CountUnendedConsumesInCategories(db, "B", ids), (void)ListReceiveConsumeSums(db, s);
  (void)ListRoomConsumeSums(db, s);
  (void)SaveConsumeWorker(db, ConsumeWorker{}), (void)GetConsumeWorker(db, "K"), (void)DeleteConsumeWorkerByID(db, "K");
  (void)DeleteConsumeWorkersByConsumeID(db, "C"), (void)ListConsumeWorkersByIDs(db, ids);
  (void)ListConsumeWorkersByConsumeID(db, "C"), (void)ListConsumeWorkersByConsumeIDs(db, ids);
  (void)UpdateIsStopWalkthrough(db, 1, "K"), (void)UpdateWalkthroughIndex(db, 2, "K");
  (void)GetLastWalkthroughIndex(db, s), (void)ListAppointConsumeWorkers(db, ids);
  (void)LockWalkthroughOrder(db, s);
  (void)ListUnendedClocksOfWorker(db, "W"), (void)ListWalkthroughClocks(db, s), (void)ListRoomConsumeWorkers(db, s);
  (void)ListMultiClockWorkers(db, s), (void)ListNamedClockCounts(db, t, t, s);
  (void)SaveGratistConsume(db, GratistConsume{}), (void)GetGratistConsume(db, "G"), (void)DeleteGratistConsume(db, "G");
  (void)CountUndeliveredGratistConsumes(db, "B"), (void)ListAppointGratistConsumes(db, ids);
  (void)SaveTeaBill(db, TeaBill{}), (void)GetOpenTeaBill(db, "B"), (void)ListOpenTeaBills(db, s);
  (void)ArchiveReceive(db, "B", "U", t), (void)GetShopCount(db, t, t, s), (void)GetShopCountByCheckoutTime(db, t, t, s);
  (void)ListDeletedReceives(db, s, t, t), (void)ListDeletedConsumes(db, ids), (void)ListDeletedConsumeWorkers(db, ids);
  (void)RemoveCancelledReceive(db, "B");

  // Rooms.
  (void)SaveRoom(db, Room{}), (void)GetRoom(db, "R"), (void)ListRoomsByShop(db, s), (void)ListRoomsWithoutSeats(db, s);
  (void)ListSeats(db, s), (void)GetRoomByShowID(db, s, "101"), (void)ListRoomStates(db, s, "G1,G2", "TEA", t);
  (void)ListRoomTypes(db, s), (void)ListFloors(db, s), (void)GetFloor(db, 1), (void)GetHandBrand(db, "H");
  (void)ListVisibleHandBrands(db, s), (void)ListHandBrands(db, s), (void)SaveRoomForShow(db, RoomForShow{});
  (void)GetRoomForShowValue(db, s), (void)ListRunningDepurates(db, s), (void)ListConsumeNotCheckout(db, s);
  (void)ListConsumeWorkerCheckout(db, s), (void)ListOpenNamedAwakes(db, s), (void)ListOpenRoomCalls(db, s);
  (void)ListOpenRemindBills(db, s);
  (void)LockRoomForUpdate(db, "R");
  // The room board's own reads.
  (void)ListRoomLastCheckouts(db, t, {"R1", "R2"}), (void)ListRoomOpenBills(db, s),
      (void)ListRoomCleanWorkers(db, s, t, {"R1"});
  (void)ListRoomWorkers(db, s);

  // Checkout, tickets, members, recharges.
  (void)SaveProPaymentList(db, ProPaymentList{}), (void)DeleteProPaymentList(db, "L"), (void)GetProPaymentList(db, "L");
  (void)ListProPaymentsByPayID(db, "P"), (void)GetFirstProPaymentByConsumeID(db, "C");
  (void)ListPromotionPaymentsByReceiveID(db, "B"), (void)ListMemberCardPayments(db, "P", "M");
  (void)ListDiscountsByClientID(db, "P", "M"), (void)ListDiscountsByTicketID(db, "P", "T");
  (void)ListProPaymentsByTypeAndDiscountOperation(db, "P", 6, 1), (void)ListProPaymentsByReceiveIDs(db, ids);
  (void)GetTopClientPayment(db, ids), (void)ListRoomRepays(db, s);
  (void)SaveCheckout(db, Checkout{}), (void)GetCheckout(db, "C"), (void)SaveCheckoutPayment(db, CheckoutPayment{});
  (void)ListCheckoutPayments(db, "C"), (void)ListRechargeTypes(db), (void)ListMoneyTypes(db);
  (void)DeleteCheckout(db, "C"), (void)DeleteCheckoutPayments(db, "C");
  (void)SaveCreditInfo(db, CreditInfo{}), (void)DeleteCreditInfo(db, "I"), (void)ListCreditInfos(db, ids);
  (void)SaveTicket(db, Ticket{}), (void)ListTicketsByIDs(db, ids), (void)ListTicketsByConsumeIDs(db, ids);
  (void)UpdateTicketMoney(db, Ticket{}), (void)UpdateProPaymentMoney(db, ProPaymentList{});
  (void)CountReceivesOfCheckout(db, "K");
  (void)DeleteTicketsByConsumeID(db, "C"), (void)GetTicketType(db, "T"), (void)ListTicketTypesByIDs(db, ids);
  (void)ListTicketTypes(db, s), (void)SaveOnlineECoupon(db, OnlineECoupon{}), (void)GetOnlineECouponByCode(db, "X");
  (void)ListCardTypes(db), (void)GetCardType(db, "K"), (void)ListCardTypeByTimes(db, ids);
  (void)ListClientPrices(db, ids, s, "K"), (void)ListClientsByIDs(db, ids), (void)ListValidPromotions(db, s, t);
  (void)GetGoodsDeductDetail(db, 1), (void)GetGoodsDeductDetailByHeadship(db, "G", "H");
  (void)ListGoodsDeductDetails(db, "G"), (void)ListGoodsDeductDetailsByGoodsIDs(db, ids), (void)ListGoodsDeducts(db);
  (void)ListGoodsDeducts(db, "G");
  (void)SaveTempSupplement(db, TempSupplement{}), (void)GetTempSupplement(db, "S"), (void)ListTempSupplements(db, s);
  (void)DeleteTempSupplement(db, "S"), (void)SaveTempSupplementPayment(db, TempSupplementPayment{});
  (void)GetTempSupplementPayment(db, "P"), (void)ListEffectiveSupplementPayments(db, "S");
  (void)ListSupplementPayments(db, ids), (void)ListEffectiveOnlineSupplementPayments(db, "S");
  (void)DeleteTempSupplementPayment(db, "P"), (void)DeleteSupplementPaymentsBySupplement(db, "S");
  (void)DeleteSupplementPaymentsByOrder(db, "O"), (void)SaveTempSupplementWorker(db, TempSupplementWorker{});
  (void)ListSupplementWorkers(db, ids), (void)DeleteSupplementWorkers(db, "S");
  (void)SaveTempSupplementTicket(db, TempSupplementTicket{}), (void)ListSupplementTickets(db, ids);
  (void)DeleteSupplementTickets(db, "S"), (void)AddTempAccreditLog(db, TempAccredit{});

  // Staff, queue, reservations, system values, users, counters.
  (void)ListWorkers(db), (void)ListEmployedWorkers(db, s), (void)ListWorkersByArchiveIds(db, ids);
  (void)GetWorker(db, "W"), (void)GetWorkerByShowId(db, s, "01"), (void)ListDeviceWorkers(db);
  (void)ListWorkerRooms(db, ids), (void)ListWorkerGoods(db, s, "W"), (void)GetHeadShip(db, "H");
  (void)ListHeadShips(db), (void)ListHeadShipTurnExtremes(db, s), (void)GetHeadShipMixed(db, "G", s);
  (void)ListHeadshipSchedules(db, s), (void)ListSchedules(db, s), (void)GetSchedule(db, "S");
  (void)NewLeaveID(db), (void)GetWorkerLeave(db, 1), (void)CountOverlappingLeaves(db, "W", 1, t, t);
  (void)ListOpenLeaves(db, "W"), (void)ListWorkerSkills(db, s);
  (void)DeleteWorkerQueue(db, "Q"), (void)ListWorkerQueues(db, s), (void)ListWorkerQueuesByWorkers(db, s, ids);
  (void)ListWorkerQueuesByHeadships(db, s, ids), (void)ListWorkerQueuesBySchedule(db, s, "S");
  (void)GetWorkerQueue(db, s, "W", "H"), (void)GetFirstWorkerQueue(db, s, "H"), (void)GetFirstIdleWorkerQueue(db, s, "H");
  (void)ListNextWorkerQueues(db, s, "G"), (void)GetWorkerQueueExtend(db, s, "W"), (void)ListWorkerRemainTimes(db, s);
  // The same four operations take the store as an argument, so both values are needed to record
  // the statements for the current and the history rows.
  for (auto store : {StatisticsStore::kCurrent, StatisticsStore::kHistory}) {
    (void)SaveWorkerQueueStatistics(db, store, WorkerQueueStatistics{});
    (void)ListStatisticsByClock(db, store, s, "K"), (void)DeleteStatisticsByClock(db, store, s, "K");
    (void)DeleteStatisticsByID(db, store, "X");
  }
  (void)ListHistoryStatisticsIDs(db, ids), (void)ClearStatisticsToHistory(db), (void)SumStatisticsTurns(db, s, w);
  (void)SumOvertimeTurns(db, s, w), (void)ListLatestClockKinds(db, s, w), (void)CountOneTurnPerBill(db, s, w, ids);
  // The options can change the statement, so every combination is tried: two values each for
  // turns, named and now give 8 rounds, and each round calls both the real and the virtual clock
  // query, 16 calls in all.
  for (bool turns : {false, true})
    for (bool named : {false, true})
      for (bool now : {false, true}) {
        // The fields are filled by position. The first two are both bool, so swapping them in the
        // struct would still compile and silently exchange their meaning here. The last is either
        // empty or 10:00.
        ClockTimesOptions o{turns, named, now ? std::optional<core::Datetime>(t) : std::nullopt};
        (void)ListClockTimes(db, s, o), (void)ListVirtualClockTimes(db, s, o);
      }
  (void)ListVirtualStatisticsByClock(db, s, "K"), (void)DeleteVirtualStatisticsByClock(db, s, "K");
  (void)DeleteVirtualStatisticsByID(db, "X"), (void)SumVirtualTurns(db, s, w);
  (void)DeleteStatisticsOfRemovedClock(db, "K");
  (void)GetWorkerQueueChangeFile(db, "F"), (void)GetLatestWorkerQueueChangeFile(db, s, w);
  (void)ListWorkerQueueChangeTimes(db, s, w), (void)InsertWorkerQueueLog(db, WorkerQueueLog{});
  (void)ListRunningQueueClocks(db, s), (void)ListRunningMixedClocks(db, s);
  // Queue reports, with and without an id list.
  for (const auto& list : {std::vector<std::string>{}, ids}) {
    (void)ListClockDetails(db, s, w, list), (void)ListWorkerQueueLogs(db, s, w, list);
    (void)ListAttendances(db, s, w, list), (void)ListSmartLogs(db, s, w, list);
  }
  Generic(db, SmartLogTable());
  (void)GetDestine(db, "D"), (void)ListStartedDestines(db, s);
  // Two time columns and three state groups give 6 rounds, so each pairing of the two choices is
  // recorded.
  for (auto time : {DestineTime::kCreated, DestineTime::kStart})
    for (auto states : {DestineStates::kOpen, DestineStates::kNotOpen, DestineStates::kDone})
      (void)ListDestines(db, s, t, t, time, states);
  (void)CountDestines(db, t, t), (void)ListDestineWorks(db, "D"), (void)DeleteDestineWork(db, "X");
  (void)ListDestineNamedWorkers(db, ids), (void)ListCurrentDestineWorkers(db, s), (void)ListCurrentDestineWorkers(db, s, "W");
  (void)ListCurrentDestineWorkersAt(db, s, t);
  (void)ListDestineRemarks(db, ids), (void)DeleteDestineRemark(db, "X"), (void)InsertDispose(db, Dispose{});
  (void)ListDisposes(db, s, core::Date(local_days{year{2024} / 5 / 1}));
  (void)GetWorkerQueueParaByShopID(db, s), (void)GetWorkerQueueSetupsByShopID(db, s);
  (void)GetWorkerQueueSetupByID(db, "X"), (void)DeleteWorkerQueueSetupByID(db, "X");
  (void)GetValueByID(db, "TenantID"), (void)GetAllSystem(db), (void)SaveUpdateLog(db, UpdateLog{});
  (void)FindUserByLogin(db, "u", "p"), (void)ListUsers(db);
  (void)GetNewStringIDByShop(db, "T_RECEIVE", s, 1), (void)GetNewAutoID(db, "T_LEAVE", 1);
  // Catalogue.
  Generic(db, GoodsTable()), Generic(db, GoodsTimeTable()), Generic(db, GoodsType1Table());
  Generic(db, GoodsPlusTable()), Generic(db, GoodsCategoryTable()), Generic(db, GoodsTsDetailTable());
  Generic(db, CardTsCategoryTable()), Generic(db, CardTsDetailTable()), Generic(db, AreaTable());
  Generic(db, SourceTable()), Generic(db, CallTable()), Generic(db, CanListTable());
  Generic(db, SmartListTable()), Generic(db, SoundTable()), Generic(db, SoundSetUpTable());
  (void)GetGoodsByID(db, "G"), (void)GetGoodsByIDs(db, ids), (void)GetAllGoods(db);
  (void)GetGoodsByShopID(db, s), (void)GetAppointonGoods(db, "'A','B'"), (void)GetAllByCategory(db, s, ids);
  (void)GetAllGoodsByShopID(db, s, "1", "06"), (void)GetAllGoodsByShopID(db, s, "0", "06");
  (void)GetGoodsDeducts(db), (void)GetAllGoodsTime(db), (void)GetGoodsTimeByGoodsIDs(db, ids);
  (void)GetGoodsTimeByAutoID(db, 1), (void)GetGoodsType(db, "'A','B'"), (void)GetGoodsPlusByShop(db, s);
  (void)GetGoodsCategory(db, s, ids), (void)GetGoodsCategoryByShop(db, s), (void)GetGoodsTsDetailByShop(db, s);
  (void)GetGoodsTsDetailWithGoods(db, s), (void)GetCardTsCategoryByShop(db, s), (void)GetCardTsDetailByShop(db, s);
  (void)GetAllArea(db), (void)GetAllSource(db), (void)GetCallByShop(db, s), (void)GetCanListByShop(db, s);
  (void)GetSmartListByShop(db, s), (void)GetAllSound(db), (void)GetSoundByAutoID(db, 1);
  (void)GetAllSoundSetUp(db), (void)GetSoundSetUpByType(db, "上钟");
  Generic(db, VopPayProTable());
  (void)SaveVopPayPro(db, VopPayPro{}), (void)DeleteVopPayPro(db, "O"), (void)GetVopPayPro(db, "O");
  (void)ListCreatedVopPayPros(db);
}

// The test works in stages: record every text, write the distinct ones to a temporary JSON file,
// run the Node checker on it, and take the checker's exit status as the verdict. It starts the
// checker through popen, so it needs a POSIX shell, and node on the path once the parser package
// is installed.
TEST(MssqlStatements, EveryStatementParsesAsTsql) {
  auto db = Database::OpenMssqlRecorder();
  ASSERT_TRUE(db) << db.error().message;
  // A set, because the operations run twice and many send the same text. Each distinct statement
  // is parsed once, and the sorted order keeps the file comparable between runs.
  std::set<std::string> unique;
  {
    // The recording must exist before the first operation and is gone at the end of this block, so
    // the texts are copied out inside it. The transaction is declared later and therefore ends
    // before the recording does.
    StatementRecording rec;
    // First run, directly on the database. Operations that behave differently inside a transaction
    // take their other path in the second run.
    RunEveryOperation(**db);
    // The same operations inside a transaction.
    auto tx = Tx::Begin(**db);
    ASSERT_TRUE(tx) << tx.error().message;
    // A transaction is accepted wherever the operations take a Db, so the same function serves
    // both runs. Statements already seen add nothing to the set; only texts particular to the
    // transaction are new.
    RunEveryOperation(*tx);
    // This copy is made while the transaction is still open, so whatever its end sends is not
    // among the checked statements.
    unique.insert(rec.Statements().begin(), rec.Statements().end());
  }
  // Guards against a pass with nothing checked: if the recording broke, the checker would receive
  // an empty or tiny list and find no fault in it. The number is a floor for distinct texts, not
  // the expected count, so adding operations does not require changing it.
  ASSERT_GT(unique.size(), 200u);

  // The source directory is compiled in, so the test finds the checker whatever directory it is
  // started from.
  std::filesystem::path dir = std::filesystem::path(SPA_SOURCE_DIR) / "tools" / "sql-check";
  // The process id in the name keeps test processes running at the same time from overwriting each
  // other's file.
  std::filesystem::path out = std::filesystem::temp_directory_path() / ("spa_mssql_statements_" + std::to_string(::getpid()) + ".json");
  {
    // The inner block closes the stream, which flushes it. Without that, node could read a file
    // whose last part is still in the buffer.
    std::ofstream f(out);
    // The file holds one JSON array with a string for each statement, so quotes and non-ASCII
    // characters inside the SQL need no escaping scheme of their own.
    f << Json(std::vector<std::string>(unique.begin(), unique.end())).dump(1);
  }
  // This check comes after the file is written, so a machine without the parser still runs all the
  // operations and the count check. The file is deliberately left in place on this path, as the
  // message points to it. Only the package directory is tested here; a missing node program shows
  // up later as a failing exit status.
  if (!std::filesystem::exists(dir / "node_modules" / "node-sql-parser"))
    GTEST_SKIP() << "node-sql-parser is not installed: run scripts/install-deps.sh (statements in " << out << ")";
  // The command has the form node 'check.js' 'statements.json' 'allowlist.txt' with full paths.
  // The single quotes keep paths with spaces together. A pipe opened for reading carries only
  // standard output, so 2>&1 is needed to get error messages, such as a failed module load, into
  // the report.
  std::string cmd = "node '" + (dir / "check.js").string() + "' '" + out.string() + "' '" +
                    (dir / "allowlist.txt").string() + "' 2>&1";
  std::string output;
  FILE* p = ::popen(cmd.c_str(), "r");
  // A null pipe means the shell could not be started at all. A command the shell cannot find still
  // gives a valid pipe and is reported through the status, normally as exit code 127.
  ASSERT_NE(p, nullptr);
  // Each read takes at most 4095 characters and stops at a newline. A longer statement arrives in
  // several pieces, which appending joins again. Reading to the end before closing also keeps the
  // checker from blocking on a full pipe.
  char buf[4096];
  while (std::fgets(buf, sizeof buf, p)) output += buf;
  // This waits for the command to finish and returns a wait status rather than the bare exit code:
  // an exit code of 1 usually appears as 256. Only the comparison with zero is meaningful here.
  int status = ::pclose(p);
  // Removed before the verdict, so a failing run leaves no file behind either; the checker's
  // output is what remains to work from.
  std::filesystem::remove(out);
  EXPECT_EQ(status, 0) << output;
  // Printed on success too, so the checker's summary reaches the test log. The text goes through
  // %s because SQL may contain percent signs, which would otherwise be read as format directives.
  std::printf("%s", output.c_str());
}

}  // namespace mssql_statements_test
}  // namespace spa::store
