/*
 * Checks the trend helpers that work on plain data. These are time-weighted statistics over
 * stepped curves, passport limits and their chart lines, change-log markers picked by channel and
 * period, and CSV export of a trend. Each case builds its input in memory and compares exact
 * results, so the expected numbers and text pin the behaviour down.
 */
#include "core/trend/trend_extras.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/common/cp1251.h"
#include "core/common/ole_date.h"
#include "core/opc/attribute_table.h"
#include "core/trend/trend_export.h"

namespace chanspect {
namespace {

// A NaN value marks an outage point: a span with no data that counts as neither a row nor held
// time.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Feeds two parallel vectors to StepStatistics through index callbacks; only x.size() is passed,
// so y must be at least as long as x.
struct Points {
  std::vector<double> x, y;
  CurveStatistics Over(double from, double to, std::optional<PassportLimits> limits = {}) const {
    return StepStatistics(
        x.size(), [this](std::size_t i) { return x[i]; }, [this](std::size_t i) { return y[i]; },
        from, to, limits);
  }
};

// Steps of uneven length with an outage: 10 for 1 day, 20 for 2, a gap
// for 1, then 40.
TEST(StepStatistics, WeighsEachValueByTheTimeItHeld) {
  // Each value holds until the next point, so 10 covers days 0..1 and 20 covers days 1..3.
  const Points p{{0, 1, 3, 4}, {10, 20, kNaN, 40}};
  struct Case {
    double from, to;
    std::size_t rows;
    double minimum, maximum, mean;
  };
  const Case cases[] = {
      {0, 4, 3, 10, 40, 50.0 / 3},        // the outage is no row and no time; 40 holds 0 days
      {0.5, 2, 1, 10, 20, 25.0 / 1.5},    // 10 in force at the start, then 20
      {3.5, 5, 1, 40, 40, 40},            // in the gap at the start, then 40
      {-2, -1, 0, kNaN, kNaN, kNaN},      // before the first point
      {5, 9, 0, 40, 40, 40},              // after the last: the last value holds
  };
  for (const Case& c : cases) {
    const CurveStatistics s = p.Over(c.from, c.to);
    EXPECT_EQ(s.rows, c.rows) << c.from;
    // NaN never compares equal, so an empty window is checked with isnan on both the mean and the
    // minimum.
    if (std::isnan(c.mean)) {
      EXPECT_TRUE(std::isnan(s.mean) && std::isnan(s.minimum)) << c.from;
    } else {
      EXPECT_DOUBLE_EQ(s.mean, c.mean) << c.from;
      EXPECT_EQ(s.minimum, c.minimum) << c.from;
      EXPECT_EQ(s.maximum, c.maximum) << c.from;
    }
  }
  // A plain mean of the samples would give 23.3; the steps say otherwise.
  PassportLimits limits{100, 30, 15, 12, 5, 0};
  // Limits go in the order HL, HA, HW, LW, LA, LL, so HA is 30, HW 15, LW 12 and LA 5; the window
  // runs one day past the last point, which gives 40 its one day.
  const CurveStatistics s = p.Over(0, 5, limits);
  EXPECT_DOUBLE_EQ(s.aboveHA, 1.0);  // 40 from 4 to 5
  EXPECT_DOUBLE_EQ(s.aboveHW, 3.0);  // 20 for 2 days, 40 for 1
  EXPECT_DOUBLE_EQ(s.belowLW, 1.0);  // 10 for 1 day
  EXPECT_DOUBLE_EQ(s.belowLA, 0.0);
}

TEST(TrendLimits, OnlyAViewFPassportWithNumbersHasLines) {
  Passport passport;
  passport.kind = ChannelKind::F;
  const char* values[] = {"100", "90", "80", "20", "10", "0"};
  const std::size_t rows[] = {attr::HL, attr::HA, attr::HW, attr::LW, attr::LA, attr::LL};
  for (int i = 0; i < 6; ++i) passport.values.Text(rows[i]) = values[i];
  const auto limits = ReadPassportLimits(passport, ",");
  ASSERT_TRUE(limits);
  const auto lines = LimitLines(*limits, ",");
  ASSERT_EQ(lines.size(), 6u);
  // A label is a short prefix for the limit followed by its number; the first line is HL and the
  // last LL.
  EXPECT_EQ(lines[0].label, "ВГ 100");
  EXPECT_EQ(lines[1].kind, LimitKind::Alarm);
  EXPECT_EQ(lines[2].kind, LimitKind::Warning);
  EXPECT_EQ(lines[5].label, "НГ 0");
  // One limit that is no number makes ReadPassportLimits return nothing for the whole passport.
  passport.values.Text(attr::HW) = "x";
  EXPECT_FALSE(ReadPassportLimits(passport, ","));
  passport.values.Text(attr::HW) = "80";
  // With every limit a number again, a view H passport still yields no limits.
  passport.kind = ChannelKind::H;
  EXPECT_FALSE(ReadPassportLimits(passport, ","));
}

TEST(TrendChanges, TheShownChannelsLinesInThePeriodOldestFirst) {
  LocaleFormats formats;  // dd.MM.yyyy H:mm:ss
  // The log is given in CP1251. Only the 10:15 and 9:00 lines survive: AI_1 is a different channel
  // from AI_12 despite the shared prefix, the 23:00 line falls on the day before the period, and a
  // line whose date does not parse is dropped.
  const std::string log = Utf8ToCp1251Lossy(
      "13.12.2026 10:15:00 : OPC AI_12.HL : 100 -> 120\r\n"
      "13.12.2026 9:00:00 : DBB  DI_5.NSOV : 00FF -> 80FF\r\n"
      "13.12.2026 11:00:00 : OPC AI_1.HL : 1 -> 2\r\n"
      "12.12.2026 23:00:00 : OPC AI_12.HA : 9 -> 8\r\n"
      "не дата : OPC AI_12.LL : 0 -> 1\r\n");
  const double from = ToOleDate({2026, 12, 13, 0, 0, 0, 0});
  const double to = ToOleDate({2026, 12, 14, 0, 0, 0, 0});
  const auto markers = ChangeMarkers(log, {"AI_12", "DI_5"}, formats, from, to);
  // The 9:00 line comes first although it is second in the log: markers are ordered by time, and
  // their text loses the line ending.
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0].text, "13.12.2026 9:00:00 : DBB  DI_5.NSOV : 00FF -> 80FF");
  EXPECT_DOUBLE_EQ(markers[0].x, ToOleDate({2026, 12, 13, 9, 0, 0, 0}));
  EXPECT_EQ(markers[1].text, "13.12.2026 10:15:00 : OPC AI_12.HL : 100 -> 120");
}

}  // namespace
}  // namespace chanspect

namespace chanspect {
namespace {

// Times carry the offset in force at each of them; an outage row says so.
TEST(TrendCsv, EachTimeWithItsOwnOffsetAndOutagesMarked) {
  TrendState state;
  state.periodStart = ToOleDate({2024, 3, 30, 0, 0, 0, 0});
  state.periodEnd = ToOleDate({2024, 4, 1, 0, 0, 0, 0});
  state.channels[0] = {"AI_12", "Температура, печь 1(AI_12)", "°C", 0.0, 100.0};
  const std::vector<TrendPoint> points = {{ToOleDate({2024, 3, 30, 12, 0, 0, 0}), 12.5},
                                          {ToOleDate({2024, 3, 31, 1, 0, 0, 500}), kNaN},
                                          {ToOleDate({2024, 3, 31, 12, 0, 0, 0}), -3}};
  state.curves[0].points.Add(points);
  // Winter +01:00 until 31.03 02:00, summer +02:00 after.
  const double change = ToOleDate({2024, 3, 31, 2, 0, 0, 0});
  // The callback gives seconds east of UTC for a time; the switch lies between the second and
  // third points, so each time is written with the offset in force at it.
  const UtcOffsetAt offsetAt = [change](double t) { return t < change ? 3600 : 7200; };

  const std::string csv = TrendCsv(state, 1, "Europe/Berlin", offsetAt);

  // The start takes +01:00 and the end +02:00; the outage row leaves the value empty and fills the
  // mark column, milliseconds appear only when nonzero, and the name containing a comma is quoted.
  EXPECT_EQ(csv, "\xEF\xBB\xBF"
                 "Период,2024-03-30T00:00:00+01:00,2024-04-01T00:00:00+02:00\r\n"
                 "Часовой пояс,Europe/Berlin\r\n"
                 "Кривая,Канал,Название,Единицы,Минимум шкалы,Максимум шкалы\r\n"
                 "1,AI_12,\"Температура, печь 1(AI_12)\",°C,0,100\r\n"
                 "\r\n"
                 "Кривая,Время,Значение,Отметка\r\n"
                 "1,2024-03-30T12:00:00+01:00,12.5,\r\n"
                 "1,2024-03-31T01:00:00.500+01:00,,нет данных\r\n"
                 "1,2024-03-31T12:00:00+02:00,-3,\r\n");
  // A negative offset of 3 h 30 min is written as -03:30.
  EXPECT_EQ(IsoTime(ToOleDate({2024, 1, 2, 3, 4, 5, 0}), -(3 * 3600 + 30 * 60)),
            "2024-01-02T03:04:05-03:30");
}

}  // namespace
}  // namespace chanspect
