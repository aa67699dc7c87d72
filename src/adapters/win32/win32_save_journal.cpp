#include "adapters/win32/win32_save_journal.h"

#include <windows.h>

#include <thread>
#include <utility>

#include "core/common/errors.h"
#include "core/common/paths.h"

namespace chanspect::win32 {
namespace {

// The lock: one byte far beyond any journal's end, so reading stays free.
constexpr DWORD kLockOffsetHigh = 0x40000000;

int LastError() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

IoError JournalError(const char* what, const std::filesystem::path& path, int error) {
  return IoError(std::string(what) + PathToUtf8(path), error);
}

void WriteAll(HANDLE h, std::string_view bytes, const std::filesystem::path& path) {
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
    throw JournalError("Ошибка записи журнала сохранения ", path, LastError());
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    const auto chunk = static_cast<DWORD>(bytes.size() - done);
    if (!WriteFile(h, bytes.data() + done, chunk, &put, nullptr) || put == 0) {
      throw JournalError("Ошибка записи журнала сохранения ", path, LastError());
    }
    done += put;
  }
  if (!FlushFileBuffers(h)) {
    throw JournalError("Ошибка сброса на диск журнала сохранения ", path, LastError());
  }
}

// The folder's entries on the disk. NTFS commits them with the file's own
// flush as well; this is for the file systems that do not, and a folder
// handle that cannot be flushed (FAT, no rights) is no error.
void FlushFolder(const std::filesystem::path& path) {
  const std::filesystem::path folder =
      path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  const HANDLE h = CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  (void)FlushFileBuffers(h);
  CloseHandle(h);
}

// Renames with write-through: the rename is on the disk when it returns.
bool MoveThrough(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0)) != 0;
}

class Win32HeldJournal final : public HeldJournal {
 public:
  Win32HeldJournal(std::filesystem::path path, HANDLE h) : path_(std::move(path)), h_(h) {}
  ~Win32HeldJournal() override {
    if (h_ != nullptr) CloseHandle(h_);
  }
  Win32HeldJournal(const Win32HeldJournal&) = delete;
  Win32HeldJournal& operator=(const Win32HeldJournal&) = delete;

  void Rewrite(std::string_view bytes) override { WriteAll(h_, bytes, path_); }

  void Remove() override {
    // First the name goes, written through, while the lock is still held: a
    // crash after it leaves no journal under the name the start-up reads,
    // and no other copy ever meets a journal pending deletion there. Then
    // the renamed file is deleted on close through a handle of its own, so
    // the held one needs no delete access (which every reader would have to
    // share); a crash before that leaves only a stray ".del" file.
    std::filesystem::path doomed = path_;
    doomed += "." + std::to_string(GetCurrentProcessId()) + ".del";
    if (!MoveThrough(path_, doomed, true)) {
      throw JournalError("Невозможно удалить журнал сохранения ", path_, LastError());
    }
    const HANDLE marker = CreateFileW(doomed.c_str(), DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker != INVALID_HANDLE_VALUE) {
      FILE_DISPOSITION_INFO disposition{};
      disposition.DeleteFile = TRUE;
      (void)SetFileInformationByHandle(marker, FileDispositionInfo, &disposition,
                                       sizeof disposition);
      CloseHandle(marker);
    }
    CloseHandle(h_);
    h_ = nullptr;
  }

  std::filesystem::path MoveAside() override {
    for (int n = 1;; ++n) {
      std::filesystem::path aside = path_;
      aside += "." + std::to_string(n);
      if (MoveThrough(path_, aside, false)) {
        CloseHandle(h_);
        h_ = nullptr;
        return aside;
      }
      const DWORD error = GetLastError();
      if ((error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) && n < 1000) continue;
      throw JournalError("Невозможно переименовать журнал сохранения ", path_,
                         static_cast<int>(error));
    }
  }

 private:
  std::filesystem::path path_;
  HANDLE h_;
};

enum class Opened { Held, Busy, Missing };

// Opens and locks the journal; Busy while another copy holds it. Access
// denied is no business of another copy (the journal is never left pending
// deletion under its name): it is reported as it is.
Opened OpenLocked(const std::filesystem::path& path, bool create, HANDLE& out) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (!create && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
      return Opened::Missing;
    }
    // Some other program opened it without sharing.
    if (error == ERROR_SHARING_VIOLATION) return Opened::Busy;
    throw JournalError("Невозможно открыть журнал сохранения ", path, static_cast<int>(error));
  }
  OVERLAPPED range{};
  range.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range)) {
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return Opened::Busy;
    throw JournalError("Невозможно заблокировать журнал сохранения ", path, static_cast<int>(error));
  }
  out = h;
  return Opened::Held;
}

std::string ReadAll(HANDLE h, const std::filesystem::path& path) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr)) {
      throw JournalError("Ошибка чтения журнала сохранения ", path, LastError());
    }
    if (got == 0) break;
    bytes.append(chunk, got);
    if (bytes.size() > kMaxJournalBytes) break;
  }
  return bytes;
}

}  // namespace

SaveJournalStore::Held Win32SaveJournalStore::Create(const std::filesystem::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + patience_;
  HANDLE h = nullptr;
  while (OpenLocked(path, true, h) != Opened::Held) {
    if (std::chrono::steady_clock::now() >= deadline) {
      throw JournalBusyError("Журнал сохранения " + PathToUtf8(path) +
                                 " занят другой копией программы, сохраняющей этот же канал",
                             ERROR_LOCK_VIOLATION);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto held = std::make_unique<Win32HeldJournal>(path, h);
  std::string bytes = ReadAll(h, path);
  if (bytes.empty()) {
    if (!FlushFileBuffers(h)) {
      throw JournalError("Ошибка сброса на диск журнала сохранения ", path, LastError());
    }
    FlushFolder(path);
  }
  return {std::move(held), std::move(bytes)};
}

std::optional<SaveJournalStore::Held> Win32SaveJournalStore::TakeLeftOver(
    const std::filesystem::path& path) {
  HANDLE h = nullptr;
  if (OpenLocked(path, false, h) != Opened::Held) return std::nullopt;
  auto held = std::make_unique<Win32HeldJournal>(path, h);
  std::string bytes = ReadAll(h, path);
  return Held{std::move(held), std::move(bytes)};
}

}  // namespace chanspect::win32
