#include "core/passport/change_log.h"

#include <chrono>
#include <ctime>
#include <string>
#include <utility>

#include "core/common/cp1251.h"
#include "core/common/paths.h"
#include "core/passport/settings.h"

namespace chanspect {

std::string LogEntry(std::string_view tag, std::string_view name, std::string_view what) {
  std::string entry(tag);
  entry += ' ';
  entry += name;
  entry += kEntryNameEnd;
  entry += what;
  return entry;
}

std::string ChangeEntry(std::string_view tag, std::string_view name, std::string_view oldValue,
                        std::string_view newValue, std::string_view arrow) {
  std::string what(oldValue);
  what += arrow;
  what += newValue;
  return LogEntry(tag, name, what);
}

CivilDateTime LocalNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  // Single user-interface thread: std::localtime's shared buffer is safe here.
  const std::tm* tm = std::localtime(&t);
  CivilDateTime c;
  if (tm == nullptr) return c;
  c.year = tm->tm_year + 1900;
  c.month = tm->tm_mon + 1;
  c.day = tm->tm_mday;
  c.hour = tm->tm_hour;
  c.minute = tm->tm_min;
  c.second = tm->tm_sec;
  c.millisecond = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return c;
}

ChangeLog::ChangeLog(std::filesystem::path file, const Settings& settings, LocaleFormats formats,
                     Clock clock, Appender appender)
    : file_(std::move(file)),
      settings_(settings),
      formats_(std::move(formats)),
      clock_(std::move(clock)),
      appender_(appender ? std::move(appender) : Appender(AppendWhole)) {}

void ChangeLog::LogChange(std::string_view entry) const noexcept {
  if (settings_.log != 1) return;
  try {
    std::string line = FormatLogStamp(clock_(), formats_);
    line += " : ";
    line += entry;
    line += "\r\n";
    // One append per line keeps lines of several running copies whole.
    // An audit line is never dropped for its text: what the code page
    // cannot hold is written as '?'.
    (void)appender_(file_, Utf8ToCp1251Lossy(line));
  } catch (...) {
    // The log never disturbs the change it records.
  }
}

}  // namespace chanspect
