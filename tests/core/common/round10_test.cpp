/*
 * Checks Round10 and Round10Equal. Round10 rounds a double to the nearest multiple of 1e-10 and
 * returns nothing when the step count would pass 2^63 or the input is not finite. Round10Equal
 * compares two values after that rounding.
 */
#include "core/common/round10.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace chanspect {
namespace {

TEST(Round10, EqualityAtTenDecimals) {
  const double stored01 = static_cast<double>(0.1f);  // 0.100000001490116...
  const double big = 1e12;
  // A float widened to double differs from the typed decimal in the tenth place, so 0.1f and 0.1
  // are unequal, while its fifteen-digit shown text matches.
  const struct {
    const char* name;
    double a;
    double b;
    bool equal;
  } cases[] = {
      {"stored float against itself", stored01, stored01, true},
      {"stored float against its shown text", stored01, 0.100000001490116, true},
      {"stored float against typed 0.1", stored01, 0.1, false},
      {"1E-5 against itself", 1e-5, 1e-5, true},
      {"float 1E-5 against typed 1E-5", static_cast<double>(1e-5f), 1e-5, true},
      {"difference beyond 10 decimals", 100.0, 100.00000000001, true},
      {"difference at 10 decimals", 100.0, 100.0000000002, false},
      {"changed limit", 100.0, 120.0, false},
      {"signed zeros", 0.0, -0.0, true},
      {"below half a step", 0.0, 4e-11, true},
      {"above half a step", 0.0, 6e-11, false},
      // Exact halves of a step go to the even neighbour.
      {"half step to even 0", 0.5e-10, 0.0, true},
      {"2118.5 steps to even 2118", 2.1185e-07, 2.118e-07, true},
      {"4025.5 steps to even 4026", 4.0255e-07, 4.026e-07, true},
      {"4025.5 steps not down to 4025", 4.0255e-07, 4.025e-07, false},
      {"negative value", -12.25, -12.25000000001, true},
      // Beyond 2^63 steps the values themselves are compared.
      {"huge equal", big, big, true},
      {"huge next double", big, std::nextafter(big, 2 * big), false},
      {"one fits, one does not", 922337203.6, 922337203.7, false},
      {"not a number", std::nan(""), std::nan(""), false},
      {"infinity", std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(), true},
  };
  // Each pair is also checked in reverse, so equality cannot depend on argument order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Round10Equal(c.a, c.b), c.equal);
    EXPECT_EQ(Round10Equal(c.b, c.a), c.equal);
  }
}

TEST(Round10, RangeEndsAtTwoToThe63Steps) {
  // 2^63 steps of 1e-10 are 922337203.6854775808.
  EXPECT_TRUE(Round10(922337203.68).has_value());
  EXPECT_TRUE(Round10(-922337203.68).has_value());
  // 922337203.69 is past 922337203.6854775808, the limit given above, so it has no value.
  EXPECT_FALSE(Round10(922337203.69).has_value());
  EXPECT_FALSE(Round10(-922337203.69).has_value());
  EXPECT_FALSE(Round10(std::numeric_limits<double>::infinity()).has_value());
  EXPECT_FALSE(Round10(std::nan("")).has_value());
}

TEST(Round10, ValueIsTheNearestMultipleOfTheStep) {
  EXPECT_EQ(*Round10(0.0), 0.0);
  // Half a step rounds to the even neighbour, zero.
  EXPECT_EQ(*Round10(0.5e-10), 0.0);
  // 0.1f widens to 0.100000001490116..., whose nearest step is 0.1000000015.
  EXPECT_NEAR(*Round10(static_cast<double>(0.1f)), 0.1000000015, 1e-17);
  EXPECT_NEAR(*Round10(-3.14159265358979), -3.1415926536, 1e-15);
}

}  // namespace
}  // namespace chanspect
