#include "adapters/win32/append_whole_win32.h"

#include <windows.h>

#include <limits>

namespace chanspect::win32 {

namespace {

// The turn-taking lock: one byte at 2^62, where no log will ever reach.
constexpr DWORD kLockOffsetHigh = 0x40000000;

HANDLE OpenForAppend(const std::filesystem::path& path, DWORD access) {
  // Other copies may read, append to, rename or delete the log meanwhile.
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool AppendWholeWin32(const std::filesystem::path& path, std::string_view bytes) noexcept {
  if (bytes.size() > std::numeric_limits<DWORD>::max()) return false;
  // Locking needs read or write access; FILE_WRITE_DATA would let writes go
  // anywhere, so read access it is, when the file grants it.
  bool lockable = true;
  HANDLE file = OpenForAppend(path, FILE_APPEND_DATA | GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    lockable = false;
    file = OpenForAppend(path, FILE_APPEND_DATA);
  }
  if (file == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED range{};
  range.OffsetHigh = kLockOffsetHigh;
  const bool locked = lockable && LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range);
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  if (locked) UnlockFileEx(file, 0, 1, 0, &range);
  const BOOL closed = CloseHandle(file);
  return ok && closed && written == bytes.size();
}

}  // namespace chanspect::win32
