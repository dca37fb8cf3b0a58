/*
 * Binds the room endpoints to the room functions and turns their results into replies: the data
 * routes go under api, the /board page under root. The handlers run long after registration has
 * returned, so they own what they use through captured shared pointers and copies. The room list
 * is one serialised text that requests arriving together share, while the bill, type and floor
 * lists are read anew for each request.
 */
#include "bill/room_routes.hpp"

#include "app/clock.hpp"
#include "bill/room_service.hpp"
#include "core/shared_read.hpp"
#include "http/envelope.hpp"
#include "store/tables/room.hpp"

namespace spa::bill {

void RegisterRoomRoutes(http::Group& root, http::Group& api, std::shared_ptr<const http::ServerEnv> env,
                        RoomStateRegenerationStarter start_regeneration) {
  // Made once at registration; the POST handler's captured pointer keeps it alive.
  auto operating = std::make_shared<RoomOperatingService>(env->db, std::move(start_regeneration));

  // The SharedRead is created with the handler, not inside it. One made per request would have
  // nobody to share its reading with.
  api.GET("/room/state/:shopid", http::Doc("roomService.GetRoomInfo").Answers(http::OrNull(http::Value(core::DocKind::kRecords))),
          [env, shared = std::make_shared<core::SharedRead<std::string>>()](http::Context& c) {
    http::AppContext a(c);
    // Every board screen re-reads on each notice: the burst shares one reading.
    auto text = shared->Get(c.Param("shopid"), c.req().received, [&] {
      Json list = GetRoomInfo(*env->db, c.Param("shopid"), core::WallTime(app::ShopNow()));
      // An empty list is sent as null, which the documented answer allows. The replace handler
      // puts a substitute character where a stored text is not valid UTF-8; the default handler
      // would throw and cost the whole list.
      return (list.empty() ? Json(nullptr) : list).dump(-1, ' ', false, Json::error_handler_t::replace);
    });
    a.ResponseText(200, http::kSuccess, *text);
  });
  api.GET("/room/receive/:shopid", http::Doc("roomService.GetRoomBillInfo").Answers(http::ListOf(RoomBillInfoDoc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    auto list = GetRoomBillInfo(*env->db, c.Param("shopid"));
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, *list);
  });
  api.GET("/room/type/:shopid", http::Doc("roomService.GetRoomType").Answers(http::ListOf(store::RoomTypeTable().Doc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    auto list = GetRoomType(*env->db, c.Param("shopid"));
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, *list);
  });
  api.GET("/room/floor/:shopid", http::Doc("roomService.GetRoomFloor").Answers(http::ListOf(store::FloorTable().Doc())),
          [env](http::Context& c) {
    http::AppContext a(c);
    auto list = GetRoomFloor(*env->db, c.Param("shopid"));
    if (!list) return a.Fail(list.error());
    a.Response(200, http::kSuccess, *list);
  });
  api.POST("/room-modify", http::Doc("roomOperatingService.ModifyRoom").Takes(RoomOperatingDoc()),
           [operating](http::Context& c) {
    http::AppContext a(c);
    auto d = ReadRoomOperating(c.req().body);
    if (!d) {
      // The error kind separates the two failures: a body that cannot be read as the record gets
      // BadRequest, while a readable one with a missing or too long field gets the envelope with
      // the message marked.
      if (d.error().kind != ErrorKind::kValidation) return a.BadRequest();
      http::MarkErrors({{"RoomOperatingDTO", d.error().message}});
      return a.Response(500, http::kError, "参数不正确");
    }
    if (auto r = operating->ModifyRoom(*d); !r) return a.Fail(r.error());
    a.Response(200, http::kSuccess, nullptr);
  });

  // The page is public; the data it shows comes from the API above with the token it gets
  // by logging in.
  root.GET("/board", http::Doc("roomBoardPage").Media("text/html").Summary("The room board page."),
           [page = BoardPage(env->ws_addr, env->wss_addr)](http::Context& c) {
    // The page text is built at registration with this server's bridge addresses in it. Without
    // no-store a browser could go on using a copy with old addresses after a restart.
    c.reply().SetHeader("Cache-Control", "no-store");
    c.reply().Write(200, "text/html; charset=utf-8", page);
  });
}

}  // namespace spa::bill
