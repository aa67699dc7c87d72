#include "core/project/project_passport.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/common/cp1251.h"
#include "core/common/errors.h"
#include "core/common/paths.h"
#include "core/common/value_text.h"
#include "core/opc/limit_check.h"
#include "core/project/channel_record.h"
#include "core/project/record_changes.h"
#include "core/project/server_comparison.h"

namespace chanspect {
namespace {

std::string JoinPaths(const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& p : paths) out += (out.empty() ? "" : ", ") + p;
  return out;
}

constexpr std::size_t kUnitsShown = 40;

// The first `count` characters of UTF-8 text.
std::string FirstCharacters(const std::string& utf8, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0u) != 0x80u && seen++ == count) {
      return utf8.substr(0, i);
    }
  }
  return utf8;
}

// The limits and processing numbers of view F, in the order a save checks them.
consteval std::size_t CountFloatAttributes() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < kAttributeCount; ++i) n += kChannelFields[i].stored == Stored::Float32;
  return n;
}
constexpr auto kFloatFields = [] {
  std::array<std::size_t, CountFloatAttributes()> rows{};
  std::size_t n = 0;
  for (const std::size_t row : kSaveOrderF) {
    if (row < kAttributeCount && kChannelFields[row].stored == Stored::Float32) rows[n++] = row;
  }
  return rows;
}();

// Re-enables the window however the save ends.
class WindowDisabled {
 public:
  explicit WindowDisabled(PassportView& view) : view_(view) { view_.SetWindowEnabled(false); }
  ~WindowDisabled() { view_.SetWindowEnabled(true); }
  WindowDisabled(const WindowDisabled&) = delete;
  WindowDisabled& operator=(const WindowDisabled&) = delete;

 private:
  PassportView& view_;
};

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

// A journal taken for a save that wrote no file.
void DropEmptyJournal(HeldJournal& journal) noexcept {
  try {
    journal.Remove();
  } catch (...) {
    // Empty: the next start removes it without a word.
  }
}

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

// The channel's name (CP1251) at `base`, ended by a byte no name continues with.
bool HoldsName(ProjectFile& file, std::int64_t base, const std::string& nameBytes) {
  std::string bytes(nameBytes.size() + 1, '\0');  // past the end reads as 0
  (void)file.ReadAt(base, bytes.data(), bytes.size());
  return std::string_view(bytes).substr(0, nameBytes.size()) == nameBytes &&
         !ContinuesChannelName(static_cast<unsigned char>(bytes.back()));
}

}  // namespace

// Shows the passport however the step that fills it ends.
class ShownAtEnd {
 public:
  ShownAtEnd(PassportView& view, const Passport& passport) : view_(view), passport_(passport) {}
  ~ShownAtEnd() { view_.Show(passport_); }
  ShownAtEnd(const ShownAtEnd&) = delete;
  ShownAtEnd& operator=(const ShownAtEnd&) = delete;

 private:
  PassportView& view_;
  const Passport& passport_;
};

ProjectPassport::ProjectPassport(Passport& passport, PassportView& view, Notifier& notifier,
                                 const ChangeLog& log, ProjectFileSystem& files,
                                 SaveJournalStore& journals, std::string decimalSeparator)
    : passport_(passport),
      view_(view),
      notifier_(notifier),
      log_(log),
      files_(files),
      journals_(journals),
      decimalSeparator_(std::move(decimalSeparator)) {}

void ProjectPassport::LoadPassport(const ProjectLocation& location,
                                   const AttributeTable* attributes) {
  location_ = location;
  recordBase_ = kNoRecord;
  loaded_ = false;
  loadedStartF_.reset();
  // Before the load, so the window shows what the files hold afterwards.
  RecoverInterruptedSave();
  if (location_.mainProject.empty()) return;
  nameBytes_ = Utf8ToCp1251(location_.channelName);

  const std::filesystem::path path = PathFromUtf8(location_.mainProject);
  OpenResult opened = files_.OpenForReading(path);
  if (!opened.file) throw FileError(FileOperation::Open, path, opened.osError);
  ProjectFile& file = *opened.file;

  recordBase_ = FindChannelRecord(file, nameBytes_);
  if (recordBase_ == kNoRecord) return;
  const auto at = [this](std::int64_t offset) { return recordBase_ + offset; };

  // The window shows as much as was read, however the load ends.
  const ShownAtEnd shown(view_, passport_);
  PassportValues& values = passport_.values;
  passport_.comment = ReadText(file, at(field::Comment), field::CommentBytes);
  passport_.units =
      FirstCharacters(ReadUnits(file, at(field::Units), location_.unitsList, files_), kUnitsShown);
  const std::uint8_t unit = ReadByte(file, at(field::N_FRQ));
  values.periodUnit = unit < kPeriodUnitCount ? unit : -1;

  const std::uint8_t flags2 = ReadByte(file, at(field::Flags2));
  const bool viewH = (flags2 & flag::ViewH) != 0;
  passport_.kind = viewH ? ChannelKind::H : ChannelKind::F;
  values.Checked(FieldIndex("Otrab")) = (flags2 & flag::Otrab) != 0;
  values.Checked(FieldIndex("OffAtStart")) = (flags2 & flag::OffAtStart) != 0;

  const std::uint8_t flags1 = ReadByte(file, at(field::Flags1));
  const auto readSwitch = [&](std::size_t row) {
    values.Checked(row) = (flags1 & kChannelFields[row].bit) != 0;
  };
  if (viewH) {
    values.startValue = std::to_string(ReadInt32(file, at(field::StartValue)));
    LoadMask(file, MaskKind::Inversion, at(field::InversionMask));
    LoadMask(file, MaskKind::Set, at(field::SetMask));
    LoadMask(file, MaskKind::Incompatibility, at(field::IncompatibilityMask));
    for (const std::size_t row : {FieldIndex("SET_CB"), FieldIndex("INV_CB"), FieldIndex("NSOV_CB")}) {
      readSwitch(row);
    }
  } else {
    const float start = ReadFloat32(file, at(field::StartValue));
    if (!std::isfinite(start)) loadedStartF_ = start;
    values.startValue = FormatValue(static_cast<double>(start), decimalSeparator_);
    for (const std::size_t row : {FieldIndex("DS_CB"), FieldIndex("AP_CB"), FieldIndex("DP_CB"),
                                  FieldIndex("Z_CB"), FieldIndex("KX_CB")}) {
      readSwitch(row);
    }
  }
  // The comparison reads the same opening of the file.
  std::optional<RecordAttributes> record;
  try {
    if (attributes != nullptr) record = ReadRecordAttributes(file, recordBase_);
  } catch (const IoError&) {
    // Shown as a record the comparison could not read.
  }
  file.Close();
  // A snapshot that failed would make the next save log what did not change
  // and miss what did: only a whole load and snapshot allow a save.
  TakeSnapshot();
  loaded_ = true;
  if (attributes != nullptr) {
    if (record) {
      const auto differences = CompareRecordWithServer(*record, *attributes, passport_.IsViewF(),
                                                       decimalSeparator_);
      NoteComparison(differences, ProjectStatus(differences.size()));
    } else {
      NoteComparison({}, std::string(kProjectUnreadStatus));
    }
  }
}

void ProjectPassport::LoadMask(ProjectFile& file, MaskKind kind, std::int64_t position) {
  passport_.values.Mask(kind) =
      static_cast<std::uint16_t>(ReadByte(file, position) + 256 * ReadByte(file, position + 1));
}

void ProjectPassport::TakeSnapshot() { snapshot_ = CollectSaveValues(false); }

ProjectPassport::SaveValues ProjectPassport::CollectSaveValues(bool attributesToo) const {
  const PassportValues& values = passport_.values;
  const PassportInput input = ReadInput(values, decimalSeparator_);
  SaveValues v;
  const auto set = [&v](std::size_t row, auto value) {
    if constexpr (std::is_same_v<decltype(value), float>) {
      v.bits[row] = std::bit_cast<std::uint32_t>(value);
    } else {
      v.bits[row] = static_cast<std::uint32_t>(value);
    }
  };
  v.viewF = passport_.IsViewF();
  if (v.viewF) {
    if (attributesToo) {
      for (const std::size_t row : kFloatFields) set(row, input.floats[row].get());
    }
    set(FieldIndex("StartValueF"), StartValueF(input));
  } else {
    set(FieldIndex("StartValueH"), input.startH.get());
  }
  if (attributesToo) set(FieldIndex("Frq"), input.period.get());
  v.periodUnitChosen = values.periodUnit >= 0;
  if (v.periodUnitChosen) set(FieldIndex("N_FRQ"), values.periodUnit);
  // The switches and the start state, each shown by a box or a button.
  for (std::size_t row = attributesToo ? 0 : kAttributeCount; row < kChannelFields.size(); ++row) {
    if (kChannelFields[row].stored == Stored::Bit) set(row, values.Checked(row));
  }
  set(FieldIndex("INV"), values.Mask(MaskKind::Inversion));
  set(FieldIndex("SET"), values.Mask(MaskKind::Set));
  set(FieldIndex("NSOV"), values.Mask(MaskKind::Incompatibility));
  return v;
}

float ProjectPassport::StartValueF(const PassportInput& input) const {
  const std::string& text = passport_.values.startValue;
  // Left as the load showed it: the value goes back as the file held it.
  if (loadedStartF_ &&
      text == FormatValue(static_cast<double>(*loadedStartF_), decimalSeparator_)) {
    return *loadedStartF_;
  }
  return input.startF.get();
}

bool ProjectPassport::RefusedForMissingRecord() {
  if (recordBase_ == kNoRecord) {
    notifier_.Show(MessageKind::Error, "Запись канала " + location_.channelName +
                                           " не найдена в файле проекта! Параметры не сохранены.");
    return true;
  }
  if (!loaded_) {
    // The view and the snapshot did not come from this record: a save would
    // write one view's fields over the other's.
    notifier_.Show(MessageKind::Error, "Паспорт канала " + location_.channelName +
                                           " загружен из файла проекта не полностью! "
                                           "Параметры не сохранены.");
    return true;
  }
  return false;
}

void ProjectPassport::SaveToProject(const OpcSaveSteps& steps) {
  const WindowDisabled disabled(view_);
  if (RefusedForMissingRecord()) return;
  if (steps.attributes == nullptr) throw std::logic_error("the save needs the attribute table");
  TakeEdits(passport_, view_);
  const PassportInput input = ReadInput(passport_.values, decimalSeparator_);
  // All or nothing: a text that cannot be converted stops the save before
  // anything reaches the server or a file.
  if (steps.checkApplyInput) steps.checkApplyInput(input);
  (void)CollectSaveValues();
  if (!ConfirmLimits(passport_, input, notifier_, decimalSeparator_)) return;

  // Settled before the server is written: a save that cannot journal
  // writes nothing anywhere.
  const std::unique_ptr<HeldJournal> journal = TakeJournal();

  // An apply that fails ends the save before any file: its journal goes.
  try {
    if (steps.applyAttributes) steps.applyAttributes(input);
  } catch (...) {
    DropEmptyJournal(*journal);
    throw;
  }
  // The files get what the window shows after the apply has read back.
  const SaveValues values = CollectSaveValues();
  const AttributeTable& attributes = *steps.attributes;
  // Every file is checked and opened before the first byte is written to any.
  std::vector<SaveTarget> targets;
  std::vector<std::string> missed;
  const auto open = [&](const std::string& path, FileMarker marker) {
    if (path.empty()) return;
    if (auto file = OpenForSave(path, marker, values)) {
      targets.push_back({path, marker, std::move(file)});
    } else {
      missed.push_back(path);
    }
  };
  open(location_.mainProject, FileMarker::Main);
  open(location_.secondProject, FileMarker::Second);
  std::vector<std::string> written;
  if (!targets.empty()) {
    SaveJournaled(targets, values, *journal);
    for (const SaveTarget& t : targets) written.push_back(t.path);
  } else {
    DropEmptyJournal(*journal);
  }

  // The last word says what happened to each file.
  if (missed.empty()) {
    notifier_.Show(MessageKind::Information, "Параметры канала успешно сохранены в файл проекта!");
  } else {
    std::string text = "Параметры канала не сохранены в файл " + JoinPaths(missed) + "!";
    if (!written.empty()) text += " Сохранены в файл " + JoinPaths(written) + ".";
    notifier_.Show(MessageKind::Warning, text);
  }
  // The snapshot follows the files; with none written they still hold it.
  if (!written.empty()) TakeSnapshot();
  if (steps.takeBaseline) steps.takeBaseline();
  CompareWithServer(attributes);
  view_.Show(passport_);
  if (steps.reportReadBack) steps.reportReadBack();
}

void ProjectPassport::CompareWithServer(const AttributeTable& attributes) {
  std::vector<ProjectDifference> differences;
  std::string status;
  if (loaded_) {
    try {
      OpenResult opened = files_.OpenForReading(PathFromUtf8(location_.mainProject));
      if (opened.file && HoldsChannelName(*opened.file)) {
        differences = CompareRecordWithServer(ReadRecordAttributes(*opened.file, recordBase_),
                                              attributes, passport_.IsViewF(), decimalSeparator_);
        status = ProjectStatus(differences.size());
      } else {
        status = kProjectUnreadStatus;
      }
    } catch (const IoError&) {
      status = kProjectUnreadStatus;
    }
  }
  NoteComparison(differences, status);
}

void ProjectPassport::NoteComparison(const std::vector<ProjectDifference>& differences,
                                     const std::string& status) {
  for (std::string& note : passport_.projectNotes) note.clear();
  for (const ProjectDifference& d : differences) passport_.projectNotes[d.attribute] = ProjectNote(d);
  passport_.projectStatus = status;
}

void ProjectPassport::SaveToProjectFile(const std::string& path, FileMarker marker,
                                        const AttributeTable& attributes) {
  if (RefusedForMissingRecord()) return;
  (void)attributes;  // the lines tell what the file held, not the server
  TakeEdits(passport_, view_);
  const SaveValues values = CollectSaveValues();
  const std::unique_ptr<HeldJournal> journal = TakeJournal();
  std::vector<SaveTarget> targets;
  if (auto file = OpenForSave(path, marker, values)) {
    targets.push_back({path, marker, std::move(file)});
    SaveJournaled(targets, values, *journal);
  } else {
    DropEmptyJournal(*journal);
  }
}

bool ProjectPassport::HoldsChannelName(ProjectFile& file) const {
  return HoldsName(file, recordBase_, nameBytes_);
}

std::unique_ptr<ProjectFile> ProjectPassport::OpenForSave(const std::string& path, FileMarker marker,
                                                          const SaveValues& v) {
  OpenResult opened = files_.OpenForReadWrite(PathFromUtf8(path));
  if (!opened.file) {
    notifier_.Show(MessageKind::Error, "Невозможно открыть файл для записи! " + path + "(" +
                                           std::to_string(opened.osError) + ")");
    return nullptr;
  }
  ProjectFile& file = *opened.file;
  // The second file is written where the main one holds the record, and the
  // main one may have changed since it was loaded: patch neither blindly.
  if (!HoldsChannelName(file)) {
    notifier_.Show(MessageKind::Error,
                   marker == FileMarker::Second
                       ? "Канал " + location_.channelName + " не найден в файле " + path +
                             " на том же месте, что и в основном файле проекта! "
                             "Файл не изменён."
                       : "Канал " + location_.channelName + " больше не находится в файле " + path +
                             " на месте, найденном при загрузке! Файл не изменён.");
    return nullptr;
  }

  // A record cut short by the end of the file would make the file grow: a
  // file gets every byte of the save or none.
  const std::int64_t end = recordBase_ + (v.viewF ? field::SavedEndF : field::SavedEndH);
  if (recordBase_ + field::Flags2 < 0 || end > file.Size()) {
    notifier_.Show(MessageKind::Error, "Запись канала " + location_.channelName + " в файле " +
                                           path + " обрывается концом файла! Файл не изменён.");
    return nullptr;
  }
  return std::move(opened.file);
}

void ProjectPassport::WriteFields(ProjectFile& file, const SaveValues& v) {
  for (const std::size_t row : SaveOrder(v.viewF)) {
    const ChannelField& f = kChannelFields[row];
    const std::int64_t at = recordBase_ + f.offset;
    const std::uint32_t value = v.bits[row];
    switch (f.stored) {
      case Stored::Float32:
      case Stored::Int32:
        WriteIntField(file, at, value);
        break;
      case Stored::Byte:
        if (row != FieldIndex("N_FRQ") || v.periodUnitChosen) {
          WriteByteField(file, at, static_cast<std::uint8_t>(value));
        }
        break;
      case Stored::Bit:
        WriteFlagBit(file, at, f.bit, value != 0);
        break;
      case Stored::Mask16:
        WriteMaskField(file, at, static_cast<std::uint16_t>(value));
        break;
      case Stored::None:
        break;
    }
  }
}

std::unique_ptr<HeldJournal> ProjectPassport::TakeJournal() {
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

void ProjectPassport::SaveJournaled(std::vector<SaveTarget>& targets, const SaveValues& v,
                                    HeldJournal& held) {
  SaveJournal journal{location_.channelName, location_.host, recordBase_, {}};
  const std::span<const field::Range> ranges =
      v.viewF ? std::span<const field::Range>(field::kSavedF) : std::span<const field::Range>(field::kSavedH);
  // Each file's writes are planned on the bytes it holds, so the journal
  // knows the new bytes and the lines tell what the file held before.
  std::vector<std::vector<RangeImage::Span>> plans;
  std::vector<std::string> entries;
  for (const SaveTarget& t : targets) {
    std::vector<RangeImage::Span> old;
    for (const field::Range& r : ranges) {
      RangeImage::Span span{recordBase_ + r.offset, std::string(r.size, '\0')};
      if (t.file->ReadAt(span.offset, span.bytes.data(), r.size) != r.size) {
        throw FileError(FileOperation::Read, PathFromUtf8(t.path), EIO);  // shrank since its check
      }
      old.push_back(std::move(span));
    }
    RangeImage before(old), after(old);
    WriteFields(after, v);
    JournalFile entry{static_cast<char>(t.marker), t.path, t.file->Identity(), {}};
    for (std::size_t i = 0; i < old.size(); ++i) {
      entry.ranges.push_back({old[i].offset, old[i].bytes, after.spans()[i].bytes});
    }
    const auto lines = RecordChangeEntries(t.marker, location_.channelName, v.viewF, recordBase_,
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

void ProjectPassport::RecoverInterruptedSave() {
  for (const std::filesystem::path& place : location_.journals) RecoverJournalAt(place);
}

void ProjectPassport::RecoverJournalAt(const std::filesystem::path& place) {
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
      notifier_.Show(MessageKind::Error, "Невозможно открыть файл для записи! " + f.path + "(" +
                                             std::to_string(opened.osError) + ")");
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
