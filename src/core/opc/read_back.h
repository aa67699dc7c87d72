#pragma once
// Read-back after a write: what the server holds, once the wait has passed,
// against what was written to it. A server may clamp, round or ignore a
// write and still report success.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/opc/attribute_table.h"

namespace chanspect {

struct WrittenValue {
  std::size_t attribute = 0;
  double value = 0.0;  // as sent: the parsed number, or 1 or 0 for a flag
};

struct ReadBackMismatch {
  std::size_t attribute = 0;
  double written = 0.0;
  float held = 0.0f;
};

// The written attributes whose value, read back, differs at 10 decimal places
// from the written one narrowed to float32 (the type the values are read
// in), so a float32 round trip is no mismatch. Only entries below
// `readCount` were read back; the others keep older values and are skipped.
std::vector<ReadBackMismatch> FindReadBackMismatches(const std::vector<WrittenValue>& written,
                                                     const AttributeTable& table,
                                                     std::size_t readCount);

// The field's note: "на сервере: 100, записано: 120".
std::string ReadBackNote(const ReadBackMismatch& mismatch, std::string_view decimalSeparator);
// The change-log entry, of a kind of its own:
// "СВЕРКА AI_12.HL : записано 120, на сервере 100".
std::string ReadBackLogEntry(const ReadBackMismatch& mismatch, std::string_view itemName,
                             std::string_view decimalSeparator);
// One warning listing every mismatch by the window's words.
std::string ReadBackWarning(const std::vector<ReadBackMismatch>& mismatches,
                            std::string_view decimalSeparator);

}  // namespace chanspect
