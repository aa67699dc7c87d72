// The program's own wiring (PassportApp on this platform's adapters) that
// closes, through the usual close handling, as soon as the filled window is
// up. For the smoke test and the start-up benchmark:
//   chanspect_open_close <executable path to act as> <channel>
// The first argument places the settings, log and units list, as the real
// executable's own path does.

#include <QApplication>
#include <QTimer>

#include <string>
#include <vector>

#include "adapters/platform.h"
#include "core/common/paths.h"
#include "app/passport_app.h"

int main(int argc, char* argv[]) {
  chanspect::Platform platform = chanspect::MakePlatform();
  QApplication application(argc, argv);
  std::vector<std::string> arguments = chanspect::ProgramArguments();
  if (arguments.empty()) return 2;
  const std::filesystem::path executable = chanspect::PathFromUtf8(arguments.front());
  arguments.erase(arguments.begin());

  chanspect::PassportApp passport(
      platform, executable, chanspect::SystemLocaleFormats());
  if (passport.Start(arguments) == chanspect::StartupOutcome::Quit) return 0;
  passport.window().show();
  QTimer::singleShot(0, &passport.window(), &QWidget::close);
  return application.exec();
}
