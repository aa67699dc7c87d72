#pragma once
// The journal that makes a save all or nothing and lets the next start prove
// what a cut-off save left. Before the OPC apply a save takes hold of its
// journal (an empty file); before its first project byte it stores, per file,
// the file's identity and the old and the new bytes of every range it will
// write; after its last flush and the log lines it removes the journal.
//
// The file: "CHSJRNL2", then little-endian fields: channel name (u32 length,
// UTF-8), host (u32 length, UTF-8), record base (i64), file count (u32), per
// file its marker (u8), path (u32 length, UTF-8), size (i64), volume (u64),
// index (u64) and range count (u32), per range its offset (i64), old bytes
// and new bytes (each u32 length, bytes, of equal length); last the CRC-32
// of all before it (u32).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/errors.h"
#include "core/project/project_file.h"

namespace chanspect {

struct JournalRange {
  std::int64_t offset = 0;  // from the file's start
  std::string oldBytes;     // as they were before the save
  std::string newBytes;     // as the save writes them
  friend bool operator==(const JournalRange&, const JournalRange&) = default;
};

struct JournalFile {
  char marker = ' ';  // the file marker of its log lines
  std::string path;   // UTF-8, as the settings name it
  FileIdentity identity;
  std::vector<JournalRange> ranges;
  friend bool operator==(const JournalFile&, const JournalFile&) = default;
};

struct SaveJournal {
  std::string channel;  // UTF-8
  std::string host;     // the computer that saved
  std::int64_t recordBase = 0;
  std::vector<JournalFile> files;
  friend bool operator==(const SaveJournal&, const SaveJournal&) = default;
};

std::string EncodeSaveJournal(const SaveJournal& journal);
// Nothing for bytes that are no whole journal of this format.
std::optional<SaveJournal> DecodeSaveJournal(std::string_view bytes);

// "<executable's name without extension>.<16 hexadecimal digits of the
// channel name's hash>.jnl": one journal per channel, so copies serving other
// channels never meet in one.
std::string SaveJournalName(const std::filesystem::path& executable, std::string_view channelName);

// Where a channel's journal may go, in the order a save tries them: beside
// the executable, beside the main project file, in the user's local
// application data folder. Empty folders are left out, and a folder named
// twice is named once. The start-up looks in all of them.
std::vector<std::filesystem::path> SaveJournalPlaces(const std::filesystem::path& executable,
                                                     std::string_view channelName,
                                                     const std::filesystem::path& mainProject,
                                                     const std::filesystem::path& localDataFolder);

// A journal this process holds: no other copy of the program takes it for a
// leftover meanwhile. Letting go (the destructor) keeps the file.
class HeldJournal {
 public:
  virtual ~HeldJournal() = default;
  // Replaces the content; on the disk before it returns. Throws IoError.
  virtual void Rewrite(std::string_view bytes) = 0;
  // Deletes the file; gone from the disk before it returns. Throws IoError.
  virtual void Remove() = 0;
  // Renames it to the first free "<name>.<n>" (n from 1), on the disk before
  // it returns, and lets go. The new path; throws IoError.
  virtual std::filesystem::path MoveAside() = 0;
};

// Another running copy holds the journal (it saves the same channel, or
// sits on the start-up question about it).
class JournalBusyError : public IoError {
 public:
  using IoError::IoError;
};

// The port to the journal files. Adapters: PosixSaveJournalStore and
// win32::Win32SaveJournalStore, which lock the file while held.
class SaveJournalStore {
 public:
  virtual ~SaveJournalStore() = default;

  struct Held {
    std::unique_ptr<HeldJournal> journal;
    std::string bytes;  // what the file held; empty for a new one
  };
  // Opens the journal at `path`, creating it (the file and its folder entry
  // on the disk) when there is none, and holds it. JournalBusyError while
  // another running copy keeps holding it; IoError when it cannot be made
  // (a folder that may not be written) or read.
  virtual Held Create(const std::filesystem::path& path) = 0;

  // The journal a copy that is gone left at `path`, held, with its bytes.
  // Nothing when there is none or a running copy holds it. Throws IoError
  // when one is there but cannot be read.
  virtual std::optional<Held> TakeLeftOver(const std::filesystem::path& path) = 0;
};

// Journals longer than this are no journal of ours.
inline constexpr std::size_t kMaxJournalBytes = 1 << 20;

}  // namespace chanspect
