#pragma once
// This platform's adapters behind the core's ports, picked in one place.
// Windows: Win32 project files and save journal, the locked change-log
// appender, the COM OPC client, the registry exchange store and the version
// resource. Elsewhere: POSIX project files and save journal, the one-write
// appender, no OPC client, the exchange file and the build's version. The
// simulated gateway serves on both when the settings name its state file;
// the archive is read over ODBC on both.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "adapters/executable_version.h"
#include "core/opc/opc_server.h"
#include "core/passport/change_log.h"
#include "core/project/project_file.h"
#include "core/project/save_journal.h"
#include "core/trend/archive_source.h"
#include "core/trend/exchange_store.h"

namespace chanspect {

struct Settings;

// "OpcSimulator" set: the simulated gateway on its state file (relative to
// `executableDir` unless absolute), on any platform. Otherwise the COM client
// on Windows, else an adapter that cannot create the server.
std::unique_ptr<OpcServer> MakeOpcServer(const Settings& settings,
                                         const std::filesystem::path& executableDir);

// The registry key on Windows, the file under the user's configuration
// folder elsewhere.
std::unique_ptr<ExchangeStore> MakeExchangeStore();

// The archive through this platform's ODBC driver manager. The connection
// string is the core's (ArchiveConnectionString: "ArchiveConnection" when set).
std::unique_ptr<ArchiveSource> MakeArchiveSource();

struct Platform {
  // What the user-interface thread needs for the whole run (COM on Windows).
  // First member, so it is released after everything made through the others.
  std::shared_ptr<void> threadSetup;
  std::unique_ptr<ProjectFileSystem> projectFiles;
  std::unique_ptr<SaveJournalStore> saveJournals;
  // The last place of a save journal (SaveJournalPlaces): the user's local
  // application data folder, "Chanspect" in it; empty when there is none.
  std::filesystem::path localDataFolder;
  std::string hostName;  // kept in a save journal
  ChangeLog::Appender appender;
  OpcServerFactory opcServer;
  std::function<std::unique_ptr<ExchangeStore>()> exchangeStore;
  std::function<std::unique_ptr<ArchiveSource>()> archiveSource;
  std::function<std::string(const std::filesystem::path& executable)> versionText;
  // 0xRRGGBB; the passport paints its edits and bars in it.
  std::uint32_t captionTextRgb = 0xFFFFFF;
};

// Call on the user-interface thread before the first window, and keep the
// result until the windows and every object made through it are gone.
Platform MakePlatform();

}  // namespace chanspect
