#pragma once
// Comparison of attribute values at 10 decimal places: round10(x) is
// n * s with s the double nearest 1e-10 and n = x / s (in extended precision)
// rounded half to even. Where n leaves the signed 64-bit range the widened
// values are compared exactly instead.

#include <cstdint>
#include <optional>

namespace chanspect {

// round10(x), or nothing when x / s does not fit a signed 64-bit integer.
std::optional<double> Round10(double x);

bool Round10Equal(double a, double b);

}  // namespace chanspect
