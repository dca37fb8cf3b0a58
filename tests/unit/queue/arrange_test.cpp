// The daily arrangement: roster shifts, zeroing, the previous day's order, the shift sort
// and the fresh positions, as (rows, roster, options) -> order and columns after.
#include <gtest/gtest.h>

#include <functional>

#include "queue/queue_picture.hpp"
#include "queue_test_util.hpp"

namespace spa::queue {
namespace arrange_test {

using namespace testing;

// Feeds hand-made pictures of one day to Arrange and compares the resulting order and columns.
// Shift and Roster build the stored records, Day combines them into a picture, and Cases pairs a
// picture factory with options, a snapshot text, the expected H1 order and an optional check. One
// loop runs the table, always at the time kNow. Two further tests call ApplyRosterShift and
// QueueSnapshot directly on the same picture.
store::Schedule Shift(const std::string& id, int from, int to) {
  store::Schedule s;
  s.id = id;
  s.name = "班" + id;
  s.time = Dt(from);
  s.timeoff = Dt(to);
  // Both are derived from the start, so the four times of a shift differ: S13 gives 13, 22, 14 and
  // 15. Two swapped columns would therefore show up in the checks.
  s.out_time = Dt(from + 1);
  s.out_time_off = Dt(from + 2);
  s.shop_id = "0101";
  return s;
}

store::Dispose Roster(const std::string& worker, const std::string& day1) {
  store::Dispose d;
  d.work_id = worker;
  d.f1 = day1;
  // Day 2 is S9 for whoever is rostered, so A, who has S13 on day 1, reveals which day was read.
  d.f2 = "S9";
  return d;
}

// A at 1 on the 13:00 shift, B at 2 without roster, C at 3 on the 09:00 shift; D at 1 of H2
// on the 13:00 shift; the roster's day 1 applies.
QueuePicture Day(bool dynamic) {
  auto p = Shop({"A", "B", "C"}, dynamic);
  p.rows.push_back(Row("D", "H2", 1));
  p.workers.push_back(Tech("D"));
  // Copied after D is added, so both lists start equal. The cases that alter a row alter it in
  // both lists to keep them so.
  p.loaded = p.rows;
  p.schedules = {Shift("S9", 9, 18), Shift("S13", 13, 22)};
  p.disposes = {Roster("A", "S13"), Roster("C", "S9"), Roster("D", "S13")};
  p.schedule_day = 1;
  return p;
}

struct Case {
  const char* name;
  // A factory rather than a picture, so an entry can make its own changes without touching the
  // others.
  std::function<QueuePicture()> picture;
  ArrangeOptions options;
  std::string snapshot;
  std::string order;  // H1 by position after
  // The loop calls check without testing it. The default that does nothing lets an entry stop at
  // its order, where an empty std::function would throw.
  std::function<void(const QueueChanges&)> check = [](const QueueChanges&) {};
};

const core::WallTime kNow = At(8);

const std::vector<Case>& Cases() {
  // Built on the first call rather than during static initialization, so the table does not depend
  // on the order in which globals are set up.
  static const std::vector<Case> cases = {
      {"by shift start: 09:00 before 13:00, technicians without shift last, per headship",
       [] { return Day(false); }, {.is_sort_by_schedule = true}, "", "C A B",
       [](const QueueChanges& c) {
         // C started at 3, so 1 shows that the original index follows the new place as well.
         EXPECT_EQ(RowOf(c, "C").original_index, 1);
         // D also has the 13:00 shift but stays first, because positions are counted separately in
         // H2.
         EXPECT_EQ(RowOf(c, "D", "H2").current_index, 1);
       }},
      {"without the shift sort the positions are kept", [] { return Day(false); }, {}, "", "A B C"},
      {"the roster's shift of the day gives the shift and its four times",
       [] { return Day(false); }, {}, "", "A B C",
       [](const QueueChanges& c) {
         const auto& a = RowOf(c, "A");
         EXPECT_EQ(a.schedule_id, "S13");
         EXPECT_EQ(a.start_time, Dt(13));
         EXPECT_EQ(a.end_time, Dt(22));
         EXPECT_EQ(a.out_time, Dt(14));
         EXPECT_EQ(a.out_off_time, Dt(15));
       }},
      {"an empty roster day clears the shift and its four times",
       [] {
         auto p = Day(false);
         p.disposes[0].f1.clear();
         // Old values go in first. On a row that started blank, the check could not tell clearing
         // from leaving alone.
         for (auto* rows : {&p.rows, &p.loaded}) {
           (*rows)[0].schedule_id = "S9";
           (*rows)[0].start_time = (*rows)[0].end_time = (*rows)[0].out_time = (*rows)[0].out_off_time = Dt(9);
         }
         return p;
       },
       {}, "", "A B C",
       [](const QueueChanges& c) {
         const auto& a = RowOf(c, "A");
         EXPECT_EQ(a.schedule_id, "");
         EXPECT_FALSE(a.start_time || a.end_time || a.out_time || a.out_off_time);
       }},
      {"the dynamic queue gets its positions in next and current index, no place to return to",
       [] {
         auto p = Day(true);
         // The 5 makes the expected 0 meaningful: it has to be written by the arrangement and
         // cannot be left over from the input.
         for (auto* rows : {&p.rows, &p.loaded})
           for (auto& r : *rows) r.original_index = 5;
         return p;
       },
       {.is_sort_by_schedule = true}, "", "C A B",
       [](const QueueChanges& c) {
         for (const auto& r : c.rows) {
           EXPECT_EQ(r.next_index, r.current_index);
           EXPECT_EQ(r.original_index, 0);
         }
       }},
      {"the day's counters are reset and near off duty does not outlive the day",
       [] {
         auto p = Day(false);
         for (auto* rows : {&p.rows, &p.loaded}) {
           auto& a = (*rows)[0];
           a.trun_times = 4;
           // With trun_times at 4 and these six at 1, the sum checked below starts at 10 and must
           // fall to 0.
           a.last_index = a.before_spell_index = a.is_over_time = a.is_out = a.assistant = a.is_apply_over_time = 1;
           a.end_date_time = Dt(7);
           a.worker_state = store::kWorkerNearOffDuty;
         }
         return p;
       },
       {}, "", "A B C",
       [](const QueueChanges& c) {
         const auto& a = RowOf(c, "A");
         EXPECT_EQ(a.trun_times + a.last_index + a.before_spell_index + a.is_over_time + a.is_out + a.assistant +
                       a.is_apply_over_time,
                   0);
         EXPECT_FALSE(a.end_date_time);
         EXPECT_EQ(a.worker_state, store::kWorkerIdle);
       }},
      {"zeroing writes a zeroing row for each row of the listed headships only",
       [] {
         auto p = Day(false);
         p.user_id = "admin";
         // Index 3 is D, the row added behind the shop's three. Its 3 turns must reappear in the
         // statistics row although zeroing resets the counter.
         for (auto* rows : {&p.rows, &p.loaded}) (*rows)[3].trun_times = 3;
         return p;
       },
       {.is_head_ship_to_zero = true, .head_ship_ids = {"H2"}}, "", "A B C",
       [](const QueueChanges& c) {
         // An ASSERT, since the next line reads element 0. One row is right because D alone
         // belongs to H2.
         ASSERT_EQ(c.statistics.size(), 1u);
         const auto& s = c.statistics[0];
         EXPECT_EQ(s.worker_id, "D");
         EXPECT_EQ(s.headship_id, "H2");
         EXPECT_EQ(s.type, store::kStatZero);
         EXPECT_EQ(s.type_report, store::kStatZero);
         EXPECT_EQ(s.turn_time, 3);
         EXPECT_EQ(s.user_id, "admin");
         EXPECT_EQ(s.date_time, core::Datetime(kNow));
       }},
      {"the previous day's final order comes back", [] { return Day(false); }, {.is_use_history = true},
       R"([{"workerId":"A","headshipId":"H1","currentIndex":3,"originalIndex":1},
           {"workerId":"B","headshipId":"H1","currentIndex":1,"originalIndex":2},
           {"workerId":"C","headshipId":"H1","currentIndex":2,"originalIndex":3}])",
       "B C A",
       [](const QueueChanges& c) {
         // The snapshot has originalIndex 2 for B and currentIndex 1. Getting 1 here shows that
         // the restored place is used for both columns.
         EXPECT_EQ(RowOf(c, "B").original_index, 1);
         EXPECT_EQ(RowOf(c, "A").original_index, 3);
       }},
      {"an unreadable snapshot changes nothing", [] { return Day(false); }, {.is_use_history = true}, "{not json",
       "A B C"},
  };
  return cases;
}

TEST(Arrange, Rules) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto changes = Arrange(c.picture(), c.options, c.snapshot, kNow);
    EXPECT_EQ(Order(changes.rows), c.order);
    // Arranging renumbers rows and must not ask for the removal of one.
    EXPECT_TRUE(changes.deleted_ids.empty());
    c.check(changes);
  }
}

TEST(Arrange, RosterShiftUsesTheDayOfTheMonth) {
  auto p = Day(false);
  p.schedule_day = 2;
  // A copy, so both calls below work on the same row while the picture's rows stay as they were.
  auto row = p.rows[0];
  ApplyRosterShift(p, row);
  EXPECT_EQ(row.schedule_id, "S9");
  // No month has a day 32, so no shift is found. The row still holds S9 from the call before,
  // which proves that the old shift is cleared.
  p.schedule_day = 32;
  ApplyRosterShift(p, row);
  EXPECT_EQ(row.schedule_id, "");
}

TEST(QueueSnapshot, ReadsBackAsJsonWithEveryText) {
  auto p = Day(false);
  // A quote, a backslash and a line break must all be escaped in the snapshot, or the parse below
  // would fail.
  p.workers[0].name = "王\"小\\丫\n";
  p.workers[0].telephone = "139";
  p.rows[0].last_date_time = Dt(9, 30, 5);
  store::CurrentDestineWorker d;
  d.worker_archive_id = "A";
  p.destine_workers = {d};
  auto j = Json::parse(QueueSnapshot(p, p.rows));
  ASSERT_EQ(j.size(), 4u);
  EXPECT_EQ(j[0]["name"], "王\"小\\丫\n");
  EXPECT_EQ(j[0]["phone"], "139");
  EXPECT_EQ(j[0]["lastDateTime"], "2024-05-01 09:30:05");
  // No arrangement has run here, so A has no start time. The member is still written, as an empty
  // text.
  EXPECT_EQ(j[0]["startTime"], "");
  EXPECT_EQ(j[0]["isDestine"], true);
  EXPECT_EQ(j[1]["isDestine"], false);
  EXPECT_EQ(j[0]["headshipName"], "职务H1");
  // Pins the number of members per row, so adding or dropping one in the snapshot has to be
  // matched here.
  EXPECT_EQ(j[0].size(), 38u);
  // No rows must give an empty array, not null or an empty text.
  EXPECT_EQ(Json::parse(QueueSnapshot(p, {})), Json::array());
}

}  // namespace arrange_test
}  // namespace spa::queue
