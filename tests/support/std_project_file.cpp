#include "support/std_project_file.h"

#include <cerrno>
#include <fstream>
#include <ios>
#include <system_error>
#include <utility>

namespace chanspect {
namespace {

static_assert(sizeof(std::streamoff) >= 8, "files of 2 GiB and more need 64-bit stream offsets");

// errno after a failed call; a library that failed without setting it still
// gets a number the user can report.
int LastError() { return errno != 0 ? errno : EIO; }

class StdProjectFile final : public ProjectFile {
 public:
  explicit StdProjectFile(std::filesystem::path path) : path_(std::move(path)) {
    // Unbuffered: every read and write goes to the file at once, and a
    // positioned access costs one seek and one transfer.
    buffer_.pubsetbuf(nullptr, 0);
  }
  ~StdProjectFile() override { Close(); }

  int Open(std::ios::openmode mode) {
    errno = 0;
    return buffer_.open(path_, mode | std::ios::binary) != nullptr ? 0 : LastError();
  }

  std::int64_t Size() override {
    errno = 0;
    const std::streampos end = buffer_.pubseekoff(0, std::ios::end);
    if (end == std::streampos(std::streamoff(-1)))
      throw FileError(FileOperation::Size, path_, LastError());
    return static_cast<std::int64_t>(std::streamoff(end));
  }

  std::size_t ReadAt(std::int64_t position, char* buffer, std::size_t size) override {
    Seek(position);
    std::size_t done = 0;
    try {
      while (done < size) {
        const std::streamsize got =
            buffer_.sgetn(buffer + done, static_cast<std::streamsize>(size - done));
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
      }
    } catch (const std::ios_base::failure& e) {
      // libstdc++ reports a failed read(2) this way, with errno in the code.
      throw FileError(FileOperation::Read, path_,
                      e.code().value() != 0 ? e.code().value() : LastError());
    }
    return done;
  }

  void WriteAt(std::int64_t position, const char* bytes, std::size_t size) override {
    Seek(position);
    errno = 0;
    const std::streamsize put = buffer_.sputn(bytes, static_cast<std::streamsize>(size));
    if (put != static_cast<std::streamsize>(size))
      throw FileError(FileOperation::Write, path_, LastError());
  }

  void Flush() override {
    errno = 0;
    if (buffer_.pubsync() != 0) throw FileError(FileOperation::Flush, path_, LastError());
  }

  void Close() noexcept override {
    try {
      if (buffer_.is_open()) buffer_.close();
    } catch (...) {
      // Closing reports nothing; Flush is where a save learns of a failure.
    }
  }

 private:
  void Seek(std::int64_t position) {
    if (position < 0) throw FileError(FileOperation::Position, path_, EINVAL);
    errno = 0;
    const std::streampos at = buffer_.pubseekpos(std::streampos(std::streamoff(position)));
    if (at == std::streampos(std::streamoff(-1)))
      throw FileError(FileOperation::Position, path_, LastError());
  }

  std::filesystem::path path_;
  std::filebuf buffer_;
};

OpenResult Open(const std::filesystem::path& path, std::ios::openmode mode) {
  auto file = std::make_unique<StdProjectFile>(path);
  // in | out without trunc is "r+": the file must exist and is not created.
  if (const int error = file->Open(mode); error != 0) return {nullptr, error};
  return {std::move(file), 0};
}

}  // namespace

OpenResult StdProjectFileSystem::OpenForReading(const std::filesystem::path& path) {
  return Open(path, std::ios::in);
}

OpenResult StdProjectFileSystem::OpenForReadWrite(const std::filesystem::path& path) {
  return Open(path, std::ios::in | std::ios::out);
}

}  // namespace chanspect
