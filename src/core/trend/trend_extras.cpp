/*
 * Derives the trend's extras from a passport and the change log. ReadPassportLimits reads the six
 * limits of a view F passport. LimitLines turns those limits into labelled lines. ChangeMarkers
 * collects the dated log entries of the given channels inside a time range.
 */
#include "core/trend/trend_extras.h"

#include <algorithm>

#include "core/common/errors.h"
#include "core/common/ole_date.h"
#include "core/common/value_text.h"
#include "core/opc/attribute_table.h"
#include "core/passport/log_history.h"

namespace chanspect {

std::optional<PassportLimits> ReadPassportLimits(const Passport& passport,
                                                 std::string_view decimalSeparator) {
  // A view H passport gives no limits, and nothing is read.
  if (!passport.IsViewF()) return std::nullopt;
  const PassportInput input = ReadInput(passport.values, decimalSeparator);
  // A ConversionError from any one of the six reads makes the whole result empty, so there are
  // never partial limits.
  try {
    PassportLimits l;
    l.hl = input.numbers[attr::HL].get();
    l.ha = input.numbers[attr::HA].get();
    l.hw = input.numbers[attr::HW].get();
    l.lw = input.numbers[attr::LW].get();
    l.la = input.numbers[attr::LA].get();
    l.ll = input.numbers[attr::LL].get();
    return l;
  } catch (const ConversionError&) {
    return std::nullopt;
  }
}

std::vector<LimitLine> LimitLines(const PassportLimits& l, std::string_view decimalSeparator) {
  // The label is the short name, a space, and the value written with the given separator: 100
  // becomes "ВГ 100".
  auto line = [&](double value, LimitKind kind, const char* name) {
    return LimitLine{value, kind, std::string(name) + " " + FormatValue(value, decimalSeparator)};
  };
  return {line(l.hl, LimitKind::Range, "ВГ"),   line(l.ha, LimitKind::Alarm, "ВА"),
          line(l.hw, LimitKind::Warning, "ВП"), line(l.lw, LimitKind::Warning, "НП"),
          line(l.la, LimitKind::Alarm, "НА"),   line(l.ll, LimitKind::Range, "НГ")};
}

std::vector<ChangeMarker> ChangeMarkers(std::string_view logBytes,
                                        const std::vector<std::string>& channels,
                                        const LocaleFormats& formats, double from, double to) {
  std::vector<ChangeMarker> markers;
  for (const std::string& channel : channels) {
    for (const HistoryEntry& entry : ChannelHistory(logBytes, channel, formats)) {
      // Entries whose stamp did not read back as a date are skipped. Both ends of the range are
      // inclusive.
      if (!entry.dated) continue;
      const double x = ToOleDate(entry.when);
      if (x < from || x > to) continue;
      markers.push_back({x, entry.stamp + " : " + entry.entry + (entry.undone ? std::string(kUndoneNote) : ""),
                         entry.rollback});
    }
  }
  // The sort is stable, so entries with equal times keep the order of the channel list and then
  // the log order.
  std::stable_sort(markers.begin(), markers.end(),
                   [](const ChangeMarker& a, const ChangeMarker& b) { return a.x < b.x; });
  return markers;
}

}  // namespace chanspect
