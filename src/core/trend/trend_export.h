#pragma once
// The trend as a table a spreadsheet opens as it is: UTF-8 with a byte-order
// mark, commas between fields, a point in numbers, ISO 8601 times.

#include <string>
#include <string_view>

#include "core/trend/trend_state.h"
#include "core/trend/trend_view.h"

namespace chanspect {

// A header with the period, the time zone and each curve's channel, name,
// units and scale; then one row per point: curve, time, value.
std::string TrendCsv(const TrendState& state, const TrendView& view, int curves,
                     std::string_view timeZone);

// "2024-03-15T10:20:30", with ".zzz" when there are milliseconds.
std::string IsoTime(double oleDate);

}  // namespace chanspect
