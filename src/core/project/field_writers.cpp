/*
 * Patches single fields of a channel record in place, each with its own positioned WriteAt, and
 * builds the tagged change-log lines for them. Four-byte values go out little-endian. The flag and
 * mask writers read the current bytes first and write nothing when the value already matches, so
 * an unchanged field leaves the file untouched.
 */
#include "core/project/field_writers.h"

#include <array>

namespace chanspect {
namespace {

std::array<char, 4> LittleEndian(std::uint32_t v) {
  // Low byte first: 0x11223344 becomes the bytes 44 33 22 11.
  return {static_cast<char>(v & 0xFFu), static_cast<char>((v >> 8) & 0xFFu),
          static_cast<char>((v >> 16) & 0xFFu), static_cast<char>((v >> 24) & 0xFFu)};
}

}  // namespace

std::string DbbTag(FileMarker marker) {
  std::string tag(kDbbLogTag);
  tag += static_cast<char>(marker);
  return tag;
}

std::string DbbLogLine(FileMarker marker, std::string_view name, std::string_view oldValue,
                       std::string_view newValue, std::string_view arrow) {
  return ChangeEntry(DbbTag(marker), name, oldValue, newValue, arrow);
}

void WriteIntField(ProjectFile& file, std::int64_t position, std::uint32_t value) {
  file.WriteAt(position, LittleEndian(value).data(), 4);
}

void WriteByteField(ProjectFile& file, std::int64_t position, std::uint8_t value) {
  const char byte = static_cast<char>(value);
  file.WriteAt(position, &byte, 1);
}

void WriteFlagBit(ProjectFile& file, std::int64_t position, std::uint8_t bit, bool state) {
  char byte = 0;
  (void)file.ReadAt(position, &byte, 1);  // past the end reads as 0
  const auto old = static_cast<std::uint8_t>(byte);
  // Only the bits in `bit` move: old 0x05, bit 0x04, state false gives 0x01.
  const auto updated = static_cast<std::uint8_t>(state ? (old | bit) : (old & ~bit));
  if (updated == old) return;
  WriteByteField(file, position, updated);
}

void WriteMaskField(ProjectFile& file, std::int64_t position, std::uint16_t value) {
  std::array<char, 2> held{};
  (void)file.ReadAt(position, held.data(), 2);
  // The array starts zeroed, so a read cut short by the file's end counts as 0.
  const auto old = static_cast<std::uint16_t>(static_cast<unsigned char>(held[0]) |
                                              (static_cast<unsigned char>(held[1]) << 8));
  if (value == old) return;
  const std::array<char, 4> bytes = LittleEndian(value);
  file.WriteAt(position, &bytes[0], 1);
  file.WriteAt(position + 1, &bytes[1], 1);
}

}  // namespace chanspect
