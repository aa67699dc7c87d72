// On Windows MakePlatform picks the Win32 project files, the locked appender,
// the registry exchange store, the version resource, the COM client (without
// a simulator) and holds a single-threaded COM apartment while it lives.

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>

#include <filesystem>
#include <string_view>
#include <thread>

#include "adapters/odbc/odbc_archive_source.h"
#include "adapters/opcsim/simulated_gateway.h"
#include "adapters/platform.h"
#include "adapters/win32/append_whole_win32.h"
#include "adapters/win32/registry_exchange_store.h"
#include "adapters/win32/win32_project_file.h"
#include "adapters/win32/win32_save_journal.h"
#include "adapters/win32/win32_test_support.h"
#include "core/passport/settings.h"

namespace chanspect {
namespace {

using AppendFunction = bool (*)(const std::filesystem::path&, std::string_view) noexcept;

// What CoInitializeEx says on this thread now, undone again at once.
HRESULT ProbeMultithreaded() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr;
}

TEST(Win32Platform, PicksTheWindowsAdapters) {
  std::thread([] {
    {
      Platform platform = MakePlatform();
      EXPECT_NE(platform.threadSetup, nullptr);
      EXPECT_EQ(ProbeMultithreaded(), RPC_E_CHANGED_MODE);  // a single-threaded apartment

      EXPECT_NE(dynamic_cast<win32::Win32ProjectFileSystem*>(platform.projectFiles.get()),
                nullptr);
      EXPECT_NE(dynamic_cast<win32::Win32SaveJournalStore*>(platform.saveJournals.get()),
                nullptr);
      const auto* append = platform.appender.target<AppendFunction>();
      ASSERT_NE(append, nullptr);
      EXPECT_EQ(*append, &win32::AppendWholeWin32);

      const auto store = platform.exchangeStore();
      EXPECT_NE(dynamic_cast<win32::RegistryExchangeStore*>(store.get()), nullptr);
      const auto archive = platform.archiveSource();
      EXPECT_NE(dynamic_cast<OdbcArchiveSource*>(archive.get()), nullptr);

      const auto folder = test::ProgramFolder();
      EXPECT_EQ(platform.versionText(folder / "version_probe_resource.exe"), "1.2.3.0");
      EXPECT_EQ(platform.versionText(folder / "version_probe_none.exe"), "");

      // 0xRRGGBB from the scheme's 0x00BBGGRR; a scheme whose three parts
      // differ shows the order.
      const int element = COLOR_CAPTIONTEXT;
      const COLORREF original = GetSysColor(element);
      const COLORREF mixed = RGB(0x12, 0x34, 0x56);
      ASSERT_TRUE(SetSysColors(1, &element, &mixed));
      EXPECT_EQ(MakePlatform().captionTextRgb, 0x123456u);
      SetSysColors(1, &element, &original);

      Settings settings;
      const auto com = platform.opcServer(settings, "bin");
      EXPECT_EQ(dynamic_cast<SimulatedGateway*>(com.get()), nullptr);
      settings.opcSimulator = "opcsim.json";
      const auto simulated = platform.opcServer(settings, "bin");
      EXPECT_NE(dynamic_cast<SimulatedGateway*>(simulated.get()), nullptr);
    }
    EXPECT_EQ(ProbeMultithreaded(), S_OK);  // the apartment went with the platform
  }).join();
}

}  // namespace
}  // namespace chanspect
