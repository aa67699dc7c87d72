/*
 * Checks FormatValue and ParseNumber, which turn doubles into text and back with a given decimal
 * separator, and ParseInt32 and ParseInt64. FormatValue writes up to 15 significant digits,
 * switching to E notation from 10^15 up and below 0.0001. The parsers accept only plain decimal
 * text, throw ConversionError with a Russian message naming the text, and must not be swayed by
 * the C locale.
 */
#include "core/common/value_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/common/errors.h"

namespace chanspect {
namespace {

// Exponents have no plus sign and no leading zeros, and NaN and infinity are written in capitals.
TEST(FormatValue, GeneralFormatTable) {
  const struct {
    double value;
    const char* separator;
    const char* text;
  } cases[] = {
      {0.0, ".", "0"},
      {-0.0, ".", "0"},
      {-2.5, ".", "-2.5"},
      {100.0, ".", "100"},
      {123.456, ".", "123.456"},
      {123.456, ",", "123,456"},
      {-0.25, ",", "-0,25"},
      {1.0 / 3, ".", "0.333333333333333"},
      {2.0 / 3, ".", "0.666666666666667"},
      {1e-5, ".", "1E-5"},
      {-1e-5, ".", "-1E-5"},
      {1.5e20, ".", "1.5E20"},
      {1.5e20, ",", "1,5E20"},
      {1.25e-300, ".", "1.25E-300"},
      {123456789012345678.0, ".", "1.23456789012346E17"},
      // The notation changes at 10^15 and at 0.0001.
      {999999999999999.0, ".", "999999999999999"},
      {1e15, ".", "1E15"},
      {999999999999999.9, ".", "1E15"},  // rounds up to 15 digits first
      {0.0001, ".", "0.0001"},
      {0.00009999, ".", "9.999E-5"},
      {0.000123, ".", "0.000123"},
      // float32 values are shown with their exact widened value.
      {static_cast<double>(0.1f), ".", "0.100000001490116"},
      {static_cast<double>(0.1f), ",", "0,100000001490116"},
      {static_cast<double>(100.0f), ".", "100"},
      {static_cast<double>(1e-5f), ".", "9.99999974737875E-6"},
      {std::numeric_limits<double>::quiet_NaN(), ".", "NAN"},
      {std::numeric_limits<double>::infinity(), ".", "INF"},
      {-std::numeric_limits<double>::infinity(), ".", "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatValue(c.value, c.separator), c.text);
  }
}

// Surrounding blanks, a missing digit on one side of the separator and either exponent case are
// accepted; exponents that underflow, even with many leading zeros, give zero.
TEST(ParseNumber, AcceptedTexts) {
  const struct {
    const char* text;
    const char* separator;
    double value;
  } cases[] = {
      {"0", ".", 0.0},           {"120", ".", 120.0},      {"1.5", ".", 1.5},
      {"1,5", ",", 1.5},         {"1e5", ".", 1e5},        {"1E+05", ".", 1e5},
      {"2,5e-3", ",", 0.0025},   {"-.5", ".", -0.5},       {"5.", ".", 5.0},
      {"+3", ".", 3.0},          {" 7 ", ".", 7.0},        {"0.1", ".", 0.1},
      {"0,100000001490116", ",", 0.100000001490116},      {"1e-400", ".", 0.0},
      {"0.000001e-400", ".", 0.0},   {"1e-0000000000000000000400", ".", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseNumber(c.text, c.separator), c.value);
  }
  // Negative zero keeps its sign.
  EXPECT_TRUE(std::signbit(ParseNumber("-0", ".")));
}

// Refused are empty or blank text, the wrong separator, hexadecimal, inf and nan, inner blanks,
// lone signs or separators, fractional exponents and exponents that overflow.
TEST(ParseNumber, RejectedTextsNameTheText) {
  const struct {
    const char* text;
    const char* separator;
  } cases[] = {
      {"", "."},      {"   ", "."},   {"1,5", "."},  {"1.5", ","},   {"0x10", "."},
      {"inf", "."},   {"nan", "."},   {"1 000", "."}, {"1e", "."},    {"e5", "."},
      {".", "."},     {"-", "."},     {"+-1", "."},  {"1..5", "."},  {"1.5.", "."},
      {"1e5.5", "."}, {"1e400", "."}, {"1e0000000000000000000400", "."}, {"12a", "."},  {"- 1", "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\" with " + c.separator);
    try {
      ParseNumber(c.text, c.separator);
      ADD_FAILURE() << "accepted";
    } catch (const ConversionError& e) {
      // The message quotes the text exactly as given, followed by a fixed Russian phrase.
      EXPECT_EQ(e.what(), "\"" + std::string(c.text) + "\" не является правильным числом");
    }
  }
}

TEST(ParseNumber, ParsingIgnoresTheCLocale) {
  // Qt sets the C locale from the user's; a comma locale must change nothing.
  const char* applied = std::setlocale(LC_ALL, "ru_RU.UTF-8");
  if (applied == nullptr) applied = std::setlocale(LC_ALL, "de_DE.UTF-8");
  if (applied == nullptr) GTEST_SKIP() << "no comma locale installed";
  const double parsed = ParseNumber("2.5", ".");
  const std::string shown = FormatValue(2.5, ".");
  // Restored before the checks, so later tests run under the C locale whatever the outcome.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(parsed, 2.5);
  EXPECT_EQ(shown, "2.5");
}

// Blanks, a plus sign and -0 are accepted; anything beyond the int32 range or not plain decimal
// digits throws.
TEST(ParseInt, Int32LimitsAndRejections) {
  const struct {
    const char* text;
    bool accepted;
    std::int32_t value;
  } cases[] = {
      {"-2147483648", true, INT32_MIN}, {"2147483647", true, INT32_MAX}, {" 42 ", true, 42},
      {"+7", true, 7},                  {"-0", true, 0},                 {"2147483648", false, 0},
      {"-2147483649", false, 0},        {"1.0", false, 0},               {"", false, 0},
      {"0x10", false, 0},               {"1e3", false, 0},               {"12a", false, 0},
      {"- 1", false, 0},                {"+-1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.accepted) {
      EXPECT_EQ(ParseInt32(c.text), c.value);
    } else {
      EXPECT_THROW(ParseInt32(c.text), ConversionError);
    }
  }
}

TEST(ParseInt, Int64TakesUnsigned32BitTextsAndNamesBadOnes) {
  // The 64-bit parser holds the largest unsigned 32-bit value and the int64 minimum, but not one
  // past the int64 maximum.
  EXPECT_EQ(ParseInt64("4294967295"), 4294967295LL);
  EXPECT_EQ(ParseInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_THROW(ParseInt64("9223372036854775808"), ConversionError);
  try {
    ParseInt64("1.5");
    ADD_FAILURE() << "accepted";
  } catch (const ConversionError& e) {
    // This message says integer where ParseNumber's says number.
    EXPECT_STREQ(e.what(), "\"1.5\" не является правильным целым числом");
  }
}

}  // namespace
}  // namespace chanspect
