// Catalogue lookups: commission types, the picture folder, and the catalogue queries on the
// demo shop through both database backends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/clock.hpp"
#include "catalogue/catalogue_service.hpp"
#include "core/codec.hpp"
#include "store/tables/catalogue.hpp"
#include "unit/store/store_fixture.hpp"

namespace spa::catalogue {
namespace catalogue_test {

namespace fs = std::filesystem;
using store::Backend;
using store::GoodsDeductTech;

// The last column is the grade's type. G1 has types 0 and 1 and gives 0, G2 has 1 and 2 and gives
// 1, and G3 has 0 and 2 and gives 0. The answer 2 means that no template names the goods, not that
// a grade of type 2 was found.
TEST(CommissionType, Cases) {
  // Templates as the store orders them: by the grade's type, then its order index.
  std::vector<GoodsDeductTech> deducts = {
      {"H0", "足疗", "G1", 0}, {"H0", "足疗", "G3", 0}, {"H1", "修脚", "G1", 1}, {"H1", "修脚", "G2", 1},
      {"H2", "收银", "G2", 2}, {"H2", "收银", "G3", 2},
  };
  struct Case {
    const char* name;
    const char* goods;
    int want;
  } cases[] = {
      {"a grade of type 0 and another grade: 0", "G1", 0},
      {"templates only for grades of other types: 1", "G2", 1},
      {"type 0 wins whichever comes first", "G3", 0},
      {"no template: 2", "G9", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(CommissionType(c.goods, deducts), c.want) << c.name;
  // The other order of the same templates gives the same answers.
  std::vector<GoodsDeductTech> reversed(deducts.rbegin(), deducts.rend());
  // Reversing puts the type 2 row of G3 ahead of its type 0 row, so an implementation that stops
  // at the first match fails here.
  for (const auto& c : cases) EXPECT_EQ(CommissionType(c.goods, reversed), c.want) << c.name << " (reversed)";
}

class PictureFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder. The
    // listed folder sits one level below base_, which leaves room for files that lie outside it.
    base_ = fs::temp_directory_path() / ("spa_pictures_" + std::to_string(::getpid()));
    fs::remove_all(base_);
    root_ = base_ / "图片";
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(base_); }
  // Creates missing parent folders, so a test makes a category folder just by writing into it. The
  // stream is a temporary, closed at the end of the statement, so the bytes are on file before the
  // folder is listed.
  void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  fs::path base_, root_;
};

// Files directly in the folder come first with an empty category, then the category folders. The
// extension is matched without regard to case, so d.JPEG and i.PNG are listed, while a.jpg and
// e.gif are left out: only png and jpeg names pass.
TEST_F(PictureFolderTest, CategoriesExtensionsAndOrder) {
  Write(root_ / "大广告图" / "a.jpg", "jpg");
  Write(root_ / "大广告图" / "b.png", "PNGDATA");
  Write(root_ / "c.png", "C");
  Write(root_ / "d.JPEG", "D");
  Write(root_ / "e.gif", "E");
  Write(root_ / "竖广告图" / "v.jpeg", "V");
  Write(root_ / "客户图标" / "i.PNG", "I");
  Write(root_ / "横广告图" / "h.png", "H");
  Write(root_ / "其他" / "x.png", "X");  // not a category: skipped
  auto images = ListExpansionImages(root_);
  std::vector<std::tuple<std::string, std::string, std::string>> got;
  // The content is decoded again, so the comparison is on the bytes written and not on their
  // base64 form.
  for (const auto& i : images) got.emplace_back(i.name, i.category, *core::Base64Decode(i.base64));
  std::vector<std::tuple<std::string, std::string, std::string>> want = {
      {"c.png", "", "C"},
      {"d.JPEG", "", "D"},
      // Folder names in byte order: 大 (E5 A4 A7), 客 (E5 AE A2), 横 (E6 A8 AA), 竖 (E7 AB 96).
      {"b.png", "big", "PNGDATA"},
      {"i.PNG", "icon", "I"},
      {"h.png", "horizontal", "H"},
      {"v.jpeg", "vertical", "V"},
  };
  EXPECT_EQ(got, want);
}

// One link is a file and the other a folder bearing a category name. Both targets hold .png names,
// so the extension cannot be what keeps them out. ok.png shows that the listing still goes on past
// the links.
TEST_F(PictureFolderTest, NothingOutsideTheFolderIsRead) {
  Write(base_ / "secret.png", "SECRET");
  Write(base_ / "outside" / "o.png", "OUT");
  fs::create_symlink(base_ / "secret.png", root_ / "link.png");
  fs::create_directory_symlink(base_ / "outside", root_ / "大广告图");
  Write(root_ / "ok.png", "OK");
  auto images = ListExpansionImages(root_);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].name, "ok.png");
}

TEST_F(PictureFolderTest, MissingFolderListsNothing) {
  EXPECT_TRUE(ListExpansionImages(base_ / "nowhere").empty());
}

// The catalogue queries on the demo shop, natively and through ODBC.
class CatalogueStoreTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::ifstream in(fs::path(SPA_SCHEMA_DIR) / "demo.sql");
    std::stringstream ss;
    ss << in.rdbuf();
    // One statement at a time: statements end with ";" at the end of a line.
    std::string stmt, line;
    std::istringstream lines(ss.str());
    while (std::getline(lines, line)) {
      if (line.starts_with("--")) continue;
      stmt += line + "\n";
      // The semicolon must be the very last character of the line. A space after it would join the
      // statement to the next one, and text after the last such line is not executed.
      if (!line.empty() && line.back() == ';') {
        Exec(stmt);
        stmt.clear();
      }
    }
  }
};

// Turns query rows into a list of keys in row order. A failed query is reported through
// ADD_FAILURE and gives an empty list, so a test expecting no rows still fails on an error instead
// of passing by accident.
template <typename T, typename F>
std::vector<std::string> Ids(const Result<std::vector<T>>& rows, F f) {
  std::vector<std::string> out;
  if (!rows) {
    ADD_FAILURE() << rows.error().message;
    return out;
  }
  for (const auto& r : *rows) out.push_back(f(r));
  return out;
}

// The lists are compared with their order, which is not always that of the ids: sources come as
// S2, S1 and categories as TC1, TC3, TC2. The order of the keys passed in does not matter, since
// '06','01' gives 01, 06.
TEST_P(CatalogueStoreTest, QueriesOfTheDemoShop) {
  store::Db db(*db_);
  auto id = [](const auto& r) { return r.id; };
  using V = std::vector<std::string>;
  EXPECT_EQ(Ids(store::GetAllArea(db), id), (V{"A1", "A2"}));
  EXPECT_EQ(Ids(store::GetAllSource(db), id), (V{"S2", "S1"}));
  EXPECT_EQ(Ids(store::GetGoodsCategory(db, "0101", {"1", "2"}), id), (V{"0101-TC1", "0101-TC3", "0101-TC2"}));
  // An empty list of types selects nothing; it is not read as no filter.
  EXPECT_EQ(Ids(store::GetGoodsCategory(db, "0101", {}), id), V{});
  EXPECT_EQ(Ids(store::GetAllByCategory(db, "0101", {"1"}), id), (V{"0101-G01", "0101-G02"}));
  EXPECT_EQ(Ids(store::GetAllGoodsByShopID(db, "0101", "1", "06"), id), (V{"0101-G01", "0101-G02", "0101-G03"}));
  EXPECT_EQ(Ids(store::GetAllGoodsByShopID(db, "0101", "0", "06"), id), (V{"0101-G04"}));
  EXPECT_EQ(Ids(store::GetGoodsType(db, "'06','01'"), id), (V{"01", "06"}));
  EXPECT_EQ(Ids(store::GetGoodsType(db, "'x' OR 1=1 --"), id), V{});  // a key, never SQL
  EXPECT_EQ(Ids(GetTeaGoodsTypes(db, "0101"), id), (V{"06"}));
  EXPECT_EQ(Ids(store::GetAppointonGoods(db, "'0101-G04','0101-G01'"), id), (V{"0101-G01", "0101-G04"}));
  EXPECT_EQ(Ids(store::GetGoodsTimeByGoodsIDs(db, {"0101-G01", "0101-G02"}),
                [](const auto& r) { return r.goods_id; }),
            (V{"0101-G01"}));  // a goods without rows has no time-of-day price
  EXPECT_EQ(Ids(store::GetCallByShop(db, "0101"), [](const auto& r) { return std::to_string(r.auto_id); }),
            (V{"2", "1"}));
  auto detail = store::GetGoodsTsDetailWithGoods(db, "0101");
  ASSERT_TRUE(detail);
  ASSERT_EQ(detail->size(), 4u);
  // Index 2 relies on the order in which the query returns its rows.
  EXPECT_EQ((*detail)[2].price, 128.5);
  EXPECT_EQ((*detail)[2].start_times, 90);
  auto goods = store::GetGoodsByID(db, "0101-G02");
  ASSERT_TRUE(goods);
  EXPECT_EQ(goods->name, "中式推拿");
  // A lookup of a single record reports a missing key as a not-found error, while the list queries
  // return an empty list.
  EXPECT_TRUE(store::GetGoodsByID(db, "nope").error().IsNotFound());
  auto set = store::GetSoundSetUpByType(db, "上钟");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->sounds, "1,2");
  EXPECT_EQ(store::GetSoundByAutoID(db, 2)->computer_name, "FRONT-PC");
  auto deducts = store::GetGoodsDeducts(db);
  EXPECT_EQ(Ids(deducts, [](const auto& r) { return r.id + ":" + r.goods_id; }),
            (V{"01:0101-G01", "02:0101-G02", "03:0101-G02", "03:0101-G03"}));
}

// For kind 0 the bills are R1 and R2. R1 is settled and gives C1's amount 2 for each of W1 and W2,
// so 4; open R2 gives 1 for W3. Kind 1 adds R3, settled on the 15th, with 1 for W4, so 5.
TEST_P(CatalogueStoreTest, ShopCountsOfTheBusinessDay) {
  using namespace std::chrono;
  // 14:00 in the shop; the demo's business day runs 10:00 to 02:00.
  app::ScopedClock clock(sys_days{year{2026} / 12 / 15} + 6h);
  Exec("INSERT INTO T_RECEIVE (F_ID, F_DATETIME, F_CHECKOUTID, F_SHOPID) VALUES "
       "('R1', '2026-12-15 11:00:00', 'K1', '0101'), ('R2', '2026-12-15 12:00:00', NULL, '0101'), "
       "('R3', '2026-12-14 11:00:00', 'K3', '0101'), ('R4', '2026-12-15 12:00:00', NULL, '0202')");
  Exec("INSERT INTO T_CHECKOUT (F_ID, F_DATETIME) VALUES ('K1', '2026-12-15 13:00:00'), ('K3', '2026-12-15 10:30:00')");
  Exec("INSERT INTO T_CONSUME (F_ID, F_RECEIVEID, F_GOODSID, F_AMOUNT) VALUES "
       "('C1', 'R1', '0101-G01', 2), ('C2', 'R2', '0101-G02', 1), ('C3', 'R3', '0101-G01', 1), "
       "('C4', 'R1', '0101-G04', 3), ('C5', 'R4', '0101-G01', 7)");
  // W5 is on the tea goods and W6 has the pedicure grade, so neither may change the totals. W7
  // belongs to a bill of shop 0202 and would add 7 if the shop filter were lost.
  Exec("INSERT INTO T_CONSUMEWORKER (F_ID, F_CONSUMEID, F_RECEIVEID, F_HEADSHIPID, F_WORKERID) VALUES "
       "('W1', 'C1', 'R1', '01', 'a'), ('W2', 'C1', 'R1', '02', 'b'), ('W3', 'C2', 'R2', '01', 'a'), "
       "('W4', 'C3', 'R3', '01', 'a'), ('W5', 'C4', 'R1', '01', 'a'), ('W6', 'C2', 'R2', '03', 'c'), "
       "('W7', 'C5', 'R4', '01', 'd')");
  store::Db db(*db_);
  struct Case {
    const char* name;
    const char* kind;
    double checkout, open;
  } cases[] = {
      // C1 counts once per technician assignment; tea (no persons) and the pedicure grade do not count.
      {"bills opened in the day", "0", 4, 1},
      // R3 was opened the day before but settled today; open bills still count by opening time.
      {"bills checked out in the day", "1", 5, 1},
  };
  for (const auto& c : cases) {
    auto r = GetShopCount(db, "0101", c.kind);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message;
    EXPECT_EQ(r->checked_out, c.checkout) << c.name;
    EXPECT_EQ(r->open, c.open) << c.name;
  }
  // A shop without bills gets zeros and no error.
  auto none = GetShopCount(db, "0303", "0");
  ASSERT_TRUE(none);
  EXPECT_EQ(ToJson(*none).dump(), R"({"checkoutAmount":0.0,"noCheckoutAmount":0.0})");
}

// Rooms take their places by show id, so the new room 090 comes before 101 and moves the others up
// by one. Its F_ISSEAT is NULL, which counts as a room. Seats are numbered within their room type,
// so B1 and A1 both have index 0.
TEST_P(CatalogueStoreTest, RoomAndSeatPlacesForTheDevices) {
  // A seat of another room type starts its places again from 0.
  Exec("INSERT INTO T_ROOM (F_ID, F_ROOMTYPEID, F_SHOPID, F_SHOWID, F_ISSEAT) VALUES "
       "('0101-S09', '0101-RT1', '0101', 'B1', 1), ('0101-R09', '0101-RT1', '0101', '090', NULL)");
  store::Db db(*db_);
  auto rooms = GetZ8RoomByShop(db, "0101");
  ASSERT_TRUE(rooms);
  EXPECT_EQ(rooms->dump(),
            R"([{"id":"0101-R09","showId":"090","index":0},{"id":"0101-R01","showId":"101","index":1},)"
            R"({"id":"0101-R02","showId":"102","index":2},{"id":"0101-R03","showId":"201","index":3}])");
  auto seats = GetZ8SeatByShop(db, "0101");
  ASSERT_TRUE(seats);
  EXPECT_EQ(seats->dump(),
            R"([{"roomTypeID":"0101-RT1","showId":"B1","index":0},{"roomTypeID":"0101-RT3","showId":"A1","index":0},)"
            R"({"roomTypeID":"0101-RT3","showId":"A2","index":1}])");
  auto brands = GetAllHandBrandsByShop(db, "0101");
  ASSERT_TRUE(brands);
  EXPECT_EQ(brands->size(), 3u);  // the hidden one too
}

// The TEST_P bodies need parameters to run with; this line supplies them for the suite.
SPA_STORE_BACKENDS(CatalogueStoreTest);

}  // namespace catalogue_test
}  // namespace spa::catalogue
