#include "core/trend/trend_archive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "core/trend/archive_sql.h"

namespace chanspect {

namespace {

// 10^15 + 1 either way: a period row is taken unless it is absurd.
constexpr double kPeriodLimit = 1000000000000001.0;
constexpr double kDiscreteLimit = 10000000.0;
// The bar's range between loads once it has run without a maximum.
constexpr int kIdleProgressMaximum = 100;

bool Accepted(double value, double floor, double ceiling) {
  return std::isfinite(value) && floor <= value && value <= ceiling;
}

std::int32_t ReportedCount(std::optional<std::int64_t> count) {
  if (!count) return 0;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      *count, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The row with the greatest TIME so far; the last delivered among equals.
struct Latest {
  bool found = false;
  double time = 0.0;
  double value = 0.0;
  void Offer(double t, double v) {
    if (!std::isfinite(t)) return;
    if (!found || t >= time) {
      found = true;
      time = t;
      value = v;
    }
  }
};

}  // namespace

std::string NoDataWarning(std::string_view chName) {
  std::string text = "За указанный период параметр \"";
  text += chName;
  text += "\" не содержит данных!";
  return text;
}

TrendArchive::TrendArchive(TrendState& state, TrendView& view, Notifier& notifier,
                           ArchiveSource& source, ArchiveSetup setup)
    : state_(state), view_(view), notifier_(notifier), source_(source), setup_(std::move(setup)) {}

TrendArchive::~TrendArchive() {
  query_.reset();
  connection_.reset();
  for (auto& [link, cursor] : earlier_) cursor.reset();
  earlier_.clear();
}

void TrendArchive::CancelLoad() noexcept {
  if (loading_) cancelRequested_ = true;
}

int TrendArchive::CurveOf(int k) const {
  if (k < 1 || k > kTrendSlotCount) throw std::out_of_range("no trend slot " + std::to_string(k));
  const int curve = state_.curves[static_cast<std::size_t>(k - 1)].index;
  if (curve < 0) throw std::out_of_range("trend slot " + std::to_string(k) + " has no curve");
  return curve;
}

void TrendArchive::Pump() {
  view_.ProcessMessages();
  if (loading_ && cancelRequested_) throw Cancelled{};
}

void TrendArchive::HoldCommands() {
  heldEnabled_.clear();
  for (std::string_view control : kLoadHeldControls) {
    heldEnabled_.emplace_back(control, view_.Enabled(control));
    view_.SetEnabled(control, false);
  }
}

void TrendArchive::ReleaseCommands() {
  for (const auto& [control, enabled] : heldEnabled_) view_.SetEnabled(control, enabled);
  heldEnabled_.clear();
}

LoadOutcome TrendArchive::LoadChannel(int k) {
  if (loading_) return LoadOutcome::NotStarted;
  CurveOf(k);
  loading_ = true;
  cancelRequested_ = false;
  LoadOutcome outcome = LoadOutcome::Done;
  try {
    HoldCommands();
    Load(k);
  } catch (const Cancelled&) {
    query_.reset();
    connection_.reset();
    outcome = LoadOutcome::Cancelled;
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  return outcome;
}

void TrendArchive::Load(int k) {
  const TrendChannel& channel = state_.channels[static_cast<std::size_t>(k - 1)];
  const int curve = CurveOf(k);

  view_.ClearCurve(curve);
  view_.SetWaitCursor(true);
  view_.SetStatusText(kConnectingStatus);
  Pump();

  if (connection_ || query_) {
    earlier_.emplace_back(std::move(connection_), std::move(query_));
  }
  connection_ = source_.Connect(setup_.connectionString);

  view_.SetStatusText(kQueryingStatus);
  Pump();

  if (!connection_) return;
  query_ = connection_->Query(
      PeriodQuery(channel.tagName, state_.periodStart, state_.periodEnd, setup_.timeSeparator));
  if (!query_) return;

  state_.rowCount = ReportedCount(query_->RowCount());
  state_.valueFloor = -kPeriodLimit;
  state_.valueCeiling = kPeriodLimit;
  // The driver's count only scales the bar; the rows fetched decide.
  const int maximum = std::max(state_.rowCount, 0);

  std::vector<TrendPoint> points;
  if (maximum > 0) points.reserve(static_cast<std::size_t>(maximum));
  // The closing point repeats the last value the curve shows, never a row
  // the window refused or a row without a value.
  Latest lastAccepted;
  bool anyRow = false;
  std::int64_t visited = 0;
  const auto byX = [](const TrendPoint& a, const TrendPoint& b) { return a.x < b.x; };
  // Hands the accepted points to the chart in one batch in ascending x.
  const auto addPoints = [&] {
    if (points.empty()) return;
    if (!std::is_sorted(points.begin(), points.end(), byX)) {
      std::stable_sort(points.begin(), points.end(), byX);
    }
    view_.AddPoints(curve, points);
    std::vector<TrendPoint>().swap(points);
  };
  try {
    for (;;) {
      const ArchiveRows rows = query_->Fetch();
      if (rows.empty()) break;
      if (!anyRow) {
        anyRow = true;
        view_.SetProgressRange(0, maximum);
        progressUnbounded_ = maximum == 0;
        view_.SetCurveActive(curve, true);
        view_.SetStatusText(kBuildingStatus);
        Pump();
      }
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const double t = rows.time[i];
        const double v = rows.value[i];
        if (std::isfinite(t)) {
          if (Accepted(v, state_.valueFloor, state_.valueCeiling)) {
            points.push_back({t, v});
            lastAccepted.Offer(t, v);
          } else if (std::isnan(v)) {
            // A row without a value: the archive's mark of an outage.
            points.push_back({t, std::numeric_limits<double>::quiet_NaN()});
          }
        }
        if (maximum > 0) {
          view_.SetProgressPosition(static_cast<int>(std::min<std::int64_t>(visited, maximum)));
        }
        ++visited;
      }
    }
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // A row that fails ends the load; the rows before it stay on the curve.
    if (anyRow) view_.SetProgressPosition(0);
    addPoints();
    throw;
  }

  if (anyRow) {
    view_.SetProgressPosition(0);
    addPoints();
  }
  if (lastAccepted.found) {
    const TrendPoint closing{state_.periodEnd, lastAccepted.value};
    view_.AddPoints(curve, {&closing, 1});
  } else {
    LoadValueBefore(k, state_.periodEnd);
  }
  LoadValueBefore(k, state_.periodStart);

  if (!HasValue(curve)) {
    view_.SetCurveActive(curve, false);
    notifier_.Show(MessageKind::Notice, NoDataWarning(channel.tagName), true);
  }
}

bool TrendArchive::HasValue(int curve) const {
  const std::size_t n = view_.PointCount(curve);
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isnan(view_.Point(curve, i).y)) return true;
  }
  return false;
}

void TrendArchive::LoadValueBefore(int k, double t) {
  const TrendChannel& channel = state_.channels[static_cast<std::size_t>(k - 1)];
  const int curve = CurveOf(k);

  query_.reset();
  const bool viewF = setup_.passportShowsViewF ? setup_.passportShowsViewF() : true;
  if (viewF) {
    // Ten times the scale's ends beyond them, also for a negative end.
    state_.valueFloor = channel.min - 10.0 * std::fabs(channel.min);
    state_.valueCeiling = channel.max + 10.0 * std::fabs(channel.max);
  } else {
    state_.valueFloor = -kDiscreteLimit;
    state_.valueCeiling = kDiscreteLimit;
  }

  if (!connection_) return;
  query_ =
      connection_->Query(EarlierValueQuery(channel.tagName, t, setup_.timeSeparator));
  if (!query_) return;

  state_.rowCount = ReportedCount(query_->RowCount());
  // Rows come in no promised order: the value in force is the latest one.
  Latest latest;
  bool anyRow = false;
  for (;;) {
    const ArchiveRows rows = query_->Fetch();
    if (rows.empty()) break;
    if (!anyRow) {
      anyRow = true;
      view_.SetCurveActive(curve, true);
      Pump();
    }
    for (std::size_t i = 0; i < rows.size(); ++i) latest.Offer(rows.time[i], rows.value[i]);
  }
  if (latest.found && Accepted(latest.value, state_.valueFloor, state_.valueCeiling)) {
    const TrendPoint point{t, latest.value};
    view_.AddPoints(curve, {&point, 1});
  }
}

void TrendArchive::Finish() {
  loading_ = false;
  cancelRequested_ = false;
  if (progressUnbounded_) {
    view_.SetProgressRange(0, kIdleProgressMaximum);
    view_.SetProgressPosition(0);
    progressUnbounded_ = false;
  }
  ReleaseCommands();
  view_.SetWaitCursor(false);
  view_.SetStatusText("");
  view_.ProcessMessages();
}

void TrendArchive::ReleaseArchive() {
  if (!connection_) return;
  connection_.reset();
  query_.reset();
}

}  // namespace chanspect
