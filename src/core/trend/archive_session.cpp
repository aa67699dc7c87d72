#include "core/trend/archive_session.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace chanspect {

struct ArchiveSession::Shared {
  std::mutex mutex;
  std::condition_variable wake;      // the worker: a call or the end
  std::condition_variable finished;  // the caller: the call or the closing is over
  std::function<void()> call;
  bool done = true;
  bool quit = false;
  bool closed = false;
  std::exception_ptr error;

  // Held while a cancel reaches the link and while the link goes, so a
  // cancel never meets a closed connection.
  std::mutex linkMutex;
  std::unique_ptr<ArchiveLink> link;
  std::unique_ptr<ArchiveCursor> cursor;
  std::optional<std::int64_t> count;
  // Rows read ahead, so the caller learns of the end, and gets a short
  // answer whole, with no call of its own: the rows it is handed, copied;
  // the next batch, still in the cursor; a failure after the rows.
  std::vector<double> times;
  std::vector<double> values;
  bool batchReady = false;
  ArchiveRows ahead;
  bool aheadValid = false;
  bool ended = false;
  std::exception_ptr fetchError;

  // On the worker: the next rows into times and values, and a look ahead.
  void Advance();
  void Forget() {
    batchReady = aheadValid = ended = false;
    fetchError = nullptr;
  }
  // What the caller may ask while a call runs.
  std::atomic<bool> connected = false;
  std::atomic<bool> queried = false;
};

void ArchiveSession::Shared::Advance() {
  // Batches gathered up to a size or a time: each call handed between the
  // threads costs a wake-up, which a busy machine makes long.
  constexpr std::size_t kGatherRows = 16384;
  constexpr std::chrono::milliseconds kGatherTime{20};
  const Clock::time_point started = Clock::now();
  times.clear();
  values.clear();
  for (;;) {
    ArchiveRows batch;
    try {
      batch = aheadValid ? ahead : cursor->Fetch();
    } catch (...) {
      fetchError = std::current_exception();
      ended = true;
      break;
    }
    aheadValid = false;
    if (batch.empty()) {
      ended = true;
      break;
    }
    times.insert(times.end(), batch.time.begin(), batch.time.end());
    values.insert(values.end(), batch.value.begin(), batch.value.end());
    if (times.size() >= kGatherRows || Clock::now() - started >= kGatherTime) {
      try {
        ahead = cursor->Fetch();
        aheadValid = !ahead.empty();
        ended = !aheadValid;
      } catch (...) {
        fetchError = std::current_exception();
        ended = true;
      }
      break;
    }
  }
  batchReady = !times.empty();
}

std::string ArchiveTimeoutText(std::chrono::milliseconds timeout) {
  char digits[32];
  const double seconds = static_cast<double>(timeout.count()) / 1000.0;
  const auto end = std::to_chars(digits, digits + sizeof digits, seconds).ptr;
  return "Архив не ответил за " + std::string(digits, end) + " с (ArchiveTimeout)";
}

ArchiveSession::ArchiveSession(std::function<void()> tick, std::chrono::milliseconds tickEvery,
                               std::chrono::milliseconds timeout)
    : shared_(std::make_shared<Shared>()),
      tick_(std::move(tick)),
      tickEvery_(tickEvery),
      // A week at most: the clock's arithmetic must not overflow.
      timeout_(std::min<std::chrono::milliseconds>(timeout, std::chrono::hours(24 * 7))),
      lastTick_(Clock::now()) {
  thread_ = std::thread(&ArchiveSession::Work, shared_);
}

ArchiveSession::~ArchiveSession() {
  std::unique_lock lock(shared_->mutex);
  shared_->quit = true;
  shared_->wake.notify_all();
  // A call left running keeps its thread; the rest closes within the grace.
  if (!abandoned_ &&
      shared_->finished.wait_for(lock, kCloseGrace, [this] { return shared_->closed; })) {
    lock.unlock();
    thread_.join();
  } else {
    lock.unlock();
    thread_.detach();
  }
}

void ArchiveSession::Work(const std::shared_ptr<Shared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->wake.wait(lock, [&] { return shared->call || shared->quit; });
    if (!shared->call) break;
    const std::function<void()> call = std::move(shared->call);
    shared->call = nullptr;
    lock.unlock();
    std::exception_ptr error;
    try {
      call();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    shared->error = error;
    shared->done = true;
    shared->finished.notify_all();
  }
  lock.unlock();
  // The query first, then the connection: a driver may want them so.
  shared->queried = false;
  shared->connected = false;
  shared->cursor.reset();
  {
    std::unique_ptr<ArchiveLink> link;
    {
      std::lock_guard guard(shared->linkMutex);
      link = std::move(shared->link);
    }
    link.reset();
  }
  lock.lock();
  shared->closed = true;
  shared->finished.notify_all();
}

void ArchiveSession::Tick(bool callRunning) {
  lastTick_ = Clock::now();
  try {
    tick_();
  } catch (...) {
    if (callRunning) {
      RequestCancel();
      if (!AwaitCall(kCancelGrace)) abandoned_ = true;
    }
    throw;
  }
}

void ArchiveSession::RequestCancel() {
  // SQLCancel may wait for the server: never on the caller's thread.
  std::thread([shared = shared_] {
    std::lock_guard guard(shared->linkMutex);
    if (shared->link) shared->link->Cancel();
  }).detach();
}

bool ArchiveSession::AwaitCall(std::chrono::milliseconds grace) {
  std::unique_lock lock(shared_->mutex);
  return shared_->finished.wait_for(lock, grace, [this] { return shared_->done; });
}

void ArchiveSession::ThrowTimeout() {
  const std::string text = ArchiveTimeoutText(timeout_);
  RequestCancel();
  // The driver's own words on the cancel, when it gives them in time.
  if (!AwaitCall(std::chrono::seconds(1))) {
    abandoned_ = true;
    throw DataAccessError(text);
  }
  std::exception_ptr error;
  {
    std::lock_guard lock(shared_->mutex);
    error = shared_->error;
  }
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    throw DataAccessError(text + ":\n" + e.what());
  }
  throw DataAccessError(text);
}

void ArchiveSession::Run(std::function<void()> call) {
  if (abandoned_) throw DataAccessError("Архив занят прерванным запросом");
  const Clock::time_point started = Clock::now();
  std::unique_lock lock(shared_->mutex);
  shared_->call = std::move(call);
  shared_->done = false;
  shared_->error = nullptr;
  shared_->wake.notify_all();
  const Clock::time_point deadline = started + timeout_;
  while (!shared_->finished.wait_until(lock, std::min(lastTick_ + tickEvery_, deadline),
                                       [this] { return shared_->done; })) {
    lock.unlock();
    if (Clock::now() - lastTick_ >= tickEvery_) Tick(true);
    if (Clock::now() >= deadline) ThrowTimeout();
    lock.lock();
  }
  const std::exception_ptr error = shared_->error;
  lock.unlock();
  if (error) std::rethrow_exception(error);
  // Quick calls in a row still let the window in.
  if (Clock::now() - lastTick_ >= tickEvery_) Tick(false);
}

bool ArchiveSession::Connect(ArchiveSource& source, const std::string& connectionString) {
  // By value: a call left running outlives this frame.
  Run([&source, connectionString, shared = shared_.get()] {
    auto link = source.Connect(connectionString);
    std::lock_guard guard(shared->linkMutex);
    shared->link = std::move(link);
    shared->connected = shared->link != nullptr;
  });
  return Connected();
}

std::optional<std::int64_t> ArchiveSession::Query(const std::string& sql) {
  Run([sql, shared = shared_.get()] {
    shared->queried = false;
    shared->Forget();
    shared->cursor.reset();
    shared->count.reset();
    shared->cursor = shared->link->Query(sql);
    if (!shared->cursor) return;
    shared->count = shared->cursor->RowCount();
    shared->queried = true;
    shared->Advance();
  });
  if (!shared_->queried) throw DataAccessError("Драйвер архива не открыл запрос");
  return shared_->count;
}

ArchiveRows ArchiveSession::Fetch() {
  Shared& shared = *shared_;
  if (!shared.batchReady && !shared.fetchError && !shared.ended && shared.cursor) {
    Run([&shared] { shared.Advance(); });
  }
  if (shared.batchReady) {
    shared.batchReady = false;
    return {shared.times, shared.values};
  }
  if (const std::exception_ptr error = std::exchange(shared.fetchError, nullptr)) {
    std::rethrow_exception(error);
  }
  return {};
}

bool ArchiveSession::Connected() const { return shared_->connected; }
bool ArchiveSession::HasQuery() const { return shared_->queried; }

}  // namespace chanspect
