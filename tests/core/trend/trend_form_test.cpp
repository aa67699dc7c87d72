/*
 * Exercises the trend window logic of TrendForm through an in-memory view, notifier, archive and
 * exchange store, with settings read from an INI file written to a temporary directory. The
 * fixture builds the archive and the form only on the first Form() call, so a test can change the
 * passport, the settings, the archive rows or now before opening. To reopen, a test resets form
 * and then trendArchive. Results are read back from the view's fields and curves and from the
 * messages the notifier recorded, while the free functions for periods, axis steps, readouts and
 * cursor values are checked on their own.
 */
#include "core/trend/trend_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/common/ole_date.h"
#include "core/common/value_text.h"
#include "core/opc/attribute_table.h"
#include "core/trend/archive_sql.h"
#include "support/fake_archive.h"
#include "support/memory_trend_view.h"
#include "support/memory_exchange_store.h"
#include "support/recording_notifier.h"
#include "support/temp_dir.h"

namespace chanspect {
namespace {

using test::FakeArchive;
using test::MemoryTrendView;
using test::RecordingNotifier;
using test::ShownMessage;

// Returns a time on a day of the fixture's fixed month and year; the fixture opens on day 15 at
// 12:00.
double T(int day, int hour, int minute = 0, int second = 0) {
  return ToOleDate({2024, 3, day, hour, minute, second, 0});
}

// Day-first dates and a comma decimal separator, so parsing and the readout text can be checked
// against these formats.
LocaleFormats Russian() {
  LocaleFormats f;
  f.decimalSeparator = ",";
  f.shortDateFormat = "dd.MM.yyyy";
  f.longTimeFormat = "H:mm:ss";
  f.dateSeparator = ".";
  f.timeSeparator = ":";
  return f;
}

// A passport on AI_12 (view F, scale -10..50) and its trend window, opened at
// 15.03.2024 12:00 with "DefaultPeriod" 0.5.
class TrendFormTest : public ::testing::Test {
 protected:
  // Two archive rows, 20.0 at 08:00 and 12.3456 at 09:00, lie inside the opening period of
  // midnight to noon.
  TrendFormTest() {
    passport.channel = "AI_12";
    passport.comment = "Температура";
    passport.units = "°C";
    passport.kind = ChannelKind::F;
    passport.values.Text(attr::HL) = "50";
    passport.values.Text(attr::LL) = "-10";
    WriteSettings("[Options]\r\nDefaultPeriod=0.5\r\n");
    archive.rows.push_back({"AI_12", T(15, 8), 20.0});
    archive.rows.push_back({"AI_12", T(15, 9), 12.3456});
  }

  // Binary mode keeps the given CRLF line endings as written.
  void WriteSettings(const std::string& text) {
    std::ofstream(dir.path() / "chanspect.INI", std::ios::binary) << text;
  }

  // trendArchive is built first because the form is given it. Both callbacks capture this, so the
  // archive reads the passport kind and the form reads now at the moment of each call, not at
  // construction.
  TrendForm& Form() {
    if (!form) {
      trendArchive.emplace(state, view, notifier, archive,
                           ArchiveSetup{"DSN=x", [this] { return passport.IsViewF(); }});
      form.emplace(state, view, notifier, *trendArchive,
                   TrendFormSetup{passport, formats, IniFile(dir.path() / "chanspect.INI"),
                                  [this] { return now; }});
    }
    return *form;
  }

  // Another channel in the next slot, then its curve.
  void Paste(const TrendChannel& channel) {
    // The next free slot equals the curve count; the channel must be in state before
    // AddChannelCurve runs.
    state.channels[static_cast<std::size_t>(Form().CurveCount())] = channel;
    Form().AddChannelCurve();
  }

  test::TempDir dir;
  Passport passport;
  MemoryTrendView view;
  RecordingNotifier notifier;
  FakeArchive archive;
  TrendState state;
  LocaleFormats formats = Russian();
  double now = T(15, 12);
  // Declared last so they are destroyed first, before the state, view, notifier and archive they
  // were given; form goes before trendArchive for the same reason.
  std::optional<TrendArchive> trendArchive;
  std::optional<TrendForm> form;
};

TEST_F(TrendFormTest, OpeningSetsUpThePeriodScaleCursorAndTheFirstCurve) {
  Form().Open();
  EXPECT_TRUE(notifier.shown.empty());
  EXPECT_DOUBLE_EQ(state.periodStart, T(15, 0));  // half a day before
  EXPECT_EQ(view.periodStart, "15.03.2024 00:00:00");
  EXPECT_EQ(view.periodEnd, "15.03.2024 12:00:00");
  EXPECT_EQ(view.legendTitle, "Параметр");
  EXPECT_FALSE(view.cursorShown);
  EXPECT_TRUE(view.cursorFollows);
  EXPECT_EQ(state.channels[0].name, "Температура(AI_12)");
  EXPECT_EQ(view.axisMinimum, -10.0);
  EXPECT_EQ(view.axisMaximum, 50.0);
  // Increment 6 is the 60-wide scale in ten steps.
  EXPECT_EQ(view.axisIncrement, 6.0);
  EXPECT_EQ(view.scaleMinimum, "-10");
  EXPECT_EQ(view.scaleMaximum, "50");
  ASSERT_EQ(view.CurveCount(), 1);
  EXPECT_EQ(view.At(0).title, "Температура(AI_12) ,°C");
  EXPECT_TRUE(view.At(0).stairs);
  EXPECT_EQ(view.At(0).color, 0x800000u);  // navy, 0x00BBGGRR
  EXPECT_GE(view.Points(0).size(), 2u);        // the load ran
  EXPECT_EQ(Form().ActivationCaption(), "Тренд: Температура");
}

// The scale the passport gives, by view and limits.
TEST_F(TrendFormTest, ScaleFollowsTheView) {
  // F with both limits 0 opens 0..100. Other F ranges open as given, with a tenth of the span as
  // the step (60 gives 6, 50 gives 5, 100 gives 10). View H opens -1..2 by 1.
  struct Case {
    ChannelKind kind;
    const char* hl;
    const char* ll;
    double min, max, increment;
  };
  // An all-negative range (vacuum, cold) opens as it is.
  for (const Case& c : {Case{ChannelKind::F, "0", "0", 0, 100, 10},
                        Case{ChannelKind::F, "50", "-10", -10, 50, 6},
                        Case{ChannelKind::F, "-10", "-60", -60, -10, 5},
                        Case{ChannelKind::F, "300", "200", 200, 300, 10},
                        Case{ChannelKind::H, "0", "0", -1, 2, 1}}) {
    SCOPED_TRACE(std::string(c.kind == ChannelKind::F ? "F " : "H ") + c.ll + ".." + c.hl);
    // Each case reopens from scratch: a fresh view, the form dropped before the archive it was
    // given, and no messages left over.
    MemoryTrendView fresh;
    view = fresh;
    form.reset();
    trendArchive.reset();
    passport.kind = c.kind;
    passport.values.Text(attr::HL) = c.hl;
    passport.values.Text(attr::LL) = c.ll;
    notifier.shown.clear();
    Form().Open();
    EXPECT_TRUE(notifier.shown.empty());
    EXPECT_EQ(view.CurveCount(), 1);
    EXPECT_EQ(view.axisMinimum, c.min);
    EXPECT_EQ(view.axisMaximum, c.max);
    EXPECT_EQ(view.axisIncrement, c.increment);
  }
}

// The state outlives the window: its channels stay for the next one, the
// points (millions, perhaps) go with the window.
TEST_F(TrendFormTest, ClosingTheWindowReleasesThePointsAndKeepsTheChannels) {
  Form().Open();
  Paste({"AI_20", "Давление(AI_20)", "атм", 0.0, 80.0});
  ASSERT_FALSE(state.curves[0].points.empty());
  Form().Close();
  for (const TrendCurve& curve : state.curves) EXPECT_TRUE(curve.points.empty());
  EXPECT_EQ(state.channels[0].tagName, "AI_12");
  EXPECT_EQ(state.channels[1].tagName, "AI_20");
}

TEST_F(TrendFormTest, EmptyCommentNamesTheChannelAlone) {
  passport.comment.clear();
  Form().Open();
  EXPECT_EQ(view.At(0).title, "AI_12 ,°C");
  EXPECT_EQ(Form().ActivationCaption(), "Тренд: AI_12");
}

TEST_F(TrendFormTest, AnErrorWhileOpeningIsShownAndTheWindowKeepsWhatWasSetUp) {
  // A limit that is no number fails the open after the period is set up but before any curve is
  // added.
  passport.values.Text(attr::HL) = "abc";
  Form().Open();
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].kind, MessageKind::ApplicationError);
  EXPECT_NE(notifier.shown[0].text.find("abc"), std::string::npos);
  EXPECT_EQ(view.periodEnd, "15.03.2024 12:00:00");  // set up before the error
  EXPECT_EQ(view.CurveCount(), 0);

  MemoryTrendView fresh;
  view = fresh;
  form.reset();
  trendArchive.reset();
  notifier.shown.clear();
  passport.values.Text(attr::HL) = "50";
  // The settings value is read with a dot as the decimal point, not the locale comma, so 1,5 fails
  // before the period fields are filled.
  WriteSettings("[Options]\r\nDefaultPeriod=1,5\r\n");
  Form().Open();
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(view.periodStart, "");  // nothing set up yet
}

TEST_F(TrendFormTest, PastedCurvesWidenTheScaleAndStopAtTen) {
  Form().Open();
  Paste({"AI_20", "Давление(AI_20)", "атм", 0.0, 80.0});
  EXPECT_EQ(view.axisMaximum, 80.0);
  EXPECT_EQ(view.scaleMaximum, "80");
  EXPECT_EQ(view.axisMinimum, -10.0);  // never narrowed
  EXPECT_EQ(view.axisIncrement, 9.0);  // the step follows the wider scale
  // -5..10 lies inside -10..80, so the scale stays as it is.
  Paste({"AI_21", "x", "", -5.0, 10.0});
  EXPECT_EQ(view.axisMinimum, -10.0);
  EXPECT_EQ(view.axisMaximum, 80.0);
  Form().RestoreScale();  // back to the passport channel's range
  EXPECT_EQ(view.axisMinimum, -10.0);
  EXPECT_EQ(view.axisMaximum, 50.0);
  EXPECT_EQ(view.scaleMaximum, "50");

  // Curves 4 through 10 fill the limit; their channels have no archive rows, so the last message
  // may be a Notice.
  for (int k = 4; k <= 10; ++k) Paste({"C" + std::to_string(k), "c", "", 0.0, 1.0});
  EXPECT_EQ(view.CurveCount(), 10);
  EXPECT_TRUE(notifier.shown.empty() ||
              notifier.shown.back().kind == MessageKind::Notice);  // empty archives
  notifier.shown.clear();
  // An eleventh curve is refused with an Attention message and the view keeps ten.
  Form().AddChannelCurve();
  EXPECT_EQ(view.CurveCount(), 10);
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0], (ShownMessage{MessageKind::Attention, std::string(kTooManyCurves)}));
}

TEST_F(TrendFormTest, MonochromeDrawsBlackWithTheSlotsPens) {
  WriteSettings("[Options]\r\nColored=0\r\nDefaultPeriod=1.0\r\n");
  Form().Open();
  for (int k = 2; k <= 9; ++k) Paste({"C" + std::to_string(k), "c", "", 0.0, 1.0});
  // As the sampled slots show, slots 1 to 5 draw with width 1 and slots from 6 on with width 2,
  // each slot with its own style and every color 0.
  const std::vector<std::tuple<int, PenStyle, int>> expected = {
      {1, PenStyle::Solid, 1}, {2, PenStyle::Dash, 1}, {5, PenStyle::DashDotDot, 1},
      {6, PenStyle::Solid, 2}, {8, PenStyle::DashDot, 2}, {9, PenStyle::Solid, 2}};
  for (const auto& [slot, style, width] : expected) {
    const auto& curve = view.At(slot - 1);
    EXPECT_EQ(curve.color, 0u) << slot;
    EXPECT_EQ(curve.style, style) << slot;
    EXPECT_EQ(curve.width, width) << slot;
  }
}

TEST_F(TrendFormTest, PeriodFieldsRefuseAndFallBack) {
  Form().Open();
  notifier.shown.clear();
  // An underscore in the hour makes the text unparseable.
  view.periodStart = "15.03.2024 1_:00:00";
  Form().LeavePeriodStart();
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].text,
            "Значение даты начала периода \"15.03.2024 1_:00:00\" недопустимо!");
  EXPECT_EQ(notifier.shown[0].kind, MessageKind::Error);
  // The typed start then falls back to one day before now, not to the loaded period start.
  EXPECT_DOUBLE_EQ(Form().TypedPeriodStart(), now - 1.0);
  EXPECT_EQ(view.periodStart, "15.03.2024 1_:00:00");  // the text stays
  EXPECT_DOUBLE_EQ(state.periodStart, T(15, 0));       // the loaded period until "Применить"

  notifier.shown.clear();
  view.periodStart = "15.03.2024 10:00:00";
  Form().LeavePeriodStart();
  view.periodEnd = "14.03.2024 10:00:00";  // before the start
  Form().LeavePeriodEnd();
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].text, kPeriodOrder);
  // An end before the start is answered with kPeriodOrder, and the typed end is pulled to the
  // typed start.
  EXPECT_DOUBLE_EQ(Form().TypedPeriodEnd(), Form().TypedPeriodStart());

  // A start after the end, left in the start field alone, says nothing.
  notifier.shown.clear();
  // Order is checked when the end is left or the period applied, not when only the start is left.
  view.periodStart = "16.03.2024 10:00:00";
  Form().LeavePeriodStart();
  EXPECT_TRUE(notifier.shown.empty());
}

// A start moved past the end is refused when applied: nothing reloads, the
// chart keeps the period it shows.
TEST_F(TrendFormTest, ApplyRefusesAReversedPeriodAndMovesTheTimeAxisOtherwise) {
  Form().Open();
  EXPECT_DOUBLE_EQ(view.timeFrom, T(15, 0));
  EXPECT_DOUBLE_EQ(view.timeTo, T(15, 12));
  view.periodStart = "16.03.2024 10:00:00";
  Form().LeavePeriodStart();
  notifier.shown.clear();
  // Counting queries and points before the apply shows that a refused period loads nothing.
  const std::size_t queries = archive.queries.size();
  const std::vector<TrendPoint> shown = view.Points(0);

  Form().ApplyPeriod();

  EXPECT_EQ(notifier.shown, (std::vector<ShownMessage>{{MessageKind::Error, std::string(kPeriodOrder)}}));
  EXPECT_EQ(archive.queries.size(), queries);
  EXPECT_EQ(view.Points(0).size(), shown.size());
  EXPECT_DOUBLE_EQ(state.periodStart, T(15, 0));
  EXPECT_DOUBLE_EQ(view.timeFrom, T(15, 0));

  // A period without rows still moves the time axis to it.
  view.periodStart = "01.03.2024 00:00:00";
  Form().LeavePeriodStart();
  view.periodEnd = "02.03.2024 00:00:00";
  Form().LeavePeriodEnd();
  notifier.shown.clear();
  // The first days of the month have no rows, yet the period and the time axis still move, and a
  // Notice names the channel.
  Form().ApplyPeriod();
  EXPECT_DOUBLE_EQ(state.periodStart, T(1, 0));
  EXPECT_DOUBLE_EQ(view.timeFrom, T(1, 0));
  EXPECT_DOUBLE_EQ(view.timeTo, T(2, 0));
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0], (ShownMessage{MessageKind::Notice, NoDataWarning("AI_12")}));
}

// A date typed but not applied belongs to no curve: a paste loads the
// period the other curves show.
TEST_F(TrendFormTest, APasteLoadsThePeriodTheOtherCurvesShow) {
  Form().Open();
  view.periodStart = "10.03.2024 00:00:00";
  Form().LeavePeriodStart();
  archive.queries.clear();
  // The new start was only typed, so the paste queries the loaded midnight-to-noon period.
  Paste({"AI_20", "Давление(AI_20)", "атм", 0.0, 80.0});
  ASSERT_FALSE(archive.queries.empty());
  EXPECT_EQ(archive.queries.front(), PeriodQuery("AI_20", T(15, 0), T(15, 12)));
}

TEST(PeriodField, ReadsTheLayoutItShows) {
  LocaleFormats slash = Russian();
  slash.dateSeparator = "/";
  slash.timeSeparator = ".";
  struct Case {
    const char* text;
    const LocaleFormats* formats;
    std::optional<CivilDateTime> expected;
  };
  const LocaleFormats ru = Russian();
  // Fields must use the formats' separators, day and month must form a real date and hours run
  // 0..23; placeholders and an empty field give no value.
  const Case cases[] = {
      {"15.03.2024 10:20:30", &ru, CivilDateTime{2024, 3, 15, 10, 20, 30, 0}},
      {"15/03/2024 10.20.30", &slash, CivilDateTime{2024, 3, 15, 10, 20, 30, 0}},
      {"29.02.2024 00:00:00", &ru, CivilDateTime{2024, 2, 29, 0, 0, 0, 0}},
      // A two-digit year in 1949..2048, the hundred years from 75 years back.
      {"01.01.48 00:00:00", &ru, CivilDateTime{2048, 1, 1, 0, 0, 0, 0}},
      {"01.01.49 00:00:00", &ru, CivilDateTime{1949, 1, 1, 0, 0, 0, 0}},
      {"29.02.2023 00:00:00", &ru, std::nullopt},
      {"15.13.2024 00:00:00", &ru, std::nullopt},
      {"15.03.2024 24:00:00", &ru, std::nullopt},
      {"__.__.____ __:__:__", &ru, std::nullopt},
      {"15.03.2024 10:20:30", &slash, std::nullopt},
      {"", &ru, std::nullopt},
  };
  for (const Case& c : cases) {
    // The year 2024 anchors the two-digit window: 2024 - 75 = 1949, up to 2048.
    const auto value = ParsePeriodField(c.text, *c.formats, 2024);
    ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.text;
    if (value) EXPECT_DOUBLE_EQ(*value, ToOleDate(*c.expected)) << c.text;
  }
  // Formatting pads each part to two digits and uses the given separators.
  EXPECT_EQ(FormatPeriodField(ToOleDate({2024, 3, 5, 7, 8, 9, 0}), slash), "05/03/2024 07.08.09");
}

TEST_F(TrendFormTest, ScaleFieldsApplyBothEndsAndRefuseThemTheWrongWayRound) {
  Form().Open();
  view.scaleMinimum = "5";
  view.scaleMaximum = "25";
  // 5..25 gives the step 20 / 10 = 2.
  Form().ApplyScale();
  EXPECT_EQ(view.axisMinimum, 5.0);
  EXPECT_EQ(view.axisMaximum, 25.0);
  EXPECT_EQ(view.axisIncrement, 2.0);

  // A range wholly above or below the one in force applies at once.
  for (const auto& [y0, y1] : {std::pair{"200", "300"}, std::pair{"-60", "-10"}}) {
    // 200..300 starts above the maximum in force and -60..-10 ends below the minimum, yet both
    // ends are taken together.
    view.scaleMinimum = y0;
    view.scaleMaximum = y1;
    Form().ApplyScale();
    EXPECT_EQ(view.axisMinimum, ParseNumber(y0, ","));
    EXPECT_EQ(view.axisMaximum, ParseNumber(y1, ","));
  }
  view.scaleMinimum = "5";
  view.scaleMaximum = "25";
  Form().ApplyScale();

  // Refused whole: nothing of the scale changes.
  const struct {
    const char* y0;
    const char* y1;
    std::string_view message;  // empty: a conversion error
  } refused[] = {
      {"30", "28", kAxisMinimumRefused},  // the minimum above the maximum in force
      {"10", "8", kAxisMaximumRefused},
      {"2", "x", ""},
  };
  // Each refusal throws and leaves 5..25. With 30..28 the error names the minimum, with 10..8 the
  // maximum, and a non-number throws ConversionError instead.
  for (const auto& c : refused) {
    SCOPED_TRACE(c.y0 + std::string("..") + c.y1);
    view.scaleMinimum = c.y0;
    view.scaleMaximum = c.y1;
    try {
      Form().ApplyScale();
      ADD_FAILURE() << "accepted";
    } catch (const ConversionError&) {
      EXPECT_TRUE(c.message.empty());
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_EQ(view.axisMinimum, 5.0);
    EXPECT_EQ(view.axisMaximum, 25.0);
  }

  const TrendCommand manualScale[] = {TrendCommand::ApplyScale, TrendCommand::RestoreScale,
                                      TrendCommand::ScaleMinimum, TrendCommand::ScaleMaximum};
  // ToggleAutomaticScale reads automaticScaleChosen, turns the axis automatic and disables the
  // manual scale commands while the typed scale text stays.
  view.automaticScaleChosen = true;
  Form().ToggleAutomaticScale();
  EXPECT_TRUE(view.axisAutomatic);
  for (const TrendCommand c : manualScale) EXPECT_FALSE(view.CommandEnabled(c));
  EXPECT_EQ(view.scaleMinimum, "5");
  view.automaticScaleChosen = false;
  Form().ToggleAutomaticScale();
  for (const TrendCommand c : manualScale) EXPECT_TRUE(view.CommandEnabled(c));
}

// Every scale the window sets keeps a readable number of ticks.
TEST_F(TrendFormTest, EveryScaleChangeKeepsTheTicksReadable) {
  passport.kind = ChannelKind::H;
  Form().Open();
  // View H opens with step 1; at step 1, 0..1e7 would need ten million ticks, so the step becomes
  // 1e6.
  EXPECT_EQ(view.axisIncrement, 1.0);
  view.scaleMinimum = "0";
  view.scaleMaximum = "10000000";
  Form().ApplyScale();
  EXPECT_EQ(view.axisIncrement, 1000000.0);
  Form().RestoreScale();
  EXPECT_EQ(view.axisIncrement, 1.0);
  // A paste widening the scale to 0..1e6 recomputes the step too, giving 1e5.
  Paste({"AI_30", "x", "", 0.0, 1000000.0});
  EXPECT_EQ(view.axisMaximum, 1000000.0);
  EXPECT_EQ(view.axisIncrement, 100000.0);
}

TEST(TrendAxisStep, KeepsTheGivenStepWhileTheTicksStayReadable) {
  const struct {
    double span, step, expected;
  } cases[] = {
      {100, 10, 10},       {3, 1, 1},          {20, 1, 1},          {21, 1, 2},
      {1e7, 1, 1e6},       {1e8, 1, 1e7},      {1e6 + 1, 1, 1e5},   {0.5, 1, 0.05},
      {100, 0, 10},        {100, -5, 10},      {0, 1, 1},           {0, 0, 1},
      {4.5e-9, 1e-12, 5e-10}, {100, 200, 10},
  };
  for (const auto& c : cases) {
    // Per the cases, a step that leaves at most 20 ticks is kept: 20 by 1 keeps 1, while 21 by 1
    // gives 2. Otherwise, or when the step is not positive or exceeds the span, about a tenth of
    // the span is taken as 1, 2 or 5 times a power of ten, so 4.5e-9 gives 5e-10. A zero span
    // keeps a positive step, and a zero step becomes 1.
    const double step = ReadableAxisStep(c.span, c.step);
    EXPECT_DOUBLE_EQ(step, c.expected) << c.span << " by " << c.step;
  }
}

TEST_F(TrendFormTest, StairsAndMarksSwitchEachCurveOnItsOwn) {
  Form().Open();
  // Toggling flips every existing curve and the caption. A curve pasted later still starts with
  // steps, so the next toggle leaves the two curves opposite.
  Form().ToggleStairs();
  EXPECT_EQ(view.stairsCaption, "П");
  EXPECT_FALSE(view.At(0).stairs);
  Paste({"AI_20", "p", "", 0.0, 1.0});  // a later curve starts with steps
  EXPECT_TRUE(view.At(1).stairs);
  Form().ToggleStairs();
  EXPECT_EQ(view.stairsCaption, "/");
  EXPECT_TRUE(view.At(0).stairs);
  EXPECT_FALSE(view.At(1).stairs);

  Form().ToggleMarks();
  EXPECT_TRUE(view.At(0).marks && view.At(1).marks);
  // A curve pasted after ToggleMarks starts without marks.
  Paste({"AI_21", "q", "", 0.0, 1.0});
  EXPECT_FALSE(view.At(2).marks);
}

TEST_F(TrendFormTest, CursorCyclesAndReadsTheValueInForce) {
  Form().Open();
  EXPECT_EQ(Form().Cursor(), CursorState::Hidden);
  Form().CycleCursor();
  EXPECT_EQ(Form().Cursor(), CursorState::Following);
  EXPECT_TRUE(view.cursorShown && view.cursorFollows);
  Form().CycleCursor();
  EXPECT_EQ(Form().Cursor(), CursorState::Frozen);
  EXPECT_FALSE(view.cursorFollows);
  Form().CycleCursor();
  EXPECT_EQ(Form().Cursor(), CursorState::Hidden);
  EXPECT_FALSE(view.cursorShown);

  // Points: 00:00 (the earlier value), 08:00 20, 09:00 12.3456, 12:00 (closing).
  Form().ShowReadoutAt(T(15, 10, 30));
  // Between points, the legend title shows date and time and each curve title appends the value in
  // force, rounded to thousandths with the comma.
  EXPECT_EQ(view.legendTitle, "15.03.2024 10:30:00");
  EXPECT_EQ(view.At(0).title, "Температура(AI_12) ,°C: 12,346");
  Form().ShowReadoutAt(T(15, 9));  // on a point: that point's value
  EXPECT_EQ(view.At(0).title, "Температура(AI_12) ,°C: 12,346");
  // One second before 09:00, the 08:00 value 20 still holds.
  Form().ShowReadoutAt(T(15, 8, 59, 59));
  EXPECT_EQ(view.At(0).title, "Температура(AI_12) ,°C: 20");
  // At the first point no value is in force yet: none shown, no old one either.
  Form().ShowReadoutAt(T(15, 0));
  EXPECT_EQ(view.legendTitle, "15.03.2024");
  EXPECT_EQ(view.At(0).title, "Температура(AI_12) ,°C");
}

// Drawn without breaks, the step and its readout hold through an outage.
TEST_F(TrendFormTest, TheBreaksSwitchDecidesTheReadoutInsideAnOutage) {
  // An outage row at 10:00 with no value.
  archive.rows.push_back({"AI_12", T(15, 10), std::nullopt});
  Form().Open();
  // With breaks shown, as the window opens, 11:00 falls in the outage and no value is shown.
  Form().ShowReadoutAt(T(15, 11));
  EXPECT_EQ(view.At(0).title, "Температура(AI_12) ,°C");

  // ToggleBreaks takes breaksChosen as the new state.
  view.breaksChosen = false;
  Form().ToggleBreaks();
  EXPECT_FALSE(view.breaksShown);
  Form().ShowReadoutAt(T(15, 11));
  EXPECT_EQ(view.At(0).title, "Температура(AI_12) ,°C: 12,346");

  view.breaksChosen = true;
  Form().ToggleBreaks();
  EXPECT_TRUE(view.breaksShown);
  Form().ShowReadoutAt(T(15, 11));
  EXPECT_EQ(view.At(0).title, "Температура(AI_12) ,°C");
}

TEST(TrendReadout, RoundsToThousandthsHalfToEven) {
  const std::vector<std::pair<double, const char*>> cases = {
      {12.3456, "12,346"}, {0.0005, "0"}, {0.0015, "0,002"}, {-2.5e-4, "0"}, {7.0, "7"},
      {-1.2344, "-1,234"}};
  // Half-way cases go to the even last digit; -2.5e-4 rounds to 0 with no sign, and whole numbers
  // show no decimals.
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatReadout(value, ","), text) << value;
}

TEST(TrendValueAtCursor, TheLastPointAtOrBefore) {
  TrendSeries series;
  // An empty series has no value anywhere.
  EXPECT_TRUE(std::isnan(ValueAtCursor(series, 5.0)));
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  const std::vector<TrendPoint> points = {{1, 10}, {2, 20}, {3, kNone}, {4, 40}};
  series.Add(points);
  // At a point's own time the value is that point's, except at the first point, where nothing is
  // in force yet; an outage point and the span after it give NaN.
  const std::vector<std::pair<double, double>> cases = {
      {0.5, kNone}, {1.0, kNone}, {1.5, 10}, {2.0, 20}, {2.5, 20},
      {3.0, kNone},  // an outage has no value
      {3.5, kNone}, {4.0, 40}, {9.0, 40}};
  for (const auto& [x, expected] : cases) {
    const double value = ValueAtCursor(series, x);
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(value)) << x;
    } else {
      EXPECT_EQ(value, expected) << x;
    }
  }
  // Drawn without breaks, the step holds through the outage.
  EXPECT_EQ(ValueAtCursor(series, 3.5, true), 20.0);
  EXPECT_EQ(ValueAtCursor(series, 3.0, true), 20.0);
}

}  // namespace
}  // namespace chanspect

namespace chanspect {
namespace {

using test::MemoryExchangeStore;

TEST_F(TrendFormTest, CopyAndPasteBetweenTrends) {
  MemoryExchangeStore store;
  // Another copy of the program copied its passport's channel (view H).
  Passport other;
  other.channel = "DI_5";
  other.comment = "Насос";
  other.units.clear();
  other.kind = ChannelKind::H;
  TrendState otherState;
  // A view H channel is copied with the -1..2 scale and the name built as comment(channel).
  CopyPassportChannel(otherState, other, ",", store);
  EXPECT_EQ(store.stored.max, 2.0);
  EXPECT_EQ(store.stored.min, -1.0);
  EXPECT_EQ(store.stored.name, "Насос(DI_5)");

  archive.rows.push_back({"DI_5", T(15, 9), 1.0});
  Form().Open();
  // The pasted curve has empty units, hence the bare comma in its title, and it loads the DI_5
  // rows from the archive.
  Form().PasteChannel(store);
  ASSERT_EQ(view.CurveCount(), 2);
  EXPECT_EQ(view.At(1).title, "Насос(DI_5) ,");
  EXPECT_EQ(view.axisMinimum, -10.0);  // -1..2 lies inside -10..50
  EXPECT_FALSE(view.Points(1).empty());

  // The same channel again, and this window's own: duplicates.
  Form().PasteChannel(store);
  Form().CopyChannel(store);  // copies slot 1, AI_12, never the pasted one
  EXPECT_EQ(store.stored.tagName, "AI_12");
  Form().PasteChannel(store);
  // Both pastes were refused, each with a message naming its channel.
  EXPECT_EQ(view.CurveCount(), 2);
  ASSERT_EQ(notifier.shown.size(), 2u);
  EXPECT_EQ(notifier.shown[0].text, "Канал \"DI_5\" уже присутствует в этом тренде!");
  EXPECT_EQ(notifier.shown[1].text, "Канал \"AI_12\" уже присутствует в этом тренде!");

  // Names that differ in case are other channels.
  store.stored.tagName = "ai_12";
  // The duplicate check compares names case-sensitively.
  Form().PasteChannel(store);
  EXPECT_EQ(view.CurveCount(), 3);
}

TEST_F(TrendFormTest, PasteRefusalsAddNothing) {
  MemoryExchangeStore store;
  Form().Open();
  // Nothing copied yet under this user: the read of "max" fails.
  try {
    // An empty store throws ExchangeStoreError from the first value read, and the view keeps its
    // one curve.
    Form().PasteChannel(store);
    FAIL() << "no error";
  } catch (const ExchangeStoreError& error) {
    EXPECT_STREQ(error.what(), "Failed to get data for 'max'");
  }
  EXPECT_EQ(view.CurveCount(), 1);

  store.opens = false;  // a store that cannot be opened: silence, nothing added
  Form().PasteChannel(store);
  EXPECT_EQ(view.CurveCount(), 1);
  EXPECT_FALSE(store.Copy({"X", "", "", 0, 1}));

  store.opens = true;
  // The store fails when it reaches the value named here.
  store.failingValue = "unt";
  EXPECT_THROW(Form().CopyChannel(store), ExchangeStoreError);
  EXPECT_EQ(store.stored.name, "Температура(AI_12)");  // written before the failure

  store.failingValue.clear();
  store.stored = {"", "", "", 0, 0};  // an empty name is never new, and says nothing
  store.hasNumbers = true;
  notifier.shown.clear();
  Form().PasteChannel(store);
  EXPECT_EQ(view.CurveCount(), 1);
  EXPECT_TRUE(notifier.shown.empty());

  // Ten curves: the limit message, and the store is not read.
  for (int k = 2; k <= 10; ++k) Paste({"C" + std::to_string(k), "c", "", 0.0, 1.0});
  notifier.shown.clear();
  // pastes counts reads from the store; an unchanged count means the curve limit is checked before
  // the store is touched.
  const int before = store.pastes;
  Form().PasteChannel(store);
  EXPECT_EQ(store.pastes, before);
  ASSERT_EQ(notifier.shown.size(), 1u);
  EXPECT_EQ(notifier.shown[0].text, kTooManyCurves);
}

TEST(PassportCopy, AViewFLimitThatIsNoNumberWritesNothing) {
  Passport passport;
  passport.channel = "AI_12";
  passport.kind = ChannelKind::F;
  // 1,5 reads as a number with the comma separator, so the failure comes from LL alone, and
  // nothing reaches the store.
  passport.values.Text(attr::HL) = "1,5";
  passport.values.Text(attr::LL) = "abc";
  MemoryExchangeStore store;
  TrendState state;
  EXPECT_THROW(CopyPassportChannel(state, passport, ",", store), ConversionError);
  EXPECT_EQ(store.copies, 0);
  passport.values.Text(attr::HL) = "0";
  passport.values.Text(attr::LL) = "0";
  // Both limits 0 copy the same 0..100 default that the window opens with.
  CopyPassportChannel(state, passport, ",", store);
  EXPECT_EQ(store.stored.max, 100.0);
  EXPECT_EQ(store.stored.min, 0.0);
}

}  // namespace
}  // namespace chanspect
