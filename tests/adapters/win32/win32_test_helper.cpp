// A second process for the multi-process tests. Waits for the named start
// event, then:
//   append <start> <file> <tag> <count>          lines through the change log's appender
//   copy <start> <key> <mutex> <tag> <count>     channels into the registry exchange store
// Exit code 0 when every step succeeded.

#include <windows.h>

#include <shellapi.h>

#include <exception>
#include <string>
#include <vector>

#include "adapters/win32/append_whole_win32.h"
#include "adapters/win32/registry_exchange_store.h"
#include "adapters/win32/wide_text.h"
#include "core/trend/exchange_store.h"

namespace {

using namespace chanspect;

int Append(const std::wstring& file, const std::string& tag, int count) {
  for (int i = 0; i < count; ++i) {
    // Lines of many lengths, so a torn write shows as a broken line.
    std::string line = tag + ":" + std::to_string(i) + ":" +
                       std::string(static_cast<std::size_t>(1 + (i * 37) % 300), tag[0]);
    line += "\r\n";
    if (!win32::AppendWholeWin32(file, line)) return 2;
  }
  return 0;
}

int Copy(const std::wstring& key, const std::wstring& mutex, const std::string& tag, int count) {
  win32::RegistryExchangeStore store(key, mutex);
  ExchangeChannel channel{tag, tag + "-name", tag + "-unt", -static_cast<double>(tag.size()),
                          static_cast<double>(tag.size()) * 100.0};
  for (int i = 0; i < count; ++i) {
    if (!store.Copy(channel)) return 2;
  }
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 3) return 10;
  std::vector<std::wstring> args(argv, argv + argc);
  LocalFree(argv);
  const HANDLE start = OpenEventW(SYNCHRONIZE, FALSE, args[2].c_str());
  if (start == nullptr || WaitForSingleObject(start, 30000) != WAIT_OBJECT_0) return 11;
  CloseHandle(start);
  try {
    if (args[1] == L"append" && argc == 6)
      return Append(args[3], win32::Narrow(args[4]), std::stoi(args[5]));
    if (args[1] == L"copy" && argc == 7)
      return Copy(args[3], args[4], win32::Narrow(args[5]), std::stoi(args[6]));
  } catch (const std::exception&) {
    return 3;
  }
  return 12;
}
