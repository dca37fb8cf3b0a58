#pragma once
// VopPayService: the client of the chain's payment gateway (scan-pay, query, refund, terminal
// check-in, e-coupon query and verification). Every request is a JSON object signed under the
// terminal's key (or the check-in's or e-coupon's key); every answer is a BusinessResultDTO.
// Calls block up to the time-out: run them on the worker pool. Keys and signatures never
// reach a log line or an error text.
// An explicit refusal by the gateway (its result codes) is a Validation error with the
// gateway's text; a transport failure, an error status, a time-out or an unreadable answer is
// a Remote error. Scan-pay and refund also tell whether a failed call can have been acted on
// (the money may have moved): only when the request was sent and its answer was lost or
// could not be read.
#include <chrono>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/result.hpp"

namespace spa::cloud {

inline constexpr std::string_view kTypeConversionError = "类型转换错误";

struct VopPayReqDTO {
  std::string terminal_sn, client_order_sn, total_free, payway, dynamic_id, subject, operator_, description,
      good_detail, extended, reflect, notify_url, sign, type;
};
struct VopQueryReqDTO {
  std::string terminal_sn, client_order_sn, sn, client_shop_code, sign;
};
struct VopRefundReqDTO {
  std::string terminal_sn, client_order_sn, sn, client_shop_code, client_refund_sn, operator_, refund_free,
      extended, refund_reason, sign;
};
struct TerminalCheckinReqDTO {
  std::string device_id, os_info, terminal_sn, sign;
};
struct TicketCodeDTO {
  std::string ali_merchant_shop_id, client_shop_code, operator_, ticket_code, sign;
};

// Scan-pay and refund results.
struct VopPayResDTO {
  std::string sn, client_order_sn, total_free, trade_no, status, order_status, payway, sub_payway, subject,
      operator_, reflect, sign, finish_time, net_free;
  bool in_progress = false;  // scan-pay: the gateway answered IN_PROGRESS, the order needs checking
};
struct VopQueryResDTO {
  std::string client_order_sn, status, order_status, net_free, total_free, reflect, payway, sub_payway, sign;
};
struct TicketCodeDataDTO {
  std::string buyer_pay_amount, current_price, discount_amount, item_id, item_name, koubei_subsidy_amount,
      original_price, receipt_amount, request_id, ticket_code, ticket_trans_id, use_date, use_shop_id,
      use_shop_name;
};
struct TerminalCheckinResDTO {
  std::string terminal_sn, terminal_key;
};

// The wire form of each record, members in the gateway's order (every one sent).
Json ToJson(const VopPayReqDTO& r);
Json ToJson(const VopQueryReqDTO& r);
Json ToJson(const VopRefundReqDTO& r);
Json ToJson(const TerminalCheckinReqDTO& r);
Json ToJson(const TicketCodeDTO& r);

// Amount in yuan as whole fen, written as a decimal integer (0.29 -> "29").
std::string FenText(double yuan);

struct VopPayService {
  std::string url;  // the gateway's base address (deciphered); VerityECoupon posts to it unchanged
  std::string ca_file = DefaultCaFile();
  std::chrono::milliseconds timeout{15000};

  // The request's "sign" is filled here. may_have_acted, when given, is set on a failure:
  // false when the request certainly did not reach the gateway (no connection, unknown name,
  // TLS failure) or the gateway refused it (an HTTP error status, a result code other than
  // success); true when it was sent and the answer was lost, timed out or unreadable.
  Result<VopPayResDTO> ScanPay(VopPayReqDTO request, std::string_view terminal_key,
                               bool* may_have_acted = nullptr) const;
  Result<VopQueryResDTO> Query(VopQueryReqDTO request, std::string_view terminal_key) const;
  Result<VopPayResDTO> Refund(VopRefundReqDTO request, std::string_view terminal_key,
                              bool* may_have_acted = nullptr) const;
  Result<TerminalCheckinResDTO> TerminalCheckin(TerminalCheckinReqDTO checkin, std::string_view sign_key) const;
  Result<TicketCodeDataDTO> QueryECoupon(TicketCodeDTO ticket, std::string_view sign_key) const;
  Result<TicketCodeDataDTO> VerityECoupon(TicketCodeDTO ticket, std::string_view sign_key) const;

  static std::string DefaultCaFile();
};

// The gateway's base address from the shop's enciphered parameter VopPayBaseURI.
Result<std::string> DecipherBaseUri(std::string_view stored, std::string_view app_secret);

}  // namespace spa::cloud
