/*
 * Reads what a shop's room board needs, builds the board as JSON text, saves it as one row keyed
 * by the shop id and then sends the refresh notice. ReGenerateRoomState runs Generate for its
 * caller while holding the shop in runner_; StartRegeneration hands the same Generate to the
 * runner under the same shop id. The free functions at the end work on the one installed service,
 * so the areas that change a room need no reference to it.
 */
#include "bill/room_generate_service.hpp"

#include <chrono>
#include <mutex>
#include <vector>

#include "app/clock.hpp"
#include "app/installed.hpp"
#include "app/log.hpp"
#include "bill/room_board.hpp"
#include "bill/room_operating_service.hpp"
#include "core/money.hpp"
#include "queue/queue_parameter.hpp"
#include "store/tables/room_board.hpp"

namespace spa::bill {

namespace {

// A read the board can do without: its failure is logged and the board is built without it,
// so that one broken view of a shop's database never freezes every room's state.
template <typename T, typename F>
void ReadOrLog(const char* what, const std::string& shop_id, std::vector<T>& out, F&& read) {
  auto r = read();
  if (!r) {
    log::Error("房态数据读取失败", {log::F("shopId", shop_id), log::F("读取", what), log::Err(r.error().message)});
    return;
  }
  // Assigned on success only, so a failed read leaves the list as it was passed in, which for the
  // callers below is empty.
  out = std::move(*r);
}

}  // namespace

Result<RoomBoardData> ReadRoomBoardData(store::Db db, const std::string& shop_id, core::WallTime now) {
  using namespace std::chrono;
  const auto para = queue::LoadQueueParameter(db, shop_id);
  const std::string goods = "'" + core::FormatterStr(para.default_queue_goods_id) + "'";
  const std::string tea = core::FormatterStr(para.default_tea_type);
  const core::Datetime at(now);
  RoomBoardData d;
  auto states = store::ListRoomStates(db, shop_id, goods, tea, at);
  if (!states) return Fail(states.error());
  d.states = std::move(*states);
  std::vector<store::NamedAwake> named;
  std::vector<store::RoomCall> calls;
  std::vector<store::RemindBill> reminds;
  ReadOrLog("V_NAMEDAWAKE", shop_id, named, [&] { return store::ListOpenNamedAwakes(db, shop_id); });
  ReadOrLog("V_ROOMCALL", shop_id, calls, [&] { return store::ListOpenRoomCalls(db, shop_id); });
  ReadOrLog("T_REMINDBILL", shop_id, reminds, [&] { return store::ListOpenRemindBills(db, shop_id); });
  ReadOrLog("T_TEABILL", shop_id, d.tea_bills, [&] { return store::ListOpenTeaBills(db, shop_id); });
  ReadOrLog("T_Depurate", shop_id, d.depurates, [&] { return store::ListRunningDepurates(db, shop_id); });
  // The last checkout and its technicians show on checked-out rooms only: only theirs are read,
  // so the board's cost does not grow with the day's settled bills.
  std::vector<std::string> checked_out;
  for (const auto& r : d.states)
    if (r.state == kRoomCheckedOut) checked_out.push_back(r.id);
  ReadOrLog("T_CHECKOUT", shop_id, d.checkouts,
            [&] { return store::ListRoomLastCheckouts(db, core::Datetime(now - days(10)), checked_out); });
  ReadOrLog("T_RECEIVE", shop_id, d.open_bills, [&] { return store::ListRoomOpenBills(db, shop_id); });
  // Without the parameter the query is saved and clean_workers stays empty. The flag also travels
  // in d.options, so the builder can tell "not asked for" from "nobody found".
  if (para.is_checkout_room_show_worker_id) {
    ReadOrLog("V_CONSUMEWORKERCHECKOUT", shop_id, d.clean_workers, [&] {
      return store::ListRoomCleanWorkers(db, shop_id, core::Datetime(now - days(1)), checked_out);
    });
  }
  ReadOrLog("T_DESTINE", shop_id, d.destines, [&] { return store::ListStartedDestines(db, shop_id); });
  ReadOrLog("V_CONSUMENOTCHECKOUT", shop_id, d.workers, [&] { return store::ListRoomWorkers(db, shop_id); });
  ReadOrLog("T_GOODSTIME", shop_id, d.goods_times, [&] { return store::GetAllGoodsTime(db); });
  d.options = {.is_depurate = para.is_depurate,
               .depurate_type = para.depurate_type,
               .is_checkout_room_show_worker_id = para.is_checkout_room_show_worker_id};
  // A source whose read failed adds an empty list here, so the calls of the other two still reach
  // the board.
  d.calls = MergeRoomCalls(named, calls, reminds);
  return d;
}

Result<void> RoomGenerateService::Generate(const std::string& shop_id) {
  // Taken once, so the reads and the entries measure against the same moment. last_modify_time
  // below takes the clock again, after the board is built.
  const core::WallTime now(app::ShopNow());
  store::Db db(*db_);
  auto failed = [&](const Error& e) {
    log::Error("房态生成失败", {log::F("shopId", shop_id), log::Err(e.message)});
    return Fail(e);
  };
  auto data = ReadRoomBoardData(db, shop_id, now);
  if (!data) return failed(data.error());
  // A shop without rooms keeps the board it has.
  if (data->states.empty()) return {};
  store::RoomForShow row;
  row.id = shop_id;
  row.value = BuildRoomBoard(*data, now).dump();
  row.last_modify_time = core::Datetime(core::WallTime(app::ShopNow()));
  // The save comes before the notice, because a terminal that re-reads on the notice must find the
  // new board. A failed save returns here and sends nothing.
  if (auto r = store::SaveRoomForShow(db, row); !r) return failed(r.error());
  // publish_ may be empty, and calling an empty std::function would throw.
  if (publish_) publish_(kRoomStateTopic, kRoomStateRefresh);
  return {};
}

Result<void> RoomGenerateService::ReGenerateRoomState(const std::string& shop_id) {
  // The guard needs a name: it lives until Generate has returned, while an unnamed temporary would
  // end with this line and leave the run unprotected.
  auto hold = runner_.Hold(shop_id);
  return Generate(shop_id);
}

// The task may run after this call has returned, so it carries its own copy of shop_id. It holds a
// plain this, so the service must still exist when it runs.
void RoomGenerateService::StartRegeneration(const std::string& shop_id) {
  // Generate logs its own failure; nobody waits for this result.
  runner_.Request(shop_id, [this, shop_id] { (void)Generate(shop_id); });
}

namespace {
app::Installed<RoomGenerateService> installed;
}  // namespace

void InstallRoomGenerateService(std::shared_ptr<RoomGenerateService> service) { installed.Set(std::move(service)); }

void StartRoomStateRegeneration(const std::string& shop_id) {
  // Before installation the request is dropped, not kept for later; such a change reaches the
  // stored board with the next run.
  if (auto s = installed.Get()) s->StartRegeneration(shop_id);
}

}  // namespace spa::bill
