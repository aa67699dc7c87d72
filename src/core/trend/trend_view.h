#pragma once
// The passive view of the trend window. The load, the period and scale rules
// and the cursor readout work on this port; the chart window implements it,
// tests use an in-memory view. Named controls are addressed by their object
// names ("dt0", "Button2", "CB_Yauto"); texts are UTF-8.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/trend/trend_point.h"
#include "core/trend/trend_state.h"

namespace chanspect {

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

  // Edits, buttons and the check box of the side panel.
  virtual std::string Text(std::string_view control) const = 0;
  virtual void SetText(std::string_view control, std::string_view text) = 0;
  virtual bool Enabled(std::string_view control) const = 0;
  virtual void SetEnabled(std::string_view control, bool enabled) = 0;
  virtual bool Checked(std::string_view control) const = 0;
  virtual void SetChecked(std::string_view control, bool checked) = 0;
};

}  // namespace chanspect
