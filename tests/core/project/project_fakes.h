/*
 * Wrappers and an in-memory file system for the project tests. RecordingFileSystem passes calls to
 * an inner file system and logs each read, write, flush and close as a FileEvent under the bare
 * file name. It counts total opens and handles still open, and runs onWrite or onFlush before the
 * inner call, so a hook that throws leaves the file untouched. SparseFileSystem keeps each file as
 * a size plus a map of the bytes set, so positions past 4 GiB cost only the bytes written.
 * HookedJournalStore wraps each journal an inner store hands out and calls onJournal with the
 * operation's name before that operation.
 */
#pragma once
// File-system stand-ins for the project tests: one that records every call
// on the real files (positions, sizes, open handles) and can fail a write or
// a flush,
// and one that holds huge files in memory as zeros with a few bytes set.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/common/errors.h"
#include "core/project/project_file.h"
#include "core/project/save_journal.h"

namespace chanspect::test {

struct FileEvent {
  enum class Kind { Read, Write, Flush, Close };
  Kind kind;
  std::string file;  // file name without folder
  std::int64_t position = 0;
  std::size_t size = 0;
  // Defaulted equality lets tests compare whole event lists.
  friend bool operator==(const FileEvent&, const FileEvent&) = default;
};

class RecordingFileSystem : public ProjectFileSystem {
 public:
  explicit RecordingFileSystem(ProjectFileSystem& inner) : inner_(inner) {}

  OpenResult OpenForReading(const std::filesystem::path& path) override {
    return Wrap(path, inner_.OpenForReading(path));
  }
  OpenResult OpenForReadWrite(const std::filesystem::path& path) override {
    return Wrap(path, inner_.OpenForReadWrite(path));
  }

  // Writes (position, size) to the named file, in order.
  std::vector<std::pair<std::int64_t, std::size_t>> WritesTo(const std::string& file) const {
    std::vector<std::pair<std::int64_t, std::size_t>> out;
    for (const auto& e : events)
      if (e.kind == FileEvent::Kind::Write && e.file == file) out.emplace_back(e.position, e.size);
    return out;
  }
  int Count(FileEvent::Kind kind) const {
    int n = 0;
    for (const auto& e : events) n += e.kind == kind ? 1 : 0;
    return n;
  }

  std::vector<FileEvent> events;
  // opens counts successful opens; openNow goes up on each open and down on each first Close, so
  // zero after a load means every handle was closed.
  int opens = 0;
  int openNow = 0;
  // Called before each write or flush reaches the file; may throw, like a
  // failing disk.
  std::function<void()> onWrite;
  std::function<void()> onFlush;

 private:
  class File : public ProjectFile {
   public:
    File(RecordingFileSystem& owner, std::string name, std::unique_ptr<ProjectFile> inner)
        : owner_(owner), name_(std::move(name)), inner_(std::move(inner)) {}
    // The destructor closes, so a handle dropped during an exception still brings openNow down.
    ~File() override { Close(); }
    std::int64_t Size() override { return inner_->Size(); }
    FileIdentity Identity() override { return inner_->Identity(); }
    std::size_t ReadAt(std::int64_t position, char* buffer, std::size_t size) override {
      owner_.events.push_back({FileEvent::Kind::Read, name_, position, size});
      return inner_->ReadAt(position, buffer, size);
    }
    void WriteAt(std::int64_t position, const char* bytes, std::size_t size) override {
      // The event is logged before the hook runs, so a write that the hook fails still appears in
      // events.
      owner_.events.push_back({FileEvent::Kind::Write, name_, position, size});
      if (owner_.onWrite) owner_.onWrite();
      inner_->WriteAt(position, bytes, size);
    }
    void Flush() override {
      owner_.events.push_back({FileEvent::Kind::Flush, name_, 0, 0});
      if (owner_.onFlush) owner_.onFlush();
      inner_->Flush();
    }
    void Close() noexcept override {
      // closed_ makes a second Close, including the destructor's after an explicit one, neither
      // log nor count again.
      if (closed_) return;
      closed_ = true;
      owner_.events.push_back({FileEvent::Kind::Close, name_, 0, 0});
      --owner_.openNow;
      inner_->Close();
    }

   private:
    RecordingFileSystem& owner_;
    std::string name_;
    std::unique_ptr<ProjectFile> inner_;
    bool closed_ = false;
  };

  // A failed open is returned as it is and counts in neither opens nor openNow.
  OpenResult Wrap(const std::filesystem::path& path, OpenResult opened) {
    if (!opened.file) return opened;
    ++opens;
    ++openNow;
    // Only the file name is kept, so tests can match "main.dat" whatever the temporary folder is.
    return {std::make_unique<File>(*this, path.filename().string(), std::move(opened.file)), 0};
  }

  ProjectFileSystem& inner_;
};

// Files of any size kept as a length and the bytes that are not zero.
class SparseFileSystem : public ProjectFileSystem {
 public:
  struct Content {
    std::int64_t size = 0;
    std::map<std::int64_t, char> bytes;
    // Stores every byte, zeros included, and grows size to the end of the write; for example,
    // Put(10, "ab") on an empty file gives size 12.
    void Put(std::int64_t at, const std::string& data) {
      for (std::size_t i = 0; i < data.size(); ++i) {
        bytes[at + static_cast<std::int64_t>(i)] = data[i];
      }
      if (at + static_cast<std::int64_t>(data.size()) > size)
        size = at + static_cast<std::int64_t>(data.size());
    }
    // Bytes that were never put read as zero.
    char At(std::int64_t at) const {
      const auto it = bytes.find(at);
      return it == bytes.end() ? '\0' : it->second;
    }
  };

  OpenResult OpenForReading(const std::filesystem::path& path) override { return Open(path); }
  OpenResult OpenForReadWrite(const std::filesystem::path& path) override { return Open(path); }

  std::map<std::string, Content> files;

 private:
  class File : public ProjectFile {
   public:
    explicit File(Content& content) : c_(content) {}
    std::int64_t Size() override { return c_.size; }
    std::size_t ReadAt(std::int64_t position, char* buffer, std::size_t size) override {
      if (position < 0) throw IoError("negative position", 22);
      // The end is clipped to the file size: asking for 4 bytes at size+100 gives end = size, so
      // position >= end and the read returns 0.
      const std::int64_t end = std::min(position + static_cast<std::int64_t>(size), c_.size);
      if (position >= end) return 0;
      const auto count = static_cast<std::size_t>(end - position);
      // The range is zeroed first, then the stored bytes in [position, end) are laid over it,
      // found through lower_bound.
      std::memset(buffer, 0, count);
      for (auto it = c_.bytes.lower_bound(position); it != c_.bytes.end() && it->first < end;
           ++it) {
        buffer[it->first - position] = it->second;
      }
      return count;
    }
    void WriteAt(std::int64_t position, const char* bytes, std::size_t size) override {
      c_.Put(position, std::string(bytes, size));
    }
    void Flush() override {}
    // Close does nothing, and no open is counted.
    void Close() noexcept override {}

   private:
    Content& c_;
  };

  // Both open modes share this lookup, keyed on path.string(), so a test's map key must match that
  // form; a missing file is never created.
  OpenResult Open(const std::filesystem::path& path) {
    const auto it = files.find(path.string());
    if (it == files.end()) return {nullptr, 2};
    return {std::make_unique<File>(it->second), 0};
  }
};

// The real journal store, with a hook before each write to a journal
// ("rewrite", "remove", "aside") that may throw, as a crash or a full disk.
class HookedJournalStore : public SaveJournalStore {
 public:
  explicit HookedJournalStore(SaveJournalStore& inner) : inner_(inner) {}
  Held Create(const std::filesystem::path& path) override { return Wrap(inner_.Create(path)); }
  // With nothing left over, the empty result passes through unwrapped.
  std::optional<Held> TakeLeftOver(const std::filesystem::path& path) override {
    auto left = inner_.TakeLeftOver(path);
    if (!left) return left;
    return Wrap(std::move(*left));
  }
  std::function<void(std::string_view operation)> onJournal;

 private:
  class Journal : public HeldJournal {
   public:
    Journal(HookedJournalStore& owner, std::unique_ptr<HeldJournal> inner)
        : owner_(owner), inner_(std::move(inner)) {}
    void Rewrite(std::string_view bytes) override {
      Hook("rewrite");
      inner_->Rewrite(bytes);
    }
    void Remove() override {
      Hook("remove");
      inner_->Remove();
    }
    std::filesystem::path MoveAside() override {
      Hook("aside");
      return inner_->MoveAside();
    }

   private:
    // The hook runs before the inner operation, so a hook that throws leaves the journal as it
    // was.
    void Hook(std::string_view operation) {
      if (owner_.onJournal) owner_.onJournal(operation);
    }
    HookedJournalStore& owner_;
    std::unique_ptr<HeldJournal> inner_;
  };
  Held Wrap(Held held) {
    return {std::make_unique<Journal>(*this, std::move(held.journal)), std::move(held.bytes)};
  }
  SaveJournalStore& inner_;
};

}  // namespace chanspect::test
