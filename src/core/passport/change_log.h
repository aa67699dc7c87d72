#pragma once
// The audit trail beside the executable: one CP1251 line per changed value,
// "<short date> <long time> : <entry>\r\n". Opened, appended and closed per
// line; failures are silent.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/common/locale_formats.h"
#include "core/common/ole_date.h"

namespace chanspect {

struct Settings;

// How an entry begins, by its writer: an OPC apply, a project-file save
// ("DBB" and the file marker), a read-back that found the server holding
// something other than was written.
inline constexpr std::string_view kOpcLogTag = "OPC";
inline constexpr std::string_view kDbbLogTag = "DBB";
inline constexpr std::string_view kReadBackLogTag = "СВЕРКА";

// An entry: "<tag> <name> : <what>"; a change's what is "<old> -> <new>"
// (the view H start value has a second blank after the arrow). The history
// reads them back by these same pieces.
inline constexpr std::string_view kEntryNameEnd = " : ";
inline constexpr std::string_view kChangeArrow = " -> ";
// The tail of a rollback's lines.
inline constexpr std::string_view kRollbackTail = " (откат)";
std::string LogEntry(std::string_view tag, std::string_view name, std::string_view what);
std::string ChangeEntry(std::string_view tag, std::string_view name, std::string_view oldValue,
                        std::string_view newValue, std::string_view arrow = kChangeArrow);

// Local wall-clock time now.
CivilDateTime LocalNow();

class ChangeLog {
 public:
  using Clock = std::function<CivilDateTime()>;
  // Appends bytes to a file in one atomic append; false on failure. Windows
  // needs its own (an append-only handle), the standard library's append mode
  // seeks and writes in two steps there.
  using Appender = std::function<bool(const std::filesystem::path&, std::string_view)>;

  // `settings` is looked at for every line ("Log" must be exactly 1).
  ChangeLog(std::filesystem::path file, const Settings& settings, LocaleFormats formats,
            Clock clock = LocalNow, Appender appender = {});

  const std::filesystem::path& file() const noexcept { return file_; }

  // `entry` is UTF-8; a character CP1251 cannot hold is written as '?'. A
  // file that cannot be written loses the line, silently.
  void LogChange(std::string_view entry) const noexcept;

 private:
  std::filesystem::path file_;
  const Settings& settings_;
  LocaleFormats formats_;
  Clock clock_;
  Appender appender_;
};

}  // namespace chanspect
