#pragma once
// The operating-system pieces of the simulated gateway: a lock on a side file
// that every copy of the program takes around each look at the state file,
// and the atomic replacement of that file.

#include <filesystem>
#include <string>

namespace chanspect::sim {

class StateFileLock {
 public:
  enum class Mode { Shared, Exclusive };

  // Blocks until the lock is held. Throws std::runtime_error (with the OS
  // error) when the lock file cannot be opened or locked.
  StateFileLock(const std::filesystem::path& lockFile, Mode mode);
  ~StateFileLock();
  StateFileLock(const StateFileLock&) = delete;
  StateFileLock& operator=(const StateFileLock&) = delete;

 private:
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

// Moves `from` over `to` in one step: a reader sees the old file or the new
// one, never a mix. Returns an empty text on success, else the OS error.
std::string ReplaceAtomically(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace chanspect::sim
