#pragma once
// The passive view of the trend window. The load, the period and scale rules
// and the cursor readout work on this port; the chart window implements it,
// tests use an in-memory view. Texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/trend/trend_point.h"
#include "core/trend/trend_state.h"

namespace chanspect {

// The side panel's commands the trend's rules switch on and off.
enum class TrendCommand {
  PeriodStart,
  PeriodEnd,
  ApplyPeriod,
  ScaleMinimum,
  ScaleMaximum,
  ApplyScale,
  RestoreScale,  // back to the first channel's scale
  Paste,         // a channel copied in another trend, as a further curve
  Print,         // the print preview
  Export,
  CancelLoad,    // ends the running load
};

class TrendView {
 public:
  virtual ~TrendView() = default;

  // The status label under the progress bar.
  virtual void SetStatusText(std::string_view text) = 0;
  // The progress bar. minimum == maximum == 0 makes it run without a maximum.
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  // The SQL-wait cursor over the chart and the side panel, or the default one.
  virtual void SetWaitCursor(bool waiting) = 0;
  // Lets the window handle what is pending: paints, clicks, a close.
  virtual void ProcessMessages() = 0;

  // Curves, numbered from 0 in the order they were added, each drawing the
  // points of a series the caller owns and keeps until the window is gone.
  virtual int AddCurve(const TrendSeries& points) = 0;
  virtual int CurveCount() const = 0;
  // The curve's series has changed: draw it anew.
  virtual void ShowPoints(int curve) = 0;
  // Whether an outage mark breaks the drawn line until the next value, or
  // the line holds through it.
  virtual void SetBreaksShown(bool shown) = 0;
  // An inactive curve is hidden.
  virtual void SetCurveActive(int curve, bool active) = 0;
  virtual bool CurveActive(int curve) const = 0;
  virtual void SetCurveStairs(int curve, bool stairs) = 0;
  virtual bool CurveStairs(int curve) const = 0;
  virtual void SetCurveMarks(int curve, bool shown) = 0;
  virtual bool CurveMarks(int curve) const = 0;
  virtual void SetCurveTitle(int curve, std::string_view title) = 0;
  // color 0x00BBGGRR; width in pixels.
  virtual void SetCurvePen(int curve, std::uint32_t color, PenStyle style, int width) = 0;

  // The left axis. Both ends are set together; minimum > maximum is refused
  // with an Error.
  virtual double AxisMinimum() const = 0;
  virtual double AxisMaximum() const = 0;
  virtual void SetAxisRange(double minimum, double maximum) = 0;
  // The step between ticks and grid lines.
  virtual void SetAxisIncrement(double increment) = 0;
  virtual void SetAxisAutomatic(bool automatic) = 0;
  virtual void SetLegendTitle(std::string_view title) = 0;
  // The time axis, OLE dates.
  virtual void SetTimeRange(double from, double to) = 0;

  // The vertical cursor line: shown or hidden, and whether it follows the
  // mouse (its moves reach TrendForm::ShowReadoutAt).
  virtual void SetCursorShown(bool shown) = 0;
  virtual void SetCursorFollowsMouse(bool follows) = 0;
  virtual void SetCaption(std::string_view caption) = 0;

  // The period's fields as the user sees them: a field's mask shows "_" in
  // its empty positions.
  virtual std::string PeriodStartText() const = 0;
  virtual std::string PeriodEndText() const = 0;
  virtual void SetPeriodTexts(std::string_view start, std::string_view end) = 0;
  // The scale's fields.
  virtual std::string ScaleMinimumText() const = 0;
  virtual std::string ScaleMaximumText() const = 0;
  virtual void SetScaleTexts(std::string_view minimum, std::string_view maximum) = 0;
  // What the user has chosen on the panel's switches, read when the switch
  // is pressed: the scale follows the curves; outage marks break them.
  virtual bool AutomaticScaleChosen() const = 0;
  virtual bool BreaksChosen() const = 0;
  // The stairs switch names what a press turns the curves into.
  virtual void SetStairsCaption(std::string_view caption) = 0;
  virtual bool CommandEnabled(TrendCommand command) const = 0;
  virtual void SetCommandEnabled(TrendCommand command, bool enabled) = 0;
};

}  // namespace chanspect
