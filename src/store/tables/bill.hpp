#pragma once
// Bill tables: bills (T_RECEIVE), their items, the technicians' clocks on the items, free
// items, tea bills and the archive of cancelled bills. A bill is open while its F_CHECKOUTID
// is NULL; every query below that speaks of open bills means that test.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datetime.hpp"
#include "core/result.hpp"
#include "store/table.hpp"
#include "store/tables/queue.hpp"

namespace spa::store {

using OptDatetime = std::optional<core::Datetime>;
using OptLocalDatetime = std::optional<core::LocalDatetime>;

// Counters (T_AUTOID) that number new keys, per shop ("0101-00000042": eight digits).
inline constexpr const char* kReceiveCounter = "T_RECEIVE";
inline constexpr const char* kConsumeCounter = "T_CONSUME";
inline constexpr const char* kConsumeWorkerCounter = "T_CONSUMEWORKER";
inline constexpr const char* kGratistConsumeCounter = "T_GRATISTCONSUME";
inline constexpr const char* kTeaBillCounter = "T_TEABILL";
// The pay id shared by bills settled together: a per-shop number (GetNewStringID).
inline constexpr const char* kPayIDCounter = "T_PAYID";
inline constexpr const char* kJoinIDCounter = "T_JOINID";

// ---- T_RECEIVE ----

struct Receive {
  std::string id;
  OptDatetime datetime;
  std::string destine_id;
  float earnest = 0;
  std::string remark;
  std::string user_id;
  std::string checkout_id;
  std::string shop_id;
  std::string handbrand_id;
  std::string room_id;
  int amount = 0;
  std::string transmit_group;
  std::string join_id;
  OptDatetime delivery_date;
  std::string client_id;
  std::string password;
  int male_amount = 0;
  OptDatetime update_time;
  std::string prior_checkout_id;
  int is_stroke_card = 0;
  int is_stop_auto_tea = 0;
  std::string memorandum;
  int cash_type = 0;
  std::string singel_hand_id;
  std::string continuous_id;
  int is_continuous = 0;
  int is_changed_theorder = 0;
  int recieve_locking_state = 0;
  OptDatetime recieve_locking_time;
  std::string minister_id;
  std::string expense_card_id;
  std::string expense_card_code;
  int person_amount = 0;
  std::string vop_user_id;
  std::string open_receive_type;
  std::string vop_user_name;
  std::string pay_id;
  std::string original_room_id;
  int version = 0;
};

const Table<Receive>& ReceiveTable();

// Inserts a new bill with the version it carries; an existing bill is rewritten with its
// stored F_VERSION raised by one in the statement, whatever version the record carries.
// A hand brand already held by another open bill fails with kConflict "不能绑定到已使用的手牌"
// (checked under an update lock on SQL Server, backed by a unique index on SQLite). Pass
// the writing transaction: on SQL Server the lock holds until it ends.
Result<void> SaveReceive(Db db, const Receive& r);
// Rewrites the bill only while its stored version is expected_version (and, with
// open_only, while it is still open), raising the version by one. False: the bill is
// stale, settled or gone, and nothing was written.
Result<bool> SaveReceiveIfVersion(Db db, const Receive& r, int expected_version, bool open_only = false);
// Holds the open bill's row for the rest of the caller's transaction while its stored version
// is expected_version (an update that changes nothing). False: the bill is stale, settled or
// gone. For a bill an operation relies on without rewriting it.
Result<bool> HoldReceiveIfVersion(Db db, const std::string& id, int expected_version);
Result<Receive> GetReceive(Db db, const std::string& id);
// By key; an empty list gives no rows without a query.
Result<std::vector<Receive>> ListReceivesByIDs(Db db, const std::vector<std::string>& ids);
Result<std::size_t> DeleteReceiveByID(Db db, const std::string& id);
// The open bill holding the hand brand, or the not-found error.
Result<Receive> GetOpenReceiveByHandBrand(Db db, const std::string& handbrand_id);
Result<std::int64_t> CountOpenReceivesByRoom(Db db, const std::string& room_id);
// Persons in the room: F_AMOUNT summed over its open bills, a 0 counting as 1.
Result<std::int64_t> SumOpenReceivePersonsByRoom(Db db, const std::string& room_id);
// Open bills sharing the pay id, by key.
Result<std::vector<Receive>> ListOpenReceivesByPayID(Db db, const std::string& pay_id);

// An open bill with the show ids of its room, hand brand and staff member in charge.
struct AppointReceive {
  std::string id;
  OptDatetime datetime;
  std::string room_id;
  std::string handbrand_id;
  std::string room_show_id;
  std::string handbrand_show_id;
  std::string singel_hand_id;
  std::string memorandum;
  std::string group_id;
  int version = 0;
  std::string pay_id;
  std::string minister_show_id;
  std::string minister_name;
  std::string minister_id;
};
const Table<AppointReceive>& AppointReceiveQuery();
// Open bills of the shop, narrowed by key_type: "ReceiveId" (bill key), "RoomShowId",
// "RoomId", "HandBrandId", "GroupId" (= key_value), "All" (bill key other than key_value);
// any other key_type gives every open bill. By bill key.
Result<std::vector<AppointReceive>> ListAppointReceives(Db db, const std::string& shop_id, const std::string& key_type,
                                                        const std::string& key_value);
// Open bills of the shop whose hand brand show id, room show id, hand brand chip id or group
// key equals value; by bill key. An empty value finds nothing.
Result<std::vector<AppointReceive>> SearchAppointReceives(Db db, const std::string& shop_id, const std::string& value);
// Copies the bill, its items, its clocks and their queue statistics (current and cleared,
// each row once) into the archive tables, in that order, on the caller's transaction;
// deleted_at is the cancellation time. The bill rows themselves stay: the caller removes them.
Result<void> ArchiveReceive(Db db, const std::string& receive_id, const std::string& user_id,
                            const core::Datetime& deleted_at);

// ---- T_CONSUME ----

struct Consume {
  std::string id;
  std::string receive_id;
  std::string goods_id;
  double price = 0;
  double amount = 0;
  int is_present = 0;
  int can_rebate = 0;
  double rebate = 0;
  std::string remark;
  std::string user_id;
  double cost = 0;
  std::string state;
  OptDatetime start_datetime;
  OptDatetime end_datetime;
  std::string transmit_group;
  int is_promotion = 0;
  int is_to_go = 0;
  int is_time = 0;
  std::string time_member_id;
  double old_price = 0;
  int is_storage = 0;
  double client_rebate = 0;
  double client_goods_rebate = 0;
  double promotion_rebate = 0;
  double checkout_rebate = 0;
  double gathering_sum = 0;
  double old_sum = 0;
  double receivable_sum = 0;
  std::string worker_deduct;
  OptDatetime enter_datetime;
  int is_add_clock = 0;
  std::string turn_remark;
  int is_room_cost = 0;
  std::string minister_id;
  std::string clock_info;
  int delay = 0;
  std::string delay_id;
  std::string minister_goods_id;
  int is_prior = 0;
  double ticket_rebate = 0;
  std::string back_consume_id;
  double ticket_money = 0;
  std::string satisfy_comsumeworker_id;
  int not_startis_free_amount = 0;
  std::string seat_number;
  std::string packet_id;
  double packet_preferential = 0;
  int headship_level = 0;
  std::string goods_plus_parent_id;
  std::string expense_card_id;
  std::string expense_card_code;
  std::string room_area;
  int is_online_destine = 0;
  double destine_price = 0;
  std::string destine_goods_id;
  std::string input_room_id;
  std::string source_receive_id;
};

const Table<Consume>& ConsumeTable();

Result<void> SaveConsume(Db db, const Consume& c);
Result<Consume> GetConsume(Db db, const std::string& id);
Result<std::size_t> DeleteConsumeByID(Db db, const std::string& id);
// By key; empty lists give no rows without a query.
Result<std::vector<Consume>> ListConsumesByIDs(Db db, const std::vector<std::string>& ids);
Result<std::vector<Consume>> ListConsumesByReceiveIDs(Db db, const std::vector<std::string>& receive_ids);

// An item with its goods and goods category (both inner-joined).
struct AppointConsume {
  std::string id;
  std::string receive_id;
  std::string goods_id;
  std::string goods_name;
  std::string goods_type1_id;
  std::string goods_type1_name;
  std::string goods_type_id;
  double price = 0;
  double old_price = 0;
  double amount = 0;
  double sum = 0;            // F_RECEIVABLESUM
  double receive_money = 0;  // F_RECEIVABLESUM
  std::string remark;
  int is_present = 0;
  int can_rebate = 0;  // the goods'
  double rebate = 0;
  OptDatetime start_datetime;
  OptDatetime end_datetime;
  OptDatetime enter_datetime;
  double gathering_sum = 0;
  double consume_money = 0;  // F_GATHERINGSUM
  double old_sum = 0;
  std::string user_id;
  std::string back_consume_id;
  int is_time = 0;
  std::string time_member_id;
};
const Table<AppointConsume>& AppointConsumeQuery();
// Items of the bills, by bill, entry time and key.
Result<std::vector<AppointConsume>> ListAppointConsumes(Db db, const std::vector<std::string>& receive_ids);
// The bill's items not yet ended whose goods belong to one of the categories.
Result<std::int64_t> CountUnendedConsumesInCategories(Db db, const std::string& receive_id,
                                                      const std::vector<std::string>& goods_type1_ids);

// A sum per bill or per room.
struct ConsumeSum {
  std::string key;  // bill or room
  double consume_money = 0;
};
// Per open bill of the shop, the sum of its items' F_OLDSUM; by bill.
Result<std::vector<ConsumeSum>> ListReceiveConsumeSums(Db db, const std::string& shop_id);
// Per room, the sum of F_GATHERINGSUM over the items of its open bills; by room.
Result<std::vector<ConsumeSum>> ListRoomConsumeSums(Db db, const std::string& shop_id);
// Persons served: item quantity x the goods' F_HUMANAMOUNT (> 0), once per clock of a
// technician headship on the item, over the shop's checked-out bills opened in [from, to]
// and over its open bills opened in [from, to].
struct ShopCount {
  double checked_out = 0;
  double open = 0;
};
Result<ShopCount> GetShopCount(Db db, const core::Datetime& from, const core::Datetime& to, const std::string& shop_id);
// The same, the checked-out bills chosen by their checkout time in [from, to] instead.
Result<ShopCount> GetShopCountByCheckoutTime(Db db, const core::Datetime& from, const core::Datetime& to,
                                             const std::string& shop_id);

// ---- T_CONSUMEWORKER ----

struct ConsumeWorker {
  std::string id;
  std::string consume_id;
  std::string receive_id;
  std::string headship_id;
  std::string worker_id;
  int is_named = 0;
  double money_factor = 0;
  double deduct_factor = 0;
  std::string deduct_type;
  int goods_deduct_auto_id = 0;
  double deduct = 0;
  double money = 0;
  int is_add_clock = 0;
  OptDatetime out_datetime;
  OptDatetime back_datetime;
  int walkthrough_index = 0;
  OptDatetime enter_datetime;
  int is_stop_walkthrough = 0;
  std::string dont_worker;
  int selclock = 0;
  std::string source_receive_id;
};

const Table<ConsumeWorker>& ConsumeWorkerTable();

inline constexpr const char* kPlaceholderMale = "男";
inline constexpr const char* kPlaceholderFemale = "女";
inline constexpr const char* kPlaceholderAny = "随意";

Result<void> SaveConsumeWorker(Db db, const ConsumeWorker& c);
Result<ConsumeWorker> GetConsumeWorker(Db db, const std::string& id);
Result<std::size_t> DeleteConsumeWorkerByID(Db db, const std::string& id);
Result<std::size_t> DeleteConsumeWorkersByConsumeID(Db db, const std::string& consume_id);
// By key; empty lists give no rows without a query.
Result<std::vector<ConsumeWorker>> ListConsumeWorkersByIDs(Db db, const std::vector<std::string>& ids);
Result<std::vector<ConsumeWorker>> ListConsumeWorkersByConsumeID(Db db, const std::string& consume_id);
Result<std::vector<ConsumeWorker>> ListConsumeWorkersByConsumeIDs(Db db, const std::vector<std::string>& consume_ids);
Result<std::size_t> UpdateIsStopWalkthrough(Db db, int value, const std::string& id);
Result<std::size_t> UpdateWalkthroughIndex(Db db, int value, const std::string& id);
// The largest F_WALKTHROUGHINDEX over the clocks of the shop's bills (0 when none).
Result<std::int64_t> GetLastWalkthroughIndex(Db db, const std::string& shop_id);
// Holds the shop's walk-through order until the caller's transaction ends, so that the
// largest index read next is not drawn twice: an update of the shop's clock counter row
// (a no-op change that takes the row lock on SQL Server; SQLite has one writer anyway).
Result<void> LockWalkthroughOrder(Db db, const std::string& shop_id);

// Clock records (AppointConsumeWorker, declared with the queue tables) with every field.
// Clocks of the open bills among receive_ids, in any state; by clock key.
Result<std::vector<AppointConsumeWorker>> ListAppointConsumeWorkers(Db db, const std::vector<std::string>& receive_ids);
// Clocks of technician headships on open bills whose timed item has not ended, by item
// start, item entry and clock key: the technician's ...
Result<std::vector<AppointConsumeWorker>> ListUnendedClocksOfWorker(Db db, const std::string& worker_id);
// ... and the shop's placeholders ("男", "女", "随意"), by walk-through index, clock entry
// and clock key.
Result<std::vector<AppointConsumeWorker>> ListWalkthroughClocks(Db db, const std::string& shop_id);

// An item with quantity > 0 of an open bill with one of its clocks (or none).
struct RoomConsumeWorker {
  std::string worker_show_id;
  std::string worker_id;
  std::string consume_worker_id;
  std::string consume_id;
  std::string receive_id;
  OptDatetime enter_datetime;
  OptDatetime start_datetime;
  OptDatetime end_datetime;
  double amount = 0;
  int is_named = 0;
  int is_add_clock = 0;
  int is_sel_clock = 0;
  double goods_start_times = 0;
  std::string goods_id;
  std::string room_id;
  std::string room_show_id;
  std::string handbrand_id;
  std::string handbrand_show_id;
  int delay = 0;
};
const Table<RoomConsumeWorker>& RoomConsumeWorkerQuery();
// Timed items of the shop's open bills with their clocks; by room show id, item, clock.
Result<std::vector<RoomConsumeWorker>> ListRoomConsumeWorkers(Db db, const std::string& shop_id);
// Technicians holding more than one clock in a technician headship on unended items of
// open bills whose goods are not small goods; placeholders left out. Sorted.
Result<std::vector<std::string>> ListMultiClockWorkers(Db db, const std::string& shop_id);

// Named clocks per worker and headship (sum of item quantities).
struct NamedClockCount {
  std::string worker_id;
  std::string headship_id;
  double count = 0;
};
// Items entered in [from, to]; by worker and headship.
Result<std::vector<NamedClockCount>> ListNamedClockCounts(Db db, const core::Datetime& from, const core::Datetime& to,
                                                          const std::string& shop_id);

// ---- T_GRATISTCONSUME ----

struct GratistConsume {
  std::string id;
  std::string receive_id;
  std::string goods_id;
  float price = 0;
  float amount = 0;
  std::string remark;
  std::string minister_id;
  std::string state;
  std::string tea_bill_id;
  OptDatetime start_date_time;
  OptDatetime end_date_time;
  std::string room_area;
};

const Table<GratistConsume>& GratistConsumeTable();

Result<void> SaveGratistConsume(Db db, const GratistConsume& g);
Result<GratistConsume> GetGratistConsume(Db db, const std::string& id);
Result<std::size_t> DeleteGratistConsume(Db db, const std::string& id);
// Free items of the bill not yet delivered.
Result<std::int64_t> CountUndeliveredGratistConsumes(Db db, const std::string& receive_id);

// A free item as V_GRATISTCONSUME shows it.
struct AppointGratistConsume {
  std::string id;
  std::string receive_id;
  std::string goods_id;
  std::string goods_name;
  std::string goods_type1_name;
  float price = 0;
  float amount = 0;
  OptDatetime start_datetime;
  OptDatetime end_datetime;
  OptDatetime enter_datetime;
};
const Table<AppointGratistConsume>& AppointGratistConsumeQuery();
// By bill, order time and key.
Result<std::vector<AppointGratistConsume>> ListAppointGratistConsumes(Db db, const std::vector<std::string>& receive_ids);

// ---- T_TEABILL ----

struct TeaBill {
  std::string id;
  std::string receive_id;
  OptDatetime startdate_time;
  OptDatetime enddate_time;
  std::string worker_id;
  std::string remark;
};

const Table<TeaBill>& TeaBillTable();

Result<void> SaveTeaBill(Db db, const TeaBill& t);
// The bill's open tea bill; an empty record (empty id) when there is none.
Result<TeaBill> GetOpenTeaBill(Db db, const std::string& receive_id);

// An open tea bill of an open bill with the bill's hand brand and room.
struct TeaBillDTO {
  std::string id;
  std::string receive_id;
  OptDatetime startdate_time;
  OptDatetime enddate_time;
  std::string worker_id;
  std::string remark;
  std::string hand_brand_id;
  std::string room_id;
};
const Table<TeaBillDTO>& TeaBillDTOQuery();
Result<std::vector<TeaBillDTO>> ListOpenTeaBills(Db db, const std::string& shop_id);

// ---- T_DELETE_RECEIVE ----

// A cancelled bill: every column of T_RECEIVE, then who cancelled it and when.
struct DeleteReceive : Receive {
  std::string delete_user_id;
  OptDatetime delete_datetime;
};

const Table<DeleteReceive>& DeleteReceiveTable();

// An archived bill with the show ids of its room, hand brand and staff member.
struct DeleteReceiveExtend {
  std::string id;
  OptDatetime datetime;
  std::string room_show_id;
  std::string handbrand_show_id;
  std::string handbrand_id;
  std::string room_id;
  std::string singel_hand_id;
  std::string memorandum;
  std::string group_id;
  std::string minister_show_id;
  std::string minister_name;
  std::string minister_id;
  std::string delete_user_id;
  OptDatetime delete_datetime;
};
const Table<DeleteReceiveExtend>& DeleteReceiveExtendQuery();
// Archived bills of the shop without checkout cancelled in [from, to]; by cancel time, key.
Result<std::vector<DeleteReceiveExtend>> ListDeletedReceives(Db db, const std::string& shop_id, const core::Datetime& from,
                                                             const core::Datetime& to);

// ---- T_DELETE_CONSUME ----

// An item of a cancelled bill: every column of T_CONSUME.
struct DeleteConsume : Consume {};

const Table<DeleteConsume>& DeleteConsumeTable();

// Archived items of the bills, in the form of AppointConsume; by bill, entry time and key.
Result<std::vector<AppointConsume>> ListDeletedConsumes(Db db, const std::vector<std::string>& receive_ids);

// ---- T_DELETE_CONSUMEWORKER ----

// A clock of a cancelled bill: every column of T_CONSUMEWORKER, then three that the clock row
// also has for the shop's other software (the server copies them, never reads them there).
struct DeleteConsumeWorker : ConsumeWorker {
  int is_lock = 0;
  OptDatetime lock_time;
  int is_reward = 0;
};

const Table<DeleteConsumeWorker>& DeleteConsumeWorkerTable();

// Archived clocks of the bills with worker show id, headship and the item's times (the
// other fields stay empty); by clock key.
Result<std::vector<AppointConsumeWorker>> ListDeletedConsumeWorkers(Db db, const std::vector<std::string>& receive_ids);

}  // namespace spa::store
