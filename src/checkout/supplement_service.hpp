#pragma once
// Member card recharges: a recharge is kept here (T_TEMP_SUPPLEMENT with its payments,
// technicians and gift tickets) until it is paid and confirmed, then booked at the chain's
// cloud, which holds the card's balance, and removed here.
//
// Calls to the cloud and to the payment gateway never run inside a database transaction, and
// keys are drawn before a transaction begins. Confirming is safe to repeat: the cloud gets the
// recharge's own id as the order id, and once it has accepted the recharge the row is marked
// booked (F_TRADENO), so a repeat after a failed clean-up only finishes the clean-up. A booked
// recharge can no longer be changed, paid, refunded or deleted.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/member_records.hpp"
#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/supplement.hpp"

namespace spa::checkout {

class OnlinePayWatcher;
struct OrderRelease;

inline constexpr std::string_view kSupplementMissing = "充值订单不存在";
inline constexpr std::string_view kSupplementNoID = "未传入充值主键";
inline constexpr std::string_view kSupplementBadTickets = "含有错误套票信息";
inline constexpr std::string_view kSupplementBadWorkers = "含有错误员工工号";
inline constexpr std::string_view kSupplementDeleted = "删除成功";
inline constexpr std::string_view kSupplementNotPaid = "充值款项未付清，不能确认充值";
inline constexpr std::string_view kSupplementBooked = "该充值已在云端入账，请重新确认以完成";
inline constexpr std::string_view kSupplementCleanupFailed = "充值已入账，本地记录清理失败，请重新确认";
inline constexpr std::string_view kSupplementPaymentMissing = "该付款记录不存在";

// Payment operations on a recharge.
inline constexpr int kSupplementPayGeneral = 0;
inline constexpr int kSupplementPayOnline = 10;

struct SupplementPayDTO {
  std::string payment_type;
  int operation_type = 0;
  double money = 0;
  std::string supplement_id, terminal_key, dynamic_id, terminal_sn, user_id, shop_id;
};

struct DeleteSupplementDTO {
  std::string supplement_id, user_id, shop_id, terminal_sn, terminal_key;
};

struct DeleteSupplementPayDTO {
  std::string id, user_id, shop_id, terminal_sn, terminal_key;
};

struct ConfirmSupplementDTO {
  std::string supplement_id, tenant_id, shop_code, user_id, token;
};

// Reading the bodies: nullopt when a member has the wrong kind.
std::optional<SupplementPayDTO> ReadSupplementPayDTO(const Json& body);
std::optional<DeleteSupplementDTO> ReadDeleteSupplementDTO(const Json& body);
std::optional<DeleteSupplementPayDTO> ReadDeleteSupplementPayDTO(const Json& body);
std::optional<ConfirmSupplementDTO> ReadConfirmSupplementDTO(const Json& body);
// The records' descriptions, for the API reference.
const core::RecordDoc& SupplementPayDoc();
const core::RecordDoc& DeleteSupplementDoc();
const core::RecordDoc& DeleteSupplementPayDoc();
const core::RecordDoc& ConfirmSupplementDoc();
// A pending recharge as listed (UnfinishedSupplement, GetSupplement).
const core::RecordDoc& PendingSupplementDoc();

// ---- pure rules ----

// A number written with two decimals and read back.
double RoundTwo(double v);
// A technician's share of a recharge: the card type's deduct rate (in percent) and the
// deduct for the technician's money factor (in percent) of the money.
struct SupplementDeduct {
  double deduct_factor = 0;
  double deduct = 0;
};
SupplementDeduct TechnicianDeduct(float card_deduct, double money, double money_factor);

// Payments of the same kind merged (money added, the first row kept), kinds in order of first
// appearance, and the kinds as one text, each followed by ";".
struct MergedPayments {
  std::vector<store::TempSupplementPayment> payments;
  std::string types;
};
MergedPayments MergePayments(const std::vector<store::TempSupplementPayment>& effective);

// Whether the effective payments cover the money paid now (the amount less the arrears),
// compared in whole fen.
bool PaymentsCover(const std::vector<store::TempSupplementPayment>& effective, double fact_money);

// The technicians' shares as sent to the cloud: "showId:moneyFactor%:deduct;" each.
struct WorkerShare {
  std::string show_id;
  double money_factor = 0;
  double deduct = 0;
};
std::string EmployeeInfo(const std::vector<WorkerShare>& shares);

// A payment as terminals read it.
Json SupplementPaymentJson(const store::TempSupplementPayment& p);

// ---- the service ----

class SupplementService {
 public:
  SupplementService(std::shared_ptr<store::Database> pool, std::shared_ptr<OnlinePayWatcher> watcher)
      : pool_(std::move(pool)), watcher_(std::move(watcher)) {}

  // Returns the request with its new supplementId.
  Result<cloud::AddSupplementDTO> AddSupplement(cloud::AddSupplementDTO d);
  Result<void> UpdateSupplement(const cloud::AddSupplementDTO& d);
  // Refunds and removes the online payments one by one, then the rest in one transaction.
  Result<void> DeleteSupplement(const DeleteSupplementDTO& d);
  // The recharge's effective payments afterwards.
  Result<std::vector<store::TempSupplementPayment>> AppendSupplementPay(const SupplementPayDTO& d);
  Result<std::vector<store::TempSupplementPayment>> CancelSupplementPay(const DeleteSupplementPayDTO& d);
  Result<void> ConfirmSupplement(const ConfirmSupplementDTO& d);
  // The shop's pending recharges (or one), with the members as the cloud holds them.
  Result<Json> UnfinishedSupplement(const std::string& shop_id, const std::string& token);
  Result<Json> GetSupplement(const std::string& supplement_id, const std::string& token);

 private:
  struct Checked {
    cloud::SupplementInfoDTO info;
    std::vector<store::TempSupplementWorker> workers;  // with keys and deducts
    std::vector<store::TempSupplementTicket> tickets;  // with keys
  };
  // The cloud's check, the gift tickets' types and the technicians; draws the keys of the rows.
  Result<Checked> Check(const cloud::AddSupplementDTO& d);
  Result<void> Write(const cloud::AddSupplementDTO& d, const std::string& id, const Checked& c, bool replace);
  // The pending recharge, refused when it is missing or already booked.
  Result<store::TempSupplement> Pending(const std::string& id);
  // Queries an online payment's order and refunds it when paid; in progress is refused.
  Result<OrderRelease> RefundOnline(const store::TempSupplementPayment& p, const std::string& shop_id,
                                    const std::string& user_id, const std::string& terminal_sn,
                                    const std::string& terminal_key);
  // After the payment's row is gone: its order stops being followed when it had a final answer.
  void ReleasedOnline(const std::string& order_id, const OrderRelease& release);
  Result<std::vector<store::TempSupplementPayment>> Effective(const std::string& supplement_id);
  Result<Json> List(const std::vector<store::TempSupplement>& rows, const std::string& token);

  std::shared_ptr<store::Database> pool_;
  std::shared_ptr<OnlinePayWatcher> watcher_;
};

}  // namespace spa::checkout
