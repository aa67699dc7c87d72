#pragma once

namespace chanspect {

// One point of a trend curve.
struct TrendPoint {
  double x = 0.0;  // OLE date
  double y = 0.0;  // NaN: an outage mark, an archive row without a value
};

}  // namespace chanspect
