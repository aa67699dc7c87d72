/*
 * Implements the lock and atomic replacement used by the simulated gateway, with one branch for
 * Windows and one for other systems. On Windows the lock file is opened with every share mode and
 * a one-byte range at offset zero is locked with LockFileEx. Elsewhere flock takes the whole file
 * and retries when a signal interrupts it. Each destructor releases the lock by closing the handle
 * or descriptor. ReplaceAtomically returns an empty string on success, so callers test it for
 * emptiness.
 */
#include "adapters/opcsim/state_file_lock.h"

#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace chanspect::sim {

namespace {

// Gives the OS message followed by its number, as "message (5)"; Windows codes come from
// GetLastError, the others are errno values.
std::string OsErrorText(int code) {
#ifdef _WIN32
  return std::system_category().message(code) + " (" + std::to_string(code) + ")";
#else
  return std::generic_category().message(code) + " (" + std::to_string(code) + ")";
#endif
}

}  // namespace

#ifdef _WIN32

StateFileLock::StateFileLock(const std::filesystem::path& lockFile, Mode mode) {
  // OPEN_ALWAYS creates the lock file when it is missing, and the share flags let every copy open
  // it, so only LockFileEx makes a caller wait.
  HANDLE h = ::CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    throw std::runtime_error(OsErrorText(static_cast<int>(::GetLastError())));
  }
  OVERLAPPED whole{};
  const DWORD flags = mode == Mode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  // Every copy locks the same single byte at offset zero, which is enough to exclude them; flags
  // of 0 ask for a shared lock and block until it is granted.
  if (!::LockFileEx(h, flags, 0, 1, 0, &whole)) {
    // The code is taken before CloseHandle, which could overwrite the last error.
    const auto code = static_cast<int>(::GetLastError());
    ::CloseHandle(h);
    throw std::runtime_error(OsErrorText(code));
  }
  handle_ = h;
}

StateFileLock::~StateFileLock() {
  OVERLAPPED whole{};
  ::UnlockFileEx(static_cast<HANDLE>(handle_), 0, 1, 0, &whole);
  ::CloseHandle(static_cast<HANDLE>(handle_));
}

std::string ReplaceAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  return OsErrorText(static_cast<int>(::GetLastError()));
}

#else

StateFileLock::StateFileLock(const std::filesystem::path& lockFile, Mode mode) {
  // O_CLOEXEC keeps the descriptor out of child processes; 0666 is still narrowed by the umask.
  fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) throw std::runtime_error(OsErrorText(errno));
  // flock locks belong to the open file, so two gateways in one process
  // exclude each other just as two processes do.
  while (::flock(fd_, mode == Mode::Exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno == EINTR) continue;
    // Saved before close, which may change errno.
    const int code = errno;
    ::close(fd_);
    throw std::runtime_error(OsErrorText(code));
  }
}

// Closing the descriptor drops the flock lock.
StateFileLock::~StateFileLock() { ::close(fd_); }

std::string ReplaceAtomically(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  return ec ? OsErrorText(ec.value()) : std::string();
}

#endif

}  // namespace chanspect::sim
