/*
 * Keeps a save journal on POSIX. Create and TakeLeftOver open the journal, take an exclusive
 * non-blocking flock and check that the locked file is still the one the path names. They then
 * read its bytes and return them with a PosixHeldJournal that owns the locked descriptor. The
 * holder rewrites the whole journal, removes it or moves it aside under a numbered name, each time
 * forcing data or folder entries to disk. Create waits for another copy's lock until its patience
 * runs out; TakeLeftOver gives up at once.
 */
#include "adapters/posix/posix_save_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "core/common/errors.h"
#include "core/common/paths.h"
#include "core/project/project_file.h"

namespace chanspect {
namespace {

// The given message is followed by the path in UTF-8; the error number travels separately.
IoError JournalError(const char* what, const std::filesystem::path& path, int error) {
  return IoError(std::string(what) + PathToUtf8(path), error);
}

// The folder's entries on the disk: a new or removed journal survives a crash.
void SyncFolder(const std::filesystem::path& path) {
  // A bare file name has no parent, so the current folder is synced instead.
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw JournalError("Невозможно открыть папку журнала сохранения ", folder, errno);
  const int rc = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (rc != 0) throw JournalError("Ошибка сброса на диск папки ", folder, error);
}

void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  // Truncating first means a shorter new journal keeps none of the old tail. Writing then starts
  // at offset 0, and fsync makes the bytes durable before returning.
  if (::ftruncate(fd, 0) != 0) throw JournalError("Ошибка записи журнала сохранения ", path, errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw JournalError("Ошибка записи журнала сохранения ", path, errno);
    }
    done += static_cast<std::size_t>(put);
  }
  if (::fsync(fd) != 0) throw JournalError("Ошибка сброса на диск журнала сохранения ", path, errno);
}

// Whether `fd` is still the file named `path`: a copy that removed the
// journal while this one waited for its lock leaves an orphan behind.
bool StillNamed(int fd, const std::filesystem::path& path) {
  // A link count of 0 means the held file was unlinked; otherwise device and inode must match what
  // the path names now.
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::stat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

class PosixHeldJournal final : public HeldJournal {
 public:
  PosixHeldJournal(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixHeldJournal() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixHeldJournal(const PosixHeldJournal&) = delete;
  PosixHeldJournal& operator=(const PosixHeldJournal&) = delete;

  void Rewrite(std::string_view bytes) override { WriteAll(fd_, bytes, path_); }

  void Remove() override {
    // Unlinked while still locked, so no other copy can take it meanwhile.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
      throw JournalError("Невозможно удалить журнал сохранения ", path_, errno);
    }
    ::close(fd_);
    fd_ = -1;
    SyncFolder(path_);
  }

  // Links the journal to path.1, path.2 and so on, taking the first free number, then unlinks the
  // original. With path.1 already present, the journal ends up as path.2. When path.1 to path.1000
  // all exist, it throws.
  std::filesystem::path MoveAside() override {
    for (int n = 1;; ++n) {
      std::filesystem::path aside = path_;
      aside += "." + std::to_string(n);
      // link() never replaces: an older journal kept aside stays as it is.
      if (::link(path_.c_str(), aside.c_str()) != 0) {
        if (errno == EEXIST && n < 1000) continue;
        throw JournalError("Невозможно переименовать журнал сохранения ", path_, errno);
      }
      if (::unlink(path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(aside.c_str());
        throw JournalError("Невозможно переименовать журнал сохранения ", path_, error);
      }
      ::close(fd_);
      fd_ = -1;
      SyncFolder(path_);
      return aside;
    }
  }

 private:
  std::filesystem::path path_;
  int fd_;
};

// Opens and locks the journal at `path`; -1 while another copy holds it.
int OpenLocked(const std::filesystem::path& path, int flags) {
  // Returns the locked descriptor, or -1 when the lock is held elsewhere. It returns -2 when,
  // opening without O_CREAT, it finds no journal or finds it unlinked meanwhile.
  for (;;) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EINTR) continue;
      // No journal there, nor even its folder.
      if ((errno == ENOENT || errno == ENOTDIR) && (flags & O_CREAT) == 0) return -2;
      throw JournalError("Невозможно открыть журнал сохранения ", path, errno);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      const int error = S_ISDIR(st.st_mode) ? EISDIR : errno != 0 ? errno : EINVAL;
      ::close(fd);
      throw JournalError("Невозможно открыть журнал сохранения ", path, error);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      // An interrupted flock counts as busy, like a held lock, so the caller's waiting decides
      // what follows.
      if (error == EWOULDBLOCK || error == EINTR) return -1;
      throw JournalError("Невозможно заблокировать журнал сохранения ", path, error);
    }
    // A file that lost its name while this copy waited is dropped. With O_CREAT the loop opens a
    // fresh journal; without it there is none to take.
    if (StillNamed(fd, path)) return fd;
    ::close(fd);
    if ((flags & O_CREAT) == 0) return -2;
  }
}

std::string ReadAll(int fd, const std::filesystem::path& path) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    // Reads in 4096-byte chunks at the running offset, so the result can exceed kMaxJournalBytes
    // by up to one chunk.
    const ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw JournalError("Ошибка чтения журнала сохранения ", path, errno);
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
    // Longer than any journal: damaged, and read no further.
    if (bytes.size() > kMaxJournalBytes) break;
  }
  return bytes;
}

}  // namespace

SaveJournalStore::Held PosixSaveJournalStore::Create(const std::filesystem::path& path) {
  // Polls every 20 ms until the deadline. The default patience of 2 s allows about a hundred
  // attempts before JournalBusyError.
  const auto deadline = std::chrono::steady_clock::now() + patience_;
  int fd = OpenLocked(path, O_RDWR | O_CREAT);
  while (fd == -1) {
    if (std::chrono::steady_clock::now() >= deadline) {
      throw JournalBusyError("Журнал сохранения " + PathToUtf8(path) +
                        " занят другой копией программы, сохраняющей этот же канал",
                    EWOULDBLOCK);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fd = OpenLocked(path, O_RDWR | O_CREAT);
  }
  auto held = std::make_unique<PosixHeldJournal>(path, fd);
  std::string bytes = ReadAll(fd, path);
  // Empty content marks a journal made by this call, or an empty leftover. Either way, file and
  // folder are synced so that the journal's existence survives a crash before the first project
  // byte.
  if (bytes.empty()) {
    if (::fsync(fd) != 0) throw JournalError("Ошибка сброса на диск журнала сохранения ", path, errno);
    SyncFolder(path);
  }
  return {std::move(held), std::move(bytes)};
}

std::optional<SaveJournalStore::Held> PosixSaveJournalStore::TakeLeftOver(
    const std::filesystem::path& path) {
  const int fd = OpenLocked(path, O_RDWR);
  if (fd < 0) return std::nullopt;  // none, or a running copy is saving
  auto held = std::make_unique<PosixHeldJournal>(path, fd);
  std::string bytes = ReadAll(fd, path);
  return Held{std::move(held), std::move(bytes)};
}

}  // namespace chanspect
