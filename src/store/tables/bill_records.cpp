#include "store/tables/bill_records.hpp"

#include "core/json.hpp"
#include "core/json_member.hpp"

namespace spa::store {
namespace {

// One record's fields written or read in declaration order.
class Writer {
 public:
  explicit Writer(Json& j) : j_(j) { j_ = Json::object(); }
  Writer& Text(const char* key, const std::string& v) { return Put(key, v); }
  Writer& Int(const char* key, int v) { return Put(key, v); }
  Writer& Bool(const char* key, bool v) { return Put(key, v); }
  Writer& Float(const char* key, float v) { return Put(key, core::FloatJson(v)); }
  template <typename T>
  Writer& List(const char* key, const std::vector<T>& v) {
    Json a = Json::array();
    for (const auto& x : v) a.push_back(x);
    return Put(key, std::move(a));
  }
  template <typename T, typename Read>
  Writer& List(const char* key, const std::vector<T>& v, Read) {
    return List(key, v);
  }

 private:
  Writer& Put(const char* key, Json v) {
    j_[key] = std::move(v);
    return *this;
  }
  Json& j_;
};

class Reader {
 public:
  explicit Reader(const Json& j) : j_(j) {
    if (!j_.is_object()) error_ = "not an object";
  }
  Reader& Text(const char* key, std::string& v) {
    if (const Json* x = Find(key)) {
      if (x->is_string()) {
        v = x->get<std::string>();
      } else {
        Bad(key);
      }
    }
    return *this;
  }
  Reader& Int(const char* key, int& v) {
    if (const Json* x = Find(key)) {
      if (x->is_number_integer() || x->is_number_unsigned()) {
        v = core::ParseInt(*x);
      } else if (x->is_number_float() && x->get<double>() == static_cast<int>(x->get<double>())) {
        v = static_cast<int>(x->get<double>());
      } else {
        Bad(key);
      }
    }
    return *this;
  }
  Reader& Float(const char* key, float& v) {
    if (const Json* x = Find(key)) {
      if (x->is_number()) {
        v = x->get<float>();
      } else {
        Bad(key);
      }
    }
    return *this;
  }
  Reader& Bool(const char* key, bool& v) {
    if (const Json* x = Find(key)) {
      if (x->is_boolean()) {
        v = x->get<bool>();
      } else {
        Bad(key);
      }
    }
    return *this;
  }
  template <typename T>
  Reader& List(const char* key, std::vector<T>& v, Result<T> (*read)(const Json&)) {
    if (const Json* x = Find(key)) {
      if (!x->is_array()) return Bad(key);
      v.clear();
      for (const auto& e : *x) {
        auto r = read(e);
        if (!r) {
          if (error_.empty()) error_ = std::string(key) + ": " + r.error().message;
          return *this;
        }
        v.push_back(std::move(*r));
      }
    }
    return *this;
  }
  template <typename T>
  Result<T> Done(T v) const {
    if (!error_.empty()) return Fail(Error::Validation(error_));
    return v;
  }

 private:
  // The exact key, else the first key equal to it ignoring case; null counts as absent.
  const Json* Find(const char* key) const { return core::FindMember(j_, key); }
  Reader& Bad(const char* key) {
    if (error_.empty()) error_ = std::string(key) + ": wrong kind of value";
    return *this;
  }
  const Json& j_;
  std::string error_;
};

}  // namespace

// Each record's fields are listed once, in their JSON order, and walked by the Writer (with a
// const record) or by the Reader.
template <class Io, class V>
static void ConsumeWorkerFields(Io& io, V& v) {
  io.Text("id", v.id)
      .Text("consumeId", v.consume_id)
      .Text("receiveId", v.receive_id)
      .Int("isNamed", v.is_named)
      .Int("isAddClock", v.is_add_clock)
      .Int("isSelClock", v.is_sel_clock)
      .Int("headshipType", v.headship_type)
      .Text("headShipId", v.headship_id)
      .Text("headShipName", v.headship_name)
      .Text("workerId", v.worker_id)
      .Text("workerShowId", v.worker_show_id)
      .Text("outDatetime", v.out_datetime)
      .Text("backDatetime", v.back_datetime)
      .Text("enterDatetime", v.enter_datetime);
}

void to_json(Json& j, const ConsumeWorkerDTO& v) {
  Writer w(j);
  ConsumeWorkerFields(w, v);
}

Result<ConsumeWorkerDTO> ReadConsumeWorkerDTO(const Json& j) {
  ConsumeWorkerDTO v;
  Reader r(j);
  ConsumeWorkerFields(r, v);
  return r.Done(std::move(v));
}

template <class Io, class V>
static void ConsumeFields(Io& io, V& v) {
  io.Text("id", v.id)
      .Text("goodsId", v.goods_id)
      .Text("goodsName", v.goods_name)
      .Text("goodsType1Name", v.goods_type1_name)
      .Float("price", v.price)
      .Float("oldPrice", v.old_price)
      .Float("amount", v.amount)
      .Float("sum", v.sum)
      .Text("remark", v.remark)
      .Int("isPresent", v.is_present)
      .Int("canRebate", v.can_rebate)
      .Float("rebate", v.rebate)
      .Text("startDatetime", v.start_datetime)
      .Text("endDatetime", v.end_datetime)
      .Text("enterDatetime", v.enter_datetime)
      .Float("gatheringSum", v.gathering_sum)
      .Float("oldSum", v.old_sum)
      .Text("userId", v.user_id)
      .Text("backConsumeId", v.back_consume_id)
      .Float("receiveMoney", v.receive_money)
      .Float("consumeMoney", v.consume_money)
      .Int("isTime", v.is_time)
      .Text("timeMemberID", v.time_member_id)
      .Bool("isTeaGoods", v.is_tea_goods)
      .Int("type", v.type)
      .Int("payType", v.pay_type)
      .Text("payId", v.pay_id)
      .List("consumeWorkers", v.consume_workers, &ReadConsumeWorkerDTO)
      .Text("receiveId", v.receive_id)
      .Text("ministerID", v.minister_id)
      .Text("delayID", v.delay_id);
}

void to_json(Json& j, const ConsumeDTO& v) {
  Writer w(j);
  ConsumeFields(w, v);
}

Result<ConsumeDTO> ReadConsumeDTO(const Json& j) {
  ConsumeDTO v;
  Reader r(j);
  ConsumeFields(r, v);
  return r.Done(std::move(v));
}

template <class Io, class V>
static void GratistConsumeFields(Io& io, V& v) {
  io.Text("id", v.id)
      .Text("goodsId", v.goods_id)
      .Text("goodsName", v.goods_name)
      .Text("goodsType1Name", v.goods_type1_name)
      .Float("price", v.price)
      .Float("amount", v.amount)
      .Text("remark", v.remark)
      .Text("startDatetime", v.start_datetime)
      .Text("endDatetime", v.end_datetime)
      .Text("enterDatetime", v.enter_datetime);
}

void to_json(Json& j, const GratistConsumeDTO& v) {
  Writer w(j);
  GratistConsumeFields(w, v);
}

Result<GratistConsumeDTO> ReadGratistConsumeDTO(const Json& j) {
  GratistConsumeDTO v;
  Reader r(j);
  GratistConsumeFields(r, v);
  return r.Done(std::move(v));
}

template <class Io, class V>
static void TeaFields(Io& io, V& v) {
  io.Text("id", v.id)
      .Int("type", v.type)
      .Text("goodsId", v.goods_id)
      .Text("goodsName", v.goods_name)
      .Text("goodsType1Name", v.goods_type1_name)
      .Float("price", v.price)
      .Float("amount", v.amount)
      .Text("remark", v.remark)
      .Text("startDatetime", v.start_datetime)
      .Text("endDatetime", v.end_datetime)
      .Text("enterDatetime", v.enter_datetime)
      .Text("userId", v.user_id);
}

void to_json(Json& j, const TeaDTO& v) {
  Writer w(j);
  TeaFields(w, v);
}

Result<TeaDTO> ReadTeaDTO(const Json& j) {
  TeaDTO v;
  Reader r(j);
  TeaFields(r, v);
  return r.Done(std::move(v));
}

template <class Io, class V>
static void ReceiveFields(Io& io, V& v) {
  io.Text("id", v.id)
      .Text("datetime", v.datetime)
      .Text("roomShowId", v.room_show_id)
      .Text("handbrandShowId", v.handbrand_show_id)
      .Text("groupId", v.group_id)
      .Text("ministerId", v.minister_id)
      .Text("ministerShowId", v.minister_show_id)
      .Text("ministerName", v.minister_name)
      .Text("memorandum", v.memorandum)
      .Text("singelHandId", v.singel_hand_id)
      .Text("roomId", v.room_id)
      .Text("handbrandId", v.handbrand_id)
      .Int("version", v.version)
      .Text("userId", v.user_id)
      .Text("shopId", v.shop_id)
      .List("consumes", v.consumes, &ReadConsumeDTO)
      .List("gratistConsumes", v.gratist_consumes, &ReadGratistConsumeDTO)
      .List("teas", v.teas, &ReadTeaDTO)
      .Float("consumeMoney", v.consume_money)
      .Text("platformType", v.platform_type)
      .List("modifyConsumes", v.modify_consumes, &ReadConsumeDTO)
      .Text("DestineID", v.destine_id)
      .Bool("IsDontModifyReceive", v.is_dont_modify_receive)
      .Text("ExtendWorkerID", v.extend_worker_id);
}

void to_json(Json& j, const ReceiveDTO& v) {
  Writer w(j);
  ReceiveFields(w, v);
}

Result<ReceiveDTO> ReadReceiveDTO(const Json& j) {
  ReceiveDTO v;
  Reader r(j);
  ReceiveFields(r, v);
  return r.Done(std::move(v));
}

template <class Io, class V>
static void BillReceiveFields(Io& io, V& v) {
  io.Text("id", v.id).Int("version", v.version);
}

void to_json(Json& j, const BillReceiveDTO& v) {
  Writer w(j);
  BillReceiveFields(w, v);
}

Result<BillReceiveDTO> ReadBillReceiveDTO(const Json& j) {
  BillReceiveDTO v;
  Reader r(j);
  BillReceiveFields(r, v);
  return r.Done(std::move(v));
}

}  // namespace spa::store
