#pragma once
// The real file and journal adapters of the platform the tests run on, and the error
// numbers each adapter reports: errno values from the C library and POSIX,
// GetLastError() values from Windows.

#include <cerrno>

#include "support/std_project_file.h"

#ifdef _WIN32
#include <winerror.h>

#include "adapters/win32/win32_project_file.h"
#include "adapters/win32/win32_save_journal.h"
#elif defined(CHANSPECT_HAVE_POSIX_FILES)
#include "adapters/posix/posix_project_file.h"
#include "adapters/posix/posix_save_journal.h"
#endif

namespace chanspect::test {

#ifdef _WIN32
using RealFileSystem = win32::Win32ProjectFileSystem;
using RealJournalStore = win32::Win32SaveJournalStore;
#elif defined(CHANSPECT_HAVE_POSIX_FILES)
using RealFileSystem = PosixProjectFileSystem;
using RealJournalStore = PosixSaveJournalStore;
#else
using RealFileSystem = StdProjectFileSystem;
#endif

template <typename Files>
struct OsErrors {
  static constexpr int kNotFound = ENOENT;
  static constexpr int kAccessDenied = EACCES;
};

#ifdef _WIN32
template <>
struct OsErrors<win32::Win32ProjectFileSystem> {
  static constexpr int kNotFound = ERROR_FILE_NOT_FOUND;
  static constexpr int kAccessDenied = ERROR_ACCESS_DENIED;
};
#endif

// Whether a file made read-only with std::filesystem::permissions refuses
// writing here. Not for root on POSIX, nor under Wine run by root (Wine keeps
// the read-only attribute in the mode bits, which root passes).
bool ReadOnlyRefusesWriting();

}  // namespace chanspect::test
