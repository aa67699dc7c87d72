// The trend window offscreen: its controls, its chart, what the user's
// commands do to it, the refusals in real message boxes, export. The archive
// is the in-memory one; tests/gui/trend_demo_test runs the real driver.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QTableWidget>
#include <QToolButton>
#include <QToolTip>
#include <qcustomplot.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <random>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/common/ole_date.h"
#include "core/opc/attribute_table.h"
#include "core/passport/passport.h"
#include "core/trend/archive_sql.h"
#include "gui/trend_window.h"
#include "support/box_answerer.h"
#include "support/fake_archive.h"
#include "support/memory_exchange_store.h"
#include "support/temp_dir.h"

using chanspect::ArchiveSetup;
using chanspect::TrendWindow;
using chanspect::ToOleDate;
using chanspect::TrendFormSetup;
using chanspect::TrendState;
using chanspect::test::BoxAnswerer;
using chanspect::test::FakeArchive;
using chanspect::test::TempDir;

namespace {

// Entries, not cells: a wrapped legend counts its empty cells as items.
int LegendEntries(const QCustomPlot* chart) {
  int entries = 0;
  for (int i = 0; i < chart->legend->itemCount(); ++i) entries += chart->legend->item(i) != nullptr;
  return entries;
}

double At(int day, int hour, int minute = 0) { return ToOleDate({2024, 3, day, hour, minute, 0, 0}); }

// AI_12 in view F (scale 0..100) with a day of rows, the window opened at
// 15.03.2024 12:00.
struct Rig {
  TempDir dir;
  chanspect::Passport passport;
  FakeArchive archive;
  TrendState state;
  chanspect::test::MemoryExchangeStore exchange;
  std::unique_ptr<TrendWindow> window;

  Rig() {
    passport.channel = "AI_12";
    passport.comment = "Температура";
    passport.units = "°C";
    passport.kind = chanspect::ChannelKind::F;
    namespace attr = chanspect::attr;
    for (const auto& [row, text] : {std::pair{attr::HL, "100"}, std::pair{attr::HA, "90"},
                                    std::pair{attr::HW, "80"}, std::pair{attr::LW, "20"},
                                    std::pair{attr::LA, "10"}, std::pair{attr::LL, "0"}}) {
      passport.values.Text(row) = text;
    }
    std::ofstream(dir / "chanspect.bin", std::ios::binary)
        << "15.03.2024 9:30:00 : OPC AI_12.HL : 100 -> 120\r\n"
        << "15.03.2024 9:40:00 : OPC AI_13.HL : 1 -> 2\r\n";
    std::ofstream(dir / "chanspect.INI", std::ios::binary) << "[Options]\r\nDefaultPeriod=1.0\r\n";
    for (int hour = 0; hour < 24; ++hour) {
      archive.rows.push_back({"AI_12", At(14, hour, 30), 10.0 + hour});
      archive.rows.push_back({"AI_12", At(15, hour > 11 ? 11 : hour, 45), 40.0 + hour});
    }
    chanspect::LocaleFormats formats;
    window = std::make_unique<TrendWindow>(
        state, archive, ArchiveSetup{"DSN=demo", [] { return true; }},
        TrendFormSetup{passport, formats, chanspect::IniFile(dir / "chanspect.INI"),
                       [] { return At(15, 12); }, dir / "chanspect.bin"},
        exchange);
  }
  template <class W = QWidget>
  W* find(const char* name) const {
    auto* w = window->findChild<W*>(QString::fromLatin1(name));
    if (w == nullptr) qFatal("no control %s", name);
    return w;
  }
  QCustomPlot* chart() const { return window->chart(); }
  // Focus in the field, its text cleared, then the keys as a user types them.
  bool TypeInto(QLineEdit* field, const QString& keys) const {
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) return false;
    field->setFocus();
    if (!QTest::qWaitFor([field] { return field->hasFocus(); })) return false;
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, keys);
    return true;
  }
};

}  // namespace

class TrendWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsStandAsDesigned() {
    Rig rig;
    QCOMPARE(rig.window->objectName(), QStringLiteral("Form3"));
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Тренд"));
    QCOMPARE(rig.window->size(), QSize(767, 471));
    // Qt's own dialogs of the chart speak Russian while the window is open.
    QCOMPARE(QCoreApplication::translate("QPrintPreviewDialog", "Print Preview"),
             QStringLiteral("Просмотр печати"));
    struct Control {
      const char* name;
      QRect geometry;
      const char* text;
      const char* hint;
    };
    const Control controls[] = {
        {"dt0", {13, 23, 106, 21}, nullptr, "Значение начала периода"},
        {"dt1", {13, 44, 106, 21}, nullptr, "Значение конца периода"},
        {"Button2", {32, 67, 65, 25}, "Применить", "Изменить интервал"},
        {"pb1", {7, 96, 66, 16}, nullptr, nullptr},
        {"CancelLoad", {75, 94, 48, 20}, "Отмена", "Прервать загрузку"},
        {"y0", {12, 139, 39, 21}, nullptr, "Начало шкалы"},
        {"y1", {69, 139, 45, 21}, nullptr, "Конец шкалы"},
        {"Button1", {8, 167, 65, 25}, "Применить", "Изменить шкалу"},
        {"Button3", {73, 167, 50, 25}, "Отмена", "Вернуть шкалу"},
        {"CB_Yauto", {17, 200, 97, 17}, "автоматически", nullptr},
        {"BStairs", {14, 226, 23, 22}, "/", "Прямые / Лестница"},
        {"SpeedButton3", {38, 226, 23, 22}, nullptr, "Маркеры"},
        {"SpeedButton1", {64, 226, 23, 22}, nullptr, "Предпросмотр печати"},
        {"SpeedButton2", {88, 226, 23, 22}, nullptr, "Экспорт"},
        {"SpeedButton4", {14, 249, 23, 22}, nullptr, "Копировать параметр для вставки в другой тренд"},
        {"SpeedButton5", {38, 249, 23, 22}, nullptr, "Добавить параметр, скопированный из другого тренда"},
        {"Label4", {10, 278, 113, 13}, nullptr, nullptr},
    };
    for (const Control& c : controls) {
      QWidget* w = rig.find(c.name);
      QCOMPARE(w->geometry(), c.geometry);
      QVERIFY2(!w->accessibleName().isEmpty(), c.name);
      if (c.hint != nullptr) QCOMPARE(w->toolTip(), QString::fromUtf8(c.hint));
      if (c.text != nullptr) {
        QCOMPARE(qobject_cast<QAbstractButton*>(w)->text(), QString::fromUtf8(c.text));
      }
    }
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    QCOMPARE(rig.chart()->geometry(), QRect(0, 0, 640, 471));
    QCOMPARE(rig.find("Panel1")->geometry(), QRect(639, 0, 128, 471));
    rig.window->resize(1000, 600);  // the chart grows, the panel keeps to the right
    QTRY_COMPARE(rig.chart()->geometry(), QRect(0, 0, 873, 600));
    QCOMPARE(rig.find("Panel1")->geometry(), QRect(872, 0, 128, 600));
  }

  void openingLoadsThePassportChannelAsSteps() {
    Rig rig;
    rig.window->show();
    rig.window->Create();
    QCOMPARE(rig.chart()->graphCount(), 1);
    QCPGraph* graph = rig.chart()->graph(0);
    QCOMPARE(graph->lineStyle(), QCPGraph::lsStepLeft);
    QCOMPARE(graph->name(), QStringLiteral("Температура(AI_12) ,°C"));
    // The value before the period at its start, the rows, a closing point at its end.
    const auto data = graph->data();
    QVERIFY(data->size() > 10);
    QCOMPARE(data->constBegin()->key, TrendWindow::KeyOf(At(14, 12)));
    QCOMPARE((data->constEnd() - 1)->key, TrendWindow::KeyOf(At(15, 12)));
    QCOMPARE(rig.chart()->xAxis->range().lower, TrendWindow::KeyOf(At(14, 12)));
    QCOMPARE(rig.chart()->yAxis->range(), QCPRange(0, 100));
    QCOMPARE(rig.find<QLineEdit>("y1")->text(), QStringLiteral("100"));
    QCOMPARE(rig.find<QLabel>("Label4")->text(), QString());
    QCOMPARE(rig.find<QProgressBar>("pb1")->value(), 0);
    QVERIFY(rig.chart()->legend->visible());
    QCOMPARE(rig.window->form().ActivationCaption(), std::string("Тренд: Температура"));
  }

  // Both ends are set together: a range wholly above the one in force, and
  // back, applies; only ends typed the wrong way round are refused.
  void scaleSetsBothEndsAndRefusesThemTheWrongWayRound() {
    Rig rig;
    rig.window->show();
    rig.window->Create();
    BoxAnswerer answerer;
    rig.find<QLineEdit>("y0")->setText(QStringLiteral("200"));
    rig.find<QLineEdit>("y1")->setText(QStringLiteral("300"));
    rig.find<QPushButton>("Button1")->click();
    QCOMPARE(rig.chart()->yAxis->range(), QCPRange(200, 300));
    rig.find<QPushButton>("Button3")->click();
    QCOMPARE(rig.chart()->yAxis->range(), QCPRange(0, 100));
    QVERIFY2(answerer.seen.isEmpty(), qPrintable(answerer.seen.join('\n')));

    rig.find<QLineEdit>("y0")->setText(QStringLiteral("300"));
    rig.find<QLineEdit>("y1")->setText(QStringLiteral("250"));
    rig.find<QPushButton>("Button1")->click();
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY2(answerer.seen[0].endsWith(
                 QStringLiteral("Минимальное значение оси должно быть <= Максимального")),
             qPrintable(answerer.seen[0]));
    QCOMPARE(rig.chart()->yAxis->range(), QCPRange(0, 100));

    // Enter in a scale field applies the scale, not the period.
    const auto queries = rig.archive.queries.size();
    auto* y1 = rig.find<QLineEdit>("y1");
    y1->setFocus();
    rig.find<QLineEdit>("y0")->setText(QStringLiteral("-20"));
    y1->setText(QStringLiteral("40"));
    QTest::keyClick(y1, Qt::Key_Return);
    QCOMPARE(rig.chart()->yAxis->range(), QCPRange(-20, 40));
    QCOMPARE(rig.archive.queries.size(), queries);
    QCOMPARE(answerer.seen.size(), 1);

    rig.find<QCheckBox>("CB_Yauto")->click();
    for (const char* name : {"y0", "y1", "Button1", "Button3"}) QVERIFY(!rig.find(name)->isEnabled());
    QVERIFY(rig.chart()->yAxis->range().upper < 100);  // fitted to the data
    QCOMPARE(rig.find<QLineEdit>("y1")->text().toDouble(), rig.chart()->yAxis->range().upper);
  }

  // However wide the scale, the axis lays out a readable number of ticks:
  // view H at 0..10^7, and a pasted channel of 10^6 over a 0..100 one.
  void hugeScalesDrawReadableTicks() {
    {
      Rig rig;
      rig.passport.kind = chanspect::ChannelKind::H;
      rig.window->show();
      rig.window->Create();
      rig.find<QLineEdit>("y0")->setText(QStringLiteral("0"));
      rig.find<QLineEdit>("y1")->setText(QStringLiteral("10000000"));
      rig.find<QPushButton>("Button1")->click();
      rig.chart()->replot();
      QCOMPARE(rig.chart()->yAxis->range(), QCPRange(0, 1e7));
      const auto ticks = rig.chart()->yAxis->tickVector().size();
      QVERIFY2(ticks >= 5 && ticks <= 21, qPrintable(QString::number(ticks)));
      // Zoomed out by hand the chart still thins its own ticks.
      rig.chart()->yAxis->setRange(-1e8, 1e8);
      rig.chart()->replot();
      QVERIFY(rig.chart()->yAxis->tickVector().size() <= 21);
    }
    Rig rig;
    rig.window->show();
    rig.window->Create();
    rig.exchange.stored = {"AI_99", "Расход(AI_99)", "м3/ч", 0.0, 1000000.0};
    rig.exchange.hasNumbers = true;
    BoxAnswerer answerer;
    rig.find<QToolButton>("SpeedButton5")->click();
    QCOMPARE(rig.window->CurveCount(), 2);
    rig.chart()->replot();
    QCOMPARE(rig.chart()->yAxis->range().upper, 1e6);
    const auto ticks = rig.chart()->yAxis->tickVector().size();
    QVERIFY2(ticks >= 5 && ticks <= 21, qPrintable(QString::number(ticks)));
  }

  // Vacuum: HL -10, LL -60. It opens on its range with its curve, no box,
  // and its copy button copies this channel.
  void anAllNegativeChannelOpensWithItsCurve() {
    Rig rig;
    rig.passport.values.Text(chanspect::attr::HL) = "-10";
    rig.passport.values.Text(chanspect::attr::LL) = "-60";
    rig.archive.rows.clear();
    for (int hour = 0; hour < 24; ++hour) rig.archive.rows.push_back({"AI_12", At(15, hour % 12, 10), -30.0 - hour});
    BoxAnswerer answerer;
    rig.window->show();
    rig.window->Create();
    QVERIFY2(answerer.seen.isEmpty(), qPrintable(answerer.seen.join('\n')));
    QCOMPARE(rig.chart()->yAxis->range(), QCPRange(-60, -10));
    QCOMPARE(rig.find<QLineEdit>("y0")->text(), QStringLiteral("-60"));
    QCOMPARE(rig.find<QLineEdit>("y1")->text(), QStringLiteral("-10"));
    QCOMPARE(rig.window->CurveCount(), 1);
    QVERIFY(rig.chart()->graph(0)->visible());
    QVERIFY(rig.chart()->graph(0)->data()->size() > 10);
    rig.find<QToolButton>("SpeedButton4")->click();
    QCOMPARE(rig.exchange.stored.tagName, std::string("AI_12"));
    QCOMPARE(rig.exchange.stored.min, -60.0);
    QCOMPARE(rig.exchange.stored.max, -10.0);
  }

  // The cursor snaps to a point; the readout is that point's value, the one
  // in force from then on.
  void theReadoutOnASnappedPointIsThatPointsValue() {
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.window->Create();
    rig.chart()->replot();
    const QPoint middle = rig.chart()->rect().center();
    QTest::mouseDClick(rig.chart(), Qt::LeftButton, {}, middle);
    QCOMPARE(rig.window->form().Cursor(), chanspect::CursorState::Following);
    // 15.03 05:45 holds 45; the point before it, 04:45, holds 44.
    const int pixel =
        qRound(rig.chart()->xAxis->coordToPixel(TrendWindow::KeyOf(At(15, 5, 45))));
    QTest::mouseMove(rig.chart(), QPoint(pixel + 1, middle.y()));
    QTRY_VERIFY2(rig.chart()->graph(0)->name().endsWith(QStringLiteral(": 45")),
                 qPrintable(rig.chart()->graph(0)->name()));
  }

  // A masked field left by Tab with "_" in it still runs its check; Enter in
  // a period field applies the period it shows.
  void periodFieldsAreReadWhenLeftAndEnterAppliesTheirPeriod() {
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.window->activateWindow();
    rig.window->Create();
    BoxAnswerer answerer;
    auto* dt0 = rig.find<QLineEdit>("dt0");
    QVERIFY(rig.TypeInto(dt0, QStringLiteral("1503")));
    QTest::keyClick(dt0, Qt::Key_Tab);
    QTRY_COMPARE(answerer.seen.size(), 1);
    QVERIFY2(answerer.seen[0].contains(QStringLiteral("Значение даты начала периода \"15.03.____ __:__:__\" недопустимо!")),
             qPrintable(answerer.seen[0]));
    QCOMPARE(dt0->displayText(), QStringLiteral("15.03.____ __:__:__"));  // the text stays
    QCOMPARE(rig.window->form().TypedPeriodStart(), At(14, 12));  // a day before now

    QVERIFY(rig.TypeInto(dt0, QStringLiteral("15032024060000")));
    QTest::keyClick(dt0, Qt::Key_Return);
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(rig.state.periodStart, At(15, 6));
    QCOMPARE(rig.chart()->xAxis->range().lower, TrendWindow::KeyOf(At(15, 6)));
    QCOMPARE(rig.chart()->graph(0)->data()->constBegin()->key, TrendWindow::KeyOf(At(15, 6)));
    QVERIFY(rig.window->isVisible());
  }

  // A paste after dt0 was given a date not yet applied loads the pasted
  // curve over the period the other curves show.
  void aPasteLoadsThePeriodTheCurvesShow() {
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.window->activateWindow();
    rig.window->Create();
    auto* dt0 = rig.find<QLineEdit>("dt0");
    QVERIFY(rig.TypeInto(dt0, QStringLiteral("10032024000000")));
    QTest::keyClick(dt0, Qt::Key_Tab);  // left, read, not applied
    rig.exchange.stored = {"AI_20", "Давление(AI_20)", "атм", 0.0, 80.0};
    rig.exchange.hasNumbers = true;
    rig.archive.queries.clear();
    BoxAnswerer answerer;
    QTest::mouseClick(rig.find<QToolButton>("SpeedButton5"), Qt::LeftButton);
    QCOMPARE(rig.window->CurveCount(), 2);
    QVERIFY(!rig.archive.queries.empty());
    QCOMPARE(rig.archive.queries.front(),
             chanspect::PeriodQuery("AI_20", At(14, 12), At(15, 12)));
    QCOMPARE(rig.state.periodStart, At(14, 12));
  }

  // Esc never closes the trend (the pasted curves would go with it); a close
  // during a load ends the load, and no box of it outlives the window.
  void escKeepsTheWindowAndEveryCloseEndsTheLoad() {
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.window->Create();
    auto* y0 = rig.find<QLineEdit>("y0");
    y0->setFocus();
    QTest::keyClick(y0, Qt::Key_Escape);
    QTest::keyClick(rig.window.get(), Qt::Key_Escape);
    QVERIFY(rig.window->isVisible());
    QCOMPARE(rig.window->CurveCount(), 1);

    // A channel with no rows would end its load with the "no data" box.
    rig.archive.rows.clear();
    BoxAnswerer answerer;
    bool visibleAfterEsc = false;
    QTimer::singleShot(0, [&] {
      QTest::keyClick(rig.find<QLineEdit>("dt1"), Qt::Key_Escape);
      visibleAfterEsc = rig.window->isVisible();
      rig.window->close();
    });
    rig.find<QPushButton>("Button2")->click();
    QVERIFY(visibleAfterEsc);
    QVERIFY(!rig.window->isVisible());
    QTest::qWait(50);
    QVERIFY2(answerer.seen.isEmpty(), qPrintable(answerer.seen.join('\n')));
    QCOMPARE(rig.archive.openCursors, 0);
  }

  // A driver slow to answer: the window goes on painting its progress, and
  // "Отмена" beside the bar ends the load; the held commands come back.
  void cancelEndsALoadTheDriverIsSlowWith() {
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.window->Create();
    auto* cancel = rig.find<QPushButton>("CancelLoad");
    QVERIFY(!cancel->isEnabled());

    struct PaintCounter : QObject {
      int paints = 0;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
      }
    } counter;
    rig.find("pb1")->installEventFilter(&counter);
    rig.archive.queryDelay = std::chrono::seconds(20);
    bool heldDuringLoad = false;
    QTimer::singleShot(300, [&] {
      heldDuringLoad = !rig.find("Button2")->isEnabled() && cancel->isEnabled();
      QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QElapsedTimer clock;
    clock.start();
    rig.find<QPushButton>("Button2")->click();

    QVERIFY(clock.elapsed() < 10000);  // not the driver's twenty seconds
    QVERIFY(heldDuringLoad);
    QVERIFY(counter.paints > 0);
    QVERIFY(!cancel->isEnabled());
    QVERIFY(rig.find("Button2")->isEnabled());
    QCOMPARE(rig.find<QLabel>("Label4")->text(), QString());
    QTRY_COMPARE(rig.archive.openLinks.load(), 0);
    QVERIFY(rig.archive.cancels > 0);
  }

  // The archive's NULL rows break the line until the next value; the toggle
  // gives the unbroken step back.
  void outagesBreakTheLineUntilToggledOff() {
    Rig rig;
    rig.archive.rows.push_back({"AI_12", At(15, 6, 0), std::nullopt});
    rig.window->show();
    rig.window->Create();
    auto* breaks = rig.find<QToolButton>("BreaksButton");
    QVERIFY(breaks->isCheckable() && breaks->isChecked());
    QVERIFY(!breaks->accessibleName().isEmpty());
    const auto withMark = rig.chart()->graph(0)->data()->size();
    const auto mark = rig.chart()->graph(0)->data()->findBegin(TrendWindow::KeyOf(At(15, 6)), false);
    QVERIFY(std::isnan(mark->value));
    rig.chart()->yAxis->setRange(0, 100);
    const auto inkAt = [&](double key) {
      rig.chart()->replot();
      const QImage shot = rig.chart()->toPixmap().toImage();
      const int x = qRound(rig.chart()->xAxis->coordToPixel(key));
      int inked = 0;
      for (int y = 0; y < shot.height(); ++y) {
        const QColor c = shot.pixelColor(x, y);
        inked += c.blue() > 100 && c.red() < 60 && c.green() < 60;
      }
      return inked;
    };
    // 06:00..06:45 is the outage: no curve drawn across its middle.
    QCOMPARE(inkAt(TrendWindow::KeyOf(At(15, 6, 20))), 0);
    breaks->click();
    QCOMPARE(rig.chart()->graph(0)->data()->size(), withMark - 1);
    QVERIFY(inkAt(TrendWindow::KeyOf(At(15, 6, 20))) > 0);
    breaks->click();
    QCOMPARE(rig.chart()->graph(0)->data()->size(), withMark);
  }
  void stairsMarksAndTheCursor() {
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.window->Create();
    auto* stairs = rig.find<QToolButton>("BStairs");
    stairs->click();
    QCOMPARE(stairs->text(), QStringLiteral("П"));
    QCOMPARE(rig.chart()->graph(0)->lineStyle(), QCPGraph::lsLine);
    rig.find<QToolButton>("SpeedButton3")->click();
    QVERIFY(rig.chart()->graph(0)->scatterStyle().shape() != QCPScatterStyle::ssNone);

    // Hidden, shown and following, frozen, hidden again.
    rig.chart()->replot();
    const QPoint middle = rig.chart()->rect().center();
    for (const auto expected : {chanspect::CursorState::Following, chanspect::CursorState::Frozen,
                                chanspect::CursorState::Hidden}) {
      QTest::mouseDClick(rig.chart(), Qt::LeftButton, {}, middle);
      QCOMPARE(rig.window->form().Cursor(), expected);
    }
    QTest::mouseDClick(rig.chart(), Qt::LeftButton, {}, middle);  // following again
    QTest::mouseMove(rig.chart(), middle + QPoint(30, 0));
    const QString title = rig.chart()->graph(0)->name();
    QVERIFY2(title.startsWith(QStringLiteral("Температура(AI_12) ,°C: ")), qPrintable(title));
  }

  // Ours: the limits as lines in the legend, the log's changes on the time
  // axis with their entries as tooltips, statistics that follow the view.
  void limitsChangesAndStatistics() {
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.window->Create();
    QCOMPARE(LegendEntries(rig.chart()), 1);
    auto* limits = rig.find<QToolButton>("LimitsButton");
    QVERIFY(!limits->accessibleName().isEmpty());
    limits->click();
    QCOMPARE(rig.window->LimitLineCount(), 6);
    QCOMPARE(LegendEntries(rig.chart()), 7);
    QCOMPARE(rig.window->CurveCount(), 1);  // lines are not curves
    limits->click();
    QCOMPARE(rig.window->LimitLineCount(), 0);
    QCOMPARE(LegendEntries(rig.chart()), 1);

    rig.find<QToolButton>("ChangesButton")->click();
    QCOMPARE(rig.window->Markers().size(), size_t{1});  // AI_13 is not shown
    QCOMPARE(rig.window->Markers()[0].text, std::string("15.03.2024 9:30:00 : OPC AI_12.HL : 100 -> 120"));
    rig.chart()->replot();
    const double pixel = rig.chart()->xAxis->coordToPixel(TrendWindow::KeyOf(At(15, 9, 30)));
    const QPointF at(pixel, rig.chart()->height() / 2.0);
    QMouseEvent move(QEvent::MouseMove, at, rig.chart()->mapToGlobal(at), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(rig.chart(), &move);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("15.03.2024 9:30:00 : OPC AI_12.HL : 100 -> 120"));

    rig.find<QToolButton>("StatisticsButton")->click();
    QTableWidget* table = rig.window->StatisticsTable();
    QVERIFY(table != nullptr && table->isVisible());
    QCOMPARE(table->rowCount(), 1);
    const int rowsWhole = table->item(0, 4)->text().toInt();
    QVERIFY(rowsWhole > 20);
    QVERIFY(!table->item(0, 3)->text().isEmpty());
    // Zoomed to the last two hours: fewer rows, and the counts follow.
    rig.chart()->xAxis->setRange(TrendWindow::KeyOf(At(15, 10)), TrendWindow::KeyOf(At(15, 12)));
    QTRY_VERIFY(table->item(0, 4)->text().toInt() < rowsWhole);
    // 10:45, thirteen rows at 11:45, and the closing point at 12:00.
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("15"));
  }

  // A channel the archive did not read stays named in the status line when
  // the change markers go on and off; their count goes to the button.
  void changeMarkersLeaveAFailedReadInTheStatusLine() {
    Rig rig;
    rig.archive.queryFailure = "ERROR: permission denied for table archive";
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    {
      BoxAnswerer answerer;
      rig.window->Create();
      QTRY_COMPARE(answerer.seen.size(), qsizetype{1});
    }
    auto* status = rig.find<QLabel>("Label4");
    QCOMPARE(status->text(), QStringLiteral("Не прочитано: AI_12"));
    auto* changes = rig.find<QToolButton>("ChangesButton");
    changes->click();
    QCOMPARE(status->text(), QStringLiteral("Не прочитано: AI_12"));
    QVERIFY2(changes->accessibleDescription().endsWith(QStringLiteral("\nИзменений: 1")),
             qPrintable(changes->accessibleDescription()));
    changes->click();
    QCOMPARE(status->text(), QStringLiteral("Не прочитано: AI_12"));
    QCOMPARE(changes->accessibleDescription(), changes->toolTip());
  }

  void printPreviewShowsTheChartOnOneLandscapePage() {
    Rig rig;
    rig.window->show();
    rig.window->Create();
    int pages = -1;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    int inked = 0;
    QString title;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      auto* preview = dialog->findChild<QPrintPreviewWidget*>();
      if (preview == nullptr || preview->pageCount() == 0) return;
      poll.stop();
      title = dialog->windowTitle();
      pages = preview->pageCount();
      orientation = dialog->printer()->pageLayout().orientation();
      // The curve's colour reaches the page; the preview itself is grey.
      dialog->resize(1000, 800);
      preview->fitInView();
      const QImage shot = preview->grab().toImage();
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
          const QColor c = shot.pixelColor(x, y);
          inked += c.saturation() > 100 && c.value() > 60;
        }
      dialog->reject();
    });
    poll.start(20);
    rig.find<QAbstractButton>("SpeedButton1")->click();
    QCOMPARE(title, QStringLiteral("Предпросмотр печати"));
    QCOMPARE(pages, 1);
    QCOMPARE(orientation, QPageLayout::Landscape);
    QVERIFY2(inked > 100, qPrintable(QString::number(inked)));
  }

  // The chart holds only what draws the view (per pixel column its first,
  // lowest, highest and last point); drawn, that is the picture every point
  // gives.
  void aThinnedCurveDrawsAsEveryPointWould() {
    Rig rig;
    rig.archive.rows.clear();
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 3.0);
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
      const double level = 20.0 + (i / 9000 % 6) * 12.0;
      rig.archive.rows.push_back({"AI_12", At(14, 12) + i / double(n), level + noise(random)});
    }
    rig.archive.batchSize = 5000;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.window->Create();
    QCPGraph* graph = rig.chart()->graph(0);
    graph->setAntialiased(false);  // the same pixels, not the same blending
    const auto render = [&] {
      rig.chart()->replot(QCustomPlot::rpImmediateRefresh);
      return rig.chart()->toPixmap().toImage();
    };
    for (const auto& [from, to] : {std::pair{At(14, 12), At(15, 12)}, std::pair{At(14, 20), At(14, 21)}}) {
      rig.chart()->xAxis->setRange(TrendWindow::KeyOf(from), TrendWindow::KeyOf(to));
      const QImage thinned = render();
      const int drawn = graph->data()->size();
      QVERIFY2(drawn < 5 * rig.chart()->axisRect()->width() + 2, qPrintable(QString::number(drawn)));
      QVector<QCPGraphData> all;
      for (std::size_t i = 0; i < rig.window->Series(0).size(); ++i) {
        const auto p = rig.window->Series(0)[i];
        all.push_back(QCPGraphData(TrendWindow::KeyOf(p.x), p.y));
      }
      graph->data()->set(all, true);
      graph->setAdaptiveSampling(false);
      // Drawn straight from every point; a range change would thin it again.
      rig.chart()->replot(QCustomPlot::rpImmediateRefresh);
      const QImage full = rig.chart()->toPixmap().toImage();
      QCOMPARE(full.size(), thinned.size());
      // Where points round to one pixel either drawing may end a spike a
      // pixel off the other; nothing differs by more than that.
      const QRgb ink = graph->pen().color().rgb();
      const auto inkAt = [&](const QImage& image, int x, int y) {
        return x >= 0 && y >= 0 && x < image.width() && y < image.height() && image.pixel(x, y) == ink;
      };
      const auto inkNear = [&](const QImage& image, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (inkAt(image, x + dx, y + dy)) return true;
        return false;
      };
      int inked = 0;
      int nudged = 0;
      QStringList others;
      for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x) {
          inked += inkAt(full, x, y);
          if (full.pixel(x, y) == thinned.pixel(x, y)) continue;
          const bool fromThinned = inkAt(thinned, x, y) && inkNear(full, x, y);
          const bool fromFull = inkAt(full, x, y) && inkNear(thinned, x, y);
          if (fromThinned || fromFull) {
            ++nudged;
          } else if (others.size() < 5) {
            others << QStringLiteral("%1,%2").arg(x).arg(y);
          }
        }
      QVERIFY(inked > 1000);
      QVERIFY2(others.isEmpty(), qPrintable(others.join(' ')));
      QVERIFY2(nudged <= inked / 50, qPrintable(QString::number(nudged)));
    }
  }

  void exportWritesFilesThatOpen() {
    Rig rig;
    rig.archive.rows.push_back({"AI_12", At(15, 6, 0), std::nullopt});
    rig.window->show();
    rig.window->Create();
    const QString folder = QString::fromStdString(rig.dir.path().string());
    rig.window->ExportTo(folder + "/trend.png");
    QImage png(folder + "/trend.png");
    QVERIFY(!png.isNull());
    QCOMPARE(png.width(), rig.chart()->width());
    rig.window->ExportTo(folder + "/trend.pdf");
    QFile pdf(folder + "/trend.pdf");
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdf.readAll();
    QVERIFY(pdfBytes.startsWith("%PDF-"));
    QVERIFY(pdfBytes.contains("/Type /Page"));
    rig.window->ExportTo(folder + "/trend.csv");
    QFile csv(folder + "/trend.csv");
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
    const QString offset = QStringLiteral("[+-]\\d\\d:\\d\\d");
    QVERIFY2(QRegularExpression(QStringLiteral("Период,2024-03-14T12:00:00%1,2024-03-15T12:00:00%1$")
                                    .arg(offset))
                 .match(lines[0])
                 .hasMatch(),
             qPrintable(lines[0]));
    QVERIFY(lines.contains(QStringLiteral("1,AI_12,Температура(AI_12),°C,0,100")));
    QVERIFY(lines.contains(QStringLiteral("Кривая,Время,Значение,Отметка")));
    const auto points = rig.chart()->graph(0)->data()->size();
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^1,2024-"))).size(), points);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^1,2024-03-14T12:30:00%1,22,$").arg(offset))).size(), 1);
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^1,2024-03-15T06:00:00%1,,нет данных$").arg(offset))).size(), 1);
    QVERIFY_THROWS_EXCEPTION(chanspect::Error, rig.window->ExportTo(folder + "/trend.xyz"));
  }

  // The export as the user runs it: the button, the file dialog, the name
  // typed there; a name of no known kind ends in the error box.
  void exportFromItsButtonWritesTheFileNamedInTheDialog() {
#ifdef _WIN32
    QSKIP("Under Wine the file dialog hangs the test; ExportTo is tested below");
#endif
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
    rig.window->Create();
    const QString folder = QString::fromStdString(rig.dir.path().string());
    for (const QString& name : {QStringLiteral("chart.png"), QStringLiteral("chart.xyz")}) {
      QStringList boxes;
      QTimer answer;
      QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
          dialog->selectFile(folder + QLatin1Char('/') + name);
          static_cast<QDialog*>(dialog)->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
          boxes << box->text();
          box->button(QMessageBox::Ok)->click();
        }
      });
      answer.start(5);
      rig.find<QToolButton>("SpeedButton2")->click();
      if (name.endsWith(QLatin1String(".png"))) {
        QVERIFY(!QImage(folder + "/chart.png").isNull());
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join('\n')));
      } else {
        QTRY_COMPARE(boxes.size(), qsizetype{1});
        QVERIFY(!QFile::exists(folder + "/chart.xyz"));
      }
    }
  }

  // Each time's offset is the one in force then: winter and summer differ.
  void csvOffsetsFollowTheZonesRules() {
    const QTimeZone berlin("Europe/Berlin");
    if (!berlin.isValid()) QSKIP("no time-zone data for Europe/Berlin");
    const auto offsetAt = TrendWindow::UtcOffsetIn(berlin);
    QCOMPARE(offsetAt(ToOleDate({2024, 1, 15, 12, 0, 0, 0})), 3600);
    QCOMPARE(offsetAt(ToOleDate({2024, 7, 15, 12, 0, 0, 0})), 7200);
  }
};

QTEST_MAIN(TrendWindowTest)
#include "trend_window_test.moc"
