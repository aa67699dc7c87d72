// The settings file's reader and its one-line writer on arbitrary bytes: no
// crash, the written value reads back, every other line stays byte for byte,
// and every other key keeps its value.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/ini_file.h"
#include "fuzz_check.h"

namespace {

using chanspect::IniValueIn;
using chanspect::IniWithValue;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\x1a';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Lines with their endings; the last may have none.
std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> out;
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    const std::size_t n = nl == std::string_view::npos ? bytes.size() : nl + 1;
    out.push_back(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return out;
}

// A key the format can hold: one line, and not read as a comment, a section
// or a key that ends earlier.
bool KeyFits(std::string_view key) {
  const std::string_view t = Trim(key);
  return key.find('\n') == std::string_view::npos && key.find('=') == std::string_view::npos &&
         (t.empty() || (t.front() != ';' && t.front() != '['));
}

// A value that reads back as written: one line, no blanks at its ends, not
// wrapped in matching quotes.
bool ValueFits(std::string_view value) {
  if (value.find('\n') != std::string_view::npos) return false;
  if (!value.empty() && (IsBlank(value.front()) || IsBlank(value.back()))) return false;
  return !(value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
           value.back() == value.front());
}

bool Ascii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool SameName(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string section = in.ConsumeRandomLengthString(24);
  const std::string key = in.ConsumeRandomLengthString(24);
  const std::string value = in.ConsumeRandomLengthString(48);
  const std::string otherSection = in.ConsumeRandomLengthString(24);
  const std::string otherKey = in.ConsumeRandomLengthString(24);
  const std::string file = in.ConsumeRemainingBytesAsString();

  (void)IniValueIn(file, section, key);
  const std::string out = IniWithValue(file, section, key, value);

  const bool oneLine = section.find('\n') == std::string::npos && KeyFits(key) &&
                       value.find('\n') == std::string::npos;
  if (!oneLine) return 0;

  // Every line but the one written (and a last line that gains its ending)
  // stays as it was; at most a section header and the key are added.
  const auto before = Lines(file);
  const auto after = Lines(out);
  std::size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  const std::size_t changedBefore = before.size() - head - tail;
  const std::size_t changedAfter = after.size() - head - tail;
  FUZZ_CHECK(changedBefore <= 1);
  FUZZ_CHECK(changedAfter <= 3);
  if (changedBefore == 1) {
    const std::string_view was = before[head];
    const std::string_view now = after[head];
    const bool lastUnended = was.back() != '\n';
    if (lastUnended && (now == std::string(was) + "\n" || now == std::string(was) + "\r\n")) {
      // The file's last line, ended so that new lines can follow it.
      FUZZ_CHECK(head + 1 == before.size());
    } else {
      // The key's own line: the same key, the same ending, a new value.
      FUZZ_CHECK(changedAfter == 1);
      const std::size_t eq = was.find('=');
      FUZZ_CHECK(eq != std::string_view::npos);
      FUZZ_CHECK(now.substr(0, eq + 1) == was.substr(0, eq + 1));
      const std::size_t ending = lastUnended ? 0 : (was.size() > 1 && was[was.size() - 2] == '\r' ? 2 : 1);
      FUZZ_CHECK(now.size() >= ending && now.substr(now.size() - ending) == was.substr(was.size() - ending));
    }
  }

  if (ValueFits(value)) {
    const std::optional<std::string> back = IniValueIn(out, section, key);
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(*back == value);
    FUZZ_CHECK(IniWithValue(out, section, key, value) == out);
  }

  if (KeyFits(otherKey) && otherSection.find('\n') == std::string::npos && Ascii(section) &&
      Ascii(key) && Ascii(otherSection) && Ascii(otherKey) &&
      !(SameName(section, otherSection) && SameName(key, otherKey))) {
    FUZZ_CHECK(IniValueIn(out, otherSection, otherKey) == IniValueIn(file, otherSection, otherKey));
  }
  return 0;
}
