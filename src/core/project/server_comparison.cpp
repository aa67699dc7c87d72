/*
 * Reads a channel record's copies of server attributes from the project file and sets them against
 * the attribute table, then turns the differences into text. ReadRecordAttributes fills a
 * RecordAttributes from fixed offsets past recordBase. CompareRecordWithServer takes that struct
 * and the table and returns one entry per differing field. ProjectNote and ProjectStatus format a
 * single entry and the count for the window.
 */
#include "core/project/server_comparison.h"

#include "core/common/round10.h"
#include "core/common/value_text.h"
#include "core/project/channel_record.h"

namespace chanspect {

namespace {

// The record's numbers are read as one run of attributes.
static_assert([] {
  // Every field from HL to DS must be stored as Float32, so ReadRecordAttributes can read them all
  // in one loop by index with ReadFloat32.
  for (std::size_t i = attr::HL; i <= attr::DS; ++i) {
    if (kChannelFields[i].stored != Stored::Float32) return false;
  }
  return true;
}());

std::string FlagText(bool on) { return on ? "включено" : "выключено"; }

}  // namespace

RecordAttributes ReadRecordAttributes(ProjectFile& file, std::int64_t recordBase) {
  RecordAttributes r;
  for (std::size_t i = 0; i < r.numbers.size(); ++i) {
    // numbers[i] belongs to attribute HL + i, and field::At gives that attribute's offset within
    // the record.
    r.numbers[i] = ReadFloat32(file, recordBase + field::At(attr::HL + i));
  }
  r.period = ReadByte(file, recordBase + field::Frq);
  const std::uint8_t flags2 = ReadByte(file, recordBase + field::Flags2);
  const std::uint8_t flags1 = ReadByte(file, recordBase + field::Flags1);
  // AB, EB and RB come from the Flags2 byte and MB from Flags1, each set when its mask bit is
  // non-zero.
  r.ab = (flags2 & flag::AB) != 0;
  r.eb = (flags2 & flag::EB) != 0;
  r.rb = (flags2 & flag::RB) != 0;
  r.mb = (flags1 & flag::MB) != 0;
  return r;
}

std::vector<ProjectDifference> CompareRecordWithServer(const RecordAttributes& record,
                                                       const AttributeTable& table, bool viewF,
                                                       std::string_view separator) {
  std::vector<ProjectDifference> out;
  const auto number = [&](std::size_t attribute, double inFile) {
    // The server's value is widened to double like the file's float, so both sides are compared in
    // the same type.
    const auto onServer = static_cast<double>(table[attribute].current);
    if (!Round10Equal(inFile, onServer)) {
      out.push_back({attribute, FormatValue(inFile, separator), FormatValue(onServer, separator)});
    }
  };
  if (viewF) {
    for (std::size_t i = 0; i < record.numbers.size(); ++i) {
      number(attr::HL + i, static_cast<double>(record.numbers[i]));
    }
  }
  // Entries are pushed in the order the code visits them: the numbers, then AB, RB, EB, MB in this
  // list's order, and the period last.
  const std::pair<std::size_t, bool> flags[] = {
      {attr::AB, record.ab}, {attr::RB, record.rb}, {attr::EB, record.eb}, {attr::MB, record.mb}};
  for (const auto& [attribute, inFile] : flags) {
    // A server value of 0 or below counts as unchecked. For example, current 1.0 against a cleared
    // bit gives "выключено" in the file and "включено" on the server.
    const bool shown = table[attribute].current > 0.0f;
    if (inFile != shown) out.push_back({attribute, FlagText(inFile), FlagText(shown)});
  }
  number(attr::Frq, static_cast<double>(record.period));
  return out;
}

std::string ProjectNote(const ProjectDifference& d) { return "в проекте: " + d.inFile; }

std::string ProjectStatus(std::size_t differences) {
  // No differences gives an empty string, which clears the status line.
  return differences == 0 ? std::string() : "Отличий от проекта: " + std::to_string(differences);
}

}  // namespace chanspect
