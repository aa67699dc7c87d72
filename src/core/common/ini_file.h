#pragma once
// INI files with the semantics of the Windows private-profile functions.
// Reading: sections and keys compare case-insensitively (ASCII and Cyrillic),
// the first occurrence wins, blanks around keys and values are trimmed, a
// value in matching single or double quotes loses them. Writing one key
// changes only its line (or appends the key to its section, the section to
// the file, or creates the file) and keeps every other byte. The file is
// CP1251; the API speaks UTF-8.

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace chanspect {

// The file's bytes as read at one moment: many lookups, one read.
class IniSnapshot {
 public:
  IniSnapshot() = default;
  explicit IniSnapshot(std::string cp1251Bytes) : bytes_(std::move(cp1251Bytes)) {}

  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Decimal, or hexadecimal after "0x"/"0X" or "$", optionally signed;
  // anything else gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;

 private:
  std::string bytes_;
};

class IniFile {
 public:
  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& path() const noexcept { return path_; }

  // Reads the file now. A missing or unreadable file reads as empty.
  IniSnapshot Read() const;

  // Each of these reads the file anew, so it sees what was written since.
  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;

  // Throws IoError (with the OS error number) when the file cannot be
  // written, EncodingError when the text does not fit CP1251.
  void WriteString(std::string_view section, std::string_view key, std::string_view value) const;
  // Several keys of one section in one replacement of the file: all of them
  // or, on an error, none.
  void WriteStrings(std::string_view section,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> values) const;

 private:
  std::filesystem::path path_;
};

// The same rules on the file's bytes, without touching a file. The lookup
// gives the raw CP1251 value (trimmed, quotes dropped); the update gives the
// whole new file, every other line kept byte for byte. Names and value are
// CP1251 bytes here.
std::optional<std::string> IniValueIn(std::string_view bytes, std::string_view section,
                                      std::string_view key);
std::string IniWithValue(std::string bytes, std::string_view section, std::string_view key,
                         std::string_view value);

// The integer rule of ReadInteger on its own.
std::optional<int> ParseIniInteger(std::string_view text);

}  // namespace chanspect
