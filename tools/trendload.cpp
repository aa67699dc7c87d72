// One channel's trend load through the program's own archive code, on the
// console: what the trend window will show, before the window exists.
//   trendload <settings file> <channel> [--view F|H] [--min X] [--max Y]
//             [--from "yyyy-mm-dd hh:mm:ss"] [--to "yyyy-mm-dd hh:mm:ss"]
// The archive is the one the settings name ("ArchiveConnection", else the
// SCADA archive on "Host"); the period defaults to the last "DefaultPeriod"
// days; the scale to 0..100 in view F and -1..2 in view H.

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/platform.h"
#include "core/common/ini_file.h"
#include "core/common/ole_date.h"
#include "core/passport/change_log.h"
#include "core/passport/settings.h"
#include "core/trend/archive_sql.h"
#include "core/trend/trend_archive.h"
#include "single_curve_view.h"

namespace {

using namespace chanspect;

// Reads exactly six numbers in the form yyyy-mm-dd hh:mm:ss and turns them into an OLE date; any
// other shape throws.
double ParseTime(std::string_view text) {
  CivilDateTime t;
  if (std::sscanf(std::string(text).c_str(), "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day,
                  &t.hour, &t.minute, &t.second) != 6) {
    throw std::runtime_error("not a time: " + std::string(text));
  }
  return ToOleDate(t);
}

// Drops the first and last character of the archive's time literal, so the console shows the bare
// time.
std::string TimeText(double oleDate) {
  std::string literal = FormatArchiveTime(oleDate);
  return literal.substr(1, literal.size() - 2);
}

// Counts the rows each query delivers.
class CountingSource : public ArchiveSource {
 public:
  // Wraps another archive source and forwards each call to it, adding a counting link and cursor
  // so main can report what every query delivered.
  explicit CountingSource(std::unique_ptr<ArchiveSource> inner) : inner_(std::move(inner)) {}
  std::unique_ptr<ArchiveLink> Connect(const std::string& connectionString) override {
    return std::make_unique<Link>(inner_->Connect(connectionString), *this);
  }
  struct Query {
    std::string kind;
    long long rows = 0;
  };
  // One entry per query, in the order the loader sent them; main prints them after the load.
  std::vector<Query> queries;

 private:
  class Cursor : public ArchiveCursor {
   public:
    Cursor(std::unique_ptr<ArchiveCursor> inner, long long& rows)
        : inner_(std::move(inner)), rows_(rows) {}
    std::optional<std::int64_t> RowCount() override { return inner_->RowCount(); }
    // Each batch the inner cursor returns adds its size to its own query's row count.
    ArchiveRows Fetch() override {
      ArchiveRows rows = inner_->Fetch();
      rows_ += static_cast<long long>(rows.size());
      return rows;
    }

   private:
    std::unique_ptr<ArchiveCursor> inner_;
    long long& rows_;
  };
  class Link : public ArchiveLink {
   public:
    Link(std::unique_ptr<ArchiveLink> inner, CountingSource& source)
        : inner_(std::move(inner)), source_(source) {}
    std::unique_ptr<ArchiveCursor> Query(const std::string& sql) override {
      // The query is named by its SQL prefix: rfind at position 0 only tests whether the text
      // starts with "select distinct".
      source_.queries.push_back(
          {sql.rfind("select distinct", 0) == 0 ? "earlier-value query" : "period query", 0});
      try {
        return std::make_unique<Cursor>(inner_->Query(sql), source_.queries.back().rows);
      } catch (const Error&) {
        source_.queries.back().kind += " (refused)";
        throw;
      }
    }
    void Cancel() noexcept override { inner_->Cancel(); }

   private:
    std::unique_ptr<ArchiveLink> inner_;
    CountingSource& source_;
  };

  std::unique_ptr<ArchiveSource> inner_;
};

class ConsoleView : public tools::SingleCurveView {
 public:
  void SetStatusText(std::string_view text) override {
    if (!text.empty()) std::cout << "  " << text << "\n";
  }
  // A maximum above zero other than 100 is reported as the driver's row count, and zero as no
  // count; 100 prints nothing.
  void SetProgressRange(int, int maximum) override {
    if (maximum > 0 && maximum != 100) std::cout << "  the driver counts " << maximum << " rows\n";
    if (maximum == 0) std::cout << "  the driver gives no count\n";
  }
};

class ConsoleNotifier : public Notifier {
 public:
  void Show(MessageKind, std::string_view text, bool) override {
    std::cout << "  message box: " << text << "\n";
  }
  // Every question is answered yes, so the load never waits for a user.
  bool AskToGoOn(std::string_view text) override {
    std::cout << "  question (answered yes): " << text << "\n";
    return true;
  }
};

void PrintPoint(const char* what, const TrendPoint& p) {
  std::cout << "  " << what << TimeText(p.x) << "  " << p.y << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the environment's locale, so std::stod reads --min and --max with its decimal separator.
  std::setlocale(LC_ALL, "");
  try {
    if (argc < 3) {
      std::cerr << "usage: trendload <settings file> <channel> [--view F|H] [--min X] [--max Y] "
                   "[--from TIME] [--to TIME]\n";
      return 2;
    }
    const Settings settings = ReadSettings(IniFile(argv[1]));
    TrendState state;
    TrendChannel& channel = state.channels[0];
    channel.tagName = argv[2];
    channel.name = channel.tagName;
    bool viewF = true;
    std::optional<double> min, max;
    // The period ends now and by default reaches back DefaultPeriod days; with OLE dates counting
    // days, 7 gives a week.
    state.periodEnd = ToOleDate(LocalNow());
    state.periodStart = state.periodEnd - settings.defaultPeriod;
    // Options come in pairs; a last option with nothing after it is skipped, not reported.
    for (int i = 3; i + 1 < argc; i += 2) {
      const std::string_view option = argv[i];
      const std::string value = argv[i + 1];
      if (option == "--view") {
        // Any value but "H" keeps view F.
        viewF = value != "H";
      } else if (option == "--min") {
        min = std::stod(value);
      } else if (option == "--max") {
        max = std::stod(value);
      } else if (option == "--from") {
        state.periodStart = ParseTime(value);
      } else if (option == "--to") {
        state.periodEnd = ParseTime(value);
      } else {
        throw std::runtime_error("unknown option " + std::string(option));
      }
    }
    // Unset limits take the view's default scale: 0..100 in view F, -1..2 in view H.
    channel.min = min.value_or(viewF ? 0.0 : -1.0);
    channel.max = max.value_or(viewF ? 100.0 : 2.0);

    ConsoleView view;
    ConsoleNotifier notifier;
    // SingleCurveView always returns curve index 0.
    state.curves[0].index = view.AddCurve(state.curves[0].points);
    CountingSource source(MakeArchiveSource());
    const std::string connection = ArchiveConnectionString(settings);
    std::cout << channel.tagName << " from " << TimeText(state.periodStart) << " to "
              << TimeText(state.periodEnd) << "\n  connection: " << connection << "\n";

    const auto started = std::chrono::steady_clock::now();
    {
      // The archive lives only in this block, so it is destroyed before the clock is read and the
      // time covers the whole load. The lambda hands the loader the view chosen on the command
      // line.
      TrendArchive archive(state, view, notifier, source, {connection, [&] { return viewF; }});
      archive.LoadChannel(1);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    for (const auto& q : source.queries) std::cout << "  " << q.kind << ": " << q.rows << " rows\n";
    const TrendSeries& points = state.curves[0].points;
    // The view's active flag shows whether the loader hid the curve.
    std::cout << "  curve: " << points.size() << " points" << (view.active ? "" : " (hidden)")
              << ", loaded in " << seconds << " s\n";
    // An empty curve prints no first or last point.
    if (!points.empty()) {
      PrintPoint("first: ", points[0]);
      PrintPoint("last:  ", points[points.size() - 1]);
    }
    return 0;
  } catch (const Error& e) {
    std::cout << "  error box: " << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "trendload: " << e.what() << "\n";
    return 2;
  }
}
