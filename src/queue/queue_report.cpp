/*
 * Turns a shop's stored queue data into the JSON that report screens read. A request body is
 * parsed and checked first, and the same time window is built again inside each report function,
 * so those functions can also be called without the reader. From there a report takes the window
 * and a split id list to the store, passes a store error on unchanged, and converts the rows. Rows
 * become JSON either column by column through the store's table description or through a small
 * record declared here. Apart from the record declarations and descriptions, built once on first
 * use, no state is kept between calls.
 */
#include "queue/queue_report.hpp"

#include <charconv>
#include <chrono>

#include "core/record.hpp"
#include "store/tables/queue_report.hpp"

namespace spa::queue {
namespace {

constexpr const char* kBadParams = "参数不正确";

// Returns a view into the caller's text, so that text must outlive the result. Only spaces and
// tabs are cut; a text made up of nothing else comes back empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A bound of the window: empty gives the edge of what the database holds.
Result<core::Datetime> Bound(std::string_view text, bool upper) {
  if (Trim(text).empty()) {
    using namespace std::chrono;
    // The upper edge adds 23:59:59 because a bare date means midnight, which would leave out the
    // last day. The result runs from 1753-01-01 00:00:00 to 9999-12-31 23:59:59, in local wall
    // time without a zone conversion.
    return core::Datetime(core::WallTime(local_days{upper ? year{9999} / 12 / 31 : year{1753} / 1 / 1}) +
                          (upper ? hours(23) + minutes(59) + seconds(59) : seconds(0)));
  }
  auto t = core::Datetime::Parse(Trim(text));
  if (!t) return Fail(Error::Validation(kBadParams));
  return *t;
}

// The start is read first, so its error is the one reported when both texts are bad.
Result<store::TimeWindow> Window(std::string_view start, std::string_view end) {
  auto from = Bound(start, false);
  if (!from) return Fail(from.error());
  auto to = Bound(end, true);
  if (!to) return Fail(to.error());
  return store::TimeWindow{*from, *to};
}

// Without a precision, to_chars writes the shortest text that reads back as the same double,
// whatever the locale: 2.0 gives "2" and 0.1 gives "0.1". The longest such text has 24 characters,
// so the buffer is large enough.
std::string DoubleText(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The overload is picked by the type the view holds, and std::visit needs one for each
// alternative; a new kind of field does not compile until it has its own text form here.
std::string FieldText(const store::FieldView& v) {
  struct {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(const std::string* s) const { return *s; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return DoubleText(d); }
    // Goes through FloatToDouble because a plain widening of 0.1f would print as
    // 0.10000000149011612.
    std::string operator()(float f) const { return DoubleText(store::FloatToDouble(f)); }
    std::string operator()(core::WallTime t) const { return core::Datetime(t).String(); }
  } text;
  return std::visit(text, v);
}

// A record with every field as text; nullable texts stay null when empty.
template <typename T>
Json TextRecord(const store::Table<T>& table, const T& row) {
  Json j = Json::object();
  for (const auto& c : table.Columns()) {
    std::string text = FieldText(c.view(row));
    // The test is on the finished text, so a nullable column without a value and one holding an
    // empty text both become null. A zero is "0" and stays, and a column that is not nullable
    // keeps "".
    if ((c.flags & store::kNullable) && text.empty()) {
      j[c.json] = nullptr;
    } else {
      j[c.json] = std::move(text);
    }
  }
  return j;
}

template <typename T>
Json TextRecords(const store::Table<T>& table, const std::vector<T>& rows) {
  // Starting from an array makes a report without rows answer [] and not null.
  Json out = Json::array();
  for (const auto& r : rows) out.push_back(TextRecord(table, r));
  return out;
}

// Gives nullptr for a kind without a word of its own, which tells GetClockDetail to use the row's
// type text.
const char* QueueStateText(int kind) {
  switch (kind) {
    case 2: return "排钟";
    case 3: return "点钟";
    case 6: return "加钟";
    case 7: return "选钟";
    default: return nullptr;
  }
}

}  // namespace

namespace {

// The one declaration behind parsing, checking and the API description of the request. As a
// function-local static it is built on the first call and stays alive for the references handed
// out.
const core::Record<SearchClockDetailDTO>& SearchClockDetailRecord() {
  using D = SearchClockDetailDTO;
  static const core::Record<D> r("SearchClockDetailDTO",
                                 {
                                     core::Field<&D::shop_id>("shopId", core::kRequired, 50),
                                     core::Field<&D::start_time>("startTime", core::kDateTimeText),
                                     core::Field<&D::end_time>("endTime", core::kDateTimeText),
                                     core::Field<&D::worker_id>("workerID"),
                                     core::Field<&D::worker_show_id>("workerShowId"),
                                 });
  return r;
}

// The state-operation log's entry.
struct ScheduleLogEntry {
  std::string date_time;
  std::string operation;
  std::string user_name;
  std::string shop_id;
  std::string remark;
  std::string worker_id;
  std::string causation;
};

const core::Record<ScheduleLogEntry>& ScheduleLogRecord() {
  using D = ScheduleLogEntry;
  // The name given to the record differs from the C++ type's name; it belongs to the API
  // description, so renaming the struct must not change it.
  static const core::Record<D> r("WorkerQueueLogDTO", {
                                                          core::Field<&D::date_time>("dateTime", core::kDateTimeText),
                                                          core::Field<&D::operation>("operation"),
                                                          core::Field<&D::user_name>("userName"),
                                                          core::Field<&D::shop_id>("shopId"),
                                                          core::Field<&D::remark>("remark"),
                                                          core::Field<&D::worker_id>("workerId"),
                                                          core::Field<&D::causation>("causation"),
                                                      });
  return r;
}

// A queue snapshot as the list of snapshots shows it.
struct QueueChangeTime {
  std::string id;
  std::string datetime;
};

const core::Record<QueueChangeTime>& QueueChangeTimeRecord() {
  using D = QueueChangeTime;
  static const core::Record<D> r("QueueChangeTime", {
                                                        core::Field<&D::id>("id"),
                                                        core::Field<&D::datetime>("datetime", core::kDateTimeText),
                                                    });
  return r;
}

// A store record's JSON form with every member as text (TextRecord).
template <typename T>
core::RecordDoc TextRecordDoc(const store::Table<T>& table, std::string name) {
  // Works on a copy, so the table's own description keeps its name and its real field kinds.
  core::RecordDoc d = table.Doc();
  d.name = std::move(name);
  // Must stay in step with TextRecord, which writes numbers and dates as texts too.
  for (auto& f : d.fields) f.kind = core::DocKind::kText;
  return d;
}

}  // namespace

const core::RecordDoc& SearchClockDetailDoc() { return SearchClockDetailRecord().Doc(); }
const core::RecordDoc& ClockDetailDoc() {
  static const core::RecordDoc d = TextRecordDoc(store::ClockDetailQuery(), "ClockDetailDTO");
  return d;
}
const core::RecordDoc& ScheduleLogDoc() { return ScheduleLogRecord().Doc(); }
const core::RecordDoc& AttendanceDoc() {
  static const core::RecordDoc d = TextRecordDoc(store::AttendanceQuery(), "AttendanceDTO");
  return d;
}
const core::RecordDoc& XlqOperateDoc() {
  static const core::RecordDoc d = TextRecordDoc(store::SmartLogTable(), "XlqOperateDTO");
  return d;
}
const core::RecordDoc& QueueChangeTimeDoc() { return QueueChangeTimeRecord().Doc(); }

Result<SearchClockDetailDTO> ReadSearchClockDetail(std::string_view body) {
  // A parse error is passed on with its own kind, which lets the route tell an unreadable body
  // from a broken rule.
  auto q = SearchClockDetailRecord().Parse(body);
  if (!q) return q;
  // Every broken rule reads the same to the report screens.
  if (!SearchClockDetailRecord().Check(*q)) return Fail(Error::Validation(kBadParams));
  // The window is built only to reject bad times early and is then dropped. Empty times pass, as
  // Bound gives them an edge.
  if (auto w = Window(q->start_time, q->end_time); !w) return Fail(w.error());
  return q;
}

std::vector<std::string> SplitIdList(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    auto comma = text.find(',');
    // Without a comma, find gives npos and substr takes the whole rest, so the last piece needs no
    // separate step.
    std::string_view piece = Trim(text.substr(0, comma));
    // The length test keeps a lone quote from counting as a pair. Trimming came before, so spaces
    // inside the quotes stay: "' 7 '" gives " 7 ". A piece of just two quotes becomes empty and is
    // dropped next.
    if (piece.size() >= 2 && piece.front() == '\'' && piece.back() == '\'') piece = piece.substr(1, piece.size() - 2);
    if (!piece.empty()) out.emplace_back(piece);
    // Must come before the prefix is removed: npos + 1 wraps to 0, nothing would be cut and the
    // loop would not end.
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

Result<Json> GetClockDetail(store::Db db, const SearchClockDetailDTO& q) {
  auto w = Window(q.start_time, q.end_time);
  if (!w) return Fail(w.error());
  auto rows = store::ListClockDetails(db, q.shop_id, *w, SplitIdList(q.worker_id));
  if (!rows) return Fail(rows.error());
  Json out = Json::array();
  for (const auto& r : *rows) {
    Json j = TextRecord(store::ClockDetailQuery(), r);
    const char* kind = QueueStateText(r.queue_state);
    // Set after TextRecord so that it replaces any text the record wrote under this key. A
    // queue_state of 3 gives "点钟"; one of 5 has no word and gives the row's type, even if that is
    // empty.
    j["queueState"] = kind ? std::string(kind) : r.type;
    out.push_back(std::move(j));
  }
  return out;
}

Result<Json> GetScheduleLog(store::Db db, const SearchClockDetailDTO& q) {
  auto w = Window(q.start_time, q.end_time);
  if (!w) return Fail(w.error());
  auto rows = store::ListWorkerQueueLogs(db, q.shop_id, *w, SplitIdList(q.worker_id));
  if (!rows) return Fail(rows.error());
  std::vector<ScheduleLogEntry> out;
  for (const auto& r : *rows) {
    // Copies the row into the entry declared above, so the keys come from that record and not from
    // the store's columns. A row without a time gets an empty text.
    out.push_back(ScheduleLogEntry{.date_time = r.datetime ? r.datetime->String() : "",
                                   .operation = r.operation,
                                   .user_name = r.user_name,
                                   .shop_id = r.shop_id,
                                   .remark = r.remark,
                                   .worker_id = r.worker_id,
                                   .causation = r.causation});
  }
  return ScheduleLogRecord().Write(out);
}

Result<Json> GetAttendanceRecords(store::Db db, const SearchClockDetailDTO& q) {
  auto w = Window(q.start_time, q.end_time);
  if (!w) return Fail(w.error());
  auto rows = store::ListAttendances(db, q.shop_id, *w, SplitIdList(q.worker_id));
  if (!rows) return Fail(rows.error());
  return TextRecords(store::AttendanceQuery(), *rows);
}

Result<Json> GetXlqOperateRecords(store::Db db, const SearchClockDetailDTO& q) {
  auto w = Window(q.start_time, q.end_time);
  if (!w) return Fail(w.error());
  // This report filters by show ids, where the other three use worker_id.
  auto rows = store::ListSmartLogs(db, q.shop_id, *w, SplitIdList(q.worker_show_id));
  if (!rows) return Fail(rows.error());
  return TextRecords(store::SmartLogTable(), *rows);
}

Result<Json> GetQueueChangeTimes(store::Db db, const std::string& shop_id, std::string_view start,
                                 std::string_view end) {
  // Parses directly and not through Bound, so an empty text does not open the window to the edge
  // here.
  auto from = core::Datetime::Parse(Trim(start));
  auto to = core::Datetime::Parse(Trim(end));
  if (!from || !to) return Fail(Error::Validation(kBadParams));
  auto rows = store::ListWorkerQueueChangeTimes(db, shop_id, store::TimeWindow{*from, *to});
  if (!rows) return Fail(rows.error());
  std::vector<QueueChangeTime> out;
  for (const auto& r : *rows)
    out.push_back(QueueChangeTime{r.id, r.datetime ? core::FormatDateTime(r.datetime->Time()) : ""});
  return QueueChangeTimeRecord().Write(out);
}

Result<Json> GetQueueByTime(store::Db db, const std::string& id) {
  auto f = store::GetWorkerQueueChangeFile(db, id);
  if (!f) return Fail(f.error());
  // Uses the store's own JSON form, not TextRecord, so the all-text conversion does not apply.
  return store::ToJson(*f);
}

}  // namespace spa::queue
