#include "platform/time_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

uint32_t Dos(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
             uint32_t second) {
  return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) |
         (second / 2);
}

struct DosCase {
  uint32_t dos;
  uint32_t year, month, day, hour, minute, second;
};

class DosTimeTest : public ::testing::TestWithParam<DosCase> {};

TEST_P(DosTimeTest, ConvertsBothWays) {
  const DosCase& c = GetParam();
  TimeValue t;
  t.remainder = 77;
  t.dayOfWeek = 5;
  t.SetFromDosTime(c.dos);
  EXPECT_EQ(t.year, c.year);
  EXPECT_EQ(t.month, c.month);
  EXPECT_EQ(t.day, c.day);
  EXPECT_EQ(t.hour, c.hour);
  EXPECT_EQ(t.minute, c.minute);
  EXPECT_EQ(t.second, c.second);
  EXPECT_EQ(t.remainder, 0u);
  EXPECT_EQ(t.dayOfWeek, 5u);  // untouched
  EXPECT_EQ(t.AsDosTime(), c.dos);
}

INSTANTIATE_TEST_SUITE_P(Time, DosTimeTest,
                         ::testing::Values(DosCase{0x00210000, 1980, 1, 1, 0, 0, 0},
                                           DosCase{Dos(2009, 12, 31, 23, 59, 58), 2009, 12, 31,
                                                   23, 59, 58},
                                           DosCase{Dos(2107, 2, 29, 12, 30, 2), 2107, 2, 29, 12,
                                                   30, 2}));

TEST(TimeValueTest, OddSecondsRoundDownInDosForm) {
  TimeValue t;
  t.SetFromDosTime(Dos(2020, 5, 6, 7, 8, 10));
  t.second = 11;
  t.remainder = 9999999;
  EXPECT_EQ(t.AsDosTime(), Dos(2020, 5, 6, 7, 8, 10));
}

TEST(TimeValueTest, FileTimeRoundTripKeepsTheRemainder) {
  // 2021-03-04 05:06:07.0000123 UTC, and a date in the other half of the year.
  const uint64_t times[] = {132593079670000123ULL, 132593079670000123ULL + 150ULL * 86400 * 10000000};
  for (uint64_t ft : times) {
    TimeValue t;
    t.SetFromFileTime(ft);
    EXPECT_EQ(t.remainder, 123u);
    EXPECT_EQ(t.ToFileTime(), ft);
    EXPECT_EQ(t.ToRaw(), ft);
    EXPECT_EQ(t.dayOfYear, DayOfYear(t.year, t.month, t.day));
  }
}

TEST(TimeValueTest, DayOfWeekAndYearFromFileTime) {
  // Noon UTC keeps the local date the same for every offset within twelve hours.
  TimeValue t;
  t.SetFromFileTime(125911584000000000ULL + 12ULL * 3600 * 10000000);  // 2000-01-01 12:00 UTC
  EXPECT_EQ(t.year, 2000u);
  EXPECT_EQ(t.month, 1u);
  EXPECT_EQ(t.day, 1u);
  EXPECT_EQ(t.dayOfWeek, 6u);  // a Saturday
  EXPECT_EQ(t.dayOfYear, 0u);
  t.SetFromFileTime(125911584000000000ULL + (59ULL * 86400 + 12 * 3600) * 10000000);
  EXPECT_EQ(t.month, 2u);
  EXPECT_EQ(t.day, 29u);
  EXPECT_EQ(t.dayOfWeek, 2u);  // 2000-02-29 was a Tuesday
  EXPECT_EQ(t.dayOfYear, 59u);
}

#ifndef _WIN32
// The local conversion applies the offset in force now, in the right direction.
TEST(TimeValuePosixTest, UsesTheLocalOffset) {
  const char* old = getenv("TZ");
  std::string saved = old ? old : "";
  setenv("TZ", "XST-3", 1);  // three hours east of UTC, no daylight saving
  tzset();
  TimeValue t;
  t.SetFromFileTime(125911584000000000ULL);  // 2000-01-01 00:00 UTC
  EXPECT_EQ(t.hour, 3u);
  EXPECT_EQ(t.ToFileTime(), 125911584000000000ULL);
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}
#endif

struct DayCase {
  uint32_t year, month, day, expected;
};

class DayOfYearTest : public ::testing::TestWithParam<DayCase> {};

TEST_P(DayOfYearTest, CountsLeapDays) {
  EXPECT_EQ(DayOfYear(GetParam().year, GetParam().month, GetParam().day), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Time, DayOfYearTest,
                         ::testing::Values(DayCase{2001, 1, 1, 0}, DayCase{2000, 3, 1, 60},
                                           DayCase{1900, 3, 1, 59}, DayCase{2004, 12, 31, 365},
                                           DayCase{2003, 12, 31, 364}, DayCase{2000, 2, 29, 59}));

TEST(TimeValueTest, ComparisonsFollowTheRawValue) {
  TimeValue a, b, absent, absent2;
  a.SetFromDosTime(Dos(2015, 6, 7, 8, 9, 10));
  b = a;
  EXPECT_TRUE(a.Equals(b));
  EXPECT_FALSE(a.IsLater(b));
  EXPECT_TRUE(a.IsLaterOrEqual(b));
  b.remainder = 1;  // differs only below the second
  EXPECT_FALSE(a.Equals(b));
  EXPECT_TRUE(b.IsLater(a));
  EXPECT_FALSE(a.IsLaterOrEqual(b));
  EXPECT_TRUE(b.IsLaterOrEqual(a));
  absent.Reset();
  EXPECT_FALSE(absent.IsPresent());
  EXPECT_EQ(absent.ToRaw(), 0u);
  EXPECT_TRUE(a.IsLater(absent));
  EXPECT_FALSE(absent.IsLater(a));
  EXPECT_FALSE(absent.IsLater(absent2));
}

// Fields no calendar has (from a damaged header) are kept as stored, and converting them gives
// some time, the same each time; what time is left free. Under the sanitizers this also shows
// that nothing undefined is read on the way.
TEST(TimeValueTest, DamagedDatesKeepTheirFieldsAndConvertAlike) {
  const uint32_t damaged[] = {
      0xFFFFFFFF,                    // month 15, day 31, hour 31, minute 63, second 62
      0x00000000,                    // month 0, day 0
      Dos(2000, 13, 1, 0, 0, 0),     // month 13
      Dos(2001, 2, 0, 12, 0, 0),     // day 0
      Dos(2001, 2, 31, 12, 0, 0),    // 31 February
      Dos(2002, 6, 15, 24, 60, 60),  // hour 24, minute 60, second 60
  };
  for (uint32_t dos : damaged) {
    SCOPED_TRACE(dos);
    TimeValue t;
    t.SetFromDosTime(dos);
    EXPECT_EQ(t.AsDosTime(), dos);
    uint64_t first = t.ToFileTime();
    EXPECT_EQ(t.ToFileTime(), first);
    EXPECT_EQ(t.AsDosTime(), dos);  // converting changed nothing
  }
}

}  // namespace
