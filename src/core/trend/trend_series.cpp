/*
 * Keeps a curve's points sorted by x, and for each block of kBlock points it stores the indices of
 * the block's lowest and highest values and whether the block holds an outage mark. Take and Add
 * merge batches into the sorted vector, then summarize again only the blocks from the first
 * changed point onward. ValueRange and Thin read those block summaries instead of every point.
 * Each change bumps version_, which a drawing compares to decide when to thin again.
 */
#include "core/trend/trend_series.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace chanspect {

namespace {

// Compares x only, so stable sorts and merges keep points with equal x in the order they arrived.
bool ByX(const TrendPoint& a, const TrendPoint& b) { return a.x < b.x; }

}  // namespace

void TrendSeries::Clear() {
  // The memory goes too: a closed trend must not keep millions of points.
  std::vector<TrendPoint>().swap(points_);
  std::vector<Block>().swap(blocks_);
  // Bumped even when the series was already empty, so a drawing always thins again after Clear.
  ++version_;
}

void TrendSeries::Take(std::vector<TrendPoint>&& batch) {
  // The archive's rows may come in any order; equal times keep theirs.
  if (!std::is_sorted(batch.begin(), batch.end(), ByX)) {
    std::stable_sort(batch.begin(), batch.end(), ByX);
  }
  // A series that already has points needs the merge in Add; the batch, now sorted, passes Add's
  // order check.
  if (!points_.empty()) {
    Add(batch);
    return;
  }
  points_ = std::move(batch);
  // Every block is summarized afresh, since the whole vector was replaced.
  Summarize(0);
  ++version_;
}

void TrendSeries::Add(std::span<const TrendPoint> batch) {
  // An empty batch changes nothing, not even version_.
  if (batch.empty()) return;
  if (!std::is_sorted(batch.begin(), batch.end(), ByX)) {
    throw std::logic_error("a batch of points not in ascending x");
  }
  const std::size_t before = points_.size();
  // A point or two more (the earlier value, the closing point) must not
  // double a curve of millions.
  if (points_.capacity() < before + batch.size()) {
    // With 8,000 points and a batch of 2, capacity becomes 9,002, so the next small batches append
    // without reallocating.
    points_.reserve(before + batch.size() + before / 8);
  }
  points_.insert(points_.end(), batch.begin(), batch.end());
  std::size_t changed = before;
  // Only a batch that starts before the current last point needs merging; otherwise the appended
  // tail is already in order and only the blocks from `before` onward change.
  if (before > 0 && batch.front().x < points_[before - 1].x) {
    // Equal x keep their order: the earlier batch first.
    const auto first = std::upper_bound(points_.begin(), points_.begin() + static_cast<std::ptrdiff_t>(before),
                                        batch.front(), ByX);
    // Points before `first` keep their places, so their blocks stay valid: if first lands at index
    // 130, blocks from 130 / 64 = 2 onward are summarized again.
    changed = static_cast<std::size_t>(first - points_.begin());
    std::inplace_merge(first, points_.begin() + static_cast<std::ptrdiff_t>(before), points_.end(), ByX);
  }
  Summarize(changed / kBlock);
  ++version_;
}

void TrendSeries::Summarize(std::size_t fromBlock) {
  // The count rounds up: 130 points give 3 blocks, the last one holding 2 points.
  const std::size_t count = (points_.size() + kBlock - 1) / kBlock;
  // Resizing keeps the earlier summaries, so blocks before fromBlock are left as they are.
  blocks_.resize(count);
  for (std::size_t b = fromBlock; b < count; ++b) {
    Block block;
    const std::size_t end = std::min(points_.size(), (b + 1) * kBlock);
    for (std::size_t i = b * kBlock; i < end; ++i) {
      const double y = points_[i].y;
      if (std::isnan(y)) {
        block.outage = true;
        continue;
      }
      // The first valued point seeds both indices; after that, a value below the lowest cannot
      // also be above the highest, so one else-if chain is enough.
      if (!block.valued) {
        block.lowest = block.highest = static_cast<std::uint32_t>(i);
        block.valued = true;
      } else if (y < points_[block.lowest].y) {
        block.lowest = static_cast<std::uint32_t>(i);
      } else if (y > points_[block.highest].y) {
        block.highest = static_cast<std::uint32_t>(i);
      }
    }
    blocks_[b] = block;
  }
}

std::optional<std::pair<double, double>> TrendSeries::ValueRange() const {
  std::optional<std::pair<double, double>> range;
  for (const Block& block : blocks_) {
    // Blocks holding only outage marks add nothing, so an empty series or one of only NaN values
    // gives no range.
    if (!block.valued) continue;
    const double low = points_[block.lowest].y;
    const double high = points_[block.highest].y;
    if (!range) {
      range.emplace(low, high);
    } else {
      range->first = std::min(range->first, low);
      range->second = std::max(range->second, high);
    }
  }
  return range;
}

void TrendSeries::Column(std::size_t begin, std::size_t end, bool outages,
                         std::vector<TrendPoint>& out) const {
  const auto keep = [&](std::size_t i) { return outages || !std::isnan(points_[i].y); };
  // Five points or fewer are no more than a column could pick anyway, so they are passed on as
  // they are.
  if (end - begin <= 5) {
    for (std::size_t i = begin; i < end; ++i) {
      if (keep(i)) out.push_back(points_[i]);
    }
    return;
  }
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::size_t first = begin;
  while (first < end && !keep(first)) ++first;
  if (first == end) return;
  // The backward search cannot pass begin, because `first` is known to be kept.
  std::size_t last = end - 1;
  while (!keep(last)) --last;

  std::size_t lowest = kNone;
  std::size_t highest = kNone;
  std::size_t outage = kNone;
  const auto offer = [&](std::size_t i) {
    const double y = points_[i].y;
    if (std::isnan(y)) {
      if (outage == kNone) outage = i;
      return;
    }
    if (lowest == kNone || y < points_[lowest].y) lowest = i;
    if (highest == kNone || y > points_[highest].y) highest = i;
  };
  // Whole blocks from their summary, the ragged ends point by point.
  std::size_t i = begin;
  while (i < end && i % kBlock != 0) offer(i++);
  while (i + kBlock <= end) {
    const Block& block = blocks_[i / kBlock];
    // Only the first outage index is wanted, so a flagged block is scanned just until one is
    // found, and only while none is known yet.
    if (block.outage && outage == kNone) {
      for (std::size_t j = i; j < i + kBlock; ++j) {
        if (std::isnan(points_[j].y)) {
          outage = j;
          break;
        }
      }
    }
    if (block.valued) {
      if (lowest == kNone || points_[block.lowest].y < points_[lowest].y) lowest = block.lowest;
      if (highest == kNone || points_[block.highest].y > points_[highest].y) highest = block.highest;
    }
    i += kBlock;
  }
  while (i < end) offer(i++);

  // kNone is the largest index, so after sorting any missing picks fall to the end and duplicates
  // sit next to each other; ascending indices mean ascending x.
  std::size_t picked[5] = {first, lowest, highest, outages ? outage : kNone, last};
  std::sort(std::begin(picked), std::end(picked));
  std::size_t previous = kNone;
  for (const std::size_t p : picked) {
    if (p == kNone || p == previous) continue;
    out.push_back(points_[p]);
    previous = p;
  }
}

void TrendSeries::Thin(double from, double to, int columns, bool outages,
                       std::vector<TrendPoint>& out) const {
  out.clear();
  if (points_.empty()) return;
  const TrendPoint fromKey{from, 0.0};
  const TrendPoint toKey{to, 0.0};
  // begin is the first point with x >= from; end is one past the last point with x <= to.
  const auto begin = static_cast<std::size_t>(
      std::lower_bound(points_.begin(), points_.end(), fromKey, ByX) - points_.begin());
  const auto end = static_cast<std::size_t>(
      std::upper_bound(points_.begin(), points_.end(), toKey, ByX) - points_.begin());
  const auto keep = [&](std::size_t i) { return outages || !std::isnan(points_[i].y); };

  // The point in force where the view starts, and the one after it ends.
  std::size_t before = begin;
  while (before > 0 && !keep(before - 1)) --before;
  // The kept point just before the view, so the line enters at the left edge.
  if (before > 0) out.push_back(points_[before - 1]);

  // At 500 columns, up to 2,000 points in view are drawn as they are; a span that is not positive,
  // or is NaN, is also drawn point by point.
  if (columns <= 0 || !(to > from) || end - begin <= 4 * static_cast<std::size_t>(columns)) {
    for (std::size_t i = begin; i < end; ++i) {
      if (keep(i)) out.push_back(points_[i]);
    }
  } else {
    // From 0 to 10 at 5 columns gives width 2; column 1 holds the points with x < 2, and the last
    // column takes everything up to end, so no point is lost to rounding at the edges.
    const double width = (to - from) / columns;
    std::size_t start = begin;
    for (int c = 1; c <= columns && start < end; ++c) {
      std::size_t stop = end;
      if (c < columns) {
        const TrendPoint edge{from + width * c, 0.0};
        stop = static_cast<std::size_t>(
            std::lower_bound(points_.begin() + static_cast<std::ptrdiff_t>(start),
                             points_.begin() + static_cast<std::ptrdiff_t>(end), edge, ByX) -
            points_.begin());
      }
      if (stop > start) Column(start, stop, outages, out);
      start = stop;
    }
  }

  std::size_t after = end;
  while (after < points_.size() && !keep(after)) ++after;
  // The next kept point after the view, so the line leaves the right edge.
  if (after < points_.size()) out.push_back(points_[after]);
}

}  // namespace chanspect
