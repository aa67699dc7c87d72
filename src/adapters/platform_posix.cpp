// The adapters of POSIX systems.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "adapters/exchange_file/exchange_store_file.h"
#include "adapters/native.h"
#include "adapters/platform.h"
#include "adapters/posix/posix_project_file.h"
#include "adapters/posix/posix_save_journal.h"
#include "core/common/paths.h"

namespace chanspect {

namespace {

// No OPC DA client here: the server can never be created.
class NoOpcServer final : public OpcServer {
 public:
  // Every call fails or returns nothing, so the core sees a server that is never created and
  // learns why from FailureDetail.
  bool CreateServer(const std::string&, const std::string&) override { return false; }
  bool AddGroup(const std::string&) override { return false; }
  std::optional<std::uint32_t> AddItem(const std::u16string&, std::uint32_t) override {
    return std::nullopt;
  }
  std::optional<double> ReadFromCache(std::uint32_t) override { return std::nullopt; }
  bool Write(std::uint32_t, const OpcWriteValue&) override { return false; }
  void RemoveGroup() override {}
  void ReleaseServer() override {}
  bool HasServer() const override { return false; }
  // The message, in the user's language, points to the "OpcSimulator" key of the [Options]
  // section, the only way to an OPC server in this build.
  std::string FailureDetail() const override {
    return "В этой сборке нет OPC-клиента; для работы с симулятором укажите его файл "
           "состояния в ключе \"OpcSimulator\" раздела [Options].";
  }
};

}  // namespace

namespace native {

// There is nothing to set up for the thread here; the null pointer is what Platform keeps.
std::shared_ptr<void> EnterUserInterfaceThread() { return nullptr; }

std::unique_ptr<ProjectFileSystem> MakeProjectFileSystem() {
  return std::make_unique<PosixProjectFileSystem>();
}

std::unique_ptr<SaveJournalStore> MakeSaveJournalStore() {
  return std::make_unique<PosixSaveJournalStore>();
}

ChangeLog::Appender Appender() { return AppendWhole; }

// XDG_DATA_HOME wins only when it is absolute, then HOME; a relative or missing value is skipped,
// and with neither the result is empty. For example, HOME=/home/op without XDG_DATA_HOME gives
// /home/op/.local/share/chanspect.
std::filesystem::path LocalDataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data == '/') return std::filesystem::path(data) / "chanspect";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') {
    return std::filesystem::path(home) / ".local" / "share" / "chanspect";
  }
  return {};
}

// The zeroed buffer is offered one byte short, so a truncated name still ends in a terminator; a
// failing call yields an empty name.
std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::unique_ptr<OpcServer> MakeOpcServer() { return std::make_unique<NoOpcServer>(); }

// No system colour scheme to ask: the standard scheme's white.
std::uint32_t CaptionTextRgb() { return 0xFFFFFF; }

}  // namespace native

std::unique_ptr<ExchangeStore> MakeExchangeStore() {
  return std::make_unique<FileExchangeStore>(DefaultExchangeDirectory());
}

}  // namespace chanspect
