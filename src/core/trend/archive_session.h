#pragma once
// One load's connection and query, run on a thread of their own while the
// calling (window) thread waits: the caller's tick runs at least every
// `tickEvery` so the window stays alive, a tick that throws leaves the call
// (the driver is asked to cancel it), and a call that outlasts the timeout
// is cancelled with the driver's text. A call the driver never ends is left
// to its thread, which closes the connection once the driver lets go.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/trend/archive_source.h"

namespace chanspect {

class ArchiveSession {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a cancelled call, and then the closing, may still take before
  // the session leaves them to the thread.
  static constexpr std::chrono::milliseconds kCancelGrace{250};
  static constexpr std::chrono::milliseconds kCloseGrace{150};

  ArchiveSession(std::function<void()> tick, std::chrono::milliseconds tickEvery,
                 std::chrono::milliseconds timeout);
  // Closes the query and the connection; returns within kCloseGrace.
  ~ArchiveSession();
  ArchiveSession(const ArchiveSession&) = delete;
  ArchiveSession& operator=(const ArchiveSession&) = delete;

  // False when the source gave no connection. Throws what Connect throws.
  bool Connect(ArchiveSource& source, const std::string& connectionString);
  // Opens `sql` in place of the current query and returns the driver's
  // count. Throws what Query throws.
  std::optional<std::int64_t> Query(const std::string& sql);
  // The next rows of the current query, valid until the next call.
  ArchiveRows Fetch();

  bool Connected() const;
  bool HasQuery() const;

 private:
  struct Shared;
  static void Work(const std::shared_ptr<Shared>& shared);
  void Run(std::function<void()> call);
  void Tick(bool callRunning);
  void RequestCancel();
  bool AwaitCall(std::chrono::milliseconds grace);
  [[noreturn]] void ThrowTimeout();

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  std::function<void()> tick_;
  std::chrono::milliseconds tickEvery_;
  std::chrono::milliseconds timeout_;
  Clock::time_point lastTick_;
  bool abandoned_ = false;
};

// "Архив не ответил за <seconds> с" for a call cut off after `timeout`.
std::string ArchiveTimeoutText(std::chrono::milliseconds timeout);

}  // namespace chanspect
