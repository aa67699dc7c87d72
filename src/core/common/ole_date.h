#pragma once
// OLE Automation dates: days since 1899-12-30 00:00, the fraction being the
// time of day. Before the epoch the fraction still counts forward from
// midnight (-1.25 is 1899-12-29 06:00).

#include <cstdint>

namespace chanspect {

struct CivilDateTime {
  int year = 1899;
  int month = 12;  // 1..12
  int day = 30;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  friend bool operator==(const CivilDateTime&, const CivilDateTime&) = default;
};

double ToOleDate(const CivilDateTime& when);
// Rounds to the nearest millisecond.
CivilDateTime FromOleDate(double oleDate);

// Days from 1970-01-01 for a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

}  // namespace chanspect
