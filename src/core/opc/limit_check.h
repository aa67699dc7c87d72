#pragma once
// Limit sanity before an apply or a save in view F: the six limits in order,
// LL <= LA <= LW <= HW <= HA <= HL, and 0 <= hysteresis < the narrowest band
// between two neighbouring limits. Numbers are compared as float32, the type
// the server and the project file hold them in, so a value read back
// (0.100000001490116) and the same number typed (0.1) are equal. A band of
// zero width (two equal limits: a level not in use) is no band.

#include <string>
#include <string_view>
#include <vector>

namespace chanspect {

class Notifier;
struct Passport;
struct PassportInput;

struct LimitValues {
  double ll = 0, la = 0, lw = 0, hw = 0, ha = 0, hl = 0, hyst = 0;
};

// One line per fault, naming the fields by the window's words
// ("НА 20 больше НП 10"); empty when all is well.
std::vector<std::string> LimitProblems(const LimitValues& limits, std::string_view decimalSeparator);

// The question that lists the faults and asks whether to write all the same.
std::string LimitQuestion(const std::vector<std::string>& problems);

// The limits and the hysteresis as the passport's texts read. Throws
// ConversionError for a text that is no number.
LimitValues LimitsShown(const PassportInput& input);

// In view F, when the limits shown are off, asks once whether to go on;
// true to go on (also in view H, and when all is well).
bool ConfirmLimits(const Passport& passport, const PassportInput& input, Notifier& notifier,
                   std::string_view decimalSeparator);

}  // namespace chanspect
