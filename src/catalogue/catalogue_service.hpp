#pragma once
// Read-only catalogue lookups for terminals: goods lists with their commission type, the
// second-screen pictures and the in-room device technician list.
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/record_doc.hpp"
#include "core/result.hpp"
#include "store/database.hpp"
#include "store/tables/catalogue.hpp"
#include "store/tables/bill.hpp"

namespace spa::catalogue {

// The commission type of a goods from the templates (in their order): 0 when a template is
// for a headship of type 0, 1 when all are for other headships, 2 without a template.
int CommissionType(const std::string& goods_id, const std::vector<store::GoodsDeductTech>& deducts);
void FillCommissionTypes(std::vector<store::GoodsDTO>& goods, const std::vector<store::GoodsDeductTech>& deducts);

// The shop's tea categories (the queue parameter DefaultTeaType).
Result<std::vector<store::GoodsType1>> GetTeaGoodsTypes(store::Db db, const std::string& shop_id);

// Body of the goods-by-menu lookups.
struct SearchDTO {
  std::string shop_id;
  std::vector<std::string> search_val;
};
Result<SearchDTO> ReadSearch(std::string_view body);
const core::RecordDoc& SearchDoc();

// The touch-screen goods of the menu kinds, each with its commission type.
Result<std::vector<store::GoodsDTO>> GetGoodsByCategory(store::Db db, const SearchDTO& search);
// The goods the shop sells: goods_type "1" those outside the shop's tea category (with their
// commission type), anything else the tea goods (type 0).
Result<std::vector<store::GoodsDTO>> GetAllGoodsByShopID(store::Db db, const std::string& shop_id,
                                                         const std::string& goods_type);

// A picture of the customer-facing second screen.
struct ExpansionScreenImageDTO {
  std::string base64;
  std::string name;
  std::string category;
};
Json ToJson(const std::vector<ExpansionScreenImageDTO>& images);
const core::RecordDoc& ExpansionScreenImageDoc();
// The pictures of the folder: .png and .jpeg files (either case) directly in it (no
// category) and in its sub-folders named after a category, in name order. Nothing outside
// the folder is ever read, through links neither; an unreadable folder lists nothing.
std::vector<ExpansionScreenImageDTO> ListExpansionImages(const std::filesystem::path& folder);
// The picture folder: "图片" beside the running executable.
Result<std::filesystem::path> PictureFolder();

// Persons served in the current business day, of checked-out and of open bills: kind "0"
// picks the checked-out bills by opening time, any other kind by checkout time.
Result<store::ShopCount> GetShopCount(store::Db db, const std::string& shop_id, const std::string& kind);

// The in-room devices' room list: rooms (not seats) by show id, each with its place from 0.
Result<Json> GetZ8RoomByShop(store::Db db, const std::string& shop_id);
const core::RecordDoc& Z8RoomDoc();
// Their seat list: seats by room type, then show id; the place counts from 0 within a room type.
Result<Json> GetZ8SeatByShop(store::Db db, const std::string& shop_id);
const core::RecordDoc& Z8SeatDoc();
// Every hand brand of the shop, hidden ones too: {"id","state","cardId","showId"}.
Result<Json> GetAllHandBrandsByShop(store::Db db, const std::string& shop_id);
const core::RecordDoc& Z8HandBrandDoc();

// {"checkoutAmount", "noCheckoutAmount"}.
Json ToJson(const store::ShopCount& c);
const core::RecordDoc& ShopCountDoc();

// Staff who have not left and carry a card, as the in-room devices list them.
Result<Json> GetAllWorkerForZ8(store::Db db);
const core::RecordDoc& Z8WorkerDoc();

}  // namespace spa::catalogue
