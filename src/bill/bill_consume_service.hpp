#pragma once
// Bill items (T_CONSUME): the new items of an opened bill with their technicians, the times
// of changed items, and the front-desk operations on one item: start (起钟) and end (下钟)
// times, return (退消费), free (赠送) and its cancellation, goods change (换项目) and
// quantity change (改数量).
//
// The bill opening calls AddConsume and ModifyConsumerWithClock on its own change set and
// writes it with SaveBill; ModifyConsume is a whole operation of its own.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bill/bill_consume_worker_service.hpp"
#include "bill/bill_save_service.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/bill_records.hpp"
#include "store/tables/catalogue.hpp"

namespace spa::bill {

inline constexpr const char* kSettledBill = "已结账单不能进行此操作";
inline constexpr const char* kPreSettledBill = "预结账单不能进行此操作";
inline constexpr const char* kReturnedTwice = "同一项目不允许多次退消费操作";
inline constexpr const char* kAlreadyFree = "已赠送项目，不能进行赠送操作";
inline constexpr const char* kNotFree = "非赠送项目，不能进行取消赠送操作";
inline constexpr const char* kNoNewGoods = "替换项目编号不能为空";
inline constexpr const char* kSameGoods = "同一项目不用更换";
inline constexpr const char* kInvalidOperation = "参数不正确";

// Operation types of an item operation.
enum ConsumeOperation : int {
  kModifyStartTime = 0,
  kModifyEndTime = 1,
  kBackConsumption = 2,
  kPresent = 3,
  kCancelPresent = 4,
  kChangeGoods = 5,
  kModifyAmount = 6,
};

// One item operation.
struct BillConsumeDTO {
  std::string ConsumeID;
  std::string ReceiveID;
  int Version = 0;  // not compared
  int OperationType = 0;
  std::string OperationValue;
  int ExtendOperationType = 0;
  std::string ExtendOperationValue;
  std::string UserID;
  std::string ShopID;
  std::string ExtendWorkerID;  // operator name for the change log instead of UserID
};

// Whether the type is one of the operations above.
bool IsConsumeOperation(int type);
// The change-log operation of a type ("录单-起钟", ...); empty for an unknown type.
std::string ConsumeOperationName(int type);
// A quantity in the shortest exponent form: 1 -> "1E+00", 2.5 -> "2.5E+00".
std::string AmountText(double v);
// The item row of a new entry of goods (prices, sums, rebates, state; start time when the
// entry's text is a valid time).
store::Consume NewConsumeRow(const store::ConsumeDTO& entry, const std::string& id, const std::string& receive_id,
                             const store::Goods& goods, const std::string& user_id, const core::Datetime& now);
// The bill check of every item operation: refuses a settled bill, then a pre-settled one.
Result<void> CheckBillOpen(const store::Receive& bill);

class BillConsumeService {
 public:
  struct Hooks {
    // Change notice after a commit (flags of messaging::NoticeUpdateByBill).
    std::function<void(const std::string& shop_id, int flags)> notice;
    // Runs work beside the caller (the worker pool).
    std::function<void(std::function<void()>)> spawn;
  };
  BillConsumeService(std::shared_ptr<store::Database> db, std::shared_ptr<BillConsumeWorkerService> workers,
                     Hooks hooks);

  // The new items of rq.consumes (keys drawn, written back into the entries' id and
  // receiveId) with the clocks of their technicians, added to set. No technician step is
  // needed afterwards. A failed key or goods read ends the call before anything is written.
  Result<void> AddConsume(store::ReceiveDTO& rq, BillAssistDTO& set);
  // The start and end times (and delay) of rq.modifyConsumes onto items of set (read when
  // the set does not hold them yet).
  Result<void> ModifyConsumerWithClock(const store::ReceiveDTO& rq, BillAssistDTO& set);
  // One item operation: checks, writes and the change-log row in one transaction, then the
  // change notice and, for a return, the cancellation announcement of its technicians.
  Result<void> ModifyConsume(const BillConsumeDTO& dto);

  // The bill check: reads the bill, refuses a settled or pre-settled one, else puts it in set.
  Result<void> CscadeReceive(const BillConsumeDTO& dto, BillAssistDTO& set);

  // The steps; each returns the change-log remark and adds the changed item to set.
  Result<std::string> ModifyStartTime(const BillConsumeDTO& dto, BillAssistDTO& set);
  Result<std::string> ModifyEndTime(const BillConsumeDTO& dto, BillAssistDTO& set);
  Result<std::string> BackConsumption(const BillConsumeDTO& dto, BillAssistDTO& set);
  Result<std::string> Present(const BillConsumeDTO& dto, BillAssistDTO& set);
  Result<std::string> CancelPresent(const BillConsumeDTO& dto, BillAssistDTO& set);
  // The change-log operation gets "-起钟" or "-下钟" appended when a time comes with it.
  Result<std::string> ChangeGoods(const BillConsumeDTO& dto, BillAssistDTO& set, std::string& operation);
  Result<std::string> ModifyAmount(const BillConsumeDTO& dto, BillAssistDTO& set);

 private:
  Result<std::string> ModifyTime(const BillConsumeDTO& dto, BillAssistDTO& set, bool start);
  Result<std::string> SetPresent(const BillConsumeDTO& dto, BillAssistDTO& set, bool present);

  store::Database& db_;
  std::shared_ptr<store::Database> owner_;
  std::shared_ptr<BillConsumeWorkerService> workers_;
  Hooks hooks_;
};

}  // namespace spa::bill
