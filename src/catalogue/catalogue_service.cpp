#include "catalogue/catalogue_service.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/log.hpp"
#include "app/self_file.hpp"
#include "core/codec.hpp"
#include "core/timeofday.hpp"
#include "queue/queue_parameter.hpp"
#include "store/system_parameter.hpp"
#include "store/tables/room.hpp"
#include "store/tables/staff.hpp"
#include "store/tables/system.hpp"

namespace spa::catalogue {

namespace fs = std::filesystem;

int CommissionType(const std::string& goods_id, const std::vector<store::GoodsDeductTech>& deducts) {
  int type = 2;
  for (const auto& d : deducts) {
    if (d.goods_id != goods_id) continue;
    if (d.type == 0) return 0;
    type = 1;
  }
  return type;
}

void FillCommissionTypes(std::vector<store::GoodsDTO>& goods, const std::vector<store::GoodsDeductTech>& deducts) {
  for (auto& g : goods) g.type = CommissionType(g.id, deducts);
}

Result<std::vector<store::GoodsType1>> GetTeaGoodsTypes(store::Db db, const std::string& shop_id) {
  return store::GetGoodsType(db, queue::LoadQueueParameter(db, shop_id).default_tea_type);
}

Result<SearchDTO> ReadSearch(std::string_view body) {
  auto j = Json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fail(Error::Validation("请检查参数"));
  SearchDTO s;
  if (auto it = j.find("shopId"); it != j.end() && !it->is_null()) {
    if (!it->is_string()) return Fail(Error::Validation("请检查参数"));
    s.shop_id = it->get<std::string>();
  }
  if (auto it = j.find("searchVal"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return Fail(Error::Validation("请检查参数"));
    for (const auto& v : *it) {
      if (!v.is_string()) return Fail(Error::Validation("请检查参数"));
      s.search_val.push_back(v.get<std::string>());
    }
  }
  return s;
}

Result<std::vector<store::GoodsDTO>> GetGoodsByCategory(store::Db db, const SearchDTO& search) {
  auto goods = store::GetAllByCategory(db, search.shop_id, search.search_val);
  if (!goods) return Fail(goods.error());
  auto deducts = store::GetGoodsDeducts(db);
  if (!deducts) return Fail(deducts.error());
  FillCommissionTypes(*goods, *deducts);
  return goods;
}

Result<std::vector<store::GoodsDTO>> GetAllGoodsByShopID(store::Db db, const std::string& shop_id,
                                                         const std::string& goods_type) {
  auto para = queue::LoadQueueParameter(db, shop_id);
  auto goods = store::GetAllGoodsByShopID(db, shop_id, goods_type, para.default_tea_type);
  if (!goods) return Fail(goods.error());
  if (goods_type != "1") return goods;  // type stays 0
  auto deducts = store::GetGoodsDeducts(db);
  if (!deducts) return Fail(deducts.error());
  FillCommissionTypes(*goods, *deducts);
  return goods;
}

Json ToJson(const std::vector<ExpansionScreenImageDTO>& images) {
  Json j = Json::array();
  for (const auto& i : images) j.push_back(Json{{"base64", i.base64}, {"name", i.name}, {"category", i.category}});
  return j;
}

namespace {

std::string CategoryOf(const std::string& folder_name) {
  if (folder_name == "大广告图") return "big";
  if (folder_name == "横广告图") return "horizontal";
  if (folder_name == "竖广告图") return "vertical";
  if (folder_name == "客户图标") return "icon";
  return "";
}

bool IsPicture(const fs::path& p) {
  auto ext = p.extension().string();
  return ext == ".png" || ext == ".PNG" || ext == ".jpeg" || ext == ".JPEG";
}

// True when p, with every link resolved, lies inside root (already canonical).
bool Inside(const fs::path& root, const fs::path& p) {
  std::error_code ec;
  auto real = fs::canonical(p, ec);
  if (ec) return false;
  auto r = root.begin();
  auto q = real.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == real.end() || *q != *r) return false;
  return true;
}

void ListFolder(const fs::path& root, const fs::path& folder, const std::string& category, int depth,
                std::vector<ExpansionScreenImageDTO>& out) {
  if (depth > 8) return;  // category folders nested deeper than any shop keeps them
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) {
    log::Warn("picture folder unreadable", {log::F("folder", folder.string()), log::Err(ec.message())});
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
  for (const auto& e : entries) {
    std::string name = e.path().filename().string();
    if (!Inside(root, e.path())) continue;
    if (e.is_directory(ec)) {
      std::string sub = CategoryOf(name);
      if (!sub.empty()) ListFolder(root, e.path(), sub, depth + 1, out);
      continue;
    }
    if (!e.is_regular_file(ec) || !IsPicture(e.path())) continue;
    std::ifstream in(e.path(), std::ios::binary);
    if (!in) continue;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) continue;
    out.push_back({core::Base64Encode(bytes), name, category});
  }
}

}  // namespace

std::vector<ExpansionScreenImageDTO> ListExpansionImages(const fs::path& folder) {
  std::vector<ExpansionScreenImageDTO> out;
  std::error_code ec;
  auto root = fs::canonical(folder, ec);
  if (ec) return out;
  ListFolder(root, root, "", 0, out);
  return out;
}

Result<fs::path> PictureFolder() {
  auto exe = app::ExecutablePath();
  if (!exe) return Fail(exe.error());
  return exe->parent_path() / "图片";
}

Json ToJson(const store::ShopCount& c) {
  return Json{{"checkoutAmount", c.checked_out}, {"noCheckoutAmount", c.open}};
}

Result<store::ShopCount> GetShopCount(store::Db db, const std::string& shop_id, const std::string& kind) {
  auto rows = store::GetAllSystem(db);
  auto para = rows ? store::InitSystemParameter(*rows) : store::CurrentSystemParameter();
  auto [start, end] = core::GetBussinessDateTime(para.business_start_time, para.business_end_time);
  auto from = core::Datetime::Parse(start);
  auto to = core::Datetime::Parse(end);
  if (!from) return Fail(from.error());
  if (!to) return Fail(to.error());
  if (kind == "0") return store::GetShopCount(db, *from, *to, shop_id);
  return store::GetShopCountByCheckoutTime(db, *from, *to, shop_id);
}

Result<Json> GetZ8RoomByShop(store::Db db, const std::string& shop_id) {
  auto rooms = store::ListRoomsWithoutSeats(db, shop_id);
  if (!rooms) return Fail(rooms.error());
  Json j = Json::array();
  int index = 0;
  for (const auto& r : *rooms) j.push_back(Json{{"id", r.id}, {"showId", r.show_id}, {"index", index++}});
  return j;
}

Result<Json> GetZ8SeatByShop(store::Db db, const std::string& shop_id) {
  auto seats = store::ListSeats(db, shop_id);
  if (!seats) return Fail(seats.error());
  Json j = Json::array();
  int index = 0;
  const std::string* previous = nullptr;
  for (const auto& s : *seats) {
    if (previous && *previous != s.room_type_id) index = 0;
    j.push_back(Json{{"roomTypeID", s.room_type_id}, {"showId", s.show_id}, {"index", index++}});
    previous = &s.room_type_id;
  }
  return j;
}

Result<Json> GetAllHandBrandsByShop(store::Db db, const std::string& shop_id) {
  auto brands = store::ListHandBrands(db, shop_id);
  if (!brands) return Fail(brands.error());
  Json j = Json::array();
  for (const auto& b : *brands)
    j.push_back(Json{{"id", b.id}, {"state", b.state}, {"cardId", b.card_id}, {"showId", b.show_id}});
  return j;
}

Result<Json> GetAllWorkerForZ8(store::Db db) {
  auto workers = store::ListDeviceWorkers(db);
  if (!workers) return Fail(workers.error());
  Json j = Json::array();
  for (const auto& w : *workers) {
    j.push_back(Json{{"archivesId", w.archives_id},
                     {"id", w.id},
                     {"name", w.name},
                     {"headshipId", w.headship_id},
                     {"state", w.state},
                     {"workState", w.work_state},
                     {"sex", w.sex},
                     {"isQueue", 0},
                     {"shopId", w.shop_id},
                     {"cardId", w.card_id},
                     {"cardType", w.card_type}});
  }
  return j;
}

}  // namespace spa::catalogue
