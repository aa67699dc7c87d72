#pragma once
// The save journal on Windows: a byte-range lock on the open journal while
// it is held (released with the process); FlushFileBuffers of the journal
// (and of its folder, where the file system allows) before the first project
// byte is written; removal by a write-through rename while the lock is held,
// then delete-on-close of the renamed file.

#include <chrono>

#include "core/project/save_journal.h"

namespace chanspect::win32 {

class Win32SaveJournalStore final : public SaveJournalStore {
 public:
  // How long Create waits for another copy to let go of the journal.
  explicit Win32SaveJournalStore(std::chrono::milliseconds patience = std::chrono::seconds(2))
      : patience_(patience) {}

  Held Create(const std::filesystem::path& path) override;
  std::optional<Held> TakeLeftOver(const std::filesystem::path& path) override;

 private:
  std::chrono::milliseconds patience_;
};

}  // namespace chanspect::win32
