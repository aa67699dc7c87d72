#include "core/trend/trend_archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "core/common/ole_date.h"
#include "core/trend/archive_sql.h"
#include "support/fake_archive.h"
#include "support/memory_trend_view.h"
#include "support/recording_notifier.h"

namespace chanspect {
namespace {

using test::FakeArchive;
using test::FakeRow;
using test::MemoryTrendView;
using test::RecordingNotifier;
using test::ShownMessage;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double T(int hour, int minute = 0, int second = 0, int day = 15) {
  return ToOleDate({2024, 3, day, hour, minute, second, 0});
}

constexpr double kSecond = 1.0 / 86400.0;

// The look-back windows of a 2-hour period back from t, as the archive is
// asked them: 7.2 s, then ten times as far each time.
std::vector<std::string> LookBack(const std::string& channel, double t, int windows) {
  std::vector<std::string> sql;
  double upper = t;
  double span = 7.2 * kSecond;
  for (int i = 0; i < windows; ++i, span *= 10) {
    sql.push_back(EarlierValueQuery(channel, t - span, upper));
    upper = t - span;
  }
  return sql;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A trend window with slot 1 on AI_12 (scale 0..100) over 10:00..12:00.
class TrendArchiveTest : public ::testing::Test {
 protected:
  TrendArchiveTest() {
    state.channels[0] = {"AI_12", "Температура(AI_12)", "°C", 0.0, 100.0};
    state.periodStart = T(10);
    state.periodEnd = T(12);
    state.curves[0].index = view.AddCurve(state.curves[0].points);
    archive.batchSize = 2;
  }

  TrendArchive& Trend() {
    if (!trend) {
      ArchiveSetup setup{ArchiveConnectionString("scada-1"), [this] { return viewF; }, timeout};
      // Only the status changes let the window in, unless a test wants it timed.
      setup.tickEvery = tickEvery;
      trend.emplace(state, view, notifier, archive, std::move(setup));
    }
    return *trend;
  }

  void Put(double time, std::optional<double> value, const std::string& channel = "AI_12") {
    archive.rows.push_back({channel, time, value});
  }

  std::vector<TrendPoint> Points() const { return view.Points(0); }

  TrendState state;
  MemoryTrendView view;
  RecordingNotifier notifier;
  FakeArchive archive;
  bool viewF = true;
  std::chrono::milliseconds timeout = kDefaultArchiveTimeout;
  std::chrono::milliseconds tickEvery = std::chrono::hours(1);
  std::optional<TrendArchive> trend;
};

void ExpectPoints(const std::vector<TrendPoint>& points,
                  const std::vector<std::pair<double, double>>& expected) {
  ASSERT_EQ(points.size(), expected.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].x, expected[i].first) << i;
    if (std::isnan(expected[i].second)) {
      EXPECT_TRUE(std::isnan(points[i].y)) << i;
    } else {
      EXPECT_EQ(points[i].y, expected[i].second) << i;
    }
  }
}

void ExpectIdle(const MemoryTrendView& view) {
  EXPECT_EQ(view.status, "");
  EXPECT_FALSE(view.waitCursor);
  EXPECT_EQ(view.progressPosition, 0);
  for (const TrendCommand command : kLoadHeldCommands) EXPECT_TRUE(view.CommandEnabled(command));
}

TEST_F(TrendArchiveTest, PeriodWithRowsSpansThePeriodFromTheEarlierValueToTheLastRow) {
  Put(T(9), 20.0);
  Put(T(10, 30), 30.0);
  Put(T(11), std::nullopt);  // NULL: an outage mark until the next row
  Put(T(11, 30), 40.0);
  Put(T(13), 50.0);  // after the period
  Put(T(11), 60.0, "AI_13");

  EXPECT_EQ(Trend().LoadChannel(1), LoadOutcome::Done);

  ExpectPoints(Points(), {{T(10), 20.0},
                          {T(10, 30), 30.0},
                          {T(11), kNaN},
                          {T(11, 30), 40.0},
                          {T(12), 40.0}});
  EXPECT_TRUE(view.At(0).active);
  EXPECT_EQ(archive.connectionStrings,
            std::vector<std::string>{ArchiveConnectionString("scada-1")});
  // 9:00 lies in the fourth window back from 10:00, 720 s to 7200 s.
  EXPECT_EQ(archive.queries, Joined({PeriodQuery("AI_12", T(10), T(12))},
                                    LookBack("AI_12", T(10), 4)));
  EXPECT_EQ(view.statusHistory,
            (std::vector<std::string>{std::string(kConnectingStatus), std::string(kQueryingStatus),
                                      std::string(kBuildingStatus), ""}));
  EXPECT_TRUE(notifier.shown.empty());
  ExpectIdle(view);
}

TEST_F(TrendArchiveTest, PeriodWithoutRowsTakesTheEarlierValueAtBothEnds) {
  Put(T(8), 10.0);
  Put(T(9), 20.0);

  Trend().LoadChannel(1);

  ExpectPoints(Points(), {{T(10), 20.0}, {T(12), 20.0}});
  // Nothing in the period: the value before its start holds at its end too.
  EXPECT_EQ(archive.queries, Joined({PeriodQuery("AI_12", T(10), T(12))},
                                    LookBack("AI_12", T(10), 4)));
  EXPECT_EQ(archive.connectionStrings.size(), 1u);
  EXPECT_TRUE(notifier.shown.empty());
  EXPECT_TRUE(view.At(0).active);
}

TEST_F(TrendArchiveTest, ChannelWithoutDataIsHiddenWithTheWarning) {
  state.channels[0].tagName = "Задвижка 'А'";
  Put(T(13), 1.0, "Задвижка 'А'");  // only after the period

  Trend().LoadChannel(1);

  EXPECT_TRUE(Points().empty());
  EXPECT_FALSE(view.At(0).active);
  EXPECT_EQ(notifier.shown,
            (std::vector<ShownMessage>{
                {MessageKind::Notice,
                 "За указанный период параметр \"Задвижка 'А'\" не содержит данных!"}}));
  EXPECT_EQ(archive.queries.front(), PeriodQuery("Задвижка 'А'", T(10), T(12)));
  EXPECT_NE(archive.queries.front().find("'Задвижка ''А'''"), std::string::npos);
  ExpectIdle(view);
}

TEST_F(TrendArchiveTest, PeriodValuesAreTakenInsideTenToTheFifteenthPlusOne) {
  const struct {
    double value;
    bool taken;
  } cases[] = {
      {1000000000000001.0, true},
      {1000000000000002.0, false},
      {-1000000000000001.0, true},
      {-1000000000000002.0, false},
      {0.0, true},
      {kInf, false},
      {-kInf, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    archive.rows.clear();
    Put(T(10, 30), c.value);
    Put(T(11), 5.0);
    Trend().LoadChannel(1);
    // The closing point repeats the last row; an earlier value there is none.
    ASSERT_EQ(Points().size(), c.taken ? 3u : 2u);
    if (c.taken) {
      EXPECT_EQ(Points().front().y, c.value);
    }
  }
}

TEST_F(TrendArchiveTest, EarlierValuesAreTakenInsideTheWindowOfTheView) {
  const struct {
    bool viewF;
    double min, max;
    double value;
    bool taken;
  } cases[] = {
      {true, 0, 100, -5, false},
      {true, 0, 100, 0, true},
      {true, 0, 100, 1100, true},
      {true, 0, 100, 1100.5, false},
      // A negative end widens the window too: ten times its size beyond it.
      {true, -50, 50, -50, true},
      {true, -50, 50, -550, true},
      {true, -50, 50, -550.5, false},
      {true, -50, 50, 550, true},
      {true, -200, -100, -100, true},
      {true, -200, -100, -10, true},
      {true, -200, -100, -2200.5, false},
      {true, -200, -100, kNaN, false},
      {false, -1, 2, 10000000, true},
      {false, -1, 2, 10000001, false},
      {false, -1, 2, -10000000, true},
      {false, -1, 2, -10000001, false},
      {false, -1, 2, kInf, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.viewF ? "F " : "H ") << c.min << ".." << c.max << ": " << c.value);
    viewF = c.viewF;
    state.channels[0].min = c.min;
    state.channels[0].max = c.max;
    archive.rows.clear();
    Put(T(9), c.value);
    notifier.shown.clear();
    Trend().LoadChannel(1);
    if (c.taken) {
      ExpectPoints(Points(), {{T(10), c.value}, {T(12), c.value}});
    } else {
      EXPECT_TRUE(Points().empty());
      EXPECT_EQ(notifier.shown.size(), 1u);
    }
  }
}

// A refused or empty last row never becomes the value at the period's end:
// the step ends on what the curve shows.
TEST_F(TrendArchiveTest, ClosingPointRepeatsTheLastAcceptedRow) {
  const struct {
    double last;
    std::vector<std::pair<double, double>> points;
  } cases[] = {
      {kNaN, {{T(10, 30), 30.0}, {T(11), kNaN}, {T(12), 30.0}}},
      {1e16, {{T(10, 30), 30.0}, {T(12), 30.0}}},
      {-kInf, {{T(10, 30), 30.0}, {T(12), 30.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    archive.rows.clear();
    Put(T(10, 30), 30.0);
    Put(T(11), c.last);
    Trend().LoadChannel(1);
    ExpectPoints(Points(), c.points);
    EXPECT_TRUE(notifier.shown.empty());
  }
}

// Outage marks alone are no data: the warning, and the curve hidden.
TEST_F(TrendArchiveTest, OnlyNullRowsAreNoData) {
  Put(T(10, 30), std::nullopt);
  Put(T(11), std::nullopt);

  Trend().LoadChannel(1);

  EXPECT_FALSE(view.At(0).active);
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].kind, MessageKind::Notice);
  EXPECT_EQ(notifier.shown[0].text, NoDataWarning("AI_12"));
}

// Rows come in whatever order the driver has: the latest TIME decides, and
// among equal TIMEs the row delivered last.
TEST_F(TrendArchiveTest, TheLatestRowDecidesWhateverTheDeliveryOrder) {
  for (FakeArchive::Order order : {FakeArchive::Order::Stored, FakeArchive::Order::Reversed}) {
    SCOPED_TRACE(order == FakeArchive::Order::Stored ? "stored" : "reversed");
    archive.order = order;
    archive.rows.clear();
    Put(T(8), 1.0);
    Put(T(9), 2.0);
    Put(T(7), 3.0);
    Put(T(11, 30), 4.0);
    Put(T(10, 30), 5.0);
    Put(T(11), 6.0);
    Trend().LoadChannel(1);
    ExpectPoints(Points(),
                 {{T(10), 2.0}, {T(10, 30), 5.0}, {T(11), 6.0}, {T(11, 30), 4.0}, {T(12), 4.0}});

    archive.rows.clear();
    Put(T(9), 7.0);
    Put(T(9), 8.0);
    Put(T(11), 9.0);
    Put(T(11), 10.0);
    Trend().LoadChannel(1);
    const double lastEarlier = order == FakeArchive::Order::Stored ? 8.0 : 7.0;
    const double lastInPeriod = order == FakeArchive::Order::Stored ? 10.0 : 9.0;
    ASSERT_EQ(Points().size(), 4u);
    EXPECT_EQ(Points().front().y, lastEarlier);
    EXPECT_EQ(Points().back().y, lastInPeriod);
  }
}

TEST_F(TrendArchiveTest, ProgressRunsOverTheRowsOfACountedLoad) {
  Put(T(10, 10), 1.0);
  Put(T(10, 20), 2.0);
  Put(T(10, 30), 3.0);

  Trend().LoadChannel(1);

  EXPECT_EQ(view.progressRanges, (std::vector<std::pair<int, int>>{{0, 3}}));
  EXPECT_EQ(view.progressPositions, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(state.rowCount, 0);  // the latest query was the earlier-value one, with no row
}

// A driver that cannot count (SQLite reports 0): the rows fetched decide,
// and the bar runs without a maximum.
TEST_F(TrendArchiveTest, RowsFetchedDecideWhenTheDriverCannotCount) {
  for (FakeArchive::Count count :
       {FakeArchive::Count::Zero, FakeArchive::Count::None, FakeArchive::Count::Negative}) {
    SCOPED_TRACE(static_cast<int>(count));
    archive.count = count;
    archive.rows.clear();
    view.progressRanges.clear();
    view.progressPositions.clear();
    Put(T(9), 1.0);
    Put(T(10, 10), 2.0);
    Put(T(10, 20), 3.0);
    Put(T(10, 30), 4.0);

    Trend().LoadChannel(1);

    ExpectPoints(
        Points(),
        {{T(10), 1.0}, {T(10, 10), 2.0}, {T(10, 20), 3.0}, {T(10, 30), 4.0}, {T(12), 4.0}});
    EXPECT_EQ(view.progressRanges, (std::vector<std::pair<int, int>>{{0, 0}, {0, 100}}));
    EXPECT_EQ(view.progressPositions, (std::vector<int>{0, 0}));
    EXPECT_TRUE(notifier.shown.empty());
  }
}

// Each load that a query fails says so once, with the channel, and leaves
// the status line naming what was not read; the next curves still load.
TEST_F(TrendArchiveTest, AFailedQuerySaysSoAndTheStatusLineKeepsIt) {
  state.channels[1] = {"AI_13", "AI_13", "", 0, 100};
  state.curves[1].index = view.AddCurve(state.curves[1].points);
  Put(T(10, 30), 1.0);
  Put(T(10, 30), 2.0, "AI_13");
  state.curves[0].points.Add(std::vector<TrendPoint>{{T(10), 1.0}});  // the previous period's curve
  archive.queryFailure = "ERROR: permission denied for table archive";

  EXPECT_EQ(Trend().LoadChannel(1), LoadOutcome::Failed);

  EXPECT_TRUE(Points().empty());
  EXPECT_EQ(notifier.shown,
            (std::vector<ShownMessage>{
                {MessageKind::ApplicationError,
                 "Не удалось прочитать архив канала \"AI_12\":\n"
                 "ERROR: permission denied for table archive"}}));
  EXPECT_EQ(view.status, "Не прочитано: AI_12");
  EXPECT_EQ(archive.openLinks, 0);
  EXPECT_FALSE(view.waitCursor);

  EXPECT_EQ(Trend().LoadChannel(2), LoadOutcome::Failed);
  EXPECT_EQ(view.status, "Не прочитано: AI_12, AI_13");
  EXPECT_EQ(notifier.shown.size(), 2u);

  archive.queryFailure.reset();
  EXPECT_EQ(Trend().LoadChannel(1), LoadOutcome::Done);
  EXPECT_EQ(view.status, "Не прочитано: AI_13");
  EXPECT_EQ(Trend().LoadChannel(2), LoadOutcome::Done);
  ExpectIdle(view);
  EXPECT_EQ(view.Points(1).size(), 2u);
}

TEST_F(TrendArchiveTest, ConnectionErrorCarriesTheDriversTextAndLeavesTheWindowIdle) {
  Put(T(10, 30), 1.0);
  state.curves[0].points.Add(std::vector<TrendPoint>{{T(10), 1.0}});  // the previous period's curve
  archive.connectFailure = "[unixODBC][Driver Manager]Can't open lib 'TRACE MODE ODBC driver'";

  try {
    Trend().LoadChannel(1);
    FAIL() << "no error";
  } catch (const DataAccessError& e) {
    EXPECT_STREQ(e.what(), "[unixODBC][Driver Manager]Can't open lib 'TRACE MODE ODBC driver'");
  }
  EXPECT_TRUE(Points().empty());
  EXPECT_TRUE(notifier.shown.empty());
  ExpectIdle(view);
  EXPECT_FALSE(Trend().Loading());
}

TEST_F(TrendArchiveTest, UnconvertibleRowEndsTheLoadKeepingTheRowsBeforeIt) {
  Put(T(10, 10), 1.0);
  Put(T(10, 20), 2.0);
  Put(T(10, 30), 3.0);
  archive.rows.push_back({"AI_12", T(10, 40), std::nullopt, true});
  Put(T(10, 50), 5.0);

  EXPECT_THROW(Trend().LoadChannel(1), ConversionError);

  ExpectPoints(Points(), {{T(10, 10), 1.0}, {T(10, 20), 2.0}, {T(10, 30), 3.0}});
  ExpectIdle(view);
}

TEST_F(TrendArchiveTest, CommandsThatWouldDisturbALoadAreHeldOffWhileItRuns) {
  view.disabled.insert(TrendCommand::Paste);  // disabled before: stays so
  Put(T(9), 1.0);
  Put(T(10, 30), 2.0);
  int pumpsDuringLoad = 0;
  LoadOutcome nested = LoadOutcome::Done;
  view.onProcessMessages = [&] {
    if (!Trend().Loading()) return;
    ++pumpsDuringLoad;
    for (const TrendCommand command : kLoadHeldCommands) {
      EXPECT_FALSE(view.CommandEnabled(command));
    }
    EXPECT_TRUE(view.CommandEnabled(TrendCommand::ApplyScale));  // the scale stays free
    EXPECT_TRUE(view.CommandEnabled(TrendCommand::CancelLoad));
    nested = Trend().LoadChannel(1);
  };

  EXPECT_EQ(Trend().LoadChannel(1), LoadOutcome::Done);

  EXPECT_EQ(pumpsDuringLoad, 4);  // connecting, querying, building, earlier value
  EXPECT_FALSE(view.CommandEnabled(TrendCommand::CancelLoad));
  EXPECT_EQ(nested, LoadOutcome::NotStarted);
  EXPECT_EQ(archive.connectionStrings.size(), 1u);
  ExpectPoints(Points(), {{T(10), 1.0}, {T(10, 30), 2.0}, {T(12), 2.0}});
  EXPECT_FALSE(view.CommandEnabled(TrendCommand::Paste));
  for (const TrendCommand command : {TrendCommand::ApplyPeriod, TrendCommand::PeriodStart,
                                     TrendCommand::PeriodEnd, TrendCommand::Print,
                                     TrendCommand::Export}) {
    EXPECT_TRUE(view.CommandEnabled(command));
  }
}

// Closing the window during a load: at each of its pauses the load ends
// with its connection and query released and the window idle.
TEST_F(TrendArchiveTest, ClosingTheWindowCancelsTheLoadAtAnyPause) {
  for (int pause = 1; pause <= 4; ++pause) {
    SCOPED_TRACE(pause);
    trend.reset();
    archive.rows.clear();
    Put(T(9), 1.0);
    Put(T(10, 30), 2.0);
    int pumps = 0;
    view.onProcessMessages = [&] {
      if (++pumps == pause) Trend().CancelLoad();
    };

    EXPECT_EQ(Trend().LoadChannel(1), LoadOutcome::Cancelled);

    EXPECT_EQ(archive.openLinks, 0);
    EXPECT_EQ(archive.openCursors, 0);
    EXPECT_FALSE(Trend().HasConnection());
    EXPECT_FALSE(Trend().HasQuery());
    EXPECT_TRUE(notifier.shown.empty());
    ExpectIdle(view);
    view.onProcessMessages = nullptr;
  }
  // A cancel asked for between loads does not touch the next one.
  Trend().CancelLoad();
  EXPECT_EQ(Trend().LoadChannel(1), LoadOutcome::Done);
  EXPECT_EQ(Points().size(), 3u);
}

// One connection at a time: a load closes its query and connection at its
// end, and nothing of it is reused by the next.
TEST_F(TrendArchiveTest, NothingOfALoadStaysOpenAfterIt) {
  Put(T(9), 1.0);
  Put(T(10, 30), 2.0);
  state.channels[1] = {"AI_12", "AI_12", "", 0, 100};
  state.curves[1].index = view.AddCurve(state.curves[1].points);
  int mostLinks = 0;
  view.onProcessMessages = [&] { mostLinks = std::max(mostLinks, archive.openLinks.load()); };

  for (int round = 0; round < 3; ++round) {
    for (int k = 1; k <= 2; ++k) {
      EXPECT_EQ(Trend().LoadChannel(k), LoadOutcome::Done);
      EXPECT_EQ(archive.openLinks, 0);
      EXPECT_EQ(archive.openCursors, 0);
      EXPECT_FALSE(Trend().HasConnection());
      EXPECT_FALSE(Trend().HasQuery());
    }
  }
  EXPECT_EQ(mostLinks, 1);
  EXPECT_EQ(archive.connectionStrings.size(), 6u);
}

// A driver that keeps a query waiting: the window is let in while it waits,
// and "Отмена" ends the load and its connection without waiting it out.
TEST_F(TrendArchiveTest, CancelEndsAQueryTheDriverIsSlowToAnswer) {
  for (const bool ignores : {false, true}) {
    SCOPED_TRACE(ignores ? "the driver ignores the cancel" : "the driver heeds the cancel");
    trend.reset();
    tickEvery = std::chrono::milliseconds(5);
    archive.queryDelay = std::chrono::seconds(20);
    archive.ignoresCancel = ignores;
    Put(T(10, 30), 2.0);
    int pumpsWhileWaiting = 0;
    view.onProcessMessages = [&] {
      if (archive.runningQueries > 0 && ++pumpsWhileWaiting == 3) Trend().CancelLoad();
    };
    const auto started = std::chrono::steady_clock::now();

    EXPECT_EQ(Trend().LoadChannel(1), LoadOutcome::Cancelled);

    // Not the driver's twenty seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_GE(pumpsWhileWaiting, 3);
    EXPECT_GE(archive.cancels, 1);
    EXPECT_FALSE(Trend().Loading());
    EXPECT_TRUE(notifier.shown.empty());
    ExpectIdle(view);
    if (ignores) {
      // Left to its thread, which closes the connection once the driver lets go.
      EXPECT_EQ(archive.runningQueries, 1);
      archive.Release();
    }
    for (int i = 0; i < 500 && archive.openLinks > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(archive.openLinks, 0);
    EXPECT_EQ(archive.openCursors, 0);
    view.onProcessMessages = nullptr;
    archive.rows.clear();
  }
}

// A driver that never answers is cut off after the timeout: the curve is not
// read, with the driver's words on the cancel when it gives them.
TEST_F(TrendArchiveTest, TheTimeoutEndsADriverThatNeverAnswers) {
  const struct {
    bool ignores;
    std::string box;
  } cases[] = {
      {false, "Не удалось прочитать архив канала \"AI_12\":\n"
              "Архив не ответил за 0.05 с (ArchiveTimeout):\n[Fake] query cancelled on request"},
      {true, "Не удалось прочитать архив канала \"AI_12\":\n"
             "Архив не ответил за 0.05 с (ArchiveTimeout)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ignores);
    trend.reset();
    notifier.shown.clear();
    timeout = std::chrono::milliseconds(50);
    tickEvery = std::chrono::milliseconds(5);
    archive.queryDelay = std::chrono::seconds(20);
    archive.ignoresCancel = c.ignores;
    Put(T(10, 30), 2.0);

    EXPECT_EQ(Trend().LoadChannel(1), LoadOutcome::Failed);

    EXPECT_EQ(notifier.shown, (std::vector<ShownMessage>{{MessageKind::ApplicationError, c.box}}));
    EXPECT_EQ(view.status, "Не прочитано: AI_12");
    archive.Release();
    for (int i = 0; i < 500 && archive.openLinks > 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(archive.openLinks, 0);
  }
}

TEST_F(TrendArchiveTest, SlotsOutsideOneToTenAreRefused) {
  EXPECT_THROW(Trend().LoadChannel(0), std::out_of_range);
  EXPECT_THROW(Trend().LoadChannel(11), std::out_of_range);
  EXPECT_THROW(Trend().LoadChannel(2), std::out_of_range);  // no curve yet
  EXPECT_TRUE(archive.connectionStrings.empty());
  EXPECT_FALSE(Trend().Loading());
}

}  // namespace
}  // namespace chanspect
