/*
 * Maps bills, their items, the clocks worked on those items, free items, tea bills and the archive
 * copies to database tables, and runs the SQL that reads and changes them. The column lists come
 * first; saves, the bill update and the archive copy take their column names from them, while the
 * joined read queries carry lists of their own. A bill counts as open while its F_CHECKOUTID is
 * NULL. Saving a bill first checks its hand brand and then raises F_VERSION, which the conditional
 * writes compare. No transaction is started here, so locks and multi-step copies depend on the
 * caller's.
 */
#include "store/tables/bill.hpp"

#include "store/tables/statements.hpp"

namespace spa::store {

using stmt::Params;

// ---- T_RECEIVE ----

namespace {
// The columns of T_RECEIVE, for Receive and for a record that extends it (an archived bill),
// followed by that record's own.
template <typename T>
std::vector<Column<T>> ReceiveColumns(std::vector<Column<T>> own = {}) {
  using R = Receive;
  // T must derive from Receive: the member pointers are Receive's, but the columns are typed for
  // T. Positions in this list matter, because ReceiveUpdateSql keeps indexes into it. A column
  // added here must exist in both T_RECEIVE and T_DELETE_RECEIVE, since ArchiveReceive names it on
  // both sides of its copy.
  std::vector<Column<T>> c{
      Col<&R::id, T>("F_ID", "id", kKey),
      Col<&R::datetime, T>("F_DATETIME", "datetime"),
      Col<&R::destine_id, T>("F_DESTINEID", "destineId", kNullable),
      Col<&R::earnest, T>("F_EARNEST", "earnest"),
      Col<&R::remark, T>("F_REMARK", "remark", kNullable),
      Col<&R::user_id, T>("F_USERID", "userId", kNullable),
      Col<&R::checkout_id, T>("F_CHECKOUTID", "checkoutId", kNullable),
      Col<&R::shop_id, T>("F_SHOPID", "shopId", kNullable),
      Col<&R::handbrand_id, T>("F_HANDBRANDID", "handbrandId", kNullable),
      Col<&R::room_id, T>("F_ROOMID", "roomId", kNullable),
      Col<&R::amount, T>("F_AMOUNT", "amount"),
      Col<&R::transmit_group, T>("F_TRANSMITGROUP", "transmitGroup", kNullable),
      Col<&R::join_id, T>("F_JOINID", "joinId", kNullable),
      Col<&R::delivery_date, T>("F_DELIVERYDATE", "deliveryDate"),
      Col<&R::client_id, T>("F_CLIENTID", "clientId", kNullable),
      Col<&R::password, T>("F_PASSWORD", "password", kNullable),
      Col<&R::male_amount, T>("F_MALEAMOUNT", "maleAmount"),
      Col<&R::update_time, T>("F_UPDATETIME", "updateTime"),
      Col<&R::prior_checkout_id, T>("F_PRIORCHECKOUTID", "priorCheckoutId", kNullable),
      Col<&R::is_stroke_card, T>("F_ISSTROKECARD", "isStrokeCard"),
      Col<&R::is_stop_auto_tea, T>("F_ISSTOPAUTOTEA", "isStopAutoTea"),
      Col<&R::memorandum, T>("F_MEMORANDUM", "memorandum", kNullable),
      Col<&R::cash_type, T>("F_CashType", "cashType"),
      Col<&R::singel_hand_id, T>("F_SINGELHANDID", "singelHandId", kNullable),
      Col<&R::continuous_id, T>("F_ContinuousId", "continuousId", kNullable),
      Col<&R::is_continuous, T>("F_IsContinuous", "isContinuous"),
      Col<&R::is_changed_theorder, T>("F_IsChangedTheOrder", "isChangedTheorder"),
      Col<&R::recieve_locking_state, T>("F_RecieveLockingState", "recieveLockingState"),
      Col<&R::recieve_locking_time, T>("F_RecieveLockingTime", "recieveLockingTime"),
      Col<&R::minister_id, T>("F_Ministerid", "ministerId", kNullable),
      Col<&R::expense_card_id, T>("F_ExpenseCardID", "expenseCardId", kNullable),
      Col<&R::expense_card_code, T>("F_ExpenseCardCode", "expenseCardCode", kNullable),
      Col<&R::person_amount, T>("F_PersonAmount", "personAmount"),
      Col<&R::vop_user_id, T>("F_VOPUSERID", "vopUserId", kNullable),
      Col<&R::open_receive_type, T>("F_OPENRECEIVETYPE", "openReceiveType", kNullable),
      Col<&R::vop_user_name, T>("F_VOPUSERNAME", "vopUserName", kNullable),
      Col<&R::pay_id, T>("F_PAYID", "payId", kNullable),
      Col<&R::original_room_id, T>("F_ORIGINALROOMID", "originalRoomId", kNullable),
      Col<&R::version, T>("F_VERSION", "version"),
  };
  // The extending record's columns go last, so the shared ones keep indexes 0 to 38 whichever
  // record the list is built for.
  c.insert(c.end(), own.begin(), own.end());
  return c;
}
}  // namespace

// The table is built on the first call, once even when threads race for it, and then lives until
// the program ends, so callers may keep the reference. The other table functions here work the
// same way.
const Table<Receive>& ReceiveTable() {
  static const Table<Receive> t("T_RECEIVE", ReceiveColumns<Receive>());
  return t;
}

// ---- T_CONSUME ----

namespace {
// The columns of T_CONSUME, for Consume and for an archived item.
template <typename T>
std::vector<Column<T>> ConsumeColumns() {
  using C = Consume;
  // Unlike the bill and clock lists this one takes no extra columns, so the live and the archived
  // item have the same shape. The second string of a column is spelled per table: here it is
  // receiveID, in T_CONSUMEWORKER receiveId. Code that matches on that name must use the spelling
  // of the table at hand.
  return {
      Col<&C::id, T>("F_ID", "id", kKey),
      Col<&C::receive_id, T>("F_RECEIVEID", "receiveID"),
      Col<&C::goods_id, T>("F_GOODSID", "goodsID"),
      Col<&C::price, T>("F_PRICE", "price"),
      Col<&C::amount, T>("F_AMOUNT", "amount"),
      Col<&C::is_present, T>("F_ISPRESENT", "isPresent"),
      Col<&C::can_rebate, T>("F_CANREBATE", "canRebate"),
      Col<&C::rebate, T>("F_REBATE", "rebate"),
      Col<&C::remark, T>("F_REMARK", "remark", kNullable),
      Col<&C::user_id, T>("F_USERID", "userID", kNullable),
      Col<&C::cost, T>("F_COST", "cost"),
      Col<&C::state, T>("F_STATE", "state", kNullable),
      Col<&C::start_datetime, T>("F_STARTDATETIME", "startDatetime"),
      Col<&C::end_datetime, T>("F_ENDDATETIME", "endDatetime"),
      Col<&C::transmit_group, T>("F_TRANSMITGROUP", "transmitGroup", kNullable),
      Col<&C::is_promotion, T>("F_ISPROMOTION", "isPromotion"),
      Col<&C::is_to_go, T>("F_ISTOGO", "isToGo"),
      Col<&C::is_time, T>("F_ISTIME", "isTime"),
      Col<&C::time_member_id, T>("F_TIMEMEMBERID", "timeMemberID", kNullable),
      Col<&C::old_price, T>("F_OLDPRICE", "oldPrice"),
      Col<&C::is_storage, T>("F_ISSTORAGE", "isStorage"),
      Col<&C::client_rebate, T>("F_CLIENTREBATE", "clientRebate"),
      Col<&C::client_goods_rebate, T>("F_CLIENTGOODSREBATE", "clientGoodsRebate"),
      Col<&C::promotion_rebate, T>("F_PROMOTIONREBATE", "promotionRebate"),
      Col<&C::checkout_rebate, T>("F_CHECKOUTREBATE", "checkoutRebate"),
      Col<&C::gathering_sum, T>("F_GATHERINGSUM", "gatheringSum"),
      Col<&C::old_sum, T>("F_OLDSUM", "oldSum"),
      Col<&C::receivable_sum, T>("F_RECEIVABLESUM", "receivableSum"),
      Col<&C::worker_deduct, T>("F_WORKERDEDUCT", "workerDeduct", kNullable),
      Col<&C::enter_datetime, T>("F_ENTERDATETIME", "enterDatetime"),
      Col<&C::is_add_clock, T>("F_ISADDCLOCK", "isAddClock"),
      Col<&C::turn_remark, T>("F_TURNREMARK", "turnRemark", kNullable),
      Col<&C::is_room_cost, T>("F_ISROOMCOST", "isRoomCost"),
      Col<&C::minister_id, T>("F_MINISTERID", "ministerID", kNullable),
      Col<&C::clock_info, T>("F_CLOCKINFO", "clockInfo", kNullable),
      Col<&C::delay, T>("F_DELAY", "delay"),
      Col<&C::delay_id, T>("F_DELAYID", "delayID", kNullable),
      Col<&C::minister_goods_id, T>("F_MINISTERGOODSID", "ministerGoodsID", kNullable),
      Col<&C::is_prior, T>("F_ISPRIOR", "isPrior"),
      Col<&C::ticket_rebate, T>("F_TICKETREBATE", "ticketRebate"),
      Col<&C::back_consume_id, T>("F_BACKCONSUMEID", "backConsumeID", kNullable),
      Col<&C::ticket_money, T>("F_TICKETMONEY", "ticketMoney"),
      Col<&C::satisfy_comsumeworker_id, T>("F_SATISFYCOMSUMEWORKERID", "satisfyComsumeworkerID", kNullable),
      Col<&C::not_startis_free_amount, T>("F_NOTSTARTISFREEAMOUNT", "notStartisFreeAmount"),
      Col<&C::seat_number, T>("F_SEATNUMBER", "seatNumber", kNullable),
      Col<&C::packet_id, T>("F_PACKETID", "packetID", kNullable),
      Col<&C::packet_preferential, T>("F_PACKETPREFERENTIAL", "packetPreferential"),
      Col<&C::headship_level, T>("F_HEADSHIPLEVEL", "headshipLevel"),
      Col<&C::goods_plus_parent_id, T>("F_GOODSPLUSPARENTID", "goodsPlusParentID", kNullable),
      Col<&C::expense_card_id, T>("F_ExpenseCardID", "expenseCardID", kNullable),
      Col<&C::expense_card_code, T>("F_ExpenseCardCode", "expenseCardCode", kNullable),
      Col<&C::room_area, T>("F_ROOMAREA", "roomArea", kNullable),
      Col<&C::is_online_destine, T>("F_ISONLINEDESTINE", "isOnlineDestine"),
      Col<&C::destine_price, T>("F_DESTINEPRICE", "destinePrice"),
      Col<&C::destine_goods_id, T>("F_DESTINEGOODSID", "destineGoodsID", kNullable),
      Col<&C::input_room_id, T>("F_INPUTROOMID", "inputRoomid", kNullable),
      Col<&C::source_receive_id, T>("F_SOURCERECEIVEID", "sourceReceiveID", kNullable),
  };
}
}  // namespace

const Table<Consume>& ConsumeTable() {
  static const Table<Consume> t("T_CONSUME", ConsumeColumns<Consume>());
  return t;
}

// ---- T_CONSUMEWORKER ----

namespace {
// The columns of T_CONSUMEWORKER, for ConsumeWorker and for a record that extends it (an
// archived clock), followed by that record's own.
template <typename T>
std::vector<Column<T>> ConsumeWorkerColumns(std::vector<Column<T>> own = {}) {
  using W = ConsumeWorker;
  // A clock points both at its item (F_CONSUMEID) and directly at its bill (F_RECEIVEID). The
  // queries below join the bill through the clock's own F_RECEIVEID in several places, so moving
  // an item to another bill has to change the clocks as well, or the two paths lead to different
  // bills.
  std::vector<Column<T>> c{
      Col<&W::id, T>("F_ID", "id", kKey),
      Col<&W::consume_id, T>("F_CONSUMEID", "consumeId"),
      Col<&W::receive_id, T>("F_RECEIVEID", "receiveId"),
      Col<&W::headship_id, T>("F_HEADSHIPID", "headshipId"),
      Col<&W::worker_id, T>("F_WORKERID", "workerId"),
      Col<&W::is_named, T>("F_ISNAMED", "isNamed"),
      Col<&W::money_factor, T>("F_MONEYFACTOR", "moneyFactor"),
      Col<&W::deduct_factor, T>("F_DEDUCTFACTOR", "deductFactor"),
      Col<&W::deduct_type, T>("F_DEDUCTTYPE", "deductType"),
      Col<&W::goods_deduct_auto_id, T>("F_GOODSDEDUCTAUTOID", "goodsDeductAutoId"),
      Col<&W::deduct, T>("F_DEDUCT", "deduct"),
      Col<&W::money, T>("F_MONEY", "money"),
      Col<&W::is_add_clock, T>("F_ISADDCLOCK", "isAddClock"),
      Col<&W::out_datetime, T>("F_OUTDATETIME", "outDatetime"),
      Col<&W::back_datetime, T>("F_BACKDATETIME", "backDatetime"),
      Col<&W::walkthrough_index, T>("F_WALKTHROUGHINDEX", "walkthroughIndex"),
      Col<&W::enter_datetime, T>("F_ENTERDATETIME", "enterDatetime"),
      Col<&W::is_stop_walkthrough, T>("F_ISSTOPWALKTHROUGH", "isStopWalkthrough"),
      Col<&W::dont_worker, T>("F_DONTWORKER", "dontWorker"),
      Col<&W::selclock, T>("F_SelClock", "selclock"),
      Col<&W::source_receive_id, T>("F_SOURCERECEIVEID", "sourceReceiveId"),
  };
  // Appending keeps the shared columns in the same order for live and archived clocks; the
  // archive's own columns follow them.
  c.insert(c.end(), own.begin(), own.end());
  return c;
}
}  // namespace

const Table<ConsumeWorker>& ConsumeWorkerTable() {
  static const Table<ConsumeWorker> t("T_CONSUMEWORKER", ConsumeWorkerColumns<ConsumeWorker>());
  return t;
}

// ---- T_GRATISTCONSUME ----

const Table<GratistConsume>& GratistConsumeTable() {
  // F_ENDDATETIME also serves as the delivery mark: CountUndeliveredGratistConsumes counts the
  // rows where it is still NULL.
  static const Table<GratistConsume> t("T_GRATISTCONSUME", {
      Col<&GratistConsume::id>("F_ID", "id", kKey),
      Col<&GratistConsume::receive_id>("F_RECEIVEID", "receiveID", kNullable),
      Col<&GratistConsume::goods_id>("F_GOODSID", "goodsID", kNullable),
      Col<&GratistConsume::price>("F_PRICE", "price"),
      Col<&GratistConsume::amount>("F_AMOUNT", "amount"),
      Col<&GratistConsume::remark>("F_REMARK", "remark", kNullable),
      Col<&GratistConsume::minister_id>("F_MINISTERID", "ministerID", kNullable),
      Col<&GratistConsume::state>("F_STATE", "state", kNullable),
      Col<&GratistConsume::tea_bill_id>("F_TEABILLID", "teaBillID", kNullable),
      Col<&GratistConsume::start_date_time>("F_STARTDATETIME", "startDateTime"),
      Col<&GratistConsume::end_date_time>("F_ENDDATETIME", "endDateTime"),
      Col<&GratistConsume::room_area>("F_ROOMAREA", "roomArea", kNullable),
  });
  return t;
}

// ---- T_TEABILL ----

const Table<TeaBill>& TeaBillTable() {
  // A tea bill is open while F_ENDDATETIME is NULL. GetOpenTeaBill and ListOpenTeaBills both test
  // exactly that, so setting the end time is what closes it.
  static const Table<TeaBill> t("T_TEABILL", {
      Col<&TeaBill::id>("F_ID", "id", kKey),
      Col<&TeaBill::receive_id>("F_RECEIVEID", "receiveId"),
      Col<&TeaBill::startdate_time>("F_STARTDATETIME", "startdateTime"),
      Col<&TeaBill::enddate_time>("F_ENDDATETIME", "enddateTime"),
      Col<&TeaBill::worker_id>("F_WORKERID", "workerId", kNullable),
      Col<&TeaBill::remark>("F_REMARK", "remark", kNullable),
  });
  return t;
}

// ---- T_DELETE_RECEIVE ----

const Table<DeleteReceive>& DeleteReceiveTable() {
  using D = DeleteReceive;
  // ArchiveReceive does not read these two names from here. It writes F_DELETE_USERID and
  // F_DELETE_DATETIME into its own INSERT text, so a renamed or added column has to be changed in
  // both places.
  static const Table<D> t("T_DELETE_RECEIVE", ReceiveColumns<D>({
      Col<&D::delete_user_id>("F_DELETE_USERID", "deleteUserID", kNullable),
      Col<&D::delete_datetime>("F_DELETE_DATETIME", "deleteDatetime"),
  }));
  return t;
}

// ---- T_DELETE_CONSUME ----

const Table<DeleteConsume>& DeleteConsumeTable() {
  // Sharing ConsumeColumns is what lets ArchiveReceive copy items with a single column list for
  // both the INSERT and the SELECT.
  static const Table<DeleteConsume> t("T_DELETE_CONSUME", ConsumeColumns<DeleteConsume>());
  return t;
}

// ---- T_DELETE_CONSUMEWORKER ----

const Table<DeleteConsumeWorker>& DeleteConsumeWorkerTable() {
  using D = DeleteConsumeWorker;
  // These three columns are missing from ConsumeWorkerTable, so a live clock read through that
  // table does not carry them. ArchiveReceive uses this longer list to copy them from
  // T_CONSUMEWORKER all the same.
  static const Table<D> t("T_DELETE_CONSUMEWORKER", ConsumeWorkerColumns<D>({
      Col<&D::is_lock>("F_ISLOCK", "isLock"),
      Col<&D::lock_time>("F_LOCKTIME", "lockTime"),
      Col<&D::is_reward>("F_ISREWARD", "isReward"),
  }));
  return t;
}

}  // namespace spa::store

// ---- Queries ----

namespace spa::store {

namespace {

// One constant for both ways the conflict is found, the check before the write and the unique
// index during it, so callers see the same text for either.
constexpr const char* kHandBrandInUse = "不能绑定到已使用的手牌";


// The row's columns as statement parameters, in the order of the given column indexes.
template <typename T>
void AddRowParams(std::vector<Param>& out, const Table<T>& table, const T& row, const std::vector<int>& order) {
  // The indexes must come from this table's own Columns(). Parameters are appended in the given
  // order, which has to be the order of the placeholders in the statement; the flags go along to
  // to_slot because they belong to how the column is stored.
  for (int i : order) {
    const auto& c = table.Columns()[i];
    Param p;
    p.kind = c.kind;
    c.to_slot(row, p.slot, c.flags);
    out.push_back(std::move(p));
  }
}

// UPDATE T_RECEIVE SET <every column but key and version>, F_VERSION = F_VERSION + 1
// WHERE F_ID = :id, with the columns' indexes in binding order.
struct ReceiveUpdate {
  std::string sql;
  // Indexes into ReceiveTable().Columns(). With the present list of 39 columns, the key at 0 and
  // the version at 38, this holds 1, 2, ... 37 and then 0: 37 values for SET and the key for
  // WHERE.
  std::vector<int> order;
};
// Text and order are worked out together on the first call and shared by SaveReceive and
// SaveReceiveIfVersion. Building them from the column list means a new bill column is written by
// both without touching the SQL.
const ReceiveUpdate& ReceiveUpdateSql() {
  static const ReceiveUpdate u = [] {
    ReceiveUpdate out;
    std::string set;
    const auto& cols = ReceiveTable().Columns();
    // The loop must meet a key column. Were kKey dropped from the list, -1 would be left in the
    // order and AddRowParams would index outside the columns.
    int key = -1;
    for (int i = 0; i < static_cast<int>(cols.size()); ++i) {
      if (cols[i].IsKey()) {
        key = i;
        continue;
      }
      // The comparison is exact, while other names in the list have mixed case. Spelled
      // differently, the version would be set from the record and raised in the same statement,
      // which assigns one column twice.
      if (cols[i].name == "F_VERSION") continue;
      // Placeholders take the column's name, giving "F_DATETIME = :F_DATETIME, F_DESTINEID =
      // :F_DESTINEID" and so on. The index is recorded in the same pass, so text and binding order
      // cannot drift apart.
      set += (set.empty() ? "" : ", ") + cols[i].name + " = :" + cols[i].name;
      out.order.push_back(i);
    }
    // The key is bound last because its placeholder stands in the WHERE clause, after the SET
    // list.
    out.order.push_back(key);
    // The text ends in the WHERE clause on purpose: SaveReceiveIfVersion appends further AND
    // conditions to it. The version is raised from the stored value, not the record's, so a stored
    // 4 becomes 5 whatever the record says.
    out.sql = "UPDATE T_RECEIVE SET " + set + ", F_VERSION = F_VERSION + 1 WHERE F_ID = :id";
    return out;
  }();
  return u;
}

// Another open bill holding the hand brand. On SQL Server the read takes update locks kept
// to the end of the transaction, so two writers cannot both find the hand brand free.
Result<bool> HandBrandHeldByOther(Db db, const Receive& r) {
  // A bill without a hand brand, or one already checked out, cannot clash and needs no query. Here
  // open means an empty checkout_id, in SQL it means F_CHECKOUTID IS NULL; both tests have to go
  // on describing the same bills.
  if (r.handbrand_id.empty() || !r.checkout_id.empty()) return false;
  // HOLDLOCK also covers the range where no row was found, so a count of 0 stays true until the
  // transaction ends. Without a transaction around the check and the write, the locks end with
  // this statement and protect nothing afterwards.
  std::string hint = db.dialect().IsMssql() ? " WITH (UPDLOCK, HOLDLOCK)" : "";
  // The bill's own id is left out, so saving a bill that keeps its hand brand does not conflict
  // with itself.
  auto n = stmt::Number(db,
                        "SELECT COUNT(*) FROM T_RECEIVE" + hint +
                            " WHERE F_HANDBRANDID = :hb AND F_CHECKOUTID IS NULL AND F_ID <> :id",
                        Params(r.handbrand_id, r.id));
  if (!n) return Fail(n.error());
  return *n > 0;
}

// A write that breaks the open-bill hand brand index reads as the same conflict.
Error HandBrandError(const Error& e) {
  // Databases word a unique violation differently: SQL Server names the index, SQLite the table
  // and column. Both texts are looked for, so renaming the index or the column means changing
  // these strings too. Other errors go through unchanged.
  if (e.message.find("UX_RECEIVE_OPEN_HANDBRAND") != std::string::npos ||
      e.message.find("T_RECEIVE.F_HANDBRANDID") != std::string::npos)
    return Error::Conflict(kHandBrandInUse);
  return e;
}

}  // namespace

// Writes a bill whatever its stored version, as an update first and an insert if no row has that
// id. The record passed in is not changed, so after an update its version is one behind the stored
// one, and a later SaveReceiveIfVersion needs the new number.
Result<void> SaveReceive(Db db, const Receive& r) {
  auto held = HandBrandHeldByOther(db, r);
  if (!held) return Fail(held.error());
  if (*held) return Fail(Error::Conflict(kHandBrandInUse));
  const auto& u = ReceiveUpdateSql();
  std::vector<Param> p;
  AddRowParams(p, ReceiveTable(), r, u.order);
  auto changed = stmt::Execute(db, u.sql, std::move(p));
  // The earlier check can pass and the index still refuse the row, when another writer took the
  // hand brand in between; the error is then turned into the same conflict.
  if (!changed) return Fail(HandBrandError(changed.error()));
  // An update that hits no row means the bill does not exist yet, so the insert below is reached
  // just for new bills. The insert takes F_VERSION from the record, as nothing is stored that
  // could be raised.
  if (*changed > 0) return {};
  auto ins = ReceiveTable().Insert(db, r);
  if (!ins) return Fail(HandBrandError(ins.error()));
  return {};
}

// Writes the bill if its stored version still equals expected_version, and does not insert. False
// means no row matched: the version has moved on, the id is unknown, or open_only was set and the
// bill is checked out; the caller cannot tell which. With 4 expected and 4 stored, the row is
// written, its version becomes 5 and the result is true; a second call expecting 4 gives false.
Result<bool> SaveReceiveIfVersion(Db db, const Receive& r, int expected_version, bool open_only) {
  auto held = HandBrandHeldByOther(db, r);
  if (!held) return Fail(held.error());
  if (*held) return Fail(Error::Conflict(kHandBrandInUse));
  const auto& u = ReceiveUpdateSql();
  std::vector<Param> p;
  AddRowParams(p, ReceiveTable(), r, u.order);
  // Goes after the row's values because ":expected" is appended after ":id" in the text.
  p.push_back(MakeParam(expected_version));
  // The WHERE clause sees the row as it was before the update. With open_only a record that
  // carries a checkout id can therefore still be written, provided the stored bill had none; this
  // is how a bill can pass from open to checked out just once.
  auto changed = stmt::Execute(
      db, u.sql + " AND F_VERSION = :expected" + (open_only ? " AND F_CHECKOUTID IS NULL" : ""), std::move(p));
  if (!changed) return Fail(HandBrandError(changed.error()));
  return *changed > 0;
}

// Setting the version to itself changes no data but makes the database lock the row as for a
// write. Within a transaction, a true result means the bill stays open and at this version until
// the transaction ends. False means it is gone, checked out or at another version.
Result<bool> HoldReceiveIfVersion(Db db, const std::string& id, int expected_version) {
  auto changed = stmt::Execute(db,
                               "UPDATE T_RECEIVE SET F_VERSION = F_VERSION WHERE F_ID = :id AND F_VERSION = :expected "
                               "AND F_CHECKOUTID IS NULL",
                               Params(id, expected_version));
  if (!changed) return Fail(changed.error());
  return *changed > 0;
}

Result<Receive> GetReceive(Db db, const std::string& id) { return ReceiveTable().Get(db, id); }

// Rows come back ordered by F_ID, not in the order of ids. An unknown id is simply absent, and an
// id given twice yields one row, so match results by id and not by position.
Result<std::vector<Receive>> ListReceivesByIDs(Db db, const std::vector<std::string>& ids) {
  // An empty list would produce "IN ()", which SQL Server rejects, so the answer is given without
  // a query. The other list functions taking ids begin with the same test.
  if (ids.empty()) return std::vector<Receive>{};
  return stmt::Rows(db, ReceiveTable(), "WHERE F_ID IN (" + stmt::InList("r", ids.size()) + ") ORDER BY F_ID",
                    stmt::InParams(ids));
}

Result<std::size_t> DeleteReceiveByID(Db db, const std::string& id) { return ReceiveTable().DeleteByKey(db, id); }

// Hand brand saves keep at most one open bill per hand brand; the ORDER BY makes the choice
// repeatable should there be more. How a missing bill is reported is up to SelectFirst, which
// GetOpenTeaBill shows as a kNotFound error.
Result<Receive> GetOpenReceiveByHandBrand(Db db, const std::string& handbrand_id) {
  return ReceiveTable().SelectFirst(db, "WHERE F_HANDBRANDID = :hb AND F_CHECKOUTID IS NULL ORDER BY F_ID",
                                    handbrand_id);
}

Result<std::int64_t> CountOpenReceivesByRoom(Db db, const std::string& room_id) {
  return stmt::Number(db, "SELECT COUNT(*) FROM T_RECEIVE WHERE F_ROOMID = :room AND F_CHECKOUTID IS NULL",
                      Params(room_id));
}

// Adds up persons, where CountOpenReceivesByRoom counts bills. A bill with no number of persons,
// NULL or 0, counts as one: open bills with amounts NULL, 0 and 3 give 1 + 1 + 3 = 5, while their
// count is 3.
Result<std::int64_t> SumOpenReceivePersonsByRoom(Db db, const std::string& room_id) {
  return stmt::Number(db,
                      "SELECT SUM(CASE WHEN F_AMOUNT IS NULL OR F_AMOUNT = 0 THEN 1 ELSE F_AMOUNT END) FROM T_RECEIVE "
                      "WHERE F_ROOMID = :room AND F_CHECKOUTID IS NULL",
                      Params(room_id));
}

// One payment id may stand on several bills, hence a list; bills that are already checked out are
// left out.
Result<std::vector<Receive>> ListOpenReceivesByPayID(Db db, const std::string& pay_id) {
  return ReceiveTable().Select(db, "WHERE F_PAYID = :pay AND F_CHECKOUTID IS NULL ORDER BY F_ID", pay_id);
}

const Table<AppointReceive>& AppointReceiveQuery() {
  using A = AppointReceive;
  // Outer joins keep a bill that has no room, hand brand or minister, with those fields unset. The
  // worker is joined on F_ARCHIVESID, while the worker's F_ID is what is shown. If several workers
  // had the same F_ARCHIVESID, the bill would appear once for each of them. The aliases r, rm, hb
  // and w are used in the WHERE texts of the two functions below.
  static const Table<A> t(
      "T_RECEIVE r LEFT JOIN T_ROOM rm ON rm.F_ID = r.F_ROOMID LEFT JOIN T_HANDBRAND hb ON hb.F_ID = r.F_HANDBRANDID "
      "LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = r.F_Ministerid",
      {
          Col<&A::id>("r.F_ID", "id"),
          Col<&A::datetime>("r.F_DATETIME", "datetime"),
          Col<&A::room_id>("r.F_ROOMID", "roomId"),
          Col<&A::handbrand_id>("r.F_HANDBRANDID", "handbrandId"),
          Col<&A::room_show_id>("rm.F_SHOWID", "roomShowId"),
          Col<&A::handbrand_show_id>("hb.F_SHOWID", "handbrandShowId"),
          Col<&A::singel_hand_id>("r.F_SINGELHANDID", "singelHandId"),
          Col<&A::memorandum>("r.F_MEMORANDUM", "memorandum"),
          Col<&A::group_id>("r.F_JOINID", "groupId"),
          Col<&A::version>("r.F_VERSION", "version"),
          Col<&A::pay_id>("r.F_PAYID", "payId"),
          Col<&A::minister_show_id>("w.F_ID", "ministerShowId"),
          Col<&A::minister_name>("w.F_NAME", "ministerName"),
          Col<&A::minister_id>("r.F_Ministerid", "ministerId"),
      });
  return t;
}

// Lists a shop's open bills, narrowed by one key. key_type is compared exactly and just picks one
// of the fixed conditions, while key_value is bound as a parameter and does not enter the SQL
// text. A key type not named below adds no condition, so the shop's open bills are then all
// returned.
Result<std::vector<AppointReceive>> ListAppointReceives(Db db, const std::string& shop_id, const std::string& key_type,
                                                        const std::string& key_value) {
  std::string cond;
  if (key_type == "ReceiveId") {
    cond = " AND r.F_ID = :v";
  } else if (key_type == "RoomShowId") {
    cond = " AND rm.F_SHOWID = :v";
  } else if (key_type == "RoomId") {
    cond = " AND r.F_ROOMID = :v";
  } else if (key_type == "HandBrandId") {
    cond = " AND r.F_HANDBRANDID = :v";
  } else if (key_type == "GroupId") {
    cond = " AND r.F_JOINID = :v";
  } else if (key_type == "All") {
    // Even here the value is bound, so the statement has two parameters as in the other branches;
    // a bill whose id equals the value is left out.
    cond = " AND r.F_ID <> :v";
  }
  std::string rest = "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL" + cond + " ORDER BY r.F_ID";
  // The number of parameters must follow the condition: without one there is no :v in the text,
  // and binding a second value would not match the statement.
  return stmt::Rows(db, AppointReceiveQuery(), rest, cond.empty() ? Params(shop_id) : Params(shop_id, key_value));
}

// Matches the value against the hand brand's shown number, the room's shown number, the hand
// brand's card and the group id at once. Several bills can come back, since a room may have more
// than one open bill and a group id stands on each bill of the group. The value is passed four
// times, once for each placeholder.
Result<std::vector<AppointReceive>> SearchAppointReceives(Db db, const std::string& shop_id, const std::string& value) {
  if (value.empty()) return std::vector<AppointReceive>{};
  // Equal values only: "8" must not find hand brand 18 or room 108, whose bill the terminal
  // could then open by mistake.
  return stmt::Rows(db, AppointReceiveQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL AND (hb.F_SHOWID = :v1 OR rm.F_SHOWID = :v2 "
                    "OR hb.F_CARDID = :v3 OR r.F_JOINID = :v4) ORDER BY r.F_ID",
                    Params(shop_id, value, value, value, value));
}

// ---- Items ----

Result<void> SaveConsume(Db db, const Consume& c) { return ConsumeTable().Save(db, c); }
Result<Consume> GetConsume(Db db, const std::string& id) { return ConsumeTable().Get(db, id); }
Result<std::size_t> DeleteConsumeByID(Db db, const std::string& id) { return ConsumeTable().DeleteByKey(db, id); }

Result<std::vector<Consume>> ListConsumesByIDs(Db db, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<Consume>{};
  return stmt::Rows(db, ConsumeTable(), "WHERE F_ID IN (" + stmt::InList("c", ids.size()) + ") ORDER BY F_ID",
                    stmt::InParams(ids));
}

// Items of one bill come out next to each other, because the bill id leads the sort; the order of
// receive_ids has no effect.
Result<std::vector<Consume>> ListConsumesByReceiveIDs(Db db, const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<Consume>{};
  return stmt::Rows(db, ConsumeTable(),
                    "WHERE F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) + ") ORDER BY F_RECEIVEID, F_ID",
                    stmt::InParams(receive_ids));
}

namespace {
// The table name given here gets the alias c, so the same columns and WHERE texts serve live and
// archived items. The inner joins drop an item whose goods or goods category row is missing.
// Rebate permission comes from the goods as they are now, not from the item's own F_CANREBATE.
// F_RECEIVABLESUM fills both sum and receive_money, and F_GATHERINGSUM both gathering_sum and
// consume_money.
std::unique_ptr<Table<AppointConsume>> AppointConsumeOver(const std::string& items) {
  using A = AppointConsume;
  return std::make_unique<Table<A>>(
      items + " c JOIN T_GOODS g ON g.F_ID = c.F_GOODSID JOIN T_GOODSTYPE1 gt ON gt.F_ID = g.F_GOODSTYPE1ID",
      std::vector<Column<A>>{
          Col<&A::id>("c.F_ID", "id"),
          Col<&A::receive_id>("c.F_RECEIVEID", "receiveId"),
          Col<&A::goods_id>("c.F_GOODSID", "goodsId"),
          Col<&A::goods_name>("g.F_NAME", "goodsName"),
          Col<&A::goods_type1_id>("gt.F_ID", "goodsType1Id"),
          Col<&A::goods_type1_name>("gt.F_NAME", "goodsType1Name"),
          Col<&A::goods_type_id>("g.F_GOODSTYPEID", "goodsTypeId"),
          Col<&A::price>("c.F_PRICE", "price"),
          Col<&A::old_price>("c.F_OLDPRICE", "oldPrice"),
          Col<&A::amount>("c.F_AMOUNT", "amount"),
          Col<&A::sum>("c.F_RECEIVABLESUM", "sum"),
          Col<&A::receive_money>("c.F_RECEIVABLESUM", "receiveMoney"),
          Col<&A::remark>("c.F_REMARK", "remark"),
          Col<&A::is_present>("c.F_ISPRESENT", "isPresent"),
          Col<&A::can_rebate>("g.F_CANREBATE", "canRebate"),
          Col<&A::rebate>("c.F_REBATE", "rebate"),
          Col<&A::start_datetime>("c.F_STARTDATETIME", "startDatetime"),
          Col<&A::end_datetime>("c.F_ENDDATETIME", "endDatetime"),
          Col<&A::enter_datetime>("c.F_ENTERDATETIME", "enterDatetime"),
          Col<&A::gathering_sum>("c.F_GATHERINGSUM", "gatheringSum"),
          Col<&A::consume_money>("c.F_GATHERINGSUM", "consumeMoney"),
          Col<&A::old_sum>("c.F_OLDSUM", "oldSum"),
          Col<&A::user_id>("c.F_USERID", "userId"),
          Col<&A::back_consume_id>("c.F_BACKCONSUMEID", "backConsumeId"),
          Col<&A::is_time>("c.F_ISTIME", "isTime"),
          Col<&A::time_member_id>("c.F_TIMEMEMBERID", "timeMemberID"),
      });
}

// Goods and category names come from the live tables, so an archived item shows the name its goods
// have today.
const Table<AppointConsume>& DeletedConsumeQuery() {
  static const auto t = AppointConsumeOver("T_DELETE_CONSUME");
  return *t;
}
}  // namespace

const Table<AppointConsume>& AppointConsumeQuery() {
  static const auto t = AppointConsumeOver("T_CONSUME");
  return *t;
}

// Items are sorted by bill, then by the time they were entered; F_ID settles equal times so that
// the order stays the same between calls. The bill's state is not tested, so items of checked-out
// bills are returned too.
Result<std::vector<AppointConsume>> ListAppointConsumes(Db db, const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<AppointConsume>{};
  return stmt::Rows(db, AppointConsumeQuery(),
                    "WHERE c.F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) +
                        ") ORDER BY c.F_RECEIVEID, c.F_ENTERDATETIME, c.F_ID",
                    stmt::InParams(receive_ids));
}

// Differs from ListAppointConsumes just in reading T_DELETE_CONSUME; receive_ids are the ids the
// bills had when live, since the archive copy keeps them.
Result<std::vector<AppointConsume>> ListDeletedConsumes(Db db, const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<AppointConsume>{};
  return stmt::Rows(db, DeletedConsumeQuery(),
                    "WHERE c.F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) +
                        ") ORDER BY c.F_RECEIVEID, c.F_ENTERDATETIME, c.F_ID",
                    stmt::InParams(receive_ids));
}

// Counts the bill's items without an end time whose goods belong to one of the categories. With no
// categories nothing can match, so the answer is 0 without a query.
Result<std::int64_t> CountUnendedConsumesInCategories(Db db, const std::string& receive_id,
                                                      const std::vector<std::string>& goods_type1_ids) {
  if (goods_type1_ids.empty()) return std::int64_t{0};
  auto p = Params(receive_id);
  // The category ids are added after the bill id, since :receive stands before the IN list in the
  // text.
  stmt::AddParams(p, goods_type1_ids);
  return stmt::Number(db,
                      "SELECT COUNT(*) FROM T_CONSUME c JOIN T_GOODS g ON g.F_ID = c.F_GOODSID WHERE c.F_RECEIVEID = "
                      ":receive AND c.F_ENDDATETIME IS NULL AND g.F_GOODSTYPE1ID IN (" +
                          stmt::InList("t", goods_type1_ids.size()) + ")",
                      std::move(p));
}

namespace {
// Mixes a plain column with SUM, so it works just with a WHERE text that ends in GROUP BY r.F_ID,
// as ListReceiveConsumeSums supplies. The money is F_OLDSUM.
const Table<ConsumeSum>& ReceiveSumQuery() {
  static const Table<ConsumeSum> t("T_CONSUME c JOIN T_RECEIVE r ON r.F_ID = c.F_RECEIVEID", {
      Col<&ConsumeSum::key>("r.F_ID", "receiveId"),
      Col<&ConsumeSum::consume_money>("SUM(c.F_OLDSUM)", "consumeMoney"),
  });
  return t;
}
// The same joins keyed by room, and adding F_GATHERINGSUM instead of F_OLDSUM. Totals from here
// and from ReceiveSumQuery are therefore different figures and need not agree. It needs GROUP BY
// r.F_ROOMID.
const Table<ConsumeSum>& RoomSumQuery() {
  static const Table<ConsumeSum> t("T_CONSUME c JOIN T_RECEIVE r ON r.F_ID = c.F_RECEIVEID", {
      Col<&ConsumeSum::key>("r.F_ROOMID", "roomId"),
      Col<&ConsumeSum::consume_money>("SUM(c.F_GATHERINGSUM)", "consumeMoney"),
  });
  return t;
}
}  // namespace

// With items of 100 and 50 on a bill, the second one returned, the bill's sum is 100. A bill
// without counted items has no row at all, because the query starts from the items; callers must
// read a missing key as nothing consumed.
Result<std::vector<ConsumeSum>> ListReceiveConsumeSums(Db db, const std::string& shop_id) {
  // A returned item keeps its old sum as its record but no longer counts in the bill's money.
  return stmt::Rows(db, ReceiveSumQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL"
                    " AND (c.F_BACKCONSUMEID IS NULL OR c.F_BACKCONSUMEID = '') GROUP BY r.F_ID ORDER BY r.F_ID",
                    Params(shop_id));
}

// Open bills that have no room fall into one group whose key is NULL. A room without items on an
// open bill has no row.
Result<std::vector<ConsumeSum>> ListRoomConsumeSums(Db db, const std::string& shop_id) {
  return stmt::Rows(db, RoomSumQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL GROUP BY r.F_ROOMID ORDER BY r.F_ROOMID",
                    Params(shop_id));
}

// ---- Clocks ----

Result<void> SaveConsumeWorker(Db db, const ConsumeWorker& c) { return ConsumeWorkerTable().Save(db, c); }
Result<ConsumeWorker> GetConsumeWorker(Db db, const std::string& id) { return ConsumeWorkerTable().Get(db, id); }
Result<std::size_t> DeleteConsumeWorkerByID(Db db, const std::string& id) {
  return ConsumeWorkerTable().DeleteByKey(db, id);
}
// Removes the clocks of one item together. The returned number is 0 when the item had none, which
// is not an error.
Result<std::size_t> DeleteConsumeWorkersByConsumeID(Db db, const std::string& consume_id) {
  return ConsumeWorkerTable().DeleteBy(db, "F_CONSUMEID", consume_id);
}

Result<std::vector<ConsumeWorker>> ListConsumeWorkersByIDs(Db db, const std::vector<std::string>& ids) {
  if (ids.empty()) return std::vector<ConsumeWorker>{};
  return stmt::Rows(db, ConsumeWorkerTable(), "WHERE F_ID IN (" + stmt::InList("w", ids.size()) + ") ORDER BY F_ID",
                    stmt::InParams(ids));
}

Result<std::vector<ConsumeWorker>> ListConsumeWorkersByConsumeID(Db db, const std::string& consume_id) {
  return ConsumeWorkerTable().Select(db, "WHERE F_CONSUMEID = :c ORDER BY F_ID", consume_id);
}

// Clocks of one item stand together in the result, so a caller can group them in a single pass.
Result<std::vector<ConsumeWorker>> ListConsumeWorkersByConsumeIDs(Db db, const std::vector<std::string>& consume_ids) {
  if (consume_ids.empty()) return std::vector<ConsumeWorker>{};
  return stmt::Rows(db, ConsumeWorkerTable(),
                    "WHERE F_CONSUMEID IN (" + stmt::InList("c", consume_ids.size()) + ") ORDER BY F_CONSUMEID, F_ID",
                    stmt::InParams(consume_ids));
}

// Writes one column instead of saving the whole clock, so changes made to its other fields in the
// meantime are kept. A result of 0 means that no clock has this id.
Result<std::size_t> UpdateIsStopWalkthrough(Db db, int value, const std::string& id) {
  return stmt::Execute(db, "UPDATE T_CONSUMEWORKER SET F_ISSTOPWALKTHROUGH = :v WHERE F_ID = :id", Params(value, id));
}

Result<std::size_t> UpdateWalkthroughIndex(Db db, int value, const std::string& id) {
  return stmt::Execute(db, "UPDATE T_CONSUMEWORKER SET F_WALKTHROUGHINDEX = :v WHERE F_ID = :id", Params(value, id));
}

// A clock has no shop of its own, so the shop is taken from its bill; checked-out bills count too.
// Reading this while LockWalkthroughOrder is held keeps two transactions from finding the same
// maximum and both continuing from it.
Result<std::int64_t> GetLastWalkthroughIndex(Db db, const std::string& shop_id) {
  return stmt::Number(db,
                      "SELECT MAX(cw.F_WALKTHROUGHINDEX) FROM T_CONSUMEWORKER cw JOIN T_RECEIVE r ON r.F_ID = "
                      "cw.F_RECEIVEID WHERE r.F_SHOPID = :shop",
                      Params(shop_id));
}

// Sets the shop's counter row to its own value to get a write lock on it, without using up a
// number. The lock orders just those transactions that call this first, lasts until the
// transaction ends, and needs the shop's counter row to exist.
Result<void> LockWalkthroughOrder(Db db, const std::string& shop_id) {
  auto n = stmt::Execute(db, "UPDATE T_AUTOID SET F_VALUE = F_VALUE WHERE F_ID = :id AND F_SHOPID = :shop",
                         Params(std::string(kConsumeWorkerCounter), shop_id));
  if (!n) return Fail(n.error());
  return {};
}

namespace {
using ACW = AppointConsumeWorker;

// The clock's own columns and its headship and worker (cw, h, w), on live and archived clocks
// alike, followed by more.
std::vector<Column<ACW>> ClockColumns(std::vector<Column<ACW>> more) {
  // Uses the aliases cw, h and w alone, because those are the ones both clock queries join. A
  // column that needs the item, bill or goods belongs in the list passed as more.
  std::vector<Column<ACW>> c{
      Col<&ACW::id>("cw.F_ID", "id"),
      Col<&ACW::consume_id>("cw.F_CONSUMEID", "consumeId"),
      Col<&ACW::receive_id>("cw.F_RECEIVEID", "receiveId"),
      Col<&ACW::is_named>("cw.F_ISNAMED", "isNamed"),
      Col<&ACW::is_add_clock>("cw.F_ISADDCLOCK", "isAddClock"),
      Col<&ACW::is_sel_clock>("cw.F_SelClock", "isSelClock"),
      Col<&ACW::headship_type>("h.F_TYPE", "headshipType"),
      Col<&ACW::headship_id>("cw.F_HEADSHIPID", "headshipID"),
      Col<&ACW::headship_name>("h.F_NAME", "headshipName"),
      Col<&ACW::worker_id>("cw.F_WORKERID", "workerId"),
      Col<&ACW::worker_show_id>("w.F_ID", "workerShowId"),
  };
  c.insert(c.end(), more.begin(), more.end());
  return c;
}

// Every field of the clock record; `sources` joins cw (clock), c (item), r (bill), g (goods),
// h (headship), w (worker), rm (room), hb (hand brand).
std::unique_ptr<Table<ACW>> FullClockTable(const std::string& clocks) {
  // A clock appears just when its item and bill exist; goods, headship, worker, room and hand
  // brand may be missing and then leave their fields unset. Start and end times, amount and delay
  // are the item's, so the clocks of one item share them.
  return std::make_unique<Table<ACW>>(
      clocks +
          " cw JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID JOIN T_RECEIVE r ON r.F_ID = cw.F_RECEIVEID"
          " LEFT JOIN T_GOODS g ON g.F_ID = c.F_GOODSID LEFT JOIN T_HEADSHIP h ON h.F_ID = cw.F_HEADSHIPID"
          " LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = cw.F_WORKERID LEFT JOIN T_ROOM rm ON rm.F_ID = r.F_ROOMID"
          " LEFT JOIN T_HANDBRAND hb ON hb.F_ID = r.F_HANDBRANDID",
      ClockColumns({
          Col<&ACW::worker_sex>("w.F_SEX", "workerSex"),
          Col<&ACW::out_datetime>("cw.F_OUTDATETIME", "outDatetime"),
          Col<&ACW::back_datetime>("cw.F_BACKDATETIME", "backDatetime"),
          Col<&ACW::enter_datetime>("cw.F_ENTERDATETIME", "enterDatetime"),
          Col<&ACW::start_datetime>("c.F_STARTDATETIME", "startDatetime"),
          Col<&ACW::end_datetime>("c.F_ENDDATETIME", "endDatetime"),
          Col<&ACW::is_small_goods>("g.F_ISSMALL", "isSmallGoods"),
          Col<&ACW::headship_trait>("g.F_HEADSHIPTRAIT", "headshipTrait"),
          Col<&ACW::goods_fall_time>("g.F_FALLTIME", "goodsFallTime"),
          Col<&ACW::goods_id>("c.F_GOODSID", "goodsID"),
          Col<&ACW::goods_name>("g.F_NAME", "goodsName"),
          Col<&ACW::room_id>("r.F_ROOMID", "roomId"),
          Col<&ACW::room_show_id>("rm.F_SHOWID", "roomShowId"),
          Col<&ACW::handbrand_id>("r.F_HANDBRANDID", "handbrandId"),
          Col<&ACW::handbrand_show_id>("hb.F_SHOWID", "handbrandShowId"),
          Col<&ACW::goods_start_times>("g.F_STARTTIMES", "goodsStartTimes"),
          Col<&ACW::is_stop_walkthrough>("cw.F_ISSTOPWALKTHROUGH", "isStopWalkthrough"),
          Col<&ACW::walkthrough_index>("cw.F_WALKTHROUGHINDEX", "walkthroughIndex"),
          Col<&ACW::amount>("c.F_AMOUNT", "amount"),
          Col<&ACW::consume_delay_id>("c.F_DELAYID", "consumeDelayID"),
          Col<&ACW::consume_delay>("c.F_DELAY", "consumeDelay"),
          Col<&ACW::worker_card_type>("w.F_CARDTYPE", "workerCardType"),
      }));
}

const Table<ACW>& ClockQuery() {
  static const auto t = FullClockTable("T_CONSUMEWORKER");
  return *t;
}

// Archived clocks with their archived items.
const Table<ACW>& DeletedClockQuery() {
  // Has no bill, goods, room or hand brand joined, so the conditions written for ClockQuery on r
  // or g cannot be used with it. The item is an outer join, which keeps a clock whose item was not
  // archived. The entry time here is the item's, where ClockQuery reads the clock's own.
  static const auto t = [] {
    return std::make_unique<Table<ACW>>(
        "T_DELETE_CONSUMEWORKER cw LEFT JOIN T_DELETE_CONSUME c ON c.F_ID = cw.F_CONSUMEID"
        " LEFT JOIN T_HEADSHIP h ON h.F_ID = cw.F_HEADSHIPID LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = cw.F_WORKERID",
        ClockColumns({
            Col<&ACW::enter_datetime>("c.F_ENTERDATETIME", "enterDatetime"),
            Col<&ACW::start_datetime>("c.F_STARTDATETIME", "startDatetime"),
            Col<&ACW::end_datetime>("c.F_ENDDATETIME", "endDatetime"),
        }));
  }();
  return *t;
}

// Meant to follow an AND within a WHERE text on ClockQuery, whose aliases r, h, g and c it uses.
// Although headship and goods are outer joins there, comparing their columns drops the clocks that
// lack either.
constexpr const char* kUnendedTechnicianClock =
    "r.F_CHECKOUTID IS NULL AND h.F_TYPE = 0 AND g.F_STARTTIMES > 0 AND c.F_ENDDATETIME IS NULL";
}  // namespace

// Restricted to open bills even though bill ids are given: the id of a checked-out bill yields no
// clocks.
Result<std::vector<ACW>> ListAppointConsumeWorkers(Db db, const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<ACW>{};
  return stmt::Rows(db, ClockQuery(),
                    "WHERE r.F_CHECKOUTID IS NULL AND cw.F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) +
                        ") ORDER BY cw.F_ID",
                    stmt::InParams(receive_ids));
}

// The order is by the item's start, then its entry, then the clock's id. SQL Server puts NULL
// first, so an item without a start time leads there.
Result<std::vector<ACW>> ListUnendedClocksOfWorker(Db db, const std::string& worker_id) {
  return stmt::Rows(db, ClockQuery(),
                    std::string("WHERE cw.F_WORKERID = :worker AND ") + kUnendedTechnicianClock +
                        " ORDER BY c.F_STARTDATETIME, c.F_ENTERDATETIME, cw.F_ID",
                    Params(worker_id));
}

// Clocks waiting in the walkthrough are those whose worker id is one of three placeholders instead
// of a real worker. They are sorted by their walkthrough index, with entry time and id settling
// equal indexes.
Result<std::vector<ACW>> ListWalkthroughClocks(Db db, const std::string& shop_id) {
  return stmt::Rows(db, ClockQuery(),
                    std::string("WHERE r.F_SHOPID = :shop AND cw.F_WORKERID IN (:m, :f, :a) AND ") +
                        kUnendedTechnicianClock + " ORDER BY cw.F_WALKTHROUGHINDEX, cw.F_ENTERDATETIME, cw.F_ID",
                    Params(shop_id, kPlaceholderMale, kPlaceholderFemale, kPlaceholderAny));
}

// Asks by bill id alone, since the archive query joins no bill whose checkout could be tested.
Result<std::vector<ACW>> ListDeletedConsumeWorkers(Db db, const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<ACW>{};
  return stmt::Rows(db, DeletedClockQuery(),
                    "WHERE cw.F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) + ") ORDER BY cw.F_ID",
                    stmt::InParams(receive_ids));
}

const Table<RoomConsumeWorker>& RoomConsumeWorkerQuery() {
  using R = RoomConsumeWorker;
  // Starts from the item, so an item without a clock still gives one row, with its clock fields
  // unset, and an item with two clocks gives two rows. Amounts must therefore not be added up over
  // the rows: an item of amount 1 with two clocks would count as 2. The shown worker id falls back
  // to the clock's F_WORKERID when no worker row matches.
  static const Table<R> t(
      "T_CONSUME c JOIN T_RECEIVE r ON r.F_ID = c.F_RECEIVEID JOIN T_GOODS g ON g.F_ID = c.F_GOODSID"
      " LEFT JOIN T_CONSUMEWORKER cw ON cw.F_CONSUMEID = c.F_ID LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = cw.F_WORKERID"
      " LEFT JOIN T_ROOM rm ON rm.F_ID = r.F_ROOMID LEFT JOIN T_HANDBRAND hb ON hb.F_ID = r.F_HANDBRANDID",
      {
          Col<&R::worker_show_id>("COALESCE(w.F_ID, cw.F_WORKERID)", "workerShowId"),
          Col<&R::worker_id>("cw.F_WORKERID", "workerId"),
          Col<&R::consume_worker_id>("cw.F_ID", "consumeWorkerId"),
          Col<&R::consume_id>("c.F_ID", "consumeId"),
          Col<&R::receive_id>("c.F_RECEIVEID", "receiveId"),
          Col<&R::enter_datetime>("c.F_ENTERDATETIME", "enterDatetime"),
          Col<&R::start_datetime>("c.F_STARTDATETIME", "startDatetime"),
          Col<&R::end_datetime>("c.F_ENDDATETIME", "endDatetime"),
          Col<&R::amount>("c.F_AMOUNT", "amount"),
          Col<&R::is_named>("cw.F_ISNAMED", "isNamed"),
          Col<&R::is_add_clock>("cw.F_ISADDCLOCK", "isAddClock"),
          Col<&R::is_sel_clock>("cw.F_SelClock", "isSelClock"),
          Col<&R::goods_start_times>("g.F_STARTTIMES", "goodsStartTimes"),
          Col<&R::goods_id>("c.F_GOODSID", "goodsId"),
          Col<&R::room_id>("r.F_ROOMID", "roomId"),
          Col<&R::room_show_id>("rm.F_SHOWID", "roomShowId"),
          Col<&R::handbrand_id>("r.F_HANDBRANDID", "handbrandId"),
          Col<&R::handbrand_show_id>("hb.F_SHOWID", "handbrandShowId"),
          Col<&R::delay>("c.F_DELAY", "delay"),
      });
  return t;
}

// Items with an end time stay in the list. Those with an amount of 0 or less are left out, as are
// goods whose F_STARTTIMES is not above 0. Sorting by the room's shown number and then its id
// keeps the rows of one room together.
Result<std::vector<RoomConsumeWorker>> ListRoomConsumeWorkers(Db db, const std::string& shop_id) {
  return stmt::Rows(db, RoomConsumeWorkerQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL AND c.F_AMOUNT > 0 AND g.F_STARTTIMES > 0"
                    " ORDER BY rm.F_SHOWID, r.F_ROOMID, c.F_ID, cw.F_ID",
                    Params(shop_id));
}

namespace {
// Gives the one-column query a record type, since a table needs a record to read its rows into.
struct IdRow {
  std::string id;
};
const Table<IdRow>& MultiClockWorkerQuery() {
  static const Table<IdRow> t(
      "T_CONSUMEWORKER cw JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID JOIN T_RECEIVE r ON r.F_ID = cw.F_RECEIVEID"
      " JOIN T_HEADSHIP h ON h.F_ID = cw.F_HEADSHIPID JOIN T_GOODS g ON g.F_ID = c.F_GOODSID",
      {Col<&IdRow::id>("cw.F_WORKERID", "workerId")});
  return t;
}
}  // namespace

// Finds workers with more than one unended clock on the shop's open bills. Small goods are not
// counted, and the placeholder ids are excluded because many waiting clocks may share one of them.
// A worker with two unended clocks is listed; one with a single clock plus a small item is not.
Result<std::vector<std::string>> ListMultiClockWorkers(Db db, const std::string& shop_id) {
  auto rows = stmt::Rows(db, MultiClockWorkerQuery(),
                         "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL AND h.F_TYPE = 0 AND c.F_ENDDATETIME IS "
                         "NULL AND g.F_ISSMALL = 0 AND cw.F_WORKERID NOT IN (:m, :f, :a) GROUP BY cw.F_WORKERID "
                         "HAVING COUNT(*) > 1 ORDER BY cw.F_WORKERID",
                         Params(shop_id, kPlaceholderMale, kPlaceholderFemale, kPlaceholderAny));
  if (!rows) return Fail(rows.error());
  std::vector<std::string> out;
  // The rows are local to this function, so their ids can be moved out instead of copied.
  for (auto& r : *rows) out.push_back(std::move(r.id));
  return out;
}

// The count is the sum of the items' amounts, not the number of clocks: two named clocks on items
// of amount 1 and 2 give 3. The time is when the item was entered, with both ends of the range
// included, and checked-out bills count as well. A worker named under two headships has a row for
// each.
Result<std::vector<NamedClockCount>> ListNamedClockCounts(Db db, const core::Datetime& from, const core::Datetime& to,
                                                          const std::string& shop_id) {
  using N = NamedClockCount;
  static const Table<N> t(
      "T_CONSUMEWORKER cw JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID JOIN T_RECEIVE r ON r.F_ID = cw.F_RECEIVEID",
      {
          Col<&N::worker_id>("cw.F_WORKERID", "workerId"),
          Col<&N::headship_id>("cw.F_HEADSHIPID", "headshipId"),
          Col<&N::count>("SUM(c.F_AMOUNT)", "count"),
      });
  return stmt::Rows(db, t,
                    "WHERE r.F_SHOPID = :shop AND cw.F_ISNAMED = 1 AND c.F_ENTERDATETIME >= :from AND "
                    "c.F_ENTERDATETIME <= :to GROUP BY cw.F_WORKERID, cw.F_HEADSHIPID ORDER BY cw.F_WORKERID, "
                    "cw.F_HEADSHIPID",
                    Params(shop_id, from, to));
}

// ---- Free items and tea bills ----

Result<void> SaveGratistConsume(Db db, const GratistConsume& g) { return GratistConsumeTable().Save(db, g); }
Result<GratistConsume> GetGratistConsume(Db db, const std::string& id) { return GratistConsumeTable().Get(db, id); }
Result<std::size_t> DeleteGratistConsume(Db db, const std::string& id) {
  return GratistConsumeTable().DeleteByKey(db, id);
}

// An unknown bill id gives 0, the same as a bill with everything delivered.
Result<std::int64_t> CountUndeliveredGratistConsumes(Db db, const std::string& receive_id) {
  return stmt::Number(db, "SELECT COUNT(*) FROM T_GRATISTCONSUME WHERE F_RECEIVEID = :r AND F_ENDDATETIME IS NULL",
                      Params(receive_id));
}

const Table<AppointGratistConsume>& AppointGratistConsumeQuery() {
  using A = AppointGratistConsume;
  // Reads a database view that already carries the goods and category names, so this list has to
  // follow the view's column names. The end time is called F_GRATISTCONSUMEENDDATETIME there,
  // unlike in T_GRATISTCONSUME.
  static const Table<A> t("V_GRATISTCONSUME v", {
      Col<&A::id>("v.F_ID", "id"),
      Col<&A::receive_id>("v.F_RECEIVEID", "receiveId"),
      Col<&A::goods_id>("v.F_GOODSID", "goodsId"),
      Col<&A::goods_name>("v.F_GOODSNAME", "goodsName"),
      Col<&A::goods_type1_name>("v.F_GOODSTYPE1NAME", "goodsType1Name"),
      Col<&A::price>("v.F_PRICE", "price"),
      Col<&A::amount>("v.F_AMOUNT", "amount"),
      Col<&A::start_datetime>("v.F_STARTDATETIME", "startDatetime"),
      Col<&A::end_datetime>("v.F_GRATISTCONSUMEENDDATETIME", "endDatetime"),
      Col<&A::enter_datetime>("v.F_ENTERDATETIME", "enterDatetime"),
  });
  return t;
}

// Free items are grouped by bill and then sorted by start time, with F_ID for equal times.
// Delivered ones are included.
Result<std::vector<AppointGratistConsume>> ListAppointGratistConsumes(Db db,
                                                                      const std::vector<std::string>& receive_ids) {
  if (receive_ids.empty()) return std::vector<AppointGratistConsume>{};
  return stmt::Rows(db, AppointGratistConsumeQuery(),
                    "WHERE v.F_RECEIVEID IN (" + stmt::InList("r", receive_ids.size()) +
                        ") ORDER BY v.F_RECEIVEID, v.F_STARTDATETIME, v.F_ID",
                    stmt::InParams(receive_ids));
}

Result<void> SaveTeaBill(Db db, const TeaBill& t) { return TeaBillTable().Save(db, t); }

Result<TeaBill> GetOpenTeaBill(Db db, const std::string& receive_id) {
  auto r = TeaBillTable().SelectFirst(db, "WHERE F_RECEIVEID = :r AND F_ENDDATETIME IS NULL ORDER BY F_ID", receive_id);
  // Having no open tea bill is an ordinary case, so it is returned as a success with a
  // default-built TeaBill. Callers must look at the record to see whether one was found; other
  // errors are passed on.
  if (!r && r.error().kind == ErrorKind::kNotFound) return TeaBill{};
  return r;
}

const Table<TeaBillDTO>& TeaBillDTOQuery() {
  using T = TeaBillDTO;
  // The join to the bill adds its room and hand brand and gives ListOpenTeaBills the shop and
  // checkout state to filter on, which a tea bill does not have itself.
  static const Table<T> t("T_TEABILL t JOIN T_RECEIVE r ON r.F_ID = t.F_RECEIVEID", {
      Col<&T::id>("t.F_ID", "id"),
      Col<&T::receive_id>("t.F_RECEIVEID", "receiveId"),
      Col<&T::startdate_time>("t.F_STARTDATETIME", "startdateTime"),
      Col<&T::enddate_time>("t.F_ENDDATETIME", "enddateTime"),
      Col<&T::worker_id>("t.F_WORKERID", "workerId"),
      Col<&T::remark>("t.F_REMARK", "remark"),
      Col<&T::hand_brand_id>("r.F_HANDBRANDID", "handBrandId"),
      Col<&T::room_id>("r.F_ROOMID", "roomId"),
  });
  return t;
}

// Both must be open: a tea bill left without an end time drops out of the list once its bill is
// checked out.
Result<std::vector<TeaBillDTO>> ListOpenTeaBills(Db db, const std::string& shop_id) {
  return stmt::Rows(db, TeaBillDTOQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL AND t.F_ENDDATETIME IS NULL ORDER BY t.F_ID",
                    Params(shop_id));
}

// ---- Archive ----

const Table<DeleteReceiveExtend>& DeleteReceiveExtendQuery() {
  using D = DeleteReceiveExtend;
  // The room, hand brand and minister are looked up in the live tables, so names show as they are
  // now, and the outer joins keep an archived bill whose room or worker has since been removed.
  static const Table<D> t(
      "T_DELETE_RECEIVE r LEFT JOIN T_ROOM rm ON rm.F_ID = r.F_ROOMID LEFT JOIN T_HANDBRAND hb ON hb.F_ID = "
      "r.F_HANDBRANDID LEFT JOIN T_WORKER w ON w.F_ARCHIVESID = r.F_Ministerid",
      {
          Col<&D::id>("r.F_ID", "id"),
          Col<&D::datetime>("r.F_DATETIME", "datetime"),
          Col<&D::room_show_id>("rm.F_SHOWID", "roomShowId"),
          Col<&D::handbrand_show_id>("hb.F_SHOWID", "handbrandShowId"),
          Col<&D::handbrand_id>("r.F_HANDBRANDID", "handbrandId"),
          Col<&D::room_id>("r.F_ROOMID", "roomId"),
          Col<&D::singel_hand_id>("r.F_SINGELHANDID", "singelHandId"),
          Col<&D::memorandum>("r.F_MEMORANDUM", "memorandum"),
          Col<&D::group_id>("r.F_JOINID", "groupId"),
          Col<&D::minister_show_id>("w.F_ID", "ministerShowId"),
          Col<&D::minister_name>("w.F_NAME", "ministerName"),
          Col<&D::minister_id>("r.F_Ministerid", "ministerId"),
          Col<&D::delete_user_id>("r.F_DELETE_USERID", "deleteUserID"),
          Col<&D::delete_datetime>("r.F_DELETE_DATETIME", "deleteDatetime"),
      });
  return t;
}

// The range is over the time of deletion, not of opening, and includes both ends. Archived bills
// that carry a checkout id are left out.
Result<std::vector<DeleteReceiveExtend>> ListDeletedReceives(Db db, const std::string& shop_id, const core::Datetime& from,
                                                             const core::Datetime& to) {
  return stmt::Rows(db, DeleteReceiveExtendQuery(),
                    "WHERE r.F_SHOPID = :shop AND r.F_CHECKOUTID IS NULL AND r.F_DELETE_DATETIME >= :from AND "
                    "r.F_DELETE_DATETIME <= :to ORDER BY r.F_DELETE_DATETIME, r.F_ID",
                    Params(shop_id, from, to));
}

}  // namespace spa::store

// ---- Cancellation archive and persons served ----

namespace spa::store {

namespace {
template <typename T>
std::string ColumnNames(const Table<T>& table) {
  // Gives text such as "F_ID, F_DATETIME, F_DESTINEID" in the table's column order. Using one such
  // string for both the INSERT and the SELECT is what makes the copied values land in the right
  // columns.
  std::string out;
  for (const auto& c : table.Columns()) out += (out.empty() ? "" : ", ") + c.name;
  return out;
}
}  // namespace

// Copies a bill, its items, its clocks and the clocks' queue statistics into the archive tables.
// The live rows are left in place, so deleting them is the caller's step and has to come
// afterwards, because the copies read from them. An unknown bill id copies nothing and still
// succeeds.
Result<void> ArchiveReceive(Db db, const std::string& receive_id, const std::string& user_id,
                            const core::Datetime& deleted_at) {
  const std::string receive_cols = ColumnNames(ReceiveTable());
  // The archived clock's own columns are on T_CONSUMEWORKER too: the clock is copied whole.
  const std::string clock_cols = ColumnNames(DeleteConsumeWorkerTable());
  const std::string stat_cols = ColumnNames(WorkerQueueStatisticsTable());
  const std::string consume_cols = ColumnNames(ConsumeTable());
  // Each step pairs a statement with its own values, listed in the order of the placeholders. The
  // first step appends the user and time to the bill's columns in the same positions in both
  // halves. The last one reads current and history statistics by the live clocks of the bill;
  // UNION keeps one copy of a row that is identical in both.
  const std::vector<std::pair<std::string, std::vector<Param>>> steps{
      {"INSERT INTO T_DELETE_RECEIVE (" + receive_cols + ", F_DELETE_USERID, F_DELETE_DATETIME) SELECT " +
           receive_cols + ", :user, :at FROM T_RECEIVE WHERE F_ID = :id",
       Params(user_id, deleted_at, receive_id)},
      {"INSERT INTO T_DELETE_CONSUME (" + consume_cols + ") SELECT " + consume_cols +
           " FROM T_CONSUME WHERE F_RECEIVEID = :id",
       Params(receive_id)},
      {"INSERT INTO T_DELETE_CONSUMEWORKER (" + clock_cols + ") SELECT " + clock_cols +
           " FROM T_CONSUMEWORKER WHERE F_RECEIVEID = :id",
       Params(receive_id)},
      {"INSERT INTO T_DELETE_WORKERQUEUESTATISTICS (" + stat_cols + ") SELECT " + stat_cols +
           " FROM T_WORKERQUEUESTATISTICS WHERE F_CONSUMEWORKERID IN (SELECT F_ID FROM T_CONSUMEWORKER WHERE "
           "F_RECEIVEID = :id1) UNION SELECT " +
           stat_cols +
           " FROM T_WORKERQUEUESTATISTICS_H WHERE F_CONSUMEWORKERID IN (SELECT F_ID FROM T_CONSUMEWORKER WHERE "
           "F_RECEIVEID = :id2)",
       Params(receive_id, receive_id)},
  };
  // Stops at the first failure without undoing the earlier inserts. The caller needs a surrounding
  // transaction to roll back, or a part of the archive would remain.
  for (const auto& [sql, params] : steps) {
    auto r = stmt::Execute(db, sql, params);
    if (!r) return Fail(r.error());
  }
  return {};
}

namespace {
// Computes persons served, split into checked-out and open bills. checked_out_filter becomes part
// of the SQL text, so it must be fixed text holding :from and then :to; it may use the aliases r
// and k.
Result<ShopCount> ShopCounts(Db db, const std::string& checked_out_filter, const core::Datetime& from,
                             const core::Datetime& to, const std::string& shop_id) {
  // Adds amount times persons per unit for each clock: an item of amount 2 with F_HUMANAMOUNT 1
  // and one technician clock adds 2, and a second such clock adds another 2.
  const std::string served =
      "SELECT SUM(c.F_AMOUNT * g.F_HUMANAMOUNT) FROM T_CONSUMEWORKER cw JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID"
      " JOIN T_GOODS g ON g.F_ID = c.F_GOODSID JOIN T_HEADSHIP h ON h.F_ID = cw.F_HEADSHIPID"
      " JOIN T_RECEIVE r ON r.F_ID = c.F_RECEIVEID";
  // Kept apart from the joins so that the checked-out half can put its extra join to T_CHECKOUT
  // between the two. The text stops after the equals sign because each half adds its own
  // placeholder name for the shop.
  const std::string common = " WHERE h.F_TYPE = 0 AND g.F_HUMANAMOUNT > 0 AND r.F_SHOPID = ";
  // Both sums in one statement; its table name is never used.
  static const Table<ShopCount> sums("", {
      Col<&ShopCount::checked_out>("checked_out", "checkedOut"),
      Col<&ShopCount::open>("open", "open"),
  });
  // SUM over no rows is NULL, so COALESCE turns an idle period into 0. The parameters are shop,
  // from and to for the first half and the same again for the second, which has its own
  // placeholder names. The open half goes by the bill's opening time whatever filter is given.
  auto rows = stmt::RowsOf(db, sums,
                           "SELECT COALESCE((" + served + " LEFT JOIN T_CHECKOUT k ON k.F_ID = r.F_CHECKOUTID" + common +
                               ":shop1 AND r.F_CHECKOUTID IS NOT NULL AND " + checked_out_filter +
                               "), 0), COALESCE((" + served + common +
                               ":shop2 AND r.F_CHECKOUTID IS NULL AND r.F_DATETIME >= :from2 AND r.F_DATETIME <= "
                               ":to2), 0)",
                           Params(shop_id, from, to, shop_id, from, to));
  if (!rows) return Fail(rows.error());
  // The statement has no outer FROM and so yields one row; the test guards front(), which must not
  // be called on an empty list.
  if (rows->empty()) return ShopCount{};
  return rows->front();
}
}  // namespace

// Counts checked-out bills by the time they were opened. A bill opened at 23:50 and checked out at
// 00:30 belongs to the first day here, and to the second in GetShopCountByCheckoutTime.
Result<ShopCount> GetShopCount(Db db, const core::Datetime& from, const core::Datetime& to, const std::string& shop_id) {
  return ShopCounts(db, "r.F_DATETIME >= :from AND r.F_DATETIME <= :to", from, to, shop_id);
}

// The alias k is the checkout joined in ShopCounts. That join is an outer one, but comparing
// k.F_DATETIME drops bills whose checkout row is missing, while GetShopCount would still count
// them.
Result<ShopCount> GetShopCountByCheckoutTime(Db db, const core::Datetime& from, const core::Datetime& to,
                                             const std::string& shop_id) {
  return ShopCounts(db, "k.F_DATETIME >= :from AND k.F_DATETIME <= :to", from, to, shop_id);
}

}  // namespace spa::store
