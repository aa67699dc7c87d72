#pragma once
// Reading the archive into the trend's curves: one load per curve slot, with
// the value in force before the period at its start and a closing point at
// its end, shown through the trend view while it runs.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/passport/notifier.h"
#include "core/trend/archive_source.h"
#include "core/trend/trend_state.h"
#include "core/trend/trend_view.h"

namespace chanspect {

inline constexpr std::string_view kConnectingStatus = "Соединение с архивом...";
inline constexpr std::string_view kQueryingStatus = "Запрос информации...";
inline constexpr std::string_view kBuildingStatus = "Создание тренда...";

// "За указанный период параметр "<tagName>" не содержит данных!"
std::string NoDataWarning(std::string_view chName);

// Controls disabled while a load runs: each would change the period, the
// curves or the connection under it, or open a modal loop inside it.
inline constexpr std::string_view kLoadHeldControls[] = {
    "Button2", "dt0", "dt1", "SpeedButton5", "SpeedButton1", "SpeedButton2"};

enum class LoadOutcome {
  Done,        // loaded, or ended by a refused query (no message)
  Cancelled,   // CancelLoad during the load; its connection and query are released
  NotStarted,  // asked for while another load runs
};

struct ArchiveSetup {
  std::string connectionString;
  std::string timeSeparator = ":";  // the locale's, for the time literals
  // Whether the passport window shows view F; decides the window of earlier values.
  std::function<bool()> passportShowsViewF;
};

class TrendArchive {
 public:
  TrendArchive(TrendState& state, TrendView& view, Notifier& notifier, ArchiveSource& source,
               ArchiveSetup setup);
  // The trend window is gone: every connection and query is released.
  ~TrendArchive();
  TrendArchive(const TrendArchive&) = delete;
  TrendArchive& operator=(const TrendArchive&) = delete;

  // Reloads slot k (1..10) for periodStart..periodEnd. A connection error
  // (DataAccessError with the driver's text) and a conversion error propagate
  // after the cursors and the status are restored.
  LoadOutcome LoadChannel(int k);
  // Adds at x = t the value the archive holds for slot k's channel before t.
  void LoadValueBefore(int k, double t);
  // Closes and releases the current connection and query.
  void ReleaseArchive();

  bool Loading() const noexcept { return loading_; }
  // Ends the running load at its next status change (the window is closing).
  void CancelLoad() noexcept;

  bool HasConnection() const noexcept { return connection_ != nullptr; }
  bool HasQuery() const noexcept { return query_ != nullptr; }

 private:
  struct Cancelled {};

  void Load(int k);
  // Whether the curve holds a value, not only outage marks.
  bool HasValue(int curve) const;
  void Pump();
  void Finish();
  void HoldCommands();
  void ReleaseCommands();
  int CurveOf(int k) const;

  TrendState& state_;
  TrendView& view_;
  Notifier& notifier_;
  ArchiveSource& source_;
  ArchiveSetup setup_;

  std::unique_ptr<ArchiveLink> connection_;
  std::unique_ptr<ArchiveCursor> query_;
  // Those of earlier loads stay open until the window is gone.
  std::vector<std::pair<std::unique_ptr<ArchiveLink>, std::unique_ptr<ArchiveCursor>>> earlier_;

  bool loading_ = false;
  bool cancelRequested_ = false;
  bool progressUnbounded_ = false;
  std::vector<std::pair<std::string_view, bool>> heldEnabled_;
};

}  // namespace chanspect
