#pragma once
// Reading the archive into the trend's curves: one load per curve slot, with
// the value in force before the period at its start and a closing point at
// its end, shown through the trend view while it runs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/passport/notifier.h"
#include "core/trend/archive_session.h"
#include "core/trend/archive_source.h"
#include "core/trend/trend_state.h"
#include "core/trend/trend_view.h"

namespace chanspect {

inline constexpr std::string_view kConnectingStatus = "Соединение с архивом...";
inline constexpr std::string_view kQueryingStatus = "Запрос информации...";
inline constexpr std::string_view kBuildingStatus = "Создание тренда...";

// "За указанный период параметр "<tagName>" не содержит данных!"
std::string NoDataWarning(std::string_view chName);

// The box of a query the archive refused or could not run, and the status
// line it leaves.
std::string FailedReadText(std::string_view chName, std::string_view driverText);
std::string NotReadStatus(const std::vector<std::string>& chNames);

// Commands disabled while a load runs: each would change the period, the
// curves or the connection under it, or open a modal loop inside it.
// TrendCommand::CancelLoad is enabled for that time.
inline constexpr TrendCommand kLoadHeldCommands[] = {
    TrendCommand::ApplyPeriod, TrendCommand::PeriodStart, TrendCommand::PeriodEnd,
    TrendCommand::Paste,       TrendCommand::Print,       TrendCommand::Export};

enum class LoadOutcome {
  Done,        // loaded
  Failed,      // a query was refused or failed: said in a box, the curve empty
  Cancelled,   // CancelLoad during the load; its connection and query are released
  NotStarted,  // asked for while another load runs
};

inline constexpr std::chrono::seconds kDefaultArchiveTimeout{300};

struct ArchiveSetup {
  std::string connectionString;
  // Whether the passport window shows view F; decides the window of earlier values.
  std::function<bool()> passportShowsViewF;
  // How long one call to the driver may take before it is cancelled.
  std::chrono::milliseconds timeout = kDefaultArchiveTimeout;
  // How often the window is let in while the driver works.
  std::chrono::milliseconds tickEvery{50};
};

// The earlier value is looked for backwards from t in windows [t - s, t),
// [t - 10 s, t - s), ..., s = FirstLookBack of the period's length in days,
// until a window holds a row; once a window would reach before 1900, the
// query without a lower bound reads the rest.
inline constexpr double kLookBackGrowth = 10.0;
double FirstLookBack(double periodDays);

class TrendArchive {
 public:
  TrendArchive(TrendState& state, TrendView& view, Notifier& notifier, ArchiveSource& source,
               ArchiveSetup setup);
  // The trend window is gone: every connection and query is released.
  ~TrendArchive();
  TrendArchive(const TrendArchive&) = delete;
  TrendArchive& operator=(const TrendArchive&) = delete;

  // Reloads slot k (1..10) for periodStart..periodEnd on a connection of
  // its own, closed when the load ends. A connection error (DataAccessError
  // with the driver's text) and a conversion error propagate after the
  // cursors and the status are restored; a refused or failed query is shown
  // in the standard error box and ends only this load.
  LoadOutcome LoadChannel(int k);

  bool Loading() const noexcept { return loading_; }
  // Ends the running load within half a second ("Отмена", or the window is
  // closing); its connection and query are released.
  void CancelLoad() noexcept;

  bool HasConnection() const noexcept { return session_ && session_->Connected(); }
  bool HasQuery() const noexcept { return session_ && session_->HasQuery(); }

 private:
  struct Cancelled {};
  struct QueryFailed {
    std::string text;
  };
  // The latest row before t, as reading every earlier row would find it.
  struct Latest {
    bool found = false;
    double time = 0.0;
    double value = 0.0;
    void Offer(double t, double v);
  };

  void Load(int k);
  std::optional<std::int64_t> Open(const std::string& sql);
  Latest LatestBefore(const TrendChannel& channel, int curve, double t);
  // Sets the window of an earlier value and adds it at each x when accepted.
  void AddEarlierValue(const TrendChannel& channel, int curve, const Latest& latest,
                       std::initializer_list<double> at);
  // Whether the curve holds a value, not only outage marks.
  bool HasValue(int curve);
  // The series slot `curve` draws, and changes to it the view then shows.
  TrendSeries& Points(int curve);
  void Clear(int curve);
  void Put(int curve, std::span<const TrendPoint> points);
  void Pump();
  void Tick();
  void Finish();
  void HoldCommands();
  void ReleaseCommands();
  int CurveOf(int k) const;

  TrendState& state_;
  TrendView& view_;
  Notifier& notifier_;
  ArchiveSource& source_;
  ArchiveSetup setup_;

  // The running load's connection and query; nothing between loads.
  std::unique_ptr<ArchiveSession> session_;

  bool loading_ = false;
  bool cancelRequested_ = false;
  bool progressUnbounded_ = false;
  bool progressShown_ = false;
  std::vector<std::pair<TrendCommand, bool>> heldEnabled_;
  // Slots whose last load failed, for the status line.
  std::set<int> notRead_;
};

}  // namespace chanspect
