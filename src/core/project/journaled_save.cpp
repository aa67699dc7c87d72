#include "core/project/journaled_save.h"

#include <cerrno>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/common/cp1251.h"
#include "core/common/errors.h"
#include "core/common/paths.h"
#include "core/project/channel_record.h"
#include "core/project/record_changes.h"

namespace chanspect {
namespace {

// The old bytes back; false when any write or the flush failed.
bool RollBack(ProjectFile& file, const JournalFile& entry) noexcept {
  try {
    for (const JournalRange& r : entry.ranges) {
      file.WriteAt(r.offset, r.oldBytes.data(), r.oldBytes.size());
    }
    file.Flush();
    return true;
  } catch (...) {
    return false;
  }
}

std::string JournalLogLine(char marker, const std::string& channel, std::string_view what) {
  return LogEntry(DbbTag(static_cast<FileMarker>(marker)), channel, what);
}
constexpr std::string_view kFinishedBefore = "сохранение было завершено, журнал удалён";
constexpr std::string_view kNeverWritten = "сохранение прервано до записи в файл, файл не изменён";
constexpr std::string_view kRolledBack = "откат незавершённого сохранения";
constexpr std::string_view kNotRolledBack = "незавершённое сохранение оставлено без отката";

// The ranges a save of either view writes, and nothing else: a journal
// holding any other is no journal of one of our saves.
bool RangesOfOneView(const SaveJournal& journal, const JournalFile& file) {
  if (journal.recordBase + field::Flags2 < 0) return false;
  const auto matches = [&](std::span<const field::Range> layout) {
    if (file.ranges.size() != layout.size()) return false;
    for (std::size_t i = 0; i < layout.size(); ++i) {
      if (file.ranges[i].offset != journal.recordBase + layout[i].offset ||
          file.ranges[i].oldBytes.size() != layout[i].size) {
        return false;
      }
    }
    return true;
  };
  return matches(field::kSavedF) || matches(field::kSavedH);
}

// The record's ranges as a journal keeps them, or as `file` holds them now.
std::vector<RangeImage::Span> Spans(const JournalFile& entry, bool newBytes) {
  std::vector<RangeImage::Span> spans;
  for (const JournalRange& r : entry.ranges) {
    spans.push_back({r.offset, newBytes ? r.newBytes : r.oldBytes});
  }
  return spans;
}
std::vector<RangeImage::Span> Spans(ProjectFile& file, const JournalFile& entry) {
  std::vector<RangeImage::Span> spans;
  for (const JournalRange& r : entry.ranges) {
    std::string bytes(r.oldBytes.size(), '\0');
    if (file.ReadAt(r.offset, bytes.data(), bytes.size()) != bytes.size()) {
      throw FileError(FileOperation::Read, PathFromUtf8(entry.path), EIO);
    }
    spans.push_back({r.offset, std::move(bytes)});
  }
  return spans;
}

bool SameBytes(const std::vector<RangeImage::Span>& a, const std::vector<RangeImage::Span>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].bytes != b[i].bytes) return false;
  }
  return a.size() == b.size();
}

// A file seen again: the same size and, where the platform told them, the
// same volume and index. The path alone may name a copy put there since.
bool SameFile(const FileIdentity& kept, const FileIdentity& now) {
  if (kept.volume == 0 && kept.index == 0) return kept.size == now.size;
  return kept == now;
}

}  // namespace

// The channel's name (CP1251) at `base`, ended by a byte no name continues with.
bool HoldsName(ProjectFile& file, std::int64_t base, const std::string& nameBytes) {
  std::string bytes(nameBytes.size() + 1, '\0');  // past the end reads as 0
  (void)file.ReadAt(base, bytes.data(), bytes.size());
  return std::string_view(bytes).substr(0, nameBytes.size()) == nameBytes &&
         !ContinuesChannelName(static_cast<unsigned char>(bytes.back()));
}

// A journal taken for a save that wrote no file.
void DropEmptyJournal(HeldJournal& journal) noexcept {
  try {
    journal.Remove();
  } catch (...) {
    // Empty: the next start removes it without a word.
  }
}

std::string CannotOpenForWriting(const std::string& path, int osError) {
  return "Невозможно открыть файл для записи! " + path + "(" + std::to_string(osError) + ")";
}

JournaledSave::JournaledSave(Notifier& notifier, const ChangeLog& log, ProjectFileSystem& files,
                             SaveJournalStore& journals, std::string decimalSeparator)
    : notifier_(notifier),
      log_(log),
      files_(files),
      journals_(journals),
      decimalSeparator_(std::move(decimalSeparator)) {}

std::unique_ptr<HeldJournal> JournaledSave::TakeJournal() {
  if (location_.journals.empty()) throw std::logic_error("a save needs its journal's places");
  const std::string refused = " Параметры не записаны ни на сервер, ни в файл проекта.";
  // A journal left anywhere is settled first: a new one beside it would be a
  // second for one channel, and one in its place would overwrite it.
  for (const std::filesystem::path& place : location_.journals) {
    std::optional<SaveJournalStore::Held> left;
    try {
      left = journals_.TakeLeftOver(place);
    } catch (const Error& e) {
      throw Error("Журнал сохранения канала " + location_.channelName +
                  " не удаётся прочитать: " + e.what() + refused);
    }
    if (left && !left->bytes.empty()) {
      throw Error("Остался журнал незавершённого сохранения канала " + location_.channelName +
                  ": " + PathToUtf8(place) +
                  ". Перезапустите программу, чтобы разобрать его, или уберите его вручную." +
                  refused);
    }
  }
  std::string reasons;
  for (std::size_t i = 0; i < location_.journals.size(); ++i) {
    const std::filesystem::path& place = location_.journals[i];
    if (i + 1 == location_.journals.size()) {
      // The user's own folder may not exist yet.
      std::error_code ignored;
      std::filesystem::create_directories(place.parent_path(), ignored);
    }
    SaveJournalStore::Held held;
    try {
      held = journals_.Create(place);
    } catch (const JournalBusyError& e) {
      throw Error(e.what() + refused);
    } catch (const Error& e) {
      reasons += std::string(reasons.empty() ? "" : " ") + e.what() + ".";
      continue;
    }
    if (!held.bytes.empty()) {
      throw Error("Остался журнал незавершённого сохранения канала " + location_.channelName +
                  ": " + PathToUtf8(place) + "." + refused);
    }
    return std::move(held.journal);
  }
  throw Error("Журнал сохранения канала " + location_.channelName +
              " негде создать: " + reasons + refused);
}

void JournaledSave::Write(std::vector<SaveTarget>& targets, bool viewF, std::int64_t recordBase,
                          const std::function<void(ProjectFile&)>& writeFields, HeldJournal& held) {
  SaveJournal journal{location_.channelName, location_.host, recordBase, {}};
  const std::span<const field::Range> ranges =
      viewF ? std::span<const field::Range>(field::kSavedF) : std::span<const field::Range>(field::kSavedH);
  // Each file's writes are planned on the bytes it holds, so the journal
  // knows the new bytes and the lines tell what the file held before.
  std::vector<std::vector<RangeImage::Span>> plans;
  std::vector<std::string> entries;
  for (const SaveTarget& t : targets) {
    std::vector<RangeImage::Span> old;
    for (const field::Range& r : ranges) {
      RangeImage::Span span{recordBase + r.offset, std::string(r.size, '\0')};
      if (t.file->ReadAt(span.offset, span.bytes.data(), r.size) != r.size) {
        throw FileError(FileOperation::Read, PathFromUtf8(t.path), EIO);  // shrank since its check
      }
      old.push_back(std::move(span));
    }
    RangeImage before(old), after(old);
    writeFields(after);
    JournalFile entry{static_cast<char>(t.marker), t.path, t.file->Identity(), {}};
    for (std::size_t i = 0; i < old.size(); ++i) {
      entry.ranges.push_back({old[i].offset, old[i].bytes, after.spans()[i].bytes});
    }
    const auto lines = RecordChangeEntries(t.marker, location_.channelName, viewF, recordBase,
                                           before, after, decimalSeparator_);
    entries.insert(entries.end(), lines.begin(), lines.end());
    plans.push_back(after.writes());
    journal.files.push_back(std::move(entry));
  }
  // On the disk before the first byte of a project file is written.
  held.Rewrite(EncodeSaveJournal(journal));

  try {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      for (const RangeImage::Span& w : plans[i]) {
        targets[i].file->WriteAt(w.offset, w.bytes.data(), w.bytes.size());
      }
      // On the disk before the user is told the save succeeded.
      targets[i].file->Flush();
    }
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    bool restored = true;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      restored = RollBack(*targets[i].file, journal.files[i]) && restored;
    }
    if (restored) {
      try {
        held.Remove();
      } catch (...) {
        // The files hold their old bytes: the next start sees that and forgets it.
      }
    }
    const std::string note =
        restored ? " Запись канала в файлах проекта возвращена к прежнему состоянию."
                 : " Запись канала в файлах проекта будет возвращена к прежнему состоянию при "
                   "следующем запуске программы.";
    try {
      std::rethrow_exception(failure);
    } catch (const IoError& e) {
      throw e.WithNote(note);
    } catch (const Error& e) {
      throw Error(e.what() + note);
    }
  }
  for (SaveTarget& t : targets) t.file->Close();
  // Logged once every file holds them, before the journal goes: a journal
  // found at start-up with every file new is a save whose lines are in.
  for (const std::string& e : entries) log_.LogChange(e);
  try {
    held.Remove();
  } catch (const Error& e) {
    notifier_.Show(MessageKind::Error,
                   "Параметры сохранены, но журнал сохранения не удалён: " + std::string(e.what()) +
                       " Он будет удалён при следующем запуске программы.");
  }
}

void JournaledSave::RecoverInterruptedSave() {
  for (const std::filesystem::path& place : location_.journals) RecoverJournalAt(place);
}

void JournaledSave::RecoverJournalAt(const std::filesystem::path& place) {
  std::optional<SaveJournalStore::Held> left;
  try {
    left = journals_.TakeLeftOver(place);
  } catch (const Error& e) {
    notifier_.Show(MessageKind::Error,
                   "Невозможно прочитать журнал незавершённого сохранения. " + std::string(e.what()));
    return;
  }
  if (!left) return;
  const auto remove = [&] {
    try {
      left->journal->Remove();
    } catch (const Error& e) {
      notifier_.Show(MessageKind::Error, e.what());
    }
  };
  // Taken by a save that ended before it wrote a byte of any file.
  if (left->bytes.empty()) return remove();

  const std::optional<SaveJournal> journal = DecodeSaveJournal(left->bytes);
  // Another channel's whose name has the same hash: not ours to judge.
  if (journal && journal->channel != location_.channelName) return;
  const auto keepAside = [&](const std::string& why) {
    std::filesystem::path aside;
    try {
      aside = left->journal->MoveAside();
    } catch (const Error& e) {
      notifier_.Show(MessageKind::Error, e.what());
      return;
    }
    notifier_.Show(MessageKind::Warning,
                   "Журнал сохранения канала " + location_.channelName + " " + PathToUtf8(place) +
                       " " + why + ". Файлы проекта не изменены, журнал сохранён как " +
                       PathToUtf8(aside) + ".");
    log_.LogChange(JournalLogLine(' ', location_.channelName,
                                  "журнал сохранения " + why + ", отложен: " + PathToUtf8(aside)));
  };
  bool wellFormed = journal.has_value();
  for (std::size_t i = 0; wellFormed && i < journal->files.size(); ++i) {
    wellFormed = RangesOfOneView(*journal, journal->files[i]);
  }
  if (!wellFormed) return keepAside("повреждён или не распознан");
  if (journal->host != location_.host) {
    return keepAside("сделан на другом компьютере (" + journal->host + ")");
  }
  if (journal->files.empty()) return remove();

  std::string nameBytes;
  try {
    nameBytes = Utf8ToCp1251(journal->channel);
  } catch (const EncodingError&) {
    return remove();  // no save of such a name ever wrote a byte
  }

  enum class Found { New, Old, Torn };
  struct FileNow {
    const JournalFile* entry;
    std::unique_ptr<ProjectFile> file;
    std::vector<RangeImage::Span> now;
    Found found;
  };
  std::vector<FileNow> files;
  for (const JournalFile& f : journal->files) {
    OpenResult opened = files_.OpenForReadWrite(PathFromUtf8(f.path));
    if (!opened.file) {
      // Kept whole for the next start; till then the channel is not saved.
      notifier_.Show(MessageKind::Error, CannotOpenForWriting(f.path, opened.osError));
      return;
    }
    try {
      // The file is not the one the save wrote: its bytes there are not ours.
      if (!SameFile(f.identity, opened.file->Identity()) ||
          !HoldsName(*opened.file, journal->recordBase, nameBytes)) {
        return keepAside("относится к другому файлу " + f.path);
      }
      std::vector<RangeImage::Span> now = Spans(*opened.file, f);
      const Found found = SameBytes(now, Spans(f, true))    ? Found::New
                          : SameBytes(now, Spans(f, false)) ? Found::Old
                                                            : Found::Torn;
      files.push_back({&f, std::move(opened.file), std::move(now), found});
    } catch (const Error& e) {
      notifier_.Show(MessageKind::Error, e.what());
      return;
    }
  }

  // All or nothing over the files, as the save was: any file neither old
  // nor new, or one new beside one old, leaves the record torn.
  bool allNew = true, allOld = true;
  std::string changed;
  for (const FileNow& f : files) {
    allNew = allNew && f.found == Found::New;
    allOld = allOld && f.found == Found::Old;
    if (f.found != Found::Old) changed += f.entry->path + "\n";
  }
  const bool torn = !allNew && !allOld;
  const bool rollBack =
      torn && notifier_.AskToGoOn("Сохранение параметров канала " + journal->channel +
                                  " не было завершено. Запись канала в файлах проекта\n" +
                                  changed +
                                  "изменена лишь частично. Вернуть её к состоянию до сохранения?");
  bool kept = false;
  for (FileNow& f : files) {
    const char marker = f.entry->marker;
    if (allNew) {
      log_.LogChange(JournalLogLine(marker, journal->channel, kFinishedBefore));
    } else if (allOld) {
      log_.LogChange(JournalLogLine(marker, journal->channel, kNeverWritten));
    } else if (f.found == Found::Old) {
      continue;  // holds what the question offers to return to
    } else if (!rollBack) {
      log_.LogChange(JournalLogLine(marker, journal->channel, kNotRolledBack));
    } else {
      RangeImage now(f.now), old(Spans(*f.entry, false));
      const bool viewF =
          (ReadByte(old, journal->recordBase + field::Flags2) & flag::ViewH) == 0;
      const auto lines =
          RecordChangeEntries(static_cast<FileMarker>(marker), journal->channel, viewF,
                              journal->recordBase, now, old, decimalSeparator_, kRollbackTail);
      if (!RollBack(*f.file, *f.entry)) {
        notifier_.Show(MessageKind::Error, "Невозможно восстановить запись канала " +
                                               journal->channel + " в файле " + f.entry->path + "!");
        kept = true;
        continue;
      }
      for (const std::string& line : lines) log_.LogChange(line);
      if (lines.empty()) log_.LogChange(JournalLogLine(marker, journal->channel, kRolledBack));
    }
  }
  // Whole, never rewritten: the next start judges every file again.
  if (!kept) remove();
}

}  // namespace chanspect
