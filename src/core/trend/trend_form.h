#pragma once
// The rules of the trend window: what it sets up when it opens, the curves it
// adds, the period and scale fields, the line and mark switches, the cursor
// cycle and its readout. The chart window calls these from its handlers and
// shows what they set through the trend view.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/common/ini_file.h"
#include "core/common/locale_formats.h"
#include "core/passport/notifier.h"
#include "core/passport/passport_view.h"
#include "core/trend/exchange_store.h"
#include "core/trend/trend_archive.h"
#include "core/trend/trend_state.h"
#include "core/trend/trend_view.h"

namespace chanspect {

inline constexpr std::string_view kTooManyCurves = "Возможно создание не более 10 кривых!";
inline constexpr std::string_view kPeriodOrder =
    "Значение даты конца периода должно быть не меньше начала!";
inline constexpr std::string_view kLegendTitle = "Параметр";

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
// view F's "HL" or "LL" holds no number.
sets PassportChannel(const PassportView& passport, std::string_view decimalSeparator);

// "dd/mm/yyyy hh:mm:ss" with the locale's date and time separators.
std::string FormatPeriodField(double oleDate, const LocaleFormats& formats);
// A period field read back: day, month, year, hour, minute, second in the
// order the field shows them, between the locale's separators. A year of one
// or two digits falls in the hundred years that begin 75 years before
// `currentYear`. Nothing for an empty position ("_"), a field out of range
// or anything else.
std::optional<double> ParsePeriodField(std::string_view text, const LocaleFormats& formats,
                                       int currentYear);

// The Y of the last point strictly before x (the first point's when the curve
// has fewer than three); NaN when there is none.
double ValueAtCursor(const TrendView& view, int curve, double x);

// A readout: rounded to the nearest 0.001, halves to even, in the shortest
// general form.
std::string FormatReadout(double value, std::string_view decimalSeparator);

// Slot 1 into the store; nothing when the store cannot be opened. Store
// errors (ExchangeStoreError, EncodingError) propagate.
void CopyChannelToRegistry(const TrendState& state, ExchangeStore& store);

// The passport's copy button: slot 1 := the passport's channel, then the copy.
// A view F limit that is no number ends it before anything is written.
void CopyPassportChannel(TrendState& state, const PassportView& passport,
                         std::string_view decimalSeparator, ExchangeStore& store);

// True when `name` is not empty and none of the first `curves` slots has it;
// a duplicate says so in an error box.
bool IsNewChannel(const TrendState& state, int curves, const std::string& name,
                  Notifier& notifier);

enum class CursorState { Hidden, Following, Frozen };

struct TrendFormSetup {
  const PassportView& passport;
  LocaleFormats formats;
  IniFile settingsFile;
  std::function<double()> now;  // OLE date, local time
};

class TrendForm {
 public:
  TrendForm(TrendState& state, TrendView& view, Notifier& notifier, TrendArchive& archive,
            TrendFormSetup setup);

  // Sets the window up and loads the passport's channel. An error on the way
  // is shown in the standard error box; the window keeps what was set up.
  void FormCreate();
  // "Тренд: " and the comment, or the channel name without one.
  std::string ActivationCaption() const;
  // The next curve, from the next channel slot (filled by the caller).
  // Errors of the load propagate.
  void AddChannelCurve();
  int CurveCount() const { return curves_; }

  void dt0Exit();
  void dt1Exit();
  void Button2Click();  // apply the period: every curve reloaded
  void Button1Click();  // apply the scale
  void Button3Click();  // back to the first channel's scale
  void CB_YautoClick();
  void BStairsClick();
  void SpeedButton3Click();
  // Copy (always slot 1, the channel the window was opened for) and paste
  // (the next slot, as a further curve).
  void SpeedButton4Click(ExchangeStore& store);
  void PasteChannelFromRegistry(ExchangeStore& store);
  void SpeedButton5Click(ExchangeStore& store) { PasteChannelFromRegistry(store); }
  void Chart1DblClick();
  void ChartTool1Change(double x);
  void FormDestroy();

  CursorState Cursor() const;
  const TrendSettings& settings() const { return settings_; }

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
  bool cursorShown_ = false;
  bool cursorFollows_ = true;
};

}  // namespace chanspect
