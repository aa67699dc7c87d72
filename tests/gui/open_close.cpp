// The program's own wiring (PassportApp on this platform's adapters) that
// closes, through the usual close handling, as soon as the filled window is
// up. For the smoke test and the start-up benchmark:
//   chanspect_open_close <executable path to act as> <channel> [--trend]
// The first argument places the settings, log and units list, as the real
// executable's own path does. With --trend it presses "~" first and exits 0
// only when the trend dialog came up, with the chart's library loaded by the
// press and not before, and went away again.

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

#include "adapters/platform.h"
#include "core/common/paths.h"
#include "app/passport_app.h"

namespace {

bool ChartLibraryMapped() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQCustomPlot");
}

int Fail(const QString& why) {
  std::fprintf(stderr, "%s\n", why.toUtf8().constData());
  return 1;
}

// Presses "~"; the dialog, once up, is looked at and closed.
int PressTrend(chanspect::PassportApp& passport) {
  if (ChartLibraryMapped()) return Fail(QStringLiteral("the chart library was loaded before \"~\""));
  QString seen;
  QStringList boxes;
  QTimer watch;
  int waited = 0;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes << box->text();
      box->button(QMessageBox::Ok)->click();
    } else if (modal != nullptr && modal == passport.trendWindow() && seen.isEmpty()) {
      seen = modal->objectName() + QLatin1Char(' ') + QLatin1String(modal->metaObject()->className());
      if (!ChartLibraryMapped()) seen += QStringLiteral(" without the chart library");
      modal->close();
    } else if (++waited > 3000) {
      if (modal != nullptr) modal->close();
    }
  });
  watch.start(10);
  passport.window().findChild<QPushButton*>(QStringLiteral("Button2"))->click();
  watch.stop();
  std::printf("trend: %s\n", seen.toUtf8().constData());
  if (!boxes.isEmpty()) return Fail(QStringLiteral("box: ") + boxes.join(QLatin1Char('\n')));
  if (seen != QStringLiteral("Form3 chanspect::TrendWindow")) return Fail(QStringLiteral("no trend dialog"));
  if (passport.trendWindow() != nullptr) return Fail(QStringLiteral("the closed trend is still named open"));
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  chanspect::Platform platform = chanspect::MakePlatform();
  QApplication application(argc, argv);
  std::vector<std::string> arguments = chanspect::ProgramArguments();
  const bool trend = !arguments.empty() && arguments.back() == "--trend";
  if (trend) arguments.pop_back();
  if (arguments.empty()) return 2;
  const std::filesystem::path executable = chanspect::PathFromUtf8(arguments.front());
  arguments.erase(arguments.begin());

  chanspect::PassportApp passport(
      platform, executable, chanspect::SystemLocaleFormats());
  if (passport.Start(arguments) == chanspect::StartupOutcome::Quit) return 0;
  passport.window().show();
  int result = 0;
  QTimer::singleShot(0, &passport.window(), [&] {
    if (trend) result = PressTrend(passport);
    passport.window().close();
  });
  const int code = application.exec();
  return code != 0 ? code : result;
}
