/*
 * Checks, after a write, whether the attribute table holds each written value, and turns each
 * mismatch into the field's note, a change-log entry and one warning text. FindReadBackMismatches
 * produces the mismatches and the three formatters only render them, each number through
 * FormatValue with the caller's decimal separator.
 */
#include "core/opc/read_back.h"

#include <cmath>
#include <limits>

#include "core/common/round10.h"
#include "core/common/value_text.h"
#include "core/passport/change_log.h"

namespace chanspect {

std::vector<ReadBackMismatch> FindReadBackMismatches(const std::vector<WrittenValue>& written,
                                                     const AttributeTable& table,
                                                     std::size_t readCount) {
  std::vector<ReadBackMismatch> out;
  for (const WrittenValue& w : written) {
    if (w.attribute >= readCount) continue;
    const float held = table[w.attribute].current;
    // A number float32 cannot hold is compared as it was written.
    const bool fits = std::fabs(w.value) <= static_cast<double>(std::numeric_limits<float>::max());
    // Narrowing first keeps a float round trip from counting: without it, 0.1 against the held
    // 0.1f (0.100000001…) would differ in the ninth decimal.
    const double asRead = fits ? static_cast<double>(static_cast<float>(w.value)) : w.value;
    // The mismatch keeps the unnarrowed written value, so the texts show the number as sent.
    if (!Round10Equal(asRead, static_cast<double>(held))) out.push_back({w.attribute, w.value, held});
  }
  return out;
}

std::string ReadBackNote(const ReadBackMismatch& m, std::string_view separator) {
  return "на сервере: " + FormatValue(static_cast<double>(m.held), separator) +
         ", записано: " + FormatValue(m.written, separator);
}

std::string ReadBackLogEntry(const ReadBackMismatch& m, std::string_view itemName,
                             std::string_view separator) {
  return LogEntry(kReadBackLogTag, itemName,
                  "записано " + FormatValue(m.written, separator) + ", на сервере " +
                      FormatValue(static_cast<double>(m.held), separator));
}

std::string ReadBackWarning(const std::vector<ReadBackMismatch>& mismatches,
                            std::string_view separator) {
  // The heading ends in a newline and each item starts with one, so a blank line separates the
  // heading from the first item.
  std::string text = "Сервер хранит не то, что было записано:\n";
  for (const ReadBackMismatch& m : mismatches) {
    text += "\n" + std::string(kAttributeCaptions[m.attribute]) + ": записано " +
            FormatValue(m.written, separator) + ", на сервере " +
            FormatValue(static_cast<double>(m.held), separator);
  }
  return text;
}

}  // namespace chanspect
