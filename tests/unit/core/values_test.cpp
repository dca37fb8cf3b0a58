/*
 * Pins down the value rules shared by the core: date and time texts, rounding and number
 * conversion, opening-hour windows, the business day and record signing. Most tests are tables of
 * inputs and expected results, run under a trace or message that names the failing row. The
 * functions get everything they need as arguments, the current time included, so the results do
 * not hang on when the tests run.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/datetime.hpp"
#include "core/json.hpp"
#include "core/money.hpp"
#include "core/sign.hpp"
#include "core/timeofday.hpp"

namespace spa::core {
namespace values_test {
using namespace std::chrono;

// Fields are taken by position, so slashes, a T or surrounding quotes make no difference.
// Overflowing fields carry on: month 13 of 2019 becomes January 2020, and 30 February becomes 2
// March. Datetime keeps the fraction without trailing zeros, .120 giving .12, while LocalDatetime
// drops it and writes a T.
TEST(Datetime, ReadsPositionallyAndWritesItsForm) {
  struct Case {
    const char* in;
    const char* datetime;
    const char* local;
  } cases[] = {
      {"2019-05-01 13:45:00", "2019-05-01 13:45:00", "2019-05-01T13:45:00"},
      {"\"2019-05-01T13:45:00\"", "2019-05-01 13:45:00", "2019-05-01T13:45:00"},
      {"2019/05/01 13:45:00", "2019-05-01 13:45:00", "2019-05-01T13:45:00"},
      {"2019-05-01 13:45:00.120", "2019-05-01 13:45:00.12", "2019-05-01T13:45:00"},
      {"2019-05-01 13:45:00.5", "2019-05-01 13:45:00.5", "2019-05-01T13:45:00"},
      {"2019-05-01 13:45:00.123456789", "2019-05-01 13:45:00.123456789", "2019-05-01T13:45:00"},
      {"2019-13-01 00:00:00", "2020-01-01 00:00:00", "2020-01-01T00:00:00"},  // month rolls over
      {"2019-02-30 00:00:00", "2019-03-02 00:00:00", "2019-03-02T00:00:00"},
      {"2019-05-01 13:45:00Z", "2019-05-01 13:45:00", "2019-05-01T13:45:00"},  // 20 chars: no fraction
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto d = Datetime::Parse(c.in);
    ASSERT_TRUE(d.has_value()) << d.error().message;
    EXPECT_EQ(d->String(), c.datetime);
    auto l = LocalDatetime::Parse(c.in);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->String(), c.local);
  }
}

TEST(Datetime, RefusesBadTexts) {
  // A text that stops before the seconds is refused, and so are non-digits in the seconds or the
  // fraction.
  for (const char* bad : {"2019-05-01 13:45", "2019-05-01 13:45:0x", "2019-05-01 13:45:00.12a", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Datetime::Parse(bad).has_value());
  }
  // Non-digit date fields read as 0: year 0 lies outside what the database holds.
  EXPECT_FALSE(Datetime::Parse("abcd-05-01 13:45:00").has_value());
}

// Every parse holds the database's datetime range, 1753-01-01 to 9999-12-31, and refuses the
// rest instead of wrapping around.
TEST(Datetime, StoredRange) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: refused as out of range
  } cases[] = {
      {"9999-12-31 23:59:59", "9999-12-31 23:59:59"},
      {"9999-12-31 23:59:59.999999999", "9999-12-31 23:59:59.999999999"},
      {"1753-01-01 00:00:00", "1753-01-01 00:00:00"},
      {"2262-04-12 00:00:00", "2262-04-12 00:00:00"},  // past the end of 64-bit nanoseconds
      {"1677-09-20 00:00:00", nullptr},
      {"1752-12-31 23:59:59", nullptr},
      {"9999-12-31 23:59:60", nullptr},  // rolls over into year 10000
      {"9999-13-01 00:00:00", nullptr},
      {"0000-01-01 00:00:00", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto positional = Datetime::Parse(c.in);
    auto local = LocalDatetime::Parse(c.in);
    auto strict = ParseDateTimeStrict(c.in);
    // All three parsers must agree on each row; only the positional error is also checked for its
    // kind.
    if (c.out) {
      ASSERT_TRUE(positional.has_value()) << positional.error().message;
      EXPECT_EQ(positional->String(), c.out);
      EXPECT_TRUE(local.has_value());
      ASSERT_TRUE(strict.has_value());
      EXPECT_EQ(Datetime(*strict).String(), c.out);
    } else {
      ASSERT_FALSE(positional.has_value());
      EXPECT_TRUE(IsOutOfRange(positional.error())) << positional.error().message;
      EXPECT_FALSE(local.has_value());
      EXPECT_FALSE(strict.has_value());
    }
  }
  for (const char* bad : {"1752-12-31", "0001-01-01"}) {
    SCOPED_TRACE(bad);
    auto d = Date::Parse(bad);
    ASSERT_FALSE(d.has_value());
    EXPECT_TRUE(IsOutOfRange(d.error()));
  }
  EXPECT_EQ(Date::Parse("9999-12-31")->String(), "9999-12-31");
  // A malformed text is an error of another kind, so callers can tell it from a date outside the
  // range.
  EXPECT_FALSE(IsOutOfRange(Datetime::Parse("2019-05-01 13:45").error()));
}

TEST(Date, StrictForm) {
  EXPECT_EQ(Date::Parse("2019-05-01")->String(), "2019-05-01");
  // Unlike Datetime, Date does not roll 30 February over, and it insists on dashes, two-digit
  // fields and nothing after the day.
  for (const char* bad : {"2019-5-1", "2019-02-30", "2019/05/01", "2019-05-01 00:00:00"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Date::Parse(bad).has_value());
  }
}

TEST(LocalTime, StrictForm) {
  EXPECT_EQ(LocalTime::Parse("08:30:00")->String(), "08:30:00");
  // 23 * 3600 + 59 * 60 + 59 = 86399, the last second of a day.
  EXPECT_EQ(LocalTime::Parse("23:59:59")->SinceMidnight(), seconds(86399));
  for (const char* bad : {"8:30:00", "24:00:00", "08:60:00", "08-30-00"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(LocalTime::Parse(bad).has_value());
  }
}

TEST(Money, Decimal) {
  // Exact ties go to the even digit: 0.125 gives 0.12 and 0.375 gives 0.38. 2.675 and 1.005 are no
  // ties, as their nearest doubles lie slightly below, so they round down.
  const std::pair<double, double> cases[] = {{0.125, 0.12}, {0.375, 0.38}, {2.675, 2.67}, {1.005, 1.0},
                                             {-1.234, -1.23}, {10, 10}, {3.14159, 3.14}};
  for (auto [in, out] : cases) EXPECT_DOUBLE_EQ(Decimal(in), out) << in;
}

TEST(Money, CalcOddment) {
  // Mode 1 rounds down and mode 2 up, also below zero: -2.5 gives -3 and -2. Mode 3 sends halves
  // upward, so 2.5 gives 3 but -2.5 gives -2. An unlisted mode such as 9 returns the amount
  // unchanged.
  struct Case {
    double x;
    int mode;
    double want;
  } cases[] = {{12.5, 1, 12}, {12.5, 2, 13}, {12.5, 3, 13}, {12.5, 4, 12}, {12.5, 9, 12.5}, {-2.5, 3, -2},
               {2.5, 3, 3},   {-2.5, 1, -3}, {-2.5, 4, -2}, {-2.5, 2, -2}, {12.0, 2, 12}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(CalcOddment(c.x, c.mode), c.want) << c.x << " mode " << c.mode;
}

TEST(Money, ParseInt) {
  EXPECT_EQ(ParseInt(12.9), 12);
  EXPECT_EQ(ParseInt(-12.9), -12);
  EXPECT_EQ(ParseInt(3.7f), 3);
  EXPECT_EQ(ParseInt(std::int64_t{0x100000005}), 5);  // low 32 bits
  EXPECT_EQ(ParseInt("42"), 42);
  EXPECT_EQ(ParseInt("-7"), -7);
  // The whole text must be a number; the leading 4 is not used.
  EXPECT_EQ(ParseInt("4x"), 0);
  EXPECT_EQ(ParseInt(""), 0);
  EXPECT_EQ(ParseInt(Json(nullptr)), 0);
  EXPECT_EQ(ParseInt(Json::array()), 0);
  EXPECT_EQ(ParseInt(Json("15")), 15);
  EXPECT_EQ(ParseInt(Json(2.5)), 2);
}

TEST(Money, FormatterStr) {
  // Each item is quoted, with a quote inside it doubled. An empty item in the middle disappears
  // along with its comma, but a comma at the end stays.
  const std::pair<const char*, const char*> cases[] = {
      {"a,b,c", "'a','b','c'"}, {"a,,b", "'a','b'"}, {"a,b,", "'a','b',"}, {"", ""}, {"x", "'x'"}, {"o'k", "'o''k'"}};
  for (auto [in, out] : cases) EXPECT_EQ(FormatterStr(in), out) << in;
}

TEST(FloatJson, ShortestText) {
  EXPECT_EQ(FloatJson(33.3f).dump(), "33.3");
  EXPECT_EQ(FloatJson(0.1f).dump(), "0.1");
  EXPECT_EQ(FloatJson(1.0f).dump(), "1");
  EXPECT_EQ(FloatJson(-2.5f).dump(), "-2.5");
}

TEST(TimeOfDay, IsMatchTime) {
  // A start later than the end means the window runs past midnight, so 23:30 and 01:00 both lie in
  // 22:00 to 02:00. Both limits are included. An empty end leaves the window open from the start
  // on, two empty limits match, and an empty time does not.
  struct Case {
    const char *t, *start, *end;
    bool want;
  } cases[] = {
      {"23:30:00", "22:00:00", "02:00:00", true},  {"01:00:00", "22:00:00", "02:00:00", true},
      {"12:00:00", "22:00:00", "02:00:00", false}, {"09:00:00", "09:00:00", "18:00:00", true},
      {"18:00:00", "09:00:00", "18:00:00", true},  {"18:00:01", "09:00:00", "18:00:00", false},
      {"10:00:00", "09:00:00", "", true},          {"08:00:00", "09:00:00", "", false},
      {"08:00:00", "", "", true},                  {"08:00:00", "", "07:00:00", false},
      {"", "09:00:00", "18:00:00", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsMatchTime(c.t, c.start, c.end), c.want) << c.t << " " << c.start << "-" << c.end;
}

TEST(TimeOfDay, IsNearStartTime) {
  // The answer is true when the start is closer than the end. At 08:00 the day window's start is 1
  // h 30 away and its end, counted back over midnight, 9 h 50. For 20:00 to 04:00, noon is 8 h
  // from both, and a tie is not near the start.
  struct Case {
    const char *t, *start, *end;
    bool want;
  } cases[] = {
      // A day window: distances go round the clock.
      {"10:00:00", "09:30:00", "22:10:00", true},
      {"21:00:00", "09:30:00", "22:10:00", false},
      {"23:00:00", "09:30:00", "22:10:00", false},  // evening overtime is near the end
      {"08:00:00", "09:30:00", "22:10:00", true},
      {"03:00:00", "09:30:00", "22:10:00", false},  // 3 h 10 after the end, 6 h 30 before the start
      // A window past midnight keeps plain distances.
      {"21:00:00", "20:00:00", "04:00:00", true},
      {"03:00:00", "20:00:00", "04:00:00", false},
      {"12:00:00", "20:00:00", "04:00:00", false},
      {"", "09:00:00", "18:00:00", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNearStartTime(c.t, c.start, c.end), c.want) << c.t << " " << c.start << "-" << c.end;
}

TEST(TimeOfDay, GetSecondDiffer) {
  EXPECT_EQ(GetSecondDiffer("10:00:00", "09:00:00"), 3600);
  EXPECT_EQ(GetSecondDiffer("09:00:00", "10:00:00"), 3600);
  // An unreadable second time makes the result 0, whereas an unreadable first one counts as
  // midnight, as the next line shows.
  EXPECT_EQ(GetSecondDiffer("10:00:00", "bad"), 0);
  EXPECT_EQ(GetSecondDiffer("bad", "01:00:00"), 3600);
}

// Shop wall-clock time h:m on the given day.
WallTime ShopWall(int y, unsigned mo, unsigned d, int h, int mi) {
  // A local day carries no time zone, so the machine's own zone plays no part.
  return WallTime(local_days(year{y} / month{mo} / day{d}) + hours(h) + minutes(mi));
}

TEST(BusinessDay, AroundMidnight) {
  // With an end earlier than the start, the business day closes on the next date. At 01:30 on 2
  // May the day opened on 1 May is still running, and at exactly 02:00 it still counts; by 11:00
  // the new one has begun. After a 21:00 close the result stays on today's date.
  struct Case {
    const char *start, *end;
    WallTime now;
    const char *want_start, *want_end;
  } cases[] = {
      {"10:00:00", "02:00:00", ShopWall(2019, 5, 2, 1, 30), "2019-05-01 10:00:00", "2019-05-02 02:00:00"},
      {"10:00:00", "02:00:00", ShopWall(2019, 5, 2, 11, 0), "2019-05-02 10:00:00", "2019-05-03 02:00:00"},
      {"10:00:00", "02:00:00", ShopWall(2019, 5, 2, 2, 0), "2019-05-01 10:00:00", "2019-05-02 02:00:00"},
      {"09:00:00", "21:00:00", ShopWall(2019, 5, 2, 22, 0), "2019-05-02 09:00:00", "2019-05-02 21:00:00"},
      // Before the opening hour of a day that ends before midnight, the day is already today.
      {"09:00:00", "21:00:00", ShopWall(2019, 5, 2, 1, 0), "2019-05-02 09:00:00", "2019-05-02 21:00:00"},
  };
  for (const auto& c : cases) {
    auto [s, e] = GetBussinessDateTime(c.start, c.end, c.now);
    EXPECT_EQ(s, c.want_start) << FormatDate(c.now) << " " << FormatTimeOfDay(c.now);
    EXPECT_EQ(e, c.want_end) << FormatDate(c.now) << " " << FormatTimeOfDay(c.now);
  }
}

TEST(Sign, OnlyNonEmptyStringsTakePart) {
  Json record;
  record["b"] = "";
  record["c"] = 5;
  record["a"] = "1";
  // The empty b and the number c are left out, and the key is added last as one more pair.
  EXPECT_EQ(Getsign(record, "K"), Md5Hex("a=1&key=K"));
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Sign, SortsWholePairsByBytes) {
  Json record;
  // Added before "a", so insertion order alone would give another digest. The empty sign and the
  // nested object must not take part.
  record["ab"] = "2";
  record["a"] = "1";
  record["sign"] = "";
  record["nested"] = {{"x", "y"}};
  // "a=1" < "ab=2" because '=' (0x3D) sorts below 'b'.
  EXPECT_EQ(Getsign(record, "secret"), Md5Hex("a=1&ab=2&key=secret"));
}

}  // namespace values_test
}  // namespace spa::core
