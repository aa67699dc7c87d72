#pragma once
// Numbers as the windows and the change log show them, and edit texts back
// to numbers. All of it is locale-free: the separator is passed in.

#include <cstdint>
#include <string>
#include <string_view>

namespace chanspect {

// General format: at most 15 significant digits, trailing zeros and a trailing
// separator dropped; fixed for 0 and for 0.0001 <= |v| < 1e15, otherwise
// "d.dddE-x" (no plus, no leading exponent zeros). A float passed here is
// widened exactly first, so 0.1f gives 0.100000001490116. `decimalSeparator`
// is UTF-8 (one character). NaN and infinities print as "NAN", "INF", "-INF".
std::string FormatValue(double value, std::string_view decimalSeparator);

// Decimal number written with `decimalSeparator`, optional sign, optional
// exponent ("E" or "e", optional sign, digits). Surrounding blanks are
// allowed. Anything else, the empty text included, throws ConversionError
// whose message names the text.
double ParseNumber(std::string_view text, std::string_view decimalSeparator);

// Signed 32-bit decimal integer (optional sign, surrounding blanks allowed).
// Anything else throws ConversionError naming the text.
std::int32_t ParseInt32(std::string_view text);

// Integer of the signed 64-bit range, used where a field accepts more than
// 32 bits (e.g. an unsigned 32-bit text). Throws ConversionError.
std::int64_t ParseInt64(std::string_view text);

// The view H start value: any number from -2147483648 to 4294967295, kept as
// its 32 bits, so what is shown (unsigned) can always be saved back.
// Throws ConversionError.
std::uint32_t ParseStartValueH(std::string_view text);
// A number that float32 can hold (narrowed to it). Throws ConversionError.
float ParseFloat32(std::string_view text, std::string_view decimalSeparator);
// `value`, read from `text`, narrowed to float32; ParseFloat32's error when
// float32 cannot hold it.
float NarrowToFloat32(double value, std::string_view text);
// The period value: a whole number from 0 to 255. Throws ConversionError.
std::uint8_t ParsePeriod(std::string_view text);

}  // namespace chanspect
