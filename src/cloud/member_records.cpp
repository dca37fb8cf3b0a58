/*
 * Turns the records exchanged with the membership service into JSON and back, driven by column
 * lists that pair a record member with a service key. Write walks such a list to fill an object;
 * Read walks the same list to fill a record, and ReadSlot checks the JSON type of a value before
 * the column stores it. Records that hold nested rows or lists add those parts by hand around
 * Write and Read, mostly through WriteList and ReadList. The first error ends a read and is passed
 * up as a failed Result, so a caller gets a whole record or none. The reference docs are built
 * from the same column lists, so they follow a change of columns.
 */
#include "cloud/member_records.hpp"

#include <type_traits>

#include "store/table_json.hpp"

namespace spa::cloud {
namespace {

using store::Col;
using store::Column;
using store::Kind;
using store::Slot;

// A column of a cloud record: Col<&T::member>("", "jsonKey"). The service writes some
// date-times in the local form (2019-05-01T13:45:00); Local() marks those.
template <auto M>
auto J(const char* key) {
  return Col<M>("", key);
}
// Col derives a kind from the member alone, and this replaces it. ReadSlot treats kLocalDatetime
// and kDatetime alike, so within this code the mark matters for writing, where FieldJson is given
// the kind. Choosing J instead of Local for a date-time therefore shows up in what is sent, not in
// what can be read.
template <auto M>
auto Local(const char* key) {
  auto c = Col<M>("", key);
  c.kind = Kind::kLocalDatetime;
  return c;
}

// The row may extend the columns' record (a cloud record on a store row).
template <typename T>
Json Write(const std::vector<Column<T>>& cols, const std::type_identity_t<T>& row) {
  // T is deduced from cols only, because type_identity_t keeps row out of deduction. A TicketDTO
  // or CreditInfoDTO thus binds to its store row, and whatever the derived record adds is not
  // written here; ToJson for CreditInfoDTO adds its client separately for that reason.
  Json j = Json::object();
  // Each column puts its key into the object, whatever the value; how an absent value looks is up
  // to FieldJson. Two columns with the same key would leave just the later one.
  for (const auto& c : cols) j[c.json] = store::FieldJson(c.view(row), c.kind, c.flags);
  return j;
}

// One JSON member into a slot of its column's kind.
Result<void> ReadSlot(const Json& v, Kind kind, const std::string& key, Slot& s) {
  // The text names the key and leaves the value out, since values can be passwords or tokens. A
  // number sent for clientId, for example, gives "clientId 类型不符".
  auto bad = [&] { return Fail(Error::Remote(key + " 类型不符")); };
  s = Slot{};
  // Null is accepted for every kind, so this has to come before the type checks below, which would
  // refuse it. Only the indicator is set; the column's from_slot then decides what the member
  // becomes.
  if (v.is_null()) {
    s.ind = soci::i_null;
    return {};
  }
  switch (kind) {
    case Kind::kText:
      if (!v.is_string()) return bad();
      s.text = v.get<std::string>();
      return {};
    case Kind::kInt:
      // Flags are ints in the records but may arrive as JSON booleans: true is stored as 1 and
      // false as 0. A quoted number such as "1" is refused.
      if (!v.is_number() && !v.is_boolean()) return bad();
      s.i32 = v.is_boolean() ? int(v.get<bool>()) : core::ParseInt(v);
      return {};
    case Kind::kBigInt:
      if (!v.is_number()) return bad();
      // A number written with a fraction part is cut towards zero, so 12.0 gives 12 and 7.9 gives
      // 7. Whole numbers are taken directly, without a detour through double that could lose low
      // digits of large values.
      s.i64 = v.is_number_float() ? static_cast<long long>(v.get<double>()) : v.get<long long>();
      return {};
    case Kind::kDouble:
    case Kind::kFloat:
      // Whole numbers count as numbers too, so an amount sent as 5 is read as 5.0.
      if (!v.is_number()) return bad();
      s.real = v.get<double>();
      return {};
    case Kind::kDatetime:
    case Kind::kLocalDatetime:
    case Kind::kDate: {
      if (!v.is_string()) return bad();
      const auto& text = v.get_ref<const std::string&>();
      // An empty date text means no date and is handled like null; without this it would go to the
      // parser as if it were a date.
      if (text.empty()) {
        s.ind = soci::i_null;
        return {};
      }
      // Starts out as a failure so that a date text Date::Parse rejects ends in bad() below. Its
      // own empty message is never returned.
      Result<core::WallTime> t = Fail(Error::Remote(""));
      // A pure date such as 2019-05-01 has exactly 10 characters and is parsed as a date. A kDate
      // column holding a longer text, such as 2019-05-01T00:00:00 with 19 characters, goes through
      // the date-time parser instead, so both forms are accepted.
      if (kind == Kind::kDate && text.size() == 10) {
        if (auto d = core::Date::Parse(text)) t = core::WallTime(d->Day());
      } else {
        t = core::ParseWallPositional(text);
      }
      if (!t) return bad();
      s.tm = store::ToTm(*t);
      return {};
    }
  }
  // Reached for a kind the switch does not name: a new Kind is refused on reading until it gets a
  // case above.
  return bad();
}

// Into a record of the columns' own, or into R, a record that extends it.
template <typename T, typename R = T>
Result<R> Read(const std::vector<Column<T>>& cols, const Json& j) {
  // Callers depend on this check: CreditInfoFromJson and AddSupplementFromJson look up further
  // keys in the same value only after Read has succeeded.
  if (!j.is_object()) return Fail(Error::Remote("答复不是对象"));
  // Value-initialised, so members without a column or without a key in the answer keep their
  // defaults, including those R adds to T.
  R row{};
  for (const auto& c : cols) {
    // The loop runs over the columns, not over the answer, so keys the service adds later are
    // ignored rather than refused. The match is exact, upper and lower case included.
    auto it = j.find(c.json);
    if (it == j.end()) continue;
    Slot s;
    // The first value of the wrong type gives up the whole record; the partly filled row is
    // dropped.
    if (auto ok = ReadSlot(*it, c.kind, c.json, s); !ok) return Fail(ok.error());
    c.from_slot(row, s);
  }
  return row;
}

// Reads a list member by handing each element to the given reader. A missing key and null both
// give an empty list, so a caller cannot tell them from []. One bad element fails the whole list,
// with the element's own error passed on unchanged. The caller has to make sure that j is an
// object.
template <typename T>
Result<std::vector<T>> ReadList(const Json& j, const char* key, Result<T> (*one)(const Json&)) {
  std::vector<T> out;
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return out;
  if (!it->is_array()) return Fail(Error::Remote(std::string(key) + " 类型不符"));
  for (const auto& e : *it) {
    auto r = one(e);
    if (!r) return Fail(r.error());
    out.push_back(std::move(*r));
  }
  return out;
}

// Keeps the order of the rows. Starting from an explicit array makes an empty vector come out as
// [] and not as null.
template <typename T>
Json WriteList(const std::vector<T>& rows, Json (*one)(const T&)) {
  Json a = Json::array();
  for (const auto& r : rows) a.push_back(one(r));
  return a;
}

// For rows whose JSON keys are those of the local table, so no separate column list is needed
// here; a key changed in the table definition also changes what is read from the service.
template <typename T>
Result<T> ReadTableRow(const store::Table<T>& t, const Json& j) {
  return Read(t.Columns(), j);
}

// The single place that ties ClientDTO to its keys, for ToJson and ClientFromJson alike. A new
// member of the struct neither travels nor raises an error until it gets a line here. The list is
// a function-local static: built on the first call, with the language guarding against two threads
// building it at once, and returned by reference.
const std::vector<Column<ClientDTO>>& ClientCols() {
  static const std::vector<Column<ClientDTO>> c = {
      J<&ClientDTO::id>("id"),
      J<&ClientDTO::name>("name"),
      J<&ClientDTO::sex>("sex"),
      J<&ClientDTO::move_tel>("moveTel"),
      J<&ClientDTO::password>("password"),
      J<&ClientDTO::born_date>("bornDate"),
      J<&ClientDTO::lunary_born_date>("lunaryBornDate"),
      J<&ClientDTO::is_sms_awoke>("isSmsAwoke"),
      J<&ClientDTO::state>("state"),
      J<&ClientDTO::shop_id>("shopId"),
      J<&ClientDTO::can_cost_money>("canCostMoney"),
      J<&ClientDTO::integral>("integral"),
      J<&ClientDTO::goods_rebate>("goodsRebate"),
      J<&ClientDTO::serve_rebate>("serveRebate"),
      J<&ClientDTO::goods_rebate1>("goodsRebate1"),
      J<&ClientDTO::serve_rebate1>("serveRebate1"),
      J<&ClientDTO::serve_rebate2>("serveRebate2"),
      J<&ClientDTO::serve_rebate3>("serveRebate3"),
      J<&ClientDTO::first_date>("firstDate"),
      J<&ClientDTO::start_date>("startDate"),
      J<&ClientDTO::end_date>("endDate"),
      J<&ClientDTO::rebate>("rebate"),
      J<&ClientDTO::arrearage_money>("arrearageMoney"),
      J<&ClientDTO::credit_money>("creditMoney"),
      J<&ClientDTO::card_type_id>("cardTypeId"),
      J<&ClientDTO::card_type_name>("cardTypeName"),
      J<&ClientDTO::is_vip_price>("isVipPrice"),
      J<&ClientDTO::fact_money>("factMoney"),
      J<&ClientDTO::present_money>("presentMoney"),
  };
  return c;
}

// Sending and reading share these keys, so a round trip through ToJson and ClientPrePayFromJson
// succeeds even with a misspelt key. Only a comparison with the service's own key names would show
// it.
const std::vector<Column<ClientPrePayDTO>>& ClientPrePayCols() {
  static const std::vector<Column<ClientPrePayDTO>> c = {
      J<&ClientPrePayDTO::client_id>("clientId"),       J<&ClientPrePayDTO::money>("money"),
      J<&ClientPrePayDTO::shop_id>("shopId"),           J<&ClientPrePayDTO::user_id>("userId"),
      J<&ClientPrePayDTO::order_id>("orderId"),         J<&ClientPrePayDTO::money_log_id>("moneyLogId"),
      J<&ClientPrePayDTO::fact_money>("factMoney"),     J<&ClientPrePayDTO::present_money>("presentMoney"),
  };
  return c;
}

// Here date_time is a plain std::string, unlike the optional dates and date-times of ClientDTO, so
// code that needs a time from it has to parse it itself.
const std::vector<Column<MoneyLogDTO>>& MoneyLogCols() {
  static const std::vector<Column<MoneyLogDTO>> c = {
      J<&MoneyLogDTO::id>("id"),           J<&MoneyLogDTO::key_id>("keyId"),
      J<&MoneyLogDTO::action>("action"),   J<&MoneyLogDTO::date_time>("dateTime"),
      J<&MoneyLogDTO::old_money>("oldMoney"), J<&MoneyLogDTO::cur_money>("curMoney"),
      J<&MoneyLogDTO::shop_uid>("shopUid"), J<&MoneyLogDTO::member_id>("memberId"),
  };
  return c;
}

const std::vector<Column<TicketPrePayDTO>>& TicketPrePayCols() {
  static const std::vector<Column<TicketPrePayDTO>> c = {
      J<&TicketPrePayDTO::sn_id>("snId"),
      J<&TicketPrePayDTO::package_ticket_issuing_id>("packageTicketIssuingId"),
      J<&TicketPrePayDTO::shop_id>("shopId"),
      J<&TicketPrePayDTO::user_id>("userId"),
  };
  return c;
}

// The shop's ticket columns but the business name.
const std::vector<Column<store::Ticket>>& TicketCols() {
  static const std::vector<Column<store::Ticket>> c = [] {
    std::vector<Column<store::Ticket>> out;
    // Filters by database column name, which must match exactly. Write, Read and TicketDoc all use
    // the filtered list, so the business name is missing from the request, is ignored in an answer
    // and does not appear in the reference. Other columns added to the ticket table are taken over
    // without a change here.
    for (const auto& col : store::TicketTable().Columns())
      if (col.name != "F_BUSINESSNAME") out.push_back(col);
    return out;
  }();
  return c;
}

// Write emits every column, so the key "id" is in the object for a new debit as well, not only
// when cancelling.
const std::vector<Column<CreditPrePayDTO>>& CreditPrePayCols() {
  static const std::vector<Column<CreditPrePayDTO>> c = {
      J<&CreditPrePayDTO::user_info_id>("userInfoId"), J<&CreditPrePayDTO::money>("money"),
      J<&CreditPrePayDTO::shop_id>("shopId"),          J<&CreditPrePayDTO::user_id>("userId"),
      J<&CreditPrePayDTO::pay_id>("payId"),            J<&CreditPrePayDTO::id>("id"),
  };
  return c;
}

// Covers the store row alone. The client that CreditInfoDTO adds has no column and is handled by
// its ToJson and by CreditInfoFromJson.
const std::vector<Column<store::CreditInfo>>& CreditInfoCols() { return store::CreditInfoTable().Columns(); }

// The token is one of the columns, so the JSON made from this list is as confidential as the
// record and must not be written to a log.
const std::vector<Column<UpdateCheckOutDTO>>& UpdateCheckOutCols() {
  static const std::vector<Column<UpdateCheckOutDTO>> c = {
      J<&UpdateCheckOutDTO::checkout_id>("checkOutId"), J<&UpdateCheckOutDTO::user_id>("userId"),
      J<&UpdateCheckOutDTO::tenant_id>("tenantId"),     J<&UpdateCheckOutDTO::shop_code>("shopCode"),
      J<&UpdateCheckOutDTO::shop_id>("shopId"),         J<&UpdateCheckOutDTO::token>("token"),
  };
  return c;
}

// AddSupplementDTO in two halves around its lists.
const std::vector<Column<AddSupplementDTO>>& AddSupplementHeadCols() {
  static const std::vector<Column<AddSupplementDTO>> c = {
      J<&AddSupplementDTO::supplement_id>("supplementId"),
      J<&AddSupplementDTO::tenant_id>("tenantId"),
      J<&AddSupplementDTO::shop_code>("shopCode"),
      Local<&AddSupplementDTO::date_time>("dateTime"),
      J<&AddSupplementDTO::money>("money"),
      J<&AddSupplementDTO::supplement_type>("supplementType"),
      J<&AddSupplementDTO::can_cost_money>("canCostMoney"),
      J<&AddSupplementDTO::arrears_money>("arrearsMoney"),
      J<&AddSupplementDTO::credit_money>("creditMoney"),
      J<&AddSupplementDTO::shop_id>("shopId"),
      J<&AddSupplementDTO::client_id>("clientId"),
      J<&AddSupplementDTO::remark>("remark"),
      J<&AddSupplementDTO::card_type_id>("cardTypeId"),
      J<&AddSupplementDTO::payment_type>("paymentType"),
      J<&AddSupplementDTO::employee_info>("employeeInfo"),
  };
  return c;
}
// The part that follows the lists. A column added here also needs an assignment in
// AddSupplementFromJson, which copies the tail members one at a time; ToJson and AddSupplementDoc
// pick it up by themselves.
const std::vector<Column<AddSupplementDTO>>& AddSupplementTailCols() {
  static const std::vector<Column<AddSupplementDTO>> c = {
      Local<&AddSupplementDTO::start_datetime>("startDatetime"),
      Local<&AddSupplementDTO::end_datetime>("endDatetime"),
      J<&AddSupplementDTO::money_factory>("moneyFactory"),
      J<&AddSupplementDTO::user_id>("userId"),
      J<&AddSupplementDTO::token>("token"),
  };
  return c;
}

// ---- bill rows under the service's keys ----

const std::vector<Column<store::Receive>>& ReceiveCols() {
  using R = store::Receive;
  // The date-times here use J and not Local, unlike several in the other bill rows, so FieldJson
  // gets them with the kind their members have. The password column means the resulting JSON does
  // not belong in a log.
  static const std::vector<Column<R>> c = {
      J<&R::id>("id"),
      J<&R::datetime>("dateTime"),
      J<&R::destine_id>("destineId"),
      J<&R::earnest>("earnest"),
      J<&R::remark>("remark"),
      J<&R::user_id>("userId"),
      J<&R::checkout_id>("checkOutId"),
      J<&R::shop_id>("shopId"),
      J<&R::handbrand_id>("handbrandId"),
      J<&R::room_id>("roomId"),
      J<&R::amount>("amount"),
      J<&R::transmit_group>("transmitGroup"),
      J<&R::join_id>("joinId"),
      J<&R::delivery_date>("deliveryDate"),
      J<&R::client_id>("clientId"),
      J<&R::password>("password"),
      J<&R::male_amount>("maleAmount"),
      J<&R::update_time>("updateTime"),
      J<&R::prior_checkout_id>("priorCheckOutId"),
      J<&R::is_stroke_card>("isStrokeCard"),
      J<&R::is_stop_auto_tea>("isStopAutoTea"),
      J<&R::memorandum>("memoRandum"),
      J<&R::cash_type>("cashType"),
      J<&R::singel_hand_id>("singelHandId"),
      J<&R::is_continuous>("isContinuous"),
      J<&R::continuous_id>("continuousId"),
      J<&R::is_changed_theorder>("isChangedTheOrder"),
      J<&R::recieve_locking_state>("receiveLockingState"),
      J<&R::recieve_locking_time>("recieveLockingTime"),
      J<&R::minister_id>("ministerId"),
      J<&R::expense_card_id>("expenseCardId"),
      J<&R::expense_card_code>("expenseCardCode"),
      J<&R::person_amount>("personAmount"),
      J<&R::vop_user_id>("vopUserId"),
      J<&R::open_receive_type>("openReceiveType"),
      J<&R::pay_id>("payId"),
  };
  return c;
}

// Keys have to stay letter for letter as they stand, even where their case departs from the usual
// pattern: "userid", "isToGO", "InputRoomId". An answer with "userId" would not match the first of
// these; user_id would silently keep its default, because Read skips a key it cannot find.
const std::vector<Column<store::Consume>>& ConsumeCols() {
  using C = store::Consume;
  static const std::vector<Column<C>> c = {
      J<&C::id>("id"),
      J<&C::receive_id>("receiveId"),
      J<&C::goods_id>("goodsId"),
      J<&C::price>("price"),
      J<&C::amount>("amount"),
      J<&C::is_present>("isPresent"),
      J<&C::can_rebate>("canRebate"),
      J<&C::rebate>("rebate"),
      J<&C::remark>("remark"),
      J<&C::user_id>("userid"),
      J<&C::cost>("cost"),
      J<&C::state>("state"),
      Local<&C::start_datetime>("startDateTime"),
      Local<&C::end_datetime>("endDateTime"),
      J<&C::transmit_group>("transmitGroup"),
      J<&C::is_promotion>("isPromotion"),
      J<&C::is_to_go>("isToGO"),
      J<&C::is_time>("isTime"),
      J<&C::time_member_id>("timeMemberId"),
      J<&C::old_price>("oldPrice"),
      J<&C::is_storage>("isStorage"),
      J<&C::client_rebate>("clientRebate"),
      J<&C::client_goods_rebate>("clientGoodsRebate"),
      J<&C::promotion_rebate>("promotionRebate"),
      J<&C::checkout_rebate>("checkOutRebate"),
      J<&C::gathering_sum>("gatheringSum"),
      J<&C::old_sum>("oldSum"),
      J<&C::receivable_sum>("receivableSum"),
      J<&C::worker_deduct>("workerDeduct"),
      Local<&C::enter_datetime>("enterDateTime"),
      J<&C::is_add_clock>("isAddClock"),
      J<&C::turn_remark>("turnRemark"),
      J<&C::is_room_cost>("isRoomCost"),
      J<&C::minister_id>("ministerId"),
      J<&C::clock_info>("clockInfo"),
      J<&C::delay>("delay"),
      J<&C::delay_id>("delayId"),
      J<&C::minister_goods_id>("ministerGoodsId"),
      J<&C::is_prior>("isPrior"),
      J<&C::ticket_rebate>("ticketRebate"),
      J<&C::back_consume_id>("backConsumeId"),
      J<&C::ticket_money>("ticketMoney"),
      J<&C::satisfy_comsumeworker_id>("satisfyConsumeWorkerId"),
      J<&C::not_startis_free_amount>("notStartIsFreeAmount"),
      J<&C::seat_number>("seatNumber"),
      J<&C::packet_id>("packetId"),
      J<&C::packet_preferential>("packetPreferential"),
      J<&C::headship_level>("headShipLevel"),
      J<&C::goods_plus_parent_id>("goodsPlusParentId"),
      J<&C::expense_card_id>("expenseCardId"),
      J<&C::expense_card_code>("expenseCardCode"),
      J<&C::room_area>("roomArea"),
      J<&C::is_online_destine>("isOnlineDestine"),
      J<&C::destine_price>("destinePrice"),
      J<&C::destine_goods_id>("destineGoodsId"),
      J<&C::input_room_id>("InputRoomId"),
      J<&C::source_receive_id>("sourceReceiveId"),
  };
  return c;
}

// Keys such as "walkThRoughIndex" and "issTopWalkThrough" are matched as spelt, so tidying them
// would cut the link to the service without any error. The object sent has three more keys than
// this list; ConsumeWorkerJson adds them.
const std::vector<Column<store::ConsumeWorker>>& ConsumeWorkerCols() {
  using W = store::ConsumeWorker;
  static const std::vector<Column<W>> c = {
      J<&W::id>("id"),
      J<&W::consume_id>("consumeId"),
      J<&W::receive_id>("receiveId"),
      J<&W::headship_id>("headShipId"),
      J<&W::worker_id>("workerId"),
      J<&W::is_named>("isNamed"),
      J<&W::money_factor>("moneyFactor"),
      J<&W::deduct_factor>("deductFactor"),
      J<&W::deduct_type>("deductType"),
      J<&W::goods_deduct_auto_id>("goodsDeductAutoId"),
      J<&W::deduct>("deduct"),
      J<&W::money>("money"),
      J<&W::is_add_clock>("isAddClock"),
      Local<&W::out_datetime>("outDateTime"),
      Local<&W::back_datetime>("backDateTime"),
      J<&W::walkthrough_index>("walkThRoughIndex"),
      Local<&W::enter_datetime>("enterDateTime"),
      J<&W::is_stop_walkthrough>("issTopWalkThrough"),
      J<&W::dont_worker>("dontWorker"),
      J<&W::selclock>("selClock"),
      J<&W::source_receive_id>("sourceReceiveId"),
  };
  return c;
}

// Some keys differ from the member names by more than underscores, for example "ticketsnId" for
// ticket_snid and "availAble" for available, so a key cannot be derived from its member.
const std::vector<Column<store::ProPaymentList>>& ProPaymentListCols() {
  using P = store::ProPaymentList;
  static const std::vector<Column<P>> c = {
      J<&P::id>("id"),
      J<&P::pay_id>("payId"),
      J<&P::type>("type"),
      J<&P::client_id>("clientId"),
      J<&P::ticket_type>("ticketType"),
      J<&P::money>("money"),
      J<&P::receive_id>("receiveId"),
      J<&P::consume_id>("consumeId"),
      J<&P::rebate>("rebate"),
      J<&P::online_client_id>("onLineClientId"),
      J<&P::is_read_card>("isReadCard"),
      J<&P::open_id>("openId"),
      J<&P::is_time>("isTime"),
      Local<&P::date_time>("dateTime"),
      J<&P::shop_id>("shopId"),
      J<&P::time_goods_id>("timeGoodsId"),
      J<&P::time_goods_count>("timeGoodsCount"),
      J<&P::remark>("remark"),
      J<&P::on_line_pay_id>("onLinePayId"),
      J<&P::name>("name"),
      J<&P::ticket_id>("ticketId"),
      J<&P::on_line_pay_type>("onLinePayType"),
      J<&P::key_id>("keyId"),
      J<&P::value>("value"),
      J<&P::ticket_consume_type>("ticketConsumeType"),
      J<&P::client_can_cost_money>("clientCanCostMoney"),
      J<&P::client_actual_rebate>("clientActualRebate"),
      J<&P::ticket_type_id>("ticketTypeId"),
      J<&P::prior_checkout_id>("priorCheckOutId"),
      J<&P::user_name>("userName"),
      J<&P::available>("availAble"),
      J<&P::extend_info>("extendInfo"),
      J<&P::money_log_id>("moneyLogId"),
      J<&P::cancel_money_log_id>("cancelMoneyLogId"),
      J<&P::ticket_operation_type>("ticketOperationType"),
      J<&P::ticket_snid>("ticketsnId"),
      J<&P::discount_operation_type>("discountOperationType"),
      J<&P::card_type_id>("cardTypeId"),
      J<&P::rebate_money>("rebateMoney"),
      J<&P::client_fact_money>("clientFactMoney"),
      J<&P::client_present_money>("clientPresentMoney"),
      J<&P::vop_pay_order_id>("vopPayOrderId"),
  };
  return c;
}

// The four Local columns are the row's date-times. The key for end_date_time is "endDateTime",
// whereas the recharge's end_datetime uses "endDatetime"; the two are not interchangeable.
const std::vector<Column<store::WorkerQueueStatistics>>& StatisticsCols() {
  using S = store::WorkerQueueStatistics;
  static const std::vector<Column<S>> c = {
      J<&S::id>("id"),
      J<&S::worker_id>("workerId"),
      J<&S::headship_id>("headShipId"),
      Local<&S::date_time>("dateTime"),
      J<&S::type>("type"),
      J<&S::queue_state>("queueState"),
      J<&S::turn_time>("turnTime"),
      J<&S::goods_full_time>("goodsFullTime"),
      J<&S::consume_worker_id>("consumeWorkerId"),
      J<&S::shop_id>("shopId"),
      J<&S::user_id>("userId"),
      J<&S::remark>("remark"),
      J<&S::goods_id>("goodsId"),
      Local<&S::start_time_by_plan>("startTimeByPlan"),
      Local<&S::start_time_by_goods>("startTimeByGoods"),
      Local<&S::end_date_time>("endDateTime"),
      J<&S::type_report>("typeReport"),
  };
  return c;
}

// This and the five functions after it fix the table argument, which leaves the one-parameter form
// that WriteList and ReadList take as a function pointer.
Json SupplementTicketJson(const store::TempSupplementTicket& r) {
  return store::TableJson(store::TempSupplementTicketTable(), r);
}
Json SupplementWorkerJson(const store::TempSupplementWorker& r) {
  return store::TableJson(store::TempSupplementWorkerTable(), r);
}
Json SupplementPaymentJson(const store::TempSupplementPayment& r) {
  return store::TableJson(store::TempSupplementPaymentTable(), r);
}
Result<store::TempSupplementTicket> SupplementTicketFromJson(const Json& j) {
  return ReadTableRow(store::TempSupplementTicketTable(), j);
}
Result<store::TempSupplementWorker> SupplementWorkerFromJson(const Json& j) {
  return ReadTableRow(store::TempSupplementWorkerTable(), j);
}
Result<store::TempSupplementPayment> SupplementPaymentFromJson(const Json& j) {
  return ReadTableRow(store::TempSupplementPaymentTable(), j);
}

}  // namespace

// The object includes the password column, so it must be kept out of logs just like the record.
Json ToJson(const ClientDTO& r) { return Write(ClientCols(), r); }
Json ToJson(const ClientPrePayDTO& r) { return Write(ClientPrePayCols(), r); }
Json ToJson(const MoneyLogDTO& r) { return Write(MoneyLogCols(), r); }
Json ToJson(const TicketPrePayDTO& r) { return Write(TicketPrePayCols(), r); }
Json ToJson(const TicketDTO& r) { return Write(TicketCols(), r); }
Json ToJson(const CreditPrePayDTO& r) { return Write(CreditPrePayCols(), r); }
Json ToJson(const CreditInfoDTO& r) {
  Json j = Write(CreditInfoCols(), r);
  // Written even when the client is untouched; the key then holds an object of default values, not
  // null.
  j["clientDTO"] = ToJson(r.client);
  return j;
}
Json ToJson(const UpdateCheckOutDTO& r) { return Write(UpdateCheckOutCols(), r); }
Json ToJson(const CheckOutEntryDTO& r) {
  Json j = Json::object();
  j["receives"] = WriteList(r.receives, &ReceiveJson);
  j["consumeList"] = WriteList(r.consume_list, &ConsumeJson);
  j["consumeWorkerList"] = WriteList(r.consume_worker_list, &ConsumeWorkerJson);
  // The key's odd capitals and plural have to match the ones CheckOutEntryFromJson looks up.
  j["proPayMentLists"] = WriteList(r.pro_payment_lists, &ProPaymentListJson);
  j["workerQueueStatisticsList"] = WriteList(r.worker_queue_statistics_list, &WorkerQueueStatisticsJson);
  return j;
}
Json ToJson(const ConsumeRecordDTO& r) {
  Json j = Json::object();
  // Set directly and not through a column, so an empty shop id goes out as an empty string without
  // FieldJson having a say.
  j["shopId"] = r.shop_id;
  j["consume"] = ConsumeJson(r.consume);
  j["consumeWorkerList"] = WriteList(r.consume_worker_list, &ConsumeWorkerJson);
  j["workerQueueStatisticsList"] = WriteList(r.worker_queue_statistics_list, &WorkerQueueStatisticsJson);
  return j;
}
Json ToJson(const AddSupplementDTO& r) {
  Json j = Write(AddSupplementHeadCols(), r);
  j["addTicketTypeDTOList"] = WriteList(r.add_ticket_type_list, &SupplementTicketJson);
  j["supplementWorkerList"] = WriteList(r.supplement_worker_list, &SupplementWorkerJson);
  j["supplementPaymentList"] = WriteList(r.supplement_payment_list, &SupplementPaymentJson);
  Json tail = Write(AddSupplementTailCols(), r);
  // Merges the tail into the same flat object. The keys of head, lists and tail do not overlap, so
  // nothing is overwritten: 15 head columns, 3 lists and 5 tail columns give 23 keys. A key
  // repeated in the tail would replace the earlier value.
  for (auto it = tail.begin(); it != tail.end(); ++it) j[it.key()] = *it;
  return j;
}
const core::RecordDoc& TicketDoc() {
  static const core::RecordDoc d = store::ColumnsDoc("TicketDTO", TicketCols());
  return d;
}
// Describes the flat object that ToJson builds for a recharge, in the same sequence: head columns,
// the three lists, tail columns. The list keys are written out here as well as in ToJson and
// AddSupplementFromJson, so renaming one means changing all three places.
const core::RecordDoc& AddSupplementDoc() {
  static const core::RecordDoc d = [] {
    core::RecordDoc r = store::ColumnsDoc("AddSupplementDTO", AddSupplementHeadCols());
    auto list = [&r](const char* key, const core::RecordDoc& item) {
      core::FieldDoc f;
      f.key = key;
      f.kind = core::DocKind::kRecords;
      // Only the address is kept, and the finished doc is a static. Whatever is passed as item
      // must live as long; a temporary would leave a dangling pointer.
      f.record = &item;
      r.fields.push_back(std::move(f));
    };
    list("addTicketTypeDTOList", store::TempSupplementTicketTable().Doc());
    list("supplementWorkerList", store::TempSupplementWorkerTable().Doc());
    list("supplementPaymentList", store::TempSupplementPaymentTable().Doc());
    // Takes just the fields of the tail's doc; they join the recharge's own record and do not form
    // a nested one.
    for (auto& f : store::ColumnsDoc("", AddSupplementTailCols()).fields) r.fields.push_back(std::move(f));
    return r;
  }();
  return d;
}
Json ToJson(const SupplementInfoDTO& r) {
  Json j = Json::object();
  j["cardType"] = store::TableJson(store::CardTypeTable(), r.card_type);
  j["supplementIntegral"] = r.supplement_integral;
  return j;
}

Result<ClientDTO> ClientFromJson(const Json& j) { return Read(ClientCols(), j); }
Result<MoneyLogDTO> MoneyLogFromJson(const Json& j) { return Read(MoneyLogCols(), j); }
// The template arguments are spelt out because TicketDTO appears only in the return type and
// cannot be deduced; without them the result would be a plain store::Ticket.
Result<TicketDTO> TicketFromJson(const Json& j) { return Read<store::Ticket, TicketDTO>(TicketCols(), j); }
Result<ClientPrePayDTO> ClientPrePayFromJson(const Json& j) { return Read(ClientPrePayCols(), j); }
Result<TicketPrePayDTO> TicketPrePayFromJson(const Json& j) { return Read(TicketPrePayCols(), j); }
Result<CreditPrePayDTO> CreditPrePayFromJson(const Json& j) { return Read(CreditPrePayCols(), j); }

Result<CreditInfoDTO> CreditInfoFromJson(const Json& j) {
  auto r = Read<store::CreditInfo, CreditInfoDTO>(CreditInfoCols(), j);
  // Has to come before the lookup below: it covers a non-object answer, and r holds no record to
  // put the client into after a failure.
  if (!r) return r;
  // A missing or null client leaves the default ClientDTO and is not an error, so an empty client
  // in the result can mean that the service sent none.
  if (auto it = j.find("clientDTO"); it != j.end() && !it->is_null()) {
    auto c = ClientFromJson(*it);
    if (!c) return Fail(c.error());
    r->client = std::move(*c);
  }
  return r;
}

Result<CheckOutEntryDTO> CheckOutEntryFromJson(const Json& j) {
  // ReadList does not check this itself. As find on a non-object reports nothing found, a text or
  // an array would otherwise pass as a settled bill with five empty lists. An empty object still
  // does pass that way, so callers have to look at the contents.
  if (!j.is_object()) return Fail(Error::Remote("答复不是对象"));
  CheckOutEntryDTO e;
  auto a = ReadList(j, "receives", &ReceiveFromJson);
  if (!a) return Fail(a.error());
  e.receives = std::move(*a);
  auto b = ReadList(j, "consumeList", &ConsumeFromJson);
  if (!b) return Fail(b.error());
  e.consume_list = std::move(*b);
  auto c = ReadList(j, "consumeWorkerList", &ConsumeWorkerFromJson);
  if (!c) return Fail(c.error());
  e.consume_worker_list = std::move(*c);
  auto d = ReadList(j, "proPayMentLists", &ProPaymentListFromJson);
  if (!d) return Fail(d.error());
  e.pro_payment_lists = std::move(*d);
  auto s = ReadList(j, "workerQueueStatisticsList", &WorkerQueueStatisticsFromJson);
  if (!s) return Fail(s.error());
  e.worker_queue_statistics_list = std::move(*s);
  return e;
}

Result<ConsumeRecordDTO> ConsumeRecordFromJson(const Json& j) {
  if (!j.is_object()) return Fail(Error::Remote("答复不是对象"));
  ConsumeRecordDTO r;
  // The shop id has no column, so the handling that ReadSlot gives a text is repeated by hand:
  // missing or null keeps the empty default, anything else but a string is refused.
  if (auto it = j.find("shopId"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return Fail(Error::Remote("shopId 类型不符"));
    r.shop_id = it->get<std::string>();
  }
  // Without a "consume" object the read still succeeds and the item keeps its defaults; success
  // alone does not prove that an item was found.
  if (auto it = j.find("consume"); it != j.end() && !it->is_null()) {
    auto c = ConsumeFromJson(*it);
    if (!c) return Fail(c.error());
    r.consume = std::move(*c);
  }
  auto w = ReadList(j, "consumeWorkerList", &ConsumeWorkerFromJson);
  if (!w) return Fail(w.error());
  r.consume_worker_list = std::move(*w);
  auto s = ReadList(j, "workerQueueStatisticsList", &WorkerQueueStatisticsFromJson);
  if (!s) return Fail(s.error());
  r.worker_queue_statistics_list = std::move(*s);
  return r;
}

Result<AddSupplementDTO> AddSupplementFromJson(const Json& j) {
  // Both halves are read from the same object. Each pass looks up only its own columns, so the
  // keys of the other half and of the lists do not disturb it.
  auto r = Read(AddSupplementHeadCols(), j);
  if (!r) return r;
  auto tail = Read(AddSupplementTailCols(), j);
  if (!tail) return Fail(tail.error());
  // The tail was read into a second record, and these five assignments carry its columns over.
  // They have to match AddSupplementTailCols one for one, since a column left out here would be
  // read, checked and then lost.
  r->start_datetime = tail->start_datetime;
  r->end_datetime = tail->end_datetime;
  r->money_factory = tail->money_factory;
  r->user_id = tail->user_id;
  r->token = tail->token;
  auto t = ReadList(j, "addTicketTypeDTOList", &SupplementTicketFromJson);
  if (!t) return Fail(t.error());
  r->add_ticket_type_list = std::move(*t);
  auto w = ReadList(j, "supplementWorkerList", &SupplementWorkerFromJson);
  if (!w) return Fail(w.error());
  r->supplement_worker_list = std::move(*w);
  auto p = ReadList(j, "supplementPaymentList", &SupplementPaymentFromJson);
  if (!p) return Fail(p.error());
  r->supplement_payment_list = std::move(*p);
  return r;
}

Result<SupplementInfoDTO> SupplementInfoFromJson(const Json& j) {
  if (!j.is_object()) return Fail(Error::Remote("答复不是对象"));
  SupplementInfoDTO r;
  if (auto it = j.find("cardType"); it != j.end() && !it->is_null()) {
    // The card type comes under the local table's own keys, the same ones ToJson writes through
    // TableJson.
    auto c = ReadTableRow(store::CardTypeTable(), *it);
    if (!c) return Fail(c.error());
    r.card_type = std::move(*c);
  }
  if (auto it = j.find("supplementIntegral"); it != j.end() && !it->is_null()) {
    // Whole and fractional numbers both pass, so 12 is read as 12.0, while the text "12" is
    // refused.
    if (!it->is_number()) return Fail(Error::Remote("supplementIntegral 类型不符"));
    r.supplement_integral = it->get<double>();
  }
  return r;
}

Json ReceiveJson(const store::Receive& r) { return Write(ReceiveCols(), r); }
Json ConsumeJson(const store::Consume& r) { return Write(ConsumeCols(), r); }
// The three extra keys go out with the same constants for every row. ConsumeWorkerFromJson has no
// columns for them and ignores what the service sends there, so a row that is read and sent back
// carries the constants again.
Json ConsumeWorkerJson(const store::ConsumeWorker& r) {
  Json j = Write(ConsumeWorkerCols(), r);
  // The service's record has three members the shop database does not keep.
  j["isLock"] = 0;
  j["lockTime"] = nullptr;
  j["isReward"] = 0;
  return j;
}
Json ProPaymentListJson(const store::ProPaymentList& r) { return Write(ProPaymentListCols(), r); }
Json WorkerQueueStatisticsJson(const store::WorkerQueueStatistics& r) { return Write(StatisticsCols(), r); }
Result<store::Receive> ReceiveFromJson(const Json& j) { return Read(ReceiveCols(), j); }
Result<store::Consume> ConsumeFromJson(const Json& j) { return Read(ConsumeCols(), j); }
Result<store::ConsumeWorker> ConsumeWorkerFromJson(const Json& j) { return Read(ConsumeWorkerCols(), j); }
Result<store::ProPaymentList> ProPaymentListFromJson(const Json& j) { return Read(ProPaymentListCols(), j); }
// Element reader for both the settled bill and the single item record: one malformed statistics
// row makes either of those answers fail as a whole.
Result<store::WorkerQueueStatistics> WorkerQueueStatisticsFromJson(const Json& j) {
  return Read(StatisticsCols(), j);
}

}  // namespace spa::cloud
