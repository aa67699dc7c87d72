/*
 * Checks the limit rules from two sides. LimitProblems takes raw numbers and returns one message
 * per fault. ConfirmLimits takes a passport's typed text, parses it, and asks the notifier before
 * letting an inconsistent set go on. The case table pins the exact wording, the order of the
 * messages and the number formatting. A change to a message, to the band rule or to the float
 * tolerance therefore fails here first.
 */
#include "core/opc/limit_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/common/errors.h"
#include "core/opc/attribute_table.h"
#include "core/passport/passport.h"
#include "support/recording_notifier.h"

namespace chanspect {
namespace {

using Problems = std::vector<std::string>;

TEST(LimitCheck, OrderAndHysteresisFaultsAreNamedByTheWindowsWords) {
  struct Case {
    const char* what;
    LimitValues limits;  // ll la lw hw ha hl hyst
    // Expected messages in the order LimitProblems returns them; an empty list means the limits
    // pass.
    Problems problems;
  };
  // A band is the gap between neighbouring limits, and a zero gap is a level not in use rather
  // than a band. In "levels not in use" the gaps are 0, 10, 70, 20 and 0, so the narrowest band is
  // 10 and hysteresis 5 passes. In "several faults" the positive gaps are 5, 70 and 30, so
  // hysteresis 20 fails against LA–LW at 5. Hysteresis must be strictly below the band, so 0.25
  // against 0.25 fails.
  const Case cases[] = {
      {"in order", {0, 5, 10, 80, 90, 100, 0.5}, {}},
      {"all equal, no hysteresis", {0, 0, 0, 0, 0, 0, 0}, {}},
      {"levels not in use (equal limits) are no band", {0, 0, 10, 80, 100, 100, 5}, {}},
      {"negative limits", {-250, -200, -100, 80, 90, 250, 9.5}, {}},
      {"one pair swapped", {0, 20, 10, 80, 90, 100, 0.5}, {"НА 20 больше НП 10"}},
      {"upper limit below the alarm", {0, 5, 10, 80, 90, 85, 0.5}, {"ВА 90 больше ВГ 85"}},
      {"hysteresis as wide as the narrowest band",
       {0, 0.25, 0.5, 5, 5.5, 6, 0.25},
       {"Гистерезис 0.25 не меньше самой узкой полосы, НГ–НА: 0.25"}},
      {"negative hysteresis", {0, 5, 10, 80, 90, 100, -1}, {"Гистерезис -1 меньше 0"}},
      {"several faults",
       {10, 5, 10, 80, 70, 100, 20},
       {"НГ 10 больше НА 5", "ВП 80 больше ВА 70", "Гистерезис 20 не меньше самой узкой полосы, НА–НП: 5"}},
      // 0.100000001490116 read back and 0.1 typed are one level, not a band.
      {"a float32 read back against the same number typed",
       {0, 0.1, static_cast<double>(0.1f), 80, 90, 100, 0.05}, {}},
  };
  for (const Case& c : cases) {
    // All rows share one EXPECT, so the trace names the row that failed.
    SCOPED_TRACE(c.what);
    // With "." as the separator, numbers in the messages read like 0.25.
    EXPECT_EQ(LimitProblems(c.limits, "."), c.problems);
  }
}

// Puts limit texts into a passport and runs ConfirmLimits with a notifier that records each
// question and plays back queued answers.
class ConfirmLimitsTest : public ::testing::Test {
 protected:
  // Texts fill the rows in the order LL, LA, LW, HW, HA, HL, HYST. A shorter list leaves the later
  // rows as the previous call left them.
  void Show(const std::vector<const char*>& texts) {
    const std::size_t rows[] = {attr::LL, attr::LA, attr::LW, attr::HW, attr::HA, attr::HL, attr::HYST};
    for (std::size_t i = 0; i < texts.size(); ++i) passport.values.Text(rows[i]) = texts[i];
  }
  bool Confirm() {
    // The texts are parsed with "," as the decimal separator, which is why hysteresis is typed
    // "0,5".
    return ConfirmLimits(passport, ReadInput(passport.values, ","), notifier, ",");
  }
  Passport passport;
  test::RecordingNotifier notifier;
};

TEST_F(ConfirmLimitsTest, AsksOnceInViewFAndTheAnswerDecides) {
  Show({"0", "5", "10", "80", "90", "100", "0,5"});
  EXPECT_TRUE(Confirm());
  // Consistent limits pass without any question.
  EXPECT_TRUE(notifier.asked.empty());

  // HA 95 above HL 90 is one fault, so the next call asks.
  Show({"0", "5", "10", "80", "95", "90", "0,5"});
  notifier.answers = {false};
  EXPECT_FALSE(Confirm());
  EXPECT_TRUE(Confirm());  // the default goes on
  ASSERT_EQ(notifier.asked.size(), 2u);
  EXPECT_EQ(notifier.asked[0],
            "Границы канала не согласованы (должно быть НГ ≤ НА ≤ НП ≤ ВП ≤ ВА ≤ ВГ и "
            "0 ≤ гистерезис < самой узкой полосы):\n\nВА 95 больше ВГ 90\n\n"
            "Записать параметры как есть?");
  // The inconsistency goes out only as a question, never as a shown message.
  EXPECT_TRUE(notifier.shown.empty());

  // View H keeps the limits it read in hidden edits: nothing to ask.
  passport.kind = ChannelKind::H;
  EXPECT_TRUE(Confirm());
  // The count stays at two: view H asked nothing.
  EXPECT_EQ(notifier.asked.size(), 2u);
}

TEST_F(ConfirmLimitsTest, TextThatIsNoNumberIsAConversionErrorNotAQuestion) {
  Show({"0", "5", "abc", "80", "90", "100", "0,5"});
  // The parse fails before the limits are compared, so no question is asked.
  EXPECT_THROW(Confirm(), ConversionError);
  EXPECT_TRUE(notifier.asked.empty());
}

}  // namespace
}  // namespace chanspect
