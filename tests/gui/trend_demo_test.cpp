// The demo's "~" as a user meets it: the program's own wiring on the real
// adapters, the trend of AI_12 read from the demo's SQLite archive through
// the ODBC driver, modal over the passport, one at a time.

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <qcustomplot.h>

#include <filesystem>
#include <string>

#include "adapters/platform.h"
#include "core/common/paths.h"
#include "gui/passport_app.h"
#include "gui/trend_window.h"

class TrendDemoTest : public QObject {
  Q_OBJECT

 private slots:
  void tildeOpensTheChannelsTrendOverTheDemoArchive() {
    const std::filesystem::path folder = qEnvironmentVariable("CHANSPECT_TREND_DEMO").toStdString();
    QVERIFY2(std::filesystem::exists(folder / "archive.db"), "the staged demo folder is missing");
    chanspect::Platform platform = chanspect::MakePlatform();
    chanspect::PassportApp app({*platform.projectFiles, *platform.saveJournals, platform.appender,
                                platform.opcServer, platform.versionText, platform.captionTextRgb,
                                platform.archiveSource, platform.exchangeStore},
                               folder / "chanspect", chanspect::SystemLocaleFormats());
    QCOMPARE(app.Start({"AI_12"}), chanspect::StartupOutcome::Run);
    app.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    auto* tilde = app.window().findChild<QPushButton*>(QStringLiteral("Button2"));
    QVERIFY(tilde->isEnabled());  // the channel is archived

    bool checked = false;
    QTimer::singleShot(0, [&] {
      chanspect::TForm3* trend = app.trendWindow();
      QVERIFY(trend != nullptr);
      QVERIFY(trend->isModal());
      // Loaded: the value before the period at its start, steps through the
      // day, the closing point at its end.
      QTRY_VERIFY_WITH_TIMEOUT(trend->chart()->graphCount() == 1 &&
                                   trend->chart()->graph(0)->data()->size() > 1000,
                               30000);
      const auto data = trend->chart()->graph(0)->data();
      QCOMPARE(trend->chart()->graph(0)->lineStyle(), QCPGraph::lsStepLeft);
      const double first = data->constBegin()->key;
      const double last = (data->constEnd() - 1)->key;
      QVERIFY(last - first > 86399.0 && last - first < 86401.0);  // the whole day
      // A second "~" while the trend is open does nothing.
      app.window().onButton2Click();
      QCOMPARE(app.trendWindow(), trend);
      checked = true;
      trend->close();
    });
    tilde->click();
    QVERIFY(checked);
    QCOMPARE(app.trendWindow(), nullptr);
    app.window().close();
  }
};

QTEST_MAIN(TrendDemoTest)
#include "trend_demo_test.moc"
