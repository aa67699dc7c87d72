// The adapters of Windows.

#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include "adapters/native.h"
#include "adapters/platform.h"
#include "adapters/win32/append_whole_win32.h"
#include "adapters/win32/com_apartment.h"
#include "adapters/win32/com_opc_server.h"
#include "adapters/win32/registry_exchange_store.h"
#include "adapters/win32/win32_project_file.h"
#include "adapters/win32/win32_save_journal.h"
#include "core/common/paths.h"

namespace chanspect {

namespace native {

// COM as a single-threaded apartment: the OPC client calls from this thread.
std::shared_ptr<void> EnterUserInterfaceThread() {
  // The shared pointer owns the apartment; COM is left when the last copy of it is released.
  return std::make_shared<win32::ComApartment>();
}

std::unique_ptr<ProjectFileSystem> MakeProjectFileSystem() {
  return std::make_unique<win32::Win32ProjectFileSystem>();
}

std::unique_ptr<SaveJournalStore> MakeSaveJournalStore() {
  return std::make_unique<win32::Win32SaveJournalStore>();
}

// The C runtime's append mode seeks and writes in two steps there.
ChangeLog::Appender Appender() { return win32::AppendWholeWin32; }

// The returned buffer is freed whether or not the call succeeded. On failure the path stays empty,
// meaning there is no local place for save journals.
std::filesystem::path LocalDataFolder() {
  PWSTR folder = nullptr;
  std::filesystem::path path;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder))) {
    path = std::filesystem::path(folder) / L"Chanspect";
  }
  CoTaskMemFree(folder);
  return path;
}

// On success `size` is the name's length without its terminator, so the wstring takes exactly the
// name. It reaches UTF-8 through the path conversion.
std::string HostName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size)) return {};
  return PathToUtf8(std::filesystem::path(std::wstring(name, size)));
}

std::unique_ptr<OpcServer> MakeOpcServer() { return MakeComOpcServer(); }

// Reorders the bytes into 0xRRGGBB: a COLORREF of 0x00FF8000 (blue FF, green 80, red 00) becomes
// 0x0080FF.
std::uint32_t CaptionTextRgb() {
  const COLORREF colour = GetSysColor(COLOR_CAPTIONTEXT);  // 0x00BBGGRR
  return (static_cast<std::uint32_t>(GetRValue(colour)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(colour)) << 8) | GetBValue(colour);
}

}  // namespace native

// The exchange values live under a registry key rather than in a file.
std::unique_ptr<ExchangeStore> MakeExchangeStore() {
  return std::make_unique<win32::RegistryExchangeStore>();
}

}  // namespace chanspect
