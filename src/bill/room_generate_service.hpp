#pragma once
// The stored room board of a shop: its reads, the entries, one save in T_ROOMFORSHOW, then
// the room-state notice to the terminals. Runs one at a time per shop; a request while a
// run goes on gives exactly one more run, so the stored board follows the latest commit.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/datetime.hpp"
#include "core/result.hpp"
#include "queue/shop_runner.hpp"
#include "store/database.hpp"

namespace spa::bill {

struct RoomBoardData;  // bill/room_board.hpp

inline constexpr const char* kRoomStateTopic = "/vop/roomstate";
inline constexpr const char* kRoomStateRefresh = R"({"refreshAll":true,"Cmd":0})";

// The board's reads. Only a failed read of the rooms themselves is an error; any other failed
// read is logged and leaves its list empty. now: the shop's clock.
Result<RoomBoardData> ReadRoomBoardData(store::Db db, const std::string& shop_id, core::WallTime now);

class RoomGenerateService {
 public:
  using Publish = std::function<void(std::string_view topic, std::string_view payload)>;
  RoomGenerateService(std::shared_ptr<store::Database> db, queue::ShopRunner::Spawn spawn, Publish publish)
      : db_(std::move(db)), runner_(std::move(spawn)), publish_(std::move(publish)) {}

  // Regenerates now, after any run of the shop going on. A failed read of the rooms or a failed
  // save is returned: the stored board stays and nothing is published.
  Result<void> ReGenerateRoomState(const std::string& shop_id);
  // Starts the regeneration in the background without waiting (coalesced per shop); a
  // failure is logged.
  void StartRegeneration(const std::string& shop_id);

 private:
  // One run; the caller holds the shop.
  Result<void> Generate(const std::string& shop_id);

  std::shared_ptr<store::Database> db_;
  queue::ShopRunner runner_;
  Publish publish_;
};

// The server's board service for every area that changes what the board shows (room
// operations, change notices). Does nothing before start-up installed the service.
void InstallRoomGenerateService(std::shared_ptr<RoomGenerateService> service);
void StartRoomStateRegeneration(const std::string& shop_id);

}  // namespace spa::bill
