#pragma once
// The writers that patch one field of a channel's record in place. Every
// field is written by its own positioned write; nothing is buffered. What a
// save changed is told by RecordChangeEntries, from the bytes the file held
// before and after, so the writers log nothing themselves.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/passport/change_log.h"
#include "core/project/project_file.h"

namespace chanspect {

// Tells in the change log which file a line is about.
enum class FileMarker : char { Main = ' ', Second = '2' };

// "DBB" and the marker: the tag of a project file's lines.
std::string DbbTag(FileMarker marker);
// "DBB" + marker + " " + name + " : " + old + arrow + new.
std::string DbbLogLine(FileMarker marker, std::string_view name, std::string_view oldValue,
                       std::string_view newValue, std::string_view arrow = " -> ");

// Float32 and the 32 bits of the view H start value: 4 bytes at every save.
void WriteIntField(ProjectFile& file, std::int64_t position, std::uint32_t value);
// One byte, at every save.
void WriteByteField(ProjectFile& file, std::int64_t position, std::uint8_t value);
// One bit of a flag byte: the byte is read and written back only when the bit
// changes it.
void WriteFlagBit(ProjectFile& file, std::int64_t position, std::uint8_t bit, bool state);
// A 16-bit mask, only when the file holds another: low byte at the position,
// high byte after it, two single-byte writes.
void WriteMaskField(ProjectFile& file, std::int64_t position, std::uint16_t value);

}  // namespace chanspect
