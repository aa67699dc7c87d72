/*
 * Runs one OPC session for the channel. ConnectOpc creates the server, the group and one item per
 * attribute. ReadAttributes fills the table and the passport from the server's cache.
 * ApplyToServer writes the changed values, waits, reads them back and reports what the server
 * holds differently. opcOk_ is shared by all steps: each step sets it, and a failure stops the
 * loops that follow.
 */
#include "core/opc/opc_link.h"

#include <array>
#include <thread>
#include <utility>

#include "core/common/cp1251.h"
#include "core/common/errors.h"
#include "core/common/round10.h"
#include "core/common/value_text.h"
#include "core/opc/limit_check.h"
#include "core/passport/change_log.h"
#include "core/passport/notifier.h"
#include "core/passport/passport_view.h"

namespace chanspect {

namespace {

constexpr std::string_view kNoServer = "Невозможно создать соединение с OPC-сервером!";
constexpr std::string_view kNoGroup = "Невозможно создать группу";
constexpr std::string_view kNoItem = "Невозможно создать соединение с каналом!";
constexpr std::string_view kNoRead = "Невозможно получить данные канала!";
constexpr std::string_view kNoWrite = "Невозможно записать данные в канал!";
constexpr std::string_view kApplied = "Параметры канала успешно переданы OPC-серверу!";

constexpr std::chrono::milliseconds kSettleTime{1000};

// The numeric attributes in the order they are written.
consteval std::size_t CountFlagsApplied() {
  std::size_t n = 0;
  for (std::size_t row : kApplyOrder) n += IsFlagAttribute(row) ? 1u : 0u;
  return n;
}
constexpr std::size_t kFlagsApplied = CountFlagsApplied();
template <std::size_t count>
consteval std::array<std::size_t, count> ApplyRows(std::size_t from) {
  std::array<std::size_t, count> rows{};
  for (std::size_t i = 0; i < count; ++i) rows[i] = kApplyOrder[from + i];
  return rows;
}
// kApplyOrder must list the flag attributes last: its last kFlagsApplied rows become kFlagOrder,
// and the rows before them become kNumericOrder.
constexpr auto kNumericOrder = ApplyRows<kApplyOrder.size() - kFlagsApplied>(0);
constexpr auto kFlagOrder = ApplyRows<kFlagsApplied>(kApplyOrder.size() - kFlagsApplied);


}  // namespace

std::string OpcHostFor(const std::string& hostSetting) {
  if (hostSetting.empty() || hostSetting == "127.0.0.1") return {};
  std::string lower = hostSetting;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower == "localhost") return {};
  return hostSetting;
}

void CheckApplyInput(const PassportInput& input) {
  // get() converts the text and throws on a bad one; only the throw matters here. Flags are not in
  // kNumericOrder, so they are not checked.
  for (const std::size_t row : kNumericOrder) (void)input.numbers[row].get();
}

void OpcLink::Sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

OpcLink::OpcLink(OpcServer& server, Passport& passport, PassportView& view, Notifier& notifier,
                 const ChangeLog& changeLog, std::string decimalSeparator, Wait wait)
    : server_(server),
      passport_(passport),
      view_(view),
      notifier_(notifier),
      changeLog_(changeLog),
      separator_(std::move(decimalSeparator)),
      wait_(wait ? std::move(wait) : Wait(Sleep)) {}

void OpcLink::SetItemNames(std::string_view channelName) {
  // The name is converted only to test that code page 1251 can hold it; the result is dropped, and
  // the table keeps the UTF-8 name.
  try {
    (void)Utf8ToCp1251(channelName);
  } catch (const EncodingError& e) {
    throw EncodingError("Имя канала " + QuoteForMessage(std::string(channelName)) +
                        " нельзя передать OPC-серверу: " + e.what());
  }
  table_.SetItemNames(channelName);
}

void OpcLink::ShowFailure(std::string_view text, std::string_view itemName) {
  std::string message(text);
  if (!itemName.empty()) {
    // The item name goes on its own line in quotes after the step's message. The adapter's detail,
    // when there is one, follows after a blank line.
    message += "\n\r\"";
    message += itemName;
    message += '"';
  }
  const std::string detail = server_.FailureDetail();
  if (!detail.empty()) message += "\n\n" + detail;
  notifier_.Show(MessageKind::Error, message);
}

void OpcLink::ConnectOpc(const std::string& hostSetting) {
  // opcOk_ is reset first so that a reconnect after a failure can succeed. Every failure path
  // below clears it and asks the view to close.
  opcOk_ = true;
  if (!server_.CreateServer(kOpcProgId, OpcHostFor(hostSetting))) {
    ShowFailure(kNoServer);
    opcOk_ = false;
    view_.RequestClose();
    return;
  }
  if (!server_.AddGroup(kOpcGroupName)) {
    ShowFailure(kNoGroup);
    opcOk_ = false;
    view_.RequestClose();
    return;
  }
  for (std::size_t i = 0; i < kAttributeCount; ++i) {
    // Stops at the first item the server refuses. AddAttributeItem has already removed the group
    // by then, so the remaining items are never added.
    opcOk_ = AddAttributeItem(i);
    if (!opcOk_) return;
  }
}

bool OpcLink::AddAttributeItem(std::size_t index) {
  AttributeEntry& entry = table_[index];
  const auto handle = server_.AddItem(Utf8ToUtf16(entry.itemName), static_cast<std::uint32_t>(index));
  if (handle) {
    entry.serverHandle = *handle;
    return true;
  }
  ShowFailure(kNoItem, entry.itemName);
  server_.RemoveGroup();
  view_.RequestClose();
  return false;
}

void OpcLink::DisconnectOpc() {
  if (!server_.HasServer()) return;
  server_.RemoveGroup();
  server_.ReleaseServer();
}

float OpcLink::ReadAttribute(std::size_t index) {
  const AttributeEntry& entry = table_[index];
  if (const auto value = server_.ReadFromCache(entry.serverHandle)) {
    return static_cast<float>(*value);
  }
  ShowFailure(kNoRead, entry.itemName);
  view_.RequestClose();
  return NoValueMark();
}

void OpcLink::RefreshAttributes() {
  ReadAttributes();
  if (onRefreshed) onRefreshed();
  view_.Show(passport_);
}

void OpcLink::ReadAttributes() {
  // readCount_ counts the entries read before a failure. Entries after that failure keep their
  // previous values, which the second loop still puts into the passport.
  readCount_ = 0;
  for (std::size_t i = 0; i < kAttributeCount; ++i) {
    const float value = ReadAttribute(i);
    if (IsNoValueMark(value)) {
      opcOk_ = false;
      break;
    }
    table_[i].current = value;
    readCount_ = i + 1;
  }
  for (std::size_t i = 0; i < kAttributeCount; ++i) {
    const float value = table_[i].current;
    if (IsFlagAttribute(i)) {
      // A flag shows as checked for any value above zero. Other values become text through
      // FormatValue, widened exactly from float.
      passport_.values.Checked(i) = value > 0.0f;
    } else {
      passport_.values.Text(i) = FormatValue(static_cast<double>(value), separator_);
    }
  }
  passport_.trendAvailable = table_[attr::AB].current > 0.0f;
}

bool OpcLink::WriteAttribute(std::size_t index, const OpcWriteValue& value) {
  const AttributeEntry& entry = table_[index];
  const double number =
      value.kind == OpcWriteValue::Kind::R8 ? value.r8 : static_cast<double>(value.i4);
  const auto baseline = static_cast<double>(entry.baseline);
  // A value equal to the baseline at 10 decimal places counts as success without being sent, so it
  // is neither logged nor checked on read-back.
  if (Round10Equal(baseline, number)) return true;
  if (!server_.Write(entry.serverHandle, value)) {
    ShowFailure(kNoWrite, entry.itemName);
    return false;
  }
  // Only values actually sent are recorded, so the read-back compares just these.
  written_.push_back({index, number});
  changeLog_.LogChange(ChangeEntry(kOpcLogTag, entry.itemName, FormatValue(baseline, separator_),
                                   FormatValue(number, separator_)));
  return true;
}

bool OpcLink::ApplyAttributes(const PassportInput& input) {
  // All texts first: a bad one must stop the action before any write.
  CheckApplyInput(input);
  opcOk_ = true;
  written_.clear();
  // Numbers go first, then flags. A refused write ends both loops, but the wait and the read still
  // run, so the window shows what the server now holds.
  for (std::size_t i = 0; i < kNumericOrder.size() && opcOk_; ++i) {
    opcOk_ = WriteAttribute(kNumericOrder[i], OpcWriteValue::Real(input.numbers[kNumericOrder[i]].value));
  }
  for (std::size_t i = 0; i < kFlagOrder.size() && opcOk_; ++i) {
    opcOk_ = WriteAttribute(kFlagOrder[i], OpcWriteValue::Int(passport_.values.Checked(kFlagOrder[i]) ? 1 : 0));
  }
  // The server takes the written values into its cache before they are read back.
  wait_(kSettleTime);
  ReadAttributes();

  // Compares what was written with the table just read, passing how many entries that read
  // reached.
  readBack_ = FindReadBackMismatches(written_, table_, readCount_);
  for (const ReadBackMismatch& m : readBack_) {
    changeLog_.LogChange(ReadBackLogEntry(m, table_[m.attribute].itemName, separator_));
  }
  MarkReadBack(readBack_);
  return opcOk_;
}

void OpcLink::MarkReadBack(const std::vector<ReadBackMismatch>& mismatches) {
  // All notes are cleared first, so a field that this apply set correctly loses its old mark.
  for (std::string& note : passport_.serverNotes) note.clear();
  for (const ReadBackMismatch& m : mismatches) {
    passport_.serverNotes[m.attribute] = ReadBackNote(m, separator_);
  }
}

void OpcLink::ReportReadBack() {
  if (!readBack_.empty()) notifier_.Show(MessageKind::Warning, ReadBackWarning(readBack_, separator_));
}

bool OpcLink::ReadyToApply(const PassportInput& input) {
  CheckApplyInput(input);
  return ConfirmLimits(passport_, input, notifier_, separator_);
}

void OpcLink::ApplyToServer() {
  TakeEdits(passport_, view_);
  const PassportInput input = ReadInput(passport_.values, separator_);
  // TakeEdits and ReadInput come first so that the check and the writes see the same texts. A bad
  // text throws out of here before anything is written.
  if (!ReadyToApply(input)) return;
  ApplyAttributes(input);
  // The baseline is taken after the read-back, so the next apply compares against what the server
  // now holds, even after a failed write.
  TakeBaseline();
  if (onRefreshed) onRefreshed();
  view_.Show(passport_);
  if (opcOk_) notifier_.Show(MessageKind::Information, kApplied);
  // The last word: what the server did not take as written.
  ReportReadBack();
}

void OpcLink::Refresh() {
  TakeEdits(passport_, view_);
  // ReadAttributes overwrites the passport's values, so edits taken just before are replaced by
  // the server's values, and the new baseline matches what is shown.
  ReadAttributes();
  if (onRefreshed) onRefreshed();
  TakeBaseline();
  // A new reading: the marks of the last write no longer apply.
  readBack_.clear();
  MarkReadBack(readBack_);
  view_.Show(passport_);
}

}  // namespace chanspect
