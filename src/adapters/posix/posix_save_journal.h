#pragma once
// The save journal on POSIX systems: an flock on the open journal while it
// is held (gone with the process, so a killed copy's journal is free to be
// taken), fsync of the file and of its folder when it is made, before the
// first project byte is written and after the journal is removed or renamed.

#include <chrono>

#include "core/project/save_journal.h"

namespace chanspect {

class PosixSaveJournalStore final : public SaveJournalStore {
 public:
  // How long Create waits for another copy to let go of the journal.
  explicit PosixSaveJournalStore(std::chrono::milliseconds patience = std::chrono::seconds(2))
      : patience_(patience) {}

  Held Create(const std::filesystem::path& path) override;
  std::optional<Held> TakeLeftOver(const std::filesystem::path& path) override;

 private:
  std::chrono::milliseconds patience_;
};

}  // namespace chanspect
