/*
 * Checks, by exact string comparison, the SQL helpers that query the table ARCHIVE: the connection
 * string built from a host or taken whole from a setting, OLE dates written as millisecond time
 * literals, channel names quoted with inner single quotes doubled, and the period and
 * earlier-value queries assembled from those pieces. Any change to spacing or wording in the
 * helpers fails these tests.
 */
#include "core/trend/archive_sql.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/ole_date.h"
#include "core/passport/settings.h"

namespace chanspect {
namespace {

TEST(ArchiveSql, ConnectionStringCarriesTheHostAsStoredAndTheSettingReplacesIt) {
  EXPECT_EQ(ArchiveConnectionString(""),
            "DRIVER={TRACE MODE ODBC driver};UID={};FLAGS=0;RTMHOST={};ARCHIVE={};PROJECT={};"
            "NODE={};");
  // The host goes between the braces exactly as passed, surrounding spaces kept.
  EXPECT_EQ(ArchiveConnectionString(" scada-1 "),
            "DRIVER={TRACE MODE ODBC driver};UID={};FLAGS=0;RTMHOST={ scada-1 };ARCHIVE={};"
            "PROJECT={};NODE={};");

  Settings settings;
  settings.host = "10.0.0.7";
  EXPECT_EQ(ArchiveConnectionString(settings), ArchiveConnectionString("10.0.0.7"));
  // A non-empty archiveConnection replaces the built string whole; the host no longer matters.
  settings.archiveConnection = "DRIVER={SQLite3};Database=archive.db;";
  EXPECT_EQ(ArchiveConnectionString(settings), "DRIVER={SQLite3};Database=archive.db;");
}

TEST(ArchiveSql, TimeLiterals) {
  const struct {
    CivilDateTime when;
    const char* literal;
  } cases[] = {
      {{2024, 3, 5, 7, 8, 9, 45}, "'2024-03-05 07:08:09.045'"},
      {{2024, 12, 31, 23, 59, 59, 999}, "'2024-12-31 23:59:59.999'"},
      {{2024, 1, 1, 0, 0, 0, 0}, "'2024-01-01 00:00:00.000'"},
      {{999, 1, 2, 3, 4, 5, 6}, "'0999-01-02 03:04:05.006'"},
      {{1899, 12, 29, 6, 0, 0, 0}, "'1899-12-29 06:00:00.000'"},  // before the epoch
  };
  // The year is zero-padded to four digits, so 999 becomes 0999.
  for (const auto& c : cases) {
    EXPECT_EQ(FormatArchiveTime(ToOleDate(c.when)), c.literal);
  }
  // The nearest millisecond.
  const double almost = ToOleDate({2024, 3, 5, 7, 8, 9, 999}) + 0.0006 / 86400.0;
  // 09.999 plus 0.6 ms rounds to the nearest millisecond and carries into the seconds, giving
  // 10.000.
  EXPECT_EQ(FormatArchiveTime(almost), "'2024-03-05 07:08:10.000'");
}

TEST(ArchiveSql, ChannelLiteralDoublesQuotes) {
  EXPECT_EQ(ChannelLiteral("AI_12"), "'AI_12'");
  EXPECT_EQ(ChannelLiteral("O'Brien"), "'O''Brien'");
  EXPECT_EQ(ChannelLiteral("'"), "''''");
  EXPECT_EQ(ChannelLiteral(""), "''");
  // Only single quotes are doubled; double quotes and Cyrillic pass through unchanged.
  EXPECT_EQ(ChannelLiteral("Задвижка \"1\""), "'Задвижка \"1\"'");
}

TEST(ArchiveSql, QueryTexts) {
  const double start = ToOleDate({2024, 3, 5, 0, 0, 0, 0});
  const double end = ToOleDate({2024, 3, 6, 12, 30, 0, 500});
  // The period query is inclusive at both ends, with >= and <=.
  EXPECT_EQ(PeriodQuery("AI_12", start, end),
            "select ARCHIVE.TIME, ARCHIVE.CHAN_NAME, ARCHIVE.VALUE from ARCHIVE ARCHIVE where "
            "(ARCHIVE.CHAN_NAME='AI_12' and ARCHIVE.TIME >= '2024-03-05 00:00:00.000' and "
            "ARCHIVE.TIME <= '2024-03-06 12:30:00.500')");
  EXPECT_EQ(EarlierValueQuery("O'Brien", end),
            "select distinct ARCHIVE.TIME, ARCHIVE.CHAN_NAME, ARCHIVE.VALUE from ARCHIVE ARCHIVE "
            "where (ARCHIVE.CHAN_NAME='O''Brien' and ARCHIVE.TIME < '2024-03-06 12:30:00.500')");
  // With a start given, the earlier-value query gains a >= lower bound; its end stays a strict <.
  EXPECT_EQ(EarlierValueQuery("O'Brien", start, end),
            "select distinct ARCHIVE.TIME, ARCHIVE.CHAN_NAME, ARCHIVE.VALUE from ARCHIVE ARCHIVE "
            "where (ARCHIVE.CHAN_NAME='O''Brien' and ARCHIVE.TIME >= '2024-03-05 00:00:00.000' "
            "and ARCHIVE.TIME < '2024-03-06 12:30:00.500')");
}

}  // namespace
}  // namespace chanspect
