#include "adapters/win32/win32_project_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace chanspect::win32 {
namespace {

// Very large single transfers fail on some network shares
// (ERROR_NO_SYSTEM_RESOURCES), and project files may live on one.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 26;

int LastError() {
  const DWORD error = GetLastError();
  // A failure that set no error still needs a number the user can report.
  return error != ERROR_SUCCESS ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

OVERLAPPED At(std::int64_t position) {
  OVERLAPPED at{};
  const auto offset = static_cast<std::uint64_t>(position);
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

class Win32ProjectFile final : public ProjectFile {
 public:
  Win32ProjectFile(std::filesystem::path path, HANDLE handle, bool writable)
      : path_(std::move(path)), handle_(handle), writable_(writable) {}
  ~Win32ProjectFile() override { Close(); }
  Win32ProjectFile(const Win32ProjectFile&) = delete;
  Win32ProjectFile& operator=(const Win32ProjectFile&) = delete;

  std::int64_t Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) throw FileError(FileOperation::Size, path_, LastError());
    return static_cast<std::int64_t>(size.QuadPart);
  }

  FileIdentity Identity() override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) {
      throw FileError(FileOperation::Size, path_, LastError());
    }
    return {static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
                                      info.nFileSizeLow),
            info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  }

  std::size_t ReadAt(std::int64_t position, char* buffer, std::size_t size) override {
    CheckPosition(position);
    std::size_t done = 0;
    while (done < size) {
      // On a handle opened without FILE_FLAG_OVERLAPPED the offsets in
      // OVERLAPPED make a positioned, synchronous read.
      OVERLAPPED at = At(position + static_cast<std::int64_t>(done));
      const auto chunk = static_cast<DWORD>(std::min(size - done, kMaxTransfer));
      DWORD got = 0;
      if (!ReadFile(handle_, buffer + done, chunk, &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        throw FileError(FileOperation::Read, path_, LastError());
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  void WriteAt(std::int64_t position, const char* bytes, std::size_t size) override {
    CheckPosition(position);
    std::size_t done = 0;
    while (done < size) {
      OVERLAPPED at = At(position + static_cast<std::int64_t>(done));
      const auto chunk = static_cast<DWORD>(std::min(size - done, kMaxTransfer));
      DWORD put = 0;
      if (!WriteFile(handle_, bytes + done, chunk, &put, &at))
        throw FileError(FileOperation::Write, path_, LastError());
      if (put == 0) throw FileError(FileOperation::Write, path_, ERROR_WRITE_FAULT);
      done += put;
    }
  }

  void Flush() override {
    // FlushFileBuffers needs write access, and a file opened for reading has
    // nothing of ours to flush.
    if (!writable_) return;
    if (!FlushFileBuffers(handle_)) throw FileError(FileOperation::Flush, path_, LastError());
  }

  void Close() noexcept override {
    // Null after closing, not INVALID_HANDLE_VALUE: that value is also the
    // pseudo-handle of the current process.
    if (handle_ != nullptr) {
      CloseHandle(handle_);
      handle_ = nullptr;
    }
  }

 private:
  void CheckPosition(std::int64_t position) const {
    // OVERLAPPED offsets are unsigned: a negative one would address the far end.
    if (position < 0) throw FileError(FileOperation::Position, path_, ERROR_NEGATIVE_SEEK);
  }

  std::filesystem::path path_;
  HANDLE handle_;
  bool writable_;
};

OpenResult Open(const std::filesystem::path& path, bool writable) {
  const DWORD access = GENERIC_READ | (writable ? GENERIC_WRITE : 0);
  // OPEN_EXISTING never creates; without FILE_FLAG_BACKUP_SEMANTICS a folder
  // does not open (ERROR_ACCESS_DENIED).
  const HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {nullptr, LastError()};
  return {std::make_unique<Win32ProjectFile>(path, handle, writable), 0};
}

}  // namespace

OpenResult Win32ProjectFileSystem::OpenForReading(const std::filesystem::path& path) {
  return Open(path, false);
}

OpenResult Win32ProjectFileSystem::OpenForReadWrite(const std::filesystem::path& path) {
  return Open(path, true);
}

}  // namespace chanspect::win32
