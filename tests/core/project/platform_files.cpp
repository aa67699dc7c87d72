/*
 * Finds out whether a read-only file really refuses writes on this platform, so tests that rely on
 * it can skip. On Windows it asks once, using a temporary owner-read-only file and a CreateFileW
 * for writing. On POSIX it assumes refusal unless the process runs as root.
 */
#include "platform_files.h"

#include <filesystem>
#include <system_error>

#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(CHANSPECT_HAVE_POSIX_FILES)
#include <unistd.h>
#endif

namespace chanspect::test {

bool ReadOnlyRefusesWriting() {
#ifdef _WIN32
  // Asked of the system directly, not of an adapter under test.
  static const bool refuses = [] {
    TempDir dir;
    const auto path = dir / "probe.dat";
    WriteBytes(path, "x");
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool refused = h == INVALID_HANDLE_VALUE;
    if (!refused) CloseHandle(h);
    std::error_code ec;
    // Write permission is given back so that TempDir can delete the probe.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    return refused;
  }();
  return refuses;
#elif defined(CHANSPECT_HAVE_POSIX_FILES)
  return ::geteuid() != 0;
#else
  return false;
#endif
}

}  // namespace chanspect::test
