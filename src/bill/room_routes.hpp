#pragma once
// The room endpoints: the room list, open bills per room, room types, floors, room state
// changes, and the /board page that watches the room board in a browser.
#include <memory>
#include <string>

#include "bill/room_operating_service.hpp"
#include "http/routes.hpp"

namespace spa::bill {

// start_regeneration: what ModifyRoom calls after its commit (the shop's board regeneration).
void RegisterRoomRoutes(http::Group& root, http::Group& api, std::shared_ptr<const http::ServerEnv> env,
                        RoomStateRegenerationStarter start_regeneration);

// The /board page (HTML with its script), with the MQTT WebSocket bridge of this server
// (-wsaddr, else -wssaddr; none when both are empty) for the page to listen on.
std::string BoardPage(const std::string& ws_addr, const std::string& wss_addr);

}  // namespace spa::bill
