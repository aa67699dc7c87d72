#pragma once
// The port through which the project subsystem reads and patches project
// files and the units list. Adapters: PosixProjectFileSystem (Linux and other
// POSIX systems) and win32::Win32ProjectFileSystem (CreateFileW with
// FILE_SHARE_READ | FILE_SHARE_WRITE, GetLastError, FlushFileBuffers) in
// chanspect_win32; the tests add one over the standard library alone
// (tests/support).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/common/errors.h"

namespace chanspect {

// What tells one file from another beyond its path: the device and inode
// (POSIX) or the volume serial and file index (Windows); zero where the
// platform offers neither.
struct FileIdentity {
  std::int64_t size = 0;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// One open file, addressed in bytes by 64-bit positions. Every failing call
// throws IoError carrying the operating system's error number.
class ProjectFile {
 public:
  virtual ~ProjectFile() = default;

  virtual std::int64_t Size() = 0;
  // Up to `size` bytes from `position`; fewer only where the file ends. A
  // negative position fails like any positioning before the file's start.
  virtual std::size_t ReadAt(std::int64_t position, char* buffer, std::size_t size) = 0;
  // All `size` bytes at `position`, or an IoError.
  virtual void WriteAt(std::int64_t position, const char* bytes, std::size_t size) = 0;
  // Written bytes reach the disk (or as far as the adapter can take them).
  virtual void Flush() = 0;
  // Size and, where the platform has them, volume and index.
  virtual FileIdentity Identity() { return {Size(), 0, 0}; }
  // Idempotent and silent; the destructor closes too.
  virtual void Close() noexcept = 0;
};

struct [[nodiscard]] OpenResult {
  std::unique_ptr<ProjectFile> file;  // empty when the open failed
  int osError = 0;                    // the operating system's error number then
};

// Opens existing files only, never creates one, and leaves reading and
// writing open to other processes.
class ProjectFileSystem {
 public:
  virtual ~ProjectFileSystem() = default;
  virtual OpenResult OpenForReading(const std::filesystem::path& path) = 0;
  virtual OpenResult OpenForReadWrite(const std::filesystem::path& path) = 0;
};

enum class FileOperation { Open, Size, Position, Read, Write, Flush };

// The error every adapter raises: the operation, the file and the number.
IoError FileError(FileOperation operation, const std::filesystem::path& path, int osError);

}  // namespace chanspect
