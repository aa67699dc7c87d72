/*
 * Drives the trend window. It reads the settings, builds slot 1's channel from the passport, sets
 * the axis range and step, and adds curves, each of which TrendArchive loads as soon as it is
 * added. The period typed into the fields is kept in typedStart_/typedEnd_ and only becomes the
 * state's period in ApplyPeriod. curves_ counts the slots in use from 1 up. Free helpers compute
 * the value at the cursor, a readable axis step and the rounded readout, and copy or paste
 * channels through the exchange store.
 */
#include "core/trend/trend_form.h"

#include <algorithm>
#include <cfenv>
#include <cstdlib>
#include <cmath>
#include <limits>

#include "core/common/errors.h"
#include "core/common/ole_date.h"
#include "core/common/value_text.h"
#include "core/opc/attribute_table.h"
#include "core/passport/settings.h"

namespace chanspect {

namespace {

struct CurveStyle {
  std::uint32_t color;  // 0x00BBGGRR
  PenStyle pen;
};

// Red lands in the lowest byte and blue in the third: Rgb(255, 0, 0) is 0x0000FF.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return r | (g << 8) | (b << 16);
}

// One style per slot. AddChannelCurve uses the colour when curves are coloured and the pen style
// when they are not.
constexpr CurveStyle kCurveStyles[kTrendSlotCount] = {
    {Rgb(0, 0, 128), PenStyle::Solid},        {Rgb(0, 128, 0), PenStyle::Dash},
    {Rgb(0, 0, 0), PenStyle::Dot},            {Rgb(128, 0, 0), PenStyle::DashDot},
    {Rgb(128, 128, 0), PenStyle::DashDotDot}, {Rgb(128, 0, 128), PenStyle::Solid},
    {Rgb(0, 128, 128), PenStyle::Dash},       {Rgb(128, 128, 128), PenStyle::DashDot},
    {Rgb(255, 0, 0), PenStyle::Solid},        {Rgb(0, 255, 0), PenStyle::DashDotDot},
};

}  // namespace

TrendSettings ReadTrendSettings(const IniFile& settingsFile) {
  const IniSnapshot ini = settingsFile.Read();
  TrendSettings settings;
  // Curves are coloured only when the key is exactly 1. A missing key reads as 1; any other number
  // means monochrome.
  settings.colored = ini.ReadInteger(kOptionsSection, "Colored", 1) == 1;
  // The default period is always parsed with a point, whatever the locale. It is subtracted from
  // now as OLE days.
  settings.defaultPeriod = ParseNumber(ini.ReadString(kOptionsSection, "DefaultPeriod", "1.0"), ".");
  return settings;
}

void InitCurveStyles(TrendState& state) {
  for (int k = 0; k < kTrendSlotCount; ++k) {
    state.curves[static_cast<std::size_t>(k)].color = kCurveStyles[k].color;
    state.curves[static_cast<std::size_t>(k)].penStyle = kCurveStyles[k].pen;
  }
}

TrendChannel PassportChannel(const Passport& passport, std::string_view decimalSeparator) {
  TrendChannel channel;
  channel.tagName = passport.channel;
  const std::string& comment = passport.comment;
  // The comment is followed by the tag in parentheses, or the tag stands alone: comment "Pump" and
  // tag "AI_12" give "Pump(AI_12)".
  channel.name = comment.empty() ? channel.tagName : comment + "(" + channel.tagName + ")";
  channel.units = passport.units;
  if (passport.IsViewF()) {
    channel.max = ParseNumber(passport.values.Text(attr::HL), decimalSeparator);
    channel.min = ParseNumber(passport.values.Text(attr::LL), decimalSeparator);
    // When HL and LL both read as zero, the scale falls back to 0..100.
    if (channel.max == 0.0 && channel.min == 0.0) {
      channel.max = 100.0;
      channel.min = 0.0;
    }
  } else {
    // A view H channel gets the fixed scale -1..2.
    channel.max = 2.0;
    channel.min = -1.0;
  }
  return channel;
}

double ValueAtCursor(const TrendSeries& points, double x, bool holdThroughOutages) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  const std::size_t n = points.size();
  // At or before the first point's time nothing is in force, so NaN is returned. A cursor exactly
  // on the first point also reads NaN.
  if (n == 0 || !(x > points[0].x)) return kNone;
  // The first point after x; the one before it is in force.
  std::size_t low = 0;
  std::size_t count = n;
  // This binary search finds the first point later than x. Because points[0].x < x, low ends at 1
  // or more. For points at 1, 2 and 3 and x = 2.5, low becomes 2, so the point at 2 is in force.
  while (count > 0) {
    const std::size_t half = count / 2;
    const std::size_t middle = low + half;
    if (points[middle].x <= x) {
      low = middle + 1;
      count -= half + 1;
    } else {
      count = half;
    }
  }
  // When holding through outages, NaN marks are stepped back over to the value before them. The
  // search stops at index 0, which can still give NaN.
  std::size_t inForce = low - 1;
  while (holdThroughOutages && inForce > 0 && std::isnan(points[inForce].y)) --inForce;
  return points[inForce].y;
}

double ReadableAxisStep(double span, double step) {
  const bool stepUsable = std::isfinite(step) && step > 0.0;
  // Without a usable span, a usable step is kept; otherwise the step is 1.
  if (!std::isfinite(span) || !(span > 0.0)) return stepUsable ? step : 1.0;
  if (stepUsable) {
    const double intervals = span / step;
    // The suggested step is kept when it divides the span into 1 to 20 intervals.
    if (intervals >= 1.0 && intervals <= 20.0) return step;
  }
  // Otherwise the result is the smallest 1, 2 or 5 times a power of ten that is at least span/15.
  // For span 7: least is 0.467, the exponent is -1, power is 0.1, and 0.1 and 0.2 fall short, so
  // the result is 0.5, or 14 intervals.
  const double least = span / 15.0;
  // Powers of ten by whole multiplications and one division, so every
  // platform's library gives the same round step.
  const int exponent = static_cast<int>(std::floor(std::log10(least)));
  double whole = 1.0;
  for (int e = std::abs(exponent); e > 0; --e) whole *= 10.0;
  double power = exponent < 0 ? 1.0 / whole : whole;
  for (;;) {
    for (const double factor : {1.0, 2.0, 5.0}) {
      if (factor * power >= least) return factor * power;
    }
    // If even 5 × power falls short, for example when log10 rounds low, the next decade is tried.
    power *= 10.0;
  }
}

std::string FormatReadout(double value, std::string_view decimalSeparator) {
  // The caller's rounding mode is saved and restored, so forcing round-to-nearest here leaves it
  // unchanged. Example: 1.23456 becomes 1234.56, then 1235, then "1.235".
  const int previous = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(value * 1000.0) / 1000.0;
  std::fesetround(previous);
  // A small negative value such as -0.0004 rounds to -0.0, which compares equal to 0 and is
  // written as 0 rather than with a minus sign.
  return FormatValue(rounded == 0.0 ? 0.0 : rounded, decimalSeparator);
}

TrendForm::TrendForm(TrendState& state, TrendView& view, Notifier& notifier,
                     TrendArchive& archive, TrendFormSetup setup)
    : state_(state), view_(view), notifier_(notifier), archive_(archive), setup_(std::move(setup)) {}

bool TrendForm::PassportShowsViewF() const { return setup_.passport.IsViewF(); }

void TrendForm::SetIncrement() {
  const double span = view_.AxisMaximum() - view_.AxisMinimum();
  // View F tries a tenth of the axis span. View H tries a step of 1, which gives its -1..2 scale
  // three intervals.
  view_.SetAxisIncrement(ReadableAxisStep(span, PassportShowsViewF() ? span / 10.0 : 1.0));
}

// Any exception is shown as an application error, and the steps after the failing one are skipped.
void TrendForm::Open() {
  try {
    settings_ = ReadTrendSettings(setup_.settingsFile);
    InitCurveStyles(state_);
    const double now = setup_.now();
    // The typed and applied periods start out equal: DefaultPeriod days before now, up to now.
    state_.periodStart = typedStart_ = now - settings_.defaultPeriod;
    state_.periodEnd = typedEnd_ = now;
    view_.SetPeriodTexts(FormatPeriodField(state_.periodStart, setup_.formats),
                         FormatPeriodField(state_.periodEnd, setup_.formats));
    view_.SetTimeRange(state_.periodStart, state_.periodEnd);
    view_.SetLegendTitle(kLegendTitle);
    cursorShown_ = false;
    cursorFollows_ = true;
    view_.SetCursorShown(false);
    view_.SetCursorFollowsMouse(true);

    // Slot 1 always holds the passport's channel when the window opens.
    const TrendChannel& first = state_.channels[0] =
        PassportChannel(setup_.passport, setup_.formats.decimalSeparator);
    // Both ends at once: one at a time from the chart's 0..100 refuses an
    // all-negative or a shifted range.
    view_.SetAxisRange(first.min, first.max);
    ShowScale();
    SetIncrement();
    // Adding the curve also loads it from the archive at once.
    AddChannelCurve();
  } catch (const std::exception& error) {
    notifier_.Show(MessageKind::ApplicationError, error.what());
  }
}

std::string TrendForm::ActivationCaption() const {
  const std::string& comment = setup_.passport.comment;
  return "Тренд: " + (comment.empty() ? setup_.passport.channel : comment);
}

void TrendForm::AddChannelCurve() {
  const int k = curves_ + 1;
  // The slots are full once curves_ reaches kTrendSlotCount; a message is shown and nothing
  // changes.
  if (k >= kTrendSlotCount + 1) {
    notifier_.Show(MessageKind::Attention, kTooManyCurves, true);
    return;
  }
  const auto slot = static_cast<std::size_t>(k - 1);
  TrendCurve& series = state_.curves[slot];
  const TrendChannel& channel = state_.channels[slot];
  // The points are cleared before the view takes the series, so a reused slot shows nothing old.
  series.points.Clear();
  series.index = view_.AddCurve(series.points);
  curves_ = k;
  // The title is "name ,units". The readout appends its value to this title.
  series.title = channel.name + " ," + channel.units;
  if (settings_.colored) {
    view_.SetCurvePen(series.index, series.color, PenStyle::Solid, 1);
  } else {
    // Monochrome curves are black, take the slot's pen style, and are width 1 for slots 1..5 and
    // width 2 after that.
    view_.SetCurvePen(series.index, 0, series.penStyle, k <= 5 ? 1 : 2);
  }
  view_.SetCurveStairs(series.index, true);
  view_.SetCurveMarks(series.index, false);
  view_.SetCurveTitle(series.index, series.title);

  // The axis is only widened, never narrowed, to take in the new channel's scale: axis 0..100 with
  // channel -50..80 becomes -50..100.
  if (view_.AxisMaximum() < channel.max || view_.AxisMinimum() > channel.min) {
    view_.SetAxisRange(std::min(view_.AxisMinimum(), channel.min),
                       std::max(view_.AxisMaximum(), channel.max));
    ShowScale();
    SetIncrement();
  }
  // The outcome is not used here, because the archive reports failures itself. Connection errors
  // propagate to the caller.
  archive_.LoadChannel(k);
}

void TrendForm::LeavePeriodStart() {
  const std::string text = view_.PeriodStartText();
  const int year = FromOleDate(setup_.now()).year;
  if (const auto value = ParsePeriodField(text, setup_.formats, year)) {
    typedStart_ = *value;
  } else {
    notifier_.Show(MessageKind::Error,
                   "Значение даты начала периода \"" + text + "\" недопустимо!", true);
    // A start that does not parse is reported, and the typed start falls back to one day before
    // now. The field's text is left as it was typed.
    typedStart_ = setup_.now() - 1.0;
  }
}

void TrendForm::LeavePeriodEnd() {
  const std::string text = view_.PeriodEndText();
  const int year = FromOleDate(setup_.now()).year;
  if (const auto value = ParsePeriodField(text, setup_.formats, year)) {
    typedEnd_ = *value;
  } else {
    notifier_.Show(MessageKind::Error,
                   "Значение даты конца периода \"" + text + "\" недопустимо!", true);
    typedEnd_ = setup_.now();
  }
  // An end before the typed start is reported and clamped to the start.
  if (typedEnd_ < typedStart_) {
    notifier_.Show(MessageKind::Error, kPeriodOrder, true);
    typedEnd_ = typedStart_;
  }
}

void TrendForm::ApplyPeriod() {
  // The start may have been moved past the end after the end was left.
  if (typedStart_ > typedEnd_) {
    notifier_.Show(MessageKind::Error, kPeriodOrder, true);
    return;
  }
  state_.periodStart = typedStart_;
  state_.periodEnd = typedEnd_;
  view_.SetTimeRange(state_.periodStart, state_.periodEnd);
  // Slots load in order. Only a cancel stops the rest; a failed slot goes on to the next one.
  for (int k = 1; k <= curves_; ++k) {
    if (archive_.LoadChannel(k) == LoadOutcome::Cancelled) return;
  }
}

void TrendForm::ApplyScale() {
  const std::string& separator = setup_.formats.decimalSeparator;
  const double minimum = ParseNumber(view_.ScaleMinimumText(), separator);
  const double maximum = ParseNumber(view_.ScaleMaximumText(), separator);
  // A crossed scale throws. A minimum above the axis maximum blames the minimum, otherwise the
  // maximum is blamed. With axis 0..100, typed 150..120 blames the minimum and typed 50..-10
  // blames the maximum.
  if (minimum > maximum) {
    // The message names the end that crossed the scale in force.
    throw Error(std::string(minimum > view_.AxisMaximum() ? kAxisMinimumRefused
                                                          : kAxisMaximumRefused));
  }
  view_.SetAxisRange(minimum, maximum);
  SetIncrement();
}

void TrendForm::RestoreScale() {
  const TrendChannel& first = state_.channels[0];
  // The scale goes back to slot 1's channel scale, not the range widened by later curves.
  view_.SetAxisRange(first.min, first.max);
  ShowScale();
  SetIncrement();
}

void TrendForm::ShowScale() {
  const std::string& separator = setup_.formats.decimalSeparator;
  view_.SetScaleTexts(FormatValue(view_.AxisMinimum(), separator),
                      FormatValue(view_.AxisMaximum(), separator));
}

void TrendForm::ToggleAutomaticScale() {
  const bool automatic = view_.AutomaticScaleChosen();
  view_.SetAxisAutomatic(automatic);
  for (const TrendCommand command : {TrendCommand::ApplyScale, TrendCommand::RestoreScale,
                                     TrendCommand::ScaleMinimum, TrendCommand::ScaleMaximum}) {
    // The manual scale commands are disabled while the scale is automatic.
    view_.SetCommandEnabled(command, !automatic);
  }
  ShowScale();
  SetIncrement();
}

void TrendForm::ToggleStairs() {
  offersLines_ = !offersLines_;
  view_.SetStairsCaption(offersLines_ ? kOfferLinesCaption : kOfferStairsCaption);
  // Each curve's stairs setting is flipped on its own, while offersLines_ only decides the
  // caption.
  for (int c = 0; c < view_.CurveCount(); ++c) view_.SetCurveStairs(c, !view_.CurveStairs(c));
}

void TrendForm::ToggleMarks() {
  for (int c = 0; c < view_.CurveCount(); ++c) view_.SetCurveMarks(c, !view_.CurveMarks(c));
}

void TrendForm::ToggleBreaks() {
  // breaksShown_ also drives the readout: while breaks are hidden, ValueAtCursor holds through
  // outages.
  breaksShown_ = view_.BreaksChosen();
  view_.SetBreaksShown(breaksShown_);
}

// The result of Copy is discarded on purpose.
void CopyChannelToRegistry(const TrendState& state, ExchangeStore& store) {
  const TrendChannel& first = state.channels[0];
  // Nothing to say when the store cannot be opened: the copy just does not happen.
  (void)store.Copy(first);
}

void CopyPassportChannel(TrendState& state, const Passport& passport,
                         std::string_view decimalSeparator, ExchangeStore& store) {
  // Slot 1 is replaced by the passport's current channel before it is copied.
  state.channels[0] = PassportChannel(passport, decimalSeparator);
  CopyChannelToRegistry(state, store);
}

bool IsNewChannel(const TrendState& state, int curves, const std::string& name,
                  Notifier& notifier) {
  // An empty name is rejected without a message. A tag already among slots 1..curves is reported.
  if (name.empty()) return false;
  for (int k = 1; k <= curves; ++k) {
    if (state.channels[static_cast<std::size_t>(k - 1)].tagName == name) {
      notifier.Show(MessageKind::Error,
                    "Канал \"" + name + "\" уже присутствует в этом тренде!", true);
      return false;
    }
  }
  return true;
}

void TrendForm::CopyChannel(ExchangeStore& store) { CopyChannelToRegistry(state_, store); }

void TrendForm::PasteChannel(ExchangeStore& store) {
  const int k = curves_ + 1;
  if (k >= kTrendSlotCount + 1) {
    notifier_.Show(MessageKind::Attention, kTooManyCurves, true);
    return;
  }
  const std::optional<ExchangeChannel> pasted = store.Paste();
  // Nothing is done when the store gives no channel.
  if (!pasted) return;
  TrendChannel& slot = state_.channels[static_cast<std::size_t>(k - 1)];
  // The pasted channel is written into the next slot before the duplicate check. If the check
  // rejects it, curves_ stays the same, so the slot is unused and the next paste overwrites it.
  slot = *pasted;
  if (IsNewChannel(state_, curves_, slot.tagName, notifier_)) AddChannelCurve();
}

void TrendForm::CycleCursor() {
  // Each call moves one step: hidden and following, then shown and following, then shown and
  // frozen, then back to hidden and following.
  if (!cursorFollows_) {
    cursorShown_ = false;
    cursorFollows_ = true;
  } else if (cursorShown_) {
    cursorFollows_ = false;
  } else {
    cursorShown_ = true;
  }
  view_.SetCursorShown(cursorShown_);
  view_.SetCursorFollowsMouse(cursorFollows_);
}

CursorState TrendForm::Cursor() const {
  if (!cursorShown_) return CursorState::Hidden;
  return cursorFollows_ ? CursorState::Following : CursorState::Frozen;
}

void TrendForm::ShowReadoutAt(double x) {
  // The legend title becomes the time at x, written as a log stamp.
  view_.SetLegendTitle(FormatLogStamp(FromOleDate(x), setup_.formats));
  for (int k = 1; k <= curves_; ++k) {
    const TrendCurve& series = state_.curves[static_cast<std::size_t>(k - 1)];
    // Breaks hidden means the readout holds through outage marks.
    const double value = ValueAtCursor(series.points, x, !breaksShown_);
    // No value in force here: no old readout beside the new time either.
    view_.SetCurveTitle(series.index, std::isfinite(value)
                                           ? series.title + ": " +
                                                 FormatReadout(value, setup_.formats.decimalSeparator)
                                           : series.title);
  }
}

void TrendForm::Close() {
  // The running load is ended first, so none is left running when the points are cleared.
  archive_.CancelLoad();
  // The points go with the window; the channels stay for the next one.
  for (TrendCurve& curve : state_.curves) curve.points.Clear();
}

}  // namespace chanspect
