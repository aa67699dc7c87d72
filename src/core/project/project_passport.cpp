#include "core/project/project_passport.h"

#include <array>
#include <cmath>
#include <optional>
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
                                 ProjectFileSystem& files, std::string decimalSeparator)
    : view_(view),
      notifier_(notifier),
      log_(log),
      files_(files),
      decimalSeparator_(std::move(decimalSeparator)) {}

void ProjectPassport::LoadPassport(const ProjectLocation& location) {
  location_ = location;
  recordBase_ = kNoRecord;
  loaded_ = false;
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
  std::vector<std::string> written;
  std::vector<std::string> missed;
  const auto saveTo = [&](const std::string& path, FileMarker marker, bool& missedBefore) {
    if (path.empty()) return;
    const bool ok = Save(path, marker, values, attributes, missedBefore);
    missedBefore = !ok;
    (ok ? written : missed).push_back(path);
  };
  saveTo(location_.mainProject, FileMarker::Main, mainMissedSave_);
  saveTo(location_.secondProject, FileMarker::Second, secondMissedSave_);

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
  (void)Save(path, marker, CollectSaveValues(), attributes, false);
}

bool ProjectPassport::HoldsChannelName(ProjectFile& file) const {
  std::string bytes(nameBytes_.size() + 1, '\0');  // past the end reads as 0
  (void)file.ReadAt(recordBase_, bytes.data(), bytes.size());
  return std::string_view(bytes).substr(0, nameBytes_.size()) == nameBytes_ &&
         !ContinuesChannelName(static_cast<unsigned char>(bytes.back()));
}

bool ProjectPassport::Save(const std::string& path, FileMarker marker, const SaveValues& v,
                           const AttributeTable& attributes, bool missedBefore) {
  OpenResult opened = files_.OpenForReadWrite(PathFromUtf8(path));
  if (!opened.file) {
    notifier_.Show(MessageKind::Error, "Невозможно открыть файл для записи! " + path + "(" +
                                           std::to_string(opened.osError) + ")");
    return false;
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
    return false;
  }

  // A record cut short by the end of the file would make the file grow: a
  // file gets every byte of the save or none.
  const std::int64_t end = recordBase_ + (v.viewF ? field::SavedEndF : field::SavedEndH);
  if (recordBase_ + field::Flags2 < 0 || end > file.Size()) {
    notifier_.Show(MessageKind::Error, "Запись канала " + location_.channelName + " в файле " +
                                           path + " обрывается концом файла! Файл не изменён.");
    return false;
  }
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
  // On the disk before the user is told the save succeeded.
  file.Flush();
  file.Close();
  return true;
}

}  // namespace chanspect
