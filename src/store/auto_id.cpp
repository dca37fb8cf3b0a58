/*
 * Draws numbers from counter rows in T_AUTOID and turns them into key text. The allocation
 * functions meet in GetNewID, which picks the session by database kind and passes it to Allocate;
 * Allocate then tries Increment and Create in turn until one succeeds. The returned record holds
 * the counter after the draw, so a caller asking for 3 that gets 12 owns 10 to 12. The SQL comes
 * from Dialect, and the bind order here has to match its placeholders and columns.
 */
#include "store/auto_id.hpp"

#include <array>
#include <cstdio>

#include "store/table_json.hpp"

namespace spa::store {
namespace {

// These lists matter only when a counter is created; an existing row keeps the format stored in
// it.
constexpr std::array<std::string_view, 10> kEightDigits = {
    "T_ATTENDANCE", "T_CHECKOUT", "T_CHECKOUTPAYMENT", "T_CONSUME", "T_CONSUMEWORKER",
    "T_DEPURATE",   "T_GRATISTCONSUME", "T_RECEIVE", "T_ROOMCALL", "T_TEABILL"};
constexpr std::array<std::string_view, 4> kTenDigits = {"T_ATTLOG", "T_SMARTLOG", "T_WORKERQUEUECHANGEFILE",
                                                        "T_WORKERQUEUESTATISTICS"};
constexpr std::string_view kDefaultFormat = "%.6d";
// The remark of counters this server creates, which the shop's sync software looks for.
constexpr std::string_view kCreatedRemark = "同步";

// The counter row read back from a statement, through indicators (format, remark and shop
// may be NULL).
struct CounterRow {
  std::string id, format, remark, shop;
  int type = 0;
  long long value = 0;
  soci::indicator ind_type = soci::i_ok, ind_value = soci::i_ok, ind_format = soci::i_ok, ind_remark = soci::i_ok,
                  ind_shop = soci::i_ok;

  // The order follows the column list in Dialect's counter statements. The statement writes
  // through references, so the row must stay in place until execute has fetched.
  void Bind(soci::statement& st) {
    st.exchange(soci::into(id));
    st.exchange(soci::into(type, ind_type));
    st.exchange(soci::into(value, ind_value));
    st.exchange(soci::into(format, ind_format));
    st.exchange(soci::into(remark, ind_remark));
    st.exchange(soci::into(shop, ind_shop));
  }
  // A NULL type or value reads as 0, and NULL text stays empty.
  AutoID Record() const {
    AutoID a;
    a.id = id;
    a.type = ind_type == soci::i_null ? 0 : type;
    a.value = ind_value == soci::i_null ? 0 : value;
    if (ind_format != soci::i_null) a.format = format;
    if (ind_remark != soci::i_null) a.remark = remark;
    if (ind_shop != soci::i_null) a.shop_id = shop;
    return a;
  }
};

struct Request {
  std::string name;
  std::string shop;  // empty: the row without shop
  int count;
  int type;
  bool with_shop() const { return !shop.empty(); }
};

// Without a shop the SQL tests F_SHOPID IS NULL and has no shop placeholder, so nothing may be
// bound for it.
void UseKey(soci::statement& st, Request& r) {
  st.exchange(soci::use(r.name));
  if (r.with_shop()) st.exchange(soci::use(r.shop));
}

// Increments the counter; true with the row when it exists.
bool Increment(soci::session& s, const Dialect& d, Request& r, AutoID& out) {
  soci::statement up(s);
  // The count is bound before the key because SET precedes WHERE in the statement.
  up.exchange(soci::use(r.count));
  UseKey(up, r);
  if (d.CounterUpdateReturnsRow()) {
    CounterRow row;
    row.Bind(up);
    PrepareStatement(up, d.CounterUpdate(r.with_shop()));
    if (!up.execute(true)) return false;
    out = row.Record();
    return true;
  }
  PrepareStatement(up, d.CounterUpdate(r.with_shop()));
  up.execute(true);
  if (up.get_affected_rows() == 0) return false;
  // This second read returns our own number only because the surrounding write transaction keeps
  // other writers out until it ends.
  soci::statement sel(s);
  CounterRow row;
  row.Bind(sel);
  UseKey(sel, r);
  PrepareStatement(sel, d.CounterSelect(r.with_shop()));
  if (!sel.execute(true)) return false;
  out = row.Record();
  return true;
}

// Creates the counter with value count unless another writer created it first.
bool Create(soci::session& s, const Dialect& d, Request& r, AutoID& out) {
  // The record is built from the very values being inserted, so a successful insert needs no read
  // back.
  out = AutoID{};
  out.id = r.name;
  out.type = r.type;
  out.value = r.count;
  if (r.type == kCounterByShop) {
    out.shop_id = r.shop;
    out.format = NewCounterFormat(r.name);
    out.remark = kCreatedRemark;
  }
  long long value = out.value;
  soci::indicator ind_format = out.format.empty() ? soci::i_null : soci::i_ok;
  soci::indicator ind_remark = out.remark.empty() ? soci::i_null : soci::i_ok;
  soci::indicator ind_shop = r.with_shop() ? soci::i_ok : soci::i_null;
  soci::statement ins(s);
  ins.exchange(soci::use(r.name));
  ins.exchange(soci::use(r.type));
  ins.exchange(soci::use(value));
  ins.exchange(soci::use(out.format, ind_format));
  ins.exchange(soci::use(out.remark, ind_remark));
  ins.exchange(soci::use(r.shop, ind_shop));
  // The key is bound a second time for the NOT EXISTS test, which has its own placeholders.
  UseKey(ins, r);
  PrepareStatement(ins, d.CounterInsertIfMissing(r.with_shop()));
  ins.execute(true);
  // Zero rows means the counter already exists, and the caller goes back to Increment.
  return ins.get_affected_rows() > 0;
}

Result<AutoID> Allocate(soci::session& s, const Dialect& d, Request& r) {
  AutoID out;
  bool done = false;
  auto g = Guard([&] {
    // A counter created by another writer between our update and insert is found by the
    // next update; twice is plenty.
    for (int attempt = 0; attempt < 3 && !done; ++attempt) done = Increment(s, d, r, out) || Create(s, d, r, out);
  });
  // A database error ends the loop at once and is not retried; only a lost creation race goes
  // round again.
  if (!g) return Fail(g.error());
  if (!done) return Fail(Error::Database("计数器 " + r.name + " 分配失败"));
  return out;
}

}  // namespace

// Name and shop together form the key, so one counter name can have a row for each shop.
const Table<AutoID>& AutoIDTable() {
  static const Table<AutoID> t("T_AUTOID", {
      Col<&AutoID::id>("F_ID", "id", kKey),
      Col<&AutoID::type>("F_TYPE", "type"),
      Col<&AutoID::value>("F_VALUE", "value"),
      Col<&AutoID::format>("F_FORMAT", "format", kNullable),
      Col<&AutoID::remark>("F_REMARK", "remark", kNullable),
      Col<&AutoID::shop_id>("F_SHOPID", "shopId", kKey | kNullable),
  });
  return t;
}

Json ToJson(const AutoID& a) { return TableJson(AutoIDTable(), a); }

// The match is exact and case-sensitive; any other name gets six digits.
std::string NewCounterFormat(std::string_view name) {
  for (auto n : kEightDigits)
    if (n == name) return "%.8d";
  for (auto n : kTenDigits)
    if (n == name) return "%.10d";
  return std::string(kDefaultFormat);
}

std::string FormatCounter(std::string_view format, std::int64_t value) {
  // Read by hand rather than handed to printf: the text comes from the database.
  auto apply = [&](std::string_view f, std::string& out) -> bool {
    size_t pct = f.find('%');
    if (pct == std::string_view::npos) return false;
    size_t i = pct + 1;
    bool zero = false;
    if (i < f.size() && f[i] == '0') zero = true, ++i;
    int width = 0, precision = -1;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') width = width * 10 + (f[i++] - '0');
    if (i < f.size() && f[i] == '.') {
      precision = 0;
      ++i;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') precision = precision * 10 + (f[i++] - '0');
    }
    // Any conversion other than d, or a width or precision above 64, makes the format unreadable,
    // and the default is used.
    if (i >= f.size() || f[i] != 'd' || width > 64 || precision > 64) return false;
    std::string tail(f.substr(i + 1));
    if (tail.find('%') != std::string::npos) return false;
    bool negative = value < 0;
    unsigned long long magnitude = static_cast<unsigned long long>(value);
    // Negating as unsigned also works for the smallest 64-bit value, whose positive counterpart
    // does not fit in a signed one.
    if (negative) magnitude = 0ULL - magnitude;
    std::string digits = std::to_string(magnitude);
    // Precision is a minimum: with "%.8d" 42 becomes 00000042, while a nine-digit number is
    // written in full.
    if (precision >= 0 && static_cast<int>(digits.size()) < precision) digits.insert(0, precision - digits.size(), '0');
    if (precision == 0 && value == 0) digits.clear();
    std::string number = (negative ? "-" : "") + digits;
    if (static_cast<int>(number.size()) < width) {
      // C ignores the 0 flag when a precision is given.
      if (zero && precision < 0) {
        // Zeros go after the sign: "%06d" turns -42 into -00042.
        number.insert(negative ? 1 : 0, width - number.size(), '0');
      } else {
        number.insert(0, width - number.size(), ' ');
      }
    }
    out = std::string(f.substr(0, pct)) + number + tail;
    return true;
  };
  std::string out;
  if (!format.empty() && apply(format, out)) return out;
  apply(kDefaultFormat, out);
  return out;
}

Result<AutoID> GetNewID(Db db, std::string_view name, std::string_view shop_id, int count, int type) {
  Database& base = db.database();
  const Dialect& d = base.dialect();
  Request r{std::string(name), std::string(shop_id), count, type};
  if (!base.IsSqlite()) {
    // One statement in autocommit on a pooled session, never on the caller's transaction.
    auto s = base.Acquire();
    if (!s) return Fail(s.error());
    return Allocate(**s, d, r);
  }
  // Here the draw belongs to the open transaction, so rolling that back also takes back the
  // number.
  if (Tx* held = db.tx() ? db.tx() : Tx::HeldByThisThread(base)) return Allocate(held->session(), d, r);
  auto tx = Tx::Begin(base);
  if (!tx) return Fail(tx.error());
  auto out = Allocate(tx->session(), d, r);
  // Returning early leaves the transaction uncommitted, and its destructor rolls it back.
  if (!out) return out;
  // The number is handed out only once the commit has succeeded.
  if (auto c = tx->Commit(); !c) return Fail(c.error());
  return out;
}

Result<std::string> GetNewStringIDByShop(Db db, std::string_view name, std::string_view shop_id, int count) {
  // With an empty shop a newly created row still gets the per-shop type and a format, but a NULL
  // shop.
  auto a = GetNewID(db, name, shop_id, count, kCounterByShop);
  if (!a) return Fail(a.error());
  std::string number = FormatCounter(a->format, a->value);
  if (shop_id.empty()) return number;
  return std::string(shop_id) + "-" + number;
}

// The stored format plays no part here; the caller gets the bare value.
Result<std::int64_t> GetNewStringID(Db db, std::string_view name, std::string_view shop_id, int count) {
  auto a = GetNewID(db, name, shop_id, count, kCounterByShop);
  if (!a) return Fail(a.error());
  return a->value;
}

// An empty shop selects the row whose F_SHOPID is NULL. A counter created this way has no format
// or remark.
Result<std::int64_t> GetNewAutoID(Db db, std::string_view name, int count) {
  auto a = GetNewID(db, name, "", count, kCounterWithoutShop);
  if (!a) return Fail(a.error());
  return a->value;
}

}  // namespace spa::store
