/*
 * Runs IniFile against the shared case tables and against edge cases of reading, integer parsing,
 * writing and failure. Each test builds its file in a fresh TempDir with WriteBytes and checks
 * exact bytes with ReadBytes. Directory listings confirm that a write leaves no second entry. The
 * snapshot test shows that an IniFile's own reads look at the file anew each time, while an
 * IniSnapshot keeps what one read saw.
 */
#include "core/common/ini_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "core/common/errors.h"
#include "core/common/ini_cases.h"
#include "support/temp_dir.h"

namespace chanspect {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(IniFile, ReadsWithPrivateProfileRules) {
  TempDir dir;
  WriteBytes(dir / "s.ini", test::kIniSample);
  const IniFile ini(dir / "s.ini");
  for (const auto& c : test::kIniReadCases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.ReadValue(c.section, c.key), c.value);
  }
  // The default is used only for a missing key; an empty value comes back as an empty string.
  EXPECT_EQ(ini.ReadString("Options", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Options", "Empty", "dflt"), "");
}

TEST(IniFile, ReadIntegerTakesDecimalAndHexOrTheDefault) {
  TempDir dir;
  WriteBytes(dir / "s.ini", test::kIniSample);
  const IniFile ini(dir / "s.ini");
  const struct {
    const char* key;
    int value;
  } cases[] = {{"Top", 32}, {"Left", 31}, {"Neg", -16}, {"Bad", -5}, {"Empty", -5}, {"Missing", -5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadInteger("Options", c.key, -5), c.value);
  }
}

TEST(IniFile, MissingFileReadsAsEmpty) {
  TempDir dir;
  const IniFile ini(dir / "none.ini");
  EXPECT_EQ(ini.ReadValue("Options", "Top"), std::nullopt);
  EXPECT_EQ(ini.ReadInteger("Options", "Top", 100), 100);
  // Reading a missing file does not create it.
  EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
}

// Decimal text must fit a signed 32-bit int, so 2147483648 fails while $FFFFFFFF is taken as -1.
TEST(ParseIniInteger, Table) {
  const struct {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"0", 0},
      {"-12", -12},
      {"+5", 5},
      {" 7 ", 7},
      {"0x20", 32},
      {"0X1f", 31},
      {"$1F", 31},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"$FFFFFFFF", -1},  // hexadecimal spans all 32 bits
      {"2147483648", std::nullopt},
      {"$100000000", std::nullopt},
      {"", std::nullopt},
      {"0x", std::nullopt},
      {"$", std::nullopt},
      {"12px", std::nullopt},
      {"1.0", std::nullopt},
      {"0x1G", std::nullopt},
      {"- 5", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseIniInteger(c.text), c.value);
  }
}

TEST(IniFile, WriteChangesOnlyWhatItMust) {
  for (const auto& c : test::kIniWriteCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "c.INI";
    // A case with no before starts with no file, so the write must create it.
    if (c.before) WriteBytes(file, *c.before);
    const IniFile ini(file);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(ReadBytes(file), c.after);
    // Reading back through the UTF-8 interface returns the value, so Cyrillic values round-trip
    // through code page 1251.
    EXPECT_EQ(ini.ReadValue(c.section, c.key), c.value);
    // The replacement leaves no temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
  }
}

TEST(IniFile, TextOutsideTheCodePageIsRefusedAndTheFileKept) {
  TempDir dir;
  const auto file = dir / "c.INI";
  WriteBytes(file, "[Options]\r\nHost=a\r\n");
  // Refused before anything is written; the check at the end shows the file unchanged.
  EXPECT_THROW(IniFile(file).WriteString("Options", "Host", "中"), EncodingError);
  // Keys written together: one that cannot be written keeps the others out.
  EXPECT_THROW(IniFile(file).WriteStrings("Options", {{"Top", "1"}, {"Host", "中"}}), EncodingError);
  EXPECT_EQ(ReadBytes(file), "[Options]\r\nHost=a\r\n");
}

TEST(IniFile, KeysWrittenTogetherLandInOneReplacement) {
  TempDir dir;
  const auto file = dir / "c.INI";
  WriteBytes(file, "[Options]\nLeft=7\n[Other]\nTop=9\n");
  // Applied in order to one text: Top=1 is appended, Left=7 becomes 2 in place, and the second Top
  // replaces the first, leaving one Top=3. The section is found in any case, and the LF line
  // endings are kept.
  IniFile(file).WriteStrings("options", {{"Top", "1"}, {"Left", "2"}, {"Top", "3"}});
  EXPECT_EQ(ReadBytes(file), "[Options]\nLeft=2\nTop=3\n[Other]\nTop=9\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
}

// A snapshot is one read; the file's own reads see what was written since,
// as the trend does after the passport wrote the period.
TEST(IniFile, EveryReadOfTheFileSeesItAsItIsNow) {
  TempDir dir;
  const auto file = dir / "c.INI";
  WriteBytes(file, "[Options]\r\nTop=1\r\n");
  const IniFile ini(file);
  // Taken before any change, to show at the end that it still holds Top=1.
  const IniSnapshot first = ini.Read();
  EXPECT_EQ(ini.ReadInteger("Options", "Top", 0), 1);
  // Changed outside the IniFile; its next read must see 2.
  WriteBytes(file, "[Options]\r\nTop=2\r\n");
  EXPECT_EQ(ini.ReadInteger("Options", "Top", 0), 2);
  ini.WriteString("Options", "Top", "3");
  EXPECT_EQ(ini.ReadString("Options", "Top", ""), "3");
  EXPECT_EQ(ini.Read().ReadInteger("Options", "Top", 0), 3);
  EXPECT_EQ(first.ReadInteger("Options", "Top", 0), 1);
}

TEST(IniFile, WriteFailureNamesTheFileAndTheOsError) {
  TempDir dir;
  // The parent folder does not exist, so the write must fail.
  const auto file = dir / "no such folder" / "c.INI";
  try {
    IniFile(file).WriteString("Options", "Top", "1");
    ADD_FAILURE() << "written";
  } catch (const IoError& e) {
    // osError carries the errno value, and the message must name both the file and that number.
    EXPECT_EQ(e.osError(), ENOENT);
    const std::string message = e.what();
    EXPECT_NE(message.find("c.INI"), std::string::npos) << message;
    EXPECT_NE(message.find(std::to_string(ENOENT)), std::string::npos) << message;
  }
}

#ifdef _WIN32
// Another copy holding the settings open without delete sharing refuses the
// rename over it; the close writes the file in place instead.
TEST(IniFile, WriteGoesInPlaceWhenTheRenameIsRefused) {
  TempDir dir;
  const auto file = dir / "c.INI";
  WriteBytes(file, "[Options]\r\nTop=1\r\n");
  // Sharing read and write but not delete, which makes the rename over the file fail.
  const HANDLE other = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Without this handle the rename would succeed and the fallback would go untested.
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  IniFile(file).WriteString("Options", "Top", "2");
  CloseHandle(other);
  EXPECT_EQ(ReadBytes(file), "[Options]\r\nTop=2\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
}
#endif

}  // namespace
}  // namespace chanspect
