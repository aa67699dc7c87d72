#pragma once
// The texts sent to the archive: the connection string, the literals and the
// two queries. They are fixed texts: the archive's driver is matched to them.

#include <string>
#include <string_view>

namespace chanspect {

struct Settings;

inline constexpr std::string_view kArchiveDriverName = "TRACE MODE ODBC driver";

// The ODBC connection string of the archive on `host` (exactly as stored,
// also when empty).
std::string ArchiveConnectionString(std::string_view host);
// "ArchiveConnection" when set, else the string above for "Host".
std::string ArchiveConnectionString(const Settings& settings);

// 'yyyy-mm-dd hh:mm:ss.zzz', whatever the locale: a driver reads no other
// separator.
std::string FormatArchiveTime(double oleDate);

// The channel's name in single quotes, single quotes inside doubled.
std::string ChannelLiteral(std::string_view chName);

// The channel's rows from `start` to `end`, both included; no order asked.
std::string PeriodQuery(std::string_view chName, double start, double end);
// The channel's distinct rows before `t`; no order asked.
std::string EarlierValueQuery(std::string_view chName, double t);
// The same from `from` on (included): a look-back that reads only a span.
std::string EarlierValueQuery(std::string_view chName, double from, double t);

}  // namespace chanspect
