#include "core/project/field_writers.h"

#include <array>
#include <cstring>

#include "core/common/round10.h"
#include "core/common/value_text.h"
#include "core/passport/mask_editor.h"

namespace chanspect {
namespace {

void WriteBytes(ProjectFile& file, std::int64_t position, const std::array<char, 4>& bytes,
                std::size_t count) {
  file.WriteAt(position, bytes.data(), count);
}

std::array<char, 4> LittleEndian(std::uint32_t v) {
  return {static_cast<char>(v & 0xFFu), static_cast<char>((v >> 8) & 0xFFu),
          static_cast<char>((v >> 16) & 0xFFu), static_cast<char>((v >> 24) & 0xFFu)};
}

void Log(const FieldWriteTarget& t, std::string_view name, std::string_view oldValue,
         std::string_view newValue, std::string_view arrow = " -> ") {
  t.log.LogChange(DbbLogLine(t.marker, name, oldValue, newValue, arrow));
}

std::string Text(const FieldWriteTarget& t, double value) {
  return FormatValue(value, t.decimalSeparator);
}

void WriteFloat(const FieldWriteTarget& t, std::int64_t position, float value,
                std::string_view name, float oldValue) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  WriteBytes(t.file, position, LittleEndian(bits), 4);
  if (!Round10Equal(static_cast<double>(oldValue), static_cast<double>(value))) {
    Log(t, name, Text(t, static_cast<double>(oldValue)), Text(t, static_cast<double>(value)));
  }
}

void WriteBit(const FieldWriteTarget& t, std::int64_t position, std::uint8_t bit, bool state) {
  std::array<char, 4> byte{};
  (void)t.file.ReadAt(position, byte.data(), 1);  // past the end reads as 0
  const auto old = static_cast<std::uint8_t>(byte[0]);
  const auto updated = static_cast<std::uint8_t>(state ? (old | bit) : (old & ~bit));
  if (updated == old) return;
  byte[0] = static_cast<char>(updated);
  WriteBytes(t.file, position, byte, 1);
}

}  // namespace

std::string DbbLogLine(FileMarker marker, std::string_view name, std::string_view oldValue,
                       std::string_view newValue, std::string_view arrow) {
  std::string line = "DBB";
  line += static_cast<char>(marker);
  line += ' ';
  line += name;
  line += " : ";
  line += oldValue;
  line += arrow;
  line += newValue;
  return line;
}

void WriteFloatField(const FieldWriteTarget& target, std::int64_t position, float value,
                     std::size_t attribute) {
  const AttributeEntry& entry = target.attributes[attribute];
  WriteFloat(target, position, value, entry.itemName, entry.baseline);
}

void WriteFloatField(const FieldWriteTarget& target, std::int64_t position, float value,
                     std::string_view logName, float oldValue) {
  WriteFloat(target, position, value, logName, oldValue);
}

void WriteIntField(const FieldWriteTarget& target, std::int64_t position, std::uint32_t value,
                   std::string_view logName, std::uint32_t oldValue) {
  WriteBytes(target.file, position, LittleEndian(value), 4);
  if (value != oldValue) {
    Log(target, logName, std::to_string(oldValue), std::to_string(value), " ->  ");
  }
}

void WriteByteField(const FieldWriteTarget& target, std::int64_t position, std::uint8_t value,
                    std::size_t attribute) {
  WriteBytes(target.file, position, LittleEndian(value), 1);
  const AttributeEntry& entry = target.attributes[attribute];
  const auto baseline = static_cast<double>(entry.baseline);
  if (static_cast<double>(value) != baseline) {
    Log(target, entry.itemName, Text(target, baseline), Text(target, value));
  }
}

void WriteByteField(const FieldWriteTarget& target, std::int64_t position, std::uint8_t value,
                    std::string_view logName, std::uint8_t oldValue) {
  WriteBytes(target.file, position, LittleEndian(value), 1);
  if (value != oldValue) Log(target, logName, std::to_string(oldValue), std::to_string(value));
}

void WriteFlagBit(const FieldWriteTarget& target, std::int64_t position, std::uint8_t bit,
                  bool state, std::size_t attribute) {
  WriteBit(target, position, bit, state);
  const AttributeEntry& entry = target.attributes[attribute];
  const auto baseline = static_cast<double>(entry.baseline);
  const double number = state ? 1.0 : 0.0;
  if (number != baseline) Log(target, entry.itemName, Text(target, baseline), Text(target, number));
}

void WriteFlagBit(const FieldWriteTarget& target, std::int64_t position, std::uint8_t bit,
                  bool state, std::string_view logName, bool oldState) {
  WriteBit(target, position, bit, state);
  if (state != oldState) Log(target, logName, oldState ? "1" : "0", state ? "1" : "0");
}

void WriteMaskField(const FieldWriteTarget& target, std::int64_t position, std::uint16_t value,
                    std::string_view logName, std::uint16_t oldValue, bool fromFile) {
  if (fromFile) {
    std::array<char, 4> held{};
    (void)target.file.ReadAt(position, held.data(), 2);
    oldValue = static_cast<std::uint16_t>(static_cast<unsigned char>(held[0]) |
                                          (static_cast<unsigned char>(held[1]) << 8));
  }
  if (value == oldValue) return;
  const std::array<char, 4> bytes = LittleEndian(value);
  target.file.WriteAt(position, &bytes[0], 1);
  target.file.WriteAt(position + 1, &bytes[1], 1);
  Log(target, logName, MaskHex(oldValue), MaskHex(value));
}

}  // namespace chanspect
