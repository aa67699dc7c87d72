#include "core/common/ini_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "core/common/cp1251.h"
#include "core/common/errors.h"
#include "core/common/paths.h"

namespace chanspect {

namespace {

namespace fs = std::filesystem;

bool IsBlank(char c) {
  // Ctrl-Z as well: old editors end files with it.
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Lower case of a code page 1251 byte: ASCII and every Cyrillic pair.
unsigned char Fold(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDF) return static_cast<unsigned char>(c + 0x20);
  switch (c) {
    case 0x80: return 0x90;  // Ђ
    case 0x81: return 0x83;  // Ѓ
    case 0x8A: return 0x9A;  // Љ
    case 0x8C: return 0x9C;  // Њ
    case 0x8D: return 0x9D;  // Ќ
    case 0x8E: return 0x9E;  // Ћ
    case 0x8F: return 0x9F;  // Џ
    case 0xA1: return 0xA2;  // Ў
    case 0xA3: return 0xBC;  // Ј
    case 0xA5: return 0xB4;  // Ґ
    case 0xA8: return 0xB8;  // Ё
    case 0xAA: return 0xBA;  // Є
    case 0xAF: return 0xBF;  // Ї
    case 0xB2: return 0xB3;  // І
    case 0xBD: return 0xBE;  // Ѕ
    default: return c;
  }
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

enum class LineKind { kBlank, kComment, kSection, kEntry, kOther };

// One line of the file as byte offsets into it.
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;   // before the line end
  std::size_t next = 0;  // after the line end
  LineKind kind = LineKind::kOther;
  std::string_view name;  // section name or key, trimmed
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;
};

Line ParseLine(std::string_view bytes, std::size_t begin, std::size_t end, std::size_t next) {
  Line line;
  line.begin = begin;
  line.end = end;
  line.next = next;
  const std::string_view content = Trim(bytes.substr(begin, end - begin));
  if (content.empty()) {
    line.kind = LineKind::kBlank;
    return line;
  }
  if (content.front() == ';') {
    line.kind = LineKind::kComment;
    return line;
  }
  if (content.front() == '[') {
    const std::size_t close = content.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      line.kind = LineKind::kSection;
      line.name = Trim(content.substr(1, close - 1));
      return line;
    }
  }
  const std::size_t eq = content.find('=');
  if (eq == std::string_view::npos) return line;
  line.kind = LineKind::kEntry;
  line.name = Trim(content.substr(0, eq));
  const std::size_t contentBegin = static_cast<std::size_t>(content.data() - bytes.data());
  std::size_t valueBegin = contentBegin + eq + 1;
  const std::size_t valueEnd = contentBegin + content.size();
  while (valueBegin < valueEnd && IsBlank(bytes[valueBegin])) ++valueBegin;
  line.valueBegin = valueBegin;
  line.valueEnd = valueEnd;
  return line;
}

std::vector<Line> SplitLines(std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    const std::size_t newline = bytes.find('\n', begin);
    const std::size_t end = newline == std::string_view::npos ? bytes.size() : newline;
    const std::size_t next = newline == std::string_view::npos ? bytes.size() : newline + 1;
    lines.push_back(ParseLine(bytes, begin, end, next));
    begin = next;
  }
  return lines;
}

// Where a key stands: the first matching section (its header line and the
// line after its last one) and the first matching key in it.
struct Place {
  std::optional<std::size_t> section;
  std::size_t sectionEnd = 0;
  std::optional<std::size_t> key;
};

Place Locate(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Place place;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::kSection && EqualNoCase(lines[i].name, section)) {
      place.section = i;
      break;
    }
  }
  if (!place.section) return place;
  std::size_t i = *place.section + 1;
  for (; i < lines.size() && lines[i].kind != LineKind::kSection; ++i) {
    if (!place.key && lines[i].kind == LineKind::kEntry && EqualNoCase(lines[i].name, key)) place.key = i;
  }
  place.sectionEnd = i;
  return place;
}

// Through istream::read, which turns a failed read (a folder in the file's
// place, say) into badbit; the buffer's own iterator would throw instead.
std::string ReadAll(std::istream& in) {
  std::string bytes;
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

std::string ErrorSubject(const fs::path& path) { return QuoteForMessage(PathToUtf8(path)); }

int LastErrno() { return errno != 0 ? errno : EIO; }

// The file's bytes for an update; empty when it does not exist yet. A file
// that exists but cannot be both read and written fails here, before any
// temporary file is made.
std::string ReadForUpdate(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return {};
  errno = 0;
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!file.is_open()) throw IoError("Невозможно открыть файл " + ErrorSubject(path) + " для записи", LastErrno());
  std::string bytes = ReadAll(file);
  if (file.bad()) throw IoError("Невозможно прочитать файл " + ErrorSubject(path), LastErrno());
  return bytes;
}

std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  auto salt = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    salt ^= static_cast<std::uint64_t>(device()) << 32;
  } catch (...) {
    // The clock and the counter alone still tell concurrent writers apart.
  }
  return std::to_string(salt) + "-" + std::to_string(counter++);
}

// Rewrites the file where it is, as the platform's profile functions do: for
// a writable file in a folder that refuses new files.
void RewriteInPlace(const fs::path& path, std::string_view bytes) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) throw IoError("Невозможно создать файл " + ErrorSubject(path), LastErrno());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out.fail()) throw IoError("Невозможно записать файл " + ErrorSubject(path), LastErrno());
}

// Writes a sibling file and renames it over the target, so a failure at any
// point leaves the old file whole. A folder that refuses the sibling (an
// installation in a protected folder with a writable settings file) gets the
// file rewritten in place instead, and so does a rename that fails.
void ReplaceFile(const fs::path& path, std::string_view bytes) {
  fs::path temp = path;
  temp += ".~" + UniqueSuffix() + ".tmp";
  std::error_code ec;
  {
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
      if (fs::is_regular_file(path, ec)) return RewriteInPlace(path, bytes);
      throw IoError("Невозможно создать файл " + ErrorSubject(path), LastErrno());
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out.fail()) {
      const int error = LastErrno();
      fs::remove(temp, ec);
      throw IoError("Невозможно записать файл " + ErrorSubject(path), error);
    }
  }
  const fs::file_status old = fs::status(path, ec);
  if (!ec && fs::exists(old)) fs::permissions(temp, old.permissions(), ec);
  fs::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    // Another copy holds the file open (Windows refuses the rename then), or
    // renamed its own over it at the same moment: the file itself still
    // takes a write.
    if (fs::is_regular_file(path, ignored)) return RewriteInPlace(path, bytes);
    throw IoError("Невозможно записать файл " + ErrorSubject(path), ec.value());
  }
}

std::string LineEndOf(std::string_view bytes) {
  const std::size_t newline = bytes.find('\n');
  if (newline != std::string_view::npos && (newline == 0 || bytes[newline - 1] != '\r')) return "\n";
  return "\r\n";
}

// Inserts whole lines at `at`, first ending an unterminated line before it.
void InsertLines(std::string& bytes, std::size_t at, std::string text, const std::string& lineEnd) {
  if (at > 0 && bytes[at - 1] != '\n') text.insert(0, lineEnd);
  bytes.insert(at, text);
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::optional<std::string> IniValueIn(std::string_view bytes, std::string_view section,
                                      std::string_view key) {
  const std::vector<Line> lines = SplitLines(bytes);
  const Place place = Locate(lines, Trim(section), Trim(key));
  if (!place.key) return std::nullopt;
  const Line& line = lines[*place.key];
  std::string_view value = bytes.substr(line.valueBegin, line.valueEnd - line.valueBegin);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

std::string IniWithValue(std::string bytes, std::string_view section, std::string_view key,
                         std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  const std::string lineEnd = LineEndOf(bytes);
  const std::vector<Line> lines = SplitLines(bytes);
  const Place place = Locate(lines, section, key);
  const std::string entry = std::string(key) + "=" + std::string(value);
  if (place.key) {
    const Line& line = lines[*place.key];
    bytes.replace(line.valueBegin, line.valueEnd - line.valueBegin, value);
  } else if (place.section) {
    std::size_t last = *place.section;
    for (std::size_t i = last + 1; i < place.sectionEnd; ++i) {
      if (lines[i].kind != LineKind::kBlank) last = i;
    }
    InsertLines(bytes, lines[last].next, entry + lineEnd, lineEnd);
  } else {
    const std::string header = "[" + std::string(section) + "]" + lineEnd;
    InsertLines(bytes, bytes.size(), header + entry + lineEnd, lineEnd);
  }
  return bytes;
}

std::optional<std::string> IniSnapshot::ReadValue(std::string_view section, std::string_view key) const {
  std::string sectionBytes;
  std::string keyBytes;
  try {
    sectionBytes = Utf8ToCp1251(Trim(section));
    keyBytes = Utf8ToCp1251(Trim(key));
  } catch (const EncodingError&) {
    return std::nullopt;  // no such name can be in the file
  }
  const std::optional<std::string> value = IniValueIn(bytes_, sectionBytes, keyBytes);
  if (!value) return std::nullopt;
  return Cp1251ToUtf8(*value);
}

std::string IniSnapshot::ReadString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
  std::optional<std::string> value = ReadValue(section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

int IniSnapshot::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const std::optional<std::string> text = ReadValue(section, key);
  if (!text) return defaultValue;
  return ParseIniInteger(*text).value_or(defaultValue);
}

IniSnapshot IniFile::Read() const {
  std::ifstream in(path_, std::ios::binary);
  if (!in.is_open()) return {};
  std::string bytes = ReadAll(in);
  if (in.bad()) return {};
  return IniSnapshot(std::move(bytes));
}

std::optional<std::string> IniFile::ReadValue(std::string_view section, std::string_view key) const {
  return Read().ReadValue(section, key);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  return Read().ReadString(section, key, defaultValue);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  return Read().ReadInteger(section, key, defaultValue);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) const {
  WriteStrings(section, {{key, value}});
}

void IniFile::WriteStrings(std::string_view section,
                           std::initializer_list<std::pair<std::string_view, std::string_view>> values) const {
  const std::string sectionBytes = Utf8ToCp1251(Trim(section));
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [key, value] : values) entries.emplace_back(Utf8ToCp1251(Trim(key)), Utf8ToCp1251(value));
  std::string bytes = ReadForUpdate(path_);
  for (const auto& [key, value] : entries) bytes = IniWithValue(std::move(bytes), sectionBytes, key, value);
  ReplaceFile(path_, bytes);
}

std::optional<int> ParseIniInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Hexadecimal may use all 32 bits ("$FFFFFFFF" is -1); decimal must fit.
  const std::uint64_t limit = base == 16 ? 0xFFFF'FFFFu : (negative ? 0x8000'0000u : 0x7FFF'FFFFu);
  std::uint64_t magnitude = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    magnitude = magnitude * static_cast<unsigned>(base) + digit;
    if (magnitude > limit) return std::nullopt;
  }
  // Two's complement on 32 bits, so both the wrap of hexadecimal and the
  // lowest decimal value come out right.
  std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
  if (negative) bits = ~bits + 1u;
  return static_cast<int>(static_cast<std::int32_t>(bits));
}

}  // namespace chanspect
