/*
 * Converts between civil dates with time of day and OLE date doubles by way of a day count from
 * 1970-01-01. DaysFromCivil and CivilFromDays map proleptic Gregorian dates to and from that count
 * in 400-year cycles. ToOleDate and FromOleDate shift the count to the 1899-12-30 epoch and split
 * the time of day into milliseconds.
 */
#include "core/common/ole_date.h"

#include <cmath>

namespace chanspect {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kOleEpochDays = -25'569;
// Far beyond the 1..9999 years an OLE date can hold; keeps the arithmetic in range.
constexpr double kLargestDay = 1e9;

// Division rounding toward negative infinity: FloorDiv(-1, 12) is -1, where -1 / 12 is 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::int64_t DaysFromCivil(int year, int month, int day) {
  // Months outside 1..12 carry into the year.
  std::int64_t y = year + FloorDiv(month - 1, 12);
  // Month 13 becomes month 1 of the next year, and month 0 becomes month 12 of the year before.
  const auto m = static_cast<std::int64_t>(month - 1 - 12 * FloorDiv(month - 1, 12)) + 1;
  // Years counted from March so that the leap day ends the year.
  if (m <= 2) --y;
  const std::int64_t era = FloorDiv(y, 400);
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // The offset makes 1970-01-01 day 0: that date gives era 4, yearOfEra 369 and dayOfYear 306,
  // whose day count sums to 719468.
  return era * 146'097 + dayOfEra - 719'468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  const std::int64_t z = days + 719'468;
  const std::int64_t era = FloorDiv(z, 146'097);
  const std::int64_t dayOfEra = z - era * 146'097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

double ToOleDate(const CivilDateTime& when) {
  const std::int64_t days = DaysFromCivil(when.year, when.month, when.day) - kOleEpochDays;
  const std::int64_t ms = ((static_cast<std::int64_t>(when.hour) * 60 + when.minute) * 60 + when.second) *
                              1000 +
                          when.millisecond;
  // Whole days and time of day carry separately: before the epoch the
  // integer part is the day and the fraction still runs forward.
  const std::int64_t wholeDays = days + FloorDiv(ms, kMsPerDay);
  const double fraction = static_cast<double>(ms - FloorDiv(ms, kMsPerDay) * kMsPerDay) /
                          static_cast<double>(kMsPerDay);
  const auto dayPart = static_cast<double>(wholeDays);
  // For example, 1899-12-29 06:00 gives wholeDays -1 and fraction 0.25, which makes -1.25.
  return wholeDays < 0 ? dayPart - fraction : dayPart + fraction;
}

CivilDateTime FromOleDate(double oleDate) {
  // NaN and infinities give the default CivilDateTime, the epoch itself.
  if (!std::isfinite(oleDate)) return {};
  const double clamped = std::fmax(-kLargestDay, std::fmin(kLargestDay, oleDate));
  const double dayPart = std::trunc(clamped);
  const double fraction = std::fabs(clamped - dayPart);
  const std::int64_t ms = std::llround(fraction * static_cast<double>(kMsPerDay));
  // trunc and fabs read the fraction as forward time of day on both sides of the epoch. Flooring
  // the total again carries a fraction that rounds up to a whole day into the next day. For -1.25
  // the total is -64800000, which gives day -1 at 06:00.
  const std::int64_t total = static_cast<std::int64_t>(dayPart) * kMsPerDay + ms;

  const std::int64_t days = FloorDiv(total, kMsPerDay);
  std::int64_t inDay = total - days * kMsPerDay;
  CivilDateTime out;
  CivilFromDays(days + kOleEpochDays, out.year, out.month, out.day);
  out.millisecond = static_cast<int>(inDay % 1000);
  inDay /= 1000;
  out.second = static_cast<int>(inDay % 60);
  inDay /= 60;
  out.minute = static_cast<int>(inDay % 60);
  out.hour = static_cast<int>(inDay / 60);
  return out;
}

}  // namespace chanspect
