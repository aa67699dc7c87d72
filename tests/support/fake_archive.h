#pragma once
// An in-memory archive behind the ArchiveSource port. It answers exactly the
// query texts the program sends (any other text is refused, as a driver
// refuses what it does not know), reading the channel and time literals back
// the way a driver would, so a wrong literal finds no rows. Tests choose how
// it behaves where drivers differ: the order rows come in, whether and what
// it counts, the batch size; and make it fail to connect or to convert, or
// be slow to answer a query, with or without heeding a cancel. The program
// calls it from a thread of its own: what it records is safe to read once a
// load has returned.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/common/errors.h"
#include "core/common/ole_date.h"
#include "core/trend/archive_source.h"

namespace chanspect::test {

struct FakeRow {
  std::string channel;
  double time = 0.0;            // OLE date
  std::optional<double> value;  // nothing = NULL
  bool unconvertible = false;   // fetching it fails with a conversion error
};

class FakeArchive : public ArchiveSource {
 public:
  enum class Order { Stored, Reversed };
  enum class Count { Exact, None, Zero, Negative };

  std::vector<FakeRow> rows;
  Order order = Order::Stored;
  Count count = Count::Exact;
  std::size_t batchSize = 3;
  std::optional<std::string> connectFailure;  // Connect throws this text
  std::optional<std::string> onlyConnection;  // any other string cannot connect
  std::optional<std::string> queryFailure;    // Query throws this text
  // Each query answers only after this long, or at a cancel unless ignored.
  std::chrono::milliseconds queryDelay{0};
  bool ignoresCancel = false;

  // What the program sent.
  std::vector<std::string> connectionStrings;
  std::vector<std::string> queries;
  std::atomic<int> cancels = 0;
  // What is open now.
  std::atomic<int> openLinks = 0;
  std::atomic<int> openCursors = 0;
  std::atomic<int> runningQueries = 0;

  // Ends the waits of the slow queries running now, cancelled or not.
  void Release() {
    std::lock_guard lock(mutex_);
    ++releases_;
    wake_.notify_all();
  }

  std::unique_ptr<ArchiveLink> Connect(const std::string& connectionString) override {
    connectionStrings.push_back(connectionString);
    if (connectFailure) throw DataAccessError(*connectFailure);
    if (onlyConnection && connectionString != *onlyConnection) {
      throw DataAccessError("[Fake] no archive at \"" + connectionString + "\"");
    }
    return std::make_unique<Link>(*this);
  }

 private:
  struct Bound {
    std::string channel;
    CivilDateTime from;
    CivilDateTime to;
    bool distinct = false;
    bool hasFrom = true;
  };

  static auto Key(const CivilDateTime& t) {
    return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
  }

  class Cursor : public ArchiveCursor {
   public:
    Cursor(FakeArchive& archive, std::shared_ptr<bool> linkOpen, std::vector<FakeRow> result)
        : archive_(archive), linkOpen_(std::move(linkOpen)), result_(std::move(result)) {
      ++archive_.openCursors;
    }
    ~Cursor() override { --archive_.openCursors; }
    std::optional<std::int64_t> RowCount() override {
      switch (archive_.count) {
        case Count::Exact:
          return static_cast<std::int64_t>(result_.size());
        case Count::None:
          return std::nullopt;
        case Count::Zero:
          return 0;
        case Count::Negative:
          return -1;
      }
      return std::nullopt;
    }
    ArchiveRows Fetch() override {
      time_.clear();
      value_.clear();
      if (!*linkOpen_) return {};
      const std::size_t size = std::max<std::size_t>(archive_.batchSize, 1);
      while (next_ < result_.size() && time_.size() < size) {
        const FakeRow& row = result_[next_];
        if (row.unconvertible) {
          // Rows before the bad one are delivered first, as a row array does.
          if (!time_.empty()) break;
          ++next_;
          throw ConversionError("\"" + row.channel + "\" holds a value that is no number");
        }
        time_.push_back(row.time);
        value_.push_back(row.value ? *row.value : std::numeric_limits<double>::quiet_NaN());
        ++next_;
      }
      return {time_, value_};
    }

   private:
    FakeArchive& archive_;
    std::shared_ptr<bool> linkOpen_;
    std::vector<FakeRow> result_;
    std::size_t next_ = 0;
    std::vector<double> time_;
    std::vector<double> value_;
  };

  class Link : public ArchiveLink {
   public:
    explicit Link(FakeArchive& archive) : archive_(archive) { ++archive_.openLinks; }
    ~Link() override {
      *open_ = false;
      --archive_.openLinks;
    }
    std::unique_ptr<ArchiveCursor> Query(const std::string& sql) override {
      archive_.queries.push_back(sql);
      archive_.Wait(cancelled_);
      if (archive_.queryFailure) throw DataAccessError(*archive_.queryFailure);
      const std::optional<Bound> bound = archive_.Parse(sql);
      if (!bound) throw DataAccessError("[Fake] no such query: " + sql);
      return std::make_unique<Cursor>(archive_, open_, archive_.Select(*bound));
    }
    void Cancel() noexcept override {
      ++archive_.cancels;
      std::lock_guard lock(archive_.mutex_);
      cancelled_ = true;
      archive_.wake_.notify_all();
    }

   private:
    FakeArchive& archive_;
    std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
    bool cancelled_ = false;  // under the archive's mutex
  };

  // A slow query's wait: until its delay, a heeded cancel or Release.
  void Wait(bool& cancelled) {
    if (queryDelay.count() <= 0) return;
    ++runningQueries;
    std::unique_lock lock(mutex_);
    const int releases = releases_;
    const bool cut = wake_.wait_for(lock, queryDelay, [&] {
      return releases_ != releases || (cancelled && !ignoresCancel);
    });
    --runningQueries;
    if (cut && cancelled) throw DataAccessError("[Fake] query cancelled on request");
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  int releases_ = 0;

  static bool Take(std::string_view& text, std::string_view expected) {
    if (text.substr(0, expected.size()) != expected) return false;
    text.remove_prefix(expected.size());
    return true;
  }

  // A '...' literal with '' for a quote inside.
  static std::optional<std::string> TakeLiteral(std::string_view& text) {
    if (text.empty() || text.front() != '\'') return std::nullopt;
    std::string out;
    std::size_t i = 1;
    for (; i < text.size(); ++i) {
      if (text[i] != '\'') {
        out += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == '\'') {
        out += '\'';
        ++i;
      } else {
        break;
      }
    }
    if (i >= text.size()) return std::nullopt;
    text.remove_prefix(i + 1);
    return out;
  }

  static std::optional<int> Digits(std::string_view& text, std::size_t n) {
    int value = 0;
    if (text.size() < n) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + n, value);
    if (ec != std::errc() || end != text.data() + n) return std::nullopt;
    text.remove_prefix(n);
    return value;
  }

  std::optional<CivilDateTime> TakeTime(std::string_view& text) const {
    const std::optional<std::string> literal = TakeLiteral(text);
    if (!literal) return std::nullopt;
    std::string_view s = *literal;
    CivilDateTime t;
    const auto y = Digits(s, 4);
    if (!y || !Take(s, "-")) return std::nullopt;
    const auto mo = Digits(s, 2);
    if (!mo || !Take(s, "-")) return std::nullopt;
    const auto d = Digits(s, 2);
    if (!d || !Take(s, " ")) return std::nullopt;
    const auto h = Digits(s, 2);
    if (!h || !Take(s, ":")) return std::nullopt;
    const auto mi = Digits(s, 2);
    if (!mi || !Take(s, ":")) return std::nullopt;
    const auto sec = Digits(s, 2);
    if (!sec || !Take(s, ".")) return std::nullopt;
    const auto ms = Digits(s, 3);
    if (!ms || !s.empty()) return std::nullopt;
    t.year = *y, t.month = *mo, t.day = *d, t.hour = *h, t.minute = *mi, t.second = *sec;
    t.millisecond = *ms;
    return t;
  }

  std::optional<Bound> Parse(std::string_view sql) const {
    constexpr std::string_view kColumns =
        "ARCHIVE.TIME, ARCHIVE.CHAN_NAME, ARCHIVE.VALUE from ARCHIVE ARCHIVE where "
        "(ARCHIVE.CHAN_NAME=";
    Bound b;
    if (Take(sql, "select distinct ")) {
      b.distinct = true;
    } else if (!Take(sql, "select ")) {
      return std::nullopt;
    }
    if (!Take(sql, kColumns)) return std::nullopt;
    const auto channel = TakeLiteral(sql);
    if (!channel) return std::nullopt;
    b.channel = *channel;
    if (b.distinct) {
      b.hasFrom = Take(sql, " and ARCHIVE.TIME >= ");
      if (b.hasFrom) {
        const auto from = TakeTime(sql);
        if (!from) return std::nullopt;
        b.from = *from;
      }
      if (!Take(sql, " and ARCHIVE.TIME < ")) return std::nullopt;
      const auto to = TakeTime(sql);
      if (!to) return std::nullopt;
      b.to = *to;
    } else {
      if (!Take(sql, " and ARCHIVE.TIME >= ")) return std::nullopt;
      const auto from = TakeTime(sql);
      if (!from || !Take(sql, " and ARCHIVE.TIME <= ")) return std::nullopt;
      const auto to = TakeTime(sql);
      if (!to) return std::nullopt;
      b.from = *from;
      b.to = *to;
    }
    if (!Take(sql, ")") || !sql.empty()) return std::nullopt;
    return b;
  }

  std::vector<FakeRow> Select(const Bound& b) const {
    std::vector<FakeRow> out;
    std::set<std::tuple<int, int, int, int, int, int, int, bool, double>> seen;
    for (const FakeRow& row : rows) {
      if (row.channel != b.channel) continue;
      const CivilDateTime t = FromOleDate(row.time);
      if (b.hasFrom && Key(t) < Key(b.from)) continue;
      if (b.distinct ? !(Key(t) < Key(b.to)) : Key(b.to) < Key(t)) continue;
      if (b.distinct && !row.unconvertible &&
          !seen.emplace(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond,
                        row.value.has_value(), row.value.value_or(0.0))
               .second) {
        continue;
      }
      out.push_back(row);
    }
    if (order == Order::Reversed) std::reverse(out.begin(), out.end());
    return out;
  }
};

// The same archive behind a second source object, for code that owns its source.
class FakeArchiveRef : public ArchiveSource {
 public:
  explicit FakeArchiveRef(FakeArchive& archive) : archive_(archive) {}
  std::unique_ptr<ArchiveLink> Connect(const std::string& connectionString) override {
    return archive_.Connect(connectionString);
  }

 private:
  FakeArchive& archive_;
};

}  // namespace chanspect::test
