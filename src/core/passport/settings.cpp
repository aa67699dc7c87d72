#include "core/passport/settings.h"

#include <cmath>

#include "core/common/errors.h"
#include "core/common/value_text.h"

namespace chanspect {

Settings ReadSettings(const IniFile& file) {
  // One read for all the keys: the file is not opened once per key.
  const IniSnapshot ini = file.Read();
  Settings s;
  const auto section = kOptionsSection;
  s.top = ini.ReadInteger(section, "Top", s.top);
  s.left = ini.ReadInteger(section, "Left", s.left);
  s.tmProject = ini.ReadString(section, "TMProject", "");
  s.tmProject2 = ini.ReadString(section, "TMProject2", "");
  s.log = ini.ReadInteger(section, "Log", s.log);
  s.colored = ini.ReadInteger(section, "Colored", s.colored);
  s.host = ini.ReadString(section, "Host", "");
  s.opcSimulator = ini.ReadString(section, "OpcSimulator", "");
  s.archiveConnection = ini.ReadString(section, "ArchiveConnection", "");
  if (const int timeout = ini.ReadInteger(section, "ArchiveTimeout", 0); timeout > 0) {
    s.archiveTimeout = timeout;
  }
  const std::string period = ini.ReadString(section, "DefaultPeriod", "1.0");
  try {
    const double days = ParseNumber(period, ".");
    // A period that is no finite number cannot size a trend window; keep the default.
    if (std::isfinite(days)) s.defaultPeriod = days;
  } catch (const ConversionError&) {
    // Written by hand with a comma, say: a start-up must not stop over it.
  }
  return s;
}

std::string FormatPeriod(double days) {
  // The general number format with a point: 1.0 gives "1", 2.5 gives "2.5".
  return FormatValue(days, ".");
}

void WriteSettings(const IniFile& ini, int top, int left, double defaultPeriod) {
  const std::string topText = std::to_string(top);
  const std::string leftText = std::to_string(left);
  const std::string periodText = FormatPeriod(defaultPeriod);
  ini.WriteStrings(kOptionsSection, {{"Top", topText}, {"Left", leftText}, {"DefaultPeriod", periodText}});
}

}  // namespace chanspect
