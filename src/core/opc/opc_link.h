#pragma once
// The OPC link's module state (attribute table, OpcOk, the server) and the
// operations on it: the session, reading and showing the 21 attributes, and
// writing the edited ones back. Failures are shown through the Notifier and
// reported by results; only bad input text throws (ConversionError).

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/opc/attribute_table.h"
#include "core/opc/opc_server.h"
#include "core/opc/read_back.h"
#include "core/passport/passport.h"

namespace chanspect {

class ChangeLog;
class Notifier;
class PassportView;

// The host to create the server on: empty (this computer) for an empty Host,
// "localhost" in any ASCII letter case or exactly "127.0.0.1"; otherwise the
// setting unchanged, blanks and all.
std::string OpcHostFor(const std::string& hostSetting);

// Throws the ConversionError of the first text ApplyAttributes would fail to
// convert (HL..DS and FRQ, in the order they are written). The project-file
// save runs it before its own writes, so bad input stops everything before
// anything is written.
void CheckApplyInput(const PassportInput& input);

class OpcLink {
 public:
  using Wait = std::function<void(std::chrono::milliseconds)>;
  static void Sleep(std::chrono::milliseconds duration);

  // `server` must outlive the link. `decimalSeparator` is the locale's, used
  // for every value shown or logged.
  // The link reads and writes `passport`, and shows it in `view`.
  OpcLink(OpcServer& server, Passport& passport, PassportView& view, Notifier& notifier,
          const ChangeLog& changeLog, std::string decimalSeparator, Wait wait = Sleep);

  // Item names := channel name + suffix. Throws EncodingError (naming the
  // channel) when code page 1251 cannot hold the name: such a name never
  // reaches the server.
  void SetItemNames(std::string_view channelName);

  // Opens the session and adds the 21 items; OpcOk tells whether all of it
  // succeeded. Any failure is shown and closes the window.
  void ConnectOpc(const std::string& hostSetting);
  bool AddAttributeItem(std::size_t index);
  // Removes the group and releases the server, when one is held.
  void DisconnectOpc();
  void TakeBaseline() noexcept { table_.TakeBaseline(); }

  // The value, or NoValueMark after showing the failure and closing the window.
  float ReadAttribute(std::size_t index);
  // Reads up to the first failure (which clears OpcOk), then shows all 21
  // entries.
  void RefreshAttributes();
  // The same without showing them or running onRefreshed: the caller does.
  void ReadAttributes();
  // Writes and logs the value when it differs from the baseline at 10
  // decimal places; false only when the server refused the write.
  bool WriteAttribute(std::size_t index, const OpcWriteValue& value);
  // Checks every input first (CheckApplyInput), then writes the changed
  // attributes while OpcOk holds, waits 1000 ms and refreshes. Each written
  // attribute that the server holds otherwise is then marked and logged.
  // `input` is the passport's values as read before the write. The caller
  // shows the passport. False when the server refused a write or a read.
  bool ApplyAttributes(const PassportInput& input);
  // The one warning about the last apply's read-back, when it found any.
  void ReportReadBack();

  // Before anything is written: bad input stops the action, and in view F
  // limits out of order are asked about. False when the user said no.
  bool ReadyToApply(const PassportInput& input);

  void ApplyToServer();  // "Применить (OPC)"
  void Refresh();    // "Обновить"

  // Run after every refresh, before the window shows what was read.
  std::function<void()> onRefreshed;

  // What the last apply's read-back found.
  const std::vector<ReadBackMismatch>& readBack() const noexcept { return readBack_; }
  AttributeTable& table() noexcept { return table_; }
  const AttributeTable& table() const noexcept { return table_; }
  bool opcOk() const noexcept { return opcOk_; }

 private:
  void ShowFailure(std::string_view text, std::string_view itemName = {});
  void MarkReadBack(const std::vector<ReadBackMismatch>& mismatches);

  OpcServer& server_;
  Passport& passport_;
  PassportView& view_;
  Notifier& notifier_;
  const ChangeLog& changeLog_;
  std::string separator_;
  Wait wait_;
  AttributeTable table_;
  bool opcOk_ = false;
  std::size_t readCount_ = 0;  // entries the last refresh read
  std::vector<WrittenValue> written_;
  std::vector<ReadBackMismatch> readBack_;
};

}  // namespace chanspect
