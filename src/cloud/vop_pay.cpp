/*
 * Turns the payment gateway's operations into signed JSON posts and typed results. Each
 * VopPayService method writes its request record with ToJson and hands it to Call, which signs,
 * posts and judges the result codes; except for the check-in, Data then reads the answer's raw
 * data into a result record. Tables that pair JSON keys with struct fields drive both writing and
 * reading. Apart from these constant tables nothing is kept between calls, so address, CA file and
 * time-out come from the service object each time.
 */
#include "cloud/vop_pay.hpp"

#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include "app/log.hpp"
#include "cloud/member.hpp"
#include "cloud/remote.hpp"
#include "core/cipher.hpp"
#include "core/sign.hpp"

namespace spa::cloud {
namespace {

constexpr std::string_view kDecodeError = "支付网关答复格式有误";

// Holds only std::string fields. A field of another type, such as VopPayResDTO::in_progress, can't
// be listed and has to be set by hand.
template <typename T>
using Members = std::vector<std::pair<const char*, std::string T::*>>;

template <typename T>
Json Write(const Members<T>& members, const T& r) {
  Json j = Json::object();
  // An empty field goes out as "" instead of being left out, and that includes "sign", which Call
  // overwrites later.
  for (const auto& [key, m] : members) j[key] = r.*m;
  return j;
}

// Members by name; missing or null ones stay empty, any other kind than text is an error.
template <typename T>
Result<T> Read(const Members<T>& members, const Json& j) {
  T out{};
  // A success answer without "body" or "data" also ends here, because Business::data starts as
  // null. The caller then gets a successful result with empty fields, so a filled field can't be
  // taken for granted.
  if (j.is_null()) return out;
  if (!j.is_object()) return Fail(Error::Remote(std::string(kTypeConversionError)));
  for (const auto& [key, m] : members) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) continue;
    // Text is not converted from other kinds: "total_free": "100" is read, while "total_free": 100
    // fails the whole record. Keys that are not in the table are ignored.
    if (!it->is_string()) return Fail(Error::Remote(std::string(kTypeConversionError)));
    out.*m = it->template get<std::string>();
  }
  return out;
}

// Built on the first call and kept until the process ends, so the returned reference stays valid;
// the other tables work the same way. The keys are wire names: changing one changes what is sent
// and signed. The field is operator_ because operator is a C++ keyword.
const Members<VopPayReqDTO>& PayReqMembers() {
  using R = VopPayReqDTO;
  static const Members<R> m{{"terminal_sn", &R::terminal_sn}, {"client_order_sn", &R::client_order_sn},
                            {"total_free", &R::total_free},   {"payway", &R::payway},
                            {"dynamic_id", &R::dynamic_id},   {"subject", &R::subject},
                            {"operator", &R::operator_},      {"description", &R::description},
                            {"good_detail", &R::good_detail}, {"extended", &R::extended},
                            {"reflect", &R::reflect},         {"notify_url", &R::notify_url},
                            {"sign", &R::sign},               {"type", &R::type}};
  return m;
}
// The gateway mixes key styles: clientShopCode stands among snake-case keys. The table takes up
// the difference, so the struct keeps one style.
const Members<VopQueryReqDTO>& QueryReqMembers() {
  using R = VopQueryReqDTO;
  static const Members<R> m{{"terminal_sn", &R::terminal_sn},
                            {"client_order_sn", &R::client_order_sn},
                            {"sn", &R::sn},
                            {"clientShopCode", &R::client_shop_code},
                            {"sign", &R::sign}};
  return m;
}
const Members<VopRefundReqDTO>& RefundReqMembers() {
  using R = VopRefundReqDTO;
  static const Members<R> m{{"terminal_sn", &R::terminal_sn},
                            {"client_order_sn", &R::client_order_sn},
                            {"sn", &R::sn},
                            {"clientShopCode", &R::client_shop_code},
                            {"client_refund_sn", &R::client_refund_sn},
                            {"operator", &R::operator_},
                            {"refund_free", &R::refund_free},
                            {"extended", &R::extended},
                            {"refund_reason", &R::refund_reason},
                            {"sign", &R::sign}};
  return m;
}
const Members<TerminalCheckinReqDTO>& CheckinReqMembers() {
  using R = TerminalCheckinReqDTO;
  static const Members<R> m{{"device_id", &R::device_id},
                            {"os_info", &R::os_info},
                            {"terminal_sn", &R::terminal_sn},
                            {"sign", &R::sign}};
  return m;
}
const Members<TicketCodeDTO>& TicketMembers() {
  using R = TicketCodeDTO;
  static const Members<R> m{{"aliMerchantShopId", &R::ali_merchant_shop_id},
                            {"clientShopCode", &R::client_shop_code},
                            {"operator", &R::operator_},
                            {"ticketCode", &R::ticket_code},
                            {"sign", &R::sign}};
  return m;
}
// Serves both ScanPay and Refund, so a key added here is read from the answers of both.
const Members<VopPayResDTO>& PayResMembers() {
  using R = VopPayResDTO;
  static const Members<R> m{{"sn", &R::sn},
                            {"client_order_sn", &R::client_order_sn},
                            {"total_free", &R::total_free},
                            {"trade_no", &R::trade_no},
                            {"status", &R::status},
                            {"order_status", &R::order_status},
                            {"payway", &R::payway},
                            {"sub_payway", &R::sub_payway},
                            {"subject", &R::subject},
                            {"operator", &R::operator_},
                            {"reflect", &R::reflect},
                            {"sign", &R::sign},
                            {"finish_time", &R::finish_time},
                            {"net_free", &R::net_free}};
  return m;
}
const Members<VopQueryResDTO>& QueryResMembers() {
  using R = VopQueryResDTO;
  static const Members<R> m{{"client_order_sn", &R::client_order_sn},
                            {"status", &R::status},
                            {"order_status", &R::order_status},
                            {"net_free", &R::net_free},
                            {"total_free", &R::total_free},
                            {"reflect", &R::reflect},
                            {"payway", &R::payway},
                            {"sub_payway", &R::sub_payway},
                            {"sign", &R::sign}};
  return m;
}
// The amounts stay text as sent; a JSON number in any of these members makes the read fail.
const Members<TicketCodeDataDTO>& TicketDataMembers() {
  using R = TicketCodeDataDTO;
  static const Members<R> m{{"buyerPayAmount", &R::buyer_pay_amount},
                            {"currentPrice", &R::current_price},
                            {"discountAmount", &R::discount_amount},
                            {"itemId", &R::item_id},
                            {"itemName", &R::item_name},
                            {"koubeiSubsidyAmount", &R::koubei_subsidy_amount},
                            {"originalPrice", &R::original_price},
                            {"receiptAmount", &R::receipt_amount},
                            {"requestId", &R::request_id},
                            {"ticketCode", &R::ticket_code},
                            {"ticketTransId", &R::ticket_trans_id},
                            {"useDate", &R::use_date},
                            {"useShopId", &R::use_shop_id},
                            {"useShopName", &R::use_shop_name}};
  return m;
}

// The common answer: top-level codes and the body with its raw "data".
struct Business {
  // The first line belongs to the top level, where Call expects "200"; the body_ codes belong to
  // the nested body, where it expects "SUCCESS". Members absent from the answer stay empty.
  std::string result_code, error_code_des;
  std::string body_result_code, body_error_code_des, terminal_sn, terminal_key;
  Json data;
};

// Lenient about absence, strict about kind: missing or null members pass, and a member of the
// wrong kind rejects the whole answer. The codes themselves are judged in Call.
Result<Business> ReadBusiness(const std::string& text) {
  // With exceptions switched off, malformed text comes back as a discarded value, which is tested
  // below.
  Json j = Json::parse(text, nullptr, false);
  auto bad = [] { return Fail(Error::Remote(std::string(kDecodeError))); };
  if (j.is_discarded() || !j.is_object()) return bad();
  // Returns false only for a value that is present and not text. So "result_code": "200" is taken,
  // a missing code leaves the field empty, and "result_code": 200 makes the answer unreadable.
  auto str = [](const Json& o, const char* key, std::string& out) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  Business b;
  std::string ignored;
  if (!str(j, "result_code", b.result_code) || !str(j, "error_code", ignored) ||
      !str(j, "error_code_des", b.error_code_des))
    return bad();
  auto body = j.find("body");
  if (body != j.end() && !body->is_null()) {
    if (!body->is_object()) return bad();
    if (!str(*body, "result_code", b.body_result_code) || !str(*body, "error_code", ignored) ||
        !str(*body, "error_code_des", b.body_error_code_des) || !str(*body, "terminal_sn", b.terminal_sn) ||
        !str(*body, "terminal_key", b.terminal_key))
      return bad();
    // The value of needUse is not kept; only its kind is checked, and anything but a boolean or
    // null rejects the answer.
    auto need = body->find("needUse");
    if (need != body->end() && !need->is_null() && !need->is_boolean()) return bad();
    // Kept raw because its shape depends on the operation; Data reads it later with the matching
    // table.
    auto data = body->find("data");
    if (data != body->end()) b.data = *data;
  }
  return b;
}

// The gateway's explicit refusal, never empty (the terminal shows it).
Error GatewayError(const std::string& des, const std::string& code) {
  // The code stands in when the gateway gives no text: code "500" gives "支付网关返回错误(500)", and an
  // answer without a body gives empty brackets.
  if (!des.empty()) return Error::Validation(des);
  return Error::Validation("支付网关返回错误(" + code + ")");
}

// Signs, posts and checks the answer up to the body's own result code.
Result<Business> Call(const VopPayService& s, std::string_view url, Json request, std::string_view key,
                      std::string_view operation, bool checkin, bool accept_in_progress,
                      bool* may_have_acted = nullptr) {
  // The local takes the mark when the caller passes no pointer, so the steps below can set acted
  // without testing for null.
  bool ignored_acted = false;
  bool& acted = may_have_acted ? *may_have_acted : ignored_acted;
  // Signing comes after all other members are filled, since a later change to the request would
  // not be covered by the signature. The signature is then put in upper case, so "a1f" is sent as
  // "A1F".
  request["sign"] = core::Getsign(request, key);
  for (auto& c : request["sign"].get_ref<std::string&>()) c = static_cast<char>(std::toupper(c));
  VopRemoteService r;
  r.url = std::string(url);
  r.ca_file = s.ca_file;
  r.timeout = s.timeout;
  const std::string message = "VopPayService." + std::string(operation) + " 调用出错";
  // When the post fails, the mark Post left in acted goes back to the caller unchanged.
  auto text = r.Post(request.dump(), &acted);
  if (!text) {
    log::Error(message, {log::Err(text.error().message)});
    return Fail(text.error());
  }
  // Answered with success: from here on only the gateway's own codes say it did nothing.
  acted = true;
  auto b = ReadBusiness(*text);
  if (!b) {
    log::Error(message, {log::Err(b.error().message)});
    return Fail(b.error());
  }
  // The answer is readable now, so its codes decide: a refusal returned from here on reports that
  // nothing was done.
  acted = false;
  if (b->result_code != "200") return Fail(GatewayError(b->error_code_des, b->result_code));
  // The check-in is judged by the top-level code alone; its body's result code is not looked at.
  if (checkin) return b;
  // IN_PROGRESS counts as success only for scan-pay, which passes accept_in_progress and then
  // marks the result for checking.
  if (b->body_result_code != "SUCCESS" && !(accept_in_progress && b->body_result_code == "IN_PROGRESS"))
    return Fail(GatewayError(b->body_error_code_des, b->body_result_code));
  // Reading the data can still fail after the gateway has acted. If a paid scan-pay answers with
  // total_free as a number, the caller gets an error together with a true mark. The mark is also
  // true after full success, so it means something only on a failure.
  acted = true;
  return b;
}

template <typename T>
Result<T> Data(const Business& b, const Members<T>& members, std::string_view operation) {
  auto r = Read(members, b.data);
  if (!r) log::Error("VopPayService." + std::string(operation) + " 调用出错", {log::Err(r.error().message)});
  return r;
}

}  // namespace

Json ToJson(const VopPayReqDTO& r) { return Write(PayReqMembers(), r); }
Json ToJson(const VopQueryReqDTO& r) { return Write(QueryReqMembers(), r); }
Json ToJson(const VopRefundReqDTO& r) { return Write(RefundReqMembers(), r); }
Json ToJson(const TerminalCheckinReqDTO& r) { return Write(CheckinReqMembers(), r); }
Json ToJson(const TicketCodeDTO& r) { return Write(TicketMembers(), r); }

// Rounding matters: 0.29 * 100.0 is 28.999999999999996 in a double, which truncation would turn
// into 28.
std::string FenText(double yuan) { return std::to_string(std::llround(yuan * 100.0)); }

std::string VopPayService::DefaultCaFile() { return VopRemoteService::DefaultCaFileForClients(); }

Result<VopPayResDTO> VopPayService::ScanPay(VopPayReqDTO request, std::string_view terminal_key,
                                            bool* may_have_acted) const {
  auto b = Call(*this, JoinUrl(url, "/api/spay/v1/scanpay"), ToJson(request), terminal_key, "ScanPay", false, true,
                may_have_acted);
  if (!b) return Fail(b.error());
  auto r = Data(*b, PayResMembers(), "ScanPay");
  // Taken from the body's code, not from its data. An IN_PROGRESS answer without data therefore
  // gives a record with empty fields and in_progress true.
  if (r) r->in_progress = b->body_result_code == "IN_PROGRESS";
  return r;
}

Result<VopQueryResDTO> VopPayService::Query(VopQueryReqDTO request, std::string_view terminal_key) const {
  auto b = Call(*this, JoinUrl(url, "/api/spay/v1/query"), ToJson(request), terminal_key, "Query", false, false);
  if (!b) return Fail(b.error());
  return Data(*b, QueryResMembers(), "Query");
}

Result<VopPayResDTO> VopPayService::Refund(VopRefundReqDTO request, std::string_view terminal_key,
                                           bool* may_have_acted) const {
  auto b = Call(*this, JoinUrl(url, "/api/spay/v1/refund"), ToJson(request), terminal_key, "Refund", false, false,
                may_have_acted);
  if (!b) return Fail(b.error());
  // in_progress keeps its default of false here; only ScanPay sets it.
  return Data(*b, PayResMembers(), "Refund");
}

Result<TerminalCheckinResDTO> VopPayService::TerminalCheckin(TerminalCheckinReqDTO checkin,
                                                             std::string_view sign_key) const {
  auto b = Call(*this, JoinUrl(url, "/api/terminal/checkin"), ToJson(checkin), sign_key, "TerminalCheckin", true,
                false);
  if (!b) return Fail(b.error());
  // A success answer without a body yields two empty strings, so the caller has to test the key
  // before storing or signing with it.
  return TerminalCheckinResDTO{b->terminal_sn, b->terminal_key};
}

Result<TicketCodeDataDTO> VopPayService::QueryECoupon(TicketCodeDTO ticket, std::string_view sign_key) const {
  auto b = Call(*this, JoinUrl(url, "/api/ticket/code/query"), ToJson(ticket), sign_key, "QueryECoupon", false,
                false);
  if (!b) return Fail(b.error());
  return Data(*b, TicketDataMembers(), "QueryECoupon");
}

Result<TicketCodeDataDTO> VopPayService::VerityECoupon(TicketCodeDTO ticket, std::string_view sign_key) const {
  // No path is joined on, so url must already be the complete verification address. A service
  // object set up with the base address for the other calls would post the ticket to that bare
  // address.
  auto b = Call(*this, url, ToJson(ticket), sign_key, "VerityECoupon", false, false);
  if (!b) return Fail(b.error());
  return Data(*b, TicketDataMembers(), "VerityECoupon");
}

Result<std::string> DecipherBaseUri(std::string_view stored, std::string_view app_secret) {
  // Reverses LegacyEncryStr under the same secret; an error from the hexadecimal, DES or GBK step
  // is passed on unchanged.
  return core::LegacyDecryStr(stored, app_secret);
}

}  // namespace spa::cloud
