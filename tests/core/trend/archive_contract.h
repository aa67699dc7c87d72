#pragma once
// What every archive behind the ArchiveSource port must do for the trend, as
// a typed test suite run against the in-memory archive and real ODBC drivers.
// An adapter's tests supply a harness and instantiate it:
//
//   using Harnesses = ::testing::Types<MyHarness>;
//   INSTANTIATE_TYPED_TEST_SUITE_P(Mine, ArchiveContract, Harnesses);
//
// A harness is default-constructible and offers
//   std::unique_ptr<ArchiveSource> NewSource();   a source on its archive
//   std::string ConnectionString();               reaches that archive
//   void Store(const std::vector<ArchiveRecord>& rows);
//                                                 the table ARCHIVE holds exactly
//                                                 these rows, in this order
//   std::vector<FailingConnection> FailingConnections();
//                                                 strings that cannot connect, each
//                                                 with a piece of the driver's text

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/common/ole_date.h"
#include "core/trend/archive_record.h"
#include "core/trend/archive_source.h"
#include "core/trend/archive_sql.h"
#include "core/trend/trend_archive.h"
#include "support/memory_trend_view.h"
#include "support/recording_notifier.h"

namespace chanspect::test {

struct FailingConnection {
  std::string connectionString;
  std::string textPiece;
};

struct DeliveredRow {
  CivilDateTime time;
  double value = 0.0;
};

inline CivilDateTime At(int hour, int minute, int second, int millisecond = 0, int day = 15) {
  return {2024, 3, day, hour, minute, second, millisecond};
}

// Every row a cursor delivers, in ascending time (then value) order.
inline std::vector<DeliveredRow> DeliverAll(ArchiveCursor& cursor) {
  std::vector<DeliveredRow> out;
  for (ArchiveRows rows = cursor.Fetch(); !rows.empty(); rows = cursor.Fetch()) {
    EXPECT_EQ(rows.time.size(), rows.value.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      out.push_back({FromOleDate(rows.time[i]), rows.value[i]});
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const DeliveredRow& a, const DeliveredRow& b) {
    return ToOleDate(a.time) < ToOleDate(b.time);
  });
  return out;
}

template <typename Harness>
class ArchiveContract : public ::testing::Test {
 protected:
  std::unique_ptr<ArchiveLink> Connect() {
    source_ = harness.NewSource();
    return source_->Connect(harness.ConnectionString());
  }

  Harness harness;

 private:
  std::unique_ptr<ArchiveSource> source_;
};

TYPED_TEST_SUITE_P(ArchiveContract);

TYPED_TEST_P(ArchiveContract, PeriodQueryDeliversTheChannelsRowsOfThePeriodExactly) {
  this->harness.Store({
      {"AI_12", At(10, 0, 9, 999), 1.0},            // just before the start
      {"AI_12", At(10, 0, 10), 2.0},                // the start itself
      {"AI_12", At(10, 0, 20, 250), std::nullopt},  // NULL
      {"AI_13", At(10, 0, 25), 3.0},                // another channel
      {"AI_12", At(10, 0, 30, 999), -1.5},
      {"AI_12", At(10, 0, 40), 999999999999999.0},
      {"AI_12", At(10, 0, 45, 1), 1234.56789012345},
      {"AI_12", At(10, 0, 50), 42.125},  // the end itself
      {"AI_12", At(10, 0, 50, 1), 5.0},  // just after the end
  });
  auto link = this->Connect();
  ASSERT_TRUE(link);
  auto cursor =
      link->Query(PeriodQuery("AI_12", ToOleDate(At(10, 0, 10)), ToOleDate(At(10, 0, 50))));
  ASSERT_TRUE(cursor);
  const auto rows = DeliverAll(*cursor);
  ASSERT_EQ(rows.size(), 6u);
  const CivilDateTime times[] = {At(10, 0, 10), At(10, 0, 20, 250), At(10, 0, 30, 999),
                                 At(10, 0, 40), At(10, 0, 45, 1),   At(10, 0, 50)};
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].time, times[i]) << i;
  EXPECT_EQ(rows[0].value, 2.0);
  EXPECT_TRUE(std::isnan(rows[1].value));
  EXPECT_EQ(rows[2].value, -1.5);
  // Fifteen significant digits: the SQLite driver passes values as text of that
  // many (1000000000000001 reads as 1E15).
  EXPECT_EQ(rows[3].value, 999999999999999.0);
  EXPECT_EQ(rows[4].value, 1234.56789012345);
  EXPECT_EQ(rows[5].value, 42.125);
}

TYPED_TEST_P(ArchiveContract, EarlierValueQueryDeliversDistinctRowsBeforeT) {
  this->harness.Store({
      {"AI_12", At(9, 0, 0), 7.0},
      {"AI_12", At(9, 59, 59, 999), 5.0},
      {"AI_12", At(9, 59, 59, 999), 5.0},  // the same row twice
      {"AI_12", At(10, 0, 0), 6.0},        // at t: not before it
      {"AI_13", At(9, 30, 0), 8.0},
  });
  auto link = this->Connect();
  ASSERT_TRUE(link);
  auto cursor = link->Query(EarlierValueQuery("AI_12", ToOleDate(At(10, 0, 0))));
  ASSERT_TRUE(cursor);
  const auto rows = DeliverAll(*cursor);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].time, At(9, 0, 0));
  EXPECT_EQ(rows[0].value, 7.0);
  EXPECT_EQ(rows[1].time, At(9, 59, 59, 999));
  EXPECT_EQ(rows[1].value, 5.0);
}

TYPED_TEST_P(ArchiveContract, ChannelNamesReachTheArchiveIntactAndCannotWidenTheQuery) {
  // Quotes, backslashes, statement ends, LIKE patterns, Cyrillic, and a name
  // of 255 bytes: each query finds exactly its own channel's row.
  std::string longest;
  while (longest.size() < 252) longest += "Ж";
  longest += "x_%";
  const std::vector<std::string> names = {
      "O'Brien", "Задвижка 1", "A\"B", "x' or '1'='1", "''", "C:\\путь\\канал", "\\'",
      "a'; delete from ARCHIVE; --", "100%", "_%", "%", longest};
  ASSERT_EQ(longest.size(), 255u);
  std::vector<ArchiveRecord> stored;
  for (std::size_t i = 0; i < names.size(); ++i) {
    stored.push_back({names[i], At(10, 0, static_cast<int>(i)), static_cast<double>(i)});
  }
  this->harness.Store(stored);
  auto link = this->Connect();
  ASSERT_TRUE(link);
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto cursor =
        link->Query(PeriodQuery(names[i], ToOleDate(At(9, 0, 0)), ToOleDate(At(11, 0, 0))));
    ASSERT_TRUE(cursor) << names[i];
    const auto rows = DeliverAll(*cursor);
    ASSERT_EQ(rows.size(), 1u) << names[i];
    EXPECT_EQ(rows[0].value, static_cast<double>(i)) << names[i];
  }
}

TYPED_TEST_P(ArchiveContract, ManyRowsComeInBatchesEachOnceAndTheCountIsRightWhenGiven) {
  constexpr int kRows = 5000;
  std::vector<ArchiveRecord> stored;
  for (int i = 0; i < kRows; ++i) {
    stored.push_back({"AI_12", FromOleDate(ToOleDate(At(0, 0, 0)) + i / 86400.0), double(i)});
  }
  this->harness.Store(stored);
  auto link = this->Connect();
  ASSERT_TRUE(link);
  auto cursor =
      link->Query(PeriodQuery("AI_12", ToOleDate(At(0, 0, 0)), ToOleDate(At(23, 0, 0))));
  ASSERT_TRUE(cursor);
  const std::optional<std::int64_t> count = cursor->RowCount();
  std::size_t batches = 0;
  std::vector<bool> seen(kRows, false);
  for (ArchiveRows rows = cursor->Fetch(); !rows.empty(); rows = cursor->Fetch()) {
    ++batches;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto n = static_cast<std::size_t>(rows.value[i]);
      ASSERT_LT(n, seen.size());
      EXPECT_FALSE(seen[n]) << n;
      seen[n] = true;
    }
  }
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool s) { return s; }));
  EXPECT_GT(batches, 1u);
  EXPECT_LT(batches, static_cast<std::size_t>(kRows));
  EXPECT_TRUE(cursor->Fetch().empty());
  if (count && *count > 0) {
    EXPECT_EQ(*count, kRows);
  }
}

TYPED_TEST_P(ArchiveContract, RefusedQueryCarriesTheDriversTextAndLeavesTheConnectionUsable) {
  this->harness.Store({{"AI_12", At(10, 0, 0), 1.0}});
  auto link = this->Connect();
  ASSERT_TRUE(link);
  // Each driver names what it does not know, in its own case.
  for (const auto& [sql, piece] :
       {std::pair<std::string, std::string>{"select TIME from NO_SUCH_TABLE", "no_such_table"},
        {"select ARCHIVE.NO_SUCH_COLUMN from ARCHIVE ARCHIVE", "no_such_column"}}) {
    try {
      auto cursor = link->Query(sql);
      ADD_FAILURE() << "not refused: " << sql;
    } catch (const DataAccessError& e) {
      std::string text = e.what();
      std::transform(text.begin(), text.end(), text.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      EXPECT_NE(text.find(piece), std::string::npos) << e.what();
    }
  }
  auto cursor = link->Query(EarlierValueQuery("AI_12", ToOleDate(At(11, 0, 0))));
  ASSERT_TRUE(cursor);
  EXPECT_EQ(DeliverAll(*cursor).size(), 1u);
}

TYPED_TEST_P(ArchiveContract, FailedConnectionCarriesTheDriversText) {
  auto source = this->harness.NewSource();
  for (const FailingConnection& failing : this->harness.FailingConnections()) {
    try {
      auto link = source->Connect(failing.connectionString);
      ADD_FAILURE() << "connected: " << failing.connectionString;
    } catch (const DataAccessError& e) {
      EXPECT_NE(std::string(e.what()).find(failing.textPiece), std::string::npos)
          << e.what() << "\nexpected to hold: " << failing.textPiece;
    }
  }
  // The source is still good for a right string.
  auto link = source->Connect(this->harness.ConnectionString());
  EXPECT_TRUE(link);
}

TYPED_TEST_P(ArchiveContract, ConnectionsAndCursorsCloseInAnyOrder) {
  std::vector<ArchiveRecord> stored;
  for (int i = 0; i < 50; ++i) stored.push_back({"AI_12", At(10, 0, i), double(i)});
  this->harness.Store(stored);
  auto source = this->harness.NewSource();
  const std::string period =
      PeriodQuery("AI_12", ToOleDate(At(9, 0, 0)), ToOleDate(At(11, 0, 0)));
  {
    auto link = source->Connect(this->harness.ConnectionString());
    auto started = link->Query(period);
    auto idle = link->Query(EarlierValueQuery("AI_12", ToOleDate(At(11, 0, 0))));
    ASSERT_TRUE(started && idle);
    EXPECT_FALSE(started->Fetch().empty());
    link.reset();  // the connection first
    EXPECT_TRUE(started->Fetch().empty());
    EXPECT_TRUE(idle->Fetch().empty());
  }
  for (int round = 0; round < 3; ++round) {
    auto first = source->Connect(this->harness.ConnectionString());
    auto second = source->Connect(this->harness.ConnectionString());
    auto a = first->Query(period);
    auto b = second->Query(period);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(DeliverAll(*b).size(), 50u);
    b.reset();
    second.reset();
    EXPECT_EQ(DeliverAll(*a).size(), 50u);
  }
}

// The load itself on this archive: whatever order the rows come in and
// whether or not the driver counts them, the curve starts with the latest
// value before the period and ends with the latest value of the period.
TYPED_TEST_P(ArchiveContract, LoadChannelTakesTheLatestRowsWhateverTheirOrder) {
  constexpr int kPeriodRows = 2500;
  std::vector<ArchiveRecord> stored;
  // Earlier rows oldest first, period rows newest first.
  for (int i = 0; i < 30; ++i) stored.push_back({"AI_12", At(8, 0, i), 10.0 + i});
  for (int i = kPeriodRows - 1; i >= 0; --i) {
    stored.push_back({"AI_12", FromOleDate(ToOleDate(At(10, 0, 0)) + i / 86400.0), double(i % 90)});
  }
  stored.push_back({"AI_12", At(20, 0, 0), 99.0});  // after the period
  this->harness.Store(stored);

  TrendState state;
  state.channels[0] = {"AI_12", "AI_12", "°C", 0.0, 100.0};
  state.periodStart = ToOleDate(At(9, 0, 0));
  state.periodEnd = ToOleDate(At(12, 0, 0));
  MemoryTrendView view;
  state.curves[0].index = view.AddCurve(state.curves[0].points);
  RecordingNotifier notifier;
  auto source = this->harness.NewSource();
  {
    TrendArchive archive(state, view, notifier, *source,
                         {this->harness.ConnectionString(), [] { return true; }});
    ASSERT_EQ(archive.LoadChannel(1), LoadOutcome::Done);
  }
  const auto points = view.Points(0);
  ASSERT_EQ(points.size(), static_cast<std::size_t>(kPeriodRows) + 2);
  EXPECT_EQ(points.front().x, state.periodStart);
  EXPECT_EQ(points.front().y, 39.0);  // the latest earlier row
  EXPECT_EQ(FromOleDate(points[1].x), At(10, 0, 0));
  EXPECT_EQ(points.back().x, state.periodEnd);
  EXPECT_EQ(points.back().y, double((kPeriodRows - 1) % 90));  // the latest period row
  EXPECT_TRUE(view.At(0).active);
  EXPECT_TRUE(notifier.shown.empty());
  ASSERT_FALSE(view.progressRanges.empty());
  // A counted load scales the bar by the count, an uncounted one runs without a maximum.
  const auto [minimum, maximum] = view.progressRanges.front();
  EXPECT_EQ(minimum, 0);
  EXPECT_TRUE(maximum == kPeriodRows || maximum == 0) << maximum;
  EXPECT_EQ(view.status, "");
  EXPECT_FALSE(view.waitCursor);
}

// The value in force at the period's start, found by the look-back windows,
// is the one a read of every earlier row finds: the latest row by TIME,
// dropped when it is refused or NULL even if an older row would pass. The
// period is 1000 s long, so the windows back from its start S end at S - 1 s,
// S - 10 s, S - 100 s, ... (lower bounds included, upper ones not).
TYPED_TEST_P(ArchiveContract, EarlierValueIsTheOneAReadOfEveryEarlierRowFinds) {
  const double start = ToOleDate(At(10, 0, 0));
  const double end = start + 1000.0 / 86400.0;
  ASSERT_DOUBLE_EQ(FirstLookBack(end - start) * 86400.0, 1.0);
  const auto before = [&](double seconds) { return FromOleDate(start - seconds / 86400.0); };
  struct Case {
    std::string channel;
    std::vector<std::pair<double, std::optional<double>>> rows;  // seconds before S, value
    bool periodRow;
    std::optional<double> expected;
  };
  const std::vector<Case> cases = {
      {"out of order", {{50, 1.0}, {5, 2.0}, {500, 3.0}, {7, 4.0}}, true, 2.0},
      {"at a lower bound", {{50, 6.0}, {10, 5.0}}, true, 5.0},
      {"refused at a lower bound", {{50, 7.0}, {10, 2000.0}}, true, std::nullopt},
      {"refused just inside an upper bound", {{2, 8.0}, {0.001, -1.0}}, true, std::nullopt},
      {"NULL last", {{3, 9.0}, {0.5, std::nullopt}}, true, std::nullopt},
      {"equal times at a bound", {{100, 10.0}, {1000, 11.0}, {100, 10.0}}, true, 10.0},
      {"far back at a bound", {{3456000, 13.0}, {1000000, 12.0}}, true, 12.0},
      {"nothing before", {}, true, std::nullopt},
      {"empty period", {{2 * 86400, 15.0}, {3 * 3600, 14.0}}, false, 14.0},
  };
  std::vector<ArchiveRecord> stored;
  for (const Case& c : cases) {
    for (const auto& [seconds, value] : c.rows) stored.push_back({c.channel, before(seconds), value});
    if (c.periodRow) stored.push_back({c.channel, At(10, 5, 0), 50.0});
    // Another channel's rows in every window change nothing.
    stored.push_back({"x " + c.channel, before(1), 99.0});
  }
  this->harness.Store(stored);

  auto source = this->harness.NewSource();
  auto link = source->Connect(this->harness.ConnectionString());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    // What reading every row before S gives, as the load did before.
    auto all = link->Query(EarlierValueQuery(c.channel, start));
    std::optional<double> fullRead;
    double latest = -1e300;
    for (ArchiveRows rows = all->Fetch(); !rows.empty(); rows = all->Fetch()) {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows.time[i] >= latest) {
          latest = rows.time[i];
          fullRead = rows.value[i];
        }
      }
    }
    if (fullRead && !(*fullRead >= 0.0 && *fullRead <= 1100.0)) fullRead.reset();
    EXPECT_EQ(fullRead, c.expected);

    TrendState state;
    state.channels[0] = {c.channel, c.channel, "", 0.0, 100.0};
    state.periodStart = start;
    state.periodEnd = end;
    MemoryTrendView view;
    state.curves[0].index = view.AddCurve(state.curves[0].points);
    RecordingNotifier notifier;
    TrendArchive archive(state, view, notifier, *source,
                         {this->harness.ConnectionString(), [] { return true; }});
    ASSERT_EQ(archive.LoadChannel(1), LoadOutcome::Done);
    const auto points = view.Points(0);
    const bool hasStart = !points.empty() && points.front().x == start;
    EXPECT_EQ(hasStart ? std::optional<double>(points.front().y) : std::nullopt, c.expected);
    if (!c.periodRow && c.expected) {
      ASSERT_EQ(points.size(), 2u);
      EXPECT_EQ(points.back().x, end);
      EXPECT_EQ(points.back().y, *c.expected);
    }
  }
}

REGISTER_TYPED_TEST_SUITE_P(ArchiveContract, PeriodQueryDeliversTheChannelsRowsOfThePeriodExactly,
                            EarlierValueQueryDeliversDistinctRowsBeforeT,
                            ChannelNamesReachTheArchiveIntactAndCannotWidenTheQuery,
                            ManyRowsComeInBatchesEachOnceAndTheCountIsRightWhenGiven,
                            RefusedQueryCarriesTheDriversTextAndLeavesTheConnectionUsable,
                            FailedConnectionCarriesTheDriversText,
                            ConnectionsAndCursorsCloseInAnyOrder,
                            LoadChannelTakesTheLatestRowsWhateverTheirOrder,
                            EarlierValueIsTheOneAReadOfEveryEarlierRowFinds);

}  // namespace chanspect::test
