// One running copy of the program (its own wiring on this platform's
// adapters) doing what a user does with the channel exchange, for a test
// that runs two of them on one per-user store:
//   chanspect_exchange_actor <executable path to act as> <channel> copy
//     the passport's copy button, then close;
//   chanspect_exchange_actor <executable path to act as> <channel> paste <n>
//     "~", then the trend's paste button n times, answering every message
//     box; prints what the trend shows, then closes.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <qcustomplot.h>

#include <cstdio>
#include <string>
#include <vector>

#include "adapters/platform.h"
#include "core/common/paths.h"
#include "app/passport_app.h"
#include "gui/trend_window.h"

namespace {

void Print(const QString& line) { std::printf("%s\n", line.toUtf8().constData()); }

}  // namespace

int main(int argc, char* argv[]) {
  chanspect::Platform platform = chanspect::MakePlatform();
  QApplication application(argc, argv);
  std::vector<std::string> arguments = chanspect::ProgramArguments();
  if (arguments.size() < 3) return 2;
  const std::string action = arguments[2];
  const int pastes = arguments.size() > 3 ? std::stoi(arguments[3]) : 1;

  // The trend linked in: its chart is read below.
  chanspect::PassportApp passport(platform, chanspect::PathFromUtf8(arguments[0]),
                                  chanspect::SystemLocaleFormats(), chanspect::LinkedTrendRunner());
  if (passport.Start({arguments[1]}) == chanspect::StartupOutcome::Quit) return 3;
  passport.window().show();

  // Every message box is answered and said.
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      Print(QStringLiteral("box: ") + box->windowTitle() + QStringLiteral(": ") + box->text());
      box->button(QMessageBox::Ok)->click();
    }
  });
  answerer.start(10);

  if (action == "copy") {
    QTimer::singleShot(0, [&] {
      passport.window().findChild<QAbstractButton*>(QStringLiteral("SpeedButton4"))->click();
      passport.window().close();
    });
    return application.exec();
  }

  QTimer::singleShot(0, [&] {
    QTimer::singleShot(300, [&] {
      auto* trend = qobject_cast<chanspect::TrendWindow*>(passport.trendWindow());
      if (trend == nullptr) {
        Print(QStringLiteral("no trend window"));
        application.exit(4);
        return;
      }
      for (int i = 0; i < pastes; ++i) {
        trend->findChild<QAbstractButton*>(QStringLiteral("SpeedButton5"))->click();
      }
      QCustomPlot* chart = trend->chart();
      Print(QStringLiteral("curves: %1").arg(chart->graphCount()));
      for (int c = 0; c < chart->graphCount(); ++c) {
        Print(QStringLiteral("curve: ") + chart->graph(c)->name());
      }
      Print(QStringLiteral("scale: %1 %2")
                .arg(chart->yAxis->range().lower)
                .arg(chart->yAxis->range().upper));
      trend->close();
      passport.window().close();
    });
    passport.window().findChild<QAbstractButton*>(QStringLiteral("Button2"))->click();
  });
  return application.exec();
}
