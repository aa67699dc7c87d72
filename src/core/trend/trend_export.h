#pragma once
// The trend as a table a spreadsheet opens as it is: UTF-8 with a byte-order
// mark, commas between fields, a point in numbers, ISO 8601 times.

#include <functional>
#include <string>
#include <string_view>

#include "core/trend/trend_state.h"

namespace chanspect {

// Seconds east of UTC in force at a local wall-clock time (an OLE date):
// summer and winter times differ.
using UtcOffsetAt = std::function<int(double oleDate)>;

// A header with the loaded period, the time zone and each curve's channel,
// name, units and scale; then one row per point: curve, time, value, and
// "нет данных" in the last column for an outage mark.
std::string TrendCsv(const TrendState& state, int curves, std::string_view timeZone,
                     const UtcOffsetAt& offsetAt);

// "2024-03-15T10:20:30+03:00", with ".zzz" before the offset when there are
// milliseconds.
std::string IsoTime(double oleDate, int offsetSeconds);

}  // namespace chanspect
