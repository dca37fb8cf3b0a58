#pragma once
// DavoziService: the client of the chain's membership service (member cards, tickets,
// credit accounts, settled bills, recharges). One operation per remote call, each over
// VopRemoteService; calls block up to its time-out, so run them on the worker pool.
// Failures come back as errors whose texts terminals show; the terminal's token and the
// member's password never reach a log line or an error text.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/member_records.hpp"
#include "core/result.hpp"

namespace spa::cloud {

inline constexpr std::string_view kCheckOutNotFound = "未找到对应结帐单";
inline constexpr std::string_view kConsumeRecordNotFound = "未找到对应消费信息";

// base + "/" + path with exactly one "/" between them, whatever either side holds.
std::string JoinUrl(std::string_view base, std::string_view path);
// An identifier as one path segment: percent-encoded, so it cannot add segments, a query
// or a dot segment to the address.
std::string PathSegment(std::string_view id);

struct DavoziService {
  std::string url;    // the service's base address: the shop parameter OnlineMemberServiceURI
  std::string token;  // the terminal's cloud token, sent as "Authorization"; never logged
  std::string ca_file = VopRemoteServiceCaFile();
  std::chrono::milliseconds timeout{15000};

  Result<ClientDTO> GetClientByID(const std::string& client_id) const;
  // Success: the card was debited under the money-log id.
  Result<void> PrePayByCard(const ClientPrePayDTO& dto) const;
  // Success: the amount went back to the card under the refund's money-log id.
  Result<void> CancelPrePayByCard(const ClientPrePayDTO& dto) const;
  // An empty id in the answer: the cloud has no booking with that money-log id.
  Result<MoneyLogDTO> GetMoneyLogByID(const std::string& id) const;
  Result<TicketDTO> PrePayByTicket(const TicketPrePayDTO& dto) const;
  Result<TicketDTO> CancelPrePayByTicket(const std::string& sn_id, const std::string& package_ticket_issuing_id,
                                         const std::string& shop_id, const std::string& user_id) const;
  Result<TicketDTO> PrePayByPackageTicket(const TicketPrePayDTO& dto) const;
  Result<TicketDTO> GetTicketBySnID(const std::string& sn_id) const;
  Result<std::vector<TicketDTO>> PrePayByBatchTicket(const std::vector<TicketPrePayDTO>& list) const;
  Result<CreditInfoDTO> PrePayByCredit(const CreditPrePayDTO& dto) const;
  // Sends the credit record's id, shop and user.
  Result<void> CancelPrePayByCredit(const CreditPrePayDTO& dto) const;
  Result<CheckOutEntryDTO> UpdateCheckOut(const std::string& checkout_id, const std::string& user_id,
                                          const std::string& tenant_id, const std::string& shop_code,
                                          const std::string& shop_id, const std::string& token) const;
  Result<ConsumeRecordDTO> GetConsumeRecord(const std::string& consume_id) const;
  // The cloud's refusal comes back to the caller: a change it did not take is not a success.
  Result<void> UpdateConsumeRecord(const ConsumeRecordDTO& dto) const;
  Result<SupplementInfoDTO> CheckClientSupplement(const AddSupplementDTO& dto) const;
  Result<void> AddByOfflineSystem(const AddSupplementDTO& dto) const;

  static std::string VopRemoteServiceCaFile();
};

}  // namespace spa::cloud
