#pragma once
// A trend view with one curve and nothing to look at: the window's switches,
// axis and fields do nothing. For the programs that run a load without a
// window (the load tool, the archive benchmark); the points stay in the
// state's series.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/trend/trend_view.h"

namespace chanspect::tools {

class SingleCurveView : public TrendView {
 public:
  void SetStatusText(std::string_view) override {}
  void SetProgressRange(int, int) override {}
  void SetProgressPosition(int) override {}
  void SetWaitCursor(bool) override {}
  void ProcessMessages() override {}
  int AddCurve(const TrendSeries&) override { return 0; }
  int CurveCount() const override { return 1; }
  void ShowPoints(int) override {}
  void SetCurveActive(int, bool on) override { active = on; }
  bool CurveActive(int) const override { return active; }
  void SetCurveStairs(int, bool) override {}
  bool CurveStairs(int) const override { return true; }
  void SetCurveMarks(int, bool) override {}
  bool CurveMarks(int) const override { return false; }
  void SetCurveTitle(int, std::string_view) override {}
  void SetCurvePen(int, std::uint32_t, PenStyle, int) override {}
  double AxisMinimum() const override { return 0; }
  double AxisMaximum() const override { return 0; }
  void SetAxisRange(double, double) override {}
  void SetTimeRange(double, double) override {}
  void SetBreaksShown(bool) override {}
  void SetAxisIncrement(double) override {}
  void SetAxisAutomatic(bool) override {}
  void SetLegendTitle(std::string_view) override {}
  void SetCursorShown(bool) override {}
  void SetCursorFollowsMouse(bool) override {}
  void SetCaption(std::string_view) override {}
  std::string PeriodStartText() const override { return {}; }
  std::string PeriodEndText() const override { return {}; }
  void SetPeriodTexts(std::string_view, std::string_view) override {}
  std::string ScaleMinimumText() const override { return {}; }
  std::string ScaleMaximumText() const override { return {}; }
  void SetScaleTexts(std::string_view, std::string_view) override {}
  bool AutomaticScaleChosen() const override { return false; }
  bool BreaksChosen() const override { return true; }
  void SetStairsCaption(std::string_view) override {}
  bool CommandEnabled(TrendCommand) const override { return true; }
  void SetCommandEnabled(TrendCommand, bool) override {}

  bool active = true;
};

}  // namespace chanspect::tools
