/*
 * Builds the catalogue answers for terminals and in-room devices from store rows, and the
 * second-screen pictures from disk. The database functions read, stop at the first failed read
 * they cannot replace, add what the rows lack (commission type, place in the list) and in several
 * cases encode the result through a record. Each record is a function-local static that serves
 * both the encoding or parsing and the API reference, so the two cannot drift apart. The picture
 * functions resolve the folder first and then walk it recursively. No request leaves state behind
 * here.
 */
#include "catalogue/catalogue_service.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/clock.hpp"
#include "app/log.hpp"
#include "app/self_file.hpp"
#include "core/codec.hpp"
#include "core/record.hpp"
#include "core/timeofday.hpp"
#include "queue/queue_parameter.hpp"
#include "store/system_parameter.hpp"
#include "store/tables/room.hpp"
#include "store/tables/staff.hpp"
#include "store/tables/system.hpp"

namespace spa::catalogue {

namespace fs = std::filesystem;

int CommissionType(const std::string& goods_id, const std::vector<store::GoodsDeductTech>& deducts) {
  // Stays 2 only if no template names the goods. With template types 3 and then 0 for the same
  // goods, it becomes 1 at the first and the function returns 0 at the second.
  int type = 2;
  for (const auto& d : deducts) {
    if (d.goods_id != goods_id) continue;
    // A type 0 template decides the result wherever it stands, so the scan can stop. Any other
    // type has to keep looking, since a 0 may still follow.
    if (d.type == 0) return 0;
    type = 1;
  }
  return type;
}

// Overwrites the type of every goods given. The templates are scanned once per goods, so the cost
// grows with the product of both list lengths; callers read the templates once and pass them in.
void FillCommissionTypes(std::vector<store::GoodsDTO>& goods, const std::vector<store::GoodsDeductTech>& deducts) {
  for (auto& g : goods) g.type = CommissionType(g.id, deducts);
}

Result<std::vector<store::GoodsType1>> GetTeaGoodsTypes(store::Db db, const std::string& shop_id) {
  return store::GetGoodsType(db, queue::LoadQueueParameter(db, shop_id).default_tea_type);
}

namespace {

const core::Record<SearchDTO>& SearchRecord() {
  // Built on the first call and then shared; the language guarantees that concurrent first calls
  // initialize it once.
  static const core::Record<SearchDTO> r("SearchDTO", {
                                                          core::Field<&SearchDTO::shop_id>("shopId"),
                                                          core::Field<&SearchDTO::search_val>("searchVal"),
                                                      });
  return r;
}

}  // namespace

Result<SearchDTO> ReadSearch(std::string_view body) { return SearchRecord().Parse(body); }
const core::RecordDoc& SearchDoc() { return SearchRecord().Doc(); }

Result<std::vector<store::GoodsDTO>> GetGoodsByCategory(store::Db db, const SearchDTO& search) {
  auto goods = store::GetAllByCategory(db, search.shop_id, search.search_val);
  if (!goods) return Fail(goods.error());
  auto deducts = store::GetGoodsDeducts(db);
  // A failed template read fails the whole list. Carrying on with no templates would mark every
  // goods as type 2, which looks like a real answer.
  if (!deducts) return Fail(deducts.error());
  FillCommissionTypes(*goods, *deducts);
  return goods;
}

Result<std::vector<store::GoodsDTO>> GetAllGoodsByShopID(store::Db db, const std::string& shop_id,
                                                         const std::string& goods_type) {
  // Loaded for both kinds of list, because the tea category decides what is left out of one and
  // what makes up the other.
  auto para = queue::LoadQueueParameter(db, shop_id);
  auto goods = store::GetAllGoodsByShopID(db, shop_id, goods_type, para.default_tea_type);
  if (!goods) return Fail(goods.error());
  // The comparison is on text, so "01" or an empty string also takes the tea branch. That branch
  // skips the template read, and its 0 does not mean that a type 0 template was found.
  if (goods_type != "1") return goods;  // type stays 0
  auto deducts = store::GetGoodsDeducts(db);
  if (!deducts) return Fail(deducts.error());
  FillCommissionTypes(*goods, *deducts);
  return goods;
}

namespace {
const core::Record<ExpansionScreenImageDTO>& ExpansionScreenImageRecord() {
  static const core::Record<ExpansionScreenImageDTO> r(
      "ExpansionScreenImageDTO", {
                                     core::Field<&ExpansionScreenImageDTO::base64>("base64"),
                                     core::Field<&ExpansionScreenImageDTO::name>("name"),
                                     core::Field<&ExpansionScreenImageDTO::category>("category"),
                                 });
  return r;
}
}  // namespace

Json ToJson(const std::vector<ExpansionScreenImageDTO>& images) { return ExpansionScreenImageRecord().Write(images); }
const core::RecordDoc& ExpansionScreenImageDoc() { return ExpansionScreenImageRecord().Doc(); }

namespace {

// Matches the whole folder name. The empty result means "not a category" and makes ListFolder pass
// over the folder with everything in it.
std::string CategoryOf(const std::string& folder_name) {
  if (folder_name == "大广告图") return "big";
  if (folder_name == "横广告图") return "horizontal";
  if (folder_name == "竖广告图") return "vertical";
  if (folder_name == "客户图标") return "icon";
  return "";
}

bool IsPicture(const fs::path& p) {
  // Looks only at the last extension and only at these spellings: "a.b.png" counts, while "a.Png"
  // and "a.jpg" do not.
  auto ext = p.extension().string();
  return ext == ".png" || ext == ".PNG" || ext == ".jpeg" || ext == ".JPEG";
}

// True when p, with every link resolved, lies inside root (already canonical).
bool Inside(const fs::path& root, const fs::path& p) {
  std::error_code ec;
  // Resolving needs an existing target, so a dangling link ends up as not inside.
  auto real = fs::canonical(p, ec);
  if (ec) return false;
  auto r = root.begin();
  auto q = real.begin();
  // Compares path components, not characters. With root /a/pic, the path /a/pic2/x is refused at
  // "pic2", although its text starts with the root's. The end test must come before the
  // dereference, as the path may be shorter than the root.
  for (; r != root.end(); ++r, ++q)
    if (q == real.end() || *q != *r) return false;
  return true;
}

void ListFolder(const fs::path& root, const fs::path& folder, const std::string& category, int depth,
                std::vector<ExpansionScreenImageDTO>& out) {
  // The root is depth 0, so folders down to depth 8 are read. The limit also ends the recursion
  // when a category-named link points back to a folder above it, which the Inside check lets
  // through.
  if (depth > 8) return;  // category folders nested deeper than any shop keeps them
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // The error-code forms keep a file system error from throwing. An error partway ends the loop,
  // and the entries gathered so far are then dropped along with the folder.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (ec) {
    log::Warn("picture folder unreadable", {log::F("folder", folder.string()), log::Err(ec.message())});
    return;
  }
  // Directory iteration has no defined order, so sorting keeps the answer stable. Files and
  // sub-folders are sorted together, which puts a sub-folder's pictures where its name falls.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
  for (const auto& e : entries) {
    std::string name = e.path().filename().string();
    // Has to come before the type tests and the read, since those follow links and would reach
    // targets outside the root.
    if (!Inside(root, e.path())) continue;
    if (e.is_directory(ec)) {
      // A nested folder gets the category of its own name, not its parent's, and one with an
      // unknown name is skipped even inside a category.
      std::string sub = CategoryOf(name);
      if (!sub.empty()) ListFolder(root, e.path(), sub, depth + 1, out);
      continue;
    }
    if (!e.is_regular_file(ec) || !IsPicture(e.path())) continue;
    std::ifstream in(e.path(), std::ios::binary);
    if (!in) continue;
    // The inner parentheses keep this from being parsed as a function declaration. The whole file
    // is held in memory, and Base64 then makes it about a third larger.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read error midway leaves truncated bytes, so the picture is left out and not sent broken.
    if (in.bad()) continue;
    out.push_back({core::Base64Encode(bytes), name, category});
  }
}

}  // namespace

std::vector<ExpansionScreenImageDTO> ListExpansionImages(const fs::path& folder) {
  std::vector<ExpansionScreenImageDTO> out;
  std::error_code ec;
  // Inside compares against resolved paths, so the root must be resolved too; otherwise a link in
  // the root's own path would make every entry look foreign. A missing folder ends here with an
  // empty list.
  auto root = fs::canonical(folder, ec);
  if (ec) return out;
  ListFolder(root, root, "", 0, out);
  return out;
}

Result<fs::path> PictureFolder() {
  auto exe = app::ExecutablePath();
  if (!exe) return Fail(exe.error());
  // Spelled as UTF-8 text: a plain string would be read in the system code page on Windows.
  return exe->parent_path() / fs::path(u8"图片");
}

namespace {

const core::Record<store::ShopCount>& ShopCountRecord() {
  static const core::Record<store::ShopCount> r("ShopCount", {
                                                                 core::Field<&store::ShopCount::checked_out>("checkoutAmount"),
                                                                 core::Field<&store::ShopCount::open>("noCheckoutAmount"),
                                                             });
  return r;
}

// A room or seat of the in-room devices' lists with its place in the list.
struct Z8Place {
  std::string id;  // rooms: the room key; seats: the room type
  std::string show_id;
  int index = 0;
};

const core::Record<Z8Place>& Z8RoomRecord() {
  // Shares its struct with the seat record below but writes the id member as "id", where seats
  // write it as "roomTypeID". Swapping the two records would compile and send the wrong key.
  static const core::Record<Z8Place> r("Z8Room", {
                                                     core::Field<&Z8Place::id>("id"),
                                                     core::Field<&Z8Place::show_id>("showId"),
                                                     core::Field<&Z8Place::index>("index"),
                                                 });
  return r;
}

const core::Record<Z8Place>& Z8SeatRecord() {
  static const core::Record<Z8Place> r("Z8Seat", {
                                                     core::Field<&Z8Place::id>("roomTypeID"),
                                                     core::Field<&Z8Place::show_id>("showId"),
                                                     core::Field<&Z8Place::index>("index"),
                                                 });
  return r;
}

const core::Record<store::HandBrand>& Z8HandBrandRecord() {
  static const core::Record<store::HandBrand> r("Z8HandBrand", {
                                                                   core::Field<&store::HandBrand::id>("id"),
                                                                   core::Field<&store::HandBrand::state>("state"),
                                                                   core::Field<&store::HandBrand::card_id>("cardId"),
                                                                   core::Field<&store::HandBrand::show_id>("showId"),
                                                               });
  return r;
}

// The devices expect "isQueue"; the list never says whether a worker is queued.
bool IgnoreIsQueue(const Json&, store::Worker&, const std::string&, std::string&) { return true; }

const core::Record<store::Worker>& Z8WorkerRecord() {
  // Only the fields named here leave the server, so a new Worker member stays private until it is
  // added. isQueue is always written as 0, and its reader accepts any input without storing it.
  static const core::Record<store::Worker> r(
      "Z8Worker", {
                      core::Field<&store::Worker::archives_id>("archivesId"),
                      core::Field<&store::Worker::id>("id"),
                      core::Field<&store::Worker::name>("name"),
                      core::Field<&store::Worker::headship_id>("headshipId"),
                      core::Field<&store::Worker::state>("state"),
                      core::Field<&store::Worker::work_state>("workState"),
                      core::Field<&store::Worker::sex>("sex"),
                      core::Custom<store::Worker>("isQueue", core::DocKind::kInt, IgnoreIsQueue,
                                                  [](const store::Worker&) { return Json(0); }),
                      core::Field<&store::Worker::shop_id>("shopId"),
                      core::Field<&store::Worker::card_id>("cardId"),
                      core::Field<&store::Worker::card_type>("cardType"),
                  });
  return r;
}

}  // namespace

Json ToJson(const store::ShopCount& c) { return ShopCountRecord().Write(c); }
const core::RecordDoc& ShopCountDoc() { return ShopCountRecord().Doc(); }
const core::RecordDoc& Z8RoomDoc() { return Z8RoomRecord().Doc(); }
const core::RecordDoc& Z8SeatDoc() { return Z8SeatRecord().Doc(); }
const core::RecordDoc& Z8HandBrandDoc() { return Z8HandBrandRecord().Doc(); }
const core::RecordDoc& Z8WorkerDoc() { return Z8WorkerRecord().Doc(); }

Result<store::ShopCount> GetShopCount(store::Db db, const std::string& shop_id, const std::string& kind) {
  auto rows = store::GetAllSystem(db);
  // A failed settings read is not an error here: the parameters currently held are used instead,
  // so the count still gets a business day.
  auto para = rows ? store::InitSystemParameter(*rows) : store::CurrentSystemParameter();
  auto [start, end] = core::GetBussinessDateTime(para.business_start_time, para.business_end_time, app::WallNow());
  auto from = core::Datetime::Parse(start);
  auto to = core::Datetime::Parse(end);
  // Both ends must parse before either query runs, so a malformed business time gives an error and
  // not a count over a wrong span.
  if (!from) return Fail(from.error());
  if (!to) return Fail(to.error());
  if (kind == "0") return store::GetShopCount(db, *from, *to, shop_id);
  return store::GetShopCountByCheckoutTime(db, *from, *to, shop_id);
}

Result<Json> GetZ8RoomByShop(store::Db db, const std::string& shop_id) {
  auto rooms = store::ListRoomsWithoutSeats(db, shop_id);
  if (!rooms) return Fail(rooms.error());
  std::vector<Z8Place> list;
  int index = 0;
  // The place is the row's position in the store's order, so three rooms get 0, 1 and 2. It is not
  // a stored number and shifts when a room is added or removed before it.
  for (const auto& r : *rooms) list.push_back({r.id, r.show_id, index++});
  return Z8RoomRecord().Write(list);
}

Result<Json> GetZ8SeatByShop(store::Db db, const std::string& shop_id) {
  auto seats = store::ListSeats(db, shop_id);
  if (!seats) return Fail(seats.error());
  std::vector<Z8Place> list;
  int index = 0;
  // Points into the seats rows, which outlive the loop and are not changed in it, so no room type
  // needs copying. Null marks the first row.
  const std::string* previous = nullptr;
  for (const auto& s : *seats) {
    // Relies on the rows arriving grouped by room type: types A, A, B give places 0, 1, 0.
    // Ungrouped rows A, B, A would restart each time and give 0, 0, 0.
    if (previous && *previous != s.room_type_id) index = 0;
    list.push_back({s.room_type_id, s.show_id, index++});
    previous = &s.room_type_id;
  }
  return Z8SeatRecord().Write(list);
}

Result<Json> GetAllHandBrandsByShop(store::Db db, const std::string& shop_id) {
  auto brands = store::ListHandBrands(db, shop_id);
  if (!brands) return Fail(brands.error());
  return Z8HandBrandRecord().Write(*brands);
}

Result<Json> GetAllWorkerForZ8(store::Db db) {
  auto workers = store::ListDeviceWorkers(db);
  if (!workers) return Fail(workers.error());
  return Z8WorkerRecord().Write(*workers);
}

}  // namespace spa::catalogue
