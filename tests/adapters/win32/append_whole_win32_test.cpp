// The change log's Windows appender: its contract, and whole lines when
// several processes append to one file at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "adapters/win32/append_whole_win32.h"
#include "adapters/win32/wide_text.h"
#include "support/temp_dir.h"
#include "win32_test_support.h"

namespace chanspect {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Both appended lines must come back byte for byte, and the second carries a byte above 0x7F. A
// file written beforehand keeps its content, with the new line after it. A directory at the path
// and a path under a missing folder must each give false.
TEST(AppendWholeWin32, CreatesAppendsAndFailsQuietly) {
  TempDir dir;
  const auto file = dir / "Журнал.bin";  // a name outside the ANSI code page of a western system
  EXPECT_TRUE(win32::AppendWholeWin32(file, "a\r\n"));
  EXPECT_TRUE(win32::AppendWholeWin32(file, "\xE1\r\n"));
  EXPECT_EQ(ReadBytes(file), "a\r\n\xE1\r\n");
  WriteBytes(file, "old\r\n");
  EXPECT_TRUE(win32::AppendWholeWin32(file, "new\r\n"));
  EXPECT_EQ(ReadBytes(file), "old\r\nnew\r\n");
  std::filesystem::create_directories(dir / "folder.bin");
  EXPECT_FALSE(win32::AppendWholeWin32(dir / "folder.bin", "x\r\n"));
  EXPECT_FALSE(win32::AppendWholeWin32(dir / "no such folder" / "x.bin", "x\r\n"));
}

// Six helper processes wait on one start signal, so their appends overlap. Each writes 300 lines
// tagged with its own letter, and the file is then checked line by line.
TEST(AppendWholeWin32, SeveralProcessesNeverTearALine) {
  TempDir dir;
  const auto file = dir / "chanspect.bin";
  constexpr int kWriters = 6;
  constexpr int kLines = 300;
  test::StartSignal start;
  test::Processes helpers;
  for (int w = 0; w < kWriters; ++w) {
    const std::wstring tag(1, static_cast<wchar_t>(L'A' + w));
    ASSERT_TRUE(helpers.StartHelper(
        {L"append", start.name(), file.wstring(), tag, std::to_wstring(kLines)}));
  }
  start.Go();
  for (const DWORD code : helpers.Wait()) EXPECT_EQ(code, 0u);

  // operator[] starts an unseen tag at 0, so each writer's first line must carry index 0.
  std::map<char, int> next;  // each writer's lines arrive in its own order
  std::istringstream in(ReadBytes(file));
  std::string line;
  int lines = 0;
  // getline splits on '\n' only, so each line must still end in the '\r' of the appender's CRLF.
  while (std::getline(in, line)) {
    ++lines;
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r') << line;
    line.pop_back();
    const char tag = line[0];
    // The payload length varies from line to line, so a torn or interleaved line breaks the match.
    // Index 0 gives 1 letter, index 8 gives 1 + 296 % 300 = 297 letters, and index 9 gives 1 + 333
    // % 300 = 34 letters.
    const std::string expected =
        std::string(1, tag) + ":" + std::to_string(next[tag]) + ":" +
        std::string(static_cast<std::size_t>(1 + (next[tag] * 37) % 300), tag);
    ASSERT_EQ(line, expected);
    ++next[tag];
  }
  // Both the total and each writer's count must match, so a lost or doubled line fails even when
  // every line is well formed.
  EXPECT_EQ(lines, kWriters * kLines);
  for (const auto& [tag, count] : next) EXPECT_EQ(count, kLines) << tag;
}

}  // namespace
}  // namespace chanspect
