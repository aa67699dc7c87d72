/*
 * Opens project files by path and wraps each descriptor in a ProjectFile that reads and writes at
 * explicit 64-bit offsets, so no shared file position is involved. Both opening modes go through
 * Open, which retries interrupted calls and rejects folders. The file object then owns the
 * descriptor until Close or destruction. Failures become a FileError carrying the operation, the
 * path and errno; when opening, they become the error number in OpenResult.
 */
#include "adapters/posix/posix_project_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace chanspect {
namespace {

static_assert(sizeof(off_t) >= 8, "files of 2 GiB and more need a 64-bit off_t");

class PosixProjectFile final : public ProjectFile {
 public:
  PosixProjectFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixProjectFile() override { Close(); }
  PosixProjectFile(const PosixProjectFile&) = delete;
  PosixProjectFile& operator=(const PosixProjectFile&) = delete;

  std::int64_t Size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw FileError(FileOperation::Size, path_, errno);
    return static_cast<std::int64_t>(st.st_size);
  }

  // Device and inode number together name the file whatever path it was reached by, next to its
  // current size.
  FileIdentity Identity() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw FileError(FileOperation::Size, path_, errno);
    return {static_cast<std::int64_t>(st.st_size), static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino)};
  }

  // Loops over short and interrupted reads. It returns fewer than `size` bytes only when the end
  // of the file comes first: asking for 100 bytes at position 950 of a 1000-byte file gives 50.
  std::size_t ReadAt(std::int64_t position, char* buffer, std::size_t size) override {
    if (position < 0) throw FileError(FileOperation::Position, path_, EINVAL);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = ::pread(fd_, buffer + done, size - done,
                                  static_cast<off_t>(position) + static_cast<off_t>(done));
      if (got < 0) {
        if (errno == EINTR) continue;
        throw FileError(FileOperation::Read, path_, errno);
      }
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  // Unlike ReadAt, either all `size` bytes are written or an exception is thrown. A position past
  // the end extends the file.
  void WriteAt(std::int64_t position, const char* bytes, std::size_t size) override {
    if (position < 0) throw FileError(FileOperation::Position, path_, EINVAL);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t put = ::pwrite(fd_, bytes + done, size - done,
                                   static_cast<off_t>(position) + static_cast<off_t>(done));
      if (put < 0) {
        if (errno == EINTR) continue;
        throw FileError(FileOperation::Write, path_, errno);
      }
      done += static_cast<std::size_t>(put);
    }
  }

  void Flush() override {
    if (::fsync(fd_) != 0) throw FileError(FileOperation::Flush, path_, errno);
  }

  // A second call does nothing, since fd_ becomes -1. Errors from close are ignored, so the
  // destructor cannot throw.
  void Close() noexcept override {
    if (fd_ >= 0) {
      (void)::close(fd_);
      fd_ = -1;
    }
  }

 private:
  std::filesystem::path path_;
  int fd_;
};

OpenResult Open(const std::filesystem::path& path, int flags) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {nullptr, errno};
  // A folder opens for reading on POSIX; as a project file it is an error.
  struct stat st {};
  // If fstat fails, st stays zeroed, so S_ISDIR is false and the errno from fstat is reported.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    (void)::close(fd);
    return {nullptr, error};
  }
  return {std::make_unique<PosixProjectFile>(path, fd), 0};
}

}  // namespace

OpenResult PosixProjectFileSystem::OpenForReading(const std::filesystem::path& path) {
  return Open(path, O_RDONLY);
}

OpenResult PosixProjectFileSystem::OpenForReadWrite(const std::filesystem::path& path) {
  return Open(path, O_RDWR);
}

}  // namespace chanspect
