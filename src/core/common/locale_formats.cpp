#include "core/common/locale_formats.h"

#include <array>
#include <string_view>

namespace chanspect {

namespace {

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

std::size_t RunLength(std::string_view pattern, std::size_t pos) {
  std::size_t end = pos;
  while (end < pattern.size() && pattern[end] == pattern[pos]) ++end;
  return end - pos;
}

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
    const std::size_t run = RunLength(pattern, pos);
    visit(pos, run, pattern.substr(pos, run), false);
    pos += run;
  }
}

bool IsBlank(char c) { return c == ' '; }

}  // namespace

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
    dropBlanks = false;
    blanksBefore = 0;
    out += piece;
  });
  return out;
}

std::string FormatCivil(const CivilDateTime& when, std::string_view pattern) {
  bool twelveHour = false;
  bool dayInPattern = false;
  ScanPattern(pattern, [&](std::size_t pos, std::size_t length, std::string_view, bool quoted) {
    if (quoted) return;
    const char c = pattern[pos];
    if (c == 'a' || c == 'A') twelveHour = true;
    if (c == 'd' && length <= 2) dayInPattern = true;
  });
  const auto monthIndex = static_cast<std::size_t>((when.month + 11) % 12);
  const std::int64_t days = DaysFromCivil(when.year, when.month, when.day);
  const auto weekday = static_cast<std::size_t>(((days % 7) + 7 + 4) % 7);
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
          if (n >= 2) return Padded(((when.year % 100) + 100) % 100, 2) + std::string(n - 2, 'y');
          return "y";
        });
        break;
      case 'h':
        emit(2, [&](std::size_t n) {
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
        for (; run >= 3; run -= 3) out += full;
        for (; run > 0; --run) out += trimmed;
        break;
      }
      case 'A':
      case 'a': {
        const bool pm = when.hour >= 12;
        const bool upper = pattern[pos] == 'A';
        for (std::size_t i = 0; i < length; ++i) out += upper ? (pm ? "PM" : "AM") : (pm ? "pm" : "am");
        break;
      }
      case 'P':
      case 'p':
        // "AP" and "ap" are one marker: the letter after A or a belongs to it.
        if (pos > 0 && (pattern[pos - 1] == 'A' || pattern[pos - 1] == 'a')) {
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

std::string FormatLogStamp(const CivilDateTime& when, const LocaleFormats& formats) {
  std::string stamp = FormatCivil(when, formats.shortDateFormat);
  if (when.hour != 0 || when.minute != 0 || when.second != 0) {
    stamp += ' ';
    stamp += FormatCivil(when, StripTimeZone(formats.longTimeFormat));
  }
  return stamp;
}

}  // namespace chanspect
