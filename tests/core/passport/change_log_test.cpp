/*
 * Tests ChangeLog, which appends one stamped line to a file on each LogChange call and ends each
 * line with CRLF. The stamp comes from the locale's short date and long time formats and an
 * injected clock. The text is converted from UTF-8 to a single-byte code page. Further tests show
 * that the Log setting is checked at every call, that a deleted file is created again, and that
 * write failures are swallowed. On POSIX they also show that lines from concurrent processes never
 * mix.
 */
#include "core/passport/change_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/passport/settings.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace chanspect {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A comma separator, a day-first date and an hour without a leading zero: the formats in which
// every expected stamp below is written.
LocaleFormats RussianFormats() {
  LocaleFormats f;
  f.decimalSeparator = ",";
  f.shortDateFormat = "dd.MM.yyyy";
  f.longTimeFormat = "H:mm:ss";
  return f;
}

// A clock that always returns t, so the expected stamps are fixed; the lambda captures t by value.
ChangeLog::Clock FixedClock(CivilDateTime t) {
  return [t] { return t; };
}

TEST(ChangeLog, LineFormatAndCodePage) {
  TempDir dir;
  Settings settings;
  const auto file = dir / "chanspect.bin";
  const CivilDateTime evening{2026, 12, 31, 23, 59, 59, 999};
  ChangeLog log(file, settings, RussianFormats(), FixedClock(evening));
  log.LogChange("OPC Задвижка 1.HL : 100 -> 120");
  // The 999 ms on the clock do not appear, so the stamp ends at the seconds. The Cyrillic word
  // comes out as one byte per letter, and the ASCII rest of the line passes unchanged.
  EXPECT_EQ(ReadBytes(file),
            "31.12.2026 23:59:59 : OPC \xC7\xE0\xE4\xE2\xE8\xE6\xEA\xE0 1.HL : 100 -> 120\r\n");
}

TEST(ChangeLog, MidnightStampCarriesTheDateAlone) {
  TempDir dir;
  Settings settings;
  const auto file = dir / "chanspect.bin";
  // At exactly midnight the time part is dropped and the stamp is the date alone, even with 400 ms
  // on the clock.
  ChangeLog log(file, settings, RussianFormats(), FixedClock({2027, 1, 1, 0, 0, 0, 400}));
  log.LogChange("DBB  AI_12.HL : 1 -> 2");
  EXPECT_EQ(ReadBytes(file), "01.01.2027 : DBB  AI_12.HL : 1 -> 2\r\n");
}

TEST(ChangeLog, SwitchIsLookedAtForEveryLine) {
  TempDir dir;
  Settings settings;
  const auto file = dir / "chanspect.bin";
  ChangeLog log(file, settings, RussianFormats(), FixedClock({2026, 5, 4, 10, 0, 1, 0}));
  // Log values 0, 2 and -1 each leave logging off, so the file is not even created; only 1 is
  // shown turning it on.
  for (int off : {0, 2, -1}) {
    // The log sees this change made after it was built, so the switch is consulted on every
    // LogChange.
    settings.log = off;
    log.LogChange("x");
    EXPECT_FALSE(std::filesystem::exists(file)) << "Log=" << off;
  }
  settings.log = 1;
  log.LogChange("first");
  log.LogChange("second");
  EXPECT_EQ(ReadBytes(file), "04.05.2026 10:00:01 : first\r\n04.05.2026 10:00:01 : second\r\n");
}

TEST(ChangeLog, DeletedFileIsCreatedAgainAndOldLinesAreKept) {
  TempDir dir;
  Settings settings;
  const auto file = dir / "chanspect.bin";
  // Content already in the file is kept: the log appends instead of truncating.
  WriteBytes(file, "old line\r\n");
  ChangeLog log(file, settings, RussianFormats(), FixedClock({2026, 5, 4, 10, 0, 1, 0}));
  log.LogChange("a");
  EXPECT_EQ(ReadBytes(file), "old line\r\n04.05.2026 10:00:01 : a\r\n");
  // After the file is removed, the next line creates a new file that holds only that line.
  std::filesystem::remove(file);
  log.LogChange("b");
  EXPECT_EQ(ReadBytes(file), "04.05.2026 10:00:01 : b\r\n");
}

TEST(ChangeLog, FailuresAreSilent) {
  TempDir dir;
  Settings settings;
  // The log's path is a folder: the line is lost, nothing is thrown.
  std::filesystem::create_directories(dir / "chanspect.bin");
  // A default CivilDateTime is enough for the clock, since nothing gets written.
  ChangeLog log(dir / "chanspect.bin", settings, RussianFormats(), FixedClock({}));
  EXPECT_NO_THROW(log.LogChange("x"));
}

TEST(ChangeLog, WhatTheCodePageCannotHoldIsWrittenAsAQuestionMark) {
  TempDir dir;
  Settings settings;
  const auto file = dir / "chanspect.bin";
  ChangeLog log(file, settings, RussianFormats(), FixedClock({2026, 5, 4, 10, 0, 1, 0}));
  // 漢 has no byte in the code page and becomes one question mark; the Cyrillic letters still
  // convert.
  log.LogChange("OPC Насос漢.HL : 1 -> 2");
  // Each of the two malformed bytes becomes its own question mark.
  log.LogChange(std::string("DBB  A\xFF\xC3.HL : 1 -> 2"));  // malformed UTF-8
  EXPECT_EQ(ReadBytes(file),
            "04.05.2026 10:00:01 : OPC \xCD\xE0\xF1\xEE\xF1?.HL : 1 -> 2\r\n"
            "04.05.2026 10:00:01 : DBB  A??.HL : 1 -> 2\r\n");
}

#ifndef _WIN32
// Six forked children each append 300 lines of over 700 bytes through their own ChangeLog. The
// parent then checks that every line is whole and that each writer's count is exact.
TEST(ChangeLog, SeveralProcessesNeverInterleaveInsideALine) {
  TempDir dir;
  const auto file = dir / "chanspect.bin";
  constexpr int kWriters = 6;
  constexpr int kLines = 300;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Settings settings;
      ChangeLog log(file, settings, RussianFormats(), FixedClock({2026, 1, 2, 3, 4, 5, 0}));
      // Long entries make a torn write likely if a line took two writes.
      const std::string payload(700, static_cast<char>('a' + w));
      for (int i = 0; i < kLines; ++i) log.LogChange("OPC w" + std::to_string(w) + " " + payload);
      // _exit ends the child without unwinding, so the child's copy of TempDir is not destroyed
      // and cannot delete the shared folder.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream in(ReadBytes(file));
  std::string line;
  int count[kWriters] = {};
  // getline splits on '\n' only, so each line keeps the '\r' of its CRLF ending.
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    const std::string prefix = "02.01.2026 3:04:05 : OPC w";
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line.substr(0, 60);
    // The writer index fits in one digit because kWriters is below 10.
    const int w = line[prefix.size()] - '0';
    ASSERT_TRUE(w >= 0 && w < kWriters);
    // The whole line must match, so any line with another writer's bytes inside it fails here.
    EXPECT_EQ(line, prefix + std::to_string(w) + " " + std::string(700, static_cast<char>('a' + w)) + "\r");
    ++count[w];
  }
  // Exact counts show that no line was lost or merged into another.
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(count[w], kLines) << "writer " << w;
}
#endif

}  // namespace
}  // namespace chanspect
