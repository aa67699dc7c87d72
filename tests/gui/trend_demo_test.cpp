// The demo's "~" as a user meets it: the program's own wiring on the real
// adapters, the trends of AI_12 and AI_14 read from the demo's SQLite archive through
// the ODBC driver, modal over the passport, one at a time.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <qcustomplot.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "adapters/platform.h"
#include "core/common/paths.h"
#include "app/passport_app.h"
#include "gui/trend_window.h"
#include "support/box_answerer.h"

// The program as main wires it, in the staged demo folder, with the trend
// window linked in so that its own API can be asked.
struct Demo {
  explicit Demo(const std::filesystem::path& folder)
      : platform(chanspect::MakePlatform()),
        app(platform, folder / "chanspect", chanspect::SystemLocaleFormats(),
            chanspect::LinkedTrendRunner()) {}
  chanspect::Platform platform;
  chanspect::PassportApp app;
};

class TrendDemoTest : public QObject {
  Q_OBJECT

 private slots:
  void tildeOpensTheChannelsTrendOverTheDemoArchive() {
    const std::filesystem::path folder = qEnvironmentVariable("CHANSPECT_TREND_DEMO").toStdString();
    QVERIFY2(std::filesystem::exists(folder / "archive.db"), "the staged demo folder is missing");
    Demo demo(folder);
    chanspect::PassportApp& app = demo.app;
    QCOMPARE(app.Start({"AI_12"}), chanspect::StartupOutcome::Run);
    app.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    auto* tilde = app.window().findChild<QPushButton*>(QStringLiteral("Button2"));
    QVERIFY(tilde->isEnabled());  // the channel is archived

    bool checked = false;
    QTimer::singleShot(0, [&] {
      auto* trend = qobject_cast<chanspect::TrendWindow*>(app.trendWindow());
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
      app.window().onOpenTrend();
      QCOMPARE(app.trendWindow(), static_cast<QDialog*>(trend));
      checked = true;
      trend->close();
    });
    tilde->click();
    QVERIFY(checked);
    QCOMPARE(app.trendWindow(), static_cast<QDialog*>(nullptr));
    app.window().close();
  }

  // Vacuum, HL -10 LL -60: the trend opens on its own range with its curve
  // and no box; the archive's NULL rows are outage marks on the curve.
  void anAllNegativeChannelOpensOnItsRange() {
    const std::filesystem::path folder = qEnvironmentVariable("CHANSPECT_TREND_DEMO").toStdString();
    Demo demo(folder);
    chanspect::PassportApp& app = demo.app;
    QCOMPARE(app.Start({"AI_14"}), chanspect::StartupOutcome::Run);
    app.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    chanspect::test::BoxAnswerer boxes;
    bool checked = false;
    QTimer::singleShot(0, [&] {
      auto* trend = qobject_cast<chanspect::TrendWindow*>(app.trendWindow());
      QVERIFY(trend != nullptr);
      // Closed however the checks end, or the modal loop would wait forever.
      const std::unique_ptr<QWidget, void (*)(QWidget*)> closing(trend, [](QWidget* w) { w->close(); });
      QTRY_VERIFY_WITH_TIMEOUT(trend->CurveCount() == 1 && trend->Series(0).size() > 1000, 30000);
      QCOMPARE(trend->chart()->yAxis->range(), QCPRange(-60, -10));
      QVERIFY(trend->chart()->graph(0)->visible());
      int marks = 0;
      for (std::size_t i = 0; i < trend->Series(0).size(); ++i) marks += std::isnan(trend->Series(0)[i].y);
      QVERIFY2(marks > 100, qPrintable(QString::number(marks)));  // 45 minutes of NULL rows
      checked = true;
    });
    app.window().findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    QVERIFY(checked);
    QVERIFY2(boxes.seen.isEmpty(), qPrintable(boxes.seen.join('\n')));
    app.window().close();
  }
};

QTEST_MAIN(TrendDemoTest)
#include "trend_demo_test.moc"
