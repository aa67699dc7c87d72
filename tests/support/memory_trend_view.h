/*
 * Stands in for the trend window by keeping each value the core sets in a public field, which a
 * test reads afterwards or presets before acting. Curves are indices into `curves`, in the order
 * AddCurve was called, and each keeps only the address of the core's series, so Points always
 * reads that series as it is now. The side-panel fields work both ways: the core writes them
 * through the Set calls and reads them back as the user's input. Commands are enabled unless
 * listed in `disabled`.
 */
#pragma once
// An in-memory trend window for core tests. It records what a user would see
// change (status texts, progress, cursor) and lets a test act "during" a load
// through onProcessMessages. A curve the window does not have throws
// std::out_of_range (a batch that is not in ascending x makes the series
// throw std::logic_error), so a core fault fails the test at once.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/errors.h"
#include "core/trend/trend_view.h"

namespace chanspect::test {

class MemoryTrendView : public TrendView {
 public:
  // One entry per AddCurve; a new curve starts active, without stairs or marks, untitled, with a
  // solid pen of width 1.
  struct Curve {
    const TrendSeries* series = nullptr;  // the state's
    int shows = 0;                        // times told its points changed
    bool active = true;
    bool stairs = false;
    bool marks = false;
    std::string title;
    std::uint32_t color = 0;
    PenStyle style = PenStyle::Solid;
    int width = 1;
  };
  // The whole history is kept because later calls overwrite `status`, and tests check the texts
  // shown along the way.
  void SetStatusText(std::string_view text) override {
    status = std::string(text);
    statusHistory.push_back(status);
  }
  // Each range and position is also appended, so a test can check the sequence and not just the
  // last value.
  void SetProgressRange(int minimum, int maximum) override {
    progressMinimum = minimum;
    progressMaximum = maximum;
    progressRanges.emplace_back(minimum, maximum);
  }
  void SetProgressPosition(int position) override {
    progressPosition = position;
    progressPositions.push_back(position);
  }
  void SetWaitCursor(bool waiting) override { waitCursor = waiting; }
  // The hook runs synchronously on the core's own thread, so whatever it changes is what the core
  // sees when the pump returns.
  void ProcessMessages() override {
    ++pumps;
    if (onProcessMessages) onProcessMessages();
  }

  // The first curve gets 0, the next 1. Only the address is stored, so the series must outlive
  // this view.
  int AddCurve(const TrendSeries& points) override {
    curves.emplace_back();
    curves.back().series = &points;
    return static_cast<int>(curves.size()) - 1;
  }
  int CurveCount() const override { return static_cast<int>(curves.size()); }
  // Only counts the call; the points themselves are read through the stored series.
  void ShowPoints(int curve) override { ++At(curve).shows; }
  // The points curve `curve` draws, as they are now.
  std::vector<TrendPoint> Points(int curve) const {
    // The copy is a snapshot, so it does not change when the core later adds to or clears the
    // series.
    const auto points = At(curve).series->points();
    return {points.begin(), points.end()};
  }
  void SetBreaksShown(bool shown) override { breaksShown = shown; }
  void SetCurveActive(int curve, bool active) override { At(curve).active = active; }
  bool CurveActive(int curve) const override { return At(curve).active; }
  void SetCurveStairs(int curve, bool stairs) override { At(curve).stairs = stairs; }
  bool CurveStairs(int curve) const override { return At(curve).stairs; }
  void SetCurveMarks(int curve, bool shown) override { At(curve).marks = shown; }
  bool CurveMarks(int curve) const override { return At(curve).marks; }
  void SetCurveTitle(int curve, std::string_view title) override {
    At(curve).title = std::string(title);
  }
  void SetCurvePen(int curve, std::uint32_t color, PenStyle style, int width) override {
    Curve& c = At(curve);
    c.color = color;
    c.style = style;
    c.width = width;
  }

  double AxisMinimum() const override { return axisMinimum; }
  double AxisMaximum() const override { return axisMaximum; }
  // Equal ends are accepted; only a minimum above the maximum throws, and only accepted ranges are
  // counted.
  void SetAxisRange(double minimum, double maximum) override {
    if (minimum > maximum) throw std::logic_error("an axis range the wrong way round");
    axisMinimum = minimum;
    axisMaximum = maximum;
    ++axisRanges;
  }
  void SetTimeRange(double from, double to) override {
    timeFrom = from;
    timeTo = to;
  }
  void SetAxisIncrement(double increment) override { axisIncrement = increment; }
  void SetAxisAutomatic(bool automatic) override { axisAutomatic = automatic; }
  void SetLegendTitle(std::string_view title) override { legendTitle = std::string(title); }
  void SetCursorShown(bool shown) override { cursorShown = shown; }
  void SetCursorFollowsMouse(bool follows) override { cursorFollows = follows; }
  void SetCaption(std::string_view text) override { caption = std::string(text); }

  // A test sets these fields to stand for what the user typed before the core reads them.
  std::string PeriodStartText() const override { return periodStart; }
  std::string PeriodEndText() const override { return periodEnd; }
  void SetPeriodTexts(std::string_view start, std::string_view end) override {
    periodStart = std::string(start);
    periodEnd = std::string(end);
  }
  std::string ScaleMinimumText() const override { return scaleMinimum; }
  std::string ScaleMaximumText() const override { return scaleMaximum; }
  void SetScaleTexts(std::string_view minimum, std::string_view maximum) override {
    scaleMinimum = std::string(minimum);
    scaleMaximum = std::string(maximum);
  }
  // Nothing here sets these two; a test assigns the fields directly.
  bool AutomaticScaleChosen() const override { return automaticScaleChosen; }
  bool BreaksChosen() const override { return breaksChosen; }
  void SetStairsCaption(std::string_view text) override { stairsCaption = std::string(text); }
  // A command never passed to SetCommandEnabled counts as enabled.
  bool CommandEnabled(TrendCommand command) const override { return !disabled.contains(command); }
  void SetCommandEnabled(TrendCommand command, bool enabled) override {
    if (enabled) {
      disabled.erase(command);
    } else {
      disabled.insert(command);
    }
  }

  // The int is cast to size_t, so -1 becomes the largest size_t and `at` throws std::out_of_range,
  // just like an index past the end.
  Curve& At(int curve) { return curves.at(static_cast<std::size_t>(curve)); }
  const Curve& At(int curve) const { return curves.at(static_cast<std::size_t>(curve)); }

  bool cursorShown = true;  // until the window hides it
  bool cursorFollows = false;
  std::string caption = "Тренд";
  std::string status;
  std::vector<std::string> statusHistory;
  int progressMinimum = 0;
  // Until the core calls the setters, progress spans 0 to 100 and the axis spans 0 to 100 in steps
  // of 10.
  int progressMaximum = 100;
  int progressPosition = 0;
  std::vector<std::pair<int, int>> progressRanges;
  std::vector<int> progressPositions;
  bool waitCursor = false;
  int pumps = 0;
  std::function<void()> onProcessMessages;
  std::vector<Curve> curves;
  double axisMinimum = 0.0;
  double axisMaximum = 100.0;
  double axisIncrement = 10.0;
  int axisRanges = 0;
  double timeFrom = 0.0;
  double timeTo = 0.0;
  bool breaksShown = true;
  bool axisAutomatic = false;
  std::string legendTitle;
  // The side panel as the user sees it and has set it.
  std::string periodStart;
  std::string periodEnd;
  std::string scaleMinimum;
  std::string scaleMaximum;
  bool automaticScaleChosen = false;
  bool breaksChosen = true;
  std::string stairsCaption = "/";
  // Cancel starts disabled and becomes available only once the core enables it.
  std::set<TrendCommand> disabled{TrendCommand::CancelLoad};
};

}  // namespace chanspect::test
