#include "bill/room_generate_service.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "app/clock.hpp"
#include "app/installed.hpp"
#include "app/log.hpp"
#include "bill/room_board.hpp"
#include "core/money.hpp"
#include "queue/queue_parameter.hpp"
#include "store/tables/room_board.hpp"

namespace spa::bill {

namespace {

// Keeps the first error of the reads; a later read runs only while all went well.
struct Reads {
  std::optional<Error> error;
  template <typename T, typename F>
  void Into(std::vector<T>& out, F&& read) {
    if (error) return;
    auto r = read();
    if (!r) {
      error = r.error();
      return;
    }
    out = std::move(*r);
  }
};

}  // namespace

Result<RoomBoardData> ReadRoomBoardData(store::Db db, const std::string& shop_id, core::WallTime now) {
  using namespace std::chrono;
  const auto para = queue::LoadQueueParameter(db, shop_id);
  const std::string goods = "'" + core::FormatterStr(para.default_queue_goods_id) + "'";
  const std::string tea = core::FormatterStr(para.default_tea_type);
  const core::Datetime at(now);
  RoomBoardData d;
  Reads reads;
  reads.Into(d.states, [&] { return store::ListRoomStates(db, shop_id, goods, tea, at); });
  std::vector<store::NamedAwake> named;
  std::vector<store::RoomCall> calls;
  std::vector<store::RemindBill> reminds;
  reads.Into(named, [&] { return store::ListOpenNamedAwakes(db, shop_id); });
  reads.Into(calls, [&] { return store::ListOpenRoomCalls(db, shop_id); });
  reads.Into(reminds, [&] { return store::ListOpenRemindBills(db, shop_id); });
  reads.Into(d.tea_bills, [&] { return store::ListOpenTeaBills(db, shop_id); });
  reads.Into(d.depurates, [&] { return store::ListRunningDepurates(db, shop_id); });
  reads.Into(d.checkouts, [&] { return store::ListRoomLastCheckouts(db, shop_id, core::Datetime(now - days(10))); });
  reads.Into(d.open_bills, [&] { return store::ListRoomOpenBills(db, shop_id); });
  reads.Into(d.clean_workers, [&] { return store::ListRoomCleanWorkers(db, shop_id, core::Datetime(now - days(1))); });
  reads.Into(d.destines, [&] { return store::ListStartedDestines(db, shop_id); });
  reads.Into(d.workers, [&] { return store::ListRoomWorkers(db, shop_id); });
  reads.Into(d.goods_times, [&] { return store::GetAllGoodsTime(db); });
  if (reads.error) return Fail(*reads.error);
  d.options = {.is_depurate = para.is_depurate,
               .depurate_type = para.depurate_type,
               .is_checkout_room_show_worker_id = para.is_checkout_room_show_worker_id};
  d.calls = MergeRoomCalls(named, calls, reminds);
  return d;
}

Result<void> RoomGenerateService::Generate(const std::string& shop_id) {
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
  if (auto r = store::SaveRoomForShow(db, row); !r) return failed(r.error());
  if (publish_) publish_(kRoomStateTopic, kRoomStateRefresh);
  return {};
}

Result<void> RoomGenerateService::ReGenerateRoomState(const std::string& shop_id) {
  auto hold = runner_.Hold(shop_id);
  return Generate(shop_id);
}

void RoomGenerateService::StartRegeneration(const std::string& shop_id) {
  // Generate logs its own failure; nobody waits for this result.
  runner_.Request(shop_id, [this, shop_id] { (void)Generate(shop_id); });
}

namespace {
app::Installed<RoomGenerateService> installed;
}  // namespace

void InstallRoomGenerateService(std::shared_ptr<RoomGenerateService> service) { installed.Set(std::move(service)); }

void StartRoomStateRegeneration(const std::string& shop_id) {
  if (auto s = installed.Get()) s->StartRegeneration(shop_id);
}

}  // namespace spa::bill
