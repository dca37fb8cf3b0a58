#pragma once
// Read-only answers about open bills: the detail of the bills of a room, hand brand, group or
// one bill (items with their technicians and payment marks, free items, tea lines), the
// search, the list of open bills with their consumption, and the hand brands with the open
// bill each one holds. Nothing here writes.
#include <string>
#include <vector>

#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/bill.hpp"
#include "store/tables/bill_records.hpp"
#include "store/tables/checkout.hpp"
#include "store/tables/member.hpp"

namespace spa::bill {

// Everything the detail is built from, as read (each list in the order read).
struct AppointConsumeReads {
  std::vector<store::AppointReceive> receives;
  std::vector<store::AppointConsume> consumes;
  std::vector<store::AppointGratistConsume> gratist_consumes;
  std::vector<store::AppointConsumeWorker> consume_workers;
  std::vector<std::string> tea_type_ids;  // the shop's tea categories
  std::vector<store::GoodsDeductDetailExtend> deducts;
  std::vector<store::ProPaymentList> payments;
};

// The bill part of an answer (the summary).
store::ReceiveDTO GetReceiveDTO(const store::AppointReceive& r);
// An item's commission kind: 2 without a template for its goods, 1 when a template is for a
// headship of a type other than 0, else 0.
int ConsumeDeductType(const std::string& goods_id, const std::vector<store::GoodsDeductDetailExtend>& deducts);
// The payment mark of an item: the last of its ticket (kind 4) or item-free (kind 9) lines
// decides; pay_type 3 for a package ticket, 2 for another ticket, 1 given free, else 0.
struct ConsumePayMark {
  int pay_type = 0;
  std::string pay_id;
};
ConsumePayMark GetConsumePayMark(const std::string& consume_id, const std::vector<store::ProPaymentList>& payments);
// The detail: each bill with its items (and their technicians), free items and tea lines.
std::vector<store::ReceiveDTO> BuildAppointConsume(const AppointConsumeReads& reads);

// Key types of the detail: "ReceiveId", "RoomShowId", "RoomId", "HandBrandId", "GroupId",
// "All"; any other gives every open bill of the shop. Failed reads give empty lists.
std::vector<store::ReceiveDTO> GetAppointConsume(store::Db db, const std::string& shop_id, const std::string& key_type,
                                                 const std::string& key_value);
// Summaries of the open bills whose hand brand number, room number, hand brand chip or group
// contains the value; a failed read gives none.
std::vector<store::ReceiveDTO> SearchAppointReceive(store::Db db, const std::string& shop_id, const std::string& value);
// Summaries of every open bill of the shop with its consumption (sum of the items' old sums).
Result<std::vector<store::ReceiveDTO>> GetAppointReceiveByShopID(store::Db db, const std::string& shop_id);

// A hand brand with the open bill holding it.
struct HandBrandDTO {
  std::string id;
  std::string state;
  std::string card_id;
  std::string show_id;
  std::string group_id;
  std::string shop_id;
  std::string receive_id;
  int version = 0;
};
// The shop's visible hand brands, each with the first open bill (by bill key) holding it.
Result<std::vector<HandBrandDTO>> GetHandBrandAll(store::Db db, const std::string& shop_id);

}  // namespace spa::bill
