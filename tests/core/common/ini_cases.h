/*
 * Holds one sample INI text and two case tables. Read cases give a UTF-8 section and key and the
 * value expected from kIniSample, or none. Write cases give a file's bytes before one write and
 * the exact bytes after it. Lookups are in UTF-8 while the file holds code page 1251, so the
 * Cyrillic rows also check conversion and case-insensitive matching. The rows pin the rules: only
 * the first matching section and the first matching key count, names are trimmed and matched in
 * any case, lines before any section and commented lines are ignored, and a value loses its quotes
 * only when both ends carry the same quote.
 */
#pragma once
// The INI case tables: our reader and writer are tested on them
// (ini_file_test.cpp), and under Wine the platform's private-profile
// functions run the same cases (tests/win32/ini_parity_test.cpp).

#include <optional>
#include <string>
#include <vector>

namespace chanspect::test {

// Code page 1251 bytes of the Cyrillic words used below.
#define CP_PUT "\xCF\xF3\xF2\xFC"                  // Путь
#define CP_PROEKT "\xCF\xF0\xEE\xE5\xEA\xF2"       // Проект
#define CP_RAZDEL "\xD0\xE0\xE7\xE4\xE5\xEB"       // Раздел
// Upper case in the file while the lookups use lower case, so Cyrillic case folding is exercised.
#define CP_KLUCH_UPPER "\xCA\xCB\xDE\xD7"          // КЛЮЧ
#define CP_ZNACHENIE "\xE7\xED\xE0\xF7\xE5\xED\xE8\xE5"  // значение

// Mixes CRLF lines with two LF-only lines at the end, so both line endings are read. The later
// Top=99 is never found because the first Top in the section wins, and Bad=12px gives the integer
// tests a value that does not parse.
inline constexpr char kIniSample[] =
    "; site settings\r\n"
    "Top=1\r\n"  // before any section: belongs to none
    "[Other]\r\n"
    "Top=7\r\n"
    "  [ options ]  \r\n"
    "  top = 0x20 \r\n"
    "Top=99\r\n"
    "Left=$1F\r\n"
    "Name = \"  quoted  \" \r\n"
    "Single='x'\r\n"
    "Mixed=\"x'\r\n"
    "Lone=\"\r\n"
    "Empty=\r\n"
    "Bad=12px\r\n"
    "Neg=-$10\r\n"
    ";Host=commented out\r\n"
    "NoValue\r\n"
    CP_PUT "=C:\\" CP_PROEKT "\\main.dat\r\n"
    "[OPTIONS]\r\n"
    "Host=second section\r\n"
    "[" CP_RAZDEL "]\n"
    CP_KLUCH_UPPER " = " CP_ZNACHENIE "\n";

struct IniReadCase {
  const char* section;  // UTF-8
  // Given in UTF-8, like the section.
  const char* key;
  std::optional<std::string> value;  // nothing: no such key
};

// Lookups in kIniSample.
inline const std::vector<IniReadCase> kIniReadCases = {
    {"Options", "Top", "0x20"},  // first key of the first matching section
    {"OPTIONS", "TOP", "0x20"},
    {" options ", " top ", "0x20"},
    {"Other", "top", "7"},
    {"Options", "Left", "$1F"},
    {"Options", "Name", "  quoted  "},
    {"Options", "Single", "x"},
    {"Options", "Mixed", "\"x'"},
    {"Options", "Lone", "\""},
    {"Options", "Empty", ""},
    {"Options", "Host", std::nullopt},  // commented here, and a later [OPTIONS] is not searched
    {"Options", "NoValue", std::nullopt},
    {"Options", "ПУТЬ", "C:\\Проект\\main.dat"},
    {"раздел", "ключ", "значение"},
    {"Options", "Missing", std::nullopt},
    {"Absent", "Top", std::nullopt},
    {"Options", "中", std::nullopt},
};

// One WriteString call: section, key and value are UTF-8, and the file is then compared byte for
// byte with after.
struct IniWriteCase {
  const char* name;
  std::optional<std::string> before;  // no file when empty
  const char* section;
  const char* key;
  // Cyrillic values are written to the file in code page 1251, as the last two rows show.
  const char* value;
  // The whole file expected after the write; untouched lines, padding around a replaced value and
  // the file's own line endings must survive.
  std::string after;
};

// One write each, into a file holding `before`.
inline const std::vector<IniWriteCase> kIniWriteCases = {
    {"value replaced, spacing and other bytes kept",
     "; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\r\n[Options]\r\n  Top =  100  \r\nLeft=255\r\n\r\n[Other]\r\nTop=5\r\n",
     "options", "TOP", "40",
     "; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\r\n[Options]\r\n  Top =  40  \r\nLeft=255\r\n\r\n[Other]\r\nTop=5\r\n"},
    {"only the first of duplicate keys", "[Options]\r\nTop=1\r\nTop=2\r\n", "Options", "Top", "3",
     "[Options]\r\nTop=3\r\nTop=2\r\n"},
    {"empty value filled", "[Options]\r\nTop=\r\n", "Options", "Top", "2", "[Options]\r\nTop=2\r\n"},
    {"quoted value replaced whole", "[Options]\r\nHost = \"old\" \r\n", "Options", "Host", "new",
     "[Options]\r\nHost = new \r\n"},
    {"key appended after the section's last line, in the middle of the file",
     "[A]\r\nx=1\r\n\r\n[Options]\r\nTop=1\r\n; end\r\n\r\n\r\n[B]\r\ny=2\r\n", "Options", "Left", "50",
     "[A]\r\nx=1\r\n\r\n[Options]\r\nTop=1\r\n; end\r\nLeft=50\r\n\r\n\r\n[B]\r\ny=2\r\n"},
    {"key appended to the first of duplicate sections", "[Options]\r\nA=1\r\n[options]\r\nLeft=9\r\n",
     "Options", "Left", "5", "[Options]\r\nA=1\r\nLeft=5\r\n[options]\r\nLeft=9\r\n"},
    {"key appended to a bare header", "[Options]\r\n", "Options", "Top", "3", "[Options]\r\nTop=3\r\n"},
    {"unterminated last line ended first", "[Options]\r\nTop=1", "Options", "Left", "2",
     "[Options]\r\nTop=1\r\nLeft=2\r\n"},
    {"commented key is no key", "[Options]\r\n;Top=1\r\n", "Options", "Top", "2",
     "[Options]\r\n;Top=1\r\nTop=2\r\n"},
    {"key before any section is no key", "Top=1\r\n[Options]\r\n", "Options", "Top", "2",
     "Top=1\r\n[Options]\r\nTop=2\r\n"},
    {"section appended, line feeds kept", "[A]\nx=1\n", "Options", "Top", "3", "[A]\nx=1\n[Options]\nTop=3\n"},
    {"section appended to an empty file", "", "Options", "Top", "3", "[Options]\r\nTop=3\r\n"},
    {"file created", std::nullopt, "Options", "DefaultPeriod", "2.5", "[Options]\r\nDefaultPeriod=2.5\r\n"},
    {"Cyrillic key matched in any case, written in code page 1251",
     "[" CP_RAZDEL "]\r\n" CP_KLUCH_UPPER "=old\r\n", "раздел", "ключ", "Значение",
     "[" CP_RAZDEL "]\r\n" CP_KLUCH_UPPER "=\xC7\xED\xE0\xF7\xE5\xED\xE8\xE5\r\n"},
    {"Cyrillic section created", std::nullopt, "Раздел", "Путь", "C:\\Проект",
     "[" CP_RAZDEL "]\r\n" CP_PUT "=C:\\" CP_PROEKT "\r\n"},
};

}  // namespace chanspect::test
