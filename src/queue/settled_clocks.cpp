#include "queue/settled_clocks.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>

#include "store/tables/statements.hpp"

namespace spa::queue {
namespace {

using store::OptDatetime;
using store::stmt::Params;

// One row of the statements below. kind: "B" a bill's part (first read), "G" a bill the log
// names since the last read, "F" that bill's part now, "L" the open bills' part, "S" the
// log's end.
struct PartRow {
  std::string kind;
  std::string receive_id;
  std::string worker_id;
  std::string headship_id;
  OptDatetime plan_running;
  OptDatetime plan;
  OptDatetime real;
  OptDatetime end;
  double amount = 0;
  std::int64_t seq = 0;
};

const store::Table<PartRow>& PartRows() {
  using store::Col;
  static const store::Table<PartRow> t("T_SERVER_SETTLEDLOG",
                                       {
                                           Col<&PartRow::kind>("x.F_KIND", "kind"),
                                           Col<&PartRow::receive_id>("x.F_RECEIVEID", "receiveId"),
                                           Col<&PartRow::worker_id>("x.F_WORKERID", "workerId"),
                                           Col<&PartRow::headship_id>("x.F_HEADSHIPID", "headshipId"),
                                           Col<&PartRow::plan_running>("x.F_PLANRUN", "planRunning"),
                                           Col<&PartRow::plan>("x.F_PLAN", "plan"),
                                           Col<&PartRow::real>("x.F_REAL", "real"),
                                           Col<&PartRow::end>("x.F_END", "end"),
                                           Col<&PartRow::amount>("x.F_AMOUNT", "amount"),
                                           Col<&PartRow::seq>("x.F_SEQ", "seq"),
                                       });
  return t;
}

// ---- The statements (embedded SQLite only) ----
//
// Each part appends its bound values to the statement's list in the order its text names
// them; placeholders are numbered by that order.

using Binds = std::vector<store::Param>;

template <typename V>
std::string Bind(Binds& b, const V& v) {
  b.push_back(store::MakeParam(v));
  return ":p" + std::to_string(b.size());
}

// A clock's bill is open: what the open part reads and the kept part leaves out.
constexpr const char* kBillOpen =
    "EXISTS (SELECT 1 FROM T_RECEIVE o WHERE o.F_ID = cw.F_RECEIVEID AND o.F_CHECKOUTID IS NULL)";
// The log's first and last entries (0 when empty), each read from the end of its key: MIN and
// MAX in one select would read the whole log.
constexpr const char* kLogEnd =
    "SELECT 'S' AS F_KIND, '' AS F_RECEIVEID, '' AS F_WORKERID, '' AS F_HEADSHIPID, NULL AS F_PLANRUN, NULL AS "
    "F_PLAN, NULL AS F_REAL, NULL AS F_END, COALESCE((SELECT MIN(F_SEQ) FROM T_SERVER_SETTLEDLOG), 0) AS F_AMOUNT, "
    "COALESCE((SELECT MAX(F_SEQ) FROM T_SERVER_SETTLEDLOG), 0) AS F_SEQ";
// The bills logged after a number, once each ('' for clocks without a bill).
std::string LoggedBills(Binds& b, std::int64_t after) {
  return "SELECT 'G' AS F_KIND, COALESCE(F_RECEIVEID, '') AS F_RECEIVEID, '' AS F_WORKERID, '' AS F_HEADSHIPID, "
         "NULL AS F_PLANRUN, NULL AS F_PLAN, NULL AS F_REAL, NULL AS F_END, 0 AS F_AMOUNT, 0 AS F_SEQ FROM "
         "T_SERVER_SETTLEDLOG WHERE F_SEQ > " + Bind(b, static_cast<long long>(after)) +
         " GROUP BY COALESCE(F_RECEIVEID, '')";
}
// The clocks of the bills logged after a number, found by their bill key; the clocks without
// a bill when '' was logged.
std::string LoggedClocks(Binds& b, std::int64_t after) {
  auto first = Bind(b, static_cast<long long>(after));
  auto second = Bind(b, static_cast<long long>(after));
  return "(SELECT cw.* FROM (SELECT DISTINCT F_RECEIVEID FROM T_SERVER_SETTLEDLOG WHERE F_SEQ > " + first +
         " AND F_RECEIVEID <> '') g CROSS JOIN T_CONSUMEWORKER cw ON cw.F_RECEIVEID = g.F_RECEIVEID UNION ALL SELECT "
         "cw.* FROM T_CONSUMEWORKER cw WHERE (cw.F_RECEIVEID IS NULL OR cw.F_RECEIVEID = '') AND EXISTS (SELECT 1 FROM "
         "T_SERVER_SETTLEDLOG WHERE F_SEQ > " + second + " AND COALESCE(F_RECEIVEID, '') = ''))";
}
// The clocks of the open bills, read from the open bills' index.
constexpr const char* kOpenClocks =
    "(SELECT cw.* FROM T_RECEIVE o CROSS JOIN T_CONSUMEWORKER cw ON cw.F_RECEIVEID = o.F_ID WHERE o.F_CHECKOUTID IS "
    "NULL)";

enum class Part { kKept, kLogged, kOpen };

// Clock times: per bill (or for the open bills together) and pair, the latest planned start of
// running items, of all items, the latest real start and end.
std::string TimesPart(Binds& b, Part part, const std::string& shop_id, std::int64_t after,
                      const store::ClockTimesOptions& o) {
  const bool per_bill = part != Part::kOpen;
  std::string real = o.named_start_by_plan
                         ? "CASE WHEN cw.F_ISNAMED = 1 THEN s.F_STARTTIMEBYPLAN ELSE c.F_STARTDATETIME END"
                         : "c.F_STARTDATETIME";
  std::string bill = per_bill ? "COALESCE(cw.F_RECEIVEID, '')" : "''";
  // The first read goes from the shop's statistics rows; the others from their few clocks.
  std::string from = part == Part::kKept ? "T_CONSUMEWORKER cw JOIN"
                     : part == Part::kLogged ? LoggedClocks(b, after) + " cw CROSS JOIN"
                                             : std::string(kOpenClocks) + " cw CROSS JOIN";
  std::string sql = std::string("SELECT '") + (part == Part::kKept ? "B" : part == Part::kLogged ? "F" : "L") +
                    "' AS F_KIND, " + bill +
                    " AS F_RECEIVEID, s.F_WORKERID AS F_WORKERID, s.F_HEADSHIPID AS F_HEADSHIPID, MAX(CASE WHEN "
                    "c.F_STARTDATETIME IS NOT NULL AND c.F_ENDDATETIME IS NULL THEN s.F_STARTTIMEBYPLAN END) AS "
                    "F_PLANRUN, MAX(s.F_STARTTIMEBYPLAN) AS F_PLAN, MAX(" + real + ") AS F_REAL, MAX(c.F_ENDDATETIME) "
                    "AS F_END, 0 AS F_AMOUNT, 0 AS F_SEQ FROM " + from +
                    " T_WORKERQUEUESTATISTICS s ON s.F_CONSUMEWORKERID = cw.F_ID JOIN T_CONSUME c ON c.F_ID = "
                    "cw.F_CONSUMEID WHERE s.F_SHOPID = " + Bind(b, shop_id);
  if (o.turns_only) sql += " AND s.F_TURNTIME <> 0";
  if (per_bill) sql += std::string(" AND NOT ") + kBillOpen;
  return sql + " GROUP BY " + (per_bill ? bill + ", " : "") + "s.F_WORKERID, s.F_HEADSHIPID";
}

// Named clocks: per bill (or for the open bills together) and pair, the amounts of the named
// clocks entered in the window.
std::string NamedPart(Binds& b, Part part, const std::string& shop_id, std::int64_t after,
                      const store::TimeWindow& w) {
  const bool per_bill = part != Part::kOpen;
  // The first read as the planner likes; the others from their few clocks, in this order.
  std::string from =
      part == Part::kKept ? "T_CONSUMEWORKER cw JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID JOIN T_RECEIVE r ON r.F_ID = "
                            "cw.F_RECEIVEID"
      : part == Part::kLogged
          ? LoggedClocks(b, after) + " cw CROSS JOIN T_CONSUME c ON c.F_ID = cw.F_CONSUMEID CROSS JOIN T_RECEIVE r ON "
                                     "r.F_ID = cw.F_RECEIVEID"
          : "T_RECEIVE r CROSS JOIN T_CONSUMEWORKER cw ON cw.F_RECEIVEID = r.F_ID CROSS JOIN T_CONSUME c ON c.F_ID = "
            "cw.F_CONSUMEID";
  std::string bill = per_bill ? "cw.F_RECEIVEID" : "''";
  // In the order the text names them: the operands of + are not evaluated in order.
  auto shop = Bind(b, shop_id);
  auto from_time = Bind(b, w.from);
  auto to_time = Bind(b, w.to);
  std::string sql = std::string("SELECT '") + (part == Part::kKept ? "B" : part == Part::kLogged ? "F" : "L") +
                    "' AS F_KIND, " + bill +
                    " AS F_RECEIVEID, cw.F_WORKERID AS F_WORKERID, cw.F_HEADSHIPID AS F_HEADSHIPID, NULL AS "
                    "F_PLANRUN, NULL AS F_PLAN, NULL AS F_REAL, NULL AS F_END, SUM(c.F_AMOUNT) AS F_AMOUNT, 0 AS "
                    "F_SEQ FROM " + from + " WHERE r.F_SHOPID = " + shop + " AND cw.F_ISNAMED = 1 AND c.F_ENTERDATETIME >= " + from_time +
                    " AND c.F_ENTERDATETIME <= " + to_time;
  sql += per_bill ? " AND r.F_CHECKOUTID IS NOT NULL" : " AND r.F_CHECKOUTID IS NULL";
  return sql + " GROUP BY " + (per_bill ? bill + ", " : "") + "cw.F_WORKERID, cw.F_HEADSHIPID";
}

Result<std::vector<PartRow>> ReadParts(store::Db db, const std::vector<std::string>& selects, Binds binds) {
  std::string sql = "(";
  for (std::size_t i = 0; i < selects.size(); ++i) sql += (i ? " UNION ALL " : "") + selects[i];
  return store::stmt::RowsFrom(db, PartRows(), sql + ") x", std::move(binds));
}

// ---- What is kept ----

struct Times {
  OptDatetime plan_running, plan, real, end;
};

void Later(OptDatetime& into, const OptDatetime& v) {
  if (v && (!into || *into < *v)) into = v;
}
void Later(Times& into, const Times& v) {
  Later(into.plan_running, v.plan_running);
  Later(into.plan, v.plan);
  Later(into.real, v.real);
  Later(into.end, v.end);
}

// Per bill and pair, with the totals per pair kept beside: a bill's part is replaced whole.
template <typename V, typename Combine>
class PerBill {
 public:
  using ValueType = V;
  using CombineType = Combine;
  void Replace(const std::string& bill, std::map<WorkerHeadship, V> part) {
    std::set<WorkerHeadship> touched;
    if (auto it = by_bill_.find(bill); it != by_bill_.end()) {
      for (const auto& [pair, v] : it->second) {
        touched.insert(pair);
        by_pair_[pair].erase(bill);
      }
      by_bill_.erase(it);
    }
    for (const auto& [pair, v] : part) {
      touched.insert(pair);
      by_pair_[pair][bill] = v;
    }
    if (!part.empty()) by_bill_[bill] = std::move(part);
    for (const auto& pair : touched) {
      auto& bills = by_pair_[pair];
      if (bills.empty()) {
        by_pair_.erase(pair);
        totals_.erase(pair);
        continue;
      }
      V total{};
      for (const auto& [b, v] : bills) Combine()(total, v);
      totals_[pair] = total;
    }
  }
  const std::map<WorkerHeadship, V>& Totals() const { return totals_; }

 private:
  std::map<std::string, std::map<WorkerHeadship, V>> by_bill_;
  std::map<WorkerHeadship, std::map<std::string, V>> by_pair_;
  std::map<WorkerHeadship, V> totals_;
};

struct LaterOf {
  void operator()(Times& into, const Times& v) const { Later(into, v); }
};
struct SumOf {
  void operator()(double& into, double v) const { into += v; }
};

template <typename V, typename Combine>
struct KeptPart {
  using Bills = PerBill<V, Combine>;
  bool built = false;
  std::int64_t logged = 0;  // the log's end read last
  Bills bills;
};
using TimesKept = KeptPart<Times, LaterOf>;
using NamedKept = KeptPart<double, SumOf>;

using TimesKey = std::tuple<std::string, bool, bool>;        // shop, turns only, named start by plan
using NamedKey = std::tuple<std::string, std::string, std::string>;  // shop, window

// What is kept for one database, dropped with it.
struct Kept {
  std::weak_ptr<store::Database> owner;
  std::mutex mu;
  std::map<TimesKey, TimesKept> times;
  std::map<std::string, std::pair<NamedKey, NamedKept>> named;  // by shop: the latest window only
};

std::mutex& KeptRegistryMutex() {
  static std::mutex mu;
  return mu;
}
std::map<const store::Database*, std::shared_ptr<Kept>>& KeptRegistry() {
  static std::map<const store::Database*, std::shared_ptr<Kept>> all;
  return all;
}

std::shared_ptr<Kept> KeptFor(store::Db db) {
  auto& database = db.database();
  if (database.dialect().IsMssql() || db.tx() || store::Tx::HeldByThisThread(database)) return nullptr;
  auto owner = database.weak_from_this();
  if (owner.expired()) return nullptr;
  auto& all = KeptRegistry();
  std::lock_guard lk(KeptRegistryMutex());
  std::erase_if(all, [](const auto& e) { return e.second->owner.expired(); });
  auto& k = all[&database];
  if (!k) {
    k = std::make_shared<Kept>();
    k->owner = owner;
  }
  return k;
}

// Applies the rows of one read to what is kept; returns the open bills' part. logged becomes
// the log's end.
template <typename V, typename Combine, typename Value>
std::map<WorkerHeadship, V> Apply(PerBill<V, Combine>& bills, std::int64_t& logged,
                                  const std::vector<PartRow>& rows, Value value) {
  std::map<std::string, std::map<WorkerHeadship, V>> parts;
  std::map<WorkerHeadship, V> open;
  for (const auto& r : rows) {
    if (r.kind == "S") {
      logged = r.seq;
    } else if (r.kind == "G") {
      parts[r.receive_id];  // replaced, by nothing when no rows follow
    } else if (r.kind == "L") {
      Combine()(open[{r.worker_id, r.headship_id}], value(r));
    } else {
      Combine()(parts[r.receive_id][{r.worker_id, r.headship_id}], value(r));
    }
  }
  for (auto& [bill, part] : parts) bills.Replace(bill, std::move(part));
  return open;
}

// Whether the log still holds every entry after logged (its entries are numbered without
// gaps): entries removed before they were read make what is kept unknown. An empty log
// covers only what was read from an empty log.
bool LogCovers(const std::vector<PartRow>& rows, std::int64_t logged) {
  for (const auto& r : rows) {
    if (r.kind != "S") continue;
    auto first = static_cast<std::int64_t>(r.amount);  // the log's first entry, 0 when empty
    return first == 0 ? logged == 0 : first <= logged + 1;
  }
  return false;
}

// Reads the kept part whole (first) and then what changed since plus the open part, the
// second read again from scratch when the log no longer covers what is kept.
template <typename K, typename Value>
Result<std::map<WorkerHeadship, typename K::Bills::ValueType>> Refresh(store::Db db, K& k, const std::function<std::string(Binds&, Part, std::int64_t)>& part, Value value) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!k.built) {
      Binds b;
      auto select = part(b, Part::kKept, 0);
      auto rows = ReadParts(db, {select, kLogEnd}, std::move(b));
      if (!rows) return Fail(rows.error());
      k = K{};
      Apply(k.bills, k.logged, *rows, value);
      k.built = true;
    }
    Binds b;
    std::vector<std::string> selects;
    selects.push_back(LoggedBills(b, k.logged));
    selects.push_back(part(b, Part::kLogged, k.logged));
    selects.push_back(part(b, Part::kOpen, k.logged));
    selects.push_back(kLogEnd);
    auto rows = ReadParts(db, selects, std::move(b));
    if (!rows) {
      k = K{};
      return Fail(rows.error());
    }
    if (!LogCovers(*rows, k.logged)) {
      k = K{};
      continue;
    }
    auto open = Apply(k.bills, k.logged, *rows, value);
    auto all = k.bills.Totals();
    for (const auto& [pair, v] : open) typename K::Bills::CombineType()(all[pair], v);
    return all;
  }
  return Fail(Error::Database("T_SERVER_SETTLEDLOG changed while read"));
}

}  // namespace

Result<std::vector<store::WorkerQueueStatisticsExtend>> LoadClockTimes(store::Db db, const std::string& shop_id,
                                                                      const store::ClockTimesOptions& options) {
  auto kept = options.now ? nullptr : KeptFor(db);
  if (!kept) return store::ListClockTimes(db, shop_id, options);
  std::lock_guard lk(kept->mu);
  auto& k = kept->times[{shop_id, options.turns_only, options.named_start_by_plan}];
  auto all = Refresh(
      db, k,
      [&](Binds& b, Part part, std::int64_t after) { return TimesPart(b, part, shop_id, after, options); },
      [](const PartRow& r) { return Times{r.plan_running, r.plan, r.real, r.end}; });
  if (!all) return Fail(all.error());
  std::vector<store::WorkerQueueStatisticsExtend> out;
  out.reserve(all->size());
  for (const auto& [pair, t] : *all) {
    store::WorkerQueueStatisticsExtend e;
    e.worker_id = pair.first;
    e.headship_id = pair.second;
    e.max_start_time_by_plan = t.plan_running ? t.plan_running : t.plan;
    e.max_start_time_by_goods = t.real;
    e.max_end_date_time = t.end;
    out.push_back(std::move(e));
  }
  return out;
}

Result<void> TrimSettledLog(store::Db db) {
  auto& database = db.database();
  if (database.dialect().IsMssql()) return {};
  std::shared_ptr<Kept> kept;  // only what is kept already: nobody read, nothing removed
  std::int64_t read = -1;
  {
    std::lock_guard lk(KeptRegistryMutex());
    auto it = KeptRegistry().find(&database);
    if (it == KeptRegistry().end() || it->second->owner.expired()) return {};
    kept = it->second;
  }
  {
    std::lock_guard lk(kept->mu);
    auto least = [&](const auto& k) {
      if (k.built) read = read < 0 ? k.logged : std::min(read, k.logged);
    };
    for (const auto& [key, k] : kept->times) least(k);
    for (const auto& [shop, k] : kept->named) least(k.second);
  }
  if (read <= 0) return {};
  auto r = store::stmt::Execute(db, "DELETE FROM T_SERVER_SETTLEDLOG WHERE F_SEQ <= :read",
                                Params(static_cast<long long>(read)));
  if (!r) return Fail(r.error());
  return {};
}

namespace {

// Named clocks are counted whole: a sum of item amounts cut toward zero.
std::map<WorkerHeadship, int> WholeClocks(const std::map<WorkerHeadship, double>& sums) {
  std::map<WorkerHeadship, int> out;
  for (const auto& [pair, amount] : sums) out[pair] = static_cast<int>(amount);
  return out;
}

}  // namespace

Result<std::map<WorkerHeadship, int>> LoadNamedClocksWhole(store::Db db, const std::string& shop_id,
                                                           const store::TimeWindow& w) {
  const auto& d = db.dialect();
  auto rows = store::stmt::RowsFrom(
      db, PartRows(),
      "(SELECT 'L' AS F_KIND, '' AS F_RECEIVEID, cw.F_WORKERID AS F_WORKERID, cw.F_HEADSHIPID AS F_HEADSHIPID, NULL "
      "AS F_PLANRUN, NULL AS F_PLAN, NULL AS F_REAL, NULL AS F_END, SUM(c.F_AMOUNT) AS F_AMOUNT, 0 AS F_SEQ FROM "
      "T_CONSUMEWORKER cw" + d.NoLock() + " JOIN T_CONSUME c" + d.NoLock() +
          " ON c.F_ID = cw.F_CONSUMEID JOIN T_RECEIVE r" + d.NoLock() +
          " ON r.F_ID = cw.F_RECEIVEID WHERE r.F_SHOPID = :shop AND cw.F_ISNAMED = 1 AND c.F_ENTERDATETIME >= :from "
          "AND c.F_ENTERDATETIME <= :to GROUP BY cw.F_WORKERID, cw.F_HEADSHIPID) x",
      Params(shop_id, w.from, w.to));
  if (!rows) return Fail(rows.error());
  std::map<WorkerHeadship, double> sums;
  for (const auto& r : *rows) sums[{r.worker_id, r.headship_id}] = r.amount;
  return WholeClocks(sums);
}

Result<std::map<WorkerHeadship, int>> LoadNamedClocks(store::Db db, const std::string& shop_id,
                                                      const store::TimeWindow& w) {
  auto kept = KeptFor(db);
  if (!kept) return LoadNamedClocksWhole(db, shop_id, w);
  std::lock_guard lk(kept->mu);
  NamedKey key{shop_id, core::FormatDateTime(w.from), core::FormatDateTime(w.to)};
  auto& [kept_key, k] = kept->named[shop_id];
  if (kept_key != key) kept_key = key, k = NamedKept{};  // a new business day starts afresh
  auto all = Refresh(
      db, k, [&](Binds& b, Part part, std::int64_t after) { return NamedPart(b, part, shop_id, after, w); },
      [](const PartRow& r) { return r.amount; });
  if (!all) return Fail(all.error());
  return WholeClocks(*all);
}

}  // namespace spa::queue
