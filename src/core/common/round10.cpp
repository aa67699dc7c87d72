#include "core/common/round10.h"

#include <cmath>
#include <limits>

namespace chanspect {

namespace {

// The results are those of the x87 80-bit type; the build refuses others.
static_assert(std::numeric_limits<long double>::digits == 64,
              "round10 needs long double with a 64-bit mantissa (x87 extended)");

// The double nearest 1e-10, as the comparison has always used it.
constexpr double kStep = 1e-10;
// 2^63: the first value past the signed 64-bit range.
constexpr long double kInt64Limit = 9223372036854775808.0L;

// Half to even whatever the floating-point environment's rounding mode is.
long double RoundHalfEven(long double q) {
  const long double lower = std::floor(q);
  const long double diff = q - lower;
  if (diff > 0.5L) return lower + 1;
  if (diff < 0.5L) return lower;
  return std::fmod(lower, 2.0L) == 0 ? lower : lower + 1;
}

}  // namespace

std::optional<double> Round10(double x) {
  // The quotient in extended precision (64-bit mantissa with g++ on x86).
  const long double q = static_cast<long double>(x) / static_cast<long double>(kStep);
  if (!std::isfinite(q)) return std::nullopt;
  const long double n = RoundHalfEven(q);
  if (n < -kInt64Limit || n >= kInt64Limit) return std::nullopt;
  const auto whole = static_cast<std::int64_t>(n);
  return static_cast<double>(static_cast<long double>(whole) * static_cast<long double>(kStep));
}

bool Round10Equal(double a, double b) {
  const std::optional<double> ra = Round10(a);
  const std::optional<double> rb = Round10(b);
  if (ra && rb) return *ra == *rb;
  // Beyond round10's range the values are compared as they are.
  return a == b;
}

}  // namespace chanspect
