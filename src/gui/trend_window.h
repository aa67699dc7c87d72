#pragma once
// The trend window: the archived history of the passport's channel and of
// channels pasted from other trend windows, on a chart with a side panel of
// period, scale and display commands. Modal over the passport, one at a time.

#include <QDialog>
#include <QTranslator>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/trend/archive_source.h"
#include "core/trend/exchange_store.h"
#include "core/trend/trend_archive.h"
#include "core/trend/trend_extras.h"
#include "core/trend/trend_export.h"
#include "core/trend/trend_form.h"
#include "core/trend/trend_series.h"
#include "core/trend/trend_state.h"
#include "core/trend/trend_view.h"
#include "gui/message_dialog.h"

class QCustomPlot;
class QCPGraph;
class QCPItemStraightLine;
class QAbstractButton;
class QCPTextElement;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableWidget;
class QTimeZone;

namespace chanspect {

struct TrendRequest;

// Opens the trend window modal over request.parent and returns once it has closed.
void RunTrendWindow(TrendRequest& request);

class TrendWindow : public QDialog, public TrendView {
  Q_OBJECT

 public:
  // `exchange` is the per-user store the copy and paste buttons use.
  TrendWindow(TrendState& state, ArchiveSource& source, ArchiveSetup archiveSetup,
         TrendFormSetup formSetup, ExchangeStore& exchange, QWidget* parent = nullptr);
  ~TrendWindow() override;

  // The window's set-up and the first curve's load; the opener runs it once
  // the window shows, so the load's status and progress are seen.
  void Create();
  TrendForm& form() { return form_; }
  QCustomPlot* chart() const { return chart_; }
  // The chart as a picture (PNG, JPEG, BMP), a PDF page, or the points as a
  // CSV table, by the file's extension. Throws Error when it cannot.
  void ExportTo(const QString& path);
  // A handler's error in the standard error box; the window goes on.
  void RunGuarded(const std::function<void()>& handler);

  // TrendView
  void SetStatusText(std::string_view text) override;
  void SetProgressRange(int minimum, int maximum) override;
  void SetProgressPosition(int position) override;
  void SetWaitCursor(bool waiting) override;
  void ProcessMessages() override;
  int AddCurve(const TrendSeries& points) override;
  int CurveCount() const override;
  void ShowPoints(int curve) override;
  void SetBreaksShown(bool shown) override;
  void SetCurveActive(int curve, bool active) override;
  bool CurveActive(int curve) const override;
  void SetCurveStairs(int curve, bool stairs) override;
  bool CurveStairs(int curve) const override;
  void SetCurveMarks(int curve, bool shown) override;
  bool CurveMarks(int curve) const override;
  void SetCurveTitle(int curve, std::string_view title) override;
  void SetCurvePen(int curve, std::uint32_t color, PenStyle style, int width) override;
  double AxisMinimum() const override;
  double AxisMaximum() const override;
  void SetAxisRange(double minimum, double maximum) override;
  void SetAxisIncrement(double increment) override;
  void SetAxisAutomatic(bool automatic) override;
  void SetLegendTitle(std::string_view title) override;
  void SetTimeRange(double from, double to) override;
  void SetCursorShown(bool shown) override;
  void SetCursorFollowsMouse(bool follows) override;
  void SetCaption(std::string_view caption) override;
  std::string PeriodStartText() const override;
  std::string PeriodEndText() const override;
  void SetPeriodTexts(std::string_view start, std::string_view end) override;
  std::string ScaleMinimumText() const override;
  std::string ScaleMaximumText() const override;
  void SetScaleTexts(std::string_view minimum, std::string_view maximum) override;
  bool AutomaticScaleChosen() const override;
  bool BreaksChosen() const override;
  void SetStairsCaption(std::string_view caption) override;
  bool CommandEnabled(TrendCommand command) const override;
  void SetCommandEnabled(TrendCommand command, bool enabled) override;

  // What the extras show, for tests and screen readers.
  int LimitLineCount() const { return static_cast<int>(limitLines_.size()); }
  const std::vector<ChangeMarker>& Markers() const { return markers_; }
  QTableWidget* StatisticsTable() const { return statistics_; }
  // The points curve `curve` draws.
  const TrendSeries& Series(int curve) const {
    Graph(curve);
    return *series_[static_cast<std::size_t>(curve)];
  }

  // Chart keys are seconds of the wall-clock time the OLE date names.
  static double KeyOf(double oleDate);
  static double OleDateOf(double key);
  // The UTC offset in force in `zone` at each wall-clock time.
  static UtcOffsetAt UtcOffsetIn(const QTimeZone& zone);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Every way the window ends (Esc is not one) ends a running load.
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPanel();
  void BuildChart();
  void Wire();
  // Leaving a period field runs its exit whatever its mask holds; Enter
  // applies what the field belongs to.
  bool FieldEvent(QObject* watched, QEvent* event);
  QWidget* Control(std::string_view name) const;
  QLineEdit* Field(std::string_view name) const;
  QAbstractButton* Button(std::string_view name) const;
  QCPGraph* Graph(int curve) const;
  void MoveCursorTo(double pixelX);
  void RescaleAutomatic();
  void Replot();
  // Hands each graph the thinned points of the time in view, when what it
  // shows has changed (points, range, width or breaks).
  void ThinCurves();
  void ExportChart();
  void PrintPreview();
  void ShowLimits(bool shown);
  void ShowChanges(bool shown);
  void ShowStatistics();
  void UpdateStatistics();
  const ChangeMarker* MarkerNear(double pixelX) const;

  QTranslator qtRussian_;  // removed from the application with the window
  QtNotifier notifier_;
  TrendState& state_;
  ExchangeStore& exchange_;
  LocaleFormats formats_;
  // The passport does not change while the trend is open: its limits are
  // read once, not at every pan of the statistics.
  std::optional<PassportLimits> limits_;
  QCustomPlot* chart_ = nullptr;
  QFrame* panel_ = nullptr;
  QCPTextElement* legendTitle_ = nullptr;
  QCPItemStraightLine* cursorLine_ = nullptr;
  QLabel* status_ = nullptr;
  // What the last load left there ("Не прочитано: …"): the change markers'
  // count never hides it.
  std::string loadStatus_;
  QProgressBar* progress_ = nullptr;
  std::map<std::string, QWidget*, std::less<>> controls_;
  std::vector<QCPGraph*> curves_;  // the trend's curves, not the limit lines
  // Each curve's points; its graph holds only what draws the part in view.
  struct Drawn {
    double from = 0, to = 0;
    int columns = 0;
    std::uint64_t version = ~std::uint64_t{0};
    bool breaks = true;
  };
  std::vector<const TrendSeries*> series_;  // the state's, one per curve
  std::vector<Drawn> drawn_;
  bool breaksShown_ = true;
  std::vector<QCPGraph*> limitLines_;
  std::vector<QCPItemStraightLine*> markerLines_;
  std::vector<ChangeMarker> markers_;
  QTableWidget* statistics_ = nullptr;
  bool axisAutomatic_ = false;
  bool cursorFollows_ = true;
  TrendArchive archive_;
  TrendForm form_;
};

}  // namespace chanspect
