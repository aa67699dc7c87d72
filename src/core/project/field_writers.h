#pragma once
// The writers that patch one field of a channel's record in place, each with
// its own comparison and change-log line:
//   "DBB" + marker + " " + name + " : " + old + arrow + new.
// Every field is written by its own positioned write; nothing is buffered.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/opc/attribute_table.h"
#include "core/passport/change_log.h"
#include "core/project/project_file.h"

namespace chanspect {

// Tells in the change log which file a line is about.
enum class FileMarker : char { Main = ' ', Second = '2' };

// One project file being patched, and what its lines are judged against.
struct FieldWriteTarget {
  ProjectFile& file;
  FileMarker marker;
  const ChangeLog& log;
  const AttributeTable& attributes;  // item names and baselines
  std::string_view decimalSeparator;
};

std::string DbbLogLine(FileMarker marker, std::string_view name, std::string_view oldValue,
                       std::string_view newValue, std::string_view arrow = " -> ");

// Float32, written at every save; logged when round10 of old and new differ,
// both as value texts. Old value: an attribute's baseline, or a snapshot value.
void WriteFloatField(const FieldWriteTarget& target, std::int64_t position, float value,
                     std::size_t attribute);
void WriteFloatField(const FieldWriteTarget& target, std::int64_t position, float value,
                     std::string_view logName, float oldValue);

// The 32 bits of the view H start value, written at every save; logged when
// they differ, both as unsigned decimals, with the arrow " ->  ".
void WriteIntField(const FieldWriteTarget& target, std::int64_t position, std::uint32_t value,
                   std::string_view logName, std::uint32_t oldValue);

// One byte, written at every save. Against an attribute (the period value):
// logged when the number differs from the baseline, as value texts. Against a
// snapshot byte (the period unit): logged when they differ, as unsigned decimals.
void WriteByteField(const FieldWriteTarget& target, std::int64_t position, std::uint8_t value,
                    std::size_t attribute);
void WriteByteField(const FieldWriteTarget& target, std::int64_t position, std::uint8_t value,
                    std::string_view logName, std::uint8_t oldValue);

// One bit of a flag byte: the byte is read and written back only when the bit
// changes it. The line does not depend on the file: against an attribute it
// is written when the state differs from the baseline (value texts), against
// a snapshot state when the states differ ("0", "1").
void WriteFlagBit(const FieldWriteTarget& target, std::int64_t position, std::uint8_t bit,
                  bool state, std::size_t attribute);
void WriteFlagBit(const FieldWriteTarget& target, std::int64_t position, std::uint8_t bit,
                  bool state, std::string_view logName, bool oldState);

// A 16-bit mask, only when it differs from the old one: low byte at the
// position, high byte after it, two single-byte writes; logged as four
// upper-case hexadecimal digits. `fromFile`: the old one is what the file
// holds, not `oldValue` (a file that missed a save is brought up to date).
void WriteMaskField(const FieldWriteTarget& target, std::int64_t position, std::uint16_t value,
                    std::string_view logName, std::uint16_t oldValue, bool fromFile = false);

}  // namespace chanspect
