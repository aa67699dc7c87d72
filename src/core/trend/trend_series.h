#pragma once
// A curve's points, owned here rather than by the chart: the readout, the
// statistics and the export read them, and the chart draws a thinned copy
// of what is in view, so ten million points pan and zoom at screen speed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/trend/trend_point.h"

namespace chanspect {

class TrendSeries {
 public:
  void Clear();
  // A batch in ascending x; the series stays in ascending x whatever the
  // order of the batches (a later batch of equal x goes after the earlier).
  // A batch out of order is a fault of its caller: std::logic_error.
  void Add(std::span<const TrendPoint> batch);
  // A batch in any order, put in ascending x (equal x keep their order) and
  // kept as it is when the series is empty.
  void Take(std::vector<TrendPoint>&& batch);

  std::size_t size() const noexcept { return points_.size(); }
  bool empty() const noexcept { return points_.empty(); }
  const TrendPoint& operator[](std::size_t i) const { return points_[i]; }
  std::span<const TrendPoint> points() const noexcept { return points_; }
  // The lowest and highest value; nothing without one.
  std::optional<std::pair<double, double>> ValueRange() const;
  // Counts every change, so a drawing knows when to thin again.
  std::uint64_t version() const noexcept { return version_; }

  // The points that draw [from, to] at `columns` pixel columns as every
  // point would: all of them where a column holds few, else per column its
  // first, lowest, highest and last point and its first outage mark, in
  // ascending x, plus the neighbours just outside the range so lines leave
  // the edges as they would. Outage marks (y NaN) only when `outages`.
  void Thin(double from, double to, int columns, bool outages, std::vector<TrendPoint>& out) const;

 private:
  // Per block of kBlock points: where its lowest and highest values are,
  // and whether it holds an outage mark.
  static constexpr std::size_t kBlock = 64;
  struct Block {
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    bool outage = false;
    bool valued = false;  // holds a point with a value
  };
  void Summarize(std::size_t fromBlock);
  void Column(std::size_t begin, std::size_t end, bool outages, std::vector<TrendPoint>& out) const;

  std::vector<TrendPoint> points_;
  std::vector<Block> blocks_;
  std::uint64_t version_ = 0;
};

}  // namespace chanspect
