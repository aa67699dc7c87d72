#pragma once
// A save of one channel's record under a journal, and the start-up's
// settling of a journal a save left. The journal holds every range's old and
// new bytes before the first byte of a project file is written, so a save
// cut short can be told from a finished one and rolled back exactly.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/passport/change_log.h"
#include "core/passport/notifier.h"
#include "core/project/field_writers.h"
#include "core/project/project_file.h"
#include "core/project/save_journal.h"

namespace chanspect {

// What the start-up has settled by the time the passport is loaded.
struct ProjectLocation {
  std::string channelName;    // UTF-8, as passed on the command line
  std::string mainProject;    // UTF-8 path; empty = none
  std::string secondProject;  // UTF-8 path; empty = none
  std::filesystem::path unitsList;
  // Where this channel's save journal may go, in the order a save tries
  // them (SaveJournalPlaces); a save needs one. The start-up reads them all.
  std::vector<std::filesystem::path> journals;
  std::string host;  // this computer's name: a journal of another is not ours
};

// A project file a save will patch, open.
struct SaveTarget {
  std::string path;
  FileMarker marker;
  std::unique_ptr<ProjectFile> file;
};

// The channel's name (CP1251) at `base`, ended by a byte no name continues with.
bool HoldsName(ProjectFile& file, std::int64_t base, const std::string& nameBytes);

// The error box's text for a project file that cannot be opened for writing.
std::string CannotOpenForWriting(const std::string& path, int osError);

// Drops a journal taken for a save that wrote no file; one that cannot go
// is removed at the next start without a word.
void DropEmptyJournal(HeldJournal& journal) noexcept;

class JournaledSave {
 public:
  JournaledSave(Notifier& notifier, const ChangeLog& log, ProjectFileSystem& files,
                SaveJournalStore& journals, std::string decimalSeparator);

  // The channel, computer and journal places the next calls work for.
  void SetLocation(const ProjectLocation& location) { location_ = location; }

  // Every journal a save of this channel left is settled: a save that
  // finished or never wrote is forgotten, a record left torn is rolled back
  // when the user agrees to the question naming its files, a journal that is
  // damaged or belongs to another computer or file is renamed aside with a
  // warning.
  void RecoverInterruptedSave();
  // The journal this save will write, held, from the first of its places
  // that can hold one. Throws when a leftover is still unresolved or no
  // place can hold it.
  std::unique_ptr<HeldJournal> TakeJournal();
  // Journal, writes, flushes, log lines, removal of the journal; on a
  // failure the rollback, then the error. `writeFields` writes the record's
  // new fields into an image of the record at `recordBase`.
  void Write(std::vector<SaveTarget>& targets, bool viewF, std::int64_t recordBase,
             const std::function<void(ProjectFile&)>& writeFields, HeldJournal& journal);

 private:
  void RecoverJournalAt(const std::filesystem::path& place);

  Notifier& notifier_;
  const ChangeLog& log_;
  ProjectFileSystem& files_;
  SaveJournalStore& journals_;
  std::string decimalSeparator_;
  ProjectLocation location_;
};

}  // namespace chanspect
