// On POSIX systems MakePlatform picks the POSIX project files and save
// journal, the one-write appender, the exchange file, the build's version
// and (without a simulator) an OPC adapter that cannot create the server;
// the archive over ODBC.

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "adapters/exchange_file/exchange_store_file.h"
#include "adapters/odbc/odbc_archive_source.h"
#include "adapters/opcsim/simulated_gateway.h"
#include "adapters/platform.h"
#include "adapters/posix/posix_project_file.h"
#include "adapters/posix/posix_save_journal.h"
#include "core/common/paths.h"
#include "core/passport/settings.h"

namespace chanspect {
namespace {

using AppendFunction = bool (*)(const std::filesystem::path&, std::string_view) noexcept;

TEST(PosixPlatform, PicksThePosixAdapters) {
  Platform platform = MakePlatform();
  EXPECT_EQ(platform.threadSetup, nullptr);
  EXPECT_NE(dynamic_cast<PosixProjectFileSystem*>(platform.projectFiles.get()), nullptr);
  EXPECT_NE(dynamic_cast<PosixSaveJournalStore*>(platform.saveJournals.get()), nullptr);
  const auto* append = platform.appender.target<AppendFunction>();
  ASSERT_NE(append, nullptr);
  EXPECT_EQ(*append, &AppendWhole);

  const auto store = platform.exchangeStore();
  EXPECT_NE(dynamic_cast<FileExchangeStore*>(store.get()), nullptr);
  EXPECT_EQ(platform.versionText("any/program"), "1.2.3.0");
  const auto archive = platform.archiveSource();
  EXPECT_NE(dynamic_cast<OdbcArchiveSource*>(archive.get()), nullptr);
  EXPECT_EQ(platform.captionTextRgb, 0xFFFFFFu);  // no scheme to ask: the standard white
}

TEST(PosixPlatform, OpcServerFollowsTheSimulatorSetting) {
  Platform platform = MakePlatform();
  Settings settings;
  const auto none = platform.opcServer(settings, "bin");
  EXPECT_EQ(dynamic_cast<SimulatedGateway*>(none.get()), nullptr);
  EXPECT_FALSE(none->CreateServer(kOpcProgId, ""));

  settings.opcSimulator = "opcsim.json";
  const auto simulated = platform.opcServer(settings, "bin");
  const auto* gateway = dynamic_cast<SimulatedGateway*>(simulated.get());
  ASSERT_NE(gateway, nullptr);
  EXPECT_EQ(gateway->stateFile(), std::filesystem::path("bin") / "opcsim.json");
}

}  // namespace
}  // namespace chanspect
