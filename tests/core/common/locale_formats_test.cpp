/*
 * Checks date and time text built from locale patterns. FormatLogStamp joins a locale's short date
 * and long time, leaves any time-zone field out, and drops the time when it is exactly midnight to
 * the second. ParseLogStamp must read exactly that form back and nothing looser. StripTimeZone
 * removes zone letters from a pattern, and FormatCivil and ParseCivil handle the pattern letters
 * themselves, with Russian month and day names.
 */
#include "core/common/locale_formats.h"

#include <gtest/gtest.h>

#include <string>

namespace chanspect {
namespace {

TEST(FormatLogStamp, TimeIsLeftOutExactlyAtMidnight) {
  LocaleFormats russian;
  russian.shortDateFormat = "dd.MM.yyyy";
  russian.longTimeFormat = "H:mm:ss";
  LocaleFormats english;
  english.shortDateFormat = "M/d/yy";
  // The expected stamps carry no zone, so the t field must be left out of the time.
  english.longTimeFormat = "h:mm:ss AP t";  // as QLocale gives it, zone included
  const struct {
    CivilDateTime when;
    const LocaleFormats& formats;
    const char* stamp;
  } cases[] = {
      {{2026, 12, 31, 23, 59, 59, 999}, russian, "31.12.2026 23:59:59"},
      {{2027, 1, 1, 0, 0, 0, 500}, russian, "01.01.2027"},  // milliseconds do not count
      {{2027, 1, 1, 0, 0, 0, 0}, russian, "01.01.2027"},
      {{2027, 1, 1, 0, 0, 1, 0}, russian, "01.01.2027 0:00:01"},
      {{2027, 1, 1, 0, 1, 0, 0}, russian, "01.01.2027 0:01:00"},
      {{2026, 3, 5, 13, 2, 3, 0}, english, "3/5/26 1:02:03 PM"},
      {{2026, 3, 5, 0, 30, 0, 0}, english, "3/5/26 12:30:00 AM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(FormatLogStamp(c.when, c.formats), c.stamp);
  }
}

// Zone letters go together with the blank that joined them to the rest, at either end; a t inside
// quoted text is literal and stays.
TEST(StripTimeZone, RemovesTheZoneAndItsBlanks) {
  const struct {
    const char* format;
    const char* stripped;
  } cases[] = {
      {"HH:mm:ss t", "HH:mm:ss"},       {"h:mm:ss AP t", "h:mm:ss AP"}, {"HH:mm:ss tttt", "HH:mm:ss"},
      {"t HH:mm", "HH:mm"},             {"HH:mm:ss", "HH:mm:ss"},       {"HH 'at' mm", "HH 'at' mm"},
      {"HH:mm t 'x'", "HH:mm 'x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(StripTimeZone(c.format), c.stripped);
  }
}

// Month names are Russian, in the genitive after a day number and in the nominative alone, and two
// single quotes write one literal quote.
TEST(FormatCivil, PatternTable) {
  // 450 ms shows the padding rule: zzz gives 450, while a single z gives 45 with the trailing zero
  // dropped.
  const CivilDateTime sunday{2023, 3, 5, 7, 8, 9, 450};  // a Sunday
  // An evening hour shows the 12-hour forms: h and hh give 7 and 07, while HH keeps 19 even when
  // AP adds PM.
  const CivilDateTime evening{2005, 11, 20, 19, 0, 0, 0};
  const struct {
    const CivilDateTime& when;
    const char* pattern;
    const char* text;
  } cases[] = {
      {sunday, "yyyy-MM-dd HH:mm:ss.zzz", "2023-03-05 07:08:09.450"},
      {sunday, "d.M.yy H:m:s", "5.3.23 7:8:9"},
      {sunday, "s.z", "9.45"},
      {sunday, "d MMMM yyyy", "5 марта 2023"},
      {sunday, "MMMM yyyy", "март 2023"},
      {sunday, "dddd, d MMM", "воскресенье, 5 мар."},
      {sunday, "ddd", "вс"},
      {sunday, "'Время:' HH''mm 'o''clock'", "Время: 07'08 o'clock"},
      {sunday, "hh:mm ap", "07:08 am"},
      {evening, "h:mm AP", "7:00 PM"},
      {evening, "hh:mm A", "07:00 PM"},
      {evening, "HH:mm AP", "19:00 PM"},
      {evening, "yy", "05"},
      {evening, "dddd", "воскресенье"},
      {CivilDateTime{2024, 2, 29, 0, 5, 0, 0}, "dddd h:mm a", "четверг 12:05 am"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatCivil(c.when, c.pattern), c.text);
  }
}

// What FormatCivil wrote, ParseCivil reads back, in every pattern a locale
// may give for its short date or long time.
TEST(ParseCivil, ReadsBackWhatFormatCivilWrote) {
  // A zero hour, noon and small millisecond values, each written in every pattern and read back.
  const CivilDateTime times[] = {{2026, 12, 31, 23, 59, 59, 450}, {2001, 1, 2, 0, 5, 7, 0},
                                 {2049, 7, 9, 12, 0, 0, 5}};
  const char* const patterns[] = {"dd.MM.yyyy H:mm:ss", "d.M.yy HH:mm:ss.zzz", "M/d/yy h:mm:ss AP",
                                  "yyyy-MM-dd hh:mm:ss ap", "d MMMM yyyy 'г.' H:mm:ss.z",
                                  "dddd, d MMM yyyy HH:mm"};
  for (const CivilDateTime& when : times) {
    for (const char* pattern : patterns) {
      const std::string text = FormatCivil(when, pattern);
      SCOPED_TRACE(std::string(pattern) + " -> " + text);
      CivilDateTime back;
      // ParseCivil advances rest past what it consumed, so an empty rest means the whole text was
      // read.
      std::string_view rest = text;
      ASSERT_TRUE(ParseCivil(rest, pattern, back));
      EXPECT_TRUE(rest.empty());
      EXPECT_EQ(back.year, when.year);
      EXPECT_EQ(back.month, when.month);
      EXPECT_EQ(back.day, when.day);
      EXPECT_EQ(back.hour, when.hour);
      EXPECT_EQ(back.minute, when.minute);
      // Seconds and milliseconds are compared only when the pattern writes them; a pattern without
      // them cannot carry them back.
      if (std::string_view(pattern).find('s') != std::string_view::npos) {
        EXPECT_EQ(back.second, when.second);
      }
      if (std::string_view(pattern).find('z') != std::string_view::npos) {
        EXPECT_EQ(back.millisecond, when.millisecond);
      }
    }
  }
}

TEST(ParseLogStamp, TakesWhatTheLogWritesAndNothingElse) {
  // Left with its default formats, which the first two rows show to read a day-first dotted date
  // and a 24-hour time.
  LocaleFormats russian;
  LocaleFormats english;
  english.shortDateFormat = "M/d/yy";
  english.longTimeFormat = "h:mm:ss AP t";
  const struct {
    const char* text;
    const LocaleFormats& formats;
    bool ok;
    CivilDateTime when;
  } cases[] = {
      {"31.12.2026 23:59:59", russian, true, {2026, 12, 31, 23, 59, 59, 0}},
      {"01.01.2027", russian, true, {2027, 1, 1, 0, 0, 0, 0}},
      {"3/5/26 1:02:03 PM", english, true, {2026, 3, 5, 13, 2, 3, 0}},
      {"3/5/26 12:30:00 AM", english, true, {2026, 3, 5, 0, 30, 0, 0}},
      {"31.12.2026 23:59:59", english, false, {}},
      {"32.01.2026 10:00:00", russian, false, {}},
      {"01.13.2026", russian, false, {}},
      {"01.01.2026 24:00:00", russian, false, {}},
      {"01.01.2026 10:00:00 extra", russian, false, {}},
      {"01.01.2026  10:00:00", russian, false, {}},
      {"", russian, false, {}},
  };
  // Besides another locale's text, impossible fields such as day 32, month 13 and hour 24 are
  // refused, as are trailing text, a doubled blank and empty text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CivilDateTime when;
    EXPECT_EQ(ParseLogStamp(c.text, c.formats, when), c.ok);
    // The parsed value is compared only when parsing succeeded.
    if (c.ok) EXPECT_EQ(when, c.when);
  }
}

}  // namespace
}  // namespace chanspect
