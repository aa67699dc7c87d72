/*
 * Builds one channel's history from the raw CP1251 change log. ReadLogFile loads the bytes, then
 * ChannelHistory splits them into lines, keeps the entries of a known kind that name the channel,
 * and reads each stamp with the locale formats. MarkRollbacks then pairs rollback lines with the
 * forward lines they undid, in file order. Last, the entries are ordered newest first by a sort
 * key derived from the stamp.
 */
#include "core/passport/log_history.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <system_error>

#include "core/common/cp1251.h"
#include "core/passport/change_log.h"

namespace chanspect {

namespace {

// The first " : " in a line ends the stamp, so a stamp containing it would be split wrongly.
constexpr std::string_view kStampEnd = kEntryNameEnd;

// The bytes a value's suffix may hold between the channel's dot and " : ".
bool IsSuffixByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Where the value's name starts in an entry of a known kind; npos otherwise.
std::size_t NameStart(std::string_view entry, std::string_view readBackTag, LogKind& kind) {
  // "OPC AI_12.HL : …" gives the name at 4.
  if (entry.starts_with(kOpcLogTag) && entry.substr(kOpcLogTag.size()).starts_with(' ')) {
    kind = LogKind::Opc;
    return kOpcLogTag.size() + 1;
  }
  // "DBB", the file marker, a blank.
  if (entry.starts_with(kDbbLogTag) && entry.size() > kDbbLogTag.size() + 1 &&
      entry[kDbbLogTag.size() + 1] == ' ') {
    kind = LogKind::Dbb;
    // The marker is any single byte after "DBB", so the name starts at 5.
    return kDbbLogTag.size() + 2;
  }
  // `readBackTag` is already CP1251, matching the raw entry bytes.
  if (entry.starts_with(readBackTag) && entry.substr(readBackTag.size()).starts_with(' ')) {
    kind = LogKind::ReadBack;
    return readBackTag.size() + 1;
  }
  return std::string_view::npos;
}

// "<channel>.<suffix> : " at `at`.
bool NamesChannel(std::string_view entry, std::size_t at, std::string_view channel) {
  std::string_view rest = entry.substr(at);
  // With channel "AI_1", "AI_12.HL" fails here: the byte after the name is '2', not '.'.
  if (!rest.starts_with(channel) || rest.size() <= channel.size() || rest[channel.size()] != '.') {
    return false;
  }
  rest.remove_prefix(channel.size() + 1);
  std::size_t n = 0;
  while (n < rest.size() && IsSuffixByte(rest[n])) ++n;
  // At least one suffix byte, then the stamp separator at once: "AI_12.HL : x" passes with suffix
  // "HL".
  return n > 0 && rest.substr(n).starts_with(kStampEnd);
}

// A mixed-radix number whose radices (13, 32, 24, 60, 60000) exceed each field's range, so it
// orders valid stamps; it is no real time span.
std::int64_t SortKey(const CivilDateTime& t) {
  return ((((static_cast<std::int64_t>(t.year) * 13 + t.month) * 32 + t.day) * 24 + t.hour) * 60 +
          t.minute) * 60000 + t.second * 1000 + t.millisecond;
}

}  // namespace

std::string_view LogKindName(LogKind kind) {
  switch (kind) {
    case LogKind::Opc:
      return "OPC";
    case LogKind::Dbb:
      return "DBB";
    case LogKind::ReadBack:
      break;
  }
  // Any value other than Opc and Dbb gets this name.
  return "Сверка";
}

namespace {

// "DBB<marker> <name> : <old> -> <new>", the new value without the arrow's
// second blank (the view H start value) and without a rollback's tail.
struct DbbChange {
  std::string key;  // marker and name
  std::string oldValue, newValue;
};
std::optional<DbbChange> ParseDbb(std::string_view entry) {
  const std::size_t nameAt = kDbbLogTag.size() + 2;  // after the file marker and a blank
  if (!entry.starts_with(kDbbLogTag) || entry.size() < nameAt) return std::nullopt;
  const std::size_t colon = entry.find(kEntryNameEnd, nameAt);
  // The arrow is looked for only after the colon, so an arrow inside the name is not taken.
  const std::size_t arrow = entry.find(kChangeArrow, colon == std::string_view::npos ? 0 : colon);
  if (colon == std::string_view::npos || arrow == std::string_view::npos) return std::nullopt;
  std::string_view newValue = entry.substr(arrow + kChangeArrow.size());
  while (!newValue.empty() && newValue.front() == ' ') newValue.remove_prefix(1);
  if (newValue.ends_with(kRollbackTail)) newValue.remove_suffix(kRollbackTail.size());
  // The key keeps the tag and marker, so one value in two files is tracked apart.
  return DbbChange{std::string(entry.substr(0, colon)),
                   std::string(entry.substr(colon + kEntryNameEnd.size(),
                                            arrow - colon - kEntryNameEnd.size())),
                   std::string(newValue)};
}

// In the log's order.
void MarkRollbacks(std::vector<HistoryEntry>& entries) {
  // The latest non-rollback line of each key, by index.
  std::map<std::string, std::size_t> lastForward;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    HistoryEntry& e = entries[i];
    if (e.kind != LogKind::Dbb) continue;
    const std::optional<DbbChange> change = ParseDbb(e.entry);
    if (!change) continue;
    e.rollback = std::string_view(e.entry).ends_with(kRollbackTail);
    if (!e.rollback) {
      lastForward[change->key] = i;
      continue;
    }
    const auto it = lastForward.find(change->key);
    if (it == lastForward.end()) continue;
    HistoryEntry& undone = entries[it->second];
    // A forward "5 -> 7" followed by a rollback "7 -> 5 (откат)" is undone: its new 7 equals the
    // rollback's old 7. The dereference holds because only lines that parsed were stored.
    if (ParseDbb(undone.entry)->newValue == change->oldValue) undone.undone = true;
    // A second rollback of the same key needs a newer forward line to mark.
    lastForward.erase(it);
  }
}

}  // namespace

std::vector<HistoryEntry> ChannelHistory(std::string_view logBytes, std::string_view channelName,
                                         const LocaleFormats& formats) {
  // The log holds what CP1251 cannot as "?": so is the name looked for.
  const std::string channel = Utf8ToCp1251Lossy(channelName);
  // The tag is UTF-8 in code and CP1251 in the log.
  const std::string readBackTag = Utf8ToCp1251Lossy(kReadBackLogTag);
  std::vector<HistoryEntry> entries;
  std::vector<std::int64_t> keys;
  std::int64_t lastKey = 0;
  while (!logBytes.empty()) {
    const std::size_t end = logBytes.find('\n');
    std::string_view line = logBytes.substr(0, end);
    // A last line without a newline is still taken.
    logBytes.remove_prefix(end == std::string_view::npos ? logBytes.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    const std::size_t split = line.find(kStampEnd);
    if (split == std::string_view::npos) continue;
    const std::string_view entryBytes = line.substr(split + kStampEnd.size());
    LogKind kind{};
    const std::size_t at = NameStart(entryBytes, readBackTag, kind);
    if (at == std::string_view::npos || !NamesChannel(entryBytes, at, channel)) continue;

    HistoryEntry e;
    e.stamp = Cp1251ToUtf8(line.substr(0, split));
    e.entry = Cp1251ToUtf8(entryBytes);
    e.kind = kind;
    e.dated = ParseLogStamp(e.stamp, formats, e.when);
    // A line whose stamp does not parse keeps the previous dated line's key, or 0 before any,
    // which sorts it oldest.
    if (e.dated) lastKey = SortKey(e.when);
    keys.push_back(lastKey);
    entries.push_back(std::move(e));
  }

  MarkRollbacks(entries);
  // Later lines first, then by stamp: a stable sort keeps the later of equal stamps first.
  std::vector<std::size_t> order(entries.size());
  // Indices run from the last line back, so the stable sort by descending key keeps the later of
  // equal keys first.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
  std::stable_sort(order.begin(), order.end(),
                   [&keys](std::size_t a, std::size_t b) { return keys[a] > keys[b]; });
  std::vector<HistoryEntry> out;
  out.reserve(entries.size());
  for (const std::size_t i : order) out.push_back(std::move(entries[i]));
  return out;
}

LogFileText ReadLogFile(const std::filesystem::path& file) {
  LogFileText text;
  std::error_code ec;
  text.exists = std::filesystem::exists(file, ec);
  // An error while checking counts as present but unreadable, so the caller can report it instead
  // of taking it for a missing file.
  if (ec) {
    text.exists = true;
    text.readable = false;
    return text;
  }
  // A missing file: not present, readable, no bytes.
  if (!text.exists) return text;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    text.readable = false;
    return text;
  }
  text.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reading to the end sets eof and fail, so only badbit marks a failed read.
  text.readable = !in.bad();
  return text;
}

}  // namespace chanspect
