/*
 * Checks conversion between OLE automation dates and CivilDateTime, plus the day counts from
 * 1970-01-01 behind it. An OLE date is a double counting days from 1899-12-30, with the fraction
 * as time of day. Known dates cover 1900 as a non-leap year, negative values and the years 100 to
 * 9999. A sampled sweep checks round trips to the millisecond, and a day-by-day walk checks the
 * calendar.
 */
#include "core/common/ole_date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>

namespace chanspect {
namespace {

TEST(OleDate, KnownDates) {
  const struct {
    double ole;
    CivilDateTime civil;
  } cases[] = {
      {0.0, {1899, 12, 30, 0, 0, 0, 0}},
      {1.0, {1899, 12, 31, 0, 0, 0, 0}},
      {2.5, {1900, 1, 1, 12, 0, 0, 0}},
      {60.0, {1900, 2, 28, 0, 0, 0, 0}},  // 1900 was no leap year
      {61.0, {1900, 3, 1, 0, 0, 0, 0}},
      {36526.0, {2000, 1, 1, 0, 0, 0, 0}},
      {36585.0, {2000, 2, 29, 0, 0, 0, 0}},
      {45000.0, {2023, 3, 15, 0, 0, 0, 0}},
      {45000.75, {2023, 3, 15, 18, 0, 0, 0}},
      // Before the epoch the fraction still runs forward from midnight.
      {-1.0, {1899, 12, 29, 0, 0, 0, 0}},
      {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
      {-2.75, {1899, 12, 28, 18, 0, 0, 0}},
      {-657434.0, {100, 1, 1, 0, 0, 0, 0}},
      {2958465.0, {9999, 12, 31, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ole);
    EXPECT_EQ(ToOleDate(c.civil), c.ole);
    EXPECT_EQ(FromOleDate(c.ole), c.civil);
  }
}

TEST(OleDate, RoundTripsToTheMillisecond) {
  // A step of 7919 days samples the whole range from year 100 to 9999.
  for (std::int64_t day = -657434; day <= 2958465; day += 7919) {
    int y = 0, m = 0, d = 0;
    // OLE day numbers start 25569 days before 1970-01-01, as DaysFromCivil(1899, 12, 30) below
    // confirms.
    CivilFromDays(day - 25569, y, m, d);
    for (int ms : {0, 1, 999, 43'199'999, 43'200'000, 86'399'999}) {
      // Splits the milliseconds of the day, so 43'200'000 becomes 12:00:00.000 and 86'399'999
      // becomes 23:59:59.999.
      const CivilDateTime c{y, m, d, ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000};
      SCOPED_TRACE(::testing::Message() << day << " " << ms);
      EXPECT_EQ(FromOleDate(ToOleDate(c)), c);
    }
  }
}

TEST(OleDate, RoundingToTheMillisecondCarriesIntoTheNextDay) {
  // Within half a millisecond of the next midnight, so rounding yields the next day with a zero
  // time.
  EXPECT_EQ(FromOleDate(0.9999999999), (CivilDateTime{1899, 12, 31, 0, 0, 0, 0}));
  // This is day -1 (1899-12-29) plus almost a whole day, so it rounds to midnight of 1899-12-30.
  EXPECT_EQ(FromOleDate(-1.9999999999), (CivilDateTime{1899, 12, 30, 0, 0, 0, 0}));
  EXPECT_EQ(FromOleDate(45000.5 + 0.4 / 86'400'000), (CivilDateTime{2023, 3, 15, 12, 0, 0, 0}));
  // 0.4 ms rounds down to 12:00:00.000, and 0.6 ms rounds up to 1 ms.
  EXPECT_EQ(FromOleDate(45000.5 + 0.6 / 86'400'000), (CivilDateTime{2023, 3, 15, 12, 0, 0, 1}));
}

TEST(CivilDays, MatchesTheCalendar) {
  EXPECT_EQ(DaysFromCivil(1970, 1, 1), 0);
  EXPECT_EQ(DaysFromCivil(1899, 12, 30), -25569);
  EXPECT_EQ(DaysFromCivil(2000, 3, 1) - DaysFromCivil(2000, 2, 28), 2);
  EXPECT_EQ(DaysFromCivil(2100, 3, 1) - DaysFromCivil(2100, 2, 28), 1);
  // Walking day by day over four centuries gives every valid date once, in order.
  int y = 0, m = 0, d = 0;
  CivilFromDays(DaysFromCivil(1800, 1, 1), y, m, d);
  for (std::int64_t day = DaysFromCivil(1800, 1, 1) + 1; day <= DaysFromCivil(2200, 1, 1); ++day) {
    int ny = 0, nm = 0, nd = 0;
    CivilFromDays(day, ny, nm, nd);
    // Leap years are worked out for the previous date, whose month length decides the expected
    // next date.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int monthLength[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d < monthLength[m - 1]) {
      ASSERT_EQ((std::tuple{ny, nm, nd}), (std::tuple{y, m, d + 1}));
    } else if (m < 12) {
      ASSERT_EQ((std::tuple{ny, nm, nd}), (std::tuple{y, m + 1, 1}));
    } else {
      ASSERT_EQ((std::tuple{ny, nm, nd}), (std::tuple{y + 1, 1, 1}));
    }
    ASSERT_EQ(DaysFromCivil(ny, nm, nd), day);
    y = ny;
    m = nm;
    d = nd;
  }
}

}  // namespace
}  // namespace chanspect
