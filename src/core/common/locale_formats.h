#pragma once
// What the user's locale says about numbers, dates and times. Read once at
// start-up (from QLocale in the gui) and passed in; the core never asks the C
// locale.

#include <optional>
#include <string>

#include "core/common/ole_date.h"

namespace chanspect {

struct LocaleFormats {
  std::string decimalSeparator = ".";    // one character, UTF-8
  std::string shortDateFormat = "dd.MM.yyyy";
  std::string longTimeFormat = "H:mm:ss";  // no time-zone part
  std::string dateSeparator = ".";
  std::string timeSeparator = ":";
};

// Removes a time-zone designator ("t", "tt", "ttt", "tttt", with the blanks
// around it) from a Qt-style time format, which QLocale's long format adds.
std::string StripTimeZone(std::string_view timeFormat);

// Formats with a Qt-style pattern: d dd ddd dddd M MM MMM MMMM yy yyyy h hh
// H HH m mm s ss z zzz AP ap A a, text in single quotes ('' is a quote).
// Day and month names are Russian (the program's language).
std::string FormatCivil(const CivilDateTime& when, std::string_view pattern);

// Change-log stamp: short date, a blank and the long time; the blank and the
// time are left out when hour, minute and second are all 0.
std::string FormatLogStamp(const CivilDateTime& when, const LocaleFormats& formats);

// Reads what FormatCivil wrote with the same pattern from the front of
// `text`, taking the fields it finds into `when` and dropping what it read
// from `text`. A 2-digit year is taken in 1950..2049. False, with `text` and
// `when` in any state, when the text does not follow the pattern.
bool ParseCivil(std::string_view& text, std::string_view pattern, CivilDateTime& when);

// Reads a whole change-log stamp back; false when it is not one.
bool ParseLogStamp(std::string_view text, const LocaleFormats& formats, CivilDateTime& when);

// "dd/mm/yyyy hh:mm:ss" with the locale's date and time separators.
std::string FormatPeriodField(double oleDate, const LocaleFormats& formats);
// A period field read back: day, month, year, hour, minute, second in the
// order the field shows them, between the locale's separators. A year of one
// or two digits falls in the hundred years that begin 75 years before
// `currentYear`: a user types the years around now, where the log's fixed
// 1950..2049 (ParseCivil) reads stamps the program wrote itself. Nothing for
// an empty position ("_"), a field out of range or anything else.
std::optional<double> ParsePeriodField(std::string_view text, const LocaleFormats& formats,
                                       int currentYear);


}  // namespace chanspect
