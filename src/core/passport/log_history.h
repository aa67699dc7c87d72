#pragma once
// The channel's history: the change-log lines of one channel, newest first,
// read back with the locale formats the log was written with.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/locale_formats.h"
#include "core/common/ole_date.h"
#include "core/passport/change_log.h"

namespace chanspect {

enum class LogKind { Opc, Dbb, ReadBack };

// "OPC", "DBB", "Сверка".
std::string_view LogKindName(LogKind kind);

struct HistoryEntry {
  std::string stamp;  // as written, UTF-8
  bool dated = false;  // the stamp reads back with the locale formats
  CivilDateTime when;  // when dated
  LogKind kind = LogKind::Opc;
  std::string entry;  // after " : ", UTF-8
  // A project-file line that put a value back after a save cut short
  // ("… (откат)"), and a line a later one of those undid.
  bool rollback = false;
  bool undone = false;
};

// What the history adds to a line undone (kRollbackTail marks the line undoing it).
inline constexpr std::string_view kUndoneNote = " [отменено откатом]";

// The lines of `channelName` in the log's bytes (CP1251, lines ended by CR LF
// or LF): those whose entry is of a known kind and names one of the
// channel's values ("<channel>.<suffix> : …"), so "AI_1" takes nothing of
// "AI_12". Newest first by stamp; a line whose stamp does not read back
// sorts with the line of the channel before it, and equal stamps keep the
// later line first. A rollback marks the latest line before it of the same
// file and value whose new value it put back.
std::vector<HistoryEntry> ChannelHistory(std::string_view logBytes, std::string_view channelName,
                                         const LocaleFormats& formats);

struct LogFileText {
  bool exists = false;
  bool readable = true;
  std::string bytes;
};
// The whole log file; a missing file is no error (no change was logged yet).
LogFileText ReadLogFile(const std::filesystem::path& file);

}  // namespace chanspect
