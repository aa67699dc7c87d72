/*
 * Builds the trend's CSV text from the trend state. Field quotes text cells, Number leaves
 * non-finite numbers empty, and IsoTime writes a local time with the UTC offset that offsetAt
 * reports for that moment. TrendCsv writes the period and time zone lines, one row per curve's
 * channel for slots 1..curves, a blank line, and then every point of those curves, curve by curve
 * in slot order.
 */
#include "core/trend/trend_export.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/common/ole_date.h"
#include "core/common/value_text.h"

namespace chanspect {

namespace {

// A text field, quoted when it holds a comma, a quote or a line break.
std::string Field(std::string_view text) {
  // Text with no comma, quote, CR or LF is returned as it is. Otherwise each quote is doubled and
  // the whole is wrapped in quotes: a"b becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Number(double value) {
  // Infinities also give an empty cell, not only NaN.
  if (!std::isfinite(value)) return {};  // an empty cell, not "NAN"
  return FormatValue(value, ".");
}

}  // namespace

std::string IsoTime(double oleDate, int offsetSeconds) {
  const CivilDateTime t = FromOleDate(oleDate);
  char text[48];
  int length = 0;
  // The fraction is written only when there are milliseconds, so whole seconds end at the seconds
  // field.
  if (t.millisecond != 0) {
    length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", t.year,
                           t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
  } else {
    length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month,
                           t.day, t.hour, t.minute, t.second);
  }
  // The offset is taken in whole minutes with the sign kept apart, and leftover seconds are
  // dropped: -12600 gives 210 minutes, written "-03:30".
  const int minutes = std::abs(offsetSeconds) / 60;
  std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "%c%02d:%02d",
                offsetSeconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

std::string TrendCsv(const TrendState& state, int curves, std::string_view timeZone,
                     const UtcOffsetAt& offsetAt) {
  // Each time gets the offset in force at that moment, so one file can show two offsets across a
  // summer-time change.
  const auto time = [&](double oleDate) { return IsoTime(oleDate, offsetAt(oleDate)); };
  std::string out = "\xEF\xBB\xBF";
  out += "Период," + time(state.periodStart) + "," + time(state.periodEnd) + "\r\n";
  out += "Часовой пояс," + Field(timeZone) + "\r\n";
  out += "Кривая,Канал,Название,Единицы,Минимум шкалы,Максимум шкалы\r\n";
  for (int k = 1; k <= curves; ++k) {
    const TrendChannel& channel = state.channels[static_cast<std::size_t>(k - 1)];
    out += std::to_string(k) + "," + Field(channel.tagName) + "," + Field(channel.name) + "," +
           Field(channel.units) + "," + Number(channel.min) + "," + Number(channel.max) + "\r\n";
  }
  out += "\r\nКривая,Время,Значение,Отметка\r\n";
  for (int k = 1; k <= curves; ++k) {
    for (const TrendPoint& p : state.curves[static_cast<std::size_t>(k - 1)].points.points()) {
      // An outage mark gets an empty value cell from Number and "нет данных" in the last column;
      // other rows leave that column empty.
      out += std::to_string(k) + "," + time(p.x) + "," + Number(p.y) + "," +
             (std::isnan(p.y) ? "нет данных" : "") + "\r\n";
    }
  }
  return out;
}

}  // namespace chanspect
