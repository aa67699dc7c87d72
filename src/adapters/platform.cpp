/*
 * Chooses the concrete adapters and gathers them into a Platform. When the opcSimulator setting is
 * non-empty, the OPC server is the simulated gateway; otherwise it is the native one. The archive
 * is always ODBC with its default batch size and driver manager. MakePlatform calls the native
 * queries once, while the OPC server, exchange store, archive and version text are stored as
 * functions that are called later.
 */
#include "adapters/platform.h"

#include "adapters/native.h"
#include "adapters/odbc/odbc_archive_source.h"
#include "adapters/opcsim/simulated_gateway.h"
#include "core/passport/settings.h"

namespace chanspect {

std::unique_ptr<OpcServer> MakeOpcServer(const Settings& settings,
                                         const std::filesystem::path& executableDir) {
  // A relative setting is resolved against executableDir, so the same setting finds the file
  // wherever the program is started from.
  if (!settings.opcSimulator.empty()) {
    return std::make_unique<SimulatedGateway>(
        SimulatorStatePath(settings.opcSimulator, executableDir));
  }
  return native::MakeOpcServer();
}

std::unique_ptr<ArchiveSource> MakeArchiveSource() {
  return std::make_unique<OdbcArchiveSource>();
}

Platform MakePlatform() {
  Platform platform;
  platform.threadSetup = native::EnterUserInterfaceThread();
  platform.projectFiles = native::MakeProjectFileSystem();
  platform.saveJournals = native::MakeSaveJournalStore();
  platform.localDataFolder = native::LocalDataFolder();
  platform.hostName = native::HostName();
  platform.appender = native::Appender();
  // Stored uncalled, so each use builds a fresh object from the settings of that moment.
  platform.opcServer = MakeOpcServer;
  platform.exchangeStore = MakeExchangeStore;
  platform.archiveSource = MakeArchiveSource;
  platform.versionText = ExecutableVersionText;
  platform.captionTextRgb = native::CaptionTextRgb();
  return platform;
}

}  // namespace chanspect
