/*
 * Formats and parses dates and times with Qt-style patterns and Russian day and month names, and
 * handles two fixed layouts built on them: the change-log stamp and the period field. ScanPattern
 * cuts a pattern into letter runs, quote marks and quoted characters. FormatCivil and ParseCivil
 * walk the same stretches and split long runs the same way, so text written with a pattern reads
 * back with it. StripTimeZone cleans the locale's long time format before either function uses it.
 * The period field uses only the locale's separators, not the patterns.
 */
#include "core/common/locale_formats.h"

#include "core/common/ole_date.h"

#include <array>
#include <string_view>

namespace chanspect {

namespace {

// Indexed by month minus one. FormatCivil uses these nominative forms when the pattern has no day
// number, and ParseCivil tries them after the genitive forms fail.
constexpr std::array<std::string_view, 12> kMonthsStandalone = {
    "январь", "февраль", "март",     "апрель",  "май",    "июнь",
    "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
// Russian puts the month after a day number in the genitive.
constexpr std::array<std::string_view, 12> kMonthsWithDay = {
    "января", "февраля", "марта",     "апреля",  "мая",    "июня",
    "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
constexpr std::array<std::string_view, 12> kMonthsShortStandalone = {
    "янв.", "февр.", "март",  "апр.", "май",   "июнь",
    "июль", "авг.",  "сент.", "окт.", "нояб.", "дек."};
constexpr std::array<std::string_view, 12> kMonthsShortWithDay = {
    "янв.", "февр.", "мар.",  "апр.", "мая",   "июн.",
    "июл.", "авг.",  "сент.", "окт.", "нояб.", "дек."};
// Sunday first, as the day count from 1970-01-01 (a Thursday) gives them.
constexpr std::array<std::string_view, 7> kDays = {
    "воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};
constexpr std::array<std::string_view, 7> kDaysShort = {"вс", "пн", "вт", "ср", "чт", "пт", "сб"};

// Counts how many characters from pos equal pattern[pos]. The count is at least 1 while pos is
// inside the pattern, so ScanPattern always moves forward; for "dd.MM" at 0 it gives 2.
std::size_t RunLength(std::string_view pattern, std::size_t pos) {
  std::size_t end = pos;
  while (end < pattern.size() && pattern[end] == pattern[pos]) ++end;
  return end - pos;
}

// Zero-pads the magnitude and puts the sign before the padding. Padded(-5, 2) gives "-05", and
// Padded(123, 2) gives "123" because width is only a minimum.
std::string Padded(int value, std::size_t width) {
  std::string text = std::to_string(value < 0 ? -value : value);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return value < 0 ? "-" + text : text;
}

// Calls visit(pos, length, text, quoted) for each stretch of the pattern: a
// run of one character outside quotes, or a quote mark ("''" standing for one
// quote, a lone one for nothing), or one character inside quotes. `text` is
// what the stretch shows when it is no field.
template <typename Visit>
void ScanPattern(std::string_view pattern, Visit visit) {
  // Only a lone quote mark toggles this; a doubled quote leaves the state as it was, so 'o''clock'
  // shows o'clock as quoted text.
  bool inQuote = false;
  for (std::size_t pos = 0; pos < pattern.size();) {
    const char c = pattern[pos];
    if (c == '\'') {
      if (pos + 1 < pattern.size() && pattern[pos + 1] == '\'') {
        visit(pos, 2, std::string_view("'"), true);
        pos += 2;
      } else {
        visit(pos, 1, std::string_view(), true);
        inQuote = !inQuote;
        ++pos;
      }
      continue;
    }
    if (inQuote) {
      visit(pos, 1, pattern.substr(pos, 1), true);
      ++pos;
      continue;
    }
    // Outside quotes every character forms a run, letters and punctuation alike; the callers
    // decide which runs are fields.
    const std::size_t run = RunLength(pattern, pos);
    visit(pos, run, pattern.substr(pos, run), false);
    pos += run;
  }
}

bool IsBlank(char c) { return c == ' '; }

}  // namespace

// Keeps the pattern as written but drops each unquoted run of t together with the blanks just
// before it. When nothing precedes the zone, the blanks after it go instead. For "H:mm:ss t" the
// blank adds 1 to blanksBefore and the t cuts back to "H:mm:ss". For "t H:mm" out is empty at the
// t, so the blank is dropped and the result is "H:mm".
std::string StripTimeZone(std::string_view timeFormat) {
  std::string out;
  std::size_t blanksBefore = 0;  // trailing blanks of `out` that came before a zone
  bool dropBlanks = false;       // a leading zone: the blanks after it go too
  ScanPattern(timeFormat, [&](std::size_t pos, std::size_t length, std::string_view, bool quoted) {
    const std::string_view piece = timeFormat.substr(pos, length);
    if (!quoted && piece.front() == 't') {
      // Take the zone and the blanks before it; at the very start take the
      // blanks after it instead.
      out.resize(out.size() - blanksBefore);
      dropBlanks = out.empty();
      blanksBefore = 0;
      return;
    }
    if (!quoted && IsBlank(piece.front())) {
      if (dropBlanks) return;
      out += piece;
      blanksBefore += piece.size();
      return;
    }
    // Any other piece, quoted text included, ends both blank runs, so only blanks directly next to
    // the zone are removed.
    dropBlanks = false;
    blanksBefore = 0;
    out += piece;
  });
  return out;
}

// Makes two passes. The first only looks for a 12-hour marker and a day number, because these
// change how h and month names are written anywhere in the pattern. The second writes each
// stretch.
std::string FormatCivil(const CivilDateTime& when, std::string_view pattern) {
  bool twelveHour = false;
  bool dayInPattern = false;
  ScanPattern(pattern, [&](std::size_t pos, std::size_t length, std::string_view, bool quoted) {
    if (quoted) return;
    const char c = pattern[pos];
    if (c == 'a' || c == 'A') twelveHour = true;
    // Only d and dd count as a day number; ddd and dddd are weekday names and do not make month
    // names genitive.
    if (c == 'd' && length <= 2) dayInPattern = true;
  });
  const auto monthIndex = static_cast<std::size_t>((when.month + 11) % 12);
  const std::int64_t days = DaysFromCivil(when.year, when.month, when.day);
  // Day 0 is 1970-01-01, a Thursday at index 4 of kDays, and adding 7 keeps the remainder
  // non-negative for dates before 1970. Days -1 gives (-1 + 7 + 4) % 7 = 3, Wednesday.
  const auto weekday = static_cast<std::size_t>(((days % 7) + 7 + 4) % 7);
  // Midnight and noon show as 12: hour 0 gives 12, and hour 13 gives 1.
  const int hour12 = when.hour % 12 == 0 ? 12 : when.hour % 12;

  std::string out;
  ScanPattern(pattern, [&](std::size_t pos, std::size_t length, std::string_view text, bool quoted) {
    if (quoted) {
      out += text;
      return;
    }
    std::size_t run = length;
    // A run longer than the longest form of its letter repeats that form.
    auto emit = [&](std::size_t longest, auto&& form) {
      // For example, "ddddd" is cut into 4 and 1, which writes the full weekday name and then the
      // day number.
      while (run > 0) {
        const std::size_t n = run < longest ? run : longest;
        out += form(n);
        run -= n;
      }
    };
    switch (pattern[pos]) {
      case 'd':
        emit(4, [&](std::size_t n) -> std::string {
          if (n == 1) return std::to_string(when.day);
          if (n == 2) return Padded(when.day, 2);
          return std::string(n == 3 ? kDaysShort[weekday] : kDays[weekday]);
        });
        break;
      case 'M':
        emit(4, [&](std::size_t n) -> std::string {
          if (n == 1) return std::to_string(when.month);
          if (n == 2) return Padded(when.month, 2);
          if (n == 3) {
            // Genitive forms are used when the pattern also shows a day number.
            return std::string(dayInPattern ? kMonthsShortWithDay[monthIndex]
                                            : kMonthsShortStandalone[monthIndex]);
          }
          return std::string(dayInPattern ? kMonthsWithDay[monthIndex] : kMonthsStandalone[monthIndex]);
        });
        break;
      case 'y':
        // yy and yyyy only; a lone y is text.
        emit(4, [&](std::size_t n) -> std::string {
          if (n == 4) return Padded(when.year, 4);
          // The +100 keeps the remainder non-negative for negative years. yyy writes two digits
          // followed by a literal y, so 2024 gives "24y".
          if (n >= 2) return Padded(((when.year % 100) + 100) % 100, 2) + std::string(n - 2, 'y');
          return "y";
        });
        break;
      case 'h':
        emit(2, [&](std::size_t n) {
          // h follows the 12-hour clock only when the pattern has an a or A marker anywhere; H is
          // always 24-hour.
          const int h = twelveHour ? hour12 : when.hour;
          return n == 1 ? std::to_string(h) : Padded(h, 2);
        });
        break;
      case 'H':
        emit(2, [&](std::size_t n) { return n == 1 ? std::to_string(when.hour) : Padded(when.hour, 2); });
        break;
      case 'm':
        emit(2, [&](std::size_t n) { return n == 1 ? std::to_string(when.minute) : Padded(when.minute, 2); });
        break;
      case 's':
        emit(2, [&](std::size_t n) { return n == 1 ? std::to_string(when.second) : Padded(when.second, 2); });
        break;
      case 'z': {
        const std::string full = Padded(when.millisecond, 3);
        // z alone: the fraction of the second without trailing zeros.
        std::string trimmed = full;
        while (trimmed.size() > 1 && trimmed.back() == '0') trimmed.pop_back();
        // Each full zzz writes three digits and each leftover z writes the trimmed form. With 500
        // ms, "zzzz" writes "500" then "5"; with 40 ms, "z" writes "04".
        for (; run >= 3; run -= 3) out += full;
        for (; run > 0; --run) out += trimmed;
        break;
      }
      case 'A':
      case 'a': {
        const bool pm = when.hour >= 12;
        const bool upper = pattern[pos] == 'A';
        // Every letter of the run writes a whole marker, so "AA" gives "PMPM".
        for (std::size_t i = 0; i < length; ++i) out += upper ? (pm ? "PM" : "AM") : (pm ? "pm" : "am");
        break;
      }
      case 'P':
      case 'p':
        // "AP" and "ap" are one marker: the letter after A or a belongs to it.
        if (pos > 0 && (pattern[pos - 1] == 'A' || pattern[pos - 1] == 'a')) {
          // The first P belongs to the preceding A marker, so "AP" writes only "AM" or "PM", and
          // each further P in the run is written as itself.
          out.append(length - 1, pattern[pos]);
        } else {
          out += text;
        }
        break;
      case 't':
        // Civil times carry no zone.
        break;
      default:
        out += text;
        break;
    }
  });
  return out;
}

// Milliseconds never appear and never force the time part. A stamp at exactly midnight is the date
// alone, which ParseLogStamp reads back as midnight.
std::string FormatLogStamp(const CivilDateTime& when, const LocaleFormats& formats) {
  std::string stamp = FormatCivil(when, formats.shortDateFormat);
  if (when.hour != 0 || when.minute != 0 || when.second != 0) {
    stamp += ' ';
    stamp += FormatCivil(when, StripTimeZone(formats.longTimeFormat));
  }
  return stamp;
}

namespace {

// Up to `most` digits, at least `least`.
bool TakeNumber(std::string_view& text, std::size_t least, std::size_t most, int& value) {
  // Digits are consumed only on success; on failure both text and value stay as they were. With
  // least 2 and most 2, "7:" fails and "07" passes; with least 1, "7" gives 7.
  std::size_t n = 0;
  int v = 0;
  while (n < most && n < text.size() && text[n] >= '0' && text[n] <= '9') {
    v = v * 10 + (text[n] - '0');
    ++n;
  }
  if (n < least) return false;
  text.remove_prefix(n);
  value = v;
  return true;
}

// The longest of `names` that `text` starts with; its index, or -1.
template <std::size_t N>
int TakeName(std::string_view& text, const std::array<std::string_view, N>& names) {
  // The longest match wins, so a name that is a prefix of another in the same list cannot end the
  // match early. With no match, text is left unchanged.
  int best = -1;
  for (std::size_t i = 0; i < N; ++i) {
    if (text.starts_with(names[i]) &&
        (best < 0 || names[i].size() > names[static_cast<std::size_t>(best)].size())) {
      best = static_cast<int>(i);
    }
  }
  if (best >= 0) text.remove_prefix(names[static_cast<std::size_t>(best)].size());
  return best;
}

bool TakeText(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

bool TakeMarker(std::string_view& text, bool& pm) {
  if (text.size() < 2) return false;
  // OR with 0x20 lowercases ASCII letters, so AM, am, Pm and pM are all accepted whatever case the
  // pattern used.
  const char a = static_cast<char>(text[0] | 0x20);
  const char m = static_cast<char>(text[1] | 0x20);
  if ((a != 'a' && a != 'p') || m != 'm') return false;
  pm = a == 'p';
  text.remove_prefix(2);
  return true;
}

}  // namespace

// Follows FormatCivil stretch by stretch. Once ok is false, every later stretch is skipped. Fields
// the pattern lacks keep the values the caller put into when, and weekday names are consumed but
// not checked against the date.
bool ParseCivil(std::string_view& text, std::string_view pattern, CivilDateTime& when) {
  bool ok = true;
  bool pm = false;
  bool sawMarker = false;
  ScanPattern(pattern, [&](std::size_t pos, std::size_t length, std::string_view literal, bool quoted) {
    if (!ok) return;
    if (quoted) {
      ok = TakeText(text, literal);
      return;
    }
    std::size_t run = length;
    // Split as FormatCivil does: a long run repeats its longest form.
    auto each = [&](std::size_t longest, auto&& take) {
      while (ok && run > 0) {
        const std::size_t n = run < longest ? run : longest;
        ok = take(n);
        run -= n;
      }
    };
    // Builds a reader for one numeric field: a run of 1 takes one or two digits, and a run of 2
    // takes exactly two.
    auto number = [&text](int& field) {
      return [&text, target = &field](std::size_t n) { return TakeNumber(text, n, 2, *target); };
    };
    switch (pattern[pos]) {
      case 'd':
        each(4, [&](std::size_t n) {
          if (n <= 2) return TakeNumber(text, n, 2, when.day);
          return TakeName(text, n == 3 ? kDaysShort : kDays) >= 0;
        });
        break;
      case 'M':
        each(4, [&](std::size_t n) {
          if (n <= 2) return TakeNumber(text, n, 2, when.month);
          // Genitive names are tried first and standalone ones second, so a stamp parses whichever
          // form FormatCivil chose. Index 0..11 becomes month 1..12.
          int month = n == 3 ? TakeName(text, kMonthsShortWithDay) : TakeName(text, kMonthsWithDay);
          if (month < 0) month = n == 3 ? TakeName(text, kMonthsShortStandalone) : TakeName(text, kMonthsStandalone);
          if (month < 0) return false;
          when.month = month + 1;
          return true;
        });
        break;
      case 'y':
        each(4, [&](std::size_t n) {
          if (n == 4) return TakeNumber(text, 4, 4, when.year);
          if (n == 1) return TakeText(text, "y");
          int yy = 0;
          if (!TakeNumber(text, 2, 2, yy)) return false;
          // Two-digit years split at 50: "49" is 2049 and "50" is 1950. For yyy, the literal y
          // written after the digits must follow.
          when.year = yy < 50 ? 2000 + yy : 1900 + yy;
          return TakeText(text, std::string(n - 2, 'y'));
        });
        break;
      case 'h':
        each(2, number(when.hour));
        break;
      case 'H':
        each(2, number(when.hour));
        break;
      case 'm':
        each(2, number(when.minute));
        break;
      case 's':
        each(2, number(when.second));
        break;
      case 'z':
        for (; ok && run >= 3; run -= 3) ok = TakeNumber(text, 3, 3, when.millisecond);
        for (; ok && run > 0; --run) {
          // The count of consumed characters tells how many digits were read, so "05" is scaled
          // once to 50 ms.
          const std::size_t before = text.size();
          int digits = 0;
          ok = TakeNumber(text, 1, 3, digits);
          // "5" was 500 ms with its trailing zeros dropped.
          for (std::size_t used = before - text.size(); ok && used < 3; ++used) digits *= 10;
          when.millisecond = digits;
        }
        break;
      case 'A':
      case 'a':
        for (std::size_t i = 0; ok && i < length; ++i) ok = TakeMarker(text, pm);
        sawMarker = true;
        break;
      case 'P':
      case 'p':
        if (pos > 0 && (pattern[pos - 1] == 'A' || pattern[pos - 1] == 'a')) {
          ok = TakeText(text, std::string(length - 1, pattern[pos]));
        } else {
          ok = TakeText(text, literal);
        }
        break;
      case 't':
        break;
      default:
        ok = TakeText(text, literal);
        break;
    }
  });
  if (!ok) return false;
  // With a marker the hour must be a 12-hour value. 12 AM becomes 0, 12 PM stays 12, and 1 PM
  // becomes 13.
  if (sawMarker) {
    if (when.hour < 1 || when.hour > 12) return false;
    when.hour = when.hour % 12 + (pm ? 12 : 0);
  }
  // The day is checked only against 1..31, not against the month's length, and the year is not
  // checked.
  return when.month >= 1 && when.month <= 12 && when.day >= 1 && when.day <= 31 && when.hour <= 23 &&
         when.minute <= 59 && when.second <= 59;
}

// Resets when first, so every field the patterns lack takes CivilDateTime's default. A date with
// nothing after it is midnight, matching FormatLogStamp. Otherwise exactly one blank must follow,
// then a time that uses up the whole rest.
bool ParseLogStamp(std::string_view text, const LocaleFormats& formats, CivilDateTime& when) {
  when = CivilDateTime{};
  if (!ParseCivil(text, formats.shortDateFormat, when)) return false;
  if (text.empty()) {
    when.hour = when.minute = when.second = when.millisecond = 0;
    return true;
  }
  if (!TakeText(text, " ")) return false;
  const std::string time = StripTimeZone(formats.longTimeFormat);
  return ParseCivil(text, time, when) && text.empty();
}

namespace {

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

// Digits of one field; nothing for an empty position or any other character.
std::optional<int> Digits(std::string_view text, std::size_t& at, std::size_t maxDigits) {
  std::size_t count = 0;
  int value = 0;
  // Leaves at unchanged when no digit is there. It stops after maxDigits even if more digits
  // follow, so the next Literal check fails on the extra digit.
  while (at < text.size() && count < maxDigits && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    ++at;
    ++count;
  }
  if (count == 0) return std::nullopt;
  return value;
}

bool Literal(std::string_view text, std::size_t& at, std::string_view literal) {
  if (text.substr(at, literal.size()) != literal) return false;
  at += literal.size();
  return true;
}

// month must be 1..12; ParsePeriodField ensures this through the order of its condition. 2000 is a
// leap year and 1900 is not.
int DaysInMonth(int year, int month) {
  static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kMonthDays[month - 1];
}

}  // namespace

// Always writes day, month, four-digit year and then the time, whatever order shortDateFormat
// uses; milliseconds are not shown.
std::string FormatPeriodField(double oleDate, const LocaleFormats& formats) {
  const CivilDateTime when = FromOleDate(oleDate);
  const std::string& ds = formats.dateSeparator;
  const std::string& ts = formats.timeSeparator;
  std::string year = std::to_string(when.year);
  while (year.size() < 4) year.insert(0, "0");
  return TwoDigits(when.day) + ds + TwoDigits(when.month) + ds + year + " " +
         TwoDigits(when.hour) + ts + TwoDigits(when.minute) + ts + TwoDigits(when.second);
}

// Blanks may surround the whole text, but exactly one blank separates date and time. Each field
// takes 1 or 2 digits and the year 1 to 4; a three-digit year is taken as written.
std::optional<double> ParsePeriodField(std::string_view text, const LocaleFormats& formats,
                                       int currentYear) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  CivilDateTime when;
  std::size_t yearStart = 0;
  const auto day = Digits(text, at, 2);
  if (!day || !Literal(text, at, formats.dateSeparator)) return std::nullopt;
  const auto month = Digits(text, at, 2);
  if (!month || !Literal(text, at, formats.dateSeparator)) return std::nullopt;
  yearStart = at;
  const auto year = Digits(text, at, 4);
  if (!year) return std::nullopt;
  const std::size_t yearDigits = at - yearStart;
  if (!Literal(text, at, " ")) return std::nullopt;
  const auto hour = Digits(text, at, 2);
  if (!hour || !Literal(text, at, formats.timeSeparator)) return std::nullopt;
  const auto minute = Digits(text, at, 2);
  if (!minute || !Literal(text, at, formats.timeSeparator)) return std::nullopt;
  const auto second = Digits(text, at, 2);
  if (!second) return std::nullopt;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at != text.size()) return std::nullopt;

  when.year = *year;
  // With currentYear 2024, first is 1949 and the century start is 1900. So "49" gives 1949, "48"
  // gives 1948 moved to 2048, and two-digit years cover 1949..2048.
  if (yearDigits <= 2) {
    // The hundred years that begin 75 years back.
    const int first = currentYear - 75;
    when.year = first - ((first % 100) + 100) % 100 + *year;
    if (when.year < first) when.year += 100;
  }
  when.month = *month;
  when.day = *day;
  when.hour = *hour;
  when.minute = *minute;
  when.second = *second;
  // Unlike ParseCivil, this checks the day against the real month length, so a 29th of February
  // passes only in leap years.
  if (when.year < 1 || when.month < 1 || when.month > 12 || when.day < 1 ||
      when.day > DaysInMonth(when.year, when.month) || when.hour > 23 || when.minute > 59 ||
      when.second > 59) {
    return std::nullopt;
  }
  return ToOleDate(when);
}

}  // namespace chanspect
