#pragma once
// The rules of the trend window: what it sets up when it opens, the curves it
// adds, the period and scale fields, the line and mark switches, the cursor
// cycle and its readout. The chart window calls these from its handlers and
// shows what they set through the trend view.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/common/ini_file.h"
#include "core/common/locale_formats.h"
#include "core/passport/notifier.h"
#include "core/passport/passport.h"
#include "core/trend/exchange_store.h"
#include "core/trend/trend_archive.h"
#include "core/trend/trend_state.h"
#include "core/trend/trend_view.h"

namespace chanspect {

inline constexpr std::string_view kTooManyCurves = "Возможно создание не более 10 кривых!";
inline constexpr std::string_view kPeriodOrder =
    "Значение даты конца периода должно быть не меньше начала!";
inline constexpr std::string_view kLegendTitle = "Параметр";
// What the scale's "Применить" says to ends typed the wrong way round.
inline constexpr std::string_view kAxisMinimumRefused =
    "Минимальное значение оси должно быть <= Максимального";
inline constexpr std::string_view kAxisMaximumRefused =
    "Максимальное значение оси должно быть >= Минимального";
// The stairs switch names what a press turns every curve into.
inline constexpr std::string_view kOfferLinesCaption = "/";
inline constexpr std::string_view kOfferStairsCaption = "П";

struct TrendSettings {
  bool colored = true;        // "Colored" exactly 1
  double defaultPeriod = 1.0;  // days
};

// "Colored" (default 1) and "DefaultPeriod" (default "1.0", with a point).
// Throws ConversionError for a "DefaultPeriod" that is no number.
TrendSettings ReadTrendSettings(const IniFile& settingsFile);

// The ten curve styles, into the colour and pen fields of every slot.
void InitCurveStyles(TrendState& state);

// The passport's channel as the first trend slot. Throws ConversionError when
// view F's HL or LL limit holds no number.
TrendChannel PassportChannel(const Passport& passport, std::string_view decimalSeparator);

// The value in force at x: the Y of the last point at or before x. NaN at or
// before the curve's first point, and inside an outage unless
// `holdThroughOutages` (the curves drawn without breaks).
double ValueAtCursor(const TrendSeries& points, double x, bool holdThroughOutages = false);

// The tick step for an axis `span` wide: `step` when it gives 1..20
// intervals, else the round step (1, 2 or 5 times a power of ten) that gives
// at most 15, so no scale draws millions of grid lines.
double ReadableAxisStep(double span, double step);

// A readout: rounded to the nearest 0.001, halves to even, in the shortest
// general form.
std::string FormatReadout(double value, std::string_view decimalSeparator);

// Slot 1 into the store; nothing when the store cannot be opened. Store
// errors (ExchangeStoreError, EncodingError) propagate.
void CopyChannelToRegistry(const TrendState& state, ExchangeStore& store);

// The passport's copy button: slot 1 := the passport's channel, then the copy.
// A view F limit that is no number ends it before anything is written.
void CopyPassportChannel(TrendState& state, const Passport& passport,
                         std::string_view decimalSeparator, ExchangeStore& store);

// True when `name` is not empty and none of the first `curves` slots has it;
// a duplicate says so in an error box.
bool IsNewChannel(const TrendState& state, int curves, const std::string& name,
                  Notifier& notifier);

enum class CursorState { Hidden, Following, Frozen };

struct TrendFormSetup {
  const Passport& passport;  // as the window showed it when the trend opened
  LocaleFormats formats;
  IniFile settingsFile;
  std::function<double()> now;  // OLE date, local time
  std::filesystem::path changeLog = {};  // whose entries mark the time axis; empty: none
};

class TrendForm {
 public:
  TrendForm(TrendState& state, TrendView& view, Notifier& notifier, TrendArchive& archive,
            TrendFormSetup setup);

  // Sets the window up and loads the passport's channel. An error on the way
  // is shown in the standard error box; the window keeps what was set up.
  void Open();
  // "Тренд: " and the comment, or the channel name without one.
  std::string ActivationCaption() const;
  // The next curve, from the next channel slot (filled by the caller).
  // Errors of the load propagate.
  void AddChannelCurve();
  int CurveCount() const { return curves_; }

  // The period fields left: their text read into the typed period, which
  // "Применить" makes the loaded one.
  void LeavePeriodStart();
  void LeavePeriodEnd();
  // Apply the typed period: every curve reloaded. A start after the end is
  // refused and nothing is loaded.
  void ApplyPeriod();
  // Apply the scale typed in its fields; ends the wrong way round are refused.
  void ApplyScale();
  void RestoreScale();  // back to the first channel's scale
  void ToggleAutomaticScale();
  void ToggleStairs();
  void ToggleMarks();
  // Outage marks break the curves, or the step holds through them.
  void ToggleBreaks();
  // Copy (always slot 1, the channel the window was opened for) and paste
  // (the next slot, as a further curve).
  void CopyChannel(ExchangeStore& store);
  void PasteChannel(ExchangeStore& store);
  void CycleCursor();
  void ShowReadoutAt(double x);
  void Close();

  CursorState Cursor() const;
  double TypedPeriodStart() const { return typedStart_; }
  double TypedPeriodEnd() const { return typedEnd_; }
  const TrendFormSetup& setup() const { return setup_; }

 private:
  bool PassportShowsViewF() const;
  void SetIncrement();
  void ShowScale();

  TrendState& state_;
  TrendView& view_;
  Notifier& notifier_;
  TrendArchive& archive_;
  TrendFormSetup setup_;
  TrendSettings settings_;
  int curves_ = 0;
  // The period as the fields were last left; the state holds the loaded one.
  double typedStart_ = 0.0;
  double typedEnd_ = 0.0;
  bool cursorShown_ = false;
  bool cursorFollows_ = true;
  bool breaksShown_ = true;
  // Curves start as steps, so the switch first offers straight lines.
  bool offersLines_ = true;
};

}  // namespace chanspect
