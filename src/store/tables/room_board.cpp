#include "store/tables/room_board.hpp"

#include <algorithm>

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

namespace {

const Table<RoomLastCheckout>& RoomLastCheckoutQuery() {
  using R = RoomLastCheckout;
  static const Table<R> t("T_RECEIVE r JOIN T_CHECKOUT co ON co.F_ID = r.F_CHECKOUTID",
                          {
                              Col<&R::room_id>("r.F_ROOMID", "roomId"),
                              Col<&R::checkout_time>("MAX(co.F_DATETIME)", "checkoutTime"),
                          });
  return t;
}

const Table<RoomOpenBill>& RoomOpenBillQuery() {
  using R = RoomOpenBill;
  static const Table<R> t("T_RECEIVE", {
                                           Col<&R::room_id>("F_ROOMID", "roomId"),
                                           Col<&R::receive_id>("F_ID", "receiveId"),
                                           Col<&R::datetime>("F_DATETIME", "datetime"),
                                           Col<&R::memorandum>("F_MEMORANDUM", "memorandum"),
                                           Col<&R::join_id>("F_JOINID", "joinId"),
                                       });
  return t;
}

// The latest checkout (largest key) of each room among some rooms' checkouts.
struct RoomCheckoutKey {
  std::string room_id;
  std::string checkout_id;
};
const Table<RoomCheckoutKey>& RoomCheckoutKeyQuery() {
  using R = RoomCheckoutKey;
  static const Table<R> t("V_CONSUMEWORKERCHECKOUT", {
                                                        Col<&R::room_id>("F_ROOMID", "roomId"),
                                                        Col<&R::checkout_id>("MAX(F_CHECKOUTID)", "checkoutId"),
                                                    });
  return t;
}

// A clock of a settled bill, with the bill's room and checkout.
struct CheckoutClock {
  std::string room_id;
  std::string checkout_id;
  std::string worker_id;
  std::string show_worker_id;
};
const Table<CheckoutClock>& CheckoutClockQuery() {
  using R = CheckoutClock;
  static const Table<R> t("V_CONSUMEWORKERCHECKOUT", {
                                                        Col<&R::room_id>("F_ROOMID", "roomId"),
                                                        Col<&R::checkout_id>("F_CHECKOUTID", "checkoutId"),
                                                        Col<&R::worker_id>("F_WORKERID", "workerId"),
                                                        Col<&R::show_worker_id>("F_SHOWWORKERID", "showWorkerId"),
                                                    });
  return t;
}

}  // namespace

Result<std::vector<RoomLastCheckout>> ListRoomLastCheckouts(Db db, const core::Datetime& since,
                                                            const std::vector<std::string>& room_ids) {
  if (room_ids.empty()) return std::vector<RoomLastCheckout>{};
  // No condition on the shop: the room keys are the shop's own, and with one SQLite's planner
  // walks every bill of the shop instead of the rooms' own.
  auto params = Params(since);
  stmt::AddParams(params, room_ids);
  return stmt::Rows(db, RoomLastCheckoutQuery(),
                    "WHERE co.F_DATETIME > :since AND r.F_ROOMID IN (" + stmt::InList("rm", room_ids.size()) +
                        ") GROUP BY r.F_ROOMID ORDER BY r.F_ROOMID",
                    std::move(params));
}

Result<std::vector<RoomOpenBill>> ListRoomOpenBills(Db db, const std::string& shop_id) {
  return stmt::Rows(db, RoomOpenBillQuery(),
                    "WHERE F_SHOPID = :shop AND F_CHECKOUTID IS NULL AND F_ROOMID IS NOT NULL AND F_ROOMID <> '' "
                    "ORDER BY F_ROOMID, F_DATETIME, F_ID",
                    Params(shop_id));
}

Result<std::vector<RoomCleanWorker>> ListRoomCleanWorkers(Db db, const std::string& shop_id,
                                                          const core::Datetime& since,
                                                          const std::vector<std::string>& room_ids) {
  std::vector<RoomCleanWorker> out;
  if (room_ids.empty()) return out;
  // Two statements, each led by an index: the rooms' latest checkouts, then those checkouts'
  // clocks. As one join the planner may walk every settled bill of the shop instead.
  // The room keys are the shop's own (see ListRoomLastCheckouts).
  auto params = Params(since);
  stmt::AddParams(params, room_ids);
  auto last = stmt::Rows(db, RoomCheckoutKeyQuery(),
                         "WHERE F_DATETIME > :since AND F_ROOMID IN (" + stmt::InList("rm", room_ids.size()) +
                             ") GROUP BY F_ROOMID",
                         std::move(params));
  if (!last) return Fail(last.error());
  std::vector<std::string> checkouts;
  for (const auto& k : *last)
    if (!k.checkout_id.empty()) checkouts.push_back(k.checkout_id);
  if (checkouts.empty()) return out;
  auto clock_params = Params(shop_id);
  stmt::AddParams(clock_params, checkouts);
  auto clocks = stmt::Rows(db, CheckoutClockQuery(),
                           "WHERE F_SHOPID = :shop AND F_CHECKOUTID IN (" + stmt::InList("co", checkouts.size()) +
                               ") ORDER BY F_ROOMID, F_SHOWWORKERID, F_WORKERID",
                           std::move(clock_params));
  if (!clocks) return Fail(clocks.error());
  // A checkout may span rooms: only the clocks of the room it is the latest of.
  for (auto& c : *clocks) {
    bool latest = std::any_of(last->begin(), last->end(), [&](const RoomCheckoutKey& k) {
      return k.room_id == c.room_id && k.checkout_id == c.checkout_id;
    });
    if (latest) out.push_back({std::move(c.room_id), std::move(c.worker_id), std::move(c.show_worker_id)});
  }
  return out;
}

Result<std::vector<ConsumeNotCheckout>> ListRoomWorkers(Db db, const std::string& shop_id) {
  return ConsumeNotCheckoutQuery().Select(db,
                                          std::string("WHERE F_SHOPID = :shop AND F_ROOMID IS NOT NULL AND F_ROOMID "
                                                      "<> '' AND F_HEADSHIPTYPE = 0 AND F_STARTTIMES > 0 ") +
                                              kConsumeNotCheckoutOrder,
                                          shop_id);
}

}  // namespace spa::store
