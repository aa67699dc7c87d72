// The change-log reader behind the history window and the trend's markers,
// on whatever a log file holds: never a crash; every line it returns is one
// of the log's lines of that channel, and the markers in a period lie in it
// in time order.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/passport/log_history.h"
#include "core/trend/trend_extras.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  chanspect::LocaleFormats formats;
  if (in.ConsumeBool()) {
    formats.shortDateFormat = "d/M/yy";
    formats.longTimeFormat = "h:mm:ss AP";
    formats.dateSeparator = "/";
  }
  const std::string channel = in.ConsumeRandomLengthString(12);
  const std::string log = in.ConsumeRemainingBytesAsString();

  const auto entries = chanspect::ChannelHistory(log, channel, formats);
  for (const auto& entry : entries) {
    // Its stamp stands in the log (checked where it is plain ASCII, which
    // reads back the same through any code page).
    if (std::all_of(entry.stamp.begin(), entry.stamp.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      FUZZ_CHECK(log.find(entry.stamp) != std::string::npos);
    }
  }
  const auto markers = chanspect::ChangeMarkers(log, {channel}, formats, 0.0, 2958465.0);
  FUZZ_CHECK(markers.size() <= entries.size());
  FUZZ_CHECK(std::is_sorted(markers.begin(), markers.end(),
                            [](const auto& a, const auto& b) { return a.x < b.x; }));
  for (const auto& marker : markers) FUZZ_CHECK(marker.x >= 0.0 && marker.x <= 2958465.0);
  return 0;
}
