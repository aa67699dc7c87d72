#pragma once
// The channel's record against the server: the limits, the processing
// values, the period and the archiving bits live in both. Where the file
// holds something other than what the window shows from the server, the
// field is marked "в проекте: …" and the status line counts them. Nothing is
// written for this.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/opc/attribute_table.h"
#include "core/project/project_file.h"

namespace chanspect {

// The record's copies of attributes HL..DS, the period value and the four
// archiving bits.
struct RecordAttributes {
  std::array<float, attr::DS - attr::HL + 1> numbers{};  // by attribute index - HL
  std::uint8_t period = 0;
  bool ab = false, rb = false, eb = false, mb = false;
};

// Reads them at `recordBase`; bytes past the end read as 0. Throws IoError.
RecordAttributes ReadRecordAttributes(ProjectFile& file, std::int64_t recordBase);

struct ProjectDifference {
  std::size_t attribute = 0;
  std::string inFile;    // as the field would show it
  std::string onServer;
};

// What differs, in attribute order. Numbers are compared at 10 decimal
// places, a bit with the box as the window shows it (checked for a value
// above 0). In view H the limit and processing fields of the record hold
// nothing of the channel's (the masks lie there), so only the period and the
// archiving bits count.
std::vector<ProjectDifference> CompareRecordWithServer(const RecordAttributes& record,
                                                       const AttributeTable& table, bool viewF,
                                                       std::string_view decimalSeparator);

// "в проекте: 150".
std::string ProjectNote(const ProjectDifference& difference);
// The status line: empty when nothing differs, else "Отличий от проекта: 3".
std::string ProjectStatus(std::size_t differences);
// When the record could not be read for the comparison.
inline constexpr std::string_view kProjectUnreadStatus = "Проект не прочитан";

}  // namespace chanspect
