/*
 * Defines how the bill structures are read from JSON and written to it, with one core::Record per
 * structure. A record pairs members with keys and serves both directions, so a changed key alters
 * input and output together. Writing goes from to_json to the record's Write; reading goes from a
 * Read function through ReadWith, which turns failures into validation errors. Bills nest their
 * items, and items their workers, by naming the inner record's function. The records are built on
 * first use and stay unchanged afterwards.
 */
#include "store/tables/bill_records.hpp"

#include "core/json.hpp"
#include "core/json_member.hpp"
#include "core/record.hpp"

namespace spa::store {
namespace {

// Members as terminals send them: whole numbers may come as 3.0.
std::string WrongKind(const std::string& key) { return key + ": wrong kind of value"; }

// Builds the record entry for an int member that may arrive as an integer or as a float without a
// fraction. M is the member pointer, from which T, the structure it belongs to, is deduced. Output
// is a plain integer whichever form came in: 3.0 is read as 3 and written as 3.
template <auto M>
auto Whole(std::string key) {
  using T = typename core::record_detail::MemberOf<decltype(M)>::Class;
  return core::Custom<T>(
      std::move(key), core::DocKind::kInt,
      [](const Json& x, T& out, const std::string& k, std::string& why) {
        // The parser stores 5 as unsigned and -5 as signed; both go to ParseInt, before the float
        // test.
        if (x.is_number_integer() || x.is_number_unsigned()) {
          out.*M = core::ParseInt(x);
        } else if (x.is_number_float() && x.get<double>() == static_cast<int>(x.get<double>())) {
          // Reached when the value compares equal to its cast: 3.0 gives 3 and passes, while 3.5
          // gives 3, differs, and falls to the error below.
          out.*M = static_cast<int>(x.get<double>());
        } else {
          // The comma sets the message and yields false in one statement. Texts, booleans and 2.5
          // end here; for the key isNamed the message is "isNamed: wrong kind of value".
          return why = WrongKind(k), false;
        }
        return true;
      },
      [](const T& in) { return Json(in.*M); });
}

// A record read with the terminals' habits: keys in any case, a failure a validation error.
template <typename T>
Result<T> ReadWith(const core::Record<T>& rec, const Json& j) {
  // Checked first, so an array or a bare value is refused before the record looks for keys.
  if (!j.is_object()) return Fail(Error::Validation("not an object"));
  // A member whose key is absent keeps the default from its structure, such as 0 or an empty text.
  T v{};
  // Keeps the record's message but makes the error a validation failure. v may be half filled by
  // then; it is dropped here and does not reach the caller.
  if (auto r = rec.ReadInto(j, v); !r) return Fail(Error::Validation(r.error().message));
  return v;
}

}  // namespace

// The worker entry nested in an item. The flags and headshipType are ints and use Whole, while ids
// stay text. Key spelling is uneven, headshipType next to headShipId and headShipName, and is
// written exactly as listed.
const core::Record<ConsumeWorkerDTO>& ConsumeWorkerRecord() {
  using D = ConsumeWorkerDTO;
  // A local static is built once, on the first call, even when several threads arrive together, so
  // callers may keep the reference.
  static const core::Record<D> r("ConsumeWorkerDTO",
                                 {
                                     core::Field<&D::id>("id"),
                                     core::Field<&D::consume_id>("consumeId"),
                                     core::Field<&D::receive_id>("receiveId"),
                                     Whole<&D::is_named>("isNamed"),
                                     Whole<&D::is_add_clock>("isAddClock"),
                                     Whole<&D::is_sel_clock>("isSelClock"),
                                     Whole<&D::headship_type>("headshipType"),
                                     core::Field<&D::headship_id>("headShipId"),
                                     core::Field<&D::headship_name>("headShipName"),
                                     core::Field<&D::worker_id>("workerId"),
                                     core::Field<&D::worker_show_id>("workerShowId"),
                                     core::Field<&D::out_datetime>("outDatetime", core::kDateTimeText),
                                     core::Field<&D::back_datetime>("backDatetime", core::kDateTimeText),
                                     core::Field<&D::enter_datetime>("enterDatetime", core::kDateTimeText),
                                 },
                                 true);
  return r;
}

// An item of a bill with its workers. is_tea_goods is a bool and goes through Field, while
// isPresent, canRebate and isTime are ints and use Whole; a new member has to follow its type in
// the same way. The worker record is named by its function, not as an object, so no order of
// static initialisation has to be kept between the two.
const core::Record<ConsumeDTO>& ConsumeRecord() {
  using D = ConsumeDTO;
  static const core::Record<D> r("ConsumeDTO",
                                 {
                                     core::Field<&D::id>("id"),
                                     core::Field<&D::goods_id>("goodsId"),
                                     core::Field<&D::goods_name>("goodsName"),
                                     core::Field<&D::goods_type1_name>("goodsType1Name"),
                                     core::Field<&D::price>("price"),
                                     core::Field<&D::old_price>("oldPrice"),
                                     core::Field<&D::amount>("amount"),
                                     core::Field<&D::sum>("sum"),
                                     core::Field<&D::remark>("remark"),
                                     Whole<&D::is_present>("isPresent"),
                                     Whole<&D::can_rebate>("canRebate"),
                                     core::Field<&D::rebate>("rebate"),
                                     core::Field<&D::start_datetime>("startDatetime", core::kDateTimeText),
                                     core::Field<&D::end_datetime>("endDatetime", core::kDateTimeText),
                                     core::Field<&D::enter_datetime>("enterDatetime", core::kDateTimeText),
                                     core::Field<&D::gathering_sum>("gatheringSum"),
                                     core::Field<&D::old_sum>("oldSum"),
                                     core::Field<&D::user_id>("userId"),
                                     core::Field<&D::back_consume_id>("backConsumeId"),
                                     core::Field<&D::receive_money>("receiveMoney"),
                                     core::Field<&D::consume_money>("consumeMoney"),
                                     Whole<&D::is_time>("isTime"),
                                     core::Field<&D::time_member_id>("timeMemberID"),
                                     core::Field<&D::is_tea_goods>("isTeaGoods"),
                                     Whole<&D::type>("type"),
                                     Whole<&D::pay_type>("payType"),
                                     core::Field<&D::pay_id>("payId"),
                                     core::Nested<&D::consume_workers, &ConsumeWorkerRecord>("consumeWorkers"),
                                     core::Field<&D::receive_id>("receiveId"),
                                     core::Field<&D::minister_id>("ministerID"),
                                     core::Field<&D::delay_id>("delayID"),
                                 },
                                 true);
  return r;
}

// A shorter shape than ConsumeDTO: it has price and amount but no sums, rebate, workers or
// whole-number flags.
const core::Record<GratistConsumeDTO>& GratistConsumeRecord() {
  using D = GratistConsumeDTO;
  static const core::Record<D> r("GratistConsumeDTO",
                                 {
                                     core::Field<&D::id>("id"),
                                     core::Field<&D::goods_id>("goodsId"),
                                     core::Field<&D::goods_name>("goodsName"),
                                     core::Field<&D::goods_type1_name>("goodsType1Name"),
                                     core::Field<&D::price>("price"),
                                     core::Field<&D::amount>("amount"),
                                     core::Field<&D::remark>("remark"),
                                     core::Field<&D::start_datetime>("startDatetime", core::kDateTimeText),
                                     core::Field<&D::end_datetime>("endDatetime", core::kDateTimeText),
                                     core::Field<&D::enter_datetime>("enterDatetime", core::kDateTimeText),
                                 },
                                 true);
  return r;
}

// Has the members of GratistConsumeDTO plus type and userId, so charged and free items fit one
// list. The type tells which table the id belongs to, so both are needed to find the row.
const core::Record<TeaDTO>& TeaRecord() {
  using D = TeaDTO;
  static const core::Record<D> r("TeaDTO",
                                 {
                                     core::Field<&D::id>("id"),
                                     Whole<&D::type>("type"),
                                     core::Field<&D::goods_id>("goodsId"),
                                     core::Field<&D::goods_name>("goodsName"),
                                     core::Field<&D::goods_type1_name>("goodsType1Name"),
                                     core::Field<&D::price>("price"),
                                     core::Field<&D::amount>("amount"),
                                     core::Field<&D::remark>("remark"),
                                     core::Field<&D::start_datetime>("startDatetime", core::kDateTimeText),
                                     core::Field<&D::end_datetime>("endDatetime", core::kDateTimeText),
                                     core::Field<&D::enter_datetime>("enterDatetime", core::kDateTimeText),
                                     core::Field<&D::user_id>("userId"),
                                 },
                                 true);
  return r;
}

// The whole bill, three levels deep: the bill, its items, the workers of an item. consumes and
// modifyConsumes share ConsumeRecord, so a change to the item form reaches both lists. DestineID,
// IsDontModifyReceive and ExtendWorkerID start with a capital, and singelHandId is spelled as it
// stands; the output carries these exact texts.
const core::Record<ReceiveDTO>& ReceiveRecord() {
  using D = ReceiveDTO;
  static const core::Record<D> r("ReceiveDTO",
                                 {
                                     core::Field<&D::id>("id"),
                                     core::Field<&D::datetime>("datetime", core::kDateTimeText),
                                     core::Field<&D::room_show_id>("roomShowId"),
                                     core::Field<&D::handbrand_show_id>("handbrandShowId"),
                                     core::Field<&D::group_id>("groupId"),
                                     core::Field<&D::minister_id>("ministerId"),
                                     core::Field<&D::minister_show_id>("ministerShowId"),
                                     core::Field<&D::minister_name>("ministerName"),
                                     core::Field<&D::memorandum>("memorandum"),
                                     core::Field<&D::singel_hand_id>("singelHandId"),
                                     core::Field<&D::room_id>("roomId"),
                                     core::Field<&D::handbrand_id>("handbrandId"),
                                     Whole<&D::version>("version"),
                                     core::Field<&D::user_id>("userId"),
                                     core::Field<&D::shop_id>("shopId"),
                                     core::Nested<&D::consumes, &ConsumeRecord>("consumes"),
                                     core::Nested<&D::gratist_consumes, &GratistConsumeRecord>("gratistConsumes"),
                                     core::Nested<&D::teas, &TeaRecord>("teas"),
                                     core::Field<&D::consume_money>("consumeMoney"),
                                     core::Field<&D::platform_type>("platformType"),
                                     core::Nested<&D::modify_consumes, &ConsumeRecord>("modifyConsumes"),
                                     core::Field<&D::destine_id>("DestineID"),
                                     core::Field<&D::is_dont_modify_receive>("IsDontModifyReceive"),
                                     core::Field<&D::extend_worker_id>("ExtendWorkerID"),
                                 },
                                 true);
  return r;
}

// version goes through Whole here too, so 7.0 is read as 7.
const core::Record<BillReceiveDTO>& BillReceiveRecord() {
  using D = BillReceiveDTO;
  static const core::Record<D> r("BillReceiveDTO", {core::Field<&D::id>("id"), Whole<&D::version>("version")}, true);
  return r;
}

// nlohmann finds these overloads by argument-dependent lookup, so they have to stay in the
// namespace of the structures. With them a DTO, or a vector of DTOs, converts to JSON by plain
// assignment.
void to_json(Json& j, const ConsumeWorkerDTO& v) { j = ConsumeWorkerRecord().Write(v); }
void to_json(Json& j, const ConsumeDTO& v) { j = ConsumeRecord().Write(v); }
void to_json(Json& j, const GratistConsumeDTO& v) { j = GratistConsumeRecord().Write(v); }
void to_json(Json& j, const TeaDTO& v) { j = TeaRecord().Write(v); }
void to_json(Json& j, const ReceiveDTO& v) { j = ReceiveRecord().Write(v); }
void to_json(Json& j, const BillReceiveDTO& v) { j = BillReceiveRecord().Write(v); }

// Thin entry points over ReadWith, one per structure. They return a Result, where nlohmann's
// from_json hook has no return value to carry an error.
Result<ConsumeWorkerDTO> ReadConsumeWorkerDTO(const Json& j) { return ReadWith(ConsumeWorkerRecord(), j); }
Result<ConsumeDTO> ReadConsumeDTO(const Json& j) { return ReadWith(ConsumeRecord(), j); }
Result<GratistConsumeDTO> ReadGratistConsumeDTO(const Json& j) { return ReadWith(GratistConsumeRecord(), j); }
Result<TeaDTO> ReadTeaDTO(const Json& j) { return ReadWith(TeaRecord(), j); }
Result<ReceiveDTO> ReadReceiveDTO(const Json& j) { return ReadWith(ReceiveRecord(), j); }
Result<BillReceiveDTO> ReadBillReceiveDTO(const Json& j) { return ReadWith(BillReceiveRecord(), j); }

}  // namespace spa::store
