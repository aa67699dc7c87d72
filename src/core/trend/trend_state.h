#pragma once
// What the parts of the trend window share: the channel slots, the curve
// slots, the period, and what the latest archive query left behind. It
// outlives a trend window; the next window overwrites it.

#include <array>
#include <cstdint>
#include <string>

namespace chanspect {

inline constexpr int kTrendSlotCount = 10;

// One channel of a trend; also what trend windows exchange.
struct sets {
  std::string ch_name;  // as the archive knows it; goes into the SQL and the messages
  std::string name;     // display name
  std::string unt;      // units
  double min = 0.0;     // the channel's scale
  double max = 0.0;
};

enum class PenStyle : std::uint8_t { Solid, Dash, Dot, DashDot, DashDotDot };

// One curve slot.
struct SeriesList {
  int series = -1;          // the view's curve; -1 until the window creates it
  std::uint32_t color = 0;  // 0x00BBGGRR, for coloured mode
  std::string title;
  PenStyle penStyle = PenStyle::Solid;  // for monochrome mode
};

struct TrendState {
  // Slot k (1..10) is element k - 1 of both.
  std::array<sets, kTrendSlotCount> TrendChannels;
  std::array<SeriesList, kTrendSlotCount> TrendSeries;
  // OLE dates.
  double PeriodStart = 0.0;
  double PeriodEnd = 0.0;
  // The acceptance window of the latest query, both ends inclusive.
  double ValueFloor = 0.0;
  double ValueCeiling = 0.0;
  // The row count the driver reported for the latest query (0 when it could not).
  std::int32_t RowCount = 0;
};

}  // namespace chanspect
