#pragma once
// One running copy's passport: the window, its message boxes and the core
// objects behind them, wired together on this platform's adapters. The
// program and the test programs build the same object, so what the tests
// start is what users start.

#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adapters/platform.h"
#include "core/common/locale_formats.h"
#include "core/opc/opc_link.h"
#include "core/opc/opc_server.h"
#include "core/passport/change_log.h"
#include "core/passport/startup.h"
#include "core/project/project_file.h"
#include "core/project/project_passport.h"
#include "core/project/save_journal.h"
#include "core/trend/archive_source.h"
#include "core/trend/exchange_store.h"
#include "core/trend/trend_state.h"
#include "gui/message_dialog.h"
#include "gui/passport_window.h"
#include "gui/trend_runner.h"

namespace chanspect {

// The decimal separator, date and time formats of the user's locale, read
// once; the core never asks the C locale.
LocaleFormats SystemLocaleFormats();

// The command-line arguments after the program's own name, as UTF-8.
std::vector<std::string> ProgramArguments();

// How the program itself runs the trend window: on Linux the module beside
// the executable, elsewhere the window linked in.
TrendRunner ProgramTrendRunner();

class PassportApp {
 public:
  // `executable` names the folder of the settings, log and units list.
  // `platform` must outlive the passport. `trend` runs the window of "~".
  PassportApp(Platform& platform, const std::filesystem::path& executable,
              const LocaleFormats& formats, TrendRunner trend = ProgramTrendRunner());
  ~PassportApp() = default;
  PassportApp(const PassportApp&) = delete;
  PassportApp& operator=(const PassportApp&) = delete;

  // The start-up sequence; an error that ends a step is shown in the error
  // box and the window stays as far as it was filled. Quit: end now (after a
  // close a step asked for, its close handling has run).
  StartupOutcome Start(const std::vector<std::string>& arguments);

  PassportWindow& window() { return form_; }
  // The trend window while it is open, else null.
  QDialog* trendWindow() const { return trend_; }

 private:
  Platform& ports_;
  std::filesystem::path executable_;
  QtNotifier notifier_;
  // The channel as the core holds it; the window shows it.
  Passport passport_;
  PassportWindow form_;
  PassportSession session_;
  StartupHooks hooks_;
  // Made once the settings and the channel name are known.
  std::unique_ptr<OpcServer> opcServer_;
  std::unique_ptr<OpcLink> opc_;
  ProjectPassport project_;
  // Kept between trend windows; the next one overwrites it.
  TrendState trendState_;
  std::unique_ptr<ArchiveSource> archiveSource_;
  std::unique_ptr<ExchangeStore> exchangeStore_;
  ExchangeStore& Exchange();
  TrendRunner runTrend_;
  QDialog* trend_ = nullptr;
  void OpenTrend();
};

}  // namespace chanspect
