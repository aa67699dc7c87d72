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
constexpr double kSecond = 1.0 / 86400.0;
// 1900-01-01: a look-back window reaching before it asks without a bound.
constexpr double kOldestLookBack = 2.0;

bool Accepted(double value, double floor, double ceiling) {
  return std::isfinite(value) && floor <= value && value <= ceiling;
}

std::int32_t ReportedCount(std::optional<std::int64_t> count) {
  if (!count) return 0;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      *count, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void TrendArchive::Latest::Offer(double t, double v) {
  // The last delivered among equal times.
  if (!std::isfinite(t)) return;
  if (!found || t >= time) {
    found = true;
    time = t;
    value = v;
  }
}

double FirstLookBack(double periodDays) {
  // A thousandth of the period: as densely recorded as the period, that
  // window holds a thousandth of its rows, so finding the value in force
  // costs little beside the period itself.
  const double share = periodDays / 1000.0;
  return share > kSecond ? share : kSecond;
}

std::string FailedReadText(std::string_view chName, std::string_view driverText) {
  std::string text = "Не удалось прочитать архив канала \"";
  text += chName;
  text += "\":\n";
  text += driverText;
  return text;
}

std::string NotReadStatus(const std::vector<std::string>& chNames) {
  if (chNames.empty()) return {};
  std::string text = "Не прочитано: ";
  for (std::size_t i = 0; i < chNames.size(); ++i) {
    if (i > 0) text += ", ";
    text += chNames[i];
  }
  return text;
}

std::string NoDataWarning(std::string_view chName) {
  std::string text = "За указанный период параметр \"";
  text += chName;
  text += "\" не содержит данных!";
  return text;
}

TrendArchive::TrendArchive(TrendState& state, TrendView& view, Notifier& notifier,
                           ArchiveSource& source, ArchiveSetup setup)
    : state_(state), view_(view), notifier_(notifier), source_(source), setup_(std::move(setup)) {}

TrendArchive::~TrendArchive() = default;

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

void TrendArchive::Tick() {
  // The driver is still at work: the bar runs until rows say how far.
  if (!progressShown_) {
    view_.SetProgressRange(0, 0);
    progressUnbounded_ = true;
    progressShown_ = true;
  }
  Pump();
}

void TrendArchive::HoldCommands() {
  heldEnabled_.clear();
  for (const TrendCommand command : kLoadHeldCommands) {
    heldEnabled_.emplace_back(command, view_.CommandEnabled(command));
    view_.SetCommandEnabled(command, false);
  }
  view_.SetCommandEnabled(TrendCommand::CancelLoad, true);
}

void TrendArchive::ReleaseCommands() {
  view_.SetCommandEnabled(TrendCommand::CancelLoad, false);
  for (const auto& [command, enabled] : heldEnabled_) view_.SetCommandEnabled(command, enabled);
  heldEnabled_.clear();
}

LoadOutcome TrendArchive::LoadChannel(int k) {
  if (loading_) return LoadOutcome::NotStarted;
  const int curve = CurveOf(k);
  loading_ = true;
  cancelRequested_ = false;
  progressShown_ = false;
  notRead_.erase(k);
  LoadOutcome outcome = LoadOutcome::Done;
  std::string failure;
  try {
    HoldCommands();
    Load(k);
  } catch (const Cancelled&) {
    outcome = LoadOutcome::Cancelled;
  } catch (QueryFailed& failed) {
    outcome = LoadOutcome::Failed;
    failure = std::move(failed.text);
    notRead_.insert(k);
    Clear(curve);
  } catch (...) {
    Finish();
    throw;
  }
  Finish();
  if (outcome == LoadOutcome::Failed) {
    notifier_.Show(MessageKind::ApplicationError,
                   FailedReadText(state_.channels[static_cast<std::size_t>(k - 1)].tagName,
                                  failure));
  }
  return outcome;
}

std::optional<std::int64_t> TrendArchive::Open(const std::string& sql) {
  try {
    return session_->Query(sql);
  } catch (const Error& e) {
    // A refused literal comes as a data exception: still the query's failure.
    throw QueryFailed{e.what()};
  }
}

void TrendArchive::Load(int k) {
  const TrendChannel& channel = state_.channels[static_cast<std::size_t>(k - 1)];
  const int curve = CurveOf(k);

  Clear(curve);
  view_.SetWaitCursor(true);
  view_.SetStatusText(kConnectingStatus);
  Pump();

  session_ = std::make_unique<ArchiveSession>([this] { Tick(); }, setup_.tickEvery,
                                              setup_.timeout);
  const bool connected = session_->Connect(source_, setup_.connectionString);

  view_.SetStatusText(kQueryingStatus);
  Pump();

  if (!connected) return;
  state_.rowCount =
      ReportedCount(Open(PeriodQuery(channel.tagName, state_.periodStart, state_.periodEnd)));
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
  // Hands the accepted points to the curve in one batch.
  const auto addPoints = [&] {
    if (points.empty()) return;
    Points(curve).Take(std::move(points));
    view_.ShowPoints(curve);
    std::vector<TrendPoint>().swap(points);
  };
  // Grown by a quarter, not doubled: a large load then peaks near 2.25
  // times its points rather than 3 times when the buffer moves.
  const auto append = [&points](TrendPoint point) {
    if (points.size() == points.capacity()) points.reserve(points.size() + points.size() / 4 + 1024);
    points.push_back(point);
  };
  try {
    for (;;) {
      const ArchiveRows rows = session_->Fetch();
      if (rows.empty()) break;
      if (!anyRow) {
        anyRow = true;
        view_.SetProgressRange(0, maximum);
        progressUnbounded_ = maximum == 0;
        progressShown_ = true;
        view_.SetCurveActive(curve, true);
        view_.SetStatusText(kBuildingStatus);
        Pump();
      }
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const double t = rows.time[i];
        const double v = rows.value[i];
        if (std::isfinite(t)) {
          if (Accepted(v, state_.valueFloor, state_.valueCeiling)) {
            append({t, v});
            lastAccepted.Offer(t, v);
          } else if (std::isnan(v)) {
            // A row without a value: the archive's mark of an outage.
            append({t, std::numeric_limits<double>::quiet_NaN()});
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

  if (!anyRow) {
    // Nothing from the start to the end: what held before the end is what
    // held before the start.
    AddEarlierValue(channel, curve, LatestBefore(channel, curve, state_.periodStart),
                    {state_.periodStart, state_.periodEnd});
  } else {
    view_.SetProgressPosition(0);
    addPoints();
    if (lastAccepted.found) {
      const TrendPoint closing{state_.periodEnd, lastAccepted.value};
      Put(curve, {&closing, 1});
    } else {
      AddEarlierValue(channel, curve, LatestBefore(channel, curve, state_.periodEnd),
                      {state_.periodEnd});
    }
    AddEarlierValue(channel, curve, LatestBefore(channel, curve, state_.periodStart),
                    {state_.periodStart});
  }

  if (!HasValue(curve)) {
    view_.SetCurveActive(curve, false);
    notifier_.Show(MessageKind::Notice, NoDataWarning(channel.tagName), true);
  }
}

bool TrendArchive::HasValue(int curve) {
  for (const TrendPoint& point : Points(curve).points()) {
    if (!std::isnan(point.y)) return true;
  }
  return false;
}

TrendSeries& TrendArchive::Points(int curve) {
  for (TrendCurve& slot : state_.curves) {
    if (slot.index == curve) return slot.points;
  }
  throw std::out_of_range("no trend slot draws curve " + std::to_string(curve));
}

void TrendArchive::Clear(int curve) {
  Points(curve).Clear();
  view_.ShowPoints(curve);
}

void TrendArchive::Put(int curve, std::span<const TrendPoint> points) {
  Points(curve).Add(points);
  view_.ShowPoints(curve);
}

TrendArchive::Latest TrendArchive::LatestBefore(const TrendChannel& channel, int curve, double t) {
  // Windows back from t, each ten times the last, none read twice: the
  // first that holds a row holds the latest one, accepted or not.
  double upper = t;
  for (double span = FirstLookBack(state_.periodEnd - state_.periodStart);;
       span *= kLookBackGrowth) {
    const double from = t - span;
    const bool bounded = from >= kOldestLookBack;
    state_.rowCount = ReportedCount(Open(bounded ? EarlierValueQuery(channel.tagName, from, upper)
                                                 : EarlierValueQuery(channel.tagName, t)));
    Latest latest;
    bool anyRow = false;
    for (;;) {
      const ArchiveRows rows = session_->Fetch();
      if (rows.empty()) break;
      if (!anyRow) {
        anyRow = true;
        view_.SetCurveActive(curve, true);
        Pump();
      }
      for (std::size_t i = 0; i < rows.size(); ++i) latest.Offer(rows.time[i], rows.value[i]);
    }
    if (latest.found || !bounded) return latest;
    upper = from;
  }
}

void TrendArchive::AddEarlierValue(const TrendChannel& channel, int curve, const Latest& latest,
                                   std::initializer_list<double> at) {
  const bool viewF = setup_.passportShowsViewF ? setup_.passportShowsViewF() : true;
  if (viewF) {
    // Ten times the scale's ends beyond them, also for a negative end.
    state_.valueFloor = channel.min - 10.0 * std::fabs(channel.min);
    state_.valueCeiling = channel.max + 10.0 * std::fabs(channel.max);
  } else {
    state_.valueFloor = -kDiscreteLimit;
    state_.valueCeiling = kDiscreteLimit;
  }
  if (!latest.found || !Accepted(latest.value, state_.valueFloor, state_.valueCeiling)) return;
  std::vector<TrendPoint> points;
  for (const double x : at) points.push_back({x, latest.value});
  Put(curve, points);
}

void TrendArchive::Finish() {
  // The load's connection goes with it.
  session_.reset();
  loading_ = false;
  cancelRequested_ = false;
  if (progressUnbounded_) {
    view_.SetProgressRange(0, kIdleProgressMaximum);
    view_.SetProgressPosition(0);
    progressUnbounded_ = false;
  }
  ReleaseCommands();
  view_.SetWaitCursor(false);
  std::vector<std::string> notRead;
  for (const int k : notRead_) {
    notRead.push_back(state_.channels[static_cast<std::size_t>(k - 1)].tagName);
  }
  view_.SetStatusText(NotReadStatus(notRead));
  view_.ProcessMessages();
}

}  // namespace chanspect
