/*
 * Turns the JSON text of payment lines into typed records for pricing. Each reader parses the text
 * to an object, pulls the wanted keys through a Fields helper that remembers a type mismatch, and
 * checks ok() once at the end. A record is thus returned whole or not at all.
 */
#include "checkout/line_info.hpp"

#include <cmath>
#include <string>

#include "core/json.hpp"
#include "core/json_member.hpp"

namespace spa::checkout {
namespace {

// Reads fields of one JSON object; the first field of the wrong kind marks the record bad.
class Fields {
 public:
  explicit Fields(const Json& obj) : obj_(obj) {}
  bool ok() const { return ok_; }

  // An absent key returns early and keeps the caller's value, so the defaults of the target struct
  // stand. After a mismatch the remaining fields are still read, but the reader then discards the
  // record.
  void Text(const char* key, std::string& out) {
    const Json* v = Find(key);
    if (!v) return;
    if (!v->is_string()) {
      ok_ = false;
      return;
    }
    out = v->get<std::string>();
  }
  // Whole numbers pass as well as fractions: 80 and 80.5 are both accepted, the text "80" is not.
  void Number(const char* key, double& out) {
    const Json* v = Find(key);
    if (!v) return;
    if (!v->is_number()) {
      ok_ = false;
      return;
    }
    out = v->get<double>();
  }
  // Stricter than Number: 1 is accepted, but 1.0 is refused because the parser stores it as a
  // floating-point value.
  void Integer(const char* key, int& out) {
    const Json* v = Find(key);
    if (!v) return;
    if (v->is_number_integer() || v->is_number_unsigned()) {
      out = static_cast<int>(v->get<std::int64_t>());
      return;
    }
    ok_ = false;  // a fraction, a text or a structure where an integer belongs
  }
  // The nested object under key; nullptr when absent or null (a non-object is an error).
  const Json* Object(const char* key) {
    const Json* v = Find(key);
    if (!v) return nullptr;
    if (!v->is_object()) {
      ok_ = false;
      return nullptr;
    }
    return v;
  }

 private:
  const Json* Find(const char* key) const { return core::FindMember(obj_, key); }

  // A reference, not a copy: the parsed object has to outlive this reader.
  const Json& obj_;
  bool ok_ = true;
};

std::optional<Json> ParseObject(std::string_view text) {
  // The last argument turns exceptions off, so malformed or empty text comes back as a discarded
  // value and ends as nullopt.
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// Shared by both member readers, which differ only in where the member object sits.
std::optional<CalcMember> ReadMember(const Json& obj) {
  CalcMember m;
  Fields f(obj);
  f.Text("id", m.id);
  f.Text("name", m.name);
  f.Text("cardTypeId", m.card_type_id);
  f.Number("canCostMoney", m.can_cost_money);
  f.Number("rebate", m.rebate);
  f.Number("goodsRebate", m.goods_rebate);
  f.Number("serveRebate", m.serve_rebate);
  f.Number("goodsRebate1", m.goods_rebate1);
  f.Number("serveRebate1", m.serve_rebate1);
  f.Number("serveRebate2", m.serve_rebate2);
  f.Number("serveRebate3", m.serve_rebate3);
  if (!f.ok()) return std::nullopt;
  return m;
}

}  // namespace

std::optional<CalcMember> ReadClientInfo(std::string_view json) {
  auto j = ParseObject(json);
  if (!j) return std::nullopt;
  return ReadMember(*j);
}

std::optional<CalcMember> ReadCreditClientInfo(std::string_view json) {
  auto j = ParseObject(json);
  if (!j) return std::nullopt;
  Fields f(*j);
  const Json* client = f.Object("clientDTO");
  // Checked before the null test, because Object returns nullptr for two cases: a clientDTO of the
  // wrong kind makes the record unreadable, an absent one gives an empty member.
  if (!f.ok()) return std::nullopt;
  if (!client) return CalcMember{};
  return ReadMember(*client);
}

std::optional<store::Promotion> ReadPromotionInfo(std::string_view json) {
  auto j = ParseObject(json);
  if (!j) return std::nullopt;
  store::Promotion p;
  Fields f(*j);
  f.Text("ID", p.id);
  f.Text("name", p.name);
  f.Number("goodsRebate", p.goods_rebate);
  f.Number("serveRebate", p.serve_rebate);
  f.Number("goodsRebate1", p.goods_rebate1);
  f.Number("serveRebate1", p.serve_rebate1);
  f.Number("serveRebate2", p.serve_rebate2);
  f.Number("serveRebate3", p.serve_rebate3);
  f.Number("clientRebate", p.client_rebate);
  f.Integer("vipMode", p.vip_mode);
  f.Integer("rebateMode", p.rebate_mode);
  f.Text("cardTypeId", p.card_type_id);
  f.Integer("isUseClientRebate", p.is_use_client_rebate);
  f.Integer("isUseGoodsRebate", p.is_use_goods_rebate);
  f.Integer("isUseServeRebate", p.is_use_serve_rebate);
  f.Integer("isUseGoodsRebate1", p.is_use_goods_rebate1);
  f.Integer("isUseServeRebate1", p.is_use_serve_rebate1);
  f.Integer("isUseServeRebate2", p.is_use_serve_rebate2);
  f.Integer("isUseServeRebate3", p.is_use_serve_rebate3);
  // One mismatch among these keys drops the whole promotion, so pricing never works with half of
  // its rebates.
  if (!f.ok()) return std::nullopt;
  return p;
}

std::optional<store::TicketType> ReadTicketTypeInfo(std::string_view json) {
  auto j = ParseObject(json);
  if (!j) return std::nullopt;
  store::TicketType t;
  Fields f(*j);
  f.Text("id", t.id);
  f.Text("name", t.name);
  f.Number("money", t.money);
  f.Integer("costType", t.cost_type);
  f.Integer("factorType", t.factor_type);
  f.Integer("consumeType", t.consume_type);
  if (!f.ok()) return std::nullopt;
  return t;
}

}  // namespace spa::checkout
