#include "core/project/channel_record.h"

#include <array>
#include <cstring>
#include <memory>

#include "core/common/cp1251.h"

namespace chanspect {
namespace {

// The first occurrence of `name` in [from, end), or nullptr.
const char* FindIn(const char* from, const char* end, std::string_view name) {
  const char first = name.front();
  const std::size_t rest = name.size() - 1;
  while (static_cast<std::size_t>(end - from) > rest) {
    const auto* hit = static_cast<const char*>(
        std::memchr(from, first, static_cast<std::size_t>(end - from) - rest));
    if (hit == nullptr) return nullptr;
    if (std::memcmp(hit + 1, name.data() + 1, rest) == 0) return hit;
    from = hit + 1;
  }
  return nullptr;
}

template <std::size_t N>
std::array<unsigned char, N> ReadBytes(ProjectFile& file, std::int64_t position) {
  std::array<unsigned char, N> bytes{};  // what lies past the end stays 0
  (void)file.ReadAt(position, reinterpret_cast<char*>(bytes.data()), N);
  return bytes;
}

}  // namespace

bool ContinuesChannelName(unsigned char byte) noexcept {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z') || byte == '_' || byte >= 0x80;
}

std::int64_t FindChannelRecord(ProjectFile& file, std::string_view name, std::size_t block) {
  const std::size_t length = name.size();
  // A match may neither contain nor cross a zero byte, so a name holding one
  // never matches; a name as long as a block could never move the search on.
  if (length == 0 || length >= block || name.find('\0') != std::string_view::npos) {
    return kNoRecord;
  }
  // One block and its terminating zero byte. Since the name holds no zero
  // byte, searching the whole block finds exactly the matches that lie
  // inside its zero-terminated pieces.
  const auto buffer = std::make_unique<char[]>(block + 1);
  const std::int64_t size = file.Size();
  std::int64_t remaining = size;
  std::int64_t position = 0;
  // A stored name ends with a zero byte; "Задвижка 1" inside "Задвижка 1
  // резерв" or "AI_12" inside "AI_12.old" does not. The first zero-ended
  // occurrence wins; only a file without one falls back to the first that
  // merely cannot continue a name.
  std::int64_t fallback = kNoRecord;
  while (remaining > 0) {
    const std::size_t count = remaining <= static_cast<std::int64_t>(block)
                                  ? static_cast<std::size_t>(remaining)
                                  : block;
    const std::size_t got = file.ReadAt(position, buffer.get(), count);
    buffer[got] = '\0';
    // A short read means the file ended early (it shrank since its size was taken).
    const bool last = got < count || static_cast<std::int64_t>(count) == remaining;
    const char* begin = buffer.get();
    const char* end = begin + got;
    for (const char* hit = FindIn(begin, end, name); hit != nullptr;
         hit = FindIn(hit + 1, end, name)) {
      const char* after = hit + length;
      if (after == end) {
        // The byte that decides lies in the next block, which begins at this
        // very occurrence; the end of the file ends a name, but no stored one.
        if (last && fallback == kNoRecord) fallback = position + (hit - begin);
        break;
      }
      if (*after == '\0') return position + (hit - begin);
      if (fallback == kNoRecord && !ContinuesChannelName(static_cast<unsigned char>(*after))) {
        fallback = position + (hit - begin);
      }
    }
    if (last) break;
    // The next block begins name-length bytes before this one's end, so that
    // a name across the border lies whole in it.
    const auto step = static_cast<std::int64_t>(count - length);
    position += step;
    remaining -= step;
  }
  return fallback;
}

float ReadFloat32(ProjectFile& file, std::int64_t position) {
  const std::uint32_t bits = ReadInt32(file, position);
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint32_t ReadInt32(ProjectFile& file, std::int64_t position) {
  const auto b = ReadBytes<4>(file, position);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::uint8_t ReadByte(ProjectFile& file, std::int64_t position) {
  return ReadBytes<1>(file, position)[0];
}

std::string ReadText(ProjectFile& file, std::int64_t position, std::size_t count) {
  std::string bytes(count, '\0');
  bytes.resize(file.ReadAt(position, bytes.data(), count));
  if (const auto zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
  return Cp1251ToUtf8(bytes);
}

std::string ReadUnits(ProjectFile& file, std::int64_t position,
                      const std::filesystem::path& unitsList, ProjectFileSystem& files) {
  const auto b = ReadBytes<2>(file, position);
  const unsigned code = b[0] + 256u * b[1];
  if (code == 0) return {};

  OpenResult opened = files.OpenForReading(unitsList);
  if (!opened.file) throw FileError(FileOperation::Open, unitsList, opened.osError);
  ProjectFile& list = *opened.file;

  // Lines end with LF, optionally preceded by CR; a last line without an
  // ending still counts.
  auto finish = [](std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Cp1251ToUtf8(line);
  };
  std::array<char, 4096> chunk{};
  std::int64_t at = 0;
  unsigned line = 1;
  std::string text;
  bool lineStarted = false;
  for (;;) {
    const std::size_t got = list.ReadAt(at, chunk.data(), chunk.size());
    if (got == 0) break;
    at += static_cast<std::int64_t>(got);
    for (std::size_t i = 0; i < got; ++i) {
      const char c = chunk[i];
      if (c == '\n') {
        if (line == code) return finish(std::move(text));
        ++line;
        lineStarted = false;
      } else {
        lineStarted = true;
        if (line == code) text += c;
      }
    }
  }
  return line == code && lineStarted ? finish(std::move(text)) : std::string();
}

}  // namespace chanspect
