#pragma once
// The journal that makes a save all or nothing. Before its first write a
// save stores, per file, the old bytes of every range it will write, in a
// journal beside the executable that is on the disk before the first write;
// after its last flush it removes the journal. A journal found at start-up
// belongs to a save that never finished and is rolled back.
//
// The file: "CHSJRNL1", then little-endian fields: channel name (u32 length,
// UTF-8), record base (i64), file count (u32), per file its marker (u8),
// path (u32 length, UTF-8) and range count (u32), per range its offset (i64)
// and old bytes (u32 length, bytes); last the CRC-32 of all before it (u32).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace chanspect {

struct JournalRange {
  std::int64_t offset = 0;  // from the file's start
  std::string bytes;        // as they were before the save
  friend bool operator==(const JournalRange&, const JournalRange&) = default;
};

struct JournalFile {
  char marker = ' ';  // the file marker of its log lines
  std::string path;   // UTF-8, as the settings name it
  std::vector<JournalRange> ranges;
  friend bool operator==(const JournalFile&, const JournalFile&) = default;
};

struct SaveJournal {
  std::string channel;  // UTF-8
  std::int64_t recordBase = 0;
  std::vector<JournalFile> files;
  friend bool operator==(const SaveJournal&, const SaveJournal&) = default;
};

std::string EncodeSaveJournal(const SaveJournal& journal);
// Nothing for bytes that are no whole journal: cut short by a crash while it
// was written (no project byte had been written then) or damaged.
std::optional<SaveJournal> DecodeSaveJournal(std::string_view bytes);

// "<executable without extension>.<16 hexadecimal digits of the channel
// name's hash>.jnl": one journal per channel, so copies serving other
// channels never meet in one.
std::filesystem::path SaveJournalPath(const std::filesystem::path& executable,
                                      std::string_view channelName);

// A journal this process holds: no other copy of the program takes it for a
// leftover meanwhile. Letting go (the destructor) keeps the file.
class HeldJournal {
 public:
  virtual ~HeldJournal() = default;
  // Replaces the content; on the disk before it returns. Throws IoError.
  virtual void Rewrite(std::string_view bytes) = 0;
  // Deletes the file; gone from the disk before it returns. Throws IoError.
  virtual void Remove() = 0;
};

// The port to the journal files. Adapters: PosixSaveJournalStore and
// win32::Win32SaveJournalStore, which lock the file while held.
class SaveJournalStore {
 public:
  virtual ~SaveJournalStore() = default;
  // Writes a new journal at `path` (replacing one nobody holds), the file and
  // its folder entry on the disk, and holds it. Throws IoError, also when
  // another running copy keeps holding one there.
  virtual std::unique_ptr<HeldJournal> Create(const std::filesystem::path& path,
                                              std::string_view bytes) = 0;

  struct LeftOver {
    std::unique_ptr<HeldJournal> journal;
    std::string bytes;
  };
  // The journal a copy that is gone left at `path`, held, with its bytes.
  // Nothing when there is none or a running copy holds it. Throws IoError
  // when one is there but cannot be read.
  virtual std::optional<LeftOver> TakeLeftOver(const std::filesystem::path& path) = 0;
};

// Journals longer than this are no journal of ours.
inline constexpr std::size_t kMaxJournalBytes = 1 << 20;

}  // namespace chanspect
