// "~" when the trend module cannot be used: the standard error box says so,
// and the passport goes on as it was, edits and all. Linked without the
// trend window, as the Linux program is.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>

#include "adapters/platform.h"
#include "app/passport_app.h"
#include "core/common/paths.h"
#include "demo_folder.h"
#include "gui/message_dialog.h"
#include "gui/trend_runner.h"
#include "support/box_answerer.h"
#include "support/second_page.h"
#include "support/temp_dir.h"

using chanspect::test::TempDir;

class TrendModuleTest : public QObject {
  Q_OBJECT

 private slots:
  // Relative module paths are resolved inside the temporary folder. "missing" points into a
  // subfolder that is never created. "not a library" writes text where the library should be. "no
  // entry" uses a real library given as an absolute path.
  void aModuleThatCannotRunEndsInTheErrorBox_data() {
    QTest::addColumn<QString>("module");
    QTest::addColumn<QByteArray>("contents");  // written there unless empty
    QTest::addColumn<QString>("said");
    QTest::newRow("missing") << QStringLiteral("absent/libchanspect_trend.so") << QByteArray()
                             << QStringLiteral("нет файла модуля тренда");
    QTest::newRow("not a library") << QStringLiteral("libchanspect_trend.so")
                                   << QByteArray("не библиотека\n") << QStringLiteral("не загружается");
    // A real shared library without the entry.
    QTest::newRow("no entry") << QStringLiteral(CHANSPECT_OTHER_LIBRARY) << QByteArray()
                              << QStringLiteral("не является модулем тренда");
  }

  void aModuleThatCannotRunEndsInTheErrorBox() {
    QFETCH(QString, module);
    QFETCH(QByteArray, contents);
    QFETCH(QString, said);
    TempDir dir;
    // The demo folder supplies project.dat, which the INI then names.
    chanspect::tools::WriteDemoFolder(dir.path());
    chanspect::test::WriteBytes(dir / "opcsim.json", chanspect::test::ReadBytes(CHANSPECT_DEMO_OPCSIM));
    chanspect::test::WriteBytes(dir / "chanspect.INI",
                                "[Options]\r\nTMProject=" + chanspect::PathToUtf8(dir / "project.dat") +
                                    "\r\nOpcSimulator=opcsim.json\r\n");
    QString path = module;
    // An absolute path, such as the real library's, is used as it stands. Every other path is
    // joined to the temporary folder.
    if (!QDir::isAbsolutePath(module)) path = QString::fromStdString((dir.path() / module.toStdString()).string());
    // Empty contents means nothing is written, so the missing file stays missing and the real
    // library is never overwritten.
    if (!contents.isEmpty()) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(contents);
    }
    chanspect::Platform platform = chanspect::MakePlatform();
    chanspect::PassportApp app(platform, dir.path() / "chanspect", chanspect::LocaleFormats{},
                               chanspect::ModuleTrendRunner(path));
    QCOMPARE(app.Start({"AI_12"}), chanspect::StartupOutcome::Run);
    app.window().show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.window()));
    chanspect::test::VisitSecondPage(app.window());
    auto* hl = app.window().findChild<QLineEdit*>(QStringLiteral("HL"));
    // The unsaved comma-decimal edit is made before the presses, so the test can show that a
    // failed load leaves it untouched.
    hl->setText(QStringLiteral("123,5"));

    // The answerer starts just before the presses, so its list holds only the boxes raised by "~".
    chanspect::test::BoxAnswerer boxes;
    auto* tilde = app.window().findChild<QPushButton*>(QStringLiteral("Button2"));
    // Twice: a failed load is no lasting state, the second press tries again.
    for (int press = 1; press <= 2; ++press) {
      tilde->click();
      // Each press must add exactly one box. The count is polled because the box is raised and
      // answered through the event loop.
      QTRY_COMPARE(boxes.seen.size(), press);
      // The recorded text must begin with the ApplicationError caption and a colon, then name both
      // the reason and the resolved module path.
      const QString expected =
          chanspect::MessageCaption(chanspect::MessageKind::ApplicationError) + QStringLiteral(": ");
      QVERIFY2(boxes.seen.last().startsWith(expected), qPrintable(boxes.seen.last()));
      QVERIFY2(boxes.seen.last().contains(said), qPrintable(boxes.seen.last()));
      QVERIFY2(boxes.seen.last().contains(path), qPrintable(boxes.seen.last()));
      QCOMPARE(app.trendWindow(), static_cast<QDialog*>(nullptr));
    }
    // After both failures the window is still up, the edit is kept, "~" is still enabled and no
    // modal widget is left open.
    QVERIFY(app.window().isVisible());
    QCOMPARE(hl->text(), QStringLiteral("123,5"));
    QVERIFY(tilde->isEnabled());
    QCOMPARE(QApplication::activeModalWidget(), static_cast<QWidget*>(nullptr));
    app.window().close();
  }
};

QTEST_MAIN(TrendModuleTest)
#include "trend_module_test.moc"
