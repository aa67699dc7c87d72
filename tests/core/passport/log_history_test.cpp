#include "core/passport/log_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/cp1251.h"
#include "core/passport/change_log.h"
#include "core/passport/settings.h"
#include "support/temp_dir.h"

namespace chanspect {
namespace {

using test::TempDir;

struct Row {
  std::string stamp;
  LogKind kind;
  std::string entry;
  friend bool operator==(const Row&, const Row&) = default;
};

void PrintTo(const Row& r, std::ostream* out) {
  *out << "{" << r.stamp << " | " << LogKindName(r.kind) << " | " << r.entry << "}";
}

std::vector<Row> Rows(const std::vector<HistoryEntry>& entries) {
  std::vector<Row> out;
  for (const auto& e : entries) out.push_back({e.stamp, e.kind, e.entry});
  return out;
}

// A log of several copies, in CP1251 as the log is written.
std::string Log(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += Utf8ToCp1251(line) + "\r\n";
  return text;
}

TEST(ChannelHistory, KeepsTheChannelsOwnLinesOfEveryKind) {
  const std::string log = Log({
      "01.03.2026 10:00:00 : OPC AI_12.HL : 100 -> 120",
      "01.03.2026 10:00:01 : OPC AI_1.HL : 100 -> 120",        // another channel
      "01.03.2026 10:00:02 : OPC AI_12X.HL : 1 -> 2",          // another channel
      "01.03.2026 10:00:03 : DBB  AI_12.HL : 100 -> 120",
      "01.03.2026 10:00:04 : DBB2 AI_12.N_FRQ : 1 -> 2",
      "01.03.2026 10:00:05 : СВЕРКА AI_12.HL : записано 120, на сервере 110",
      "01.03.2026 10:00:06 : OPC AI_12 : 1 -> 2",              // no value named
      "01.03.2026 10:00:07 : OPCX AI_12.HL : 1 -> 2",          // no known kind
      "01.03.2026 10:00:08 : OPC AI_12.HL.X : 1 -> 2",         // a channel "AI_12.HL"
      "01.03.2026 10:00:09 : OPC Задвижка 1.HL : 1 -> 2",
      "not a log line",
      "",
  });
  EXPECT_EQ(Rows(ChannelHistory(log, "AI_12", {})),
            (std::vector<Row>{
                {"01.03.2026 10:00:05", LogKind::ReadBack, "СВЕРКА AI_12.HL : записано 120, на сервере 110"},
                {"01.03.2026 10:00:04", LogKind::Dbb, "DBB2 AI_12.N_FRQ : 1 -> 2"},
                {"01.03.2026 10:00:03", LogKind::Dbb, "DBB  AI_12.HL : 100 -> 120"},
                {"01.03.2026 10:00:00", LogKind::Opc, "OPC AI_12.HL : 100 -> 120"},
            }));
  EXPECT_EQ(Rows(ChannelHistory(log, "Задвижка 1", {})),
            (std::vector<Row>{{"01.03.2026 10:00:09", LogKind::Opc, "OPC Задвижка 1.HL : 1 -> 2"}}));
  EXPECT_EQ(Rows(ChannelHistory(log, "AI_12.HL", {})),
            (std::vector<Row>{{"01.03.2026 10:00:08", LogKind::Opc, "OPC AI_12.HL.X : 1 -> 2"}}));
  EXPECT_TRUE(ChannelHistory(log, "Задвижка", {}).empty());
  EXPECT_TRUE(ChannelHistory("", "AI_12", {}).empty());
}

// A rollback marks the line whose value it put back: the latest of the same
// file and value before it, and only when that line's new value is the one
// the rollback found.
TEST(ChannelHistory, RollbacksMarkTheLinesTheyUndid) {
  const std::string log = Log({
      "01.03.2026 10:00:00 : DBB  AI_12.HL : 100 -> 120",
      "01.03.2026 10:00:01 : DBB2 AI_12.HL : 100 -> 120",
      "01.03.2026 10:00:02 : DBB  AI_12.HL : 120 -> 130",
      "01.03.2026 10:00:03 : OPC AI_12.LL : 0 -> 5",
      "01.03.2026 10:00:04 : DBB  AI_12.HL : 130 -> 120 (откат)",
      "01.03.2026 10:00:05 : DBB2 AI_12.HL : 999 -> 100 (откат)",   // not what that line left
      "01.03.2026 10:00:06 : DBB  DI_5.StartValue : 3 ->  7",
      "01.03.2026 10:00:07 : DBB  DI_5.StartValue : 7 ->  3 (откат)",
  });
  std::vector<std::string> marked;
  for (const HistoryEntry& e : ChannelHistory(log, "AI_12", {})) {
    marked.push_back(std::string(e.rollback ? "R " : "") + (e.undone ? "U " : "") + e.entry);
  }
  EXPECT_EQ(marked, (std::vector<std::string>{
                        "R DBB2 AI_12.HL : 999 -> 100 (откат)",
                        "R DBB  AI_12.HL : 130 -> 120 (откат)",
                        "OPC AI_12.LL : 0 -> 5",
                        "U DBB  AI_12.HL : 120 -> 130",
                        "DBB2 AI_12.HL : 100 -> 120",
                        "DBB  AI_12.HL : 100 -> 120",
                    }));
  const auto h = ChannelHistory(log, "DI_5", {});
  ASSERT_EQ(h.size(), 2u);
  EXPECT_TRUE(h[0].rollback);
  EXPECT_TRUE(h[1].undone);
}

// Newest first by the stamp as the locale writes it, not by the order of the
// lines; a line stamped in a format this locale does not read sorts with the
// line before it; equal stamps keep the later line first.
TEST(ChannelHistory, NewestFirstByStampReadWithTheLocaleFormats) {
  LocaleFormats english;
  english.shortDateFormat = "M/d/yy";
  english.longTimeFormat = "h:mm:ss AP";
  const std::string log = Log({
      "3/5/26 1:02:03 PM : OPC AI_12.HL : 1 -> 2",
      "3/5/26 : OPC AI_12.HA : 1 -> 2",  // midnight: the date alone
      "3/4/26 11:00:00 PM : OPC AI_12.HW : 1 -> 2",
      "05.03.2026 14:00:00 : OPC AI_12.LL : 1 -> 2",
      "3/6/26 9:00:00 AM : OPC AI_12.LA : 1 -> 2",
      "3/6/26 9:00:00 AM : OPC AI_12.LW : 1 -> 2",
  });
  const auto history = ChannelHistory(log, "AI_12", english);
  std::vector<std::string> names;
  for (const auto& e : history) names.push_back(e.entry.substr(10, 2));
  EXPECT_EQ(names, (std::vector<std::string>{"LW", "LA", "HL", "HA", "LL", "HW"}));
  EXPECT_TRUE(history[0].dated);
  EXPECT_EQ(history[0].when, (CivilDateTime{2026, 3, 6, 9, 0, 0, 0}));
  EXPECT_EQ(history[3].when, (CivilDateTime{2026, 3, 5, 0, 0, 0, 0}));
  EXPECT_FALSE(history[4].dated);
  EXPECT_EQ(history[4].stamp, "05.03.2026 14:00:00");
}

// The log as the program writes it, read back through the file.
TEST(ChannelHistory, ReadsTheLogTheProgramWrites) {
  TempDir dir;
  const auto file = dir / "chanspect.bin";
  EXPECT_FALSE(ReadLogFile(file).exists);
  EXPECT_TRUE(ReadLogFile(file).readable);

  Settings settings;
  LocaleFormats formats;
  CivilDateTime now{2026, 12, 31, 23, 59, 59, 0};
  ChangeLog log(file, settings, formats, [&now] { return now; });
  log.LogChange("OPC Насос 2.AB : 0 -> 1");
  now = {2027, 1, 1, 0, 0, 0, 0};
  log.LogChange("СВЕРКА Насос 2.AB : записано 1, на сервере 0");

  const LogFileText text = ReadLogFile(file);
  ASSERT_TRUE(text.exists && text.readable);
  EXPECT_EQ(Rows(ChannelHistory(text.bytes, "Насос 2", formats)),
            (std::vector<Row>{{"01.01.2027", LogKind::ReadBack, "СВЕРКА Насос 2.AB : записано 1, на сервере 0"},
                              {"31.12.2026 23:59:59", LogKind::Opc, "OPC Насос 2.AB : 0 -> 1"}}));
}

}  // namespace
}  // namespace chanspect
