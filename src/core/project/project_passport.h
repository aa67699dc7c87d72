#pragma once
// The passport's side of the project files: LoadPassport fills the passport
// from the channel's record in the main project file at start-up,
// TakeSnapshot keeps what only the file knows, and SaveToProject applies the
// attributes to the OPC server and patches the record in the main and the
// second project file, all or nothing per file through a save journal
// (JournaledSave).

#include <array>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/common/value_text.h"
#include "core/opc/attribute_table.h"
#include "core/passport/change_log.h"
#include "core/passport/notifier.h"
#include "core/passport/passport.h"
#include "core/passport/passport_view.h"
#include "core/project/channel_record.h"
#include "core/project/field_writers.h"
#include "core/project/project_file.h"
#include "core/project/journaled_save.h"
#include "core/project/save_journal.h"
#include "core/project/server_comparison.h"

namespace chanspect {

// What the record holds or is to hold, by row of kChannelFields: a number's
// 32 bits, a byte, a mask or a bit's state. A save writes them; the snapshot
// keeps the record-only ones as they stood after the last load or save.
struct RecordValues {
  bool viewF = true;
  std::array<std::uint32_t, kChannelFields.size()> bits{};
  bool periodUnitChosen = false;  // no choice has no code: the file keeps its own

  std::uint32_t operator[](std::size_t row) const { return bits.at(row); }
  float Float(std::size_t row) const { return std::bit_cast<float>(bits.at(row)); }
  int PeriodUnit() const {
    return periodUnitChosen ? static_cast<int>(bits[FieldIndex("N_FRQ")]) : -1;
  }
};

// The OPC side of a save, wired in by main: the attribute table whose item
// names and baselines the writers log against, and the steps. checkApplyInput
// throws ConversionError for any text applyAttributes would fail to convert;
// applyAttributes is false when the server refused a write or a read (it has
// shown why).
struct OpcSaveSteps {
  const AttributeTable* attributes = nullptr;
  std::function<void(const PassportInput&)> checkApplyInput;
  std::function<bool(const PassportInput&)> applyAttributes;
  std::function<void()> takeBaseline;
  std::function<void()> reportReadBack;  // the apply's read-back warning, as the last word
};

class ProjectPassport {
 public:
  // Reads and fills `passport`, and shows it in `view`.
  ProjectPassport(Passport& passport, PassportView& view, Notifier& notifier, const ChangeLog& log,
                  ProjectFileSystem& files, SaveJournalStore& journals,
                  std::string decimalSeparator);

  // Start-up step 12. First a journal a save of this channel left is
  // settled: a save that finished or never wrote is forgotten, a record left
  // torn is rolled back when the user agrees to the question naming its
  // files, a journal that is damaged or belongs to another computer or file
  // is renamed aside with a warning.
  // Stops at the first failing step and lets its error through, with the
  // window filled so far; the file is closed in every case. With
  // `attributes`, the record is then compared with them (CompareWithServer)
  // from the same reading of the file.
  void LoadPassport(const ProjectLocation& location, const AttributeTable* attributes = nullptr);
  // Throws ConversionError when the start value is no number; the snapshot
  // then keeps its earlier values.
  void TakeSnapshot();
  // "Сохранить (DBB)". Every text the save converts is checked, and the
  // journal taken, before the first write to the server or a file; in view F
  // limits out of order are asked about (the default answer goes on). Errors
  // propagate to the caller's error box; the window is enabled again in every
  // case. The passport is shown once, after the apply's read-back and the
  // comparison, before the last word. Without a
  // loaded record nothing is run, and the steps may then be empty. A write or
  // flush that fails rolls every file of the save back to what it held
  // before (left to the next start-up when even that fails), and its error
  // says so.
  void SaveToProject(const OpcSaveSteps& steps);
  // Compares the record in the main project file with the attributes as last
  // read from the server: notes each differing field in the passport and
  // sets its status line, for the caller to show. Reads only; a file that
  // cannot be read says so in the status line.
  void CompareWithServer(const AttributeTable& attributes);

  // Offset of the channel's name in the main project file, or kNoRecord.
  std::int64_t RecordBase() const noexcept { return recordBase_; }
  const RecordValues& Snapshot() const noexcept { return snapshot_; }

 private:
  using SaveValues = RecordValues;
  // The passport's values (read as `input`) as the record is to hold them;
  // with `attributesToo` false only the fields the record alone keeps.
  // Throws the ConversionError of the first text that is no number.
  SaveValues CollectSaveValues(const PassportInput& input, bool attributesToo = true) const;
  void NoteComparison(const std::vector<ProjectDifference>& differences, const std::string& status);
  // The file open for the save, or nothing with the error box shown when it
  // is to be left untouched.
  std::unique_ptr<ProjectFile> OpenForSave(const std::string& path, FileMarker marker,
                                           const SaveValues& values);
  void WriteFields(ProjectFile& file, const SaveValues& values);
  bool RefusedForMissingRecord();
  float StartValueF(const PassportInput& input) const;
  bool HoldsChannelName(ProjectFile& file) const;
  void LoadMask(ProjectFile& file, MaskKind kind, std::int64_t position);

  Passport& passport_;
  PassportView& view_;
  Notifier& notifier_;
  ProjectFileSystem& files_;
  std::string decimalSeparator_;
  JournaledSave journaled_;

  ProjectLocation location_;
  std::string nameBytes_;  // CP1251
  std::int64_t recordBase_ = kNoRecord;
  bool loaded_ = false;  // the record loaded whole and its snapshot was taken
  // A view F start value the load found not finite, as it was (its text
  // cannot be typed back).
  std::optional<float> loadedStartF_;
  RecordValues snapshot_;
};

}  // namespace chanspect
