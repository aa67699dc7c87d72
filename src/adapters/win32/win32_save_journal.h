#pragma once
// The save journal on Windows: a byte-range lock on the open journal while
// it is held (released with the process), FlushFileBuffers before the first
// project byte is written, and deletion marked while the lock is held, so no
// other copy can open a journal that is being removed.

#include <chrono>

#include "core/project/save_journal.h"

namespace chanspect::win32 {

class Win32SaveJournalStore final : public SaveJournalStore {
 public:
  // How long Create waits for another copy to let go of the journal.
  explicit Win32SaveJournalStore(std::chrono::milliseconds patience = std::chrono::seconds(2))
      : patience_(patience) {}

  std::unique_ptr<HeldJournal> Create(const std::filesystem::path& path,
                                      std::string_view bytes) override;
  std::optional<LeftOver> TakeLeftOver(const std::filesystem::path& path) override;

 private:
  std::chrono::milliseconds patience_;
};

}  // namespace chanspect::win32
