#include "store/tables/room_board.hpp"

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

const Table<RoomCleanWorker>& RoomCleanWorkerQuery() {
  using R = RoomCleanWorker;
  // Over a FROM of the reader's own (RowsFrom): the latest checkout per room first, then its
  // clocks, one pass over the view each.
  static const Table<R> t("V_CONSUMEWORKERCHECKOUT v",
                          {
                              Col<&R::room_id>("v.F_ROOMID", "roomId"),
                              Col<&R::worker_id>("v.F_WORKERID", "workerId"),
                              Col<&R::show_worker_id>("v.F_SHOWWORKERID", "showWorkerId"),
                          });
  return t;
}

}  // namespace

Result<std::vector<RoomLastCheckout>> ListRoomLastCheckouts(Db db, const std::string& shop_id,
                                                            const core::Datetime& since,
                                                            const std::vector<std::string>& room_ids) {
  if (room_ids.empty()) return std::vector<RoomLastCheckout>{};
  auto params = Params(shop_id, since);
  stmt::AddParams(params, room_ids);
  return stmt::Rows(db, RoomLastCheckoutQuery(),
                    "WHERE r.F_SHOPID = :shop AND co.F_DATETIME > :since AND r.F_ROOMID IN (" +
                        stmt::InList("rm", room_ids.size()) + ") GROUP BY r.F_ROOMID ORDER BY r.F_ROOMID",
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
  if (room_ids.empty()) return std::vector<RoomCleanWorker>{};
  auto params = Params(shop_id, since);
  stmt::AddParams(params, room_ids);
  stmt::AddParams(params, {shop_id});
  return stmt::RowsFrom(db, RoomCleanWorkerQuery(),
                        "V_CONSUMEWORKERCHECKOUT v JOIN (SELECT x.F_ROOMID AS F_ROOMID, MAX(x.F_CHECKOUTID) AS "
                        "F_CHECKOUTID FROM V_CONSUMEWORKERCHECKOUT x WHERE x.F_SHOPID = :shop AND x.F_DATETIME > "
                        ":since AND x.F_ROOMID IN (" + stmt::InList("rm", room_ids.size()) +
                            ") GROUP BY x.F_ROOMID) last ON last.F_ROOMID = v.F_ROOMID AND last.F_CHECKOUTID = "
                            "v.F_CHECKOUTID WHERE v.F_SHOPID = :shop2 ORDER BY v.F_ROOMID, v.F_SHOWWORKERID, "
                            "v.F_WORKERID",
                        std::move(params));
}

Result<std::vector<ConsumeNotCheckout>> ListRoomWorkers(Db db, const std::string& shop_id) {
  return ConsumeNotCheckoutQuery().Select(db,
                                          std::string("WHERE F_SHOPID = :shop AND F_ROOMID IS NOT NULL AND F_ROOMID "
                                                      "<> '' AND F_HEADSHIPTYPE = 0 AND F_STARTTIMES > 0 ") +
                                              kConsumeNotCheckoutOrder,
                                          shop_id);
}

}  // namespace spa::store
