// The INI case table once more, against the platform's private-profile
// functions (GetPrivateProfileStringA, WritePrivateProfileStringA) under
// Wine with code page 1251 as the ANSI code page.

#include <gtest/gtest.h>

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/common/cp1251.h"
#include "core/common/errors.h"
#include "core/common/ini_cases.h"
#include "core/common/ini_file.h"
#include "support/temp_dir.h"

namespace chanspect {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

std::string AnsiPath(const std::filesystem::path& path) {
  const std::wstring wide = path.wstring();
  const int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi.data(), n, nullptr, nullptr);
  ansi.resize(static_cast<std::size_t>(n - 1));
  return ansi;
}

std::optional<std::string> Cp1251(const char* utf8) {
  try {
    return Utf8ToCp1251(utf8);
  } catch (const EncodingError&) {
    return std::nullopt;
  }
}

constexpr char kMissing[] = "\x01(missing)";

std::optional<std::string> WindowsRead(const std::filesystem::path& file,
                                       const std::string& section, const std::string& key) {
  std::vector<char> buffer(4096);
  const DWORD n =
      GetPrivateProfileStringA(section.c_str(), key.c_str(), kMissing, buffer.data(),
                               static_cast<DWORD>(buffer.size()), AnsiPath(file).c_str());
  const std::string value(buffer.data(), n);
  if (value == kMissing) return std::nullopt;
  return Cp1251ToUtf8(value);
}

bool IsAscii(const char* text) {
  for (; *text != '\0'; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
  return true;
}

// Wine 8 matches section and key names with ASCII-only letter case, so names
// with Cyrillic letters in another case than in the file find nothing there;
// Windows folds them (and so does our reader). Such rows are left out here.
bool ComparableUnderWine(const char* section, const char* key) {
  return IsAscii(section) && IsAscii(key);
}

// A file as the platform reads it: every section name with its entries.
std::vector<std::pair<std::string, std::string>> WindowsView(const std::filesystem::path& file) {
  const std::string path = AnsiPath(file);
  std::vector<char> names(65536);
  const DWORD n =
      GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()), path.c_str());
  std::vector<std::pair<std::string, std::string>> view;
  for (std::size_t at = 0; at < n && names[at] != '\0';) {
    const std::string section(names.data() + at);
    at += section.size() + 1;
    std::vector<char> entries(65536);
    const DWORD m = GetPrivateProfileSectionA(section.c_str(), entries.data(),
                                              static_cast<DWORD>(entries.size()), path.c_str());
    view.emplace_back(section, std::string(entries.data(), m));
  }
  return view;
}

TEST(IniParity, AnsiCodePageIs1251) { ASSERT_EQ(GetACP(), 1251u); }

TEST(IniParity, ReadsAgreeWithGetPrivateProfileString) {
  TempDir dir;
  const auto file = dir / "s.ini";
  WriteBytes(file, test::kIniSample);
  const IniFile ini(file);
  for (const auto& c : test::kIniReadCases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    if (!ComparableUnderWine(c.section, c.key)) continue;
    EXPECT_EQ(WindowsRead(file, c.section, c.key), ini.ReadValue(c.section, c.key));
  }
  // Cyrillic names in the file's own letter case: the code page is right.
  EXPECT_EQ(WindowsRead(file, "Options", "\xCF\xF3\xF2\xFC"), ini.ReadValue("Options", "Путь"));
  EXPECT_EQ(WindowsRead(file, "\xD0\xE0\xE7\xE4\xE5\xEB", "\xCA\xCB\xDE\xD7"),
            ini.ReadValue("раздел", "ключ"));
}

// After the same write, both files read the same through the platform. Their
// bytes may differ: Wine rewrites the whole file in its own layout (blanks
// around '=' and blank lines dropped, CRLF line ends), which is no rule of
// the format.
TEST(IniParity, WritesAgreeWithWritePrivateProfileString) {
  for (const auto& c : test::kIniWriteCases) {
    SCOPED_TRACE(c.name);
    if (!ComparableUnderWine(c.section, c.key)) continue;
    TempDir dir;
    const auto ours = dir / "ours.ini";
    const auto theirs = dir / "theirs.ini";
    if (c.before) {
      WriteBytes(ours, *c.before);
      WriteBytes(theirs, *c.before);
    }
    IniFile(ours).WriteString(c.section, c.key, c.value);
    ASSERT_TRUE(WritePrivateProfileStringA(c.section, c.key, Cp1251(c.value)->c_str(),
                                           AnsiPath(theirs).c_str()));
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, AnsiPath(theirs).c_str());  // flush
    EXPECT_EQ(WindowsView(ours), WindowsView(theirs));
    EXPECT_EQ(WindowsRead(theirs, c.section, c.key), std::optional<std::string>(c.value));
  }
}

}  // namespace
}  // namespace chanspect
