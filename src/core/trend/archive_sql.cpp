/*
 * Builds the text sent to the archive's ODBC driver: the connection string, the quoted literals
 * and the select statements for one channel's rows. FormatArchiveTime and ChannelLiteral both go
 * through Quoted. Every query goes through ChannelRows, which puts the channel test first and the
 * given time conditions after it.
 */
#include "core/trend/archive_sql.h"

#include "core/common/ole_date.h"
#include "core/passport/settings.h"

namespace chanspect {

namespace {

constexpr std::string_view kSelectColumns =
    "ARCHIVE.TIME, ARCHIVE.CHAN_NAME, ARCHIVE.VALUE from ARCHIVE ARCHIVE";

// Each single quote inside is doubled, so a'b becomes 'a''b' and the text cannot end the literal
// early.
std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

// The magnitude is zero-padded to at least `width` digits and the sign goes before the padding, so
// -5 at width 4 gives "-0005". Longer numbers are not cut.
void AppendDigits(std::string& out, int value, int width) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out += '-';
  const auto wanted = static_cast<std::size_t>(width);
  if (digits.size() < wanted) out.append(wanted - digits.size(), '0');
  out += digits;
}

}  // namespace

std::string ArchiveConnectionString(std::string_view host) {
  std::string out = "DRIVER={";
  out += kArchiveDriverName;
  out += "};UID={};FLAGS=0;RTMHOST={";
  out += host;
  out += "};ARCHIVE={};PROJECT={};NODE={};";
  return out;
}

std::string ArchiveConnectionString(const Settings& settings) {
  // A non-empty ArchiveConnection is used exactly as stored, with no driver name or host added.
  if (!settings.archiveConnection.empty()) return settings.archiveConnection;
  return ArchiveConnectionString(settings.host);
}

std::string FormatArchiveTime(double oleDate) {
  const CivilDateTime t = FromOleDate(oleDate);
  std::string text;
  AppendDigits(text, t.year, 4);
  text += '-';
  AppendDigits(text, t.month, 2);
  text += '-';
  AppendDigits(text, t.day, 2);
  text += ' ';
  AppendDigits(text, t.hour, 2);
  text += ':';
  AppendDigits(text, t.minute, 2);
  text += ':';
  AppendDigits(text, t.second, 2);
  text += '.';
  AppendDigits(text, t.millisecond, 3);
  // The whole stamp becomes one quoted literal, ready to follow a comparison operator.
  return Quoted(text);
}

std::string ChannelLiteral(std::string_view chName) { return Quoted(chName); }

namespace {

// The channel's rows under `timeConditions`, each starting with " and ".
std::string ChannelRows(bool distinct, std::string_view chName, const std::string& timeConditions) {
  std::string sql = distinct ? "select distinct " : "select ";
  sql += kSelectColumns;
  // The time conditions sit inside the same parentheses as the channel test.
  sql += " where (ARCHIVE.CHAN_NAME=" + ChannelLiteral(chName) + timeConditions + ")";
  return sql;
}

}  // namespace

std::string PeriodQuery(std::string_view chName, double start, double end) {
  return ChannelRows(false, chName,
                     " and ARCHIVE.TIME >= " + FormatArchiveTime(start) +
                         " and ARCHIVE.TIME <= " + FormatArchiveTime(end));
}

std::string EarlierValueQuery(std::string_view chName, double t) {
  // Only the earlier-value queries ask for distinct rows; PeriodQuery selects plainly.
  return ChannelRows(true, chName, " and ARCHIVE.TIME < " + FormatArchiveTime(t));
}

std::string EarlierValueQuery(std::string_view chName, double from, double t) {
  return ChannelRows(true, chName,
                     " and ARCHIVE.TIME >= " + FormatArchiveTime(from) +
                         " and ARCHIVE.TIME < " + FormatArchiveTime(t));
}

}  // namespace chanspect
