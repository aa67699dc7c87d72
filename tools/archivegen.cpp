// The demo archive as SQL for the sqlite3 shell: the table ARCHIVE with a
// value every 10 s for each archived demo channel, over the days before the
// end time (default: now, local time), so a trend of the last day has data.
//   archivegen [--days N] [--step S] [--end "yyyy-mm-dd hh:mm:ss"] | sqlite3 archive.db
// AI_12 (water temperature) holds set-point steps, a daily swing, noise and
// gaps without rows; AI_14 (vacuum) lies below zero with an outage of NULL
// rows; DI_5, "Задвижка 1" and "Насос 2" switch between 0 and 1.
// The same arguments give the same archive.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/ole_date.h"
#include "core/passport/change_log.h"

namespace {

using chanspect::CivilFromDays;
using chanspect::DaysFromCivil;

constexpr std::int64_t kDay = 86'400;

struct Options {
  int days = 30;
  int step = 10;
  std::int64_t end = 0;  // local time, seconds from 1970-01-01
};

std::int64_t ParseTime(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(std::string(text).c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) {
    throw std::runtime_error("not a time: " + std::string(text));
  }
  return DaysFromCivil(y, mo, d) * kDay + (h * 60 + mi) * 60 + s;
}

std::int64_t Now() {
  const chanspect::CivilDateTime t = chanspect::LocalNow();
  return DaysFromCivil(t.year, t.month, t.day) * kDay + (t.hour * 60 + t.minute) * 60 + t.second;
}

std::string TimeText(std::int64_t seconds) {
  const std::int64_t days = seconds >= 0 ? seconds / kDay : -((-seconds + kDay - 1) / kDay);
  const auto inDay = static_cast<int>(seconds - days * kDay);
  int y = 0, mo = 0, d = 0;
  CivilFromDays(days, y, mo, d);
  char text[64];
  std::snprintf(text, sizeof text, "'%04d-%02d-%02d %02d:%02d:%02d.000'", y, mo, d, inDay / 3600,
                inDay / 60 % 60, inDay % 60);
  return text;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Rows go out 500 to a statement: far fewer statements for the shell to parse.
class Writer {
 public:
  void Row(std::int64_t time, const std::string& channel, const std::string& value) {
    std::cout << (inStatement_ == 0 ? "insert into ARCHIVE values " : ", ") << "(" << TimeText(time)
              << ", '" << channel << "', " << value << ")";
    if (++inStatement_ == 500) Flush();
  }
  void Flush() {
    if (inStatement_ != 0) std::cout << ";\n";
    inStatement_ = 0;
  }

 private:
  int inStatement_ = 0;
};

struct Gap {
  double startDay;  // days after the first row
  double hours;
};

void WriteTemperature(Writer& out, const Options& o, std::mt19937& random) {
  const std::int64_t first = o.end - std::int64_t{o.days} * kDay;
  // Gaps where the archive has no row; the last one lies in the final day.
  const std::vector<Gap> gaps = {
      {4.3, 3.0}, {11.6, 7.5}, {19.2, 0.5}, {25.0, 14.0}, {o.days - 0.3, 0.75}};
  std::normal_distribution<double> noise(0.0, 0.35);
  std::uniform_real_distribution<double> level(28.0, 68.0);
  std::uniform_real_distribution<double> stepDays(0.6, 3.5);
  double setPoint = 42.0;
  std::int64_t nextStep = first + static_cast<std::int64_t>(stepDays(random) * kDay);
  for (std::int64_t t = first; t <= o.end; t += o.step) {
    if (t >= nextStep) {
      setPoint = std::round(level(random));
      nextStep = t + static_cast<std::int64_t>(stepDays(random) * kDay);
    }
    const double day = static_cast<double>(t - first) / kDay;
    bool inGap = false;
    for (const Gap& g : gaps)
      inGap = inGap || (day >= g.startDay && day < g.startDay + g.hours / 24);
    const double swing =
        4.0 * std::sin(2 * std::numbers::pi * (static_cast<double>(t % kDay) / kDay - 0.3));
    const double value = setPoint + swing + noise(random);
    if (!inGap) out.Row(t, "AI_12", Number(value));
  }
}

// AI_14 (furnace vacuum) around -34 kPa over the last three days at most,
// with an outage: NULL rows, as the archive marks a bad value, for 45
// minutes half a day before the end. Its own generator leaves the other
// channels as they were.
void WriteVacuum(Writer& out, const Options& o) {
  std::mt19937 random(14);
  const std::int64_t first = o.end - std::int64_t{std::min(o.days, 3)} * kDay;
  const std::int64_t outageFrom = o.end - kDay / 2;
  const std::int64_t outageTo = outageFrom + 45 * 60;
  std::normal_distribution<double> noise(0.0, 0.8);
  for (std::int64_t t = first; t <= o.end; t += o.step) {
    const double swing =
        3.0 * std::sin(2 * std::numbers::pi * static_cast<double>(t % kDay) / kDay);
    const bool outage = t >= outageFrom && t < outageTo;
    out.Row(t, "AI_14", outage ? std::string("NULL") : Number(-34.0 + swing + noise(random)));
  }
}

void WriteSwitching(Writer& out, const Options& o, std::mt19937& random, const std::string& channel,
                    double meanMinutes) {
  const std::int64_t first = o.end - std::int64_t{o.days} * kDay;
  std::exponential_distribution<double> hold(1.0 / (meanMinutes * 60));
  int state = 1;
  std::int64_t nextSwitch = first + 60 + static_cast<std::int64_t>(hold(random));
  for (std::int64_t t = first; t <= o.end; t += o.step) {
    while (t >= nextSwitch) {
      state = 1 - state;
      nextSwitch += 60 + static_cast<std::int64_t>(hold(random));
    }
    out.Row(t, channel, state == 1 ? "1.0" : "0.0");
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options o;
    o.end = Now();
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (i + 1 >= argc) throw std::runtime_error("missing value after " + std::string(arg));
      const std::string value = argv[++i];
      if (arg == "--days") {
        o.days = std::stoi(value);
      } else if (arg == "--step") {
        o.step = std::stoi(value);
      } else if (arg == "--end") {
        o.end = ParseTime(value);
      } else {
        throw std::runtime_error("unknown option " + std::string(arg));
      }
    }
    if (o.days < 1 || o.step < 1) throw std::runtime_error("--days and --step must be positive");
    o.end -= o.end % o.step;

    std::ios::sync_with_stdio(false);
    std::cout << "pragma journal_mode = off;\npragma synchronous = off;\nbegin;\n"
                 "drop table if exists ARCHIVE;\n"
                 "create table ARCHIVE (TIME timestamp, CHAN_NAME varchar(64), VALUE double "
                 "precision);\n";
    std::mt19937 random(20240315);
    Writer out;
    WriteTemperature(out, o, random);
    WriteVacuum(out, o);
    out.Flush();
    WriteSwitching(out, o, random, "DI_5", 50);
    out.Flush();
    WriteSwitching(out, o, random, "Задвижка 1", 6 * 60);
    out.Flush();
    WriteSwitching(out, o, random, "Насос 2", 2 * 60);
    out.Flush();
    std::cout << "create index ARCHIVE_CHANNEL_TIME on ARCHIVE (CHAN_NAME, TIME);\ncommit;\n";
    std::cout.flush();
    return std::cout ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "archivegen: " << e.what() << "\n";
    return 2;
  }
}
