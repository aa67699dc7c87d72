#include "core/project/project_passport.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/common/cp1251.h"
#include "core/common/errors.h"
#include "core/common/paths.h"
#include "core/common/value_text.h"
#include "core/opc/limit_check.h"
#include "core/passport/mask_editor.h"
#include "core/project/channel_record.h"
#include "core/project/server_comparison.h"

namespace chanspect {
namespace {

std::string JoinPaths(const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& p : paths) out += (out.empty() ? "" : ", ") + p;
  return out;
}

constexpr int kPeriodUnits = 13;
constexpr std::size_t kUnitsShown = 40;
// Doubles from here on round to infinity when narrowed to float32.
constexpr double kFloatOverflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103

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

// A float field of view F: its control, its place and its attribute, in the
// order the save writes them.
struct FloatField {
  const char* control;
  std::int64_t offset;
  std::size_t attribute;
};
constexpr std::array<FloatField, 12> kFloatFields{{
    {"HL", field::HL, attr::HL},
    {"HA", field::HA, attr::HA},
    {"HW", field::HW, attr::HW},
    {"LL", field::LL, attr::LL},
    {"LA", field::LA, attr::LA},
    {"LW", field::LW, attr::LW},
    {"HYST", field::HYST, attr::HYST},
    {"KX", field::KX, attr::KX},
    {"Z", field::Z, attr::Z},
    {"AP", field::AP, attr::AP},
    {"DP", field::DP, attr::DP},
    {"DS", field::DS, attr::DS},
}};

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

// Lets a save write only inside the ranges its journal holds, and tells
// whether it wrote at all.
class JournaledFile final : public ProjectFile {
 public:
  JournaledFile(ProjectFile& file, const std::vector<JournalRange>& ranges)
      : file_(file), ranges_(ranges) {}
  std::int64_t Size() override { return file_.Size(); }
  std::size_t ReadAt(std::int64_t position, char* buffer, std::size_t size) override {
    return file_.ReadAt(position, buffer, size);
  }
  void WriteAt(std::int64_t position, const char* bytes, std::size_t size) override {
    bool inside = false;
    for (const JournalRange& r : ranges_) {
      inside = inside || (position >= r.offset &&
                          position + static_cast<std::int64_t>(size) <=
                              r.offset + static_cast<std::int64_t>(r.bytes.size()));
    }
    if (!inside) throw std::logic_error("a save wrote outside the ranges of its journal");
    wrote_ = true;
    file_.WriteAt(position, bytes, size);
  }
  void Flush() override { file_.Flush(); }
  void Close() noexcept override {}
  bool wrote() const noexcept { return wrote_; }

 private:
  ProjectFile& file_;
  const std::vector<JournalRange>& ranges_;
  bool wrote_ = false;
};

// The old bytes back; false when any write or the flush failed.
bool RollBack(ProjectFile& file, const JournalFile& entry) noexcept {
  try {
    for (const JournalRange& r : entry.ranges) file.WriteAt(r.offset, r.bytes.data(), r.bytes.size());
    file.Flush();
    return true;
  } catch (...) {
    return false;
  }
}

std::string JournalLogLine(char marker, const std::string& channel, std::string_view what) {
  return std::string("DBB") + marker + " " + channel + " : " + std::string(what);
}
constexpr std::string_view kRolledBack = "откат незавершённого сохранения";
constexpr std::string_view kNotRolledBack = "незавершённое сохранение оставлено без отката";

// The channel's name (CP1251) at `base`, ended by a byte no name continues with.
bool HoldsName(ProjectFile& file, std::int64_t base, const std::string& nameBytes) {
  std::string bytes(nameBytes.size() + 1, '\0');  // past the end reads as 0
  (void)file.ReadAt(base, bytes.data(), bytes.size());
  return std::string_view(bytes).substr(0, nameBytes.size()) == nameBytes &&
         !ContinuesChannelName(static_cast<unsigned char>(bytes.back()));
}

}  // namespace

std::uint32_t ParseStartValueH(std::string_view text) {
  std::optional<std::int64_t> value;
  try {
    value = ParseInt64(text);
  } catch (const ConversionError&) {
    // Reported below, with the accepted range.
  }
  if (!value || *value < -2147483648LL || *value > 4294967295LL) {
    throw ConversionError(QuoteForMessage(std::string(text)) +
                          " не является целым числом от -2147483648 до 4294967295");
  }
  return static_cast<std::uint32_t>(*value);
}

float ParseFloat32(std::string_view text, std::string_view decimalSeparator) {
  const double value = ParseNumber(text, decimalSeparator);
  if (std::fabs(value) >= kFloatOverflow) {
    throw ConversionError(QuoteForMessage(std::string(text)) +
                          " не является правильным числом одинарной точности");
  }
  return static_cast<float>(value);
}

std::uint8_t ParsePeriod(std::string_view text) {
  std::optional<std::int32_t> value;
  try {
    value = ParseInt32(text);
  } catch (const ConversionError&) {
    // Reported below, with the accepted range.
  }
  if (!value || *value < 0 || *value > 255) {
    throw ConversionError(QuoteForMessage(std::string(text)) +
                          " не является целым числом от 0 до 255");
  }
  return static_cast<std::uint8_t>(*value);
}

struct ProjectPassport::SaveValues {
  bool viewF = true;
  std::array<float, kFloatFields.size()> floats{};
  std::uint8_t frq = 0;
  int nFrq = -1;
  bool onOff = false, otrab = false, ab = false, eb = false, rb = false, mb = false;
  float startF = 0.0f;
  std::uint32_t startH = 0;
  bool invCb = false, setCb = false, nsovCb = false;
  std::uint16_t inversion = 0, set = 0, incompatibility = 0;
  bool dsCb = false, apCb = false, dpCb = false, zCb = false, kxCb = false;
};

ProjectPassport::ProjectPassport(PassportView& view, Notifier& notifier, const ChangeLog& log,
                                 ProjectFileSystem& files, SaveJournalStore& journals,
                                 std::string decimalSeparator)
    : view_(view),
      notifier_(notifier),
      log_(log),
      files_(files),
      journals_(journals),
      decimalSeparator_(std::move(decimalSeparator)) {}

void ProjectPassport::LoadPassport(const ProjectLocation& location) {
  location_ = location;
  recordBase_ = kNoRecord;
  loaded_ = false;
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

  view_.SetText("Comment", ReadText(file, at(field::Comment), field::CommentBytes));
  view_.SetText(
      "Ed_izm",
      FirstCharacters(ReadUnits(file, at(field::Units), location_.unitsList, files_), kUnitsShown));
  const std::uint8_t unit = ReadByte(file, at(field::N_FRQ));
  loadedPeriodUnit_ = unit;
  view_.SetSelectedIndex("N_FRQ", unit < kPeriodUnits ? unit : -1);

  const std::uint8_t flags2 = ReadByte(file, at(field::Flags2));
  const bool viewH = (flags2 & flag::ViewH) != 0;
  view_.SetText("WID", viewH ? "Вид: H" : "Вид: F");
  view_.SetVisible("FPanel", !viewH);
  view_.SetText("TabSheet2", viewH ? "Маски" : "Границы и обработка");
  view_.SetVisible("HPanel", !view_.Visible("FPanel"));
  view_.SetChecked("Otrab", (flags2 & flag::Otrab) != 0);
  view_.SetText("OnOff", (flags2 & flag::OffAtStart) != 0 ? "OFF" : "ON");

  if (viewH) {
    view_.SetText("ValOnStart", std::to_string(ReadInt32(file, at(field::StartValue))));
    LoadMask(file, MaskKind::Inversion, at(field::InversionMask));
    LoadMask(file, MaskKind::Set, at(field::SetMask));
    LoadMask(file, MaskKind::Incompatibility, at(field::IncompatibilityMask));
    const std::uint8_t flags1 = ReadByte(file, at(field::Flags1));
    // Each switch runs its handler and so enables or disables its editor.
    view_.SetChecked("SET_CB", (flags1 & flag::SET_CB) != 0);
    view_.SetChecked("INV_CB", (flags1 & flag::INV_CB) != 0);
    view_.SetChecked("NSOV_CB", (flags1 & flag::NSOV_CB) != 0);
  } else {
    const float start = ReadFloat32(file, at(field::StartValue));
    view_.SetText("ValOnStart", FormatValue(static_cast<double>(start), decimalSeparator_));
    const std::uint8_t flags1 = ReadByte(file, at(field::Flags1));
    view_.SetChecked("DS_CB", (flags1 & flag::DS_CB) != 0);
    view_.SetChecked("AP_CB", (flags1 & flag::AP_CB) != 0);
    view_.SetChecked("DP_CB", (flags1 & flag::DP_CB) != 0);
    view_.SetChecked("Z_CB", (flags1 & flag::Z_CB) != 0);
    view_.SetChecked("KX_CB", (flags1 & flag::KX_CB) != 0);
  }
  file.Close();
  // A snapshot that failed would make the next save log what did not change
  // and miss what did: only a whole load and snapshot allow a save.
  TakeSnapshot();
  loaded_ = true;
}

void ProjectPassport::LoadMask(ProjectFile& file, MaskKind kind, std::int64_t position) {
  const auto value =
      static_cast<std::uint16_t>(ReadByte(file, position) + 256 * ReadByte(file, position + 1));
  view_.SetMask(kind, value);
  view_.SetText(NamesOf(kind).valueEdit, MaskHex(value));
  ShowMask(view_, kind);
}

void ProjectPassport::TakeSnapshot() {
  snapshot_.InversionMask = view_.Mask(MaskKind::Inversion);
  snapshot_.SetMask = view_.Mask(MaskKind::Set);
  snapshot_.IncompatibilityMask = view_.Mask(MaskKind::Incompatibility);
  snapshot_.N_FRQ = view_.SelectedIndex("N_FRQ");
  if (IsViewF(view_)) {
    snapshot_.StartValueF = ParseFloat32(view_.Text("ValOnStart"), decimalSeparator_);
  } else {
    snapshot_.StartValueH = ParseStartValueH(view_.Text("ValOnStart"));
  }
  snapshot_.INV_CB = view_.Checked("INV_CB");
  snapshot_.SET_CB = view_.Checked("SET_CB");
  snapshot_.NSOV_CB = view_.Checked("NSOV_CB");
  snapshot_.Otrab = view_.Checked("Otrab");
  snapshot_.OnOff = view_.Text("OnOff") == "OFF";
  snapshot_.DS_CB = view_.Checked("DS_CB");
  snapshot_.AP_CB = view_.Checked("AP_CB");
  snapshot_.DP_CB = view_.Checked("DP_CB");
  snapshot_.Z_CB = view_.Checked("Z_CB");
  snapshot_.KX_CB = view_.Checked("KX_CB");
}

ProjectPassport::SaveValues ProjectPassport::CollectSaveValues() const {
  SaveValues v;
  v.viewF = IsViewF(view_);
  if (v.viewF) {
    for (std::size_t i = 0; i < kFloatFields.size(); ++i) {
      v.floats[i] = ParseFloat32(view_.Text(kFloatFields[i].control), decimalSeparator_);
    }
    v.startF = ParseFloat32(view_.Text("ValOnStart"), decimalSeparator_);
  } else {
    v.startH = ParseStartValueH(view_.Text("ValOnStart"));
  }
  v.frq = ParsePeriod(view_.Text("FRQ"));
  v.nFrq = view_.SelectedIndex("N_FRQ");
  v.onOff = view_.Text("OnOff") == "OFF";
  v.otrab = view_.Checked("Otrab");
  v.ab = view_.Checked("AB");
  v.eb = view_.Checked("EB");
  v.rb = view_.Checked("RB");
  v.mb = view_.Checked("MB");
  v.invCb = view_.Checked("INV_CB");
  v.setCb = view_.Checked("SET_CB");
  v.nsovCb = view_.Checked("NSOV_CB");
  v.inversion = view_.Mask(MaskKind::Inversion);
  v.set = view_.Mask(MaskKind::Set);
  v.incompatibility = view_.Mask(MaskKind::Incompatibility);
  v.dsCb = view_.Checked("DS_CB");
  v.apCb = view_.Checked("AP_CB");
  v.dpCb = view_.Checked("DP_CB");
  v.zCb = view_.Checked("Z_CB");
  v.kxCb = view_.Checked("KX_CB");
  return v;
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

void ProjectPassport::SendToDBBClick(const OpcSaveSteps& steps) {
  const WindowDisabled disabled(view_);
  if (RefusedForMissingRecord()) return;
  if (steps.attributes == nullptr) throw std::logic_error("the save needs the attribute table");
  // All or nothing: a text that cannot be converted stops the save before
  // anything reaches the server or a file.
  if (steps.checkApplyInput) steps.checkApplyInput();
  (void)CollectSaveValues();
  if (!ConfirmLimits(view_, notifier_, decimalSeparator_)) return;

  if (steps.applyAttributes) steps.applyAttributes();
  // The files get what the window shows after the apply has read back.
  const SaveValues values = CollectSaveValues();
  const AttributeTable& attributes = *steps.attributes;
  // Every file is checked and opened before the first byte is written to any.
  std::vector<SaveTarget> targets;
  std::vector<std::string> missed;
  const auto open = [&](const std::string& path, FileMarker marker, bool& missedBefore) {
    if (path.empty()) return;
    if (auto file = OpenForSave(path, marker, values)) {
      targets.push_back({path, marker, missedBefore, std::move(file)});
    } else {
      missed.push_back(path);
      missedBefore = true;
    }
  };
  open(location_.mainProject, FileMarker::Main, mainMissedSave_);
  open(location_.secondProject, FileMarker::Second, secondMissedSave_);
  std::vector<std::string> written;
  if (!targets.empty()) {
    SaveJournaled(targets, values, attributes);
    for (const SaveTarget& t : targets) {
      written.push_back(t.path);
      (t.marker == FileMarker::Main ? mainMissedSave_ : secondMissedSave_) = false;
    }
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
                                              attributes, IsViewF(view_), decimalSeparator_);
        status = ProjectStatus(differences.size());
      } else {
        status = kProjectUnreadStatus;
      }
    } catch (const IoError&) {
      status = kProjectUnreadStatus;
    }
  }
  for (std::size_t i = attr::HL; i < kAttributeCount; ++i) {
    view_.SetFieldMark(kAttributes[i].control, FieldMark::ProjectHolds, {});
  }
  for (const ProjectDifference& d : differences) {
    view_.SetFieldMark(kAttributes[d.attribute].control, FieldMark::ProjectHolds, ProjectNote(d));
  }
  view_.SetText("ProjectStatus", status);
  view_.SetVisible("ProjectStatus", !status.empty());
}

void ProjectPassport::SaveToProjectFile(const std::string& path, FileMarker marker,
                                        const AttributeTable& attributes) {
  if (RefusedForMissingRecord()) return;
  const SaveValues values = CollectSaveValues();
  std::vector<SaveTarget> targets;
  if (auto file = OpenForSave(path, marker, values)) {
    targets.push_back({path, marker, false, std::move(file)});
    SaveJournaled(targets, values, attributes);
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

void ProjectPassport::WriteFields(ProjectFile& file, FileMarker marker, const SaveValues& v,
                                  const AttributeTable& attributes, bool missedBefore) {
  const FieldWriteTarget t{file, marker, log_, attributes, decimalSeparator_};
  const auto at = [this](std::int64_t offset) { return recordBase_ + offset; };
  const std::string& name = location_.channelName;
  const PassportSnapshot& old = snapshot_;

  if (v.viewF) {
    for (std::size_t i = 0; i < kFloatFields.size(); ++i) {
      WriteFloatField(t, at(kFloatFields[i].offset), v.floats[i], kFloatFields[i].attribute);
    }
  }
  WriteByteField(t, at(field::Frq), v.frq, attr::Frq);
  // No selection has no code: the file keeps its own.
  // A code outside the list was shown as no selection; the log names the
  // byte the file held.
  if (v.nFrq >= 0) {
    WriteByteField(t, at(field::N_FRQ), static_cast<std::uint8_t>(v.nFrq), name + ".N_FRQ",
                   old.N_FRQ >= 0 ? static_cast<std::uint8_t>(old.N_FRQ) : loadedPeriodUnit_);
  }
  WriteFlagBit(t, at(field::Flags2), flag::OffAtStart, v.onOff, name + ".On_StartValue", old.OnOff);
  WriteFlagBit(t, at(field::Flags2), flag::Otrab, v.otrab, name + ".Otrab_StartValue", old.Otrab);
  WriteFlagBit(t, at(field::Flags2), flag::AB, v.ab, attr::AB);
  WriteFlagBit(t, at(field::Flags2), flag::EB, v.eb, attr::EB);
  WriteFlagBit(t, at(field::Flags2), flag::RB, v.rb, attr::RB);
  WriteFlagBit(t, at(field::Flags1), flag::MB, v.mb, attr::MB);
  if (!v.viewF) {
    WriteIntField(t, at(field::StartValue), v.startH, name + ".StartValue", old.StartValueH);
    WriteFlagBit(t, at(field::Flags1), flag::INV_CB, v.invCb, name + ".INV_CB", old.INV_CB);
    WriteMaskField(t, at(field::InversionMask), v.inversion, name + ".INV", old.InversionMask, missedBefore);
    WriteFlagBit(t, at(field::Flags1), flag::SET_CB, v.setCb, name + ".SET_CB", old.SET_CB);
    WriteMaskField(t, at(field::SetMask), v.set, name + ".SET", old.SetMask, missedBefore);
    WriteFlagBit(t, at(field::Flags1), flag::NSOV_CB, v.nsovCb, name + ".NSOV_CB", old.NSOV_CB);
    WriteMaskField(t, at(field::IncompatibilityMask), v.incompatibility, name + ".NSOV",
                   old.IncompatibilityMask, missedBefore);
  } else {
    WriteFloatField(t, at(field::StartValue), v.startF, name + ".StartValue", old.StartValueF);
    WriteFlagBit(t, at(field::Flags1), flag::DS_CB, v.dsCb, name + ".DS_CB", old.DS_CB);
    WriteFlagBit(t, at(field::Flags1), flag::AP_CB, v.apCb, name + ".AP_CB", old.AP_CB);
    WriteFlagBit(t, at(field::Flags1), flag::DP_CB, v.dpCb, name + ".DP_CB", old.DP_CB);
    WriteFlagBit(t, at(field::Flags1), flag::Z_CB, v.zCb, name + ".Z_CB", old.Z_CB);
    WriteFlagBit(t, at(field::Flags1), flag::KX_CB, v.kxCb, name + ".KX_CB", old.KX_CB);
  }
}

void ProjectPassport::SaveJournaled(std::vector<SaveTarget>& targets, const SaveValues& v,
                                    const AttributeTable& attributes) {
  if (location_.journal.empty()) throw std::logic_error("a save needs its journal's path");
  SaveJournal journal{location_.channelName, recordBase_, {}};
  const std::span<const field::Range> ranges =
      v.viewF ? std::span<const field::Range>(field::kSavedF) : std::span<const field::Range>(field::kSavedH);
  for (const SaveTarget& t : targets) {
    JournalFile entry{static_cast<char>(t.marker), t.path, {}};
    for (const field::Range& r : ranges) {
      JournalRange old{recordBase_ + r.offset, std::string(r.size, '\0')};
      if (t.file->ReadAt(old.offset, old.bytes.data(), r.size) != r.size) {
        throw FileError(FileOperation::Read, PathFromUtf8(t.path), EIO);  // shrank since its check
      }
      entry.ranges.push_back(std::move(old));
    }
    journal.files.push_back(std::move(entry));
  }
  // On the disk before the first byte of a project file is written.
  const std::unique_ptr<HeldJournal> held =
      journals_.Create(location_.journal, EncodeSaveJournal(journal));

  std::vector<std::unique_ptr<JournaledFile>> guarded;
  try {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      guarded.push_back(std::make_unique<JournaledFile>(*targets[i].file, journal.files[i].ranges));
      WriteFields(*guarded.back(), targets[i].marker, v, attributes, targets[i].missedBefore);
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
      for (std::size_t i = 0; i < guarded.size(); ++i) {
        if (guarded[i]->wrote()) {
          log_.LogChange(JournalLogLine(journal.files[i].marker, journal.channel, kRolledBack));
        }
      }
      try {
        held->Remove();
      } catch (...) {
        // The files hold their old bytes: a later rollback rewrites the same.
      }
    } else {
      // Left to the next start-up; till then a file may hold part of this save.
      for (const SaveTarget& t : targets) {
        (t.marker == FileMarker::Main ? mainMissedSave_ : secondMissedSave_) = true;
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
  try {
    held->Remove();
  } catch (const Error& e) {
    notifier_.Show(MessageKind::Error,
                   "Параметры сохранены, но журнал сохранения не удалён: " + std::string(e.what()) +
                       " При следующем запуске откажитесь от отката этого сохранения.");
  }
}

void ProjectPassport::RecoverInterruptedSave() {
  if (location_.journal.empty()) return;
  std::optional<SaveJournalStore::LeftOver> left;
  try {
    left = journals_.TakeLeftOver(location_.journal);
  } catch (const Error& e) {
    notifier_.Show(MessageKind::Error,
                   "Невозможно прочитать журнал незавершённого сохранения. " + std::string(e.what()));
    return;
  }
  if (!left) return;
  const auto finish = [&](const std::vector<JournalFile>& kept, const SaveJournal& journal) {
    try {
      if (kept.empty()) {
        left->journal->Remove();
      } else {
        SaveJournal rest = journal;
        rest.files = kept;
        left->journal->Rewrite(EncodeSaveJournal(rest));
      }
    } catch (const Error& e) {
      notifier_.Show(MessageKind::Error, e.what());
    }
  };
  std::optional<SaveJournal> journal = DecodeSaveJournal(left->bytes);
  // Cut short while it was written, when no project byte had been written yet.
  if (!journal) return finish({}, {});
  // Another channel's whose name has the same hash: not ours to judge.
  if (journal->channel != location_.channelName) return;
  if (journal->files.empty()) return finish({}, *journal);

  std::string question = "Сохранение параметров канала " + journal->channel +
                         " не было завершено. Запись канала в файлах проекта\n";
  for (const JournalFile& f : journal->files) question += f.path + "\n";
  question += "может быть изменена лишь частично. Вернуть её к состоянию до сохранения?";
  if (!notifier_.AskToGoOn(question)) {
    for (const JournalFile& f : journal->files) {
      log_.LogChange(JournalLogLine(f.marker, journal->channel, kNotRolledBack));
    }
    return finish({}, *journal);
  }

  std::string nameBytes;
  try {
    nameBytes = Utf8ToCp1251(journal->channel);
  } catch (const EncodingError&) {
    return finish({}, *journal);  // no save of such a name ever wrote a byte
  }
  std::vector<JournalFile> kept;  // to be tried again at the next start
  for (const JournalFile& f : journal->files) {
    OpenResult opened = files_.OpenForReadWrite(PathFromUtf8(f.path));
    if (!opened.file) {
      notifier_.Show(MessageKind::Error, "Невозможно открыть файл для записи! " + f.path + "(" +
                                             std::to_string(opened.osError) + ")");
      kept.push_back(f);
      continue;
    }
    try {
      bool fits = HoldsName(*opened.file, journal->recordBase, nameBytes);
      for (const JournalRange& r : f.ranges) {
        fits = fits && r.offset + static_cast<std::int64_t>(r.bytes.size()) <= opened.file->Size();
      }
      // The file is not the one the save wrote: its bytes there are not ours.
      if (!fits) {
        notifier_.Show(MessageKind::Error, "Канал " + journal->channel + " не находится в файле " +
                                               f.path +
                                               " на месте незавершённого сохранения! Файл не изменён.");
        continue;
      }
    } catch (const Error& e) {
      notifier_.Show(MessageKind::Error, e.what());
      kept.push_back(f);
      continue;
    }
    if (!RollBack(*opened.file, f)) {
      notifier_.Show(MessageKind::Error, "Невозможно восстановить запись канала " +
                                             journal->channel + " в файле " + f.path + "!");
      kept.push_back(f);
      continue;
    }
    log_.LogChange(JournalLogLine(f.marker, journal->channel, kRolledBack));
  }
  finish(kept, *journal);
}

}  // namespace chanspect
