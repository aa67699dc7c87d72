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
    // Marked for deletion while still locked: from here on no other copy
    // opens it, and it is gone when the last handle closes. The mark goes
    // through a handle of its own, so the held one needs no delete access
    // (which every reader would have to share).
    const HANDLE marker = CreateFileW(path_.c_str(), DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE) {
      throw JournalError("Невозможно удалить журнал сохранения ", path_, LastError());
    }
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    const bool marked =
        SetFileInformationByHandle(marker, FileDispositionInfo, &disposition, sizeof disposition);
    const int error = marked ? 0 : LastError();
    CloseHandle(marker);
    if (!marked) throw JournalError("Невозможно удалить журнал сохранения ", path_, error);
    CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  std::filesystem::path path_;
  HANDLE h_;
};

enum class Opened { Held, Busy, Missing };

// Opens and locks the journal; Busy while another copy holds it or is
// deleting it.
Opened OpenLocked(const std::filesystem::path& path, bool create, HANDLE& out) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (!create && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)) {
      return Opened::Missing;
    }
    // A journal marked for deletion refuses every new open.
    if (error == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES &&
        (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Opened::Busy;
    }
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

}  // namespace

std::unique_ptr<HeldJournal> Win32SaveJournalStore::Create(const std::filesystem::path& path,
                                                           std::string_view bytes) {
  const auto deadline = std::chrono::steady_clock::now() + patience_;
  HANDLE h = nullptr;
  while (OpenLocked(path, true, h) != Opened::Held) {
    if (std::chrono::steady_clock::now() >= deadline) {
      throw IoError("Журнал сохранения " + PathToUtf8(path) +
                        " занят другой копией программы, сохраняющей этот же канал",
                    ERROR_LOCK_VIOLATION);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  auto held = std::make_unique<Win32HeldJournal>(path, h);
  held->Rewrite(bytes);
  return held;
}

std::optional<SaveJournalStore::LeftOver> Win32SaveJournalStore::TakeLeftOver(
    const std::filesystem::path& path) {
  HANDLE h = nullptr;
  if (OpenLocked(path, false, h) != Opened::Held) return std::nullopt;
  auto held = std::make_unique<Win32HeldJournal>(path, h);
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
  return LeftOver{std::move(held), std::move(bytes)};
}

}  // namespace chanspect::win32
