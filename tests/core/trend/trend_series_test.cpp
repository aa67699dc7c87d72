/*
 * Exercises TrendSeries only through its public calls. Add merges each batch into one sequence
 * ordered by x, and Clear empties it while changing version(). ValueRange gives the lowest and
 * highest y and passes over NaN outage marks. Thin reduces an x window to a bounded set of points
 * per drawing column, plus the points just outside the window. Each test feeds batches and
 * compares the result with values worked out by hand or by a direct scan of the same input.
 */
#include "core/trend/trend_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace chanspect {
namespace {

// A quiet NaN as y is an outage mark: ValueRange must skip it, and Thin keeps or drops it
// according to its boolean argument.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Collects the x of each stored point in order, so a whole merge order can be compared as one
// vector.
std::vector<double> Xs(const TrendSeries& series) {
  std::vector<double> xs;
  for (const TrendPoint& p : series.points()) xs.push_back(p.x);
  return xs;
}

// The batches arrive out of order: `earlier` (x=1) must land in front, and `tie` (x=3, y=31) must
// go after the x=3 point already held (y=30), so the point added first stays first among equal x.
TEST(TrendSeries, BatchesMergeInAscendingXTheEarlierFirstAmongEquals) {
  TrendSeries series;
  const std::vector<TrendPoint> rows = {{2, 20}, {3, 30}, {5, 50}};
  const std::vector<TrendPoint> closing = {{9, 50}};
  const std::vector<TrendPoint> earlier = {{1, 10}};
  const std::vector<TrendPoint> tie = {{3, 31}};
  series.Add(rows);
  series.Add(closing);
  series.Add(earlier);
  series.Add(tie);
  EXPECT_EQ(Xs(series), (std::vector<double>{1, 2, 3, 3, 5, 9}));
  EXPECT_EQ(series[2].y, 30);
  EXPECT_EQ(series[3].y, 31);
  // Clear must change version() although it adds nothing, and an emptied series must have no value
  // range at all rather than an empty one.
  const auto before = series.version();
  series.Clear();
  EXPECT_TRUE(series.empty());
  EXPECT_NE(series.version(), before);
  EXPECT_FALSE(series.ValueRange().has_value());
}

TEST(TrendSeries, ValueRangePassesOverOutageMarks) {
  TrendSeries series;
  std::vector<TrendPoint> points;
  // y = 100 - i % 97 runs from 100 (at i = 0, 97, 194 and 291) down to 4, so 100 is the top; i =
  // 150 is a NaN that must not become either end.
  for (int i = 0; i < 300; ++i) points.push_back({double(i), i == 150 ? kNaN : 100.0 - i % 97});
  // -7 lies below the cycle's lowest value of 4, so it must come out as the low end.
  points[200].y = -7;
  series.Add(points);
  const auto range = series.ValueRange();
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->first, -7);
  EXPECT_EQ(range->second, 100);
}

// Few points in view: all of them, with the one in force before the view and
// the one after it.
TEST(TrendSeries, ThinKeepsEveryPointWhereColumnsHoldFew) {
  TrendSeries series;
  const std::vector<TrendPoint> points = {{0, 1}, {10, 2}, {11, kNaN}, {12, 3}, {20, 4}, {30, 5}};
  series.Add(points);
  std::vector<TrendPoint> out;
  // Only 10, 11, 12 and 20 lie in [10, 20]. With 100 columns each of them is kept, together with
  // x=0 (in force before the window) and x=30 (after it), and the NaN at 11 stays because the flag
  // is true.
  series.Thin(10, 20, 100, true, out);
  std::vector<double> xs;
  for (const TrendPoint& p : out) xs.push_back(p.x);
  EXPECT_EQ(xs, (std::vector<double>{0, 10, 11, 12, 20, 30}));
  // With the flag false the NaN at x=11 goes, which leaves five points.
  series.Thin(10, 20, 100, false, out);
  EXPECT_EQ(out.size(), 5u);
  EXPECT_TRUE(std::none_of(out.begin(), out.end(), [](const TrendPoint& p) { return std::isnan(p.y); }));
  series.Thin(40, 50, 100, true, out);  // past the end: the last point holds
  // Nothing lies in [40, 50] and nothing follows, so only x=30, the point in force before the
  // window, is returned.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].x, 30);
}

// Many points: per column no more than first, lowest, highest, last and an
// outage mark, and those are exactly the column's own.
TEST(TrendSeries, ThinKeepsEachColumnsFirstExtremesLastAndOutage) {
  TrendSeries series;
  std::vector<TrendPoint> points;
  std::mt19937 random(3);
  std::normal_distribution<double> noise(0.0, 5.0);
  // 100000 points over 100 columns give each column exactly 1000 x values, so column c spans x =
  // 1000c to 1000c + 999.
  const int n = 100000;
  for (int i = 0; i < n; ++i) points.push_back({double(i), noise(random)});
  // The single NaN falls in column 54, one of the columns checked below.
  points[54321].y = kNaN;
  series.Add(points);
  const int columns = 100;  // 1000 points a column
  std::vector<TrendPoint> out;
  series.Thin(0, n, columns, true, out);
  // 100000 points in, at most 500 out.
  EXPECT_LE(out.size(), static_cast<std::size_t>(5 * columns));
  EXPECT_TRUE(std::is_sorted(out.begin(), out.end(),
                             [](const TrendPoint& a, const TrendPoint& b) { return a.x < b.x; }));
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const TrendPoint& p) { return std::isnan(p.y); }), 1);
  for (const int column : {0, 7, 54, 99}) {
    SCOPED_TRACE(column);
    const int first = column * 1000, last = first + 999;
    // The reference extremes come from a plain scan of the column that skips NaN in the same way.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (int i = first; i <= last; ++i) {
      if (std::isnan(points[i].y)) continue;
      low = std::min(low, points[i].y);
      high = std::max(high, points[i].y);
    }
    std::vector<double> mine;
    for (const TrendPoint& p : out) {
      if (p.x >= first && p.x <= last && !std::isnan(p.y)) mine.push_back(p.y);
    }
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ(*std::min_element(mine.begin(), mine.end()), low);
    EXPECT_EQ(*std::max_element(mine.begin(), mine.end()), high);
    // The column's own first and last x must be present in the output, and not only its extremes.
    EXPECT_NE(std::find_if(out.begin(), out.end(), [&](const TrendPoint& p) { return p.x == first; }), out.end());
    EXPECT_NE(std::find_if(out.begin(), out.end(), [&](const TrendPoint& p) { return p.x == last; }), out.end());
  }
  // Without the flag the one outage mark is dropped as well.
  series.Thin(0, n, columns, false, out);
  EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const TrendPoint& p) { return std::isnan(p.y); }), 0);
}

}  // namespace
}  // namespace chanspect
