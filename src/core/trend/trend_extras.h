#pragma once
// What the trend adds beyond the archive: the passport channel's limits as
// lines, the change log's entries as markers in time, and statistics of what
// is in view.

#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/locale_formats.h"
#include "core/passport/passport.h"

namespace chanspect {

enum class LimitKind { Range, Alarm, Warning };

struct LimitLine {
  double value = 0.0;
  LimitKind kind = LimitKind::Range;
  std::string label;  // "ВГ 100"
};

struct PassportLimits {
  double hl = 0, ha = 0, hw = 0, lw = 0, la = 0, ll = 0;
};

// The six limits of a passport in view F; nothing in view H or when a limit
// holds no number (there is then no line to draw, not an error).
std::optional<PassportLimits> ReadPassportLimits(const Passport& passport,
                                                 std::string_view decimalSeparator);
std::vector<LimitLine> LimitLines(const PassportLimits& limits, std::string_view decimalSeparator);

struct ChangeMarker {
  double x = 0.0;     // OLE date
  std::string text;  // "13.12.2026 10:15:00 : OPC AI_12.HL : 100 -> 120"
  bool rollback = false;  // a value put back after a save cut short
};

// The change-log lines of the given channels whose stamps read back and fall
// in [from, to], oldest first.
std::vector<ChangeMarker> ChangeMarkers(std::string_view logBytes,
                                        const std::vector<std::string>& channels,
                                        const LocaleFormats& formats, double from, double to);

struct CurveStatistics {
  std::size_t rows = 0;  // points inside the range
  double minimum = std::numeric_limits<double>::quiet_NaN();
  double maximum = std::numeric_limits<double>::quiet_NaN();
  double mean = std::numeric_limits<double>::quiet_NaN();  // weighted by the time each value held
  // Days the value spent beyond each limit (passport channel only).
  double aboveHA = 0, aboveHW = 0, belowLW = 0, belowLA = 0;
};

// A step curve over [from, to]: each point's value holds until the next
// point; the value in force at `from` is the last point at or before it.
// A NaN value (an outage mark) holds until the next point as time without
// data: it counts for no row, neither the mean nor the times. With
// `holdThroughOutages` marks are passed over and the value before holds.
// `x(i)`, `y(i)` give point i of `n`, in ascending x.
template <class X, class Y>
CurveStatistics StepStatistics(std::size_t n, X x, Y y, double from, double to,
                               const std::optional<PassportLimits>& limits = std::nullopt,
                               bool holdThroughOutages = false) {
  CurveStatistics s;
  if (n == 0 || !(to > from)) return s;
  // The first point after `from`, by binary search: the range may be a
  // sliver of a long curve.
  std::size_t lo = 0, hi = n;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (x(mid) <= from) lo = mid + 1; else hi = mid;
  }
  double weighted = 0.0;
  double held = 0.0;
  auto account = [&](double value, double start, double end) {
    if (!(end > start) || std::isnan(value)) return;
    const double span = end - start;
    weighted += value * span;
    held += span;
    if (limits) {
      if (value > limits->ha) s.aboveHA += span;
      if (value > limits->hw) s.aboveHW += span;
      if (value < limits->lw) s.belowLW += span;
      if (value < limits->la) s.belowLA += span;
    }
  };
  auto extreme = [&](double value) {
    if (std::isnan(value)) return;
    if (std::isnan(s.minimum) || value < s.minimum) s.minimum = value;
    if (std::isnan(s.maximum) || value > s.maximum) s.maximum = value;
  };
  double current = std::numeric_limits<double>::quiet_NaN();
  double since = from;
  std::size_t inForce = lo;
  while (holdThroughOutages && inForce > 0 && std::isnan(y(inForce - 1))) --inForce;
  if (inForce > 0) {
    current = y(inForce - 1);
    extreme(current);
    // A row at the very start is in view.
    if (x(inForce - 1) == from && !std::isnan(current)) ++s.rows;
  }
  for (std::size_t i = lo; i < n && x(i) <= to; ++i) {
    if (holdThroughOutages && std::isnan(y(i))) continue;
    account(current, since, x(i));
    current = y(i);
    since = x(i);
    extreme(current);
    if (!std::isnan(current)) ++s.rows;
  }
  account(current, since, to);
  if (held > 0) s.mean = weighted / held;
  return s;
}

}  // namespace chanspect
