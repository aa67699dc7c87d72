#pragma once
// What the parts of the trend window share: the channel slots, the curve
// slots, the period, and what the latest archive query left behind. It
// outlives a trend window; the next window overwrites it.

#include <array>
#include <cstdint>
#include <string>

#include "core/trend/trend_series.h"

namespace chanspect {

inline constexpr int kTrendSlotCount = 10;

// One channel of a trend; also what trend windows exchange. Texts UTF-8.
struct TrendChannel {
  std::string tagName;  // as the archive knows it; goes into the SQL and the messages
  std::string name;     // display name
  std::string units;
  double min = 0.0;     // the channel's scale
  double max = 0.0;
};

enum class PenStyle : std::uint8_t { Solid, Dash, Dot, DashDot, DashDotDot };

// One curve slot.
struct TrendCurve {
  int index = -1;           // the view's curve; -1 until the window creates it
  std::uint32_t color = 0;  // 0x00BBGGRR, for coloured mode
  std::string title;
  PenStyle penStyle = PenStyle::Solid;  // for monochrome mode
  TrendSeries points;  // what the archive gave, the view draws
};

struct TrendState {
  // Slot k (1..10) is element k - 1 of both.
  std::array<TrendChannel, kTrendSlotCount> channels;
  std::array<TrendCurve, kTrendSlotCount> curves;
  // OLE dates.
  double periodStart = 0.0;
  double periodEnd = 0.0;
  // The acceptance window of the latest query, both ends inclusive.
  double valueFloor = 0.0;
  double valueCeiling = 0.0;
  // The row count the driver reported for the latest query (0 when it could not).
  std::int32_t rowCount = 0;
};

}  // namespace chanspect
