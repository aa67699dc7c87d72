#pragma once
// INI files with the semantics of the Windows private-profile functions.
// Reading: sections and keys compare case-insensitively (ASCII and Cyrillic),
// the first occurrence wins, blanks around keys and values are trimmed, a
// value in matching single or double quotes loses them. Writing one key
// changes only its line (or appends the key to its section, the section to
// the file, or creates the file) and keeps every other byte. The file is
// CP1251; the API speaks UTF-8.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace chanspect {

class IniFile {
 public:
  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& path() const noexcept { return path_; }

  // A missing or unreadable file reads as empty.
  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Decimal, or hexadecimal after "0x"/"0X" or "$", optionally signed;
  // anything else gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;

  // Throws IoError (with the OS error number) when the file cannot be
  // written, EncodingError when the text does not fit CP1251.
  void WriteString(std::string_view section, std::string_view key, std::string_view value) const;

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
