#include "cloud/member.hpp"

#include "app/log.hpp"
#include "cloud/remote.hpp"
#include "cloud/transfer.hpp"

namespace spa::cloud {
namespace {

constexpr std::string_view kDecodeError = "云端答复格式有误";

VopRemoteService Remote(const DavoziService& s, std::string_view path) {
  VopRemoteService r;
  r.url = JoinUrl(s.url, path);
  r.token = s.token;
  r.ca_file = s.ca_file;
  r.timeout = s.timeout;
  return r;
}

// The answer as JSON; the error never quotes the body (it may hold a member's password).
Result<Json> ParseAnswer(const std::string& body) {
  Json j = Json::parse(body, nullptr, false);
  if (j.is_discarded()) return Fail(Error::Remote(std::string(kDecodeError)));
  return j;
}

template <typename T>
Result<T> Decode(const std::string& body, Result<T> (*read)(const Json&)) {
  auto j = ParseAnswer(body);
  if (!j) return Fail(j.error());
  return read(*j);
}

template <typename T>
Result<T> Logged(Result<T> r, std::string_view message) {
  if (!r) log::Error(message, {log::Err(r.error().message)});
  return r;
}

constexpr std::string_view kGetClientMsg = "DavoziService.GetClientByID 调用出错";
constexpr std::string_view kPrePayCardMsg = "DavoziService.PrePayByCard 调用出错";
constexpr std::string_view kMoneyLogMsg = "DavoziService.GetMoneyLogByID 调用出错";
constexpr std::string_view kTicketMsg = "DavoziService.PrePayByTicket 调用出错";
constexpr std::string_view kTicketBySnMsg = "DavoziService.GetTicketBySnID 调用出错";
constexpr std::string_view kCreditMsg = "DavoziService.PrePayByCredit 调用出错";
constexpr std::string_view kUpdateCheckOutMsg = "DavoziService.UpdateCheckOut 调用出错";
constexpr std::string_view kUpdateCheckOutDecodeMsg = "调用DavoziService.UpdateCheckOut 后转换DTO出错";
constexpr std::string_view kConsumeRecordMsg = "DavoziService.GetConsumeRecord 调用出错";
constexpr std::string_view kConsumeRecordDecodeMsg = "调用DavoziService.GetConsumeRecord 后转换DTO出错";

Result<void> PostIgnoring(const DavoziService& s, std::string_view path, const Json& body, std::string_view msg) {
  auto r = Remote(s, path).Post(body.dump());
  if (!r) {
    log::Error(msg, {log::Err(r.error().message)});
    return Fail(r.error());
  }
  return {};
}

template <typename T>
Result<T> PostDecoding(const DavoziService& s, std::string_view path, const Json& body, std::string_view msg,
                       Result<T> (*read)(const Json&)) {
  auto r = Remote(s, path).Post(body.dump());
  if (!r) return Logged<T>(Fail(r.error()), msg);
  return Logged(Decode(*r, read), msg);
}

template <typename T>
Result<T> GetDecoding(const DavoziService& s, std::string_view path, std::string_view msg,
                      Result<T> (*read)(const Json&)) {
  auto r = Remote(s, path).Get();
  if (!r) return Logged<T>(Fail(r.error()), msg);
  return Logged(Decode(*r, read), msg);
}

Result<std::vector<TicketDTO>> TicketListFromJson(const Json& j) {
  if (!j.is_array()) return Fail(Error::Remote(std::string(kDecodeError)));
  std::vector<TicketDTO> out;
  for (const auto& e : j) {
    auto t = TicketFromJson(e);
    if (!t) return Fail(t.error());
    out.push_back(std::move(*t));
  }
  return out;
}

bool NoBody(const std::string& body) {
  return body.find_first_not_of(" \t\r\n") == std::string::npos || body == "null";
}

}  // namespace

std::string JoinUrl(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  std::string out(base);
  out += '/';
  out += path;
  return out;
}

std::string PathSegment(std::string_view id) {
  if (id == "." || id == "..") return std::string(id == "." ? "%2E" : "%2E%2E");
  return EscapeQueryValue(id);
}

std::string DavoziService::VopRemoteServiceCaFile() { return VopRemoteService::DefaultCaFileForClients(); }

Result<ClientDTO> DavoziService::GetClientByID(const std::string& client_id) const {
  return GetDecoding(*this, "/v2/client/v/" + PathSegment(client_id), kGetClientMsg, &ClientFromJson);
}

Result<void> DavoziService::PrePayByCard(const ClientPrePayDTO& dto) const {
  return PostIgnoring(*this, "/v2/client/prepay", ToJson(dto), kPrePayCardMsg);
}

Result<void> DavoziService::CancelPrePayByCard(const ClientPrePayDTO& dto) const {
  return PostIgnoring(*this, "/v2/client/cancel-prepay", ToJson(dto), kPrePayCardMsg);
}

Result<MoneyLogDTO> DavoziService::GetMoneyLogByID(const std::string& id) const {
  return GetDecoding(*this, "/mercury/money-log/" + PathSegment(id), kMoneyLogMsg, &MoneyLogFromJson);
}

Result<TicketDTO> DavoziService::PrePayByTicket(const TicketPrePayDTO& dto) const {
  return PostDecoding(*this, "/ticket/prepay", ToJson(dto), kTicketMsg, &TicketFromJson);
}

Result<TicketDTO> DavoziService::CancelPrePayByTicket(const std::string& sn_id,
                                                      const std::string& package_ticket_issuing_id,
                                                      const std::string& shop_id, const std::string& user_id) const {
  TicketPrePayDTO dto{sn_id, package_ticket_issuing_id, shop_id, user_id};
  return PostDecoding(*this, "/ticket/cancel-prepay", ToJson(dto), kTicketMsg, &TicketFromJson);
}

Result<TicketDTO> DavoziService::PrePayByPackageTicket(const TicketPrePayDTO& dto) const {
  return PostDecoding(*this, "/ticket/package/prepay", ToJson(dto), kTicketMsg, &TicketFromJson);
}

Result<TicketDTO> DavoziService::GetTicketBySnID(const std::string& sn_id) const {
  return GetDecoding(*this, "/ticket/sn_id/" + PathSegment(sn_id), kTicketBySnMsg, &TicketFromJson);
}

Result<std::vector<TicketDTO>> DavoziService::PrePayByBatchTicket(const std::vector<TicketPrePayDTO>& list) const {
  Json body = Json::array();
  for (const auto& t : list) body.push_back(ToJson(t));
  return PostDecoding(*this, "/ticket/batch/prepay", body, kTicketMsg, &TicketListFromJson);
}

Result<CreditInfoDTO> DavoziService::PrePayByCredit(const CreditPrePayDTO& dto) const {
  return PostDecoding(*this, "/hang-up", ToJson(dto), kCreditMsg, &CreditInfoFromJson);
}

Result<void> DavoziService::CancelPrePayByCredit(const CreditPrePayDTO& dto) const {
  CreditPrePayDTO cancel;
  cancel.id = dto.id;
  cancel.shop_id = dto.shop_id;
  cancel.user_id = dto.user_id;
  return PostIgnoring(*this, "/hang-up/cancel", ToJson(cancel), kTicketMsg);
}

Result<CheckOutEntryDTO> DavoziService::UpdateCheckOut(const std::string& checkout_id, const std::string& user_id,
                                                       const std::string& tenant_id, const std::string& shop_code,
                                                       const std::string& shop_id, const std::string& token) const {
  UpdateCheckOutDTO dto{checkout_id, user_id, tenant_id, shop_code, shop_id, token};
  auto r = Remote(*this, "/check-out/update").Post(ToJson(dto).dump());
  if (!r) {
    log::Error(kUpdateCheckOutMsg, {log::Err(r.error().message)});
    return Fail(r.error());
  }
  if (NoBody(*r)) return Fail(Error::NotFound(std::string(kCheckOutNotFound)));
  return Logged(Decode(*r, &CheckOutEntryFromJson), kUpdateCheckOutDecodeMsg);
}

Result<ConsumeRecordDTO> DavoziService::GetConsumeRecord(const std::string& consume_id) const {
  auto r = Remote(*this, "consume/" + PathSegment(consume_id)).Get();
  if (!r) return Logged<ConsumeRecordDTO>(Fail(r.error()), kConsumeRecordMsg);
  if (NoBody(*r)) return Fail(Error::NotFound(std::string(kConsumeRecordNotFound)));
  return Logged(Decode(*r, &ConsumeRecordFromJson), kConsumeRecordDecodeMsg);
}

Result<void> DavoziService::UpdateConsumeRecord(const ConsumeRecordDTO& dto) const {
  return PostIgnoring(*this, "/consume/update", ToJson(dto), kUpdateCheckOutMsg);
}

Result<SupplementInfoDTO> DavoziService::CheckClientSupplement(const AddSupplementDTO& dto) const {
  auto r = Remote(*this, "v2/supplement/check").Post(ToJson(dto).dump());
  if (!r) return Fail(r.error());
  return Logged(Decode(*r, &SupplementInfoFromJson), kConsumeRecordDecodeMsg);
}

Result<void> DavoziService::AddByOfflineSystem(const AddSupplementDTO& dto) const {
  auto r = Remote(*this, "v2/supplement/add").Post(ToJson(dto).dump());
  if (!r) return Fail(r.error());
  return {};
}

}  // namespace spa::cloud
