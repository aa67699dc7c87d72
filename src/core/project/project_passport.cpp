#include "core/project/project_passport.h"

#include <array>
#include <bit>
#include <cmath>
#include <optional>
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

constexpr std::string_view kNotSavedAfterOpc =
    "Параметры канала не сохранены в файл проекта: OPC-сервер принял их не полностью!";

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


}  // namespace

// Shows the passport once, however the step that fills it ends.
class ShownAtEnd {
 public:
  ShownAtEnd(PassportView& view, const Passport& passport) : view_(view), passport_(passport) {}
  ~ShownAtEnd() {
    if (!shown_) view_.Show(passport_);
  }
  void ShowNow() {
    shown_ = true;
    view_.Show(passport_);
  }
  ShownAtEnd(const ShownAtEnd&) = delete;
  ShownAtEnd& operator=(const ShownAtEnd&) = delete;

 private:
  PassportView& view_;
  const Passport& passport_;
  bool shown_ = false;
};

ProjectPassport::ProjectPassport(Passport& passport, PassportView& view, Notifier& notifier,
                                 const ChangeLog& log, ProjectFileSystem& files,
                                 SaveJournalStore& journals, std::string decimalSeparator)
    : passport_(passport),
      view_(view),
      notifier_(notifier),
      files_(files),
      decimalSeparator_(std::move(decimalSeparator)),
      journaled_(notifier, log, files, journals, decimalSeparator_) {}

void ProjectPassport::LoadPassport(const ProjectLocation& location,
                                   const AttributeTable* attributes) {
  location_ = location;
  journaled_.SetLocation(location);
  recordBase_ = kNoRecord;
  loaded_ = false;
  loadedStartF_.reset();
  // Before the load, so the window shows what the files hold afterwards.
  journaled_.RecoverInterruptedSave();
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

void ProjectPassport::TakeSnapshot() {
  snapshot_ = CollectSaveValues(ReadInput(passport_.values, decimalSeparator_), false);
}

ProjectPassport::SaveValues ProjectPassport::CollectSaveValues(const PassportInput& input,
                                                              bool attributesToo) const {
  const PassportValues& values = passport_.values;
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
  (void)CollectSaveValues(input);
  if (!ConfirmLimits(passport_, input, notifier_, decimalSeparator_)) return;

  // Settled before the server is written: a save that cannot journal
  // writes nothing anywhere.
  const std::unique_ptr<HeldJournal> journal = journaled_.TakeJournal();

  // What the apply read back is shown once, with the comparison, however
  // the save ends.
  ShownAtEnd shown(view_, passport_);
  // An apply that fails ends the save before any file: its journal goes.
  bool applied = true;
  try {
    if (steps.applyAttributes) applied = steps.applyAttributes(input);
  } catch (...) {
    DropEmptyJournal(*journal);
    throw;
  }
  const AttributeTable& attributes = *steps.attributes;
  if (!applied) {
    // The files would get the server's values in place of the edits it
    // refused: they keep theirs, and the last word says so.
    DropEmptyJournal(*journal);
    if (steps.takeBaseline) steps.takeBaseline();
    CompareWithServer(attributes);
    shown.ShowNow();
    notifier_.Show(MessageKind::Warning, std::string(kNotSavedAfterOpc));
    return;
  }
  // The files get the values as the apply has read them back.
  const SaveValues values = CollectSaveValues(ReadInput(passport_.values, decimalSeparator_));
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
    journaled_.Write(targets, values.viewF, recordBase_,
                     [&](ProjectFile& image) { WriteFields(image, values); }, *journal);
    for (const SaveTarget& t : targets) written.push_back(t.path);
  } else {
    DropEmptyJournal(*journal);
  }

  // The snapshot follows the files; with none written they still hold it.
  if (!written.empty()) snapshot_ = values;
  if (steps.takeBaseline) steps.takeBaseline();
  CompareWithServer(attributes);
  shown.ShowNow();

  // The last word says what happened to each file.
  if (missed.empty()) {
    notifier_.Show(MessageKind::Information, "Параметры канала успешно сохранены в файл проекта!");
  } else {
    std::string text = "Параметры канала не сохранены в файл " + JoinPaths(missed) + "!";
    if (!written.empty()) text += " Сохранены в файл " + JoinPaths(written) + ".";
    notifier_.Show(MessageKind::Warning, text);
  }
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

bool ProjectPassport::HoldsChannelName(ProjectFile& file) const {
  return HoldsName(file, recordBase_, nameBytes_);
}

std::unique_ptr<ProjectFile> ProjectPassport::OpenForSave(const std::string& path, FileMarker marker,
                                                          const SaveValues& v) {
  OpenResult opened = files_.OpenForReadWrite(PathFromUtf8(path));
  if (!opened.file) {
    notifier_.Show(MessageKind::Error, CannotOpenForWriting(path, opened.osError));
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

}  // namespace chanspect
