/*
 * Checks the six limits and the hysteresis before an apply or save in view F. LimitsShown reads
 * them from the passport input. LimitProblems compares neighbouring limits after narrowing each to
 * float32 and words each fault as the window labels it. LimitQuestion joins those lines into one
 * yes/no question, which ConfirmLimits puts to the notifier.
 */
#include "core/opc/limit_check.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "core/common/round10.h"
#include "core/common/value_text.h"
#include "core/opc/attribute_table.h"
#include "core/passport/notifier.h"
#include "core/passport/passport.h"

namespace chanspect {

namespace {

struct Named {
  std::string_view caption;
  double value;
};

// When Round10 yields nothing the unrounded difference is used, so the message still shows a
// number.
double AtTenPlaces(double x) {
  const std::optional<double> r = Round10(x);
  return r ? *r : x;
}

// As the server and the project file will hold it.
double AsHeld(double x) {
  // Values float32 cannot hold are compared unnarrowed.
  const bool fits = std::fabs(x) <= static_cast<double>(std::numeric_limits<float>::max());
  return fits ? static_cast<double>(static_cast<float>(x)) : x;
}

}  // namespace

std::vector<std::string> LimitProblems(const LimitValues& l, std::string_view separator) {
  const std::array<Named, 6> order{{
      {kAttributeCaptions[attr::LL], l.ll},
      {kAttributeCaptions[attr::LA], l.la},
      {kAttributeCaptions[attr::LW], l.lw},
      {kAttributeCaptions[attr::HW], l.hw},
      {kAttributeCaptions[attr::HA], l.ha},
      {kAttributeCaptions[attr::HL], l.hl}}};
  const auto text = [separator](double v) { return FormatValue(v, separator); };
  std::vector<std::string> problems;
  std::optional<std::pair<std::size_t, double>> narrowest;
  // Walks the neighbouring pairs from LL–LA up to HA–HL. A negative band is a fault, and the
  // smallest positive band is kept for the hysteresis test. For example, LW 10 and HW 10 give band
  // 0, which is neither a fault nor a candidate for the narrowest.
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    const double band = AsHeld(order[i + 1].value) - AsHeld(order[i].value);
    if (band < 0) {
      problems.push_back(std::string(order[i].caption) + " " + text(order[i].value) + " больше " +
                         std::string(order[i + 1].caption) + " " + text(order[i + 1].value));
    } else if (band > 0 && (!narrowest || band < narrowest->second)) {
      narrowest = {i, band};
    }
  }
  const double hyst = AsHeld(l.hyst);
  if (hyst < 0) {
    problems.push_back("Гистерезис " + text(l.hyst) + " меньше 0");
  } else if (narrowest && hyst >= narrowest->second) {
    const std::size_t i = narrowest->first;
    problems.push_back("Гистерезис " + text(l.hyst) + " не меньше самой узкой полосы, " +
                       std::string(order[i].caption) + "–" + std::string(order[i + 1].caption) + ": " +
                       text(AtTenPlaces(order[i + 1].value - order[i].value)));
  }
  return problems;
}

std::string LimitQuestion(const std::vector<std::string>& problems) {
  std::string text =
      "Границы канала не согласованы (должно быть НГ ≤ НА ≤ НП ≤ ВП ≤ ВА ≤ ВГ и "
      "0 ≤ гистерезис < самой узкой полосы):\n";
  for (const std::string& p : problems) text += "\n" + p;
  text += "\n\nЗаписать параметры как есть?";
  return text;
}

LimitValues LimitsShown(const PassportInput& input) {
  const auto number = [&](std::size_t attribute) { return input.numbers[attribute].get(); };
  LimitValues l;
  l.ll = number(attr::LL);
  l.la = number(attr::LA);
  l.lw = number(attr::LW);
  l.hw = number(attr::HW);
  l.ha = number(attr::HA);
  l.hl = number(attr::HL);
  l.hyst = number(attr::HYST);
  return l;
}

bool ConfirmLimits(const Passport& passport, const PassportInput& input, Notifier& notifier,
                   std::string_view separator) {
  if (!passport.IsViewF()) return true;
  const std::vector<std::string> problems = LimitProblems(LimitsShown(input), separator);
  return problems.empty() || notifier.AskToGoOn(LimitQuestion(problems));
}

}  // namespace chanspect
