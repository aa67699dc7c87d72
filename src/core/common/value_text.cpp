/*
 * Converts between attribute values and text. FormatValue writes a double with at most 15
 * significant digits, in plain or E notation, using the locale's decimal separator, and
 * ParseNumber reads that form back. The integer, start-value, period and float32 readers build on
 * ParseInteger and ParseNumber. Each rejected text is reported by a ConversionError whose message
 * begins with the text passed through QuoteForMessage.
 */
#include "core/common/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "core/common/errors.h"

namespace chanspect {

namespace {

constexpr int kSignificantDigits = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

[[noreturn]] void ThrowNotANumber(std::string_view text) {
  throw ConversionError(QuoteForMessage(std::string(text)) + " не является правильным числом");
}

[[noreturn]] void ThrowNotAnInteger(std::string_view text) {
  throw ConversionError(QuoteForMessage(std::string(text)) + " не является правильным целым числом");
}

template <typename Int>
Int ParseInteger(std::string_view text) {
  // Only spaces are trimmed. A sign must be followed directly by a digit, so "- 5" and "+-5" fail,
  // and from_chars then rejects values outside Int and any trailing character.
  std::string_view body = TrimBlanks(text);
  bool negative = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (body.empty() || !IsDigit(body.front())) ThrowNotAnInteger(text);
  // from_chars takes the minus itself so that the lowest value parses.
  std::string digits;
  digits.reserve(body.size() + 1);
  if (negative) digits.push_back('-');
  digits.append(body);
  Int value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value, 10);
  if (ec != std::errc() || ptr != end) ThrowNotAnInteger(text);
  return value;
}

// Doubles from here on round to infinity when narrowed to float32.
constexpr double kFloatOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103

}  // namespace

std::string FormatValue(double value, std::string_view decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  // d.dddddddddddddde±x: the digits already rounded to 15 places, so a value
  // that rounds up to the next power of ten takes that power's notation.
  std::array<char, 64> buffer{};
  // Precision 14 after the point gives 15 significant digits, so 9.999999999999999 comes back as
  // 1.00000000000000e+01 and is written as "10".
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::scientific, kSignificantDigits - 1);
  const std::string_view sci(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));

  const bool negative = sci.front() == '-';
  const std::size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos)) {
    if (IsDigit(c)) digits.push_back(c);
  }
  int exponent = 0;
  const std::string_view expText = sci.substr(ePos + 1);
  // from_chars accepts a leading minus but not a plus, so the plus of "e+03" is skipped.
  const char* expBegin = expText.data() + (expText.front() == '+' ? 1 : 0);
  std::from_chars(expBegin, expText.data() + expText.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out;
  if (negative) out.push_back('-');
  // 1234.5 gives digits "12345" with exponent 3 and becomes "1234", the separator, then "5". 100
  // gives digit "1" padded to "100". 0.0001 stays plain, while 0.00001 becomes "1E-5" and 1e15
  // becomes "1E15".
  if (exponent >= -4 && exponent < kSignificantDigits) {
    if (exponent >= 0) {
      const auto intCount = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= intCount) {
        out += digits;
        out.append(intCount - digits.size(), '0');
      } else {
        out += digits.substr(0, intCount);
        out += decimalSeparator;
        out += digits.substr(intCount);
      }
    } else {
      out.push_back('0');
      out += decimalSeparator;
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    }
  } else {
    out.push_back(digits.front());
    if (digits.size() > 1) {
      out += decimalSeparator;
      out += digits.substr(1);
    }
    out.push_back('E');
    out += std::to_string(exponent);
  }
  return out;
}

// Accepts an optional sign, digits, the locale separator with digits, and an exponent with digits.
// One side of the separator may be empty, so "5," and ",5" pass with separator ",". A lone ",", a
// "." under separator ",", or an "E" without digits throws.
double ParseNumber(std::string_view text, std::string_view decimalSeparator) {
  const std::string_view body = TrimBlanks(text);
  std::size_t pos = 0;
  auto digitsAt = [&body, &pos] {
    const std::size_t start = pos;
    while (pos < body.size() && IsDigit(body[pos])) ++pos;
    return body.substr(start, pos - start);
  };

  bool negative = false;
  if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) negative = body[pos++] == '-';
  const std::string_view intDigits = digitsAt();
  std::string_view fracDigits;
  if (!decimalSeparator.empty() && body.substr(pos).starts_with(decimalSeparator)) {
    pos += decimalSeparator.size();
    fracDigits = digitsAt();
  }
  if (intDigits.empty() && fracDigits.empty()) ThrowNotANumber(text);
  bool expNegative = false;
  std::string_view expDigits;
  if (pos < body.size() && (body[pos] == 'e' || body[pos] == 'E')) {
    ++pos;
    if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) expNegative = body[pos++] == '-';
    expDigits = digitsAt();
    if (expDigits.empty()) ThrowNotANumber(text);
  }
  if (pos != body.size()) ThrowNotANumber(text);

  // A plain ASCII form for from_chars, which follows no locale.
  std::string plain;
  plain.reserve(body.size() + 4);
  if (negative) plain.push_back('-');
  // Empty parts become 0, so ",5" turns into "0.5" and "5," into "5.0".
  plain += intDigits.empty() ? std::string_view("0") : intDigits;
  plain.push_back('.');
  plain += fracDigits.empty() ? std::string_view("0") : fracDigits;
  if (!expDigits.empty()) {
    plain.push_back('e');
    if (expNegative) plain.push_back('-');
    plain += expDigits;
  }
  double value = 0;
  const char* end = plain.data() + plain.size();
  const auto [ptr, ec] = std::from_chars(plain.data(), end, value, std::chars_format::general);
  if (ptr != end) ThrowNotANumber(text);
  if (ec == std::errc::result_out_of_range) {
    // Too small for a double becomes zero; too large is no value at all.
    // Decide by the decimal exponent of the first significant digit.
    const std::string_view expSignificant =
        expDigits.substr(std::min(expDigits.find_first_not_of('0'), expDigits.size()));
    long long exp10 = 0;
    // An exponent with more than 15 significant digits is beyond any double in either direction;
    // the cap keeps exp10 within long long.
    if (expSignificant.size() > 15) {
      exp10 = 1'000'000'000'000'000LL;
    } else {
      std::from_chars(expSignificant.data(), expSignificant.data() + expSignificant.size(), exp10);
    }
    if (expNegative) exp10 = -exp10;
    // Adds the position of the first non-zero digit. "0,0001e-400" gives -400 - 4 = -404 and
    // returns zero, while "12e400" gives 400 + 1 = 401 and throws.
    const std::size_t intLead = intDigits.find_first_not_of('0');
    if (intLead != std::string_view::npos) {
      exp10 += static_cast<long long>(intDigits.size() - intLead) - 1;
    } else {
      const std::size_t fracLead = fracDigits.find_first_not_of('0');
      exp10 -= static_cast<long long>(fracLead == std::string_view::npos ? 0 : fracLead) + 1;
    }
    // The sign survives an underflow: "-1e-400" gives -0.0.
    if (exp10 < 0) return negative ? -0.0 : 0.0;
    ThrowNotANumber(text);
  }
  if (ec != std::errc()) ThrowNotANumber(text);
  return value;
}

std::int32_t ParseInt32(std::string_view text) { return ParseInteger<std::int32_t>(text); }

std::int64_t ParseInt64(std::string_view text) { return ParseInteger<std::int64_t>(text); }

std::uint32_t ParseStartValueH(std::string_view text) {
  std::optional<std::int64_t> value;
  try {
    value = ParseInt64(text);
  } catch (const ConversionError&) {
    // Reported below, with the accepted range.
  }
  // Accepts the ranges of both int32 and uint32. Negative values wrap modulo 2^32, so "-1" gives
  // 4294967295, the same as "4294967295".
  if (!value || *value < -2147483648LL || *value > 4294967295LL) {
    throw ConversionError(QuoteForMessage(std::string(text)) +
                          " не является целым числом от -2147483648 до 4294967295");
  }
  return static_cast<std::uint32_t>(*value);
}

float ParseFloat32(std::string_view text, std::string_view decimalSeparator) {
  return NarrowToFloat32(ParseNumber(text, decimalSeparator), text);
}

float NarrowToFloat32(double value, std::string_view text) {
  // NaN passes because its comparison is false. Infinities, and finite values that would round to
  // infinity, throw.
  if (std::fabs(value) >= kFloatOverflow) {
    throw ConversionError(QuoteForMessage(std::string(text)) +
                          " не является правильным числом одинарной точности");
  }
  return static_cast<float>(value);
}

std::uint8_t ParsePeriod(std::string_view text) {
  std::optional<std::int32_t> value;
  try {
    value = ParseInt32(text);
  } catch (const ConversionError&) {
    // Reported below, with the accepted range.
  }
  // Any failure, whether syntax or range, gets the one message that names 0..255.
  if (!value || *value < 0 || *value > 255) {
    throw ConversionError(QuoteForMessage(std::string(text)) +
                          " не является целым числом от 0 до 255");
  }
  return static_cast<std::uint8_t>(*value);
}

}  // namespace chanspect
